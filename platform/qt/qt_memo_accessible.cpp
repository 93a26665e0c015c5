#include "platform/qt/qt_memo_accessible.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <QAccessibleWidget>
#include <QScrollBar>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/qt/qt_memo_area.h"
#include "platform/qt/qt_shown_line.h"
#include "platform/qt/qt_widgetset.h"

namespace {

// Lines between two entries of the offset index: a query reads at most about this many
// lines beyond the entry it starts from.
constexpr std::int32_t kIndexStep = 256;
// The most text handed over whole when no range was asked for: the value of the whole
// text, and the text an edit took out or put in. Beyond it an edit is not spelled out (a
// reader reads the text anew where the caret stands) and the value is empty: a copy of a
// huge score would be a second score in memory.
constexpr std::int64_t kLargestCopy = 1 << 20;

// The lines of a memo as the area shows them: an empty list shows one empty line.
std::int32_t LineCount(const TStrings& lines) { return std::max(lines.Count(), 1); }

std::string_view LineText(const TStrings& lines, std::int32_t line) {
    return line < lines.Count() ? lines[line] : std::string_view();
}

// Whether every byte is ASCII; read eight bytes at a time, since the offsets of a huge score
// are made by reading every line.
bool AllAscii(std::string_view text) {
    std::uint64_t bytes = 0;
    std::size_t at = 0;
    for (; at + sizeof bytes <= text.size(); at += sizeof bytes) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, sizeof word);
        bytes |= word;
    }
    for (; at < text.size(); ++at) bytes |= static_cast<unsigned char>(text[at]);
    return (bytes & 0x8080808080808080u) == 0;
}

// The UTF-16 units of a line as shown: one a byte when all are ASCII (a control character
// too is shown as one).
std::int64_t LineUnits(const TStrings& lines, std::int32_t line) {
    const std::string_view text = LineText(lines, line);
    return AllAscii(text) ? static_cast<std::int64_t>(text.size()) : UnitColumn(text, text.size());
}

TTextPoint Clamped(const TStrings& lines, TTextPoint place) {
    place.line = std::clamp(place.line, 0, LineCount(lines) - 1);
    place.column = CharacterStart(LineText(lines, place.line), place.column);
    return place;
}

// The units from one place to a later one, line breaks counted; it reads the lines between.
std::int64_t UnitsBetween(const TStrings& lines, TTextPoint from, TTextPoint to) {
    const std::string_view first = LineText(lines, from.line);
    if (from.line == to.line) return UnitColumn(first, to.column) - UnitColumn(first, from.column);
    std::int64_t units = LineUnits(lines, from.line) - UnitColumn(first, from.column) + 1;
    for (std::int32_t line = from.line + 1; line < to.line; ++line) units += LineUnits(lines, line) + 1;
    return units + UnitColumn(LineText(lines, to.line), to.column);
}

int Saturated(std::int64_t value) { return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX)); }

// Runs a query for Qt: an error is reported as an event function's is, and the query
// answers the fallback.
template <class Result, class Code> Result Answer(Result fallback, Code&& code) noexcept {
    CatchAndReport([&] { fallback = code(); });
    return fallback;
}

// A line and the offset where it starts.
struct TLineStart {
    std::int32_t line = 0;
    std::int64_t offset = 0;
};

// A change of the lines: those from the first to the last were replaced by those from the
// first to the new last, and the text grew by a number of units (or shrank).
struct TLinesReplaced {
    std::int32_t first;
    std::int32_t last;
    std::int32_t newLast;
    std::int64_t growth;
};

// Where lines start, as offsets of the text: an entry every kIndexStep lines or so, made
// as far as the queries need them, and good while the lines' change stamp stays (or an
// announced edit moved them along).
class TOffsetIndex {
public:
    std::int64_t LineStart(const TStrings& lines, std::int32_t line);
    // The line that holds an offset (a line holds its line break); the end for an offset
    // past it.
    TLineStart LineHolding(const TStrings& lines, std::int64_t offset);
    // The units of the whole text.
    std::int64_t Size(const TStrings& lines);
    // Follows an edit that took the lines from the stamp before to the present one; an
    // index that was not at that stamp stays behind, to be made anew.
    void Replaced(const TStrings& lines, std::uint64_t before, const TLinesReplaced& change);

private:
    void Sync(const TStrings& lines);
    void ExtendPast(const TStrings& lines, std::int32_t line, std::int64_t offset);
    void Refill(const TStrings& lines, std::size_t entry);

