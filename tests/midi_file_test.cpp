// The MIDI files that ProduceMidi leaves at the output path, read back with midicsv, and
// what it reports when a file cannot be made.

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "midi/midi_writer.h"
#include "platform/errors.h"
#include "support/test_support.h"

namespace {

std::string Hex(const std::string& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char byte : bytes) {
        if (!text.empty()) text += ' ';
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

std::uint32_t TrackLengthField(const std::string& file) {
    std::uint32_t length = 0;
    for (int i = 18; i < 22; ++i) length = length << 8 | static_cast<unsigned char>(file[i]);
    return length;
}

// The rows of midicsv that hold note events or the end of the track.
std::vector<std::string> NoteRows(const std::vector<std::string>& rows) {
    std::vector<std::string> notes;
    for (const std::string& row : rows) {
        if (row.find("Note_o") != std::string::npos || row.find("End_track") != std::string::npos)
            notes.push_back(row);
    }
    return notes;
}

const char* const kPastedText = "1 1 1 0\tC3\tNote\t1\t0 1 0 0\n2 1 1 0\tD3\tNote\t1\t0 1 0 0\n";

class MidiFileTest : public ::testing::Test {
protected:
    void Produce(const std::string& path, std::int32_t beats = 3, std::int32_t beatsType = 4,
                 std::int32_t fifths = 0) {
        ProduceMidi(TMidiSource{*table, beats, beatsType, fifths, path}, report);
    }

    // Note 60 for a quarter, 64 for an eighth, then 48 for a half under 67 and 72.
    void FillWorkedExample() {
        table->AddNoteOn(0, 60);
        table->AddNoteOff(12, 60);
        table->AddNoteOn(12, 64);
        table->AddNoteOff(18, 64);
        for (int note : {48, 67, 72}) table->AddNoteOn(24, note);
        for (int note : {67, 72}) table->AddNoteOff(36, note);
        table->AddNoteOff(48, 48);
    }

    // Every note starting and ending at each step from first to last: far more events
    // than one conversion can enter.
    void FillDense(int first, int last) {
        for (int step = first; step <= last; ++step) {
            for (int note = 0; note < 128; ++note) {
                table->AddNoteOn(step, note);
                table->AddNoteOff(step, note);
            }
        }
    }

    // Files whose names begin with a dot in the test's folder: the writer's temporary files.
    int HiddenFiles() const {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
            count += entry.path().filename().string().starts_with(".");
        return count;
    }

    TempDir dir;
    std::string path = dir.Path() + "/Staffwright.Clipboard-1.mid";
    std::unique_ptr<TStepTable> table = std::make_unique<TStepTable>();
    std::vector<std::string> reports;
    TErrorReport report = [this](const std::string& message) { reports.push_back(message); };
};

TEST_F(MidiFileTest, WorkedExampleReplacesThePastedText) {
    WriteFileBytes(path, std::string(2000, 'x'));
    FillWorkedExample();
    Produce(path);

    const std::string file = ReadFileBytes(path);
    EXPECT_EQ(file.size(), 151u);
    EXPECT_EQ(Hex(file.substr(102)),
              "00 90 3C 40 83 5C 80 3C 40 04 90 40 40 81 6C 80 40 40 81 74 90 30 40 00 90 43 40 "
              "00 90 48 40 83 5C 80 43 40 00 80 48 40 83 60 80 30 40 00 FF 2F 00");
    EXPECT_TRUE(reports.empty());

    const std::vector<std::string> expected = {
        "0, 0, Header, 0, 1, 480",
        "1, 0, Start_track",
        "1, 0, Unknown_meta_event, 8, 21, 78, 111, 116, 101, 115, 32, 70, 114, 111, 109, 32, 71, "
        "97, 114, 97, 103, 101, 98, 97, 110, 100",
        "1, 0, Time_signature, 6, 2, 24, 8",
        "1, 0, Key_signature, 3, \"major\"",
        "1, 0, Tempo, 500000",
        "1, 0, Control_c, 0, 0, 0",
        "1, 0, Program_c, 0, 0",
        "1, 2, Control_c, 0, 7, 100",
        "1, 4, Control_c, 0, 10, 64",
        "1, 6, Control_c, 0, 91, 30",
        "1, 8, Control_c, 0, 93, 30",
        "1, 8, Time_signature, 3, 2, 24, 8",
        "1, 8, Key_signature, 0, \"major\"",
        "1, 8, Note_on_c, 0, 60, 64",
        "1, 484, Note_off_c, 0, 60, 64",
        "1, 488, Note_on_c, 0, 64, 64",
        "1, 724, Note_off_c, 0, 64, 64",
        "1, 968, Note_on_c, 0, 48, 64",
        "1, 968, Note_on_c, 0, 67, 64",
        "1, 968, Note_on_c, 0, 72, 64",
        "1, 1444, Note_off_c, 0, 67, 64",
        "1, 1444, Note_off_c, 0, 72, 64",
        "1, 1924, Note_off_c, 0, 48, 64",
        "1, 1924, End_track",
        "0, 0, End_of_file",
    };
    EXPECT_EQ(MidiCsv(path), expected);
}

// Nothing of an earlier, larger file reaches the next one.
TEST_F(MidiFileTest, EmptyTableAfterAFullOne) {
    FillDense(0, 20);
    Produce(path);
    ASSERT_GT(ReadFileBytes(path).size(), 106u);

    table->Clear();
    WriteFileBytes(path, kPastedText);
    Produce(path, 0);
    const std::string file = ReadFileBytes(path);
    EXPECT_EQ(file.size(), 106u);
    EXPECT_EQ(TrackLengthField(file), 84u);
    const std::vector<std::string> rows = MidiCsv(path);
    EXPECT_NE(std::find(rows.begin(), rows.end(), "1, 8, Time_signature, 0, 2, 24, 8"), rows.end());
    EXPECT_EQ(NoteRows(rows), std::vector<std::string>{"1, 8, End_track"});
    EXPECT_TRUE(reports.empty());
}

// Every note-on of step s sounds at tick 8 + 40 s and every note-off 4 ticks earlier
// (at tick 8 for step 0); at one step the offs come first, each group in note order.
TEST_F(MidiFileTest, EventsLieAtTheTicksOfTheirSteps) {
    std::mt19937 random(20240611);
    std::uniform_int_distribution<int> anyStep(0, NoteInfoLastStep);
    std::uniform_int_distribution<int> nearStep(0, 40);
    std::uniform_int_distribution<int> anyNote(0, 127);
    std::map<int, std::set<int>> ons, offs;  // step to note numbers
    auto add = [&](bool on, int step, int note) {
        (on ? ons : offs)[step].insert(note);
        if (on)
            table->AddNoteOn(step, note);
        else
            table->AddNoteOff(step, note);
    };
    add(false, 0, 50);
    add(true, 0, 50);
    add(false, NoteInfoLastStep, 51);
    add(true, NoteInfoLastStep, 52);
    for (int i = 0; i < 3000; ++i) {
        // Mostly a few crowded steps, so that groups are large and notes meet; some anywhere.
        int step = i % 3 == 0 ? anyStep(random) : 5000 + nearStep(random);
        add(random() % 2 == 0, step, anyNote(random));
    }

    std::set<int> steps;
    for (const auto* sets : {&ons, &offs})
        for (const auto& [step, notes] : *sets) steps.insert(step);
    std::vector<std::string> expected;
    std::int64_t lastTick = 8;
    for (int step : steps) {
        for (bool on : {false, true}) {
            for (int n : (on ? ons : offs)[step]) {
                lastTick = 8 + 40 * std::int64_t{step} - (on || step == 0 ? 0 : 4);
                expected.push_back("1, " + std::to_string(lastTick) +
                                   (on ? ", Note_on_c, 0, " : ", Note_off_c, 0, ") + std::to_string(n) +
                                   ", 64");
            }
        }
    }
    expected.push_back("1, " + std::to_string(lastTick) + ", End_track");

    Produce(path);
    EXPECT_EQ(NoteRows(MidiCsv(path)), expected);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MidiFileTest, FullImage) {
    // A table that just fits, to compare the full file's events against.
    const std::string fitting = dir.Path() + "/fitting.mid";
    FillDense(0, 300);
    Produce(fitting);
    const std::string small = ReadFileBytes(fitting);
    ASSERT_LT(small.size(), 400000u);
    ASSERT_TRUE(reports.empty());

    FillDense(301, 600);
    Produce(path);
    const std::string file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 400000u);
    EXPECT_EQ(TrackLengthField(file), 399978u);
    EXPECT_EQ(file.find(std::string("\xFF\x2F\x00", 3)), std::string::npos) << "no end of track";
    EXPECT_EQ(file.substr(0, 18), small.substr(0, 18));
    EXPECT_EQ(file.substr(22, small.size() - 26), small.substr(22, small.size() - 26));

    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(std::count(reports.begin(), reports.end(), "Data is too big"),
              static_cast<std::ptrdiff_t>(reports.size()));
}

TEST_F(MidiFileTest, FileThatCannotBeWrittenIsReported) {
    const std::string readOnly = dir.Path() + "/readonly";
    ASSERT_EQ(::mkdir(readOnly.c_str(), 0555), 0);
    const struct {
        std::string path;
        const char* reason;
        bool needsNonRoot;  // root writes into any folder
    } cases[] = {
        {dir.Path() + "/missing/Staffwright.Clipboard-1.mid", "No such file or directory", false},
        {dir.Path(), "Is a directory", false},
        {readOnly + "/Staffwright.Clipboard-1.mid", "Permission denied", true},
    };
    FillWorkedExample();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        if (c.needsNonRoot && ::geteuid() == 0) continue;
        reports.clear();
        Produce(c.path);
        EXPECT_EQ(reports, std::vector<std::string>{"MIDI file not written: " + c.path + ": " + c.reason});
        EXPECT_EQ(HiddenFiles(), 0) << "a temporary file was left behind";
    }
}

