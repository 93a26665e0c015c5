#include "platform/qt/qt_widgetset.h"

#include <algorithm>
#include <memory>

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QIcon>
#include <QImageReader>
#include <QMessageBox>
#include <QPushButton>
#include <QSemaphore>
#include <QThreadPool>
#include <QTimer>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "platform/qt/qt_button_view.h"
#include "platform/qt/qt_clipboard_data.h"
#include "platform/qt/qt_form_view.h"
#include "platform/qt/qt_memo_view.h"
#include "platform/qt/qt_status_bar_view.h"

namespace {

// Qt's application, through which every event reaches the program's widgets: an error that
// escapes one of them is reported here at the latest, before it reaches the event loop.
class ReportingApplication final : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override {
        bool handled = false;
        CatchAndReport([&] { handled = QApplication::notify(receiver, event); });
        return handled;
    }
};

// Qt paints large areas on the threads of its global pool and waits until they are done; a
// thread that cannot be started when memory runs short leaves the paint waiting for ever,
// the error report's paint included. So every thread of the pool is started while there is
// memory, and kept.
void StartPaintThreads() {
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount() - pool->activeThreadCount();
    if (count <= 0) return;
    // Each task holds its thread until all have one, so that none runs two. The tasks share
    // the semaphores: the last may still be leaving them when this returns.
    struct TStartBarrier {
        QSemaphore started;
        QSemaphore go;
    };
    const auto barrier = std::make_shared<TStartBarrier>();
    for (int i = 0; i < count; ++i)
        pool->start([barrier] {
            barrier->started.release();
            barrier->go.acquire();
        });
    // A thread that cannot be started even now leaves its task waiting: not for ever.
    constexpr int kStartTimeoutMs = 10000;
    barrier->started.tryAcquire(count, kStartTimeoutMs);
    barrier->go.release(count);
}

bool paintThreadsStarted = false;

void StartPaintThreadsOnce() {
    if (paintThreadsStarted) return;
    paintThreadsStarted = true;
    StartPaintThreads();
}

// Starts the paint threads once the first paint of a window is done: at start-up there is
// memory to spare, and the window comes up without waiting for them.
class TFirstPaintWatch final : public QObject {
public:
    TFirstPaintWatch() { QApplication::instance()->installEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            QApplication::instance()->removeEventFilter(this);
            QTimer::singleShot(0, QApplication::instance(), &StartPaintThreadsOnce);
        }
        return false;
    }
};

}  // namespace

QtWidgetSet::QtWidgetSet(int& argc, char** argv) {
    if (!QApplication::instance()) ownApplication_ = std::make_unique<ReportingApplication>(argc, argv);
    // The controls' windows end the loop themselves, through Application.Terminate.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!paintThreadsStarted) firstPaintWatch_ = std::make_unique<TFirstPaintWatch>();
    // The views catch up with their controls whenever the event loop is about to wait, so
    // that state changed outside any event handler reaches the screen as well.
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     QApplication::instance(), [this] { UpdateViewsWhenIdle(); });
    WidgetSet = this;
    Application = new TApplication(nullptr);
}

QtWidgetSet::~QtWidgetSet() {
    delete Application;
    Application = nullptr;
    QObject::disconnect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                        QApplication::instance(), nullptr);
    WidgetSet = nullptr;
}

std::unique_ptr<TWidgetView> QtWidgetSet::CreateFormView(TForm& form) {
    return std::make_unique<QtFormView>(*this, form);
}

std::unique_ptr<TWidgetView> QtWidgetSet::CreateMemoView(TMemo& memo) {
    auto view = std::make_unique<QtMemoView>(*this, memo, ParentWidget(memo));
    ArrangeTabOrder(memo, view->Widget());
    return view;
}

std::unique_ptr<TWidgetView> QtWidgetSet::CreateButtonView(TButton& button) {
    auto view = std::make_unique<QtButtonView>(*this, button, ParentWidget(button));
    ArrangeTabOrder(button, view->Widget());
    return view;
}

std::unique_ptr<TWidgetView> QtWidgetSet::CreateStatusBarView(TStatusBar& statusBar) {
    return std::make_unique<QtStatusBarView>(*this, statusBar, ParentWidget(statusBar));
}

QWidget* QtWidgetSet::ParentWidget(const TControl& control) {
    const TWinControl* parent = control.Parent();
    auto* view = parent ? dynamic_cast<QtView*>(parent->View()) : nullptr;
    if (!view) throw Exception(control.Name + " has no window to be shown in");
    return view->Container();
}

