#include "convert/conversion.h"

#include "convert/decode.h"
#include "convert/score_body.h"
#include "convert/score_header.h"
#include "platform/checked.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"

namespace {

// A MIDI file is written only when every note starts and stops before this step.
constexpr std::int32_t kMidiStepLimit = 10000;

constexpr std::int32_t kSixteenthsPerBeat = 4;

// The nearest whole step to a count of ticks, 80 ticks to a step, an exact half step
// going down.
std::int32_t TickSteps(std::int32_t ticks) {
    return CheckedDiv(CheckedAdd(CheckedMul(3, ticks), 119), 240);
}

// An output name is these two around the number.
constexpr char kOutputNameStart[] = "Staffwright.Clipboard-";
constexpr char kOutputNameEnd[] = ".mid";

std::string DesktopFolder() { return GetEnvironmentVariable("HOME") + "/Desktop"; }

// Moves FileName on to the next number whose name is free, HOME read anew for each.
void NextFreeOutputPath(TConversionState& state) {
    do {
        state.FileNumber = CheckedAdd(state.FileNumber, 1);
        state.FileName = DesktopFolder() + "/" + kOutputNameStart + IntToStr(state.FileNumber) + kOutputNameEnd;
    } while (FileExists(state.FileName));
}

// An output name of any number.
bool IsOutputName(std::string_view name) {
    const std::string_view start = kOutputNameStart, end = kOutputNameEnd;
    if (name.size() <= start.size() + end.size() || !name.starts_with(start) || !name.ends_with(end)) return false;
    const std::string_view number = name.substr(start.size(), name.size() - start.size() - end.size());
    return number.find_first_not_of("0123456789") == std::string_view::npos;
}

// Removes the hidden temporary files that an earlier conversion left on the Desktop when it
// was killed; those of a conversion that still runs are locked and stay.
void RemoveAbandonedSaves() {
    RemoveAbandonedTemps(DesktopFolder(), IsOutputName);
}

// Saves the notes text at the first free output path, counting from 1; a folder takes a
// number as a file does. The text is written whole and made durable before it has a name,
// then named in one step, so the name never holds a part of it. Naming claims the name: one
// that another conversion took after it was checked counts as taken, and the same file then
// takes the next free number; a link put there is never written through. Hands the saved
// file, still open, to readBack.
void SaveAtFreeOutputPath(TConversionState& state, const TMemo& memoStaffwright, TTextFile& readBack) {
    state.AllNotesCount = 0;
    state.FileNumber = 0;
    NextFreeOutputPath(state);
    TFileWriter file(state.FileName, TFileWriter::TCreate::Unnamed);
    memoStaffwright.Lines.WriteText(file);
    while (!file.TryLinkNew(state.FileName)) NextFreeOutputPath(state);
    readBack.AssignFile(state.FileName);
    readBack.Reset(file.Release());
}

// Reads the saved notes text back and stores the valid notes. The file is the one the save
// wrote, read through its own descriptor: whatever was put at the name since is not read.
void ReadNotes(TConversionState& state, TTextFile& file) {
    while (!file.Eof()) {
        std::string line = file.ReadLn();
        // A full table refuses any further line, before it is even decoded.
        std::int32_t slot = CheckedIndex(state.AllNotesCount, 0, AllNotesCapacity - 1);
        TGarageInfo note = Decode(line);
        if (!note.Valid) continue;
        state.AllNotes.Store(slot, std::move(note));
        state.AllNotesCount = slot + 1;
    }
    file.CloseFile();
}

void ShowNotesFound(const TConversionState& state, TStatusBar& statusBar) {
    if (state.AllNotesCount == 0)
        statusBar.SetSimpleText("No notes were found");
    else
        statusBar.SetSimpleText(IntToStr(state.AllNotesCount) + " notes were found");
}

void SetMeter(TConversionState& state) {
    state.Beats = 0;
    for (std::int32_t i = 0; i < state.AllNotesCount; ++i) {
        const TGarageInfo& note = state.AllNotes[static_cast<std::size_t>(i)];
        if (note.PositionBeat > state.Beats) state.Beats = note.PositionBeat;
    }
    state.BeatsType = 4;
    state.Fifths = 0;
    state.AllNotesValid = true;
}

// Sixteenths of bars, beats and divisions, at 4 × Beats sixteenths to a bar.
std::int32_t Sixteenths(std::int32_t bars, std::int32_t beats, std::int32_t divisions,
                        std::int32_t beatsPerBar) {
    return CheckedAdd(CheckedAdd(CheckedMul(CheckedMul(bars, kSixteenthsPerBeat), beatsPerBar),
                                 CheckedMul(beats, kSixteenthsPerBeat)),
                      divisions);
}

// Replaces the provisional times of every stored note with steps, and clears
// AllNotesValid for a note that reaches the MIDI step limit.
void ConvertToSteps(TConversionState& state) {
    for (std::int32_t i = 0; i < state.AllNotesCount; ++i) {
        TGarageInfo& note = state.AllNotes[static_cast<std::size_t>(i)];

        note.Length = CheckedAdd(
            CheckedMul(kStepsPerSixteenth, Sixteenths(note.LengthBars, note.LengthBeats,
                                                      note.LengthDivisions, state.Beats)),
            TickSteps(note.LengthTicks));
        // Positions count from 1, lengths from 0.
        note.Start = CheckedAdd(
            CheckedMul(kStepsPerSixteenth,
                       Sixteenths(CheckedSub(note.PositionBar, 1), CheckedSub(note.PositionBeat, 1),
                                  CheckedSub(note.PositionDivision, 1), state.Beats)),
            TickSteps(note.PositionTicks));
        note.Stop = CheckedAdd(note.Start, note.Length);

        if (note.Start >= kMidiStepLimit || note.Stop >= kMidiStepLimit) state.AllNotesValid = false;
    }
}

// Fills the step table with this conversion's notes alone and writes the MIDI file. A
// negative start is refused by the table.
void HandOverToMidi(TConversionState& state, const TErrorReport& report) {
    state.NoteInfo.Clear();
    for (std::int32_t i = 0; i < state.AllNotesCount; ++i) {
        const TGarageInfo& note = state.AllNotes[static_cast<std::size_t>(i)];
        std::int32_t midiNote = CheckedAdd(note.Pitch, kPitchToMidiNote);
        state.NoteInfo.AddNoteOn(note.Start, midiNote);
        state.NoteInfo.AddNoteOff(note.Stop, midiNote);
    }
    ProduceMidi(TMidiSource{state.NoteInfo, state.Beats, state.BeatsType, state.Fifths,
                            state.FileName},
                report);
}

}  // namespace

// Constant-initialised to zero bytes: no set-up at start, and no page taken until used.
constinit TNoteTable TConversionState::AllNotes{};
constinit TStepTable TConversionState::NoteInfo{};

TConversionState& Conversion() {
    static TConversionState state;
    return state;
}

void GarageConvert(const TConversionTargets& targets) {
    TConversionState& state = Conversion();

    AddScoreHeader(targets.MemoMusicXml);
    RemoveAbandonedSaves();
    {
        // Closed also when the conversion is abandoned while reading.
        TTextFile saved;
        SaveAtFreeOutputPath(state, targets.MemoStaffwright, saved);
        ReadNotes(state, saved);
    }
    ShowNotesFound(state, targets.StatusBar);
    SetMeter(state);
    ConvertToSteps(state);
    if (state.AllNotesValid) HandOverToMidi(state, targets.StaffwrightError);

    targets.MemoStaffwright.SetVisible(false);

    // The score loop over the stored notes, with its working state set up afresh; the
    // count is fixed here, before the first note is placed.
    WriteScoreBody(targets.MemoMusicXml.Lines,
                   state.AllNotes.First(state.AllNotesCount),
                   state.Beats);
    AddScoreClosing(targets.MemoMusicXml.Lines);
}
