#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "convert/score_body.h"
#include "convert/score_header.h"
#include "platform/controls.h"
#include "platform/errors.h"
#include "tests/support/test_support.h"

namespace {

using Lines = std::vector<std::string>;

constexpr int HeaderLineCount = 90;
constexpr int ClosingLineCount = 3;

// A stored note as the conversion leaves it: the pasted pitch name ("C3", "E#3"), Start and
// Length in steps, and the pasted bar (0: the bar that holds Start, as pasted in bar order).
struct TNoteSpec {
    const char* pasted;
    int start;
    int length;
    int bar = 0;
};

TGarageInfo StoredNote(const TNoteSpec& spec, int beats) {
    const std::string_view pasted = spec.pasted;
    const bool sharp = pasted.size() == 3;
    const int octave = pasted.back() - '0';
    constexpr std::string_view letters = "C D EF G A B";  // letter values by position
    TGarageInfo note;
    note.NoteName = std::string(1, pasted[0]) + std::to_string(octave + 1);
    note.SharpText = sharp ? "1" : "0";
    note.Pitch = static_cast<int>(letters.find(pasted[0])) + 12 * (octave + 1) + (sharp ? 1 : 0);
    note.Start = spec.start;
    note.Length = spec.length;
    note.Stop = spec.start + spec.length;
    note.PositionBar = spec.bar != 0 ? spec.bar : spec.start / (beats * 12) + 1;
    note.Valid = true;
    return note;
}

std::vector<TGarageInfo> StoredNotes(const std::vector<TNoteSpec>& specs, int beats) {
    std::vector<TGarageInfo> notes;
    for (const TNoteSpec& spec : specs) notes.push_back(StoredNote(spec, beats));
    return notes;
}

// The whole score of the notes: header, body and closing.
TStrings Score(const std::vector<TGarageInfo>& notes, int beats) {
    TMemo memo;
    AddScoreHeader(memo);
    WriteScoreBody(memo.Lines, notes, beats);
    AddScoreClosing(memo.Lines);
    return memo.Lines;
}

// The body lines of the notes' score, after checking the whole score against MusicXML 3.0.
Lines Body(const std::vector<TNoteSpec>& specs, int beats) {
    const TStrings score = Score(StoredNotes(specs, beats), beats);
    EXPECT_EQ(ValidateScore(score), "");
    const Lines& all = score.Lines();
    return Lines(all.begin() + HeaderLineCount, all.end() - ClosingLineCount);
}

// A block of lines as written in the score, one per text line.
Lines Block(std::string_view text) {
    if (!text.empty() && text.front() == '\n') text.remove_prefix(1);
    Lines lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        lines.emplace_back(text.substr(0, end));
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

Lines Join(std::initializer_list<Lines> blocks) {
    Lines all;
    for (const Lines& block : blocks) all.insert(all.end(), block.begin(), block.end());
    return all;
}

const std::string Sixteenth = "<voice>1</voice><type>16th</type>";
const std::string SixteenthTriplet =
    Sixteenth +
    "<time-modification><actual-notes>3</actual-notes><normal-notes>2</normal-notes>"
    "</time-modification>";
const std::string Eighth = "<voice>1</voice><type>eighth</type>";
const std::string Quarter = "<voice>1</voice><type>quarter</type>";
const std::string Half = "<voice>1</voice><type>half</type>";
const std::string Whole = "<voice>1</voice><type>whole</type>";

Lines Rest(int steps) {
    return {"<note>", "  <rest/>", "  <duration>" + std::to_string(steps) + "</duration>",
            "  </note>"};
}

// The rest written right after a note, up to the barline: it carries a type line.
Lines TypedRest(int steps, const std::string& type) {
    return {"<note>", "  <rest/>", "  <duration>" + std::to_string(steps) + "</duration>",
            type, "  </note>"};
}

Lines Backup(int steps) {
    return {"  <backup><duration>" + std::to_string(steps) + "</duration></backup>"};
}

Lines Barline(int nextMeasure) {
    return {"</measure>", "<measure number=\"" + std::to_string(nextMeasure) + "\">"};
}

Lines Pitch(const std::string& step, bool sharp, int octave) {
    Lines lines = {"<pitch>", "<step>" + step + "</step>"};
    if (sharp) lines.push_back("<alter>1</alter>");
    lines.push_back("<octave>" + std::to_string(octave) + "</octave>");
    lines.push_back("</pitch>");
    return lines;
}

Lines Note(const std::string& step, int octave, int steps, const std::string& type,
           int staff = 1) {
    return Join({{"<note>"},
                 Pitch(step, false, octave),
                 {"<duration>" + std::to_string(steps) + "</duration>", type,
                  "  <staff>" + std::to_string(staff) + "</staff>", "</note>"}});
}

Lines CutNote(const std::string& step, int octave, int steps, const std::string& type,
              int staff = 1) {
    return Join({{"<note>"},
                 Pitch(step, false, octave),
                 {"<duration>" + std::to_string(steps) + "</duration>",
                  R"(<tie type="start"/>)", type,
                  "  <staff>" + std::to_string(staff) + "</staff>", "      <notations>",
                  R"(  <tied type="start"/>)", "  </notations>", "</note>"}});
}

// A carried part: tied back, and also tied on when more of the note follows in the next
// measure; with its type line when written at a barline, without one after the last note.
Lines CarriedPart(const std::string& step, bool sharp, int octave, int steps,
                  const std::string* type, bool goesOn, int staff = 1) {
    Lines lines = Join({{"<note>"},
                        Pitch(step, sharp, octave),
                        {"<duration>" + std::to_string(steps) + "</duration>",
                         R"(<tie type="stop"/>)"}});
    if (goesOn) lines.push_back(R"(<tie type="start"/>)");
    if (type) lines.push_back(*type);
    lines.push_back("  <staff>" + std::to_string(staff) + "</staff>");
    lines.push_back("      <notations>");
    lines.push_back(R"(  <tied type="stop"/>)");
    if (goesOn) lines.push_back(R"(  <tied type="start"/>)");
    lines.push_back("  </notations>");
    lines.push_back("</note>");
    return lines;
}

Lines Carried(const std::string& step, bool sharp, int octave, int steps,
              const std::string& type, int staff = 1) {
    return CarriedPart(step, sharp, octave, steps, &type, false, staff);
}

// A bar of a carried part that goes on into the next measure.
Lines CarriedBar(const std::string& step, int octave, int steps, const std::string& type) {
    return CarriedPart(step, false, octave, steps, &type, true);
}

Lines FinalCarried(const std::string& step, int octave, int steps, int staff = 1) {
    return CarriedPart(step, false, octave, steps, nullptr, false, staff);
}

Lines FinalCarriedBar(const std::string& step, int octave, int steps) {
    return CarriedPart(step, false, octave, steps, nullptr, true);
}

// A note of no length: a grace note, with no duration.
Lines Grace(const std::string& step, int octave, int staff = 1) {
    return Join({{"<note>", "<grace/>"},
                 Pitch(step, false, octave),
                 {Sixteenth, "  <staff>" + std::to_string(staff) + "</staff>", "</note>"}});
}

TEST(ScoreBody, NoNotesWriteNothing) {
    EXPECT_EQ(Body({}, 0), Lines{});
    EXPECT_EQ(Body({}, 4), Lines{});
}

// C3 and E3 together for a beat, then G3 from beat 4 for two beats, across the barline.
TEST(ScoreBody, ChordThenGapThenCutLastNote) {
    const Lines expected = Block(R"(
<note>
<pitch>
<step>C</step>
<octave>4</octave>
</pitch>
<duration>12</duration>
<voice>1</voice><type>quarter</type>
  <staff>1</staff>
</note>
  <backup><duration>12</duration></backup>
<note>
<pitch>
<step>E</step>
<octave>4</octave>
</pitch>
<duration>12</duration>
<voice>1</voice><type>quarter</type>
  <staff>1</staff>
</note>
<note>
  <rest/>
  <duration>24</duration>
  </note>
<note>
<pitch>
<step>G</step>
<octave>4</octave>
</pitch>
<duration>12</duration>
<tie type="start"/>
<voice>1</voice><type>quarter</type>
  <staff>1</staff>
      <notations>
  <tied type="start"/>
  </notations>
</note>
</measure>
<measure number="2">
<note>
<pitch>
<step>G</step>
<octave>4</octave>
</pitch>
<duration>12</duration>
<tie type="stop"/>
  <staff>1</staff>
      <notations>
  <tied type="stop"/>
  </notations>
</note>)");
    EXPECT_EQ(Body({{"C3", 0, 12}, {"E3", 0, 12}, {"G3", 36, 24}}, 4), expected);
}

// A chord of C3, E3 and G3 from beat 4 for two beats; with A3 at bar 2 beat 2 the carried
// parts open measure 2 before it, without A3 they make the final measure.
TEST(ScoreBody, ChordHeldOverTheBarline) {
    const Lines firstParts = Block(R"(
<note>
  <rest/>
  <duration>36</duration>
  </note>
<note>
<pitch>
<step>C</step>
<octave>4</octave>
</pitch>
<duration>12</duration>
<tie type="start"/>
<voice>1</voice><type>quarter</type>
  <staff>1</staff>
      <notations>
  <tied type="start"/>
  </notations>
</note>
  <backup><duration>12</duration></backup>
<note>
<pitch>
<step>E</step>
<octave>4</octave>
</pitch>
<duration>12</duration>
<tie type="start"/>
<voice>1</voice><type>quarter</type>
  <staff>1</staff>
      <notations>
  <tied type="start"/>
  </notations>
</note>
  <backup><duration>12</duration></backup>
<note>
<pitch>
<step>G</step>
<octave>4</octave>
</pitch>
<duration>12</duration>
<tie type="start"/>
<voice>1</voice><type>quarter</type>
  <staff>1</staff>
      <notations>
  <tied type="start"/>
  </notations>
</note>
</measure>
<measure number="2">)");
    const Lines carriedParts = Block(R"(
<note>
<pitch>
<step>C</step>
<octave>4</octave>
</pitch>
<duration>12</duration>
<tie type="stop"/>
<voice>1</voice><type>quarter</type>
  <staff>1</staff>
      <notations>
  <tied type="stop"/>
  </notations>
</note>
  <backup><duration>12</duration></backup>
<note>
<pitch>
<step>E</step>
<octave>4</octave>
</pitch>
<duration>12</duration>
<tie type="stop"/>
<voice>1</voice><type>quarter</type>
  <staff>1</staff>
      <notations>
  <tied type="stop"/>
  </notations>
</note>
  <backup><duration>12</duration></backup>
<note>
<pitch>
<step>G</step>
<octave>4</octave>
</pitch>
<duration>12</duration>
<tie type="stop"/>
<voice>1</voice><type>quarter</type>
  <staff>1</staff>
      <notations>
  <tied type="stop"/>
  </notations>
</note>)");
    const Lines a3 = Block(R"(
<note>
<pitch>
<step>A</step>
<octave>4</octave>
</pitch>
<duration>12</duration>
<voice>1</voice><type>quarter</type>
  <staff>1</staff>
</note>)");
    const std::vector<TNoteSpec> chord = {{"C3", 36, 24}, {"E3", 36, 24}, {"G3", 36, 24}};
    std::vector<TNoteSpec> withA3 = chord;
    withA3.push_back({"A3", 60, 12});
    EXPECT_EQ(Body(withA3, 4), Join({firstParts, carriedParts, a3}));

    // The final measure: the same carried parts less their type lines.
    Lines carriedFinal;
    for (const std::string& line : carriedParts)
        if (line != Quarter) carriedFinal.push_back(line);
    EXPECT_EQ(Body(chord, 4), Join({firstParts, carriedFinal}));
}

TEST(ScoreBody, QuarterPlusSixteenthIsAQuarterTiedToASixteenth) {
    const Lines expected = Block(R"(
<note>
<pitch>
<step>F</step>
<alter>1</alter>
<octave>3</octave>
</pitch>
<duration>12</duration>
<tie type="start"/>
<voice>1</voice><type>quarter</type>
  <staff>2</staff>
      <notations>
  <tied type="start"/>
  </notations>
</note>
<note>
<pitch>
<step>F</step>
<alter>1</alter>
<octave>3</octave>
</pitch>
<duration>3</duration>
<tie type="stop"/>
<voice>1</voice><type>16th</type>
  <staff>2</staff>
      <notations>
  <tied type="stop"/>
  </notations>
</note>)");
    // F#2 then a note right after its 15 steps: Cursor moved by 15, so no rest or backup.
    EXPECT_EQ(Body({{"F#2", 0, 15}, {"C3", 15, 3}}, 4),
              Join({expected, Note("C", 4, 3, Sixteenth)}));
}

TEST(ScoreBody, StaffFollowsThePitchNumberForNotesAndCarriedParts) {
    const struct {
        const char* pasted;
        std::string step;
        bool sharp;
        int octave;
        int staff;
    } cases[] = {
        {"B2", "B", false, 3, 2},  // pitch number 47
        {"C3", "C", false, 4, 1},  // 48
        {"A#2", "A", true, 3, 2},  // 46
        {"C#3", "C", true, 4, 1},  // 49
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        const std::string staff = "  <staff>" + std::to_string(c.staff) + "</staff>";
        // Cut at 48, and the carried part written before the note of bar 2.
        const Lines expected = Join({
            Rest(36),
            {"<note>"},
            Pitch(c.step, c.sharp, c.octave),
            {"<duration>12</duration>", R"(<tie type="start"/>)", Quarter, staff,
             "      <notations>", R"(  <tied type="start"/>)", "  </notations>", "</note>"},
            Barline(2),
            {"<note>"},
            Pitch(c.step, c.sharp, c.octave),
            {"<duration>6</duration>", R"(<tie type="stop"/>)", Eighth, staff,
             "      <notations>", R"(  <tied type="stop"/>)", "  </notations>", "</note>"},
            Rest(6),
            Note("D", 5, 12, Quarter),
        });
        EXPECT_EQ(Body({{c.pasted, 36, 18}, {"D4", 60, 12}}, 4), expected);
    }
}

// The first part keeps the pasted spelling; the carried part is spelled from the pitch number.
TEST(ScoreBody, CarriedESharpAndBSharpAreSpelledFromThePitchNumber) {
    const struct {
        const char* pasted;
        std::string carriedStep;
        int carriedOctave;
    } cases[] = {{"E#3", "F", 4}, {"B#3", "C", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        const Lines expected = Join({
            {"<note>"},
            Pitch(std::string(1, c.pasted[0]), true, 4),
            {"<duration>48</duration>", R"(<tie type="start"/>)", Whole, "  <staff>1</staff>",
             "      <notations>", R"(  <tied type="start"/>)", "  </notations>", "</note>"},
            Barline(2),
            FinalCarried(c.carriedStep, c.carriedOctave, 12),
        });
        EXPECT_EQ(Body({{c.pasted, 0, 60}}, 4), expected);
    }
}

TEST(ScoreBody, CutAtTheFirstBarlineOnly) {
    struct Case {
        const char* what;
        int beats;
        std::vector<TNoteSpec> notes;
        Lines expected;
    };
    const Case cases[] = {
        {"ends on the barline: no cut", 4, {{"C3", 24, 24}}, Join({Rest(24), Note("C", 4, 24, Half)})},
        {"the same note in a bar of 36 steps", 3, {{"C3", 24, 24}},
         Join({Rest(24), CutNote("C", 4, 12, Quarter), Barline(2), FinalCarried("C", 4, 12)})},
        {"first part of 15 steps: empty type line", 4, {{"C3", 33, 27}},
         Join({Rest(33), CutNote("C", 4, 15, ""), Barline(2), FinalCarried("C", 4, 12)})},
        {"carried part of 15 steps: one note, empty type line", 4,
         {{"C3", 36, 27}, {"D3", 63, 12}},
         Join({Rest(36), CutNote("C", 4, 12, Quarter), Barline(2), Carried("C", false, 4, 15, ""),
               Note("D", 4, 12, Quarter)})},
        {"starts on a barline, over two barlines: the carried part a bar at a time", 4,
         {{"C3", 48, 130, 2}, {"D3", 96, 12, 3}},
         Join({Rest(48), Barline(2), CutNote("C", 4, 48, Whole), Barline(3),
               CarriedBar("C", 4, 48, Whole), Backup(48), Note("D", 4, 12, Quarter),
               Barline(4), FinalCarried("C", 4, 34)})},
        {"two cuts of one pitch before the barline: the later one is carried", 4,
         {{"C3", 24, 36}, {"C3", 36, 20}, {"D3", 60, 12}},
         Join({Rest(24), CutNote("C", 4, 24, Half), Backup(12), CutNote("C", 4, 12, Quarter),
               Barline(2), Carried("C", false, 4, 8, Eighth), Rest(4),
               Note("D", 4, 12, Quarter)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Body(c.notes, c.beats), c.expected);
    }
}

TEST(ScoreBody, UncutNoteTooLongForATypeKeepsItsDuration) {
    // Bars of 60 steps: 55 steps fit in the bar and no note type covers them.
    EXPECT_EQ(Body({{"C3", 0, 55}, {"D3", 55, 5}}, 5),
              Join({Note("C", 4, 55, ""), Note("D", 4, 5, Sixteenth)}));
}

TEST(ScoreBody, ZeroLengthNoteIsAGraceNoteThatTakesNoTime) {
    EXPECT_EQ(Body({{"C3", 12, 0}, {"D3", 12, 12}}, 4),
              Join({Rest(12), Grace("C", 4), Note("D", 4, 12, Quarter)}));
    // On the barline after a note, and on the last step of a bar, as the last note.
    EXPECT_EQ(Body({{"C3", 0, 48}, {"B2", 48, 0}}, 4),
              Join({Note("C", 4, 48, Whole), Barline(2), Grace("B", 3, 2)}));
    EXPECT_EQ(Body({{"C3", 0, 12}, {"D3", 47, 0}}, 4),
              Join({Note("C", 4, 12, Quarter), Rest(35), Grace("D", 4)}));
}

TEST(ScoreBody, LaterBarsAreOpenedInTurnAndFilledWithRests) {
    // C3 is cut into measure 2, which gets its carried part and then a rest to the barline;
    // measure 3 is empty; D3 stands on beat 2 of bar 4.
    EXPECT_EQ(Body({{"C3", 36, 24}, {"D3", 156, 12}}, 4),
              Join({Rest(36), CutNote("C", 4, 12, Quarter), Barline(2),
                    Carried("C", false, 4, 12, Quarter), Rest(36), Barline(3), Rest(48),
                    Barline(4), Rest(12), Note("D", 4, 12, Quarter)}));
}

TEST(ScoreBody, GapAcrossBarlinesIsWrittenOnceMeasureByMeasure) {
    // The part up to the barline right after the note (with its type), a whole bar, then
    // the part before the next note in its own bar.
    EXPECT_EQ(Body({{"C3", 0, 12}, {"D3", 108, 12}}, 4),
              Join({Note("C", 4, 12, Quarter), TypedRest(36, Half + "<dot/>"), Barline(2),
                    Rest(48), Barline(3), Rest(12), Note("D", 4, 12, Quarter)}));
    // In bars of one beat the gap after the note is the rest of its bar.
    EXPECT_EQ(Body({{"C3", 0, 3}, {"D3", 30, 3}}, 1),
              Join({Note("C", 4, 3, Sixteenth), TypedRest(9, Eighth + "<dot/>"), Barline(2),
                    Rest(12), Barline(3), Rest(6), Note("D", 4, 3, Sixteenth)}));
}

TEST(ScoreBody, CarriedPartsStartOnTheirBarline) {
    // C3 is cut at 48; E3 is a shorter note of the same chord, so the gap after it to G3
    // is written up to the barline, and C3's carried part still starts on it.
    EXPECT_EQ(Body({{"C3", 36, 24}, {"E3", 36, 4}, {"G3", 60, 12}}, 4),
              Join({Rest(36), CutNote("C", 4, 12, Quarter), Backup(12),
                    Note("E", 4, 4, SixteenthTriplet),
                    TypedRest(8, Eighth), Barline(2), Carried("C", false, 4, 12, Quarter),
                    Note("G", 4, 12, Quarter)}));
    // The same without G3: no rest after the last note, and the carried part on the barline.
    EXPECT_EQ(Body({{"C3", 36, 24}, {"E3", 36, 5}}, 4),
              Join({Rest(36), CutNote("C", 4, 12, Quarter), Backup(12),
                    Note("E", 4, 5, Sixteenth), Barline(2), FinalCarried("C", 4, 12)}));
}

TEST(ScoreBody, CarriedPartLongerThanABarIsWrittenABarAtATime) {
    // E3 from beat 4 of bar 1 for two bars: a whole bar in measure 2, tied on, and the last
    // 36 steps in measure 3, where D3 follows it at once.
    EXPECT_EQ(Body({{"E3", 36, 96}, {"D3", 132, 12}}, 4),
              Join({Rest(36), CutNote("E", 4, 12, Quarter), Barline(2),
                    CarriedBar("E", 4, 48, Whole), Barline(3),
                    Carried("E", false, 4, 36, Half + "<dot/>"), Note("D", 4, 12, Quarter)}));
    // A note in measure 3 backs up over the bar of the carried part; what is still owed
    // after the last note gets a measure of its own.
    EXPECT_EQ(Body({{"C3", 0, 148}, {"D3", 96, 12}}, 4),
              Join({CutNote("C", 4, 48, Whole), Barline(2), CarriedBar("C", 4, 48, Whole),
                    Barline(3), CarriedBar("C", 4, 48, Whole), Backup(48),
                    Note("D", 4, 12, Quarter), Barline(4), FinalCarried("C", 4, 4)}));
    // Parts of different lengths all start on the barline; the longer one goes on alone.
    EXPECT_EQ(Body({{"C3", 36, 72}, {"E3", 36, 24}, {"G3", 72, 12}}, 4),
              Join({Rest(36), CutNote("C", 4, 12, Quarter), Backup(12),
                    CutNote("E", 4, 12, Quarter), Barline(2), CarriedBar("C", 4, 48, Whole),
                    Backup(48), Carried("E", false, 4, 12, Quarter), Rest(12),
                    Note("G", 4, 12, Quarter), Barline(3), FinalCarried("C", 4, 12)}));
    // After the last note: as many measures as the part needs, without type lines.
    EXPECT_EQ(Body({{"C3", 0, 170}}, 4),
              Join({CutNote("C", 4, 48, Whole), Barline(2), FinalCarriedBar("C", 4, 48),
                    Barline(3), FinalCarriedBar("C", 4, 48), Barline(4),
                    FinalCarried("C", 4, 26)}));
}

TEST(ScoreBody, NoteBeforeTheOpenMeasureBeginsAtItsStart) {
    struct Case {
        const char* what;
        std::vector<TNoteSpec> notes;
        Lines expected;
    };
    const Case cases[] = {
        {"bar 1 after bar 2: backs up to the measure's start, shortened",
         {{"C3", 48, 12}, {"D3", 0, 60, 1}},
         Join({Rest(48), Barline(2), Note("C", 4, 12, Quarter), Backup(12),
               Note("D", 4, 12, Quarter)})},
        {"before step 0 (division 0)", {{"C3", -3, 12, 1}}, Note("C", 4, 9, Eighth + "<dot/>")},
        {"wholly before the measure: keeps its whole length, and the gap runs from its end",
         {{"C3", 48, 12}, {"D3", 0, 12, 1}, {"E3", 72, 12, 2}},
         Join({Rest(48), Barline(2), Note("C", 4, 12, Quarter), Backup(12),
               Note("D", 4, 12, Quarter), Rest(12), Note("E", 4, 12, Quarter)})},
        {"wholly before the measure, longer than the rest of it: cut at its barline",
         {{"C3", 96, 12}, {"D3", 0, 60, 1}},
         Join({Rest(48), Barline(2), Rest(48), Barline(3), Note("C", 4, 12, Quarter),
               Backup(12), CutNote("D", 4, 48, Whole), Barline(4), FinalCarried("D", 4, 12)})},
        {"beat 0 of bar 2 lies in bar 1: the gap before it is written once",
         {{"C3", 0, 12}, {"D3", 36, 24, 2}},
         Join({Note("C", 4, 12, Quarter), Rest(36), Barline(2), Note("D", 4, 12, Quarter)})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Body(c.notes, 4), c.expected);
    }
}

TEST(ScoreBody, NoteBeyondItsBarOpensTheMeasuresUpToIt) {
    // Bar 1 with a division number far beyond its beat: Start 60 lies in bar 2.
    EXPECT_EQ(Body({{"C3", 0, 12}, {"D3", 60, 12, 1}}, 4),
              Join({Note("C", 4, 12, Quarter), TypedRest(36, Half + "<dot/>"), Barline(2),
                    Rest(12), Note("D", 4, 12, Quarter)}));
}

// With no barline the first note's cut fails; what the steps before it wrote stays.
TEST(ScoreBody, NoBarlineStopsAtTheFirstCut) {
    const struct {
        const char* what;
        TNoteSpec note;
        Lines written;
    } cases[] = {
        {"bar 2, before step 0", {"C3", -12, 12, 2}, Join({Barline(2), Backup(12)})},
        {"bar 1, after step 0", {"C3", 3, 12, 1}, Rest(3)},
        {"at step 0", {"C3", 0, 12, 1}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TGarageInfo note = StoredNote(c.note, 1);
        const TGarageInfo notes[] = {note, note};
        TStrings lines;
        EXPECT_THROW(WriteScoreBody(lines, notes, 0), EDivByZero);
        EXPECT_EQ(lines.Lines(), c.written);
    }
}

TEST(ScoreBody, NegativeBeatsAreRefused) {
    TStrings lines;
    EXPECT_THROW(WriteScoreBody(lines, {}, -1), ERangeError);
    EXPECT_EQ(lines.Count(), 0);
}

}  // namespace
