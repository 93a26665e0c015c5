#pragma once
// Keeping a widget at its control's place.

#include <QRect>
#include <QWidget>

#include "platform/controls.h"

// Moves the widget to the control's place when that differs from the place last applied.
inline void ApplyGeometry(QWidget& widget, const TControl& control, QRect& applied) {
    const QRect geometry(control.Left(), control.Top(), control.Width(), control.Height());
    if (geometry == applied) return;
    applied = geometry;
    widget.setGeometry(geometry);
}
