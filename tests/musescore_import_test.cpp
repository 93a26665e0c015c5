// Imports scores into MuseScore 3, a reader of MusicXML that we did not write, and checks
// from its MIDI export that every pasted note sounds at its start with its pitch, and that
// the import reports no fault beyond the two kinds that the fixed note types cause (a type
// line that names a value other than the duration written with it).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "platform/controls.h"
#include "tests/support/headless_window.h"
#include "tests/support/test_support.h"

namespace {

constexpr int StepsPerBeat = 12;
constexpr int StepsPerSixteenth = 3;

// A pasted note by its place in steps; rendered as a pasted line of sixteenths and ticks.
struct TNote {
    std::string name;  // "C3", "G#2"
    int start;         // steps
    int length;        // steps, a whole number of sixteenths
    // Pasted a sixteenth early with 239 ticks, which quantise onto start.
    bool late = false;
    // Not checked: a grace note, which MuseScore plays on the time of the note after it,
    // and that note, which gives it time.
    bool aside = false;
};

int PitchNumber(std::string_view name) {
    constexpr std::string_view letters = "C D EF G A B";
    const bool sharp = name.size() == 3;
    return static_cast<int>(letters.find(name[0])) + (sharp ? 1 : 0) +
           12 * (name.back() - '0' + 1);
}

// The pasted line of a note; largestBeat grows to the largest beat number pasted.
std::string PastedLine(const TNote& note, int beats, int& largestBeat) {
    int sixteenths = note.start / StepsPerSixteenth - (note.late ? 1 : 0);
    const int ticks = note.late ? 239 : note.start % StepsPerSixteenth * 80;
    const int bar = sixteenths / (4 * beats) + 1;
    const int beat = sixteenths / 4 % beats + 1;
    const int division = sixteenths % 4 + 1;
    largestBeat = std::max(largestBeat, beat);
    std::ostringstream line;
    line << bar << ' ' << beat << ' ' << division << ' ' << ticks << " Note 1 " << note.name
         << " 80 0 0 " << note.length / StepsPerSixteenth << " 0\n";
    return line.str();
}

// The score that the whole conversion shows for the notes.
std::string ScoreOf(const std::vector<TNote>& notes, int beats) {
    std::string paste;
    int largestBeat = 0;
    for (const TNote& note : notes) paste += PastedLine(note, beats, largestBeat);
    EXPECT_EQ(largestBeat, beats) << "the paste must reach the last beat of a bar";
    TempHome home;
    THeadlessWindow window;
    window.Convert(paste);
    return window.MemoMusicXml.Lines.Text() + "\n";
}

struct TImport {
    std::vector<std::string> faults;
    int ticksPerStep = 0;
    std::vector<std::pair<int, int>> onsets;  // ticks, MIDI note number
};

// MuseScore's import of the score and the note-ons of its MIDI export.
TImport ImportIntoMuseScore(const std::string& score) {
    TImport import;
    TempDir dir;
    WriteFileBytes(dir.Path() + "/score.xml", score);
    // MuseScore keeps its settings under HOME; a fresh one leaves the user's alone.
    ScopedEnv home("HOME", dir.Path());
    const CommandResult run = RunCommand("cd '" + dir.Path() +
                                         "' && QT_QPA_PLATFORM=offscreen mscore3 -o out.mid "
                                         "score.xml");
    if (run.exitCode != 0) import.faults.push_back("mscore3 failed: " + run.output);
    std::istringstream output(run.output);
    for (std::string line; std::getline(output, line);) {
        const bool allowed =
            line.find("calculated duration invalid, using specified duration") !=
                std::string::npos ||
            (line.find("calculated duration") != std::string::npos &&
             line.find("not equal to specified duration") != std::string::npos);
        if (!allowed && (line.find("rror") != std::string::npos ||
                         line.find("not a valid") != std::string::npos))
            import.faults.push_back(line);
    }
    if (import.faults.size()) return import;

    for (const std::string& row : MidiCsv(dir.Path() + "/out.mid")) {
        std::vector<std::string> fields;
        std::istringstream in(row);
        for (std::string field; std::getline(in, field, ',');)
            fields.push_back(field.substr(field.find_first_not_of(' ')));
        if (fields.size() == 6 && fields[2] == "Header") {
            import.ticksPerStep = std::stoi(fields[5]) / StepsPerBeat;
        } else if (fields.size() == 6 && fields[2] == "Note_on_c" && std::stoi(fields[5]) > 0) {
            import.onsets.emplace_back(std::stoi(fields[1]), std::stoi(fields[4]));
        }
    }
    return import;
}

void CheckImport(const std::vector<TNote>& notes, int beats) {
    const std::string score = ScoreOf(notes, beats);
    TImport import = ImportIntoMuseScore(score);
    EXPECT_EQ(import.faults, std::vector<std::string>{});
    ASSERT_GT(import.ticksPerStep, 0);

    // In ticks of MuseScore's export.
    std::vector<std::pair<int, int>> expected;
    for (const TNote& note : notes) {
        const int midiNote = PitchNumber(note.name) + 12;
        const int ticks = note.start * import.ticksPerStep;
        if (!note.aside) {
            expected.emplace_back(ticks, midiNote);
            continue;
        }
        // Leave out the note-on of this pitch nearest to the note's start.
        auto nearest = import.onsets.end();
        for (auto it = import.onsets.begin(); it != import.onsets.end(); ++it)
            if (it->second == midiNote &&
                (nearest == import.onsets.end() ||
                 std::abs(it->first - ticks) < std::abs(nearest->first - ticks)))
                nearest = it;
        if (nearest != import.onsets.end()) import.onsets.erase(nearest);
    }
    std::sort(expected.begin(), expected.end());
    std::sort(import.onsets.begin(), import.onsets.end());
    EXPECT_EQ(import.onsets, expected) << "in ticks, " << import.ticksPerStep << " to a step";
}

TEST(MuseScoreImport, NotesHeldOverBarlinesAndTheNotesAfterThem) {
    const struct {
        const char* what;
        int beats;
        std::vector<TNote> notes;
    } cases[] = {
        {"held over two barlines, then a note right after it", 4,
         {{"E4", 36, 96}, {"D4", 132, 12}}},
        {"in bars of one beat, a note inside one held over two barlines", 1,
         {{"C3", 0, 36}, {"E3", 24, 3}, {"G3", 36, 6}}},
        {"held over two to five barlines, notes inside and after them", 4,
         {{"E4", 36, 96}, {"D4", 132, 12}, {"C3", 144, 192}, {"F3", 159, 9},
          {"G3", 336, 240}, {"A3", 384, 12}, {"B3", 576, 3}}},
        {"a chord held over several barlines, parts of different lengths", 3,
         {{"C2", 27, 78}, {"E2", 27, 42}, {"G2", 27, 111}, {"B2", 27, 6}, {"D4", 48, 12},
          {"F4", 72, 15}, {"A4", 141, 3}, {"C5", 180, 24}}},
        {"starts quantised late onto the barline and just after it", 4,
         {{"C3", 0, 48}, {"D3", 48, 12, true}, {"E3", 99, 36, true}, {"F3", 144, 3}}},
        {"notes too long for any type in long bars", 7,
         {{"C3", 0, 60}, {"D3", 60, 24}, {"A3", 72, 3}, {"E3", 84, 312}, {"F3", 84, 15},
          {"G3", 396, 6}}},
        {"grace notes", 4,
         {{"C3", 0, 12}, {"E3", 12, 0, false, true}, {"G3", 12, 24, false, true},
          {"B3", 36, 21}, {"D4", 57, 0, false, true}, {"F4", 57, 3, false, true},
          {"A4", 60, 36}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CheckImport(c.notes, c.beats);
    }
}

// Pastes in bar order on a grid of sixteenths: chords, gaps of several bars, lengths from
// a sixteenth to five bars. No pitch starts again while it still sounds.
TEST(MuseScoreImport, RandomPastes) {
    static const char* const names[] = {"C", "C#", "D", "D#", "E", "F",
                                        "F#", "G", "G#", "A", "A#", "B"};
    for (const int beats : {1, 2, 3, 4, 5, 6, 12, 48}) {
        SCOPED_TRACE("Beats " + std::to_string(beats));
        std::mt19937 random(500u + static_cast<unsigned>(beats));
        auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
        const int bar = beats * StepsPerBeat;
        std::vector<TNote> notes;
        std::vector<int> soundsUntil(128, -1);
        // The last beat of bar 1, so that the paste's largest beat number is beats.
        int time = bar - StepsPerBeat;
        while (notes.size() < 40) {
            const int kind = below(8);
            if (kind == 0)
                time = (time / bar + 2 + below(3)) * bar + 3 * below(bar / 3);
            else if (kind >= 3 && !notes.empty())
                time += 3 * (1 + below(bar / 3));
            const int length = below(4) == 0 ? 3 * (bar / 3 + below(5 * bar / 3))
                                             : 3 * (1 + below(std::min(bar, 48) / 3));
            const int pitch = 24 + below(72);
            if (soundsUntil[pitch] > time) continue;
            soundsUntil[pitch] = time + length;
            notes.push_back({std::string(names[pitch % 12]) + std::to_string(pitch / 12 - 1),
                             time, length});
        }
        CheckImport(notes, beats);
    }
}

}  // namespace
