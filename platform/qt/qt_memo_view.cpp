/*
 * Keeps a QtMemoArea in step with its memo. The constructor makes the widget hidden, registers the
 * view with the widget set and runs one Update. Each Update applies the memo's geometry, maps its
 * scroll style to Qt's bar policies, and then shows and refreshes the widget or hides it. The
 * destructor unregisters the view before it deletes the widget, and because area_ is a QPointer,
 * Update returns at once when the widget is already gone.
 */
#include "platform/qt/qt_memo_view.h"

#include "platform/controls.h"
#include "platform/qt/qt_geometry.h"
#include "platform/qt/qt_memo_area.h"

namespace {

// Styles that name the horizontal bar, alone or with both, keep it always on; the auto styles show
// it only as needed; any other style turns it off.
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

}  // namespace

QtMemoView::QtMemoView(QtWidgetSet& widgetSet, TMemo& memo, QWidget* parent) : widgetSet_(widgetSet), memo_(memo) {
    area_ = new QtMemoArea(memo_, parent);
    // Starts hidden, so only Update's reading of the memo's Visible flag shows it.
    area_->hide();
    widgetSet_.Register(this);
    Update();
}

QtMemoView::~QtMemoView() {
    widgetSet_.Unregister(this);
    delete area_.data();
}

QWidget* QtMemoView::Widget() const { return area_; }

void QtMemoView::Update() {
    if (!area_) return;
    ApplyGeometry(*area_, memo_, appliedGeometry_);
    const Qt::ScrollBarPolicy horizontal = HorizontalPolicy(memo_.ScrollBars());
    // A policy is set only when it differs, so a repeated Update leaves the bars untouched.
    if (area_->horizontalScrollBarPolicy() != horizontal) area_->setHorizontalScrollBarPolicy(horizontal);
    const Qt::ScrollBarPolicy vertical = VerticalPolicy(memo_.ScrollBars());
    if (area_->verticalScrollBarPolicy() != vertical) area_->setVerticalScrollBarPolicy(vertical);

    // A hidden widget lays nothing out; it catches up with the lines when it is shown.
    if (memo_.Visible()) {
        if (area_->isHidden()) area_->show();
        // Refresh comes after show because the area's Refresh waits while the widget is hidden.
        area_->Refresh();
    } else if (!area_->isHidden()) {
        area_->hide();
    }
}
