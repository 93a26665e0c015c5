#include "platform/qt/qt_memo_area.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QDrag>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/controls.h"
#include "platform/qt/qt_clipboard_data.h"
#include "platform/qt/qt_keys.h"
#include "platform/qt/qt_lazy_text.h"
#include "platform/qt/qt_memo_menu.h"
#include "platform/qt/qt_memo_accessible.h"
#include "platform/qt/qt_shown_line.h"
#include "platform/qt/qt_widgetset.h"

namespace {

// Room between the text and the widget's edges, as Qt's own text widgets leave.
constexpr int kMargin = 4;
constexpr int kCaretWidth = 1;
// A line that is not wrapped is laid out this wide; Qt keeps widths below 2^25 pixels.
constexpr qreal kUnwrappedWidth = 1 << 24;
// How often the view scrolls on while the mouse selects beyond its edges, in ms.
constexpr int kAutoScrollInterval = 50;
// Layouts kept beyond those of the rows on screen, before the ones far from them go.
constexpr std::size_t kSpareLayouts = 64;

// Qt's own key bindings of the platform for each move of the caret, in the order of TMove:
// the move, then the move that extends the selection.
constexpr QKeySequence::StandardKey kMoveKeys[][2] = {
    {QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar},
    {QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar},
    {QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord},
    {QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord},
    {QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine},
    {QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine},
    {QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine},
    {QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine},
    {QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage},
    {QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage},
    {QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument},
    {QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument},
};

// Typed text: what a key gives that holds no control character.
bool IsTyped(const QString& text) {
    return !text.isEmpty() && std::ranges::none_of(text, [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

// The place that text put in at a place ends at.
TTextPoint PlaceAfter(TTextPoint place, std::string_view text) {
    const std::size_t lastBreak = text.rfind('\n');
    if (lastBreak == std::string_view::npos) return {place.line, place.column + text.size()};
    const auto breaks = static_cast<std::int32_t>(std::ranges::count(text, '\n'));
    return {place.line + breaks, text.size() - lastBreak - 1};
}

int Saturated(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, 0, INT_MAX)); }

}  // namespace

QtMemoArea::QtMemoArea(TMemo& memo, QWidget* parent) : QAbstractScrollArea(parent), memo_(memo) {
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setAttribute(Qt::WA_InputMethodEnabled);
    InstallMemoAccessibleFactory();
}

QtMemoArea::~QtMemoArea() = default;

// ---------------------------------------------------------------------------------------
// The text

std::int32_t QtMemoArea::LineCount() const { return std::max(memo_.Lines.Count(), 1); }

std::string_view QtMemoArea::LineText(std::int32_t line) const {
    return line >= 0 && line < memo_.Lines.Count() ? memo_.Lines[line] : std::string_view();
}

TTextPoint QtMemoArea::TextEnd() const {
    const std::int32_t last = LineCount() - 1;
    return {last, LineText(last).size()};
}

TTextPoint QtMemoArea::Clamped(TTextPoint place) const {
    place.line = std::clamp(place.line, 0, LineCount() - 1);
    place.column = CharacterStart(LineText(place.line), place.column);
    return place;
}

// ---------------------------------------------------------------------------------------
// Layouts

void QtMemoArea::DropStaleLayouts() {
    const bool wrap = memo_.WordWrap();
    const int width = wrap ? TextWidth() : 0;
    if (layoutStamp_ == memo_.Lines.ChangeStamp() && layoutWrap_ == wrap && layoutWidth_ == width) return;
    layouts_.clear();
    layoutStamp_ = memo_.Lines.ChangeStamp();
    layoutWrap_ = wrap;
    layoutWidth_ = width;
}

std::unique_ptr<QTextLayout> QtMemoArea::MakeLayout(std::int32_t line) {
    auto layout = std::make_unique<QTextLayout>(ShownLine(LineText(line)), font());
    QTextOption option;
    option.setWrapMode(layoutWrap_ ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    if (!preedit_.isEmpty() && line == memo_.SelCaret().line) {
        // The text an input method is composing, shown underlined at the caret.
        const int at = static_cast<int>(UnitColumn(LineText(line), memo_.SelCaret().column));
        layout->setPreeditArea(at, preedit_);
        QTextLayout::FormatRange composing;
        composing.start = at;
        composing.length = static_cast<int>(preedit_.size());
        composing.format.setFontUnderline(true);
        layout->setFormats({composing});
    }
    layout->beginLayout();
    for (int row = 0;; ++row) {
        QTextLine textLine = layout->createLine();
        if (!textLine.isValid()) break;
        textLine.setLineWidth(layoutWrap_ ? layoutWidth_ : kUnwrappedWidth);
        textLine.setPosition(QPointF(0, static_cast<qreal>(row) * RowHeight()));
    }
    layout->endLayout();
    ++layoutsMade_;
    return layout;
}

QTextLayout& QtMemoArea::Layout(std::int32_t line) {
    DropStaleLayouts();
    std::unique_ptr<QTextLayout>& layout = layouts_[line];
    if (!layout) layout = MakeLayout(line);
    return *layout;
}

void QtMemoArea::DropLayoutsAwayFrom(TRowPlace first, TRowPlace last) {
    if (layouts_.size() <= static_cast<std::size_t>(ShownRows()) + kSpareLayouts) return;
    std::erase_if(layouts_, [&](const auto& entry) { return entry.first < first.line || entry.first > last.line; });
}

int QtMemoArea::RowsOf(std::int32_t line) { return std::max(Layout(line).lineCount(), 1); }

// ---------------------------------------------------------------------------------------
// Rows and pixels

int QtMemoArea::RowHeight() const { return std::max(fontMetrics().lineSpacing(), 1); }

int QtMemoArea::TextWidth() const { return std::max(viewport()->width() - 2 * kMargin, 1); }

int QtMemoArea::ShownRows() const { return std::max((viewport()->height() - kMargin) / RowHeight(), 1); }

// A page: the rows shown, a row cut off at the bottom counted when the most of it shows.
int QtMemoArea::PageRows() const { return std::max((viewport()->height() - kMargin + RowHeight() / 2) / RowHeight(), 1); }

// The row some rows after (or before) a row, stopping at the text's first and last rows.
TRowPlace QtMemoArea::Advance(TRowPlace place, std::int64_t rows) {
    while (rows > 0) {
        const int left = RowsOf(place.line) - 1 - place.row;
        if (rows <= left) return {place.line, place.row + static_cast<int>(rows)};
        if (place.line + 1 >= LineCount()) return {place.line, place.row + left};
        rows -= left + 1;
        place = {place.line + 1, 0};
    }
    while (rows < 0) {
        if (-rows <= place.row) return {place.line, place.row + static_cast<int>(rows)};
        if (place.line == 0) return {0, 0};
        rows += place.row + 1;
        place = {place.line - 1, RowsOf(place.line - 1) - 1};
    }
    return place;
}

TRowPlace QtMemoArea::LastRow() {
    const std::int32_t last = LineCount() - 1;
    return {last, RowsOf(last) - 1};
}

TRowPlace QtMemoArea::RowOf(TTextPoint place) {
    place = Clamped(place);
    QTextLayout& layout = Layout(place.line);
    const QTextLine textLine = layout.lineForTextPosition(static_cast<int>(UnitColumn(LineText(place.line), place.column)));
    return {place.line, textLine.isValid() ? textLine.lineNumber() : std::max(layout.lineCount() - 1, 0)};
}

qreal QtMemoArea::XOf(TTextPoint place) {
    place = Clamped(place);
    const int unit = static_cast<int>(UnitColumn(LineText(place.line), place.column));
    const QTextLine textLine = Layout(place.line).lineForTextPosition(unit);
    return textLine.isValid() ? textLine.cursorToX(unit) : 0;
}

TTextPoint QtMemoArea::PlaceOnRow(TRowPlace row, qreal x) {
    const QTextLine textLine = Layout(row.line).lineAt(row.row);
    if (!textLine.isValid()) return {row.line, 0};
    int unit = textLine.xToCursor(x);
    // At the end of a wrapped row the caret would stand at the start of the next one.
    const int rowEnd = textLine.textStart() + textLine.textLength();
    if (unit >= rowEnd && row.row + 1 < Layout(row.line).lineCount()) unit = std::max(rowEnd - 1, textLine.textStart());
    return {row.line, ByteColumn(LineText(row.line), unit)};
}

// The place of the text under a point of the viewport; above or below the rows shown, the
// rows that lie there.
TTextPoint QtMemoArea::PlaceAt(QPoint point) {
    const auto [row, x] = RowAt(point);
    return PlaceOnRow(row, x);
}

// The row under a point of the viewport, and the point's x on that row.
std::pair<TRowPlace, qreal> QtMemoArea::RowAt(QPoint point) {
    const int offset = point.y() - kMargin;
    const int rows = offset >= 0 ? offset / RowHeight() : -((-offset + RowHeight() - 1) / RowHeight());
    const qreal x = point.x() - kMargin + horizontalScrollBar()->value();
    return {Advance(ClampedTop(top_), rows), x};
}

// The word under a point, as Qt's editors take it on a double click: the run between two
// word boundaries that holds the character under the point (a run of spaces is one too).
QtMemoArea::TSpan QtMemoArea::WordAt(QPoint point) {
    const auto [row, x] = RowAt(point);
    QTextLayout& layout = Layout(row.line);
    const QString& text = layout.text();
    const QTextLine textLine = layout.lineAt(row.row);
    if (!textLine.isValid() || text.isEmpty()) return {{row.line, 0}, {row.line, 0}};
    const int unit = std::clamp(textLine.xToCursor(x, QTextLine::CursorOnCharacter), 0, static_cast<int>(text.size()) - 1);
    QTextBoundaryFinder words(QTextBoundaryFinder::Word, text);
    words.setPosition(unit);
    const qsizetype start = words.isAtBoundary() ? unit : std::max<qsizetype>(words.toPreviousBoundary(), 0);
    words.setPosition(unit);
    qsizetype end = words.toNextBoundary();
    if (end < 0) end = text.size();
    const std::string_view line = LineText(row.line);
    return {{row.line, ByteColumn(line, start)}, {row.line, ByteColumn(line, end)}};
}

// What a press at a point takes in the unit the mouse selects by.
QtMemoArea::TSpan QtMemoArea::UnitAt(QPoint point) {
    switch (unit_) {
        case TUnit::kWord: return WordAt(point);
        case TUnit::kLine: {
            const std::int32_t line = PlaceAt(point).line;
            return {{line, 0}, {line, LineText(line).size()}};
        }
        case TUnit::kCharacter: break;
    }
    const TTextPoint place = PlaceAt(point);
    return {place, place};
}

// ---------------------------------------------------------------------------------------
// Scrolling

void QtMemoArea::Refresh() {
    if (!isVisible()) return;
    const bool wrap = memo_.WordWrap();
    if (rangesValid_ && rangesStamp_ == memo_.Lines.ChangeStamp() && rangesWrap_ == wrap) return;
    const TTextPoint anchor = Clamped(memo_.SelAnchor());
    const TTextPoint caret = Clamped(memo_.SelCaret());
    if (anchor != memo_.SelAnchor() || caret != memo_.SelCaret()) memo_.SetSelection(anchor, caret);
    UpdateRanges();
    viewport()->update();
}

// The vertical range: a value for each line before the last screenful's first line, and
// one for each row from there, as far as the row at which the last row is at the bottom.
void QtMemoArea::UpdateRanges() {
    rangesStamp_ = memo_.Lines.ChangeStamp();
    rangesWrap_ = memo_.WordWrap();
    rangesValid_ = true;
    lastTop_ = Advance(LastRow(), -(ShownRows() - 1));
    top_ = ClampedTop(top_);
    {
        const QScopedValueRollback<bool> setting(settingBars_, true);
        QScrollBar& bar = *verticalScrollBar();
        bar.setRange(0, BarValue(lastTop_));
        bar.setPageStep(PageRows());
        bar.setSingleStep(1);
        bar.setValue(BarValue(top_));
    }
    UpdateHorizontalRange();
}

// Without wrapping, the widest of the lines on screen sets the horizontal range; the range
// never shrinks below where the view stands.
void QtMemoArea::UpdateHorizontalRange() {
    QScrollBar& bar = *horizontalScrollBar();
    bar.setPageStep(TextWidth());
    bar.setSingleStep(std::max(fontMetrics().averageCharWidth(), 1) * 3);
    if (memo_.WordWrap()) {
        bar.setRange(0, 0);
        return;
    }
    qreal widest = 0;
    const std::int32_t end = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{top_.line} + ShownRows() + 1, LineCount()));
    for (std::int32_t line = top_.line; line < end; ++line) widest = std::max(widest, Layout(line).maximumWidth());
    const int needed = Saturated(static_cast<std::int64_t>(std::ceil(widest)) + kCaretWidth - TextWidth());
    bar.setRange(0, std::max(needed, bar.value()));
}

