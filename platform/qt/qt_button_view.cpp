#include "platform/qt/qt_button_view.h"

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/qt/qt_geometry.h"

QtButtonView::QtButtonView(QtWidgetSet& widgetSet, TButton& button, QWidget* parent)
    : widgetSet_(widgetSet), button_(button) {
    push_ = new QPushButton(parent);
    push_->hide();
    // As on the desktop the program was made for, a click does not take the keyboard away
    // from the window: its keys keep reaching the window's own key handler.
    push_->setFocusPolicy(Qt::NoFocus);
    QObject::connect(push_, &QPushButton::clicked, push_,
                     [this] { DispatchEvent([this] { button_.Click(); }, &button_); });
    widgetSet_.Register(this);
    Update();
}

QtButtonView::~QtButtonView() {
    widgetSet_.Unregister(this);
    delete push_.data();
}

QWidget* QtButtonView::Widget() const { return push_; }

void QtButtonView::Update() {
    if (!push_) return;
    ApplyGeometry(*push_, button_, appliedGeometry_);
    const QString caption = QString::fromStdString(button_.Caption());
    if (push_->text() != caption) push_->setText(caption);
    if (button_.Visible() == push_->isHidden()) push_->setVisible(button_.Visible());
}
