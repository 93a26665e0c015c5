#pragma once
// The widget of a text area. It paints the memo's lines straight from the memo's line
// list and lays out only the lines it shows, so that showing, scrolling and resizing cost
// what is on screen, however many lines there are. The caret and the selection are the
// memo's; every edit goes through the memo, and each edit of the user's (keys, the context
// menu, drops, a middle click, an input method) is a step of the memo's undo history.
//
// As Qt's own editors: a double click selects a word and a triple click a line, and a drag
// or Shift+click after them goes on by words or lines; a selection can be dragged to move
// it or out to another program; the selection is the X11 primary selection, its text made
// only when asked for, so that selecting in a huge score costs what the caret's move costs.
//
// It scrolls by rows: a row is a line, or with word wrap one row of a wrapped line. The
// vertical scroll bar counts lines, and inside the last screenful also the rows of a line
// taller than the widget, so that the end of a very long line can be reached.

#include <compare>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QPointer>

#include "platform/controls.h"
#include "platform/strings.h"

class QMimeData;
class QTextLayout;
class QtLazyText;

/// A row of the text: a line and a row of it.
struct TRowPlace {
    std::int32_t line = 0;
    int row = 0;
    auto operator<=>(const TRowPlace&) const = default;
};

class QtMemoArea : public QAbstractScrollArea {
public:
    QtMemoArea(TMemo& memo, QWidget* parent);
    ~QtMemoArea() override;

    /// Catches up with the memo after a batch of changes: when the lines or the wrapping
    /// changed, the caret is kept inside the lines and the scroll ranges are set anew. Does
    /// nothing when nothing changed, and waits while the widget is hidden.
    void Refresh();

    /// The first and last rows of the last paint (for tests).
    TRowPlace FirstPainted() const { return firstPainted_; }
    TRowPlace LastPainted() const { return lastPainted_; }
    /// How many line layouts were made so far (for tests): a line is laid out when it is
    /// shown or measured, once per change of the text, the width or the wrapping.
    std::uint64_t LayoutsMade() const { return layoutsMade_; }
    /// The rows that a line takes at the current width.
    int RowsOf(std::int32_t line);
    /// The memo whose lines the widget shows.
    TMemo& Memo() const { return memo_; }
    /// Where the character at a place is shown in the viewport (a caret's width at the end
    /// of a line), or an empty rectangle when its row is not on screen.
    QRect CharacterRect(TTextPoint place);