int QtMemoArea::BarValue(TRowPlace top) const {
    if (top.line < lastTop_.line) return top.line;
    return Saturated(std::int64_t{lastTop_.line} + top.row);
}

TRowPlace QtMemoArea::ClampedTop(TRowPlace top) {
    top = std::min(top, lastTop_);
    top.line = std::clamp(top.line, 0, LineCount() - 1);
    top.row = std::clamp(top.row, 0, RowsOf(top.line) - 1);
    return top;
}

void QtMemoArea::SetTop(TRowPlace top) {
    top_ = ClampedTop(top);
    {
        const QScopedValueRollback<bool> setting(settingBars_, true);
        verticalScrollBar()->setValue(BarValue(top_));
    }
    UpdateHorizontalRange();
    viewport()->update();
}

void QtMemoArea::scrollContentsBy(int, int dy) {
    CatchAndReport([&] {
        if (!settingBars_ && dy != 0) {
            const int value = verticalScrollBar()->value();
            top_ = value < lastTop_.line ? TRowPlace{value, 0} : ClampedTop({lastTop_.line, value - lastTop_.line});
            UpdateHorizontalRange();
        }
        viewport()->update();
    });
}

void QtMemoArea::EnsureCaretVisible() {
    Refresh();
    if (!isVisible()) return;
    const TTextPoint caret = memo_.SelCaret();
    const TRowPlace row = RowOf(caret);
    if (row < top_)
        SetTop(row);
    else if (row > Advance(top_, ShownRows() - 1))
        SetTop(Advance(row, -(ShownRows() - 1)));
    if (memo_.WordWrap()) return;
    QScrollBar& bar = *horizontalScrollBar();
    const int x = static_cast<int>(XOf(caret));
    if (x < bar.value()) {
        bar.setValue(x);
    } else if (x + kCaretWidth > bar.value() + TextWidth()) {
        const int value = x + kCaretWidth - TextWidth();
        if (value > bar.maximum()) bar.setMaximum(value);
        bar.setValue(value);
    }
}

