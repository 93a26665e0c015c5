#pragma once
// The conversion of one click: the pasted note lines in, the score and the MIDI file out.

#include <array>
#include <cstdint>
#include <string>

#include "convert/garage_info.h"
#include "midi/midi_writer.h"
#include "midi/step_table.h"
#include "platform/controls.h"

constexpr std::int32_t AllNotesCapacity = 10001;

// What a conversion keeps for the whole run: zero, false or empty when the program starts.
struct TConversionState {
    std::array<TGarageInfo, AllNotesCapacity> AllNotes;
    std::int32_t AllNotesCount = 0;
    bool AllNotesValid = false;
    std::string FileName;
    std::int32_t FileNumber = 0;
    std::int32_t Beats = 0;
    std::int32_t BeatsType = 0;
    std::int32_t Fifths = 0;
    TStepTable NoteInfo;
};

// The one instance, in static storage (the step table alone is 3 MB).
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
