/*
 * Tests how pasted note lines become a MusicXML score, a step table, a MIDI file and a status
 * text. Each test pastes text into a headless window and calls GarageConvert with the window's
 * targets. It then reads back the memos, the status bar, the shared conversion state and the files
 * under a temporary home. The helpers turn the step table and a MIDI file, as midicsv prints it,
 * into sorted event lists so both can be compared with one expected list. The scoped classes lower
 * capabilities, the umask or the file size limit so that the failure paths can be reached, and
 * restore them when they go out of scope.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <linux/capability.h>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <tuple>
#include <unistd.h>
#include <vector>

#include "convert/conversion.h"
#include "tests/support/headless_window.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;

namespace {

// The whole score of a paste without a single valid note.
constexpr const char* EmptyScore = R"score(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.0 Partwise//EN" "http://www.musicxml.org/dtds/partwise.dtd">
<score-partwise>
  <work>
    <work-title>Notes from Garageband</work-title>
  </work>
  <identification>
    <encoding>
      <software>Staffwright</software>
      <encoding-date>2016-03-08</encoding-date>
      <supports element="accidental" type="yes"/>
      <supports element="beam" type="yes"/>
      <supports element="print" attribute="new-page" type="yes" value="yes"/>
      <supports element="print" attribute="new-system" type="yes" value="yes"/>
      <supports element="stem" type="yes"/>
    </encoding>
  </identification>
<defaults>
<scaling>
<millimeters>7.05556</millimeters>
<tenths>40</tenths>
</scaling>
<page-layout>
<page-height>1683.36</page-height>
<page-width>1190.88</page-width>
<page-margins type="even">
<left-margin>56.6929</left-margin>
<right-margin>56.6929</right-margin>
<top-margin>56.6929</top-margin>
<bottom-margin>113.386</bottom-margin>
</page-margins>
<page-margins type="odd">
<left-margin>56.6929</left-margin>
<right-margin>56.6929</right-margin>
<top-margin>56.6929</top-margin>
<bottom-margin>113.386</bottom-margin>
</page-margins>
</page-layout>
<word-font font-family="FreeSerif" font-size="10"/>
<lyric-font font-family="FreeSerif" font-size="11"/>
</defaults>
<credit page="1">
<credit-words default-x="595.44" default-y="1626.67" justify="center" valign="top" font-size="24">Staffwright</credit-words>
</credit>
<part-list>
<score-part id="P1">
<part-name>Notes</part-name>
<part-abbreviation>N.</part-abbreviation>
<score-instrument id="P1-I1">
<instrument-name>Notes</instrument-name>
</score-instrument>
<midi-device id="P1-I1" port="1"></midi-device>
<midi-instrument id="P1-I1">
<midi-channel>1</midi-channel>
<midi-program>1</midi-program>
<volume>80</volume>
<pan>0</pan>
</midi-instrument>
</score-part>
</part-list>
<part id="P1">
<measure number="1" width="279.75">
<print>
<system-layout>
<system-margins>
<left-margin>0.00</left-margin>
<right-margin>-0.00</right-margin>
</system-margins>
<top-system-distance>170.00</top-system-distance>
</system-layout>
</print>
<attributes>
<divisions>12</divisions>
<key>
<fifths>0</fifths>
</key>
<time>
<beats>4</beats>
<beat-type>4</beat-type>
</time>
<staves>2</staves>
<clef number="1">
<sign>G</sign>
<line>2</line>
</clef>
<clef number="2">
<sign>F</sign>
<line>4</line>
</clef>
</attributes>
</measure>
</part>
</score-partwise>)score";

// Count of score lines up to and including "</attributes>". An abandoned conversion leaves exactly
// this many lines. The note-free score adds three closing lines (measure, part, score-partwise),
// which gives 93.
constexpr int HeaderLineCount = 90;
// SetUp writes this text before every test. If it is still there after a conversion, the
// conversion stopped before it set the status.
constexpr const char* StatusBeforeClick = "status before the click";

// A pasted note line: position (bar, beat, division, ticks), pitch name, length (bars,
// beats, divisions, ticks).
std::string NoteLine(int bar, int beat, int division, int ticks, const std::string& pitch,
                     int lengthBars, int lengthBeats, int lengthDivisions, int lengthTicks) {
    // For example, NoteLine(1, 1, 1, 1, "C3", 0, 1, 0, 0) gives "1 1 1 1 Note 1 C3 80 0 1 0 0".
    // The "Note 1" keyword pair and the 80 are fixed for every line.
    std::ostringstream line;
    line << bar << ' ' << beat << ' ' << division << ' ' << ticks << " Note 1 " << pitch
         << " 80 " << lengthBars << ' ' << lengthBeats << ' ' << lengthDivisions << ' '
         << lengthTicks;
    return line.str();
}

// Puts the separator only between lines, never after the last one: {"a", "b"} becomes "a\nb", and
// an empty vector becomes "".
std::string JoinLines(const std::vector<std::string>& lines, const char* lineEnd = "\n") {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) text += lineEnd;
        text += lines[i];
    }
    return text;
}

// One event of the step table or of a MIDI file: (step or tick, on, note number).
using TEvent = std::tuple<int, bool, int>;

// Flattens each used step's on and off sets into events. Sorting makes the result independent of
// the order in which ForEach visits steps and notes.
std::vector<TEvent> StepTableEvents(const TStepTable& table) {
    std::vector<TEvent> events;
    table.ForEachUsedStep([&](std::int32_t step) {
        table[step].NotesOn.ForEach([&](int note) { events.emplace_back(step, true, note); });
        table[step].NotesOff.ForEach([&](int note) { events.emplace_back(step, false, note); });
    });
    std::sort(events.begin(), events.end());
    return events;
}

// Splits a midicsv row on commas and trims leading spaces only. For example, "2, 480, Note_on_c,
// 0, 60, 80" gives time in field 1, the record type in field 2, the note in field 4 and the
// velocity in field 5.
std::vector<std::string> CsvFields(const std::string& row) {
    std::vector<std::string> fields;
    std::istringstream in(row);
    for (std::string field; std::getline(in, field, ',');) {
        field.erase(0, field.find_first_not_of(' '));
        fields.push_back(field);
    }
    return fields;
}

// The note events of a MIDI file as midicsv reads them, each at its nearest step: the
// writer moves events by a few ticks to part repeated notes. A note-on of velocity 0 counts
// as a note-off.
std::vector<TEvent> MidiNoteEvents(const std::string& path) {
    // With a quarter note at 12 steps (see the tests below), 40 ticks per step puts a beat at 480
    // ticks.
    constexpr int TicksPerStep = 40;
    std::vector<TEvent> events;
    for (const std::string& row : MidiCsv(path)) {
        std::vector<std::string> f = CsvFields(row);
        // The size check comes first so that reading field 5 below cannot go past the end for
        // shorter rows such as headers or meta events.
        if (f.size() < 6 || (f[2] != "Note_on_c" && f[2] != "Note_off_c")) continue;
        bool on = f[2] == "Note_on_c" && std::stoi(f[5]) != 0;
        // Adding half a step before the integer division rounds to the nearest step: tick 475
        // gives (475 + 20) / 40 = 12, and tick 459 gives 479 / 40 = 11.
        int step = (std::stoi(f[1]) + TicksPerStep / 2) / TicksPerStep;
        events.emplace_back(step, on, std::stoi(f[4]));
    }
    std::sort(events.begin(), events.end());
    return events;
}

// The numerator of the MIDI file's time signature for the notes (its last one), or -1
// when it has none.
int MidiBeats(const std::string& path) {
    // Each Time_signature row overwrites the value, so the last one wins. The -1 stays only when
    // there is no such row.
    int beats = -1;
    for (const std::string& row : MidiCsv(path)) {
        std::vector<std::string> f = CsvFields(row);
        if (f.size() >= 4 && f[2] == "Time_signature") beats = std::stoi(f[3]);
    }
    return beats;
}

// A standard MIDI file opens with the "MThd" header chunk. This tells a real MIDI file apart from
// the pasted text that can be left under the same ".mid" name.
bool IsMidiFile(const std::string& path) { return ReadFileBytes(path).starts_with("MThd"); }

// Takes from the effective set the capabilities that let root past file permissions, so
// a test can make a folder or file unusable whoever runs it. The permitted set keeps them,
// so they come back at the end of the scope.
class ScopedFilePermissionsApply {
public:
    // The header asks for version 3, which uses two data structs: capabilities 0 to 31 in the
    // first and 32 to 63 in the second. If capget fails, active_ stays false and the destructor
    // changes nothing.
    ScopedFilePermissionsApply() {
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // cap / 32 picks the struct and cap % 32 picks the bit inside it. Only effective bits are
        // cleared; permitted and inheritable bits stay as they were.
        for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[cap / 32].effective &= ~(1u << (cap % 32));
        // active_ is true only when the lowered set was applied, so the destructor restores only a
        // change that actually happened.
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~ScopedFilePermissionsApply() {
        // Raising the effective set back is allowed because the permitted set still holds these
        // capabilities.
        if (active_) ::syscall(SYS_capset, &header_, saved_);
    }

private:
    // Pid 0 in the header means the calling thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

class ScopedUmask {
public:
    // umask returns the previous mask. It is kept so the destructor can put it back. A mask of
    // 0777 makes new files get no permission bits at all.
    explicit ScopedUmask(mode_t mask) : old_(::umask(mask)) {}
    ~ScopedUmask() { ::umask(old_); }

private:
    mode_t old_;
};

// Files may not grow past zero bytes in this scope.
class ScopedNoFileGrowth {
public:
    // SIGXFSZ is ignored so that a write past the limit fails with an error the code under test
    // can report, instead of ending the test process. Only the soft limit drops to zero; the hard
    // limit is kept, so the destructor may raise the soft limit again.
    ScopedNoFileGrowth() {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldSignal_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = old_;
        none.rlim_cur = 0;
        ::setrlimit(RLIMIT_FSIZE, &none);
    }
    // The limit is restored before the signal disposition, so no write made in between can raise
    // SIGXFSZ under its old action.
    ~ScopedNoFileGrowth() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldSignal_);
    }

private:
    rlimit old_{};
    void (*oldSignal_)(int);
};

class ConversionTest : public ::testing::Test {
protected:
    void Paste(const std::string& text) { window.Paste(text); }

    // Any exception from GarageConvert reaches the test. Tests that expect one call Paste and
    // GarageConvert themselves inside EXPECT_THROW.
    void Convert(const std::string& text) {
        Paste(text);
        GarageConvert(Targets());
    }

    void Convert(const std::vector<std::string>& lines) { Convert(JoinLines(lines)); }

    // Every message the conversion reports is collected in reports. Most tests expect it to stay
    // empty.
    TConversionTargets Targets() {
        return window.Targets([this](const std::string& message) { reports.push_back(message); });
    }

    const TGarageInfo& Note(int index) const {
        return state.AllNotes[static_cast<std::size_t>(index)];
    }

    // Counts whole lines equal to text. A result of 1 for the opening and closing score tags shows
    // that a second conversion replaced the score rather than appending to it.
    int CountScoreLines(const std::string& text) const {
        const auto& lines = memoMusicXml.Lines.Lines();
        return static_cast<int>(std::count(lines.begin(), lines.end(), text));
    }

    // What an abandoned conversion leaves when it stopped before the status text was set.
    void ExpectAbandonedBeforeStatus(const std::string& pasted) {
        EXPECT_EQ(memoMusicXml.Lines.Count(), HeaderLineCount);
        EXPECT_EQ(memoMusicXml.Lines[HeaderLineCount - 1], "</attributes>");
        EXPECT_EQ(statusBar.SimpleText(), StatusBeforeClick);
        EXPECT_TRUE(memoStaffwright.Visible());
        EXPECT_EQ(memoStaffwright.Lines.Text(), pasted);
        EXPECT_TRUE(reports.empty());
    }

    // The memo and status bar references bind to members of window, so they must stay declared
    // after it. state is whatever Conversion() returns, and tests read it after every conversion.
    TempHome home;
    THeadlessWindow window;
    TMemo& memoMusicXml = window.MemoMusicXml;
    TMemo& memoStaffwright = window.MemoStaffwright;
    TStatusBar& statusBar = window.StatusBar;
    std::vector<std::string> reports;
    TConversionState& state = Conversion();

    // Gives ExpectAbandonedBeforeStatus a known text to find when no status was written.
    void SetUp() override { statusBar.SetSimpleText(StatusBeforeClick); }
};

// Pasting nothing still gives a valid score, file number 1, a status saying no notes, and an empty
// step table.
TEST_F(ConversionTest, EmptyPasteGivesTheBareScoreAndAnEmptyMidiFile) {
    Convert("");

    EXPECT_EQ(memoMusicXml.Lines.Text(), EmptyScore);
    EXPECT_EQ(memoMusicXml.Lines.Count(), HeaderLineCount + 3);
    EXPECT_EQ(ValidateScore(memoMusicXml.Lines), "");
    EXPECT_EQ(statusBar.SimpleText(), "No notes were found");
    EXPECT_FALSE(memoStaffwright.Visible());
    EXPECT_TRUE(memoMusicXml.Visible());

    EXPECT_EQ(state.AllNotesCount, 0);
    EXPECT_EQ(state.Beats, 0);
    EXPECT_EQ(state.BeatsType, 4);
    EXPECT_EQ(state.Fifths, 0);
    EXPECT_TRUE(state.AllNotesValid);
    EXPECT_EQ(state.FileNumber, 1);
    EXPECT_EQ(state.FileName, home.OutputPath(1));
    EXPECT_TRUE(StepTableEvents(state.NoteInfo).empty());

    // The empty saved text is replaced by a MIDI file without notes.
    EXPECT_TRUE(IsMidiFile(home.OutputPath(1)));
    EXPECT_TRUE(MidiNoteEvents(home.OutputPath(1)).empty());
    EXPECT_TRUE(reports.empty());
}

// A beat spans 12 steps and a division 3 steps. C3 at beat 1 lasting one beat runs from 0 to 12.
// E3 at beat 2 lasting two divisions runs from 12 to 18. The step table and the MIDI file hold the
// same events.
TEST_F(ConversionTest, ThreeNotesBecomeStepsTheStepTableAndTheMidiFile) {
    const std::vector<std::string> pasted = {
        NoteLine(1, 1, 1, 1, "C3", 0, 1, 0, 0),
        NoteLine(1, 2, 1, 1, "E3", 0, 0, 2, 0),
        NoteLine(1, 4, 3, 121, "G3", 0, 0, 1, 60),
    };
    Convert(pasted);

    EXPECT_EQ(statusBar.SimpleText(), "3 notes were found");
    ASSERT_EQ(state.AllNotesCount, 3);
    EXPECT_EQ(state.Beats, 4);
    EXPECT_TRUE(state.AllNotesValid);
    const int steps[3][3] = {{0, 12, 12}, {12, 6, 18}, {44, 4, 48}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("note " + std::to_string(i));
        EXPECT_EQ(Note(i).Start, steps[i][0]);
        EXPECT_EQ(Note(i).Length, steps[i][1]);
        EXPECT_EQ(Note(i).Stop, steps[i][2]);
    }

    const std::vector<TEvent> table = {{0, true, 60},  {12, false, 60}, {12, true, 64},
                                       {18, false, 64}, {44, true, 67},  {48, false, 67}};
    EXPECT_EQ(StepTableEvents(state.NoteInfo), table);

    EXPECT_EQ(MidiNoteEvents(home.OutputPath(1)), table);
    EXPECT_EQ(MidiBeats(home.OutputPath(1)), 4);

    EXPECT_FALSE(memoStaffwright.Visible());
    EXPECT_EQ(memoStaffwright.Lines.Text(), JoinLines(pasted));
    EXPECT_EQ(memoMusicXml.Lines[0], R"(<?xml version="1.0" encoding="UTF-8"?>)");
    EXPECT_EQ(memoMusicXml.Lines[memoMusicXml.Lines.Count() - 1], "</score-partwise>");
    EXPECT_EQ(ValidateScore(memoMusicXml.Lines), "");
    EXPECT_TRUE(reports.empty());
}

// A bar spans 12 steps per beat, using the Beats value the conversion settles on. That value is
// the highest beat pasted in every case here. For example, bar 3 beat 2 with two-beat bars starts
// at 2 × 24 + 12 = 60.
TEST_F(ConversionTest, MeterAndTicksSetTheSteps) {
    struct Expected {
        int start, length, stop;
    };
    const struct {
        const char* name;
        std::vector<std::string> lines;
        int beats;
        std::vector<Expected> notes;
    } cases[] = {
        {"bars of two beats",
         {NoteLine(1, 1, 1, 1, "C3", 0, 1, 0, 0), NoteLine(1, 2, 1, 1, "E3", 0, 0, 2, 0),
          NoteLine(3, 2, 1, 0, "G3", 0, 0, 1, 0)},
         2,
         {{0, 12, 12}, {12, 6, 18}, {60, 3, 63}}},
        {"bars of three beats",
         {NoteLine(1, 3, 1, 0, "C3", 0, 1, 0, 0), NoteLine(2, 1, 1, 0, "E3", 1, 0, 0, 0)},
         3,
         {{24, 12, 36}, {36, 36, 72}}},
        {"ticks round to the nearest step, a half step down",
         {NoteLine(1, 1, 1, 40, "C3", 0, 0, 0, 121), NoteLine(1, 1, 1, 41, "C3", 0, 0, 0, 40),
          NoteLine(1, 1, 1, 121, "C3", 0, 0, 0, 41), NoteLine(1, 1, 1, 1024, "C3", 0, 0, 0, 0)},
         1,
         {{0, 3, 3}, {1, 0, 1}, {2, 1, 3}, {13, 0, 13}}},
    };
    // The loop converts again with the same fixture, so each case also covers a conversion that
    // follows an earlier one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Convert(c.lines);
        EXPECT_EQ(state.Beats, c.beats);
        ASSERT_EQ(state.AllNotesCount, static_cast<int>(c.notes.size()));
        for (std::size_t i = 0; i < c.notes.size(); ++i) {
            SCOPED_TRACE("note " + std::to_string(i));
            const TGarageInfo& note = Note(static_cast<int>(i));
            EXPECT_EQ(note.Start, c.notes[i].start);
            EXPECT_EQ(note.Length, c.notes[i].length);
            EXPECT_EQ(note.Stop, c.notes[i].stop);
        }
        EXPECT_EQ(MidiBeats(state.FileName), c.beats);
    }
}

// With four-beat bars (48 steps each), bar 209 starts at 208 × 48 = 9984. A quarter note from beat
// 2 stops at 10008. One beat, one division and 60 ticks from 9984 is 12 + 3 + 1 = 16 steps,
// stopping at exactly 10000. Any stop of 10000 or more leaves AllNotesValid false.
TEST_F(ConversionTest, ANoteReachingStep10000PreventsTheMidiFile) {
    const struct {
        const char* name;
        std::string line;
        int start, stop;
        bool midi;
    } cases[] = {
        {"quarter in bar 209 beat 1", NoteLine(209, 1, 1, 0, "C3", 0, 1, 0, 0), 9984, 9996, true},
        {"quarter in bar 209 beat 2", NoteLine(209, 2, 1, 0, "C3", 0, 1, 0, 0), 9996, 10008, false},
        {"ends exactly at 10000", NoteLine(209, 1, 1, 0, "C3", 0, 1, 1, 60), 9984, 10000, false},
        {"starts at 10000", NoteLine(209, 2, 2, 41, "C3", 0, 0, 0, 0), 10000, 10000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A note in bar 1 beat 4 fixes the bar at four beats.
        const std::string pasted = NoteLine(1, 4, 1, 0, "G3", 0, 0, 1, 0) + "\r\n" + c.line;
        Convert(pasted);

        ASSERT_EQ(state.AllNotesCount, 2);
        EXPECT_EQ(Note(1).Start, c.start);
        EXPECT_EQ(Note(1).Stop, c.stop);
        // Even when no MIDI file is written, the score is still finished and the status still
        // counts both notes.
        EXPECT_EQ(state.AllNotesValid, c.midi);
        EXPECT_EQ(statusBar.SimpleText(), "2 notes were found");
        EXPECT_FALSE(memoStaffwright.Visible());
        EXPECT_EQ(memoMusicXml.Lines[memoMusicXml.Lines.Count() - 1], "</score-partwise>");
        EXPECT_TRUE(reports.empty());
        if (c.midi) {
            EXPECT_EQ(MidiNoteEvents(state.FileName),
                      (std::vector<TEvent>{{36, true, 67}, {39, false, 67}, {9984, true, 60},
                                           {9996, false, 60}}));
        } else {
            // The saved text stays under the ".mid" name, each line break a single LF.
            EXPECT_EQ(ReadFileBytes(state.FileName),
                      NoteLine(1, 4, 1, 0, "G3", 0, 0, 1, 0) + "\n" + c.line);
        }
    }
}

// The second paste starts in bar 1000, well past step 10000. The step table must therefore still
// hold exactly the events of the first conversion.
TEST_F(ConversionTest, StepTableIsUntouchedWhenNoMidiFileIsDue) {
    Convert(NoteLine(1, 1, 1, 0, "C3", 0, 1, 0, 0));
    const std::vector<TEvent> first = StepTableEvents(state.NoteInfo);
    ASSERT_FALSE(first.empty());

    Convert(NoteLine(1000, 1, 1, 0, "D3", 0, 1, 0, 0));
    EXPECT_FALSE(state.AllNotesValid);
    EXPECT_EQ(StepTableEvents(state.NoteInfo), first);
}

// Two C3 notes starting together give one on event, because each step keeps a set. Their offs at
// 12 and 24 stay separate. The zero-length D3 puts both its on and its off at step 12, and sorting
// places the off first.
TEST_F(ConversionTest, StepTableSetsMergeAndANoteOfNoLengthFillsBoth) {
    Convert(std::vector<std::string>{
        NoteLine(1, 1, 1, 0, "C3", 0, 1, 0, 0),
        NoteLine(1, 1, 1, 0, "C3", 0, 2, 0, 0),
        NoteLine(1, 2, 1, 0, "D3", 0, 0, 0, 0),
    });
    EXPECT_EQ(StepTableEvents(state.NoteInfo),
              (std::vector<TEvent>{{0, true, 60}, {12, false, 60}, {12, false, 62},
                                   {12, true, 62}, {24, false, 60}}));
}

// The empty lines, the line without the keyword, the upper-case "NOTE" line and the beat-49 line
// all fail to decode. Only C3 and E3 remain. The beat-49 line does not raise Beats, which stays at
// 2.
TEST_F(ConversionTest, LinesThatDoNotDecodeAreDroppedSilently) {
    const std::vector<std::string> lines = {
        "",
        "no keyword here",
        NoteLine(1, 1, 1, 0, "C3", 0, 1, 0, 0),
        "1 1 1 1 NOTE 1 D3 80 0 1 0 0",
        NoteLine(1, 49, 1, 0, "D3", 0, 1, 0, 0),
        "",
        NoteLine(1, 2, 1, 0, "E3", 0, 1, 0, 0),
    };
    Convert(JoinLines(lines, "\r\n"));

    EXPECT_EQ(statusBar.SimpleText(), "2 notes were found");
    ASSERT_EQ(state.AllNotesCount, 2);
    // Pitch holds 48 for C3, while the step table and the MIDI file use 60 for the same note,
    // twelve higher.
    EXPECT_EQ(Note(0).Pitch, 48);
    EXPECT_EQ(Note(1).Pitch, 52);
    EXPECT_EQ(state.Beats, 2);
}

TEST_F(ConversionTest, StatusTextCountsWithoutASingularForm) {
    const struct {
        std::string pasted;
        const char* status;
    } cases[] = {
        {"not a note", "No notes were found"},
        {NoteLine(1, 1, 1, 0, "C3", 0, 1, 0, 0), "1 notes were found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        Convert(c.pasted);
        EXPECT_EQ(statusBar.SimpleText(), c.status);
    }
}

// Numbers 1 (a file), 3 (a folder) and 4 (a dangling link) are taken. The first conversion gets 2
// and the next one skips ahead to 5. None of the existing entries is changed, and the link's
// target is not created.
TEST_F(ConversionTest, OutputPathTakesTheFirstFreeNumber) {
    WriteFileBytes(home.OutputPath(1), "taken");
    fs::create_directory(home.OutputPath(3));
    // A link whose target is gone takes its number too: saving there would create the target.
    const std::string target = home.Home() + "/elsewhere";
    fs::create_symlink(target, home.OutputPath(4));

    Convert("");
    EXPECT_EQ(state.FileName, home.OutputPath(2));
    EXPECT_EQ(state.FileNumber, 2);

    Convert("");
    EXPECT_EQ(state.FileName, home.OutputPath(5));
    EXPECT_EQ(state.FileNumber, 5);
    EXPECT_EQ(ReadFileBytes(home.OutputPath(1)), "taken");
    EXPECT_TRUE(fs::is_directory(home.OutputPath(3)));
    EXPECT_TRUE(fs::is_symlink(home.OutputPath(4)));
    EXPECT_FALSE(fs::exists(target));
}

// With HOME unset or empty, the Desktop path is built from the root. The test skips when /Desktop
// really exists, because the save could then succeed. The failed save throws EInOutError naming
// that path.
TEST_F(ConversionTest, WithoutHomeThePathStartsAtTheRoot) {
    if (fs::exists("/Desktop")) GTEST_SKIP() << "/Desktop exists here";
    for (bool unset : {true, false}) {
        SCOPED_TRACE(unset ? "HOME unset" : "HOME empty");
        ScopedEnv noHome("HOME", "", unset);
        Paste("x");
        try {
            GarageConvert(Targets());
            ADD_FAILURE() << "the save did not fail";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.Path(), "/Desktop/Staffwright.Clipboard-1.mid");
        }
        EXPECT_EQ(state.FileName, "/Desktop/Staffwright.Clipboard-1.mid");
        ExpectAbandonedBeforeStatus("x");
    }
}

// The second conversion gets file 2 and a step table holding only G3. File 1 still holds the first
// paste's four events.
TEST_F(ConversionTest, SecondConversionWritesOnlyItsOwnNotes) {
    Convert(std::vector<std::string>{NoteLine(1, 1, 1, 0, "C3", 0, 1, 0, 0),
                                     NoteLine(1, 2, 1, 0, "E3", 0, 1, 0, 0)});
    Convert(NoteLine(1, 3, 1, 0, "G3", 0, 0, 1, 0));

    EXPECT_EQ(state.FileName, home.OutputPath(2));
    EXPECT_EQ(state.AllNotesCount, 1);
    EXPECT_EQ(StepTableEvents(state.NoteInfo),
              (std::vector<TEvent>{{24, true, 67}, {27, false, 67}}));
    EXPECT_EQ(MidiNoteEvents(home.OutputPath(2)),
              (std::vector<TEvent>{{24, true, 67}, {27, false, 67}}));
    EXPECT_EQ(MidiNoteEvents(home.OutputPath(1)).size(), 4u);
    EXPECT_EQ(CountScoreLines("<score-partwise>"), 1);
    EXPECT_EQ(CountScoreLines("</score-partwise>"), 1);
}

// The note table makes a slot's record when a note is first stored there: a slot is
// stored only right after the ones in use, and a slot never stored is never read.
TEST(NoteTableTest, MakesSlotsInOrderAndReadsOnlyThoseMade) {
    // Each test step below expects ERangeError for reading a slot never stored, for storing
    // anywhere other than the used slots or the one right after them, and for asking First for
    // more slots than exist.
    const auto table = std::make_unique<TNoteTable>();
    const auto note = [](char letter) {
        TGarageInfo info;
        info.NoteName = std::string(40, letter);  // held outside the record
        info.Valid = true;
        return info;
    };
    EXPECT_THROW((*table)[0], ERangeError);
    EXPECT_TRUE(table->First(0).empty());
    EXPECT_THROW(table->Store(1, note('x')), ERangeError);
    EXPECT_THROW(table->Store(-1, note('x')), ERangeError);

    table->Store(0, note('a'));
    table->Store(1, note('b'));
    // Storing into a slot already in use replaces its record.
    table->Store(0, note('c'));
    EXPECT_EQ((*table)[0].NoteName, std::string(40, 'c'));
    EXPECT_EQ((*table)[1].NoteName, std::string(40, 'b'));
    EXPECT_THROW((*table)[2], ERangeError);
    EXPECT_THROW(table->First(3), ERangeError);
    const std::span<TGarageInfo> first = table->First(2);
    ASSERT_EQ(first.size(), 2u);
    // Equal addresses show that First returns a view into the table's own storage, not copies.
    EXPECT_EQ(&first[1], &(*table)[1]);

    // Fills every remaining slot in order up to AllNotesCapacity, after which even the next slot
    // in order is refused.
    for (std::int32_t slot = 2; slot < AllNotesCapacity; ++slot) table->Store(slot, note('d'));
    EXPECT_EQ(table->First(AllNotesCapacity).back().NoteName, std::string(40, 'd'));
    EXPECT_THROW(table->Store(AllNotesCapacity, note('x')), ERangeError);
}

TEST_F(ConversionTest, TheOutputFileCannotBeCreated) {
    const struct {
        const char* name;
        void (*breakDesktop)(const TempHome&);
    } cases[] = {
        {"no Desktop folder", [](const TempHome& h) { fs::remove(h.Desktop()); }},
        {"Desktop is a file",
         [](const TempHome& h) {
             fs::remove(h.Desktop());
             WriteFileBytes(h.Desktop(), "");
         }},
        {"Desktop not writable",
         [](const TempHome& h) { fs::permissions(h.Desktop(), fs::perms::owner_read |
                                                                  fs::perms::owner_exec); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own home. FileName ending up as fresh.OutputPath(1) shows that the
        // conversion uses this one.
        TempHome fresh;
        c.breakDesktop(fresh);
        const std::string pasted = NoteLine(1, 1, 1, 0, "C3", 0, 1, 0, 0);
        Paste(pasted);
        {
            // Without lowering the capabilities, a root user could still write into the read-only
            // Desktop. The scope closes before the checks, so cleanup gets the capabilities back.
            ScopedFilePermissionsApply permissionsApply;
            EXPECT_THROW(GarageConvert(Targets()), EInOutError);
        }
        EXPECT_EQ(state.FileName, fresh.OutputPath(1));
        // The failed create leaves no file behind under the name, and the conversion stops before
        // the status is set.
        EXPECT_FALSE(fs::exists(fresh.OutputPath(1)));
        ExpectAbandonedBeforeStatus(pasted);
    }
}

TEST_F(ConversionTest, TheOutputFileCannotBeWritten) {
    const std::string pasted = NoteLine(1, 1, 1, 0, "C3", 0, 1, 0, 0);
    Paste(pasted);
    {
        // A file size limit of zero makes the first write fail while creating the file still
        // succeeds. This tests the path where something was created and has to be removed.
        ScopedNoFileGrowth noGrowth;
        EXPECT_THROW(GarageConvert(Targets()), EInOutError);
    }
    // No empty or half-written file is left under the name, which the next click takes.
    EXPECT_FALSE(fs::exists(home.OutputPath(1)));
    ExpectAbandonedBeforeStatus(pasted);
    // A normal conversion right afterwards takes number 1 again, which confirms the failed attempt
    // left that name free.
    Convert(pasted);
    EXPECT_EQ(state.FileName, home.OutputPath(1));
    EXPECT_EQ(statusBar.SimpleText(), "1 notes were found");
}

// The read-back goes through the descriptor that wrote the file, not through its name: a
// file created with no rights at all, which nobody may open again, is still read back.
TEST_F(ConversionTest, ASavedFileThatNobodyMayOpenIsStillReadBack) {
    const std::string pasted = NoteLine(1, 1, 1, 0, "C3", 0, 1, 0, 0);
    {
        ScopedFilePermissionsApply permissionsApply;
        // With the capabilities lowered and a umask of 0777, the new file gets mode 0000, and not
        // even root may reopen it by name inside this scope.
        ScopedUmask noRights(0777);
        Convert(pasted);
    }
    EXPECT_EQ(statusBar.SimpleText(), "1 notes were found");
    EXPECT_EQ(MidiNoteEvents(home.OutputPath(1)), (std::vector<TEvent>{{0, true, 60}, {12, false, 60}}));
    EXPECT_EQ(fs::status(home.OutputPath(1)).permissions(), fs::perms::none);
    EXPECT_FALSE(memoStaffwright.Visible());
}

// The test below expects AllNotesCapacity to be 10001, so this paste fills the note table exactly.
class FullNoteTableTest : public ConversionTest {
protected:
    static std::vector<std::string> FullTable() {
        return std::vector<std::string>(AllNotesCapacity, NoteLine(1, 1, 1, 0, "C3", 0, 1, 0, 0));
    }
};

TEST_F(FullNoteTableTest, HoldsTenThousandAndOneNotes) {
    Convert(FullTable());
    EXPECT_EQ(state.AllNotesCount, AllNotesCapacity);
    EXPECT_EQ(statusBar.SimpleText(), "10001 notes were found");
    EXPECT_EQ(memoMusicXml.Lines[memoMusicXml.Lines.Count() - 1], "</score-partwise>");
}

// Once the table is full, any further line makes GarageConvert throw ERangeError, even an empty or
// undecodable one. The file already holds the whole paste by then, so saving happens before
// decoding.
TEST_F(FullNoteTableTest, AnyFurtherLineStopsTheConversion) {
    const struct {
        const char* name;
        std::vector<std::string> further;
    } cases[] = {
        {"an empty line", {"", NoteLine(1, 1, 1, 0, "D3", 0, 1, 0, 0)}},
        {"an undecodable line", {"no keyword"}},
        {"a valid note", {NoteLine(1, 1, 1, 0, "D3", 0, 1, 0, 0)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> lines = FullTable();
        lines.insert(lines.end(), c.further.begin(), c.further.end());
        const std::string pasted = JoinLines(lines);
        // The loop reuses the fixture, so each case sets the status again before its conversion.
        statusBar.SetSimpleText(StatusBeforeClick);

        Paste(pasted);
        EXPECT_THROW(GarageConvert(Targets()), ERangeError);

        EXPECT_EQ(state.AllNotesCount, AllNotesCapacity);
        EXPECT_EQ(ReadFileBytes(state.FileName), pasted);
        ExpectAbandonedBeforeStatus(pasted);
    }
}

// The paste keeps a line break at the end as a last, empty line of the notes area, as the
// window does; saved, it is the file's last line end, so it adds no line to read back.
TEST_F(FullNoteTableTest, ALineBreakAtTheEndAddsNoLineButAnEmptyLineAfterItDoes) {
    const std::string table = JoinLines(FullTable());
    // A trailing LF, CRLF or lone CR each still gives exactly 10001 notes.
    for (const char* end : {"\n", "\r\n", "\r"}) {
        SCOPED_TRACE(testing::PrintToString(end));
        Convert(table + end);
        EXPECT_EQ(statusBar.SimpleText(), "10001 notes were found");
    }

    // A second line break leaves one empty line after the table. That counts as a further line and
    // stops the conversion.
    const std::string pasted = table + "\n\n";
    statusBar.SetSimpleText(StatusBeforeClick);
    Paste(pasted);
    EXPECT_THROW(GarageConvert(Targets()), ERangeError);
    EXPECT_EQ(ReadFileBytes(state.FileName), pasted);
    ExpectAbandonedBeforeStatus(pasted);
}

// A beat count of 99999999999 cannot be decoded into the note's fields, so GarageConvert throws
// EOverflow after the file was saved and before the status was set.
TEST_F(ConversionTest, AnOverflowWhileDecodingStopsTheConversion) {
    const std::string pasted = NoteLine(1, 1, 1, 0, "C3", 0, 1, 0, 0) + "\n" +
                               "1 1 1 1 Note 1 C3 80 0 99999999999 0 0";
    Paste(pasted);
    EXPECT_THROW(GarageConvert(Targets()), EOverflow);

    EXPECT_EQ(ReadFileBytes(home.OutputPath(1)), pasted);
    ExpectAbandonedBeforeStatus(pasted);
}

// Division 0 lies one division before division 1, so D3 starts at 0 − 3 = −3 steps. The status is
// already set, but filling the step table throws ERangeError before any note reaches the score,
// which stays at the header.
TEST_F(ConversionTest, ANegativeStartStopsTheConversionWhenTheStepTableIsFilled) {
    const std::string pasted = NoteLine(1, 1, 1, 0, "C3", 0, 1, 0, 0) + "\n" +
                               NoteLine(1, 1, 0, 1, "D3", 0, 1, 0, 0);
    Paste(pasted);
    EXPECT_THROW(GarageConvert(Targets()), ERangeError);

    EXPECT_EQ(Note(1).Start, -3);
    EXPECT_EQ(statusBar.SimpleText(), "2 notes were found");
    EXPECT_EQ(ReadFileBytes(home.OutputPath(1)), pasted);
    EXPECT_TRUE(memoStaffwright.Visible());
    EXPECT_EQ(memoMusicXml.Lines.Count(), HeaderLineCount);
    EXPECT_TRUE(reports.empty());
}

// When a note stops past step 10000, the step table is not filled. The −3 start then throws
// nothing, and the score is finished.
TEST_F(ConversionTest, ANegativeStartPassesWhenNoMidiFileIsDue) {
    const std::string pasted = NoteLine(1, 1, 0, 1, "D3", 0, 1, 0, 0) + "\n" +
                               NoteLine(1000, 1, 1, 0, "C3", 0, 1, 0, 0);
    Convert(pasted);

    EXPECT_FALSE(state.AllNotesValid);
    EXPECT_EQ(Note(0).Start, -3);
    EXPECT_EQ(ReadFileBytes(home.OutputPath(1)), pasted);
    EXPECT_FALSE(memoStaffwright.Visible());
    EXPECT_EQ(memoMusicXml.Lines[memoMusicXml.Lines.Count() - 1], "</score-partwise>");
}

}  // namespace
