#pragma once
// A text area: the memo's own widget (QtMemoArea), which paints the memo's lines as they
// are and edits them through the memo. The lines are the one truth; the widget keeps no
// copy of the text.

#include <QPointer>
#include <QRect>

#include "platform/qt/qt_widgetset.h"

class QtMemoArea;
class TMemo;

class QtMemoView : public TWidgetView, public QtView {
public:
    QtMemoView(QtWidgetSet& widgetSet, TMemo& memo, QWidget* parent);
    ~QtMemoView() override;

    /// Brings the widget up to the memo: place, scroll bars, visibility, and (when shown)
    /// the lines, caret and scroll ranges. Costs what is on screen, never the whole text.
    void Update() override;
    QWidget* Widget() const override;

private:
    QtWidgetSet& widgetSet_;
    TMemo& memo_;
    QPointer<QtMemoArea> area_;
    QRect appliedGeometry_;
};