void QtMemoArea::resizeEvent(QResizeEvent* event) {
    CatchAndReport([&] {
        QAbstractScrollArea::resizeEvent(event);
        if (isVisible()) UpdateRanges();
    });
}

void QtMemoArea::showEvent(QShowEvent* event) {
    CatchAndReport([&] {
        QAbstractScrollArea::showEvent(event);
        rangesValid_ = false;
        Refresh();
    });
}

void QtMemoArea::changeEvent(QEvent* event) {
    CatchAndReport([&] {
        QAbstractScrollArea::changeEvent(event);
        if (event->type() != QEvent::FontChange) return;
        layouts_.clear();
        rangesValid_ = false;
        Refresh();
    });
}

void QtMemoArea::wheelEvent(QWheelEvent* event) {
    CatchAndReport([&] {
        const QPoint delta = event->angleDelta();
        if (delta.y() != 0 && !event->modifiers().testFlag(Qt::AltModifier)) {
            wheelRest_ += delta.y();
            const int steps = wheelRest_ / QWheelEvent::DefaultDeltasPerStep;
            wheelRest_ -= steps * QWheelEvent::DefaultDeltasPerStep;
            SetTop(Advance(top_, -std::int64_t{steps} * QApplication::wheelScrollLines()));
        } else {
            QAbstractScrollArea::wheelEvent(event);
        }
        event->accept();
    });
}

// ---------------------------------------------------------------------------------------
// The caret and the selection

// reveal: the view scrolls to show the caret.
void QtMemoArea::Select(TTextPoint anchor, TTextPoint caret, bool reveal) {
    memo_.SetSelection(Clamped(anchor), Clamped(caret));
    if (HasSelection()) OfferSelection();
    CaretMoved(reveal);
}

// The selection becomes the primary selection where the platform has one. Its text is made
// only when asked for, and while it stays this area's, a new selection is only noted.
void QtMemoArea::OfferSelection() {
    QClipboard& clipboard = *QApplication::clipboard();
    if (!clipboard.supportsSelection()) return;
    const TSpan span = Selected();
    const std::uint64_t stamp = memo_.Lines.ChangeStamp();
    const QPointer<QtMemoArea> area(this);
    auto holds = [area, stamp] { return area && area->memo_.Lines.ChangeStamp() == stamp; };
    auto text = [area, span] { return area->TextBetween(span); };
    if (offered_ && clipboard.ownsSelection() && clipboard.mimeData(QClipboard::Selection) == offered_) {
        offered_->Offer(std::move(holds), std::move(text));
        return;
    }
    offered_ = new QtLazyText(std::move(holds), std::move(text));
    clipboard.setMimeData(offered_, QClipboard::Selection);
}

