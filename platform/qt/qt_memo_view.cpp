#include "platform/qt/qt_memo_view.h"

#include <algorithm>
#include <string_view>

#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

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
        if (handled) {
            event->accept();
            return;
        }
        // The handler may have pasted into the memo: the key works on the text as it is now.
        view_.SyncText();
        QPlainTextEdit::keyPressEvent(event);
    }

    void insertFromMimeData(const QMimeData* source) override {
        if (source) view_.InsertFromUser(*source);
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

// ---------------------------------------------------------------------------------------
// The lines as the widget shows them. Each line is one block of the widget's document, and
// each character of a line one character of its block: the characters that would end a
// block or mark a frame there are shown as others, and so is every byte that starts no
// well-formed UTF-8 sequence. The lines keep their own bytes; the widget never gives them
// its text back, only the characters the user changed.

constexpr char32_t NotUtf8 = 0xFFFFFFFF;

struct TCharacter {
    char32_t code;
    std::size_t bytes;
};

TCharacter CharacterAt(std::string_view line, std::size_t at) {
    const auto lead = static_cast<unsigned char>(line[at]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0, least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return {NotUtf8, 1};
    }
    if (line.size() - at < length) return {NotUtf8, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(line[at + i]);
        if ((next & 0xC0u) != 0x80u) return {NotUtf8, 1};
        code = (code << 6) | (next & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {NotUtf8, 1};
    return {code, length};
}

char32_t ShownAs(char32_t code) {
    switch (code) {
        case 0x2029: return 0x2028;  // a paragraph separator: shown as a line break inside the block
        case 0: case u'\n': case u'\r': case 0xFDD0: case 0xFDD1: case NotUtf8: return 0xFFFD;
        default: return code;
    }
}

qsizetype Units(char32_t code) { return code >= 0x10000 ? 2 : 1; }

bool PlainAscii(std::string_view line) {
    return std::ranges::all_of(line, [](char c) { return c > 0 && c < 0x7F && c != '\n' && c != '\r'; });
}

void AppendShown(QString& shown, std::string_view line) {
    if (PlainAscii(line)) {
        shown.append(QLatin1StringView(line.data(), static_cast<qsizetype>(line.size())));
        return;
    }
    for (std::size_t at = 0; at < line.size();) {
        const TCharacter character = CharacterAt(line, at);
        const char32_t code = ShownAs(character.code);
        if (Units(code) == 2)
            shown.append(QChar::highSurrogate(code)).append(QChar::lowSurrogate(code));
        else
            shown.append(QChar(static_cast<char16_t>(code)));
        at += character.bytes;
    }
}

QString ShownLine(std::string_view line) {
    QString shown;
    AppendShown(shown, line);
    return shown;
}

QString ShownText(const TStrings& lines) {
    qsizetype size = lines.Count();
    for (const std::string& line : lines.Lines()) size += static_cast<qsizetype>(line.size());
    QString shown;
    shown.reserve(size);
    for (std::int32_t i = 0; i < lines.Count(); ++i) {
        if (i > 0) shown.append(u'\n');
        AppendShown(shown, lines[i]);
    }
    return shown;
}

// The byte of a line where a column of its block begins, and back. A column inside a
// character's two units counts as after it.
std::size_t ByteColumn(std::string_view line, qsizetype column) {
    if (PlainAscii(line)) return static_cast<std::size_t>(std::clamp<qsizetype>(column, 0, std::ssize(line)));
    std::size_t at = 0;
    for (qsizetype units = 0; units < column && at < line.size();) {
        const TCharacter character = CharacterAt(line, at);
        units += Units(ShownAs(character.code));
        at += character.bytes;
    }
    return at;
}

qsizetype UnitColumn(std::string_view line, std::size_t byte) {
    if (PlainAscii(line)) return static_cast<qsizetype>(std::min(byte, line.size()));
    qsizetype units = 0;
    for (std::size_t at = 0; at < byte && at < line.size();) {
        const TCharacter character = CharacterAt(line, at);
        units += Units(ShownAs(character.code));
        at += character.bytes;
    }
    return units;
}

std::string_view LineAt(const TStrings& lines, std::int32_t line) {
    return line >= 0 && line < lines.Count() ? std::string_view(lines[line]) : std::string_view();
}

}  // namespace

QtMemoView::QtMemoView(QtWidgetSet& widgetSet, TMemo& memo, QWidget* parent) : widgetSet_(widgetSet), memo_(memo) {
    edit_ = new MemoEdit(*this, parent);
    edit_->hide();
    QObject::connect(edit_->document(), &QTextDocument::contentsChange, edit_,
                     [this](int position, int removed, int added) { ContentsChanged(position, removed, added); });
    QObject::connect(edit_, &QPlainTextEdit::cursorPositionChanged, edit_, [this] { CaretMoved(); });
    QObject::connect(edit_, &QPlainTextEdit::selectionChanged, edit_, [this] { CaretMoved(); });
    widgetSet_.Register(this);
    Update();
}

QtMemoView::~QtMemoView() {
    widgetSet_.Unregister(this);
    // The memo is going: nothing the widget does while it is taken down may reach it.
    if (edit_) {
        QObject::disconnect(edit_->document(), nullptr, edit_, nullptr);
        QObject::disconnect(edit_, nullptr, edit_, nullptr);
    }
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

    // A hidden widget is given no text: it would lay it all out for nothing. It takes the
    // text when it is shown again.
    if (memo_.Visible()) {
        SyncText();
        if (edit_->isHidden()) edit_->show();
    } else if (!edit_->isHidden()) {
        edit_->hide();
    }
}

bool QtMemoView::InStep() const { return textShown_ && shownStamp_ == memo_.Lines.ChangeStamp(); }

void QtMemoView::SyncText() {
    if (!edit_ || InStep()) return;
    const QScopedValueRollback<bool> syncing(syncing_, true);
    edit_->setPlainText(ShownText(memo_.Lines));
    shownStamp_ = memo_.Lines.ChangeStamp();
    textShown_ = true;
    QTextCursor cursor = edit_->textCursor();
    cursor.setPosition(PositionOf(memo_.SelAnchor()));
    cursor.setPosition(PositionOf(memo_.SelCaret()), QTextCursor::KeepAnchor);
    edit_->setTextCursor(cursor);
}

TTextPoint QtMemoView::PlaceOf(int position) const {
    const QTextBlock block = edit_->document()->findBlock(position);
    if (!block.isValid()) return {};
    const std::int32_t line = block.blockNumber();
    return {line, ByteColumn(LineAt(memo_.Lines, line), position - block.position())};
}

int QtMemoView::PositionOf(TTextPoint place) const {
    const QTextDocument& document = *edit_->document();
    const QTextBlock block = document.findBlockByNumber(place.line);
    if (!block.isValid()) return document.characterCount() - 1;
    return block.position() + static_cast<int>(UnitColumn(LineAt(memo_.Lines, place.line), place.column));
}

void QtMemoView::CaretMoved() {
    if (syncing_ || !edit_ || !InStep()) return;
    const QTextCursor cursor = edit_->textCursor();
    memo_.SetSelection(PlaceOf(cursor.anchor()), PlaceOf(cursor.position()));
}

void QtMemoView::ContentsChanged(int position, int removed, int added) {
    if (syncing_ || !edit_) return;
    if (!InStep()) {
        // The widget was behind the memo: its change cannot be placed in the lines, and it
        // takes the memo's text again.
        textShown_ = false;
        return;
    }
    QTextDocument& document = *edit_->document();
    // A change reported up to the end of the text may take in the document's last block
    // end, on either side, which no line holds.
    added = std::min(added, document.characterCount() - 1 - position);
    if (added < 0) {
        textShown_ = false;
        return;
    }

    // The part the change replaced, as the widget showed it, and what it holds now; blocks
    // end with U+2029 in both.
    const QTextBlock block = document.findBlock(position);
    const std::int32_t line = block.blockNumber();
    const qsizetype column = position - block.position();
    const std::int32_t lastLine = std::max(memo_.Lines.Count(), 1) - 1;
    if (line > lastLine) {
        textShown_ = false;
        return;
    }
    QString before;
    for (std::int32_t at = line;; ++at) {
        before += ShownLine(LineAt(memo_.Lines, at)).mid(at == line ? column : 0, removed - before.size());
        if (before.size() >= removed || at == lastLine) break;
        before += QChar::ParagraphSeparator;
    }
    QTextCursor cursor(&document);
    cursor.setPosition(position);
    cursor.setPosition(position + added, QTextCursor::KeepAnchor);
    const QString after = cursor.selectedText();

    // Only what really differs is written back: a change reported wider than the user made
    // it leaves the rest of the lines as they were, byte for byte.
    const qsizetype common = std::min(before.size(), after.size());
    qsizetype head = 0;
    while (head < common && before[head] == after[head]) ++head;
    if (head > 0 && before[head - 1].isHighSurrogate()) --head;
    qsizetype tail = 0;
    while (tail < common - head && before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) ++tail;
    if (tail > 0 && before[before.size() - tail].isLowSurrogate()) --tail;
    if (head == before.size() && head == after.size()) return;

    auto placeAt = [&](qsizetype units) -> TTextPoint {
        const QStringView part = QStringView(before).left(units);
        const auto lineEnd = part.lastIndexOf(QChar::ParagraphSeparator);
        const std::int32_t at = line + static_cast<std::int32_t>(part.count(QChar::ParagraphSeparator));
        return {at, ByteColumn(LineAt(memo_.Lines, at), lineEnd < 0 ? column + units : units - lineEnd - 1)};
    };
    QString changed = after.mid(head, after.size() - head - tail);
    changed.replace(QChar::ParagraphSeparator, u'\n');
    memo_.Lines.Replace(placeAt(head), placeAt(before.size() - tail), changed.toStdString());
    shownStamp_ = memo_.Lines.ChangeStamp();
    CaretMoved();
    DispatchEvent([this] { memo_.Change(); }, &memo_);
}

void QtMemoView::InsertFromUser(const QMimeData& source) {
    if (!source.hasText()) return;
    const std::string text = Utf8Of(source.text());
    CaretMoved();
    DispatchEvent([&] { memo_.SetSelText(text); }, &memo_);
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
