#pragma once
// A text area: a QPlainTextEdit showing the memo's lines. The lines are the truth; the
// widget takes them over in one piece when it is behind and on screen, and writes the
// user's own edits back to them, only the part the user changed.

#include <cstdint>

#include <QPlainTextEdit>
#include <QPointer>
#include <QRect>

#include "platform/qt/qt_widgetset.h"
#include "platform/strings.h"

class QMimeData;
class TMemo;

class QtMemoView : public TWidgetView, public QtView {
public:
    QtMemoView(QtWidgetSet& widgetSet, TMemo& memo, QWidget* parent);
    ~QtMemoView() override;

    void Update() override;
    QWidget* Widget() const override;

    // Gives the widget the memo's text, and the memo's caret, if it does not show them yet.
    void SyncText();

    // Called by the widget.
    void KeyPressed(QKeyEvent& event, bool& handled);
    void ContentsChanged(int position, int removed, int added);
    void CaretMoved();
    // The user pasted or dropped text into the widget: it goes into the memo as it came.
    void InsertFromUser(const QMimeData& source);

private:
    // Whether the widget shows the memo's text as it is now.
    bool InStep() const;
    // The place in the lines of a position of the widget's document, and back.
    TTextPoint PlaceOf(int position) const;
    int PositionOf(TTextPoint place) const;

    QtWidgetSet& widgetSet_;
    TMemo& memo_;
    QPointer<QPlainTextEdit> edit_;
    QRect appliedGeometry_;
    std::uint64_t shownStamp_ = 0;
    bool textShown_ = false;
    bool syncing_ = false;
};