    std::vector<TLineStart> starts_;
    std::optional<std::int64_t> size_;
    std::uint64_t stamp_ = 0;
};

void TOffsetIndex::Sync(const TStrings& lines) {
    if (!starts_.empty() && stamp_ == lines.ChangeStamp()) return;
    starts_.assign(1, TLineStart{});
    size_.reset();
    stamp_ = lines.ChangeStamp();
}

// Adds entries until one lies past the line or past the offset, or the text's size is known.
void TOffsetIndex::ExtendPast(const TStrings& lines, std::int32_t line, std::int64_t offset) {
    const std::int32_t count = LineCount(lines);
    while (!size_ && starts_.back().line <= line && starts_.back().offset <= offset) {
        TLineStart next = starts_.back();
        const auto end = static_cast<std::int32_t>(std::min<std::int64_t>(std::int64_t{next.line} + kIndexStep, count));
        for (; next.line < end; ++next.line) next.offset += LineUnits(lines, next.line) + 1;
        if (next.line < count)
            starts_.push_back(next);
        else
            size_ = next.offset - 1;  // the last line has no line break
    }
}

std::int64_t TOffsetIndex::LineStart(const TStrings& lines, std::int32_t line) {
    Sync(lines);
    ExtendPast(lines, line, INT64_MAX);
    auto entry = std::upper_bound(starts_.begin(), starts_.end(), line,
                                  [](std::int32_t wanted, const TLineStart& start) { return wanted < start.line; });
    TLineStart at = *std::prev(entry);
    for (; at.line < line; ++at.line) at.offset += LineUnits(lines, at.line) + 1;
    return at.offset;
}

TLineStart TOffsetIndex::LineHolding(const TStrings& lines, std::int64_t offset) {
    Sync(lines);
    ExtendPast(lines, INT32_MAX, offset);
    auto entry = std::upper_bound(starts_.begin(), starts_.end(), offset,
                                  [](std::int64_t wanted, const TLineStart& start) { return wanted < start.offset; });
    TLineStart at = *std::prev(entry);
    const std::int32_t count = LineCount(lines);
    while (at.line + 1 < count) {
        const std::int64_t next = at.offset + LineUnits(lines, at.line) + 1;
        if (next > offset) break;
        at = {at.line + 1, next};
    }
    return at;
}

std::int64_t TOffsetIndex::Size(const TStrings& lines) {
    Sync(lines);
    ExtendPast(lines, INT32_MAX, INT64_MAX);
    return *size_;
}

// The entries up to the first line replaced hold; those of the lines replaced go; those
// after them move by the lines and units the edit added.
void TOffsetIndex::Replaced(const TStrings& lines, std::uint64_t before, const TLinesReplaced& change) {
    if (starts_.empty() || stamp_ != before) return;
    const auto byLine = [](std::int32_t wanted, const TLineStart& start) { return wanted < start.line; };
    const auto kept = std::upper_bound(starts_.begin(), starts_.end(), change.first, byLine);
    const auto moved = std::upper_bound(kept, starts_.end(), change.last, byLine);
    for (auto entry = moved; entry != starts_.end(); ++entry) {
        entry->line += change.newLast - change.last;
        entry->offset += change.growth;
    }
    const auto entry = static_cast<std::size_t>(kept - starts_.begin()) - 1;
    starts_.erase(kept, moved);
    if (size_) *size_ += change.growth;
    stamp_ = lines.ChangeStamp();
    Refill(lines, entry);
}

