#pragma once
// A text area: a QPlainTextEdit showing the memo's lines. The lines are the truth; the
// widget takes them over in one piece when it is behind, and writes the user's own edits
// (typing, pasting) back to them.

#include <cstdint>

#include <QPlainTextEdit>
#include <QPointer>
#include <QRect>

#include "platform/qt/qt_widgetset.h"

class TMemo;

class QtMemoView : public TMemoView, public QtView {
public:
    QtMemoView(QtWidgetSet& widgetSet, TMemo& memo, QWidget* parent);
    ~QtMemoView() override;

    void Update() override;
    void PasteFromClipboard() override;
    QWidget* Widget() const override;

    // Called by the widget.
    void KeyPressed(QKeyEvent& event, bool& handled);
    void TextChanged();

private:
    // Gives the widget the memo's text if it does not show it yet.
    void SyncText();

    QtWidgetSet& widgetSet_;
    TMemo& memo_;
    QPointer<QPlainTextEdit> edit_;
    QRect appliedGeometry_;
    std::uint64_t shownStamp_ = 0;
    bool textShown_ = false;
    bool syncing_ = false;
};
