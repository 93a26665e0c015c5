#include "platform/qt/qt_memo_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScrollBar>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/qt/qt_geometry.h"
#include "platform/qt/qt_keys.h"

namespace {

class MemoEdit : public QPlainTextEdit {
public:
    MemoEdit(QtMemoView& view, QWidget* parent) : QPlainTextEdit(parent), view_(view) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        bool handled = false;
        view_.KeyPressed(*event, handled);
        if (handled)
            event->accept();
        else
            QPlainTextEdit::keyPressEvent(event);
    }

private:
    QtMemoView& view_;
};

Qt::ScrollBarPolicy HorizontalPolicy(TScrollStyle style) {
    switch (style) {
        case TScrollStyle::ssHorizontal:
        case TScrollStyle::ssBoth: return Qt::ScrollBarAlwaysOn;
        case TScrollStyle::ssAutoHorizontal:
        case TScrollStyle::ssAutoBoth: return Qt::ScrollBarAsNeeded;
        default: return Qt::ScrollBarAlwaysOff;
    }
}

Qt::ScrollBarPolicy VerticalPolicy(TScrollStyle style) {
    switch (style) {
        case TScrollStyle::ssVertical:
        case TScrollStyle::ssBoth: return Qt::ScrollBarAlwaysOn;
        case TScrollStyle::ssAutoVertical:
        case TScrollStyle::ssAutoBoth: return Qt::ScrollBarAsNeeded;
        default: return Qt::ScrollBarAlwaysOff;
    }
}

// Puts the widget's text into the memo's lines, one line per block of the document. A line
// break at the very end is kept as a last, empty line, so the text stays as the user sees
// it; no other character is changed (toPlainText would turn no-break spaces into spaces).
void WriteLines(const QPlainTextEdit& edit, TStrings& lines) {
    const QByteArray text = edit.document()->toRawText().toUtf8();
    lines.Clear();
    if (text.isEmpty()) return;
    static const QByteArray blockEnd = QString(QChar::ParagraphSeparator).toUtf8();
    qsizetype start = 0;
    while (true) {
        const qsizetype end = text.indexOf(blockEnd, start);
        if (end < 0) {
            lines.Add(std::string(text.constData() + start, static_cast<std::size_t>(text.size() - start)));
            return;
        }
        lines.Add(std::string(text.constData() + start, static_cast<std::size_t>(end - start)));
        start = end + blockEnd.size();
    }
}

}  // namespace

QtMemoView::QtMemoView(QtWidgetSet& widgetSet, TMemo& memo, QWidget* parent) : widgetSet_(widgetSet), memo_(memo) {
    edit_ = new MemoEdit(*this, parent);
    edit_->hide();
    QObject::connect(edit_, &QPlainTextEdit::textChanged, edit_, [this] { TextChanged(); });
    widgetSet_.Register(this);
    Update();
}

QtMemoView::~QtMemoView() {
    widgetSet_.Unregister(this);
    // The memo is going: nothing the widget does while it is taken down may reach it.
    if (edit_) QObject::disconnect(edit_, &QPlainTextEdit::textChanged, nullptr, nullptr);
    delete edit_.data();
}

QWidget* QtMemoView::Widget() const { return edit_; }

void QtMemoView::Update() {
    if (!edit_) return;
    ApplyGeometry(*edit_, memo_, appliedGeometry_);
    const auto wrap = memo_.WordWrap() ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap;
    if (edit_->lineWrapMode() != wrap) edit_->setLineWrapMode(wrap);
    const Qt::ScrollBarPolicy horizontal = HorizontalPolicy(memo_.ScrollBars());
    if (edit_->horizontalScrollBarPolicy() != horizontal) edit_->setHorizontalScrollBarPolicy(horizontal);
    const Qt::ScrollBarPolicy vertical = VerticalPolicy(memo_.ScrollBars());
    if (edit_->verticalScrollBarPolicy() != vertical) edit_->setVerticalScrollBarPolicy(vertical);

    // A hidden widget need not show the latest text: it takes it when it is shown again.
    if (memo_.Visible()) {
        SyncText();
        if (edit_->isHidden()) edit_->show();
    } else if (!edit_->isHidden()) {
        edit_->hide();
    }
}

void QtMemoView::SyncText() {
    if (textShown_ && shownStamp_ == memo_.Lines.ChangeStamp()) return;
    syncing_ = true;
    edit_->setPlainText(QString::fromStdString(memo_.Lines.Text()));
    syncing_ = false;
    shownStamp_ = memo_.Lines.ChangeStamp();
    textShown_ = true;
}

void QtMemoView::PasteFromClipboard() {
    if (!edit_) return;
    // Only text is taken, whatever else the clipboard offers; no text inserts nothing.
    const QString text = QGuiApplication::clipboard()->text();
    if (text.isEmpty()) return;
    // The paste goes in at the widget's caret, into the text the memo holds now.
    SyncText();
    edit_->insertPlainText(text);
}

void QtMemoView::TextChanged() {
    if (syncing_ || !edit_) return;
    WriteLines(*edit_, memo_.Lines);
    shownStamp_ = memo_.Lines.ChangeStamp();
    DispatchEvent([this] { memo_.Change(); }, &memo_);
}

void QtMemoView::KeyPressed(QKeyEvent& event, bool& handled) {
    std::uint16_t key = VirtualKey(event);
    const TShiftState shift = ShiftStateOf(event.modifiers());
    const QByteArray text = event.text().toUtf8();
    bool goOn = true;
    DispatchEvent([&] {
        goOn = memo_.KeyDown(key, shift);
        if (goOn && text.size() == 1 && text[0] > 0 && text[0] < 127) {
            char character = text[0];
            memo_.KeyPress(character);
            goOn = character != 0;
        }
    }, &memo_);
    handled = !goOn;
}
