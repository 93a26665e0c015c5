#include "platform/memo_history.h"

#include <algorithm>
#include <utility>

namespace {

// The nearest place inside the text: a line before the first is the start of the text, a
// line after the last its end.
TTextPoint Clamp(const TStrings& lines, TTextPoint place) {
    if (lines.Count() == 0 || place.line < 0) return {};
    if (place.line >= lines.Count()) return {lines.Count() - 1, lines[lines.Count() - 1].size()};
    place.column = std::min(place.column, lines[place.line].size());
    return place;
}

// The text between two places inside the text, from before to, its lines joined by LF.
std::string TextBetween(const TStrings& lines, TTextPoint from, TTextPoint to) {
    if (from == to) return {};
    if (from.line == to.line) return std::string(lines[from.line].substr(from.column, to.column - from.column));
    std::size_t size = lines[from.line].size() - from.column + to.column;
    for (std::int32_t line = from.line + 1; line <= to.line; ++line)
        size += 1 + (line < to.line ? lines[line].size() : 0);
    std::string text;
    text.reserve(size);
    text += lines[from.line].substr(from.column);
    for (std::int32_t line = from.line + 1; line < to.line; ++line) {
        text += '\n';
        text += lines[line];
    }
    text += '\n';
    text += lines[to.line].substr(0, to.column);
    return text;
}

bool HasLineEnd(std::string_view text) { return FindLineEnd(text, 0) != std::string_view::npos; }

std::size_t Bytes(std::string_view removed, std::string_view inserted) { return removed.size() + inserted.size(); }

}  // namespace

TTextPoint TMemoHistory::Edit(TTextPoint from, TTextPoint to, std::string_view text, TMemoEditKind kind) {
    if (!Holds()) Clear();
    from = Clamp(lines_, from);
    to = Clamp(lines_, to);
    if (to < from) std::swap(from, to);
    TStep step{from, to, {}, TextBetween(lines_, from, to), std::string(text)};
    step.insertedEnd = lines_.Replace(from, to, text);
    const TTextPoint after = step.insertedEnd;
    if (!step.removed.empty() || !step.inserted.empty()) Push(std::move(step), kind);
    // Taken last: should keeping the step fail, the history no longer holds and starts
    // afresh, rather than undo at places that moved.
    stamp_ = lines_.ChangeStamp();
    return after;
}

void TMemoHistory::Clear() {
    std::deque<TStep>().swap(steps_);
    done_ = 0;
    lastMayJoin_ = false;
    keptBytes_ = 0;
    stamp_ = lines_.ChangeStamp();
}

TTextPoint TMemoHistory::Undo() {
    const TStep& step = steps_[done_ - 1];
    const TTextPoint after = lines_.Replace(step.from, step.insertedEnd, step.removed);
    --done_;
    lastMayJoin_ = false;
    stamp_ = lines_.ChangeStamp();
    return after;
}

TTextPoint TMemoHistory::Redo() {
    const TStep& step = steps_[done_];
    const TTextPoint after = lines_.Replace(step.from, step.removedEnd, step.inserted);
    ++done_;
    lastMayJoin_ = false;
    stamp_ = lines_.ChangeStamp();
    return after;
}

// Whether a typing edit continues the last step, as Qt's editors join them: typing on where
// the typed text ended, or Backspace or Delete on where the last of them took text. A line
// end typed or deleted stands as a step of its own, as it does there.
bool TMemoHistory::Joins(const TStep& next) const {
    const TStep& last = steps_[done_ - 1];
    if (HasLineEnd(next.removed) || HasLineEnd(next.inserted)) return false;
    if (next.removed.empty()) return !last.inserted.empty() && !HasLineEnd(last.inserted) && next.from == last.insertedEnd;
    if (!next.inserted.empty() || !last.inserted.empty() || HasLineEnd(last.removed)) return false;
    return next.removedEnd == last.from || next.from == last.from;
}

void TMemoHistory::Push(TStep step, TMemoEditKind kind) {
    while (steps_.size() > done_) {
        keptBytes_ -= Bytes(steps_.back().removed, steps_.back().inserted);
        steps_.pop_back();
    }
    const std::size_t added = Bytes(step.removed, step.inserted);
    if (kind == TMemoEditKind::kTyping && lastMayJoin_ && done_ > 0 && Joins(step)) {
        TStep& last = steps_[done_ - 1];
        if (step.removed.empty()) {
            last.inserted += step.inserted;
            last.insertedEnd = step.insertedEnd;
        } else if (step.from == last.from) {  // Delete: what it took followed the last one's
            last.removed += step.removed;
            last.removedEnd.column += step.removed.size();
        } else {  // Backspace: what it took came before the last one's
            last.removed.insert(0, step.removed);
            last.from = step.from;
            last.insertedEnd = step.from;
        }
    } else {
        steps_.push_back(std::move(step));
        ++done_;
    }
    keptBytes_ += added;
    lastMayJoin_ = kind == TMemoEditKind::kTyping;
    while (keptBytes_ > maxKeptBytes_ && steps_.size() > 1) DropOldest();
}

void TMemoHistory::DropOldest() {
    keptBytes_ -= Bytes(steps_.front().removed, steps_.front().inserted);
    steps_.pop_front();
    --done_;
}