// Entries again between an entry and the next, when many lines came between them.
void TOffsetIndex::Refill(const TStrings& lines, std::size_t entry) {
    const bool last = entry + 1 == starts_.size();
    if (last && !size_) return;  // the entries still to be made will cover them
    const std::int32_t end = last ? LineCount(lines) : starts_[entry + 1].line;
    if (end - starts_[entry].line <= 2 * kIndexStep) return;
    std::vector<TLineStart> added;
    TLineStart at = starts_[entry];
    while (end - at.line > kIndexStep) {
        const std::int32_t stop = at.line + kIndexStep;
        for (; at.line < stop; ++at.line) at.offset += LineUnits(lines, at.line) + 1;
        added.push_back(at);
    }
    starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(entry) + 1, added.begin(), added.end());
}

// A stretch of the text: from its start up to (not including) its end.
struct TSpan {
    std::int64_t start;
    std::int64_t end;
};

QTextBoundaryFinder::BoundaryType FinderType(QAccessible::TextBoundaryType type) {
    switch (type) {
        case QAccessible::WordBoundary: return QTextBoundaryFinder::Word;
        case QAccessible::SentenceBoundary: return QTextBoundaryFinder::Sentence;
        default: return QTextBoundaryFinder::Grapheme;
    }
}

// The selection and the caret as last told, and the lines they were told for.
struct TToldCaret {
    TTextPoint anchor;
    TTextPoint caret;
    std::uint64_t stamp;
    bool operator==(const TToldCaret&) const = default;
};

}  // namespace

// The accessible interface of a text area, as Qt's own plain text editor gives it: a
// multi-line editable text with its caret and one selection. Every query reads the lines
// it needs from the memo.
class QtMemoAccessible : public QAccessibleWidget,
                         public QAccessibleTextInterface,
                         public QAccessibleEditableTextInterface {
public:
    explicit QtMemoAccessible(QtMemoArea& area) : QAccessibleWidget(&area, QAccessible::EditableText) {}

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text type, const QString& text) override;

    // The selection: one at most, between the memo's anchor and caret.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;

    int cursorPosition() const override;
    void setCursorPosition(int position) override;

    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;

    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // Edits, made as the user's own through the area.
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

    // Announcements.
    void AnnounceCaret();
    void EditBegins(QtMemoAccessibleEdit& edit);
    void EditEnds(const QtMemoAccessibleEdit& edit);
    int Editing() const { return editing_; }

private:
    // The area, or null once it is being destroyed.
    QtMemoArea* Area() const { return dynamic_cast<QtMemoArea*>(widget()); }

    std::int64_t OffsetOf(const TStrings& lines, TTextPoint place) const;
    TTextPoint PlaceOf(const TStrings& lines, std::int64_t offset) const;
    std::int64_t ClampedOffset(const TStrings& lines, std::int64_t offset) const;
    QString TextBetween(const TStrings& lines, std::int64_t start, std::int64_t end) const;
    TSpan SpanAt(QtMemoArea& area, std::int64_t offset, QAccessible::TextBoundaryType type) const;
    template <class Find> QString SpanText(Find&& find, int* startOffset, int* endOffset) const;
    void Select(std::int64_t anchor, std::int64_t caret);
    void AnnounceChange(const QtMemoAccessibleEdit& edit, TTextPoint end);

    mutable TOffsetIndex index_;
    std::optional<TToldCaret> told_;
    int editing_ = 0;
};

void* QtMemoAccessible::interface_cast(QAccessible::InterfaceType type) {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface) return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State QtMemoAccessible::state() const {
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.editable = true;
    state.selectableText = true;
    return state;
}

// The value is the whole text, as with Qt's editors, unless the text is too large to copy.
QString QtMemoAccessible::text(QAccessible::Text type) const {
    if (type != QAccessible::Value) return QAccessibleWidget::text(type);
    return Answer(QString(), [&] {
        const QtMemoArea* area = Area();
        if (!area) return QString();
        const TStrings& lines = area->Memo().Lines;
        const std::int64_t size = index_.Size(lines);
        return size <= kLargestCopy ? TextBetween(lines, 0, size) : QString();
    });
}

void QtMemoAccessible::setText(QAccessible::Text type, const QString& text) {
    if (type == QAccessible::Value)
        replaceText(0, characterCount(), text);
    else
        QAccessibleWidget::setText(type, text);
}

// ---------------------------------------------------------------------------------------
// Offsets and places

