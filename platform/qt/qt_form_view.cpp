/*
 * Shows a form as a top-level Qt window and keeps the two in step. The window and its central
 * client area forward Qt's key, move, close, resize and mouse events to QtFormView, which passes
 * them on to the form, most of them through DispatchEvent. Update works the other way, pushing the
 * form's caption, position, client size and visibility to the window. The applied fields hold the
 * geometry last set on either side, so a change that Qt reports is not pushed back to the window.
 */
#include "platform/qt/qt_form_view.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>

#include "platform/application.h"
#include "platform/forms.h"
#include "platform/qt/qt_keys.h"

namespace {

class FormWindow : public QMainWindow {
public:
    explicit FormWindow(QtFormView& view) : view_(view) {}

protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Only keys for the window itself: a key that a focused control left unhandled
        // comes up here too, and the window does not take its controls' keys.
        QWidget* focus = QApplication::focusWidget();
        if (focus && focus != this && focus != centralWidget()) {
            QMainWindow::keyPressEvent(event);
            return;
        }
        view_.KeyPressed(*event);
    }
    void moveEvent(QMoveEvent* event) override {
        QMainWindow::moveEvent(event);
        view_.WindowMoved();
    }
    // The window always accepts the close; the form hears of it only afterwards, through the
    // dispatch.
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        view_.WindowClosed();
    }

private:
    QtFormView& view_;
};

class ClientArea : public QWidget {
public:
    explicit ClientArea(QtFormView& view) : view_(view) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        view_.ClientResized();
    }
    void mousePressEvent(QMouseEvent* event) override { view_.MousePressed(*event); }

private:
    QtFormView& view_;
};

}  // namespace

QtFormView::QtFormView(QtWidgetSet& widgetSet, TForm& form) : widgetSet_(widgetSet), form_(form) {
    window_ = new FormWindow(*this);
    client_ = new ClientArea(*this);
    // The client area becomes the window's child here, so deleting the window also deletes it.
    window_->setCentralWidget(client_);
    // The window takes any size it is given, however small: the form lays itself out and
    // copes with a client area smaller than its controls.
    window_->layout()->setSizeConstraint(QLayout::SetNoConstraint);
    BuildMenu();
    widgetSet_.Register(this);
}

QtFormView::~QtFormView() {
    widgetSet_.Unregister(this);
    // Deleting through a null QPointer does nothing, so this holds even if Qt already destroyed
    // the window.
    delete window_.data();
}

QWidget* QtFormView::Widget() const { return window_; }

QWidget* QtFormView::Container() const { return client_; }

void QtFormView::BuildMenu() {
    TMainMenu* menu = form_.Menu();
    if (!menu) return;
    for (std::int32_t i = 0; i < menu->Items().Count(); ++i) {
        TMenuItem& item = *menu->Items().Items(i);
        QMenu* entry = window_->menuBar()->addMenu(QString::fromUtf8(item.Caption()));
        AddMenuItems(*entry, item);
    }
}

void QtFormView::AddMenuItems(QMenu& menu, TMenuItem& item) {
    for (std::int32_t i = 0; i < item.Count(); ++i) {
        TMenuItem* child = item.Items(i);
        // An item with children becomes a submenu and recurses, so only leaves get an action and a
        // Click.
        if (child->Count() > 0) {
            AddMenuItems(*menu.addMenu(QString::fromUtf8(child->Caption())), *child);
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(child->Caption()));
        // The action is the connection's context, so the connection goes when the action does.
        QObject::connect(action, &QAction::triggered, action, [child] { DispatchEvent([child] { child->Click(); }, child); });
    }
}

void QtFormView::Update() {
    if (!window_) return;
    const QString title = QString::fromUtf8(form_.Caption());
    if (window_->windowTitle() != title) window_->setWindowTitle(title);

    const QPoint position(form_.Left(), form_.Top());
    // positionApplied_ makes the first Update move the window even when the form sits at 0,0, the
    // value appliedPosition_ starts with.
    if (!positionApplied_ || position != appliedPosition_) {
        appliedPosition_ = position;
        positionApplied_ = true;
        window_->move(position);
    }
    const QSize clientSize(form_.ClientWidth(), form_.ClientHeight());
    if (clientSize != appliedClientSize_) {
        appliedClientSize_ = clientSize;
        // The window's size includes the menu bar, so its height is added: a 400x300 client with a
        // 22-pixel bar asks for 400x322.
        const int menuHeight = window_->menuWidget() ? window_->menuWidget()->sizeHint().height() : 0;
        window_->resize(clientSize.width(), clientSize.height() + menuHeight);
    }
    // The window is out of step only when it is hidden while the form is visible, or shown while
    // the form is not.
    if (form_.Visible() == window_->isHidden()) window_->setVisible(form_.Visible());
}

void QtFormView::ClientResized() {
    if (!window_ || !client_) return;
    // Keeping the size Qt gave stops the next Update from resizing the window back to the form's
    // old size.
    appliedClientSize_ = client_->size();
    const QSize outer = window_->size();
    DispatchEvent([this, outer] {
        form_.WindowResized(outer.width(), outer.height(), appliedClientSize_.width(), appliedClientSize_.height());
    }, &form_);
}

void QtFormView::WindowMoved() {
    if (!window_) return;
    appliedPosition_ = window_->pos();
    positionApplied_ = true;
    form_.WindowMoved(appliedPosition_.x(), appliedPosition_.y());
}

void QtFormView::WindowClosed() {
    DispatchEvent([this] { form_.WindowClosed(); }, &form_);
}

void QtFormView::KeyPressed(QKeyEvent& event) {
    SendKeyToHandlers(form_, event);
    // The event is accepted whatever the handlers did, so Qt does not pass it on.
    event.accept();
}

void QtFormView::MousePressed(QMouseEvent& event) {
    const TMouseButton button = MouseButtonOf(event.button());
    const TShiftState shift = ShiftStateOf(event.modifiers(), event.buttons());
    const QPoint at = event.position().toPoint();
    DispatchEvent([&] { form_.MouseDown(button, shift, at.x(), at.y()); }, &form_);
    event.accept();
}