// The file takes the place of a link at the path; what the link points to is not touched.
TEST_F(MidiFileTest, ALinkAtThePathIsReplacedNotWrittenThrough) {
    const std::string target = dir.Path() + "/the user's own file";
    WriteFileBytes(target, kPastedText);
    ASSERT_EQ(::symlink(target.c_str(), path.c_str()), 0);
    FillWorkedExample();
    Produce(path);

    EXPECT_EQ(ReadFileBytes(target), kPastedText);
    struct stat info;
    ASSERT_EQ(::lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(ReadFileBytes(path).size(), 151u);
    EXPECT_EQ(HiddenFiles(), 0);
    EXPECT_TRUE(reports.empty());
}

// A meter that does not fit its bytes stops the file before it is touched.
TEST_F(MidiFileTest, ContentErrorLeavesThePastedText) {
    FillWorkedExample();
    const struct {
        std::int32_t beats, beatsType, fifths;
    } cases[] = {{256, 4, 0}, {3, (1 << 30) + 1, 0}, {3, 4, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.beats << " " << c.beatsType << " " << c.fifths);
        WriteFileBytes(path, kPastedText);
        EXPECT_THROW(Produce(path, c.beats, c.beatsType, c.fifths), Exception);
        EXPECT_EQ(ReadFileBytes(path), kPastedText);
    }
    EXPECT_TRUE(reports.empty());
}

}  // namespace