std::int64_t QtMemoAccessible::OffsetOf(const TStrings& lines, TTextPoint place) const {
    place = Clamped(lines, place);
    return index_.LineStart(lines, place.line) + UnitColumn(LineText(lines, place.line), place.column);
}

TTextPoint QtMemoAccessible::PlaceOf(const TStrings& lines, std::int64_t offset) const {
    const TLineStart line = index_.LineHolding(lines, ClampedOffset(lines, offset));
    return {line.line, ByteColumn(LineText(lines, line.line), static_cast<qsizetype>(offset - line.offset))};
}

std::int64_t QtMemoAccessible::ClampedOffset(const TStrings& lines, std::int64_t offset) const {
    return std::clamp<std::int64_t>(offset, 0, index_.Size(lines));
}

// ---------------------------------------------------------------------------------------
// The text

int QtMemoAccessible::characterCount() const {
    return Answer(0, [&] {
        const QtMemoArea* area = Area();
        return area ? Saturated(index_.Size(area->Memo().Lines)) : 0;
    });
}

// An end of -1 stands for the end of the text, as for Qt's editors.
QString QtMemoAccessible::text(int startOffset, int endOffset) const {
    return Answer(QString(), [&] {
        const QtMemoArea* area = Area();
        if (!area) return QString();
        const TStrings& lines = area->Memo().Lines;
        const std::int64_t start = ClampedOffset(lines, startOffset);
        const std::int64_t end = endOffset == -1 ? index_.Size(lines) : ClampedOffset(lines, endOffset);
        return start < end ? TextBetween(lines, start, end) : QString();
    });
}

// Reads only the lines that hold the text asked for.
QString QtMemoAccessible::TextBetween(const TStrings& lines, std::int64_t start, std::int64_t end) const {
    QString text;
    text.reserve(static_cast<qsizetype>(end - start));
    TLineStart line = index_.LineHolding(lines, start);
    for (std::int64_t at = start; at < end; line = {line.line + 1, at}) {
        const QString shown = ShownLine(LineText(lines, line.line));
        const auto from = static_cast<qsizetype>(at - line.offset);
        const auto count = static_cast<qsizetype>(std::min<std::int64_t>(shown.size() - from, end - at));
        text.append(QStringView(shown).mid(from, count));
        at += count;
        if (at < end) {
            text.append(u'\n');
            ++at;
        }
    }
    return text;
}

// The stretch of a kind that holds an offset. A line break is a character and a word of its
// own; a line, as for Qt's editors, is a row as shown (a wrapped line has several), its line
// break left out; a paragraph is a line of the text. At the end of the text the character
// and the word are empty; the row is the last one.
TSpan QtMemoAccessible::SpanAt(QtMemoArea& area, std::int64_t offset, QAccessible::TextBoundaryType type) const {
    const TStrings& lines = area.Memo().Lines;
    offset = ClampedOffset(lines, offset);
    if (type == QAccessible::NoBoundary) return {0, index_.Size(lines)};
    const TLineStart line = index_.LineHolding(lines, offset);
    const qsizetype length = LineUnits(lines, line.line);
    const auto unit = static_cast<qsizetype>(offset - line.offset);
    if (type == QAccessible::ParagraphBoundary) return {line.offset, line.offset + length};
    if (type == QAccessible::LineBoundary) {
        QTextLayout& layout = area.Layout(line.line);
        QTextLine row = layout.lineForTextPosition(static_cast<int>(unit));
        if (!row.isValid() && layout.lineCount() > 0) row = layout.lineAt(layout.lineCount() - 1);
        if (!row.isValid()) return {line.offset, line.offset};
        return {line.offset + row.textStart(), line.offset + row.textStart() + row.textLength()};
    }
    if (unit == length) return {offset, line.line + 1 < LineCount(lines) ? offset + 1 : offset};
    QTextBoundaryFinder finder(FinderType(type), ShownLine(LineText(lines, line.line)));
    finder.setPosition(unit);
    const qsizetype start = finder.isAtBoundary() ? unit : finder.toPreviousBoundary();
    finder.setPosition(unit);
    return {line.offset + std::max<qsizetype>(start, 0), line.offset + finder.toNextBoundary()};
}