// A middle click puts the primary selection in at the place clicked.
void QtMemoArea::PastePrimarySelection(QPoint point) {
    QClipboard& clipboard = *QApplication::clipboard();
    if (!clipboard.supportsSelection()) return;
    const QMimeData* data = clipboard.mimeData(QClipboard::Selection);
    if (!data || !data->hasText()) return;
    const std::string text = Utf8Of(data->text());
    if (text.empty()) return;
    const TTextPoint place = PlaceAt(point);
    ReplaceText(place, place, text);
}

void QtMemoArea::CaretMoved(bool reveal) {
    caretOn_ = true;
    if (blink_.isActive()) blink_.start(QApplication::cursorFlashTime() / 2, this);
    if (reveal) EnsureCaretVisible();
    viewport()->update();
    AnnounceMemoCaret(*this);
    // An input method's window follows the caret.
    updateMicroFocus();
}

TTextPoint QtMemoArea::Moved(TTextPoint caret, TMove move) {
    const std::string_view line = LineText(caret.line);
    QTextLayout& layout = Layout(caret.line);
    const int unit = static_cast<int>(UnitColumn(line, caret.column));
    const TRowPlace row = RowOf(caret);
    // Moves up and down keep to the column where the first of them started.
    auto goal = [&] {
        if (!goalX_) goalX_ = XOf(caret);
        return *goalX_;
    };
    switch (move) {
        case TMove::kLeft:
            if (unit > 0) return {caret.line, ByteColumn(line, layout.previousCursorPosition(unit))};
            return caret.line > 0 ? TTextPoint{caret.line - 1, LineText(caret.line - 1).size()} : caret;
        case TMove::kRight:
            if (caret.column < line.size()) return {caret.line, ByteColumn(line, layout.nextCursorPosition(unit))};
            return caret.line + 1 < LineCount() ? TTextPoint{caret.line + 1, 0} : caret;
        case TMove::kWordLeft:
            if (unit > 0) return {caret.line, ByteColumn(line, layout.previousCursorPosition(unit, QTextLayout::SkipWords))};
            return Moved(caret, TMove::kLeft);
        case TMove::kWordRight:
            if (caret.column < line.size())
                return {caret.line, ByteColumn(line, layout.nextCursorPosition(unit, QTextLayout::SkipWords))};
            return Moved(caret, TMove::kRight);
        case TMove::kUp:
            return row == TRowPlace{} ? TTextPoint{} : PlaceOnRow(Advance(row, -1), goal());
        case TMove::kDown:
            return row == LastRow() ? TextEnd() : PlaceOnRow(Advance(row, 1), goal());
        case TMove::kRowStart: return {caret.line, ByteColumn(line, layout.lineAt(row.row).textStart())};
        case TMove::kRowEnd: return PlaceOnRow(row, kUnwrappedWidth);
        case TMove::kPageUp: return PlaceOnRow(Advance(row, -PageRows()), goal());
        case TMove::kPageDown: return PlaceOnRow(Advance(row, PageRows()), goal());
        case TMove::kTextStart: return {};
        case TMove::kTextEnd: return TextEnd();
    }
    return caret;
}

void QtMemoArea::MoveCaret(TMove move, bool select) {
    const TTextPoint anchor = memo_.SelAnchor();
    const TTextPoint caret = memo_.SelCaret();
    const bool vertical = move == TMove::kUp || move == TMove::kDown || move == TMove::kPageUp || move == TMove::kPageDown;
    if (!vertical) goalX_.reset();
    if (!select && anchor != caret && (move == TMove::kLeft || move == TMove::kRight)) {
        // A selection is left at its own end rather than moved from.
        const TTextPoint end = move == TMove::kLeft ? std::min(anchor, caret) : std::max(anchor, caret);
        Select(end, end);
        return;
    }
    const TTextPoint moved = Moved(caret, move);
    if (move == TMove::kPageUp) SetTop(Advance(top_, -PageRows()));
    if (move == TMove::kPageDown) SetTop(Advance(top_, PageRows()));
    unit_ = TUnit::kCharacter;
    Select(select ? anchor : moved, moved);
}

QtMemoArea::TSpan QtMemoArea::Selected() const {
    return {std::min(memo_.SelAnchor(), memo_.SelCaret()), std::max(memo_.SelAnchor(), memo_.SelCaret())};
}

std::string QtMemoArea::SelectedText() const { return TextBetween(Selected()); }

// The text of a span, its lines joined by LF.
std::string QtMemoArea::TextBetween(TSpan span) const { return memo_.Lines.TextBetween(span.from, span.to); }

// ---------------------------------------------------------------------------------------
// Keys and edits

void QtMemoArea::keyPressEvent(QKeyEvent* event) {
    CatchAndReport([&] {
        // The memo's key handlers see the key first; they may keep the widget from acting on it.
        if (SendKeyToHandlers(memo_, *event)) {
            // The handlers may have pasted into the memo: the key works on the text as it is now.
            Refresh();
            if (!ActOnKey(*event)) {
                event->ignore();
                return;
            }
        }
        event->accept();
    });
}