void QtWidgetSet::ArrangeTabOrder(const TControl& added, QWidget* addedWidget) {
    const TWinControl* parent = added.Parent();
    if (!parent) return;
    // The new control does not hold its view yet: its widget comes apart.
    auto widgetOf = [&](const TControl* control) { return control == &added ? addedWidget : NativeWidget(*control); };
    std::vector<const TControl*> controls;
    for (std::int32_t i = 0; i < parent->ControlCount(); ++i) {
        const TControl* control = parent->Controls(i);
        const QWidget* widget = widgetOf(control);
        if (widget && widget->focusPolicy() != Qt::NoFocus) controls.push_back(control);
    }
    std::ranges::stable_sort(controls, {}, &TControl::TabOrder);
    for (std::size_t i = 1; i < controls.size(); ++i) QWidget::setTabOrder(widgetOf(controls[i - 1]), widgetOf(controls[i]));
}

void QtWidgetSet::Register(TWidgetView* view) { views_.push_back(view); }

void QtWidgetSet::Unregister(TWidgetView* view) { std::erase(views_, view); }

void QtWidgetSet::UpdateViews() {
    // An update can show a window, whose resize runs a handler, whose end asks for another
    // update: that one is done by the loop below instead of inside it.
    if (updating_) {
        updateAgain_ = true;
        return;
    }
    struct TUpdating {
        QtWidgetSet& set;
        explicit TUpdating(QtWidgetSet& s) : set(s) { set.updating_ = true; }
        ~TUpdating() { set.updating_ = false; }
    } updating(*this);
    try {
        do {
            updateAgain_ = false;
            const std::vector<TWidgetView*> views = views_;
            for (TWidgetView* view : views)
                if (std::ranges::find(views_, view) != views_.end()) view->Update();
        } while (updateAgain_);
    } catch (...) {
        updateFailed_ = true;
        throw;
    }
    updateFailed_ = false;
}

void QtWidgetSet::UpdateViewsWhenIdle() {
    // While the error report is up the views wait: catching up may need the memory the
    // report lives on. After a failed update they wait for the next handler, else the loop
    // would report the same error again every time it goes idle.
    if (updateFailed_ || (Application && Application->ShowingErrorReport())) return;
    CatchAndReport([this] { UpdateViews(); });
}

void QtWidgetSet::SetApplicationIcon(std::string_view iconFile) {
    QByteArray bytes(iconFile.data(), static_cast<qsizetype>(iconFile.size()));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "ico");
    QIcon icon;
    const int count = reader.imageCount();
    for (int i = 0; i < count; ++i) {
        if (!reader.jumpToImage(i)) break;
        const QImage image = reader.read();
        if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
    }
    if (!icon.isNull()) QApplication::setWindowIcon(icon);
}

void QtWidgetSet::AppRun() { QApplication::exec(); }

void QtWidgetSet::AppTerminate() { QApplication::quit(); }

void QtWidgetSet::AppProcessMessages() { QApplication::processEvents(); }

bool QtWidgetSet::ShowErrorReport(const std::string& message) {
    // An error before the first paint: the report's own paint needs the threads.
    StartPaintThreadsOnce();
    QMessageBox box(QMessageBox::Critical, QApplication::applicationName(), QString::fromUtf8(message));
    box.setTextFormat(Qt::PlainText);
    QPushButton* goOn = box.addButton(QString::fromUtf8(ErrorReportGoOn), QMessageBox::AcceptRole);
    box.addButton(QString::fromUtf8(ErrorReportEnd), QMessageBox::DestructiveRole);
    box.setDefaultButton(goOn);
    box.setEscapeButton(goOn);
    box.exec();
    return box.clickedButton() == goOn;
}

std::string QtWidgetSet::ClipboardText() {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (const auto* own = dynamic_cast<const QtClipboardData*>(clipboard->mimeData())) {
        const QByteArray& bytes = own->Bytes();
        return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
    }
    return Utf8Of(clipboard->text());
}

void QtWidgetSet::SetClipboardText(std::string text) {
    QGuiApplication::clipboard()->setMimeData(new QtClipboardData(std::move(text)));
}

QWidget* NativeWidget(const TControl& control) {
    auto* view = dynamic_cast<QtView*>(control.View());
    return view ? view->Widget() : nullptr;
}

std::string Utf8Of(const QString& text) {
    constexpr qsizetype PartSize = 16384;
    std::string bytes;
    // A unit takes at least one byte: exact for plain ASCII.
    bytes.reserve(static_cast<std::size_t>(text.size()));
    for (qsizetype at = 0; at < text.size();) {
        qsizetype end = std::min(at + PartSize, text.size());
        // A part never ends between the two halves of a surrogate pair.
        while (end < text.size() && text[end - 1].isHighSurrogate()) ++end;
        const QByteArray part = QStringView(text).sliced(at, end - at).toUtf8();
        bytes.append(part.constData(), static_cast<std::size_t>(part.size()));
        at = end;
    }
    return bytes;
}
