#pragma once
// A button: a QPushButton whose click runs the control's OnClick.

#include <QPointer>
#include <QPushButton>
#include <QRect>

#include "platform/qt/qt_widgetset.h"

class TButton;

class QtButtonView : public TWidgetView, public QtView {
public:
    QtButtonView(QtWidgetSet& widgetSet, TButton& button, QWidget* parent);
    ~QtButtonView() override;

    void Update() override;
    QWidget* Widget() const override;

private:
    QtWidgetSet& widgetSet_;
    TButton& button_;
    QPointer<QPushButton> push_;
    QRect appliedGeometry_;
};