bool QtMemoArea::ActOnKey(const QKeyEvent& event) {
    for (std::size_t move = 0; move < std::size(kMoveKeys); ++move) {
        for (int select = 0; select < 2; ++select) {
            if (!event.matches(kMoveKeys[move][select])) continue;
            MoveCaret(static_cast<TMove>(move), select == 1);
            return true;
        }
    }
    const bool controlY = event.keyCombination() == QKeyCombination(Qt::ControlModifier, Qt::Key_Y);
    if (event.matches(QKeySequence::SelectAll)) {
        SelectAll();
    } else if (event.matches(QKeySequence::Undo)) {
        Undo();
    } else if (event.matches(QKeySequence::Redo) || controlY) {
        Redo();
    } else if (event.matches(QKeySequence::Copy)) {
        Copy();
    } else if (event.matches(QKeySequence::Cut)) {
        Cut();
    } else if (event.matches(QKeySequence::Paste)) {
        Paste();
    } else if (event.matches(QKeySequence::DeleteStartOfWord) || event.matches(QKeySequence::DeleteEndOfWord)) {
        DeleteWord(event.matches(QKeySequence::DeleteEndOfWord));
    } else if (event.matches(QKeySequence::Delete) || event.key() == Qt::Key_Backspace) {
        DeleteAtCaret(event.key() != Qt::Key_Backspace);
    } else if (event.key() == Qt::Key_Return || event.key() == Qt::Key_Enter) {
        ReplaceText(memo_.SelAnchor(), memo_.SelCaret(), "\n");
    } else if (event.key() == Qt::Key_Tab && event.modifiers() == Qt::NoModifier) {
        ReplaceText(memo_.SelAnchor(), memo_.SelCaret(), "\t", TMemo::TEditKind::kTyping);
    } else if (IsTyped(event.text())) {
        ReplaceText(memo_.SelAnchor(), memo_.SelCaret(), Utf8Of(event.text()), TMemo::TEditKind::kTyping);
    } else {
        return false;
    }
    return true;
}

// Every change of the text that the user makes runs here: through the event dispatch (the
// memo runs its OnChange), and as a step of the memo's undo history.
void QtMemoArea::EditAsUser(const std::function<void()>& edit, TMemo::TEditKind kind) {
    RunEdit([&] {
        const TMemo::TUserEdit user(memo_, kind);
        edit();
    });
}

void QtMemoArea::RunEdit(const std::function<void()>& edit) {
    // The primary selection offered keeps its text through the change.
    if (offered_) offered_->Keep();
    goalX_.reset();
    unit_ = TUnit::kCharacter;
    DispatchEvent(edit, &memo_);
    CaretMoved();
}

// The text goes into the memo in place of the text between two places.
void QtMemoArea::ReplaceText(TTextPoint from, TTextPoint to, std::string_view text, TMemo::TEditKind kind) {
    const QtMemoAccessibleEdit announced(*this, from, to);
    EditAsUser([&] {
        memo_.SetSelection(from, to);
        memo_.SetSelText(text);
    }, kind);
}

void QtMemoArea::DeleteAtCaret(bool forward) {
    const TTextPoint anchor = memo_.SelAnchor();
    const TTextPoint caret = memo_.SelCaret();
    if (anchor != caret) {
        ReplaceText(anchor, caret, "");
        return;
    }
    const std::string_view line = LineText(caret.line);
    TTextPoint other = caret;
    if (forward && caret.column < line.size())
        other.column = NextCharacter(line, caret.column);
    else if (forward && caret.line + 1 < LineCount())
        other = {caret.line + 1, 0};
    else if (!forward && caret.column > 0)
        other.column = PreviousCharacter(line, caret.column);
    else if (!forward && caret.line > 0)
        other = {caret.line - 1, LineText(caret.line - 1).size()};
    // Characters deleted one after another are one undo step, as typing is.
    ReplaceText(std::min(caret, other), std::max(caret, other), "", TMemo::TEditKind::kTyping);
}

// From the caret to where Ctrl with an arrow key would take it; a selection goes whole.
void QtMemoArea::DeleteWord(bool forward) {
    const TTextPoint anchor = memo_.SelAnchor();
    const TTextPoint caret = memo_.SelCaret();
    if (anchor != caret) {
        ReplaceText(anchor, caret, "");
        return;
    }
    const TTextPoint other = Moved(caret, forward ? TMove::kWordRight : TMove::kWordLeft);
    ReplaceText(std::min(caret, other), std::max(caret, other), "");
}

void QtMemoArea::InsertFromUser(const QMimeData& source) {
    if (!source.hasText()) return;
    const std::string text = Utf8Of(source.text());
    const QtMemoAccessibleEdit announced(*this, memo_.SelAnchor(), memo_.SelCaret());
    EditAsUser([&] { memo_.SetSelText(text); });
}

bool QtMemoArea::HasSelection() const { return memo_.SelAnchor() != memo_.SelCaret(); }

bool QtMemoArea::IsEmpty() const { return LineCount() == 1 && LineText(0).empty(); }

bool QtMemoArea::CanUndo() const { return memo_.CanUndo(); }

bool QtMemoArea::CanRedo() const { return memo_.CanRedo(); }

bool QtMemoArea::CanPaste() {
    // Asked for the bytes, the program's own copy answers with what it holds, uncopied.
    const QMimeData* data = QApplication::clipboard()->mimeData();
    return data && data->hasText() && !data->data(QStringLiteral("text/plain")).isEmpty();
}

void QtMemoArea::Undo() {
    if (!memo_.CanUndo()) return;
    RunEdit([this] { memo_.Undo(); });
}

void QtMemoArea::Redo() {
    if (!memo_.CanRedo()) return;
    RunEdit([this] { memo_.Redo(); });
}

void QtMemoArea::Copy() {
    if (HasSelection()) Clipboard().SetAsText(SelectedText());
}

void QtMemoArea::Cut() {
    if (!HasSelection()) return;
    Clipboard().SetAsText(SelectedText());
    ReplaceText(memo_.SelAnchor(), memo_.SelCaret(), "");
}

void QtMemoArea::Paste() {
    const QtMemoAccessibleEdit announced(*this, memo_.SelAnchor(), memo_.SelCaret());
    EditAsUser([this] { memo_.PasteFromClipboard(); });
}

void QtMemoArea::DeleteSelection() {
    if (HasSelection()) ReplaceText(memo_.SelAnchor(), memo_.SelCaret(), "");
}

void QtMemoArea::SelectAll() { Select({}, TextEnd(), false); }

bool QtMemoArea::focusNextPrevChild(bool) { return false; }

// ---------------------------------------------------------------------------------------
// Input methods

