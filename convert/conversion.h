#pragma once
// The conversion of one click: the pasted note lines in, the score and the MIDI file out.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>

#include "convert/garage_info.h"
#include "midi/midi_writer.h"
#include "midi/step_table.h"
#include "platform/checked.h"
#include "platform/controls.h"

constexpr std::int32_t AllNotesCapacity = 10001;

// The note table: room for AllNotesCapacity records in input order. A slot's record is
// made the first time a note is stored there and is kept, and reused, for the rest of
// the run. The room starts as zero bytes and needs no set-up, so a table in static storage
// costs memory only for the slots that were ever used.
class TNoteTable {
public:
    constexpr TNoteTable() = default;
    ~TNoteTable() {
        for (std::int32_t slot = made_; slot > 0; --slot) std::destroy_at(Record(slot - 1));
    }
    TNoteTable(const TNoteTable&) = delete;
    TNoteTable& operator=(const TNoteTable&) = delete;

    // The record in a slot that was stored to; ERangeError for any other slot.
    TGarageInfo& operator[](std::size_t slot) { return *Record(CheckedIndex(slot, 0, made_ - 1)); }
    const TGarageInfo& operator[](std::size_t slot) const {
        return *const_cast<TNoteTable*>(this)->Record(CheckedIndex(slot, 0, made_ - 1));
    }

    // Puts a note into a slot from 0 up to the first one never used; ERangeError for a
    // slot beyond.
    void Store(std::int32_t slot, TGarageInfo&& note) {
        CheckedIndex(slot, 0, std::min(made_, AllNotesCapacity - 1));
        if (slot < made_) {
            *Record(slot) = std::move(note);
            return;
        }
        std::construct_at(reinterpret_cast<TGarageInfo*>(room_) + slot, std::move(note));
        made_ = slot + 1;
    }

    // The records in slots 0 to count - 1, all stored to.
    std::span<TGarageInfo> First(std::int32_t count) {
        if (CheckedIndex(count, 0, made_) == 0) return {};
        return {Record(0), static_cast<std::size_t>(count)};
    }

private:
    // A slot below made_.
    template <class Index>
    TGarageInfo* Record(Index slot) {
        return std::launder(reinterpret_cast<TGarageInfo*>(room_)) + slot;
    }

    alignas(TGarageInfo) std::byte room_[sizeof(TGarageInfo) * AllNotesCapacity]{};
    std::int32_t made_ = 0;  // slots 0 to made_ - 1 hold a record
};

// What a conversion keeps for the whole run: zero, false or empty when the program starts.
// The two tables are static members: all zero bytes, constant-initialised, they lie in
// zero-filled storage, and only the pages of them that a conversion uses take memory
// (3 MB of step table, 1 MB of note table).
struct TConversionState {
    static TNoteTable AllNotes;
    std::int32_t AllNotesCount = 0;
    bool AllNotesValid = false;
    std::string FileName;
    std::int32_t FileNumber = 0;
    std::int32_t Beats = 0;
    std::int32_t BeatsType = 0;
    std::int32_t Fifths = 0;
    static TStepTable NoteInfo;
};

// The one instance, in static storage.
TConversionState& Conversion();

// The window parts that a conversion works on.
struct TConversionTargets {
    TMemo& MemoMusicXml;     // the score text area: emptied, then filled line by line
    TMemo& MemoStaffwright;  // the notes text area: saved, read back, hidden
    TStatusBar& StatusBar;   // the count of notes found
    TErrorReport StaffwrightError;  // the MIDI writer's messages
};

// Converts the text of the notes text area. Raises the platform's errors at the limits of
// the data model, leaving what was done so far.
void GarageConvert(const TConversionTargets& targets);
