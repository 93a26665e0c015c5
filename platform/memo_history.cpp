#include "platform/memo_history.h"

#include <algorithm>
#include <utility>

namespace {

bool HasLineEnd(std::string_view text) { return FindLineEnd(text, 0) != std::string_view::npos; }

std::size_t Bytes(std::string_view removed, std::string_view inserted) { return removed.size() + inserted.size(); }

}  // namespace

TTextPoint TMemoHistory::Edit(TTextPoint from, TTextPoint to, std::string_view text, TMemoEditKind kind) {
    if (!Holds()) Clear();
    from = lines_.Nearest(from);
    to = lines_.Nearest(to);
    if (to < from) std::swap(from, to);
    TChange change{from, to, {}, lines_.TextBetween(from, to), std::string(text)};
    change.insertedEnd = lines_.Replace(from, to, text);
    const TTextPoint after = change.insertedEnd;
    if (!change.removed.empty() || !change.inserted.empty()) Push(std::move(change), kind);
    // Taken last: should keeping the step fail, the history no longer holds and starts
    // afresh, rather than undo at places that moved.
    stamp_ = lines_.ChangeStamp();
    return after;
}

void TMemoHistory::EndAction() {
    if (--actionDepth_ == 0) actionHasStep_ = false;
}

void TMemoHistory::Clear() {
    std::deque<TStep>().swap(steps_);
    done_ = 0;
    lastMayJoin_ = false;
    actionHasStep_ = false;
    keptBytes_ = 0;
    stamp_ = lines_.ChangeStamp();
}

TTextPoint TMemoHistory::Undo() {
    const TStep& step = steps_[done_ - 1];
    TTextPoint after;
    for (auto change = step.rbegin(); change != step.rend(); ++change)
        after = lines_.Replace(change->from, change->insertedEnd, change->removed);
    --done_;
    lastMayJoin_ = false;
    actionHasStep_ = false;
    stamp_ = lines_.ChangeStamp();
    return after;
}

TTextPoint TMemoHistory::Redo() {
    const TStep& step = steps_[done_];
    TTextPoint after;
    for (const TChange& change : step) after = lines_.Replace(change.from, change.removedEnd, change.inserted);
    ++done_;
    lastMayJoin_ = false;
    actionHasStep_ = false;
    stamp_ = lines_.ChangeStamp();
    return after;
}

// Whether a typing edit continues the last step, as Qt's editors join them: typing on where
// the typed text ended, or Backspace or Delete on where the last of them took text. A line
// end typed or deleted stands as a step of its own, as it does there.
bool TMemoHistory::Joins(const TChange& next) const {
    const TChange& last = steps_[done_ - 1].front();
    if (HasLineEnd(next.removed) || HasLineEnd(next.inserted)) return false;
    if (next.removed.empty()) return !last.inserted.empty() && !HasLineEnd(last.inserted) && next.from == last.insertedEnd;
    if (!next.inserted.empty() || !last.inserted.empty() || HasLineEnd(last.removed)) return false;
    return next.removedEnd == last.from || next.from == last.from;
}

void TMemoHistory::Push(TChange change, TMemoEditKind kind) {
    while (steps_.size() > done_) {
        for (const TChange& undone : steps_.back()) keptBytes_ -= Bytes(undone.removed, undone.inserted);
        steps_.pop_back();
    }
    const std::size_t added = Bytes(change.removed, change.inserted);
    if (actionHasStep_) {
        steps_.back().push_back(std::move(change));
    } else if (kind == TMemoEditKind::kTyping && lastMayJoin_ && done_ > 0 && Joins(change)) {
        TChange& last = steps_.back().front();
        if (change.removed.empty()) {
            last.inserted += change.inserted;
            last.insertedEnd = change.insertedEnd;
        } else if (change.from == last.from) {  // Delete: what it took followed the last one's
            last.removed += change.removed;
            last.removedEnd.column += change.removed.size();
        } else {  // Backspace: what it took came before the last one's
            last.removed.insert(0, change.removed);
            last.from = change.from;
            last.insertedEnd = change.from;
        }
    } else {
        steps_.emplace_back().push_back(std::move(change));
        ++done_;
    }
    keptBytes_ += added;
    // A step of several changes (an action) takes no typing into it.
    lastMayJoin_ = kind == TMemoEditKind::kTyping && steps_.back().size() == 1;
    actionHasStep_ = actionDepth_ > 0;
    while (keptBytes_ > maxKeptBytes_ && steps_.size() > 1) DropOldest();
}

void TMemoHistory::DropOldest() {
    for (const TChange& change : steps_.front()) keptBytes_ -= Bytes(change.removed, change.inserted);
    steps_.pop_front();
    --done_;
}