// What an input method composes is shown at the caret until it commits it; the committed
// text goes in as typing does.
void QtMemoArea::inputMethodEvent(QInputMethodEvent* event) {
    CatchAndReport([&] {
        event->accept();
        const TTextPoint caret = memo_.SelCaret();
        if (!event->commitString().isEmpty() || event->replacementLength() > 0) {
            // The text to replace is given in units of the caret's line, from the caret.
            const std::string_view line = LineText(caret.line);
            const qsizetype unit = UnitColumn(line, caret.column);
            const qsizetype size = ShownLine(line).size();
            const qsizetype start = std::clamp<qsizetype>(unit + event->replacementStart(), 0, size);
            const qsizetype end = std::clamp<qsizetype>(start + event->replacementLength(), start, size);
            TTextPoint from = {caret.line, ByteColumn(line, start)};
            TTextPoint to = {caret.line, ByteColumn(line, end)};
            if (event->replacementLength() == 0 && HasSelection()) {
                from = Selected().from;
                to = Selected().to;
            }
            ReplaceText(from, to, Utf8Of(event->commitString()), TMemo::TEditKind::kTyping);
        }
        const TTextPoint composedAt = memo_.SelCaret();
        preedit_ = event->preeditString();
        preeditCursor_ = static_cast<int>(preedit_.size());
        for (const QInputMethodEvent::Attribute& attribute : event->attributes())
            if (attribute.type == QInputMethodEvent::Cursor) preeditCursor_ = std::clamp(attribute.start, 0, static_cast<int>(preedit_.size()));
        // The caret's line is laid out anew, with the text composed or without it.
        layouts_.erase(caret.line);
        layouts_.erase(composedAt.line);
        updateMicroFocus();
        viewport()->update();
    });
}