// The text of the stretch that find picks in the area, and its offsets; with no area or no
// stretch, an empty text between offsets -1.
template <class Find>
QString QtMemoAccessible::SpanText(Find&& find, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = -1;
    return Answer(QString(), [&] {
        QtMemoArea* area = Area();
        const std::optional<TSpan> span = area ? find(*area) : std::nullopt;
        if (!span) return QString();
        *startOffset = Saturated(span->start);
        *endOffset = Saturated(span->end);
        return TextBetween(area->Memo().Lines, span->start, span->end);
    });
}

QString QtMemoAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                       int* endOffset) const {
    return SpanText([&](QtMemoArea& area) -> std::optional<TSpan> { return SpanAt(area, offset, boundaryType); },
                    startOffset, endOffset);
}

QString QtMemoAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                           int* endOffset) const {
    return SpanText(
        [&](QtMemoArea& area) -> std::optional<TSpan> {
            const TSpan at = SpanAt(area, offset, boundaryType);
            if (at.start <= 0) return std::nullopt;
            return SpanAt(area, at.start - 1, boundaryType);
        },
        startOffset, endOffset);
}

// The stretch after the one at the offset. A row or a paragraph that ends a line would be
// found again at its end: the next begins after the line break.
QString QtMemoAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                          int* endOffset) const {
    return SpanText(
        [&](QtMemoArea& area) -> std::optional<TSpan> {
            const TSpan at = SpanAt(area, offset, boundaryType);
            if (at.end >= index_.Size(area.Memo().Lines)) return std::nullopt;
            const TSpan after = SpanAt(area, at.end, boundaryType);
            return after.end > at.end ? after : SpanAt(area, at.end + 1, boundaryType);
        },
        startOffset, endOffset);
}

// One run of the area's font over the whole text.
QString QtMemoAccessible::attributes(int offset, int* startOffset, int* endOffset) const {
    (void)offset;
    *startOffset = 0;
    *endOffset = characterCount();
    const QtMemoArea* area = Area();
    if (!area) return {};
    const QFont font = area->font();
    return QStringLiteral("font-family:\"%1\";font-size:%2pt;font-style:%3;font-weight:%4;")
        .arg(font.family())
        .arg(font.pointSizeF())
        .arg(font.italic() ? QStringLiteral("italic") : QStringLiteral("normal"))
        .arg(font.bold() ? QStringLiteral("bold") : QStringLiteral("normal"));
}

// ---------------------------------------------------------------------------------------
// Caret and selection

int QtMemoAccessible::cursorPosition() const {
    return Answer(0, [&] {
        const QtMemoArea* area = Area();
        return area ? Saturated(OffsetOf(area->Memo().Lines, area->Memo().SelCaret())) : 0;
    });
}

void QtMemoAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const {
    *startOffset = *endOffset = 0;
    CatchAndReport([&] {
        const QtMemoArea* area = Area();
        if (!area || selectionIndex != 0) return;
        const TMemo& memo = area->Memo();
        if (memo.SelAnchor() == memo.SelCaret()) return;
        *startOffset = Saturated(OffsetOf(memo.Lines, std::min(memo.SelAnchor(), memo.SelCaret())));
        *endOffset = Saturated(OffsetOf(memo.Lines, std::max(memo.SelAnchor(), memo.SelCaret())));
    });
}

int QtMemoAccessible::selectionCount() const {
    const QtMemoArea* area = Area();
    return area && area->Memo().SelAnchor() != area->Memo().SelCaret() ? 1 : 0;
}

// The caret moves and the area shows it, as after a move of the user's.
void QtMemoAccessible::Select(std::int64_t anchor, std::int64_t caret) {
    CatchAndReport([&] {
        QtMemoArea* area = Area();
        if (!area) return;
        const TStrings& lines = area->Memo().Lines;
        area->goalX_.reset();
        area->Select(PlaceOf(lines, anchor), PlaceOf(lines, caret));
    });
}

void QtMemoAccessible::setCursorPosition(int position) { Select(position, position); }

