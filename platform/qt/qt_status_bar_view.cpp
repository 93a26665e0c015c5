#include "platform/qt/qt_status_bar_view.h"

#include <QMouseEvent>

#include "platform/controls.h"
#include "platform/qt/qt_geometry.h"

namespace {

class StatusLabel : public QLabel {
public:
    explicit StatusLabel(QWidget* parent) : QLabel(parent) {}

protected:
    // A press on the status bar is the status bar's, not the window's surface's.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
};

}  // namespace

QtStatusBarView::QtStatusBarView(QtWidgetSet& widgetSet, TStatusBar& statusBar, QWidget* parent)
    : widgetSet_(widgetSet), statusBar_(statusBar) {
    label_ = new StatusLabel(parent);
    label_->hide();
    // The text is shown as it is, never read as markup.
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label_->setIndent(4);
    label_->setAutoFillBackground(true);
    label_->setBackgroundRole(QPalette::Window);
    widgetSet_.Register(this);
    Update();
}

QtStatusBarView::~QtStatusBarView() {
    widgetSet_.Unregister(this);
    delete label_.data();
}

QWidget* QtStatusBarView::Widget() const { return label_; }

void QtStatusBarView::Update() {
    if (!label_) return;
    ApplyGeometry(*label_, statusBar_, appliedGeometry_);
    const QString text = QString::fromStdString(statusBar_.SimpleText());
    if (label_->text() != text) label_->setText(text);
    if (statusBar_.Visible() == label_->isHidden()) label_->setVisible(statusBar_.Visible());
}