    // What the user can do to the text, whether by key or from the context menu; each edit
    // is a step of the memo's undo history.
    bool HasSelection() const;
    bool IsEmpty() const;
    bool CanUndo() const;
    bool CanRedo() const;
    /// Whether the clipboard holds text.
    static bool CanPaste();
    void Undo();
    void Redo();
    void Cut();
    void Copy();
    void Paste();
    void DeleteSelection();
    /// Selects the whole text and leaves the view where it is.
    void SelectAll();

protected:
    // Each event function that can fail (a copy or a paint short of memory) reports its own
    // error: none may unwind through Qt's event loop.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Presses on the frame or the corner between the scroll bars stay with the area too.
    bool event(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // Tab is a key of the text, not a move to the next widget.
    bool focusNextPrevChild(bool next) override;

private:
    // Assistive tools read, select and edit the text as the user does.
    friend class QtMemoAccessible;

    // What a drag of the mouse selects by: after a double click words, after a triple
    // click lines.
    enum class TUnit : std::uint8_t { kCharacter, kWord, kLine };
    struct TSpan {
        TTextPoint from, to;
    };

    enum class TMove {
        kLeft, kRight, kWordLeft, kWordRight, kUp, kDown, kRowStart, kRowEnd, kPageUp, kPageDown, kTextStart, kTextEnd
    };

    // The text.
    std::int32_t LineCount() const;
    std::string_view LineText(std::int32_t line) const;
    TTextPoint TextEnd() const;
    TTextPoint Clamped(TTextPoint place) const;

    // Layouts of single lines, kept while the text, the width and the wrapping stay.
    QTextLayout& Layout(std::int32_t line);
    std::unique_ptr<QTextLayout> MakeLayout(std::int32_t line);
    void DropStaleLayouts();
    void DropLayoutsAwayFrom(TRowPlace first, TRowPlace last);

    // Rows and pixels.
    int RowHeight() const;
    int TextWidth() const;
    int ShownRows() const;
    int PageRows() const;
    TRowPlace Advance(TRowPlace place, std::int64_t rows);
    TRowPlace LastRow();
    TRowPlace RowOf(TTextPoint place);
    qreal XOf(TTextPoint place);
    TTextPoint PlaceOnRow(TRowPlace row, qreal x);
    TTextPoint PlaceAt(QPoint point);
    std::pair<TRowPlace, qreal> RowAt(QPoint point);
    TSpan WordAt(QPoint point);
    TSpan UnitAt(QPoint point);

    // Scrolling.
    void UpdateRanges();
    void UpdateHorizontalRange();
    int BarValue(TRowPlace top) const;
    TRowPlace ClampedTop(TRowPlace top);
    void SetTop(TRowPlace top);
    void EnsureCaretVisible();

    // The caret and the selection.
    void Select(TTextPoint anchor, TTextPoint caret, bool reveal = true);
    void ExtendTo(QPoint point);
    void StartDrag();
    void PastePrimarySelection(QPoint point);
    void CaretMoved(bool reveal = true);
    std::optional<int> RowTop(TTextPoint place);
    QRect CaretRect();
    TTextPoint Moved(TTextPoint caret, TMove move);
    void MoveCaret(TMove move, bool select);
    TSpan Selected() const;
    std::string SelectedText() const;
    std::string TextBetween(TSpan span) const;
    void OfferSelection();
    void MoveWithin(TSpan span, TTextPoint place);

    // Keys and edits.
    bool ActOnKey(const QKeyEvent& event);
    void RunEdit(const std::function<void()>& edit);
    void EditAsUser(const std::function<void()>& edit, TMemo::TEditKind kind = TMemo::TEditKind::kOther);
    void ReplaceText(TTextPoint from, TTextPoint to, std::string_view text,
                     TMemo::TEditKind kind = TMemo::TEditKind::kOther);
    void DeleteAtCaret(bool forward);
    void DeleteWord(bool forward);
    void InsertFromUser(const QMimeData& source);

    // Painting.
    void PaintLine(QPainter& painter, std::int32_t line, QPointF at, const QRect& clip);

    TMemo& memo_;
    std::unordered_map<std::int32_t, std::unique_ptr<QTextLayout>> layouts_;
    std::uint64_t layoutStamp_ = 0;
    int layoutWidth_ = -1;
    bool layoutWrap_ = false;
    std::uint64_t layoutsMade_ = 0;

    std::uint64_t rangesStamp_ = 0;
    bool rangesWrap_ = false;
    bool rangesValid_ = false;
    TRowPlace top_;
    TRowPlace lastTop_;
    bool settingBars_ = false;
    int wheelRest_ = 0;

    std::optional<qreal> goalX_;
    bool selecting_ = false;
    TUnit unit_ = TUnit::kCharacter;
    TSpan unitSpan_;
    // A press soon after a double click near where it was makes a triple click.
    std::optional<std::pair<std::uint64_t, QPoint>> doubleClick_;
    // A press inside the selection: a drag from there moves the selected text.
    std::optional<QPoint> dragFrom_;
    // While the mouse selects beyond the edges, the view scrolls on.
    QPoint mouseAt_;
    QBasicTimer autoScroll_;
    // The text an input method is composing at the caret, and its caret in it.
    QString preedit_;
    int preeditCursor_ = 0;
    // The selection being dragged, and whether it was dropped within this area.
    std::optional<TSpan> dragged_;
    bool movedWithin_ = false;
    // The primary selection as this area last offered it (Qt's clipboard owns it).
    QPointer<QtLazyText> offered_;
    bool caretOn_ = false;
    QBasicTimer blink_;

    TRowPlace firstPainted_;
    TRowPlace lastPainted_;
};
