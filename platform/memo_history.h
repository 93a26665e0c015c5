#pragma once
// The undo history of a text area: the user's own edits of its line list, each kept as the
// text it replaced and the text it put in, never as a copy of the whole text.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "platform/strings.h"

// What kind of edit the user makes. Typing (a typed character, Backspace or Delete of what
// the key takes) joins the typing step before it when it continues it, as in Qt's editors.
enum class TMemoEditKind : std::uint8_t { kTyping, kOther };

class TMemoHistory {
public:
    /// The steps other than the last are dropped, oldest first, while all steps together
    /// keep more text than this (unless another bound is given); the last step is kept
    /// whatever its size, so the last edit can always be undone.
    static constexpr std::size_t kMaxKeptBytes = std::size_t{64} << 20;

    explicit TMemoHistory(TStrings& lines, std::size_t maxKeptBytes = kMaxKeptBytes)
        : lines_(lines), maxKeptBytes_(maxKeptBytes) {}
    TMemoHistory(const TMemoHistory&) = delete;
    TMemoHistory& operator=(const TMemoHistory&) = delete;

    /// Puts text in place of the text between from and to, as TStrings::Replace does (a
    /// place outside the text taken as the nearest one inside it: a line past the last is
    /// the end of the text), and keeps the change as a step: the steps that were undone are
    /// dropped, and a typing edit that continues the last typing step joins it. Returns the
    /// place after text. When the lines changed since the history last saw them, the
    /// history starts afresh.
    TTextPoint Edit(TTextPoint from, TTextPoint to, std::string_view text, TMemoEditKind kind);

    /// The edits between the outermost BeginAction and its EndAction are one step, undone
    /// and redone together: a move by drag and drop, which takes the text away and puts it
    /// in elsewhere, is one action of the user's.
    void BeginAction() { ++actionDepth_; }
    void EndAction();

    /// Forgets every step.
    void Clear();

    /// A step to undo (redo) exists, and the lines changed only through this history since
    /// it was kept.
    bool CanUndo() const { return Holds() && done_ > 0; }
    bool CanRedo() const { return Holds() && done_ < steps_.size(); }

    /// Puts back the text before the last step done, or does again the first step undone,
    /// and returns where the caret goes: after the text put back, as in Qt's editors.
    /// Require CanUndo() (CanRedo()).
    TTextPoint Undo();
    TTextPoint Redo();

    /// The bytes of text that the steps keep.
    std::size_t KeptBytes() const { return keptBytes_; }

private:
    // One change: the text between from and removedEnd (places in the text before it) was
    // removed, and inserted put in its place, up to insertedEnd. The removed lines are
    // joined by LF; inserted is the text as it was given.
    struct TChange {
        TTextPoint from;
        TTextPoint removedEnd;
        TTextPoint insertedEnd;
        std::string removed;
        std::string inserted;
    };
    // The changes of one action, in the order made; nearly always one.
    using TStep = std::vector<TChange>;

    bool Holds() const { return stamp_ == lines_.ChangeStamp(); }
    bool Joins(const TChange& next) const;
    void Push(TChange change, TMemoEditKind kind);
    void DropOldest();

    TStrings& lines_;
    const std::size_t maxKeptBytes_;
    std::deque<TStep> steps_;
    std::size_t done_ = 0;             // steps_[0, done_) are done, the rest undone
    bool lastMayJoin_ = false;         // the last edit was one that typing may continue
    std::int32_t actionDepth_ = 0;     // BeginAction calls not yet ended
    bool actionHasStep_ = false;       // the last step is the open action's, to add to
    std::size_t keptBytes_ = 0;
    std::uint64_t stamp_ = 0;          // the lines' change stamp this history last saw
};