void QtMemoAccessible::setSelection(int selectionIndex, int startOffset, int endOffset) {
    if (selectionIndex == 0) Select(startOffset, endOffset);
}

// One selection only: a new one takes the place of the old.
void QtMemoAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void QtMemoAccessible::removeSelection(int selectionIndex) {
    if (selectionIndex == 0) setCursorPosition(cursorPosition());
}

// ---------------------------------------------------------------------------------------
// Places on screen

QRect QtMemoAccessible::characterRect(int offset) const {
    return Answer(QRect(), [&] {
        QtMemoArea* area = Area();
        if (!area) return QRect();
        const QRect shown = area->CharacterRect(PlaceOf(area->Memo().Lines, offset));
        if (shown.isEmpty()) return QRect();
        return QRect(area->viewport()->mapToGlobal(shown.topLeft()), shown.size());
    });
}

int QtMemoAccessible::offsetAtPoint(const QPoint& point) const {
    return Answer(-1, [&] {
        QtMemoArea* area = Area();
        if (!area) return -1;
        const QPoint at = area->viewport()->mapFromGlobal(point);
        if (!area->viewport()->rect().contains(at)) return -1;
        return Saturated(OffsetOf(area->Memo().Lines, area->PlaceAt(at)));
    });
}

// The view moves to show the stretch from its start; the caret stays.
void QtMemoAccessible::scrollToSubstring(int startIndex, int endIndex) {
    CatchAndReport([&] {
        QtMemoArea* area = Area();
        if (!area || !area->isVisible()) return;
        area->Refresh();
        const TStrings& lines = area->Memo().Lines;
        const TTextPoint from = PlaceOf(lines, std::min(startIndex, endIndex));
        const TRowPlace first = area->RowOf(from);
        const TRowPlace last = area->RowOf(PlaceOf(lines, std::max(startIndex, endIndex)));
        const int shown = area->ShownRows();
        if (first < area->top_)
            area->SetTop(first);
        else if (last > area->Advance(area->top_, shown - 1))
            area->SetTop(std::min(first, area->Advance(last, -(shown - 1))));
        if (area->Memo().WordWrap()) return;
        QScrollBar& bar = *area->horizontalScrollBar();
        const int x = static_cast<int>(area->XOf(from));
        if (x < bar.value() || x >= bar.value() + area->TextWidth()) bar.setValue(x);
    });
}

// ---------------------------------------------------------------------------------------
// Edits

void QtMemoAccessible::replaceText(int startOffset, int endOffset, const QString& text) {
    CatchAndReport([&] {
        QtMemoArea* area = Area();
        if (!area) return;
        TMemo& memo = area->Memo();
        const TTextPoint from = PlaceOf(memo.Lines, std::min(startOffset, endOffset));
        const TTextPoint to = PlaceOf(memo.Lines, std::max(startOffset, endOffset));
        const std::string utf8 = Utf8Of(text);
        const TMemo::TUserEdit edit(memo);
        area->ReplaceText(from, to, utf8);
    });
}

void QtMemoAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, QString()); }

void QtMemoAccessible::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

// ---------------------------------------------------------------------------------------
// Announcements

namespace {

// Where announcements go besides Qt's bridge to assistive tools (a test's listener).
TMemoAnnouncementSink sink = nullptr;

void Announce(QAccessibleEvent& event) {
    if (sink)
        sink(&event);
    else
        Announce(event);
}

// The area's interface while assistive tools listen, else null (and none is made).
QtMemoAccessible* Listening(QtMemoArea& area) {
    if (!sink && !QAccessible::isActive()) return nullptr;
    return dynamic_cast<QtMemoAccessible*>(QAccessible::queryAccessibleInterface(&area));
}

QAccessibleInterface* MakeMemoAccessible(const QString&, QObject* object) {
    auto* area = dynamic_cast<QtMemoArea*>(object);
    return area ? new QtMemoAccessible(*area) : nullptr;
}

}  // namespace

