#include "convert/score_body.h"

#include <array>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "convert/note_values.h"
#include "midi/step_table.h"
#include "platform/checked.h"
#include "platform/errors.h"
#include "platform/sysutils.h"

// Every measure holds exactly one bar, so that a reader which takes a measure to last as long
// as its content, and one which keeps to the bar length, place every note alike:
//  - the time between one note's end and the next note's start is written once, and each
//    measure holds only its own time: a measure that a later one closes is first filled with
//    a rest up to its barline, so an empty measure holds a whole-measure rest;
//  - a new measure's time begins on its barline: Cursor is set there when it opens, so
//    carried parts start on that barline and no backup reaches before it;
//  - a carried part longer than a bar is written a bar at a time, each piece tied on to the
//    next, in as many measures as it needs, after the last note too;
//  - Cursor equals a note's start when its note element begins: a note whose Start lies
//    beyond the open measure opens the measures up to it, and one whose Start lies before
//    the open measure (pasted out of bar order, or before step 0) begins at the measure's
//    start with the part that lies from there to its Stop, or, when none does, its whole
//    Length: no note is lost;
//  - every note element with a length has a duration: a note too long for any type gets an
//    empty type line; a note of no length is a grace note, which takes no time.
// With no barline (beats 0) none of this applies, so the first note's cut fails as it must.

namespace {

// Pitch number of the pasted C3: it and every higher note go on the treble staff.
constexpr std::int32_t kTrebleStaffLowestPitch = 48;
constexpr std::int32_t kPitchNumberCount = 128;
// The pitch numbers whose carried parts are written, in ascending order.
constexpr std::int32_t kFirstCarriedPitch = 10;
constexpr std::int32_t kLastCarriedPitch = 127;
// A quarter plus a sixteenth has no note type: it is written as a quarter tied to a sixteenth.
constexpr std::int32_t kQuarterAndSixteenth = kStepsPerQuarter + kStepsPerSixteenth;

constexpr std::string_view kNoteOpen = "<note>";
constexpr std::string_view kNoteClose = "</note>";
constexpr std::string_view kRestLine = "  <rest/>";
constexpr std::string_view kRestClose = "  </note>";
constexpr std::string_view kPitchOpen = "<pitch>";
constexpr std::string_view kPitchClose = "</pitch>";
constexpr std::string_view kSharpLine = "<alter>1</alter>";
constexpr std::string_view kTieStartLine = R"(<tie type="start"/>)";
constexpr std::string_view kTieStopLine = R"(<tie type="stop"/>)";
constexpr std::string_view kNotationsOpen = "      <notations>";
constexpr std::string_view kTiedStartLine = R"(  <tied type="start"/>)";
constexpr std::string_view kTiedStopLine = R"(  <tied type="stop"/>)";
constexpr std::string_view kGraceLine = "<grace/>";
constexpr std::string_view kNotationsClose = "  </notations>";
constexpr std::string_view kMeasureClose = "</measure>";

// One line from its pieces, built with a single allocation.
std::string Line(std::initializer_list<std::string_view> pieces) {
    std::size_t size = 0;
    for (std::string_view piece : pieces) size += piece.size();
    std::string line;
    line.reserve(size);
    for (std::string_view piece : pieces) line.append(piece);
    return line;
}

std::string DurationLine(std::int32_t steps) {
    return Line({"<duration>", IntToStr(steps), "</duration>"});
}

std::string StaffLine(std::int32_t pitch) {
    return std::string(pitch < kTrebleStaffLowestPitch ? "  <staff>2</staff>"
                                                      : "  <staff>1</staff>");
}

class TScoreBody {
public:
    TScoreBody(TStrings& lines, std::int32_t barLength) : lines_(lines), barLength_(barLength) {}

    // One stored note's turn; nextStart is the Start of the stored note after it, if any.
    void PlaceNote(const TGarageInfo& stored, std::optional<std::int32_t> nextStart) {
        TGarageInfo note = stored;
        BarlineStep(note);
        DeferredRest();
        if (!note.Valid) return;
        GapRestOrBackup(note);
        CutAtBarline(note);
        WriteNoteElement(note);
        if (nextStart) GapAfterNote(note, *nextStart);
    }

    // Carried parts still owed after the last note get measures of their own, as many as
    // the longest of them needs.
    void FinalCarryOver() {
        // No rest follows the last note: the open measure already reaches its barline
        // through the first part of a note cut there, or a carried bar.
        while (AnyCarriedPartOwed())
            OpenNextMeasure(/*fillUpToBarline=*/false, /*withTypeLine=*/false);
    }

private:
    void Add(std::string_view line) { lines_.Add(line); }