QVariant QtMemoArea::inputMethodQuery(Qt::InputMethodQuery query) const {
    auto* self = const_cast<QtMemoArea*>(this);  // layouts are made on demand
    const TTextPoint caret = memo_.SelCaret();
    const TTextPoint anchor = memo_.SelAnchor();
    const std::string_view line = LineText(caret.line);
    const auto unit = static_cast<int>(UnitColumn(line, caret.column));
    switch (query) {
        case Qt::ImEnabled: return true;
        case Qt::ImCursorRectangle:
        case Qt::ImAnchorRectangle: {
            QRect rect = self->CaretRect();
            if (rect.isEmpty()) rect = QRect(kMargin, kMargin, kCaretWidth, RowHeight());
            return rect.translated(viewport()->pos());
        }
        case Qt::ImFont: return font();
        case Qt::ImCursorPosition: return unit;
        case Qt::ImAnchorPosition:
            // Within the caret's line: a selection that starts or ends beyond it, at its ends.
            if (anchor.line < caret.line) return 0;
            if (anchor.line > caret.line) return static_cast<int>(ShownLine(line).size());
            return static_cast<int>(UnitColumn(line, anchor.column));
        case Qt::ImSurroundingText: return ShownLine(line);
        case Qt::ImTextBeforeCursor: return ShownLine(line).left(unit);
        case Qt::ImTextAfterCursor: return ShownLine(line).mid(unit);
        case Qt::ImCurrentSelection:
            // Only a selection within the line: a huge one is not copied at every question.
            return anchor.line == caret.line ? QString::fromUtf8(TextBetween(Selected())) : QString();
        case Qt::ImHints: return static_cast<int>(inputMethodHints() | Qt::ImhMultiLine);
        default: return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// ---------------------------------------------------------------------------------------
// Mouse, drops, focus

bool QtMemoArea::event(QEvent* event) {
    switch (event->type()) {
        case QEvent::ContextMenu:
            // The menu key comes to the area itself.
            if (static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
                contextMenuEvent(static_cast<QContextMenuEvent*>(event));
                return true;
            }
            [[fallthrough]];
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseButtonRelease:
            // Not through the viewport: a press on the frame or the corner, which selects
            // nothing and must not reach the window either.
            event->accept();
            return true;
        default: return QAbstractScrollArea::event(event);
    }
}

void QtMemoArea::mousePressEvent(QMouseEvent* event) {
    CatchAndReport([&] {
        event->accept();
        const QPoint point = event->position().toPoint();
        // A press ends what an input method was composing: it goes in as it stands.
        if (!preedit_.isEmpty()) QGuiApplication::inputMethod()->commit();
        if (event->button() == Qt::MiddleButton) {
            PastePrimarySelection(point);
            return;
        }
        if (event->button() != Qt::LeftButton) return;
        goalX_.reset();
        selecting_ = true;
        mouseAt_ = point;
        const bool tripleClick = doubleClick_ && event->timestamp() - doubleClick_->first < static_cast<std::uint64_t>(QApplication::doubleClickInterval()) &&
                                 (point - doubleClick_->second).manhattanLength() < QApplication::startDragDistance();
        doubleClick_.reset();
        if (tripleClick) {
            unit_ = TUnit::kLine;
            unitSpan_ = UnitAt(point);
            Select(unitSpan_.from, unitSpan_.to);
        } else if (event->modifiers().testFlag(Qt::ShiftModifier)) {
            // After a double or triple click, by words or lines; otherwise by characters.
            ExtendTo(point);
        } else if (const TTextPoint place = PlaceAt(point);
                   HasSelection() && std::min(memo_.SelAnchor(), memo_.SelCaret()) <= place &&
                   place <= std::max(memo_.SelAnchor(), memo_.SelCaret())) {
            // Inside the selection: the start of a drag, or a click once the button is up.
            selecting_ = false;
            dragFrom_ = point;
        } else {
            unit_ = TUnit::kCharacter;
            Select(place, place);
        }
    });
}

void QtMemoArea::mouseDoubleClickEvent(QMouseEvent* event) {
    CatchAndReport([&] {
        event->accept();
        if (event->button() != Qt::LeftButton) {
            // A second press of another button is a press like the first.
            mousePressEvent(event);
            return;
        }
        const QPoint point = event->position().toPoint();
        goalX_.reset();
        dragFrom_.reset();
        selecting_ = true;
        mouseAt_ = point;
        unit_ = TUnit::kWord;
        unitSpan_ = UnitAt(point);
        doubleClick_.emplace(event->timestamp(), point);
        Select(unitSpan_.from, unitSpan_.to);
    });
}

// The selection taken on to a point in the unit the mouse selects by; a word or a line
// already selected by a double or triple click stays whole.
void QtMemoArea::ExtendTo(QPoint point) {
    if (unit_ == TUnit::kCharacter) {
        Select(memo_.SelAnchor(), PlaceAt(point));
        return;
    }
    const TSpan span = UnitAt(point);
    if (span.from < unitSpan_.from)
        Select(unitSpan_.to, span.from);
    else
        Select(unitSpan_.from, std::max(span.to, unitSpan_.to));
}

void QtMemoArea::mouseMoveEvent(QMouseEvent* event) {
    CatchAndReport([&] {
        event->accept();
        const QPoint point = event->position().toPoint();
        if (dragFrom_ && event->buttons().testFlag(Qt::LeftButton) &&
            (point - *dragFrom_).manhattanLength() >= QApplication::startDragDistance()) {
            dragFrom_.reset();
            StartDrag();
            return;
        }
        if (!selecting_ || !event->buttons().testFlag(Qt::LeftButton)) return;
        mouseAt_ = point;
        ExtendTo(point);
        // Beyond the edges the view scrolls on while the button is held.
        if (viewport()->rect().contains(point))
            autoScroll_.stop();
        else if (!autoScroll_.isActive())
            autoScroll_.start(kAutoScrollInterval, this);
    });
}

void QtMemoArea::mouseReleaseEvent(QMouseEvent* event) {
    CatchAndReport([&] {
        event->accept();
        if (event->button() != Qt::LeftButton) return;
        if (dragFrom_) {
            // Pressed inside the selection and let go without a drag: a plain click.
            const TTextPoint place = PlaceAt(*dragFrom_);
            dragFrom_.reset();
            unit_ = TUnit::kCharacter;
            Select(place, place);
        }
        selecting_ = false;
        autoScroll_.stop();
    });
}

// The menu opens where the mouse was pressed, or for the menu key below the caret.
void QtMemoArea::contextMenuEvent(QContextMenuEvent* event) {
    CatchAndReport([&] {
        event->accept();
        QPoint at = event->globalPos();
        if (event->reason() == QContextMenuEvent::Keyboard) {
            const QRect caret = CaretRect();
            at = viewport()->mapToGlobal(caret.isEmpty() ? QPoint(kMargin, kMargin) : caret.bottomLeft());
        }
        MakeMemoMenu(*this)->popup(at);
    });
}

// The selected text dragged away: to another program as text, or within this area to move it.
void QtMemoArea::StartDrag() {
    const TSpan span = Selected();
    const std::uint64_t stamp = memo_.Lines.ChangeStamp();
    // Its UTF-8 bytes, as a copy to the clipboard: no UTF-16 copy of a huge selection.
    auto* data = new QtClipboardData(TextBetween(span));
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    dragged_ = span;
    movedWithin_ = false;
    const QPointer<QtMemoArea> self(this);
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (!self) return;
    dragged_.reset();
    // Moved to another program: the text leaves this one, if it is still where it was.
    if (action == Qt::MoveAction && !movedWithin_ && memo_.Lines.ChangeStamp() == stamp) ReplaceText(span.from, span.to, "");
}

// The text dragged from the span to a place of the same area: one edit, which puts the text
// between in place of both, and so one step to undo. The moved text ends up selected.
void QtMemoArea::MoveWithin(TSpan span, TTextPoint place) {
    if (span.from <= place && place <= span.to) return;
    const std::string moved = TextBetween(span);
    if (place < span.from) {
        ReplaceText(place, span.to, moved + TextBetween({place, span.from}));
        Select(place, PlaceAfter(place, moved));
    } else {
        const std::string between = TextBetween({span.to, place});
        ReplaceText(span.from, place, between + moved);
        const TTextPoint start = PlaceAfter(span.from, between);
        Select(start, PlaceAfter(start, moved));
    }
}

void QtMemoArea::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void QtMemoArea::dragMoveEvent(QDragMoveEvent* event) {
    if (event->mimeData()->hasText()) event->acceptProposedAction();
}

void QtMemoArea::dropEvent(QDropEvent* event) {
    CatchAndReport([&] {
        if (!event->mimeData()->hasText()) return;
        const TTextPoint place = Clamped(PlaceAt(event->position().toPoint()));
        event->acceptProposedAction();
        if (dragged_ && event->source() == this && event->dropAction() == Qt::MoveAction) {
            movedWithin_ = true;
            MoveWithin(*dragged_, place);
            return;
        }
        memo_.SetSelection(place, place);
        InsertFromUser(*event->mimeData());
    });
}

void QtMemoArea::focusInEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusInEvent(event);
    caretOn_ = true;
    if (QApplication::cursorFlashTime() > 0) blink_.start(QApplication::cursorFlashTime() / 2, this);
    viewport()->update();
}

void QtMemoArea::focusOutEvent(QFocusEvent* event) {
    QAbstractScrollArea::focusOutEvent(event);
    blink_.stop();
    caretOn_ = false;
    viewport()->update();
}

void QtMemoArea::timerEvent(QTimerEvent* event) {
    CatchAndReport([&] {
        if (event->timerId() == autoScroll_.timerId()) {
            // The selection follows the mouse that stands beyond an edge, and the view the caret.
            if (selecting_) ExtendTo(mouseAt_);
            else autoScroll_.stop();
            return;
        }
        if (event->timerId() != blink_.timerId()) {
            QAbstractScrollArea::timerEvent(event);
            return;
        }
        caretOn_ = !caretOn_;
        // Only the caret changes: an idle window repaints no more than the caret.
        if (const QRect caret = CaretRect(); !caret.isEmpty()) viewport()->update(caret);
    });
}

// The top of a place's row in the viewport, or nothing when that row is off screen. Looks
// only at the rows on screen.
std::optional<int> QtMemoArea::RowTop(TTextPoint place) {
    const TRowPlace top = ClampedTop(top_);
    if (place.line < top.line) return std::nullopt;
    const int height = viewport()->height();
    std::int64_t y = kMargin - std::int64_t{top.row} * RowHeight();
    for (std::int32_t line = top.line; line < place.line; ++line) {
        y += std::int64_t{RowsOf(line)} * RowHeight();
        if (y >= height) return std::nullopt;
    }
    y += std::int64_t{RowOf(place).row} * RowHeight();
    if (y < 0 || y >= height) return std::nullopt;
    return static_cast<int>(y);
}

// The caret's rectangle in the viewport, with a pixel's room on either side for the pen's
// smoothing; empty when the caret is off screen.
QRect QtMemoArea::CaretRect() {
    const TTextPoint caret = Clamped(memo_.SelCaret());
    const std::optional<int> y = RowTop(caret);
    if (!y) return {};
    // While an input method composes, the caret stands somewhere in the text composed.
    if (!preedit_.isEmpty()) return QRect(0, *y, viewport()->width(), RowHeight());
    const qreal x = kMargin - horizontalScrollBar()->value() + XOf(caret);
    return QRect(static_cast<int>(std::floor(x)) - 1, *y, kCaretWidth + 2, RowHeight());
}

QRect QtMemoArea::CharacterRect(TTextPoint place) {
    place = Clamped(place);
    const std::optional<int> y = RowTop(place);
    if (!y) return {};
    const TRowPlace row = RowOf(place);
    const std::string_view text = LineText(place.line);
    const qreal left = XOf(place);
    // A character that ends a wrapped row is as wide as a caret: the next starts a row.
    const TTextPoint next{place.line, NextCharacter(text, place.column)};
    const qreal right = next != place && RowOf(next) == row ? XOf(next) : left + kCaretWidth;
    const qreal x = kMargin - horizontalScrollBar()->value() + left;
    return QRect(QPoint(static_cast<int>(std::floor(x)), *y),
                 QSize(std::max(static_cast<int>(std::ceil(right - left)), kCaretWidth), RowHeight()));
}

// ---------------------------------------------------------------------------------------
// Painting

void QtMemoArea::PaintLine(QPainter& painter, std::int32_t line, QPointF at, const QRect& clip) {
    QTextLayout& layout = Layout(line);
    const std::string_view text = LineText(line);
    const TTextPoint from = std::min(memo_.SelAnchor(), memo_.SelCaret());
    const TTextPoint to = std::max(memo_.SelAnchor(), memo_.SelCaret());
    QList<QTextLayout::FormatRange> selections;
    if (from != to && from.line <= line && line <= to.line) {
        const qsizetype start = line == from.line ? UnitColumn(text, from.column) : 0;
        const qsizetype end = line == to.line ? UnitColumn(text, to.column) : layout.text().size();
        QTextLayout::FormatRange range;
        range.start = static_cast<int>(start);
        range.length = static_cast<int>(end - start);
        range.format.setBackground(palette().brush(QPalette::Highlight));
        range.format.setForeground(palette().brush(QPalette::HighlightedText));
        selections.append(range);
        if (line < to.line) {
            // The line break is selected too: a space's width after the line shows it.
            const QTextLine last = layout.lineAt(layout.lineCount() - 1);
            const QRectF lineEnd(at.x() + last.naturalTextWidth(), at.y() + last.y(),
                                 fontMetrics().horizontalAdvance(u' '), RowHeight());
            painter.fillRect(lineEnd, palette().brush(QPalette::Highlight));
        }
    }
    layout.draw(&painter, at, selections, clip);
    const TTextPoint caret = memo_.SelCaret();
    painter.setPen(palette().color(QPalette::Text));
    const int composed = preedit_.isEmpty() ? 0 : preeditCursor_;
    if (caretOn_ && hasFocus() && caret.line == line)
        layout.drawCursor(&painter, at, static_cast<int>(UnitColumn(text, caret.column)) + composed, kCaretWidth);
}

void QtMemoArea::paintEvent(QPaintEvent* event) {
    CatchAndReport([&] {
        QPainter painter(viewport());
        // The rows above the top one stay out of the top margin.
        painter.setClipRect(QRect(0, kMargin, viewport()->width(), viewport()->height()).intersected(event->rect()));
        painter.setPen(palette().color(QPalette::Text));
        if (!rangesValid_ || rangesStamp_ != memo_.Lines.ChangeStamp()) lastTop_ = Advance(LastRow(), -(ShownRows() - 1));
        const TRowPlace top = ClampedTop(top_);
        const int height = viewport()->height();
        const qreal x = kMargin - horizontalScrollBar()->value();
        std::int64_t y = kMargin - std::int64_t{top.row} * RowHeight();
        firstPainted_ = lastPainted_ = top;
        for (std::int32_t line = top.line; line < LineCount() && y < height; ++line) {
            const int rows = RowsOf(line);
            // A blink repaints only the caret: the lines outside the region are left alone.
            const std::int64_t bottom = y + std::int64_t{rows} * RowHeight();
            if (bottom > event->rect().top() && y <= event->rect().bottom())
                PaintLine(painter, line, QPointF(x, static_cast<qreal>(y)), event->rect());
            const std::int64_t shown = (height - 1 - y) / RowHeight();
            lastPainted_ = {line, static_cast<int>(std::min<std::int64_t>(rows - 1, shown))};
            y += std::int64_t{rows} * RowHeight();
        }
        DropLayoutsAwayFrom(firstPainted_, lastPainted_);
    });
}
