#pragma once
// The step table: for each time step, the MIDI note numbers that start there and those
// that end there. The conversion fills it; the MIDI writer reads it.

#include <array>
#include <bit>
#include <cstdint>

#include "platform/checked.h"

// Time is counted in steps, three to a sixteenth and twelve to a quarter note; the score's
// divisions and the MIDI file's ticks are reckoned from them.
constexpr std::int32_t kStepsPerSixteenth = 3;
constexpr std::int32_t kStepsPerQuarter = 4 * kStepsPerSixteenth;

// The MIDI note number of a pitch number: pasted C3 (48) is MIDI note 60.
constexpr std::int32_t kPitchToMidiNote = 12;

// A set of MIDI note numbers 0 to 127.
class TNotes {
public:
    // Raises ERangeError for a note number outside 0 to 127.
    void Include(std::int32_t note) {
        CheckedIndex(note, 0, 127);
        bits_[note >> 6] |= std::uint64_t{1} << (note & 63);
    }
    bool Contains(std::int32_t note) const {
        return note >= 0 && note <= 127 && (bits_[note >> 6] >> (note & 63) & 1) != 0;
    }
    bool Empty() const { return (bits_[0] | bits_[1]) == 0; }
    void ClearAll() { bits_ = {0, 0}; }

    // Calls f(note) for every member, in ascending order.
    template <class F>
    void ForEach(F&& f) const {
        for (int word = 0; word < 2; ++word) {
            for (std::uint64_t left = bits_[word]; left != 0; left &= left - 1)
                f(word * 64 + std::countr_zero(left));
        }
    }

    friend bool operator==(const TNotes&, const TNotes&) = default;

private:
    std::array<std::uint64_t, 2> bits_{0, 0};
};

struct TNoteInfo {
    TNotes NotesOn;   // notes that start at this step
    TNotes NotesOff;  // notes that end at this step
};

constexpr std::int32_t NoteInfoLastStep = 100000;

// NoteInfo, steps 0 to 100,000. Besides the entries it keeps a bitmap of the steps whose
// entry holds anything, so that emptying and walking the table cost what it holds, not
// its 100,001 entries.
// An empty table is all zero bytes, so one in static storage is constant-initialised into
// zero-filled memory and takes no page until a step is used; keep every member so.
class TStepTable {
public:
    static constexpr std::int32_t Size = NoteInfoLastStep + 1;

    // Raises ERangeError for a step outside 0 to 100,000.
    const TNoteInfo& operator[](std::int32_t step) const {
        return entries_[static_cast<std::size_t>(CheckedIndex(step, 0, NoteInfoLastStep))];
    }

    // Add a MIDI note number to NotesOn or NotesOff of a step; ERangeError for a step
    // outside 0 to 100,000 or a note outside 0 to 127. The note is checked before the
    // step is marked, so a refused add leaves no empty step in the walk.
    void AddNoteOn(std::int32_t step, std::int32_t note) {
        CheckedIndex(note, 0, 127);
        Entry(step).NotesOn.Include(note);
    }
    void AddNoteOff(std::int32_t step, std::int32_t note) {
        CheckedIndex(note, 0, 127);
        Entry(step).NotesOff.Include(note);
    }

    // Empties both sets of every entry.
    void Clear() {
        ForEachUsedStep([this](std::int32_t step) { entries_[static_cast<std::size_t>(step)] = {}; });
        used_.fill(0);
    }

    // Calls f(step) for every step whose entry has a non-empty set, in ascending order.
    template <class F>
    void ForEachUsedStep(F&& f) const {
        for (std::size_t word = 0; word < used_.size(); ++word) {
            for (std::uint64_t left = used_[word]; left != 0; left &= left - 1)
                f(static_cast<std::int32_t>(word * 64 + std::countr_zero(left)));
        }
    }

private:
    TNoteInfo& Entry(std::int32_t step) {
        CheckedIndex(step, 0, NoteInfoLastStep);
        used_[static_cast<std::size_t>(step) >> 6] |= std::uint64_t{1} << (step & 63);
        return entries_[static_cast<std::size_t>(step)];
    }

    std::array<TNoteInfo, Size> entries_{};
    std::array<std::uint64_t, (Size + 63) / 64> used_{};
};
