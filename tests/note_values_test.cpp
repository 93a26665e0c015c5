/*
 * Checks two helpers that produce MusicXML note text. NoteTypeText turns a duration into the
 * voice, type, dot and time-modification elements of a note, or into empty text where no type
 * fits. NoteToXmlString spells a MIDI note number as step letter, octave and alter digit. The last
 * test decodes pasted note lines and checks that each decoded name matches NoteToXmlString's
 * spelling of the same pitch.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "convert/decode.h"
#include "convert/note_values.h"

namespace {

TEST(NoteTypeText, EveryDurationFallsInItsRange) {
    const std::string sixteenth = "<voice>1</voice><type>16th</type>";
    // Every type text starts with voice 1; the triplet adds a time modification of 3 actual notes
    // in the time of 2 normal ones.
    const std::string triplet =
        "<voice>1</voice><type>16th</type><time-modification><actual-notes>3</actual-notes>"
        "<normal-notes>2</normal-notes></time-modification>";
    const std::string eighth = "<voice>1</voice><type>eighth</type>";
    const std::string quarter = "<voice>1</voice><type>quarter</type>";
    const std::string half = "<voice>1</voice><type>half</type>";
    struct Range {
        std::int32_t first;
        std::int32_t last;
        std::string text;
    };
    // Each range starts one above the previous last, so together they cover every int32_t with no
    // gap. A quarter starts at 12, a half at 24 and a whole at 48, while 15 and anything from 52
    // up get no type.
    const std::vector<Range> ranges = {
        {INT32_MIN, -1, ""},
        {0, 3, sixteenth},
        {4, 4, triplet},
        {5, 5, sixteenth},
        {6, 8, eighth},
        {9, 11, eighth + "<dot/>"},
        {12, 14, quarter},
        {15, 15, ""},
        {16, 17, quarter},
        {18, 20, quarter + "<dot/>"},
        {21, 23, quarter + "<dot/><dot/>"},
        {24, 35, half},
        {36, 41, half + "<dot/>"},
        {42, 47, half + "<dot/><dot/>"},
        {48, 51, "<voice>1</voice><type>whole</type>"},
        {52, INT32_MAX, ""},
    };
    for (const Range& range : ranges) {
        // Both ends of a range, and every duration of the ones that matter.
        std::vector<std::int32_t> durations = {range.first, range.last};
        // The two unbounded ranges can't be walked. The first gets -3, -2 and -1 added, and the
        // last gets samples from 52 up to a million.
        if (range.first >= -3 && range.last <= 60)
            for (std::int32_t d = range.first; d <= range.last; ++d) durations.push_back(d);
        else if (range.first < 0)
            durations.insert(durations.end(), {-3, -2, -1});
        else
            durations.insert(durations.end(), {52, 53, 96, 1000000});
        for (std::int32_t duration : durations) {
            SCOPED_TRACE(duration);
            EXPECT_EQ(NoteTypeText(duration), range.text);
        }
    }
}

// Each text is step letter, octave and alter: 61 is C, octave 4, alter 1. The octave is note / 12
// - 1, so 0 gives "C-10" and 127 gives "G90". Black keys are spelled as sharps of the key below,
// such as 63 as "D41". Numbers outside 0..127 give empty text.
TEST(NoteToXmlString, SpellsStepOctaveAndAlter) {
    const std::vector<std::pair<std::int32_t, std::string>> cases = {
        {60, "C40"}, {61, "C41"},  {12, "C00"},  {22, "A01"},  {48, "C30"},
        {120, "C90"}, {127, "G90"}, {0, "C-10"}, {11, "B-10"}, {1, "C-11"},
        {63, "D41"}, {64, "E40"},  {65, "F40"},  {66, "F41"},  {68, "G41"},
        {70, "A41"}, {71, "B40"},
        {128, ""},   {-1, ""},     {INT32_MIN, ""}, {INT32_MAX, ""},
    };
    for (const auto& [midiNote, text] : cases) {
        SCOPED_TRACE(midiNote);
        EXPECT_EQ(NoteToXmlString(midiNote), text);
    }
}

// A carried note is named from its MIDI note number, a fresh one from its decoded name:
// the two must agree for every name a line can hold (E and B sharps aside, which the
// number spells as the next white key).
TEST(NoteToXmlString, AgreesWithDecodedNoteNames) {
    for (char letter : std::string("CDEFGAB")) {
        for (char octave = '0'; octave <= '7'; ++octave) {
            for (bool sharp : {false, true}) {
                if (sharp && (letter == 'E' || letter == 'B')) continue;
                std::string name = std::string(1, letter) + (sharp ? "#" : "") + octave;
                SCOPED_TRACE(name);
                // The decoded Pitch is passed 12 higher to NoteToXmlString. ASSERT_TRUE ends the
                // whole test at the first name that fails to decode, not just this pass of the
                // loop.
                TGarageInfo note = Decode("1 1 1 1 Note 1 " + name + " 80 0 1 0 0");
                ASSERT_TRUE(note.Valid);
                EXPECT_EQ(NoteToXmlString(note.Pitch + 12), note.NoteName + note.SharpText);
            }
        }
    }
}

}  // namespace