// A change of the selection is told (its end too), then the caret.
void QtMemoAccessible::AnnounceCaret() {
    QtMemoArea* area = Area();
    if (!area) return;
    const TMemo& memo = area->Memo();
    const TToldCaret now{memo.SelAnchor(), memo.SelCaret(), memo.Lines.ChangeStamp()};
    if (told_ == now) return;
    const bool selected = now.anchor != now.caret;
    const bool wasSelected = told_ && told_->anchor != told_->caret;
    told_ = now;
    const int caret = Saturated(OffsetOf(memo.Lines, now.caret));
    if (selected || wasSelected) {
        const int anchor = Saturated(OffsetOf(memo.Lines, now.anchor));
        QAccessibleTextSelectionEvent event(area, std::min(anchor, caret), std::max(anchor, caret));
        event.setCursorPosition(caret);
        Announce(event);
    }
    QAccessibleTextCursorEvent event(area, caret);
    Announce(event);
}

void QtMemoAccessible::EditBegins(QtMemoAccessibleEdit& edit) {
    const TStrings& lines = edit.area_.Memo().Lines;
    const TTextPoint from = std::min(edit.from_, edit.to_);
    const TTextPoint to = std::max(edit.from_, edit.to_);
    edit.stamp_ = lines.ChangeStamp();
    edit.from_ = Clamped(lines, from);
    edit.to_ = Clamped(lines, to);
    edit.fromOffset_ = OffsetOf(lines, edit.from_);
    edit.removed_ = OffsetOf(lines, edit.to_) - edit.fromOffset_;
    if (edit.removed_ <= kLargestCopy) edit.removedText_ = TextBetween(lines, edit.fromOffset_, edit.fromOffset_ + edit.removed_);
    ++editing_;
}

// The edit put its text in at the place where it began, and the caret stands after it.
void QtMemoAccessible::EditEnds(const QtMemoAccessibleEdit& edit) {
    --editing_;
    const TMemo& memo = edit.area_.Memo();
    if (memo.Lines.ChangeStamp() != edit.stamp_) AnnounceChange(edit, Clamped(memo.Lines, memo.SelCaret()));
    AnnounceCaret();
}

void QtMemoAccessible::AnnounceChange(const QtMemoAccessibleEdit& edit, TTextPoint end) {
    const TStrings& lines = edit.area_.Memo().Lines;
    if (end < edit.from_) return;  // not an edit of that kind: the index is made anew when next asked
    const std::int64_t inserted = UnitsBetween(lines, edit.from_, end);
    index_.Replaced(lines, edit.stamp_, {edit.from_.line, edit.to_.line, end.line, inserted - edit.removed_});
    if (edit.removed_ > kLargestCopy || inserted > kLargestCopy || (edit.removed_ == 0 && inserted == 0)) return;
    const int at = Saturated(edit.fromOffset_);
    const QString text = TextBetween(lines, edit.fromOffset_, edit.fromOffset_ + inserted);
    if (inserted == 0) {
        QAccessibleTextRemoveEvent event(&edit.area_, at, edit.removedText_);
        Announce(event);
    } else if (edit.removed_ == 0) {
        QAccessibleTextInsertEvent event(&edit.area_, at, text);
        Announce(event);
    } else {
        QAccessibleTextUpdateEvent event(&edit.area_, at, edit.removedText_, text);
        Announce(event);
    }
}

void InstallMemoAccessibleFactory() {
    static const bool installed = [] {
        QAccessible::installFactory(MakeMemoAccessible);
        return true;
    }();
    (void)installed;
}

void ListenToMemoAnnouncements(TMemoAnnouncementSink listener) { sink = listener; }

void AnnounceMemoCaret(QtMemoArea& area) {
    CatchAndReport([&] {
        QtMemoAccessible* accessible = Listening(area);
        if (accessible && accessible->Editing() == 0) accessible->AnnounceCaret();
    });
}

QtMemoAccessibleEdit::QtMemoAccessibleEdit(QtMemoArea& area, TTextPoint from, TTextPoint to)
    : area_(area), from_(from), to_(to) {
    QtMemoAccessible* accessible = Listening(area);
    if (!accessible) return;
    accessible->EditBegins(*this);
    accessible_ = accessible;
}

QtMemoAccessibleEdit::~QtMemoAccessibleEdit() {
    if (accessible_) CatchAndReport([&] { accessible_->EditEnds(*this); });
}