    bool HasBarlines() const { return barLength_ > 0; }
    bool AnyCarriedPartOwed() const {
        for (std::int32_t k = kFirstCarriedPitch; k <= kLastCarriedPitch; ++k)
            if (CarriedLength[k] > 0) return true;
        return false;
    }
    std::int32_t MeasureStart() const {
        return CheckedMul(CheckedSub(MeasureNumber, 1), barLength_);
    }
    std::int32_t MeasureEnd() const { return CheckedMul(MeasureNumber, barLength_); }

    // A rest element. The form that the gap after a note writes at once carries a type line.
    void WriteRest(std::int32_t steps, bool withTypeLine = false) {
        Add(kNoteOpen);
        Add(kRestLine);
        Add(Line({"  <duration>", IntToStr(steps), "</duration>"}));
        if (withTypeLine) Add(NoteTypeText(steps));
        Add(kRestClose);
        Cursor = CheckedAdd(Cursor, steps);
    }

    void WriteBackup(std::int32_t steps) {
        Add(Line({"  <backup><duration>", IntToStr(steps), "</duration></backup>"}));
        Cursor = CheckedSub(Cursor, steps);
    }

    void WriteTiedNotations(std::string_view tied) {
        Add(kNotationsOpen);
        Add(tied);
        Add(kNotationsClose);
    }

    void WritePitchLines(std::string_view step, bool sharp, std::string_view octave) {
        Add(kPitchOpen);
        Add(Line({"<step>", step, "</step>"}));
        if (sharp) Add(kSharpLine);
        Add(Line({"<octave>", octave, "</octave>"}));
        Add(kPitchClose);
    }

    // The pitch as pasted: the step letter and octave digit of NoteName.
    void WriteNotePitchLines(const TGarageInfo& note) {
        if (note.NoteName.size() < 2) throw ERangeError();
        const std::string_view name = note.NoteName;
        WritePitchLines(name.substr(0, 1), note.SharpText != "0", name.substr(1, 1));
    }

    // Closes the open measure and opens the next one, which receives every carried part owed.
    void OpenNextMeasure(bool fillUpToBarline, bool withTypeLine) {
        if (HasBarlines()) {
            const std::int32_t barline = MeasureEnd();
            if (fillUpToBarline && Cursor < barline) WriteRest(barline - Cursor);
            // The next measure's time begins on its barline. A rest still owed lay wholly
            // before the barline, so the fill has written it.
            Cursor = barline;
            PendingRest = 0;
        }
        MeasureNumber = CheckedAdd(MeasureNumber, 1);
        Add(kMeasureClose);
        Add(Line({"<measure number=\"", IntToStr(MeasureNumber), "\">"}));
        for (std::int32_t k = kFirstCarriedPitch; k <= kLastCarriedPitch; ++k)
            if (CarriedLength[k] > 0) WriteCarriedNote(k, withTypeLine);
    }

    // The rest of a note cut at an earlier barline, tied back to what came before it, from
    // the barline of the measure just opened. More than a bar is written one bar now, tied on
    // to the rest, which stays owed to the next measure.
    void WriteCarriedNote(std::int32_t k, bool withTypeLine) {
        // Back to the barline, where the carried parts before this one began too.
        const std::int32_t pastBarline = CheckedSub(Cursor, MeasureStart());
        if (pastBarline > 0) WriteBackup(pastBarline);
        const std::string pitchText = NoteToXmlString(CheckedAdd(k, kPitchToMidiNote));
        if (pitchText.size() != 3) throw ERangeError();
        const std::string_view text = pitchText;
        const std::int32_t owed = CarriedLength[k];
        const bool goesOn = owed > barLength_;
        const std::int32_t length = goesOn ? barLength_ : owed;
        Add(kNoteOpen);
        WritePitchLines(text.substr(0, 1), text[2] != '0', text.substr(1, 1));
        Add(DurationLine(length));
        Add(kTieStopLine);
        if (goesOn) Add(kTieStartLine);
        if (withTypeLine) Add(NoteTypeText(length));
        Add(StaffLine(k));
        Add(kNotationsOpen);
        Add(kTiedStopLine);
        if (goesOn) Add(kTiedStartLine);
        Add(kNotationsClose);
        Add(kNoteClose);
        Cursor = CheckedAdd(Cursor, length);
        CarriedLength[k] = goesOn ? owed - length : -1;
    }

    void BarlineStep(const TGarageInfo& note) {
        while (note.PositionBar > MeasureNumber ||
               (note.Valid && HasBarlines() && note.Start >= MeasureEnd()))
            OpenNextMeasure(/*fillUpToBarline=*/true, /*withTypeLine=*/true);
    }

    void DeferredRest() {
        if (PendingRest > 0) {
            WriteRest(PendingRest);
            PendingRest = 0;
        }
    }

