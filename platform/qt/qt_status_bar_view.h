#pragma once
// A status bar: a label along the bottom of the client area showing the single text.

#include <QLabel>
#include <QPointer>
#include <QRect>

#include "platform/qt/qt_widgetset.h"

class TStatusBar;

class QtStatusBarView : public TWidgetView, public QtView {
public:
    QtStatusBarView(QtWidgetSet& widgetSet, TStatusBar& statusBar, QWidget* parent);
    ~QtStatusBarView() override;

    void Update() override;
    QWidget* Widget() const override;

private:
    QtWidgetSet& widgetSet_;
    TStatusBar& statusBar_;
    QPointer<QLabel> label_;
    QRect appliedGeometry_;
};