    // Brings Cursor to the note's start. A note that starts before the open measure is
    // moved to the measure's start first, keeping what of it lies after there, or all of it
    // when nothing does; from then on its Start and Stop are those of the moved note.
    void GapRestOrBackup(TGarageInfo& note) {
        if (HasBarlines() && note.Start < MeasureStart()) {
            const std::int32_t start = MeasureStart();
            if (note.Stop > start) note.Length = CheckedSub(note.Stop, start);
            note.Start = start;
            note.Stop = CheckedAdd(start, note.Length);
        }
        if (note.Start > Cursor)
            WriteRest(note.Start - Cursor);
        else if (note.Start < Cursor)
            WriteBackup(Cursor - note.Start);
    }

    // A note that ends after the first barline after its start keeps the part up to that
    // barline; the rest is owed to the next measure. Raises EDivByZero with no barline.
    void CutAtBarline(TGarageInfo& note) {
        const std::int32_t start = note.Start;
        const std::int32_t barline =
            CheckedMul(CheckedAdd(CheckedDiv(start, barLength_), 1), barLength_);
        if (barline < note.Stop) {
            const std::int32_t firstPart = CheckedSub(barLength_, CheckedMod(start, barLength_));
            CarriedLength[CheckedIndex(note.Pitch, 0, kPitchNumberCount - 1)] =
                CheckedSub(note.Length, firstPart);
            note.Length = firstPart;
            note.TieStart = true;
        }
    }

    void WriteNoteElement(const TGarageInfo& note) {
        Add(kNoteOpen);
        if (note.Length == 0 && !note.TieStart) {
            // A note of no length takes no time: a grace note, which has no duration.
            Add(kGraceLine);
            WriteNotePitchLines(note);
            Add(NoteTypeText(0));
            Add(StaffLine(note.Pitch));
            Add(kNoteClose);
            return;
        }
        WriteNotePitchLines(note);
        if (note.TieStart) {
            Add(DurationLine(note.Length));
            Cursor = CheckedAdd(Cursor, note.Length);
            Add(kTieStartLine);
            Add(NoteTypeText(note.Length));
            Add(StaffLine(note.Pitch));
            WriteTiedNotations(kTiedStartLine);
        } else if (std::string type = NoteTypeText(note.Length);
                   !type.empty() || note.Length != kQuarterAndSixteenth) {
            // An uncut note too long for any type keeps its duration with an empty type line.
            Add(DurationLine(note.Length));
            Cursor = CheckedAdd(Cursor, note.Length);
            Add(std::move(type));
            Add(StaffLine(note.Pitch));
        } else {
            Add(DurationLine(kStepsPerQuarter));
            Add(kTieStartLine);
            Add(NoteTypeText(kStepsPerQuarter));
            Add(StaffLine(note.Pitch));
            WriteTiedNotations(kTiedStartLine);
            Add(kNoteClose);
            Add(kNoteOpen);
            WriteNotePitchLines(note);
            Add(DurationLine(kStepsPerSixteenth));
            Add(kTieStopLine);
            Add(NoteTypeText(kStepsPerSixteenth));
            Add(StaffLine(note.Pitch));
            WriteTiedNotations(kTiedStopLine);
            Cursor = CheckedAdd(Cursor, kQuarterAndSixteenth);
        }
        Add(kNoteClose);
    }

    void GapAfterNote(const TGarageInfo& note, std::int32_t nextStart) {
        if (nextStart <= note.Stop) return;
        const std::int32_t barline = MeasureEnd();
        if (nextStart < barline) {
            PendingRest = nextStart - note.Stop;
        } else if (HasBarlines() && Cursor < barline) {
            // The part of the gap in the open measure now; the part after the barline
            // follows the next note's barline step.
            WriteRest(barline - Cursor, /*withTypeLine=*/true);
        }
    }

    TStrings& lines_;
    const std::int32_t barLength_;

    std::int32_t MeasureNumber = 1;  // the open measure; the header opens measure 1
    std::int32_t Cursor = 0;         // where the next element begins, in steps
    std::int32_t PendingRest = 0;    // a rest owed before the next note
    // By pitch number: the length still owed by a note cut at a barline; -1 once written.
    std::array<std::int32_t, kPitchNumberCount> CarriedLength{};
};

}  // namespace

void WriteScoreBody(TStrings& lines, std::span<const TGarageInfo> allNotes, std::int32_t beats) {
    if (beats < 0) throw ERangeError();
    // The beat is a quarter note.
    TScoreBody body(lines, CheckedMul(beats, kStepsPerQuarter));
    for (std::size_t i = 0; i < allNotes.size(); ++i) {
        const bool last = i + 1 == allNotes.size();
        body.PlaceNote(allNotes[i], last ? std::nullopt : std::optional(allNotes[i + 1].Start));
    }
    body.FinalCarryOver();
}
