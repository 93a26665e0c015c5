/*
 * Turns a note's duration in steps into the MusicXML voice and type text written after its
 * duration line, and a MIDI note number into a step, octave and alter spelling. TypeTextOf picks a
 * written value by range, so durations between exact values share a neighbouring type.
 * NoteTypeText only copies that result into a string. Both functions return empty text when no
 * single form fits, and the score body adds that empty line as it is.
 */
#include "convert/note_values.h"

#include <string_view>

#include "platform/sysutils.h"

namespace {

constexpr std::string_view kSixteenth = "<voice>1</voice><type>16th</type>";
constexpr std::string_view kSixteenthTriplet =
    "<voice>1</voice><type>16th</type><time-modification><actual-notes>3</actual-notes>"
    "<normal-notes>2</normal-notes></time-modification>";
constexpr std::string_view kEighth = "<voice>1</voice><type>eighth</type>";
constexpr std::string_view kDottedEighth = "<voice>1</voice><type>eighth</type><dot/>";
constexpr std::string_view kQuarter = "<voice>1</voice><type>quarter</type>";
constexpr std::string_view kDottedQuarter = "<voice>1</voice><type>quarter</type><dot/>";
constexpr std::string_view kDoubleDottedQuarter =
    "<voice>1</voice><type>quarter</type><dot/><dot/>";
constexpr std::string_view kHalf = "<voice>1</voice><type>half</type>";
constexpr std::string_view kDottedHalf = "<voice>1</voice><type>half</type><dot/>";
constexpr std::string_view kDoubleDottedHalf = "<voice>1</voice><type>half</type><dot/><dot/>";
constexpr std::string_view kWhole = "<voice>1</voice><type>whole</type>";

// Ranges are tested from the shortest up, so each test needs only its upper bound: duration 10
// fails every test up to 8 and gives the dotted eighth. Negative durations, 15, and anything above
// 51 give empty text.
std::string_view TypeTextOf(std::int32_t duration) {
    if (duration < 0) return {};
    if (duration <= 3) return kSixteenth;
    if (duration == 4) return kSixteenthTriplet;  // a third of a quarter
    if (duration == 5) return kSixteenth;
    if (duration <= 8) return kEighth;
    if (duration <= 11) return kDottedEighth;
    if (duration <= 14) return kQuarter;
    // A quarter plus a sixteenth has no single type: the note is written as a tied pair.
    if (duration == 15) return {};
    if (duration <= 17) return kQuarter;
    if (duration <= 20) return kDottedQuarter;
    if (duration <= 23) return kDoubleDottedQuarter;
    if (duration <= 35) return kHalf;
    if (duration <= 41) return kDottedHalf;
    if (duration <= 47) return kDoubleDottedHalf;
    if (duration <= 51) return kWhole;
    return {};
}

}  // namespace

std::string NoteTypeText(std::int32_t duration) { return std::string(TypeTextOf(duration)); }

std::string NoteToXmlString(std::int32_t midiNote) {
    if (midiNote < 0 || midiNote > 127) return {};
    // Black keys are spelled as the sharp of the white key below.
    static constexpr char kStep[] = "CCDDEFFGGAAB";
    static constexpr char kAlter[] = "010100101010";
    // Example: 61 gives pitch class 1, so step C, octave 61 / 12 - 1 = 4 and alter 1, which makes
    // "C41". Numbers 0 to 11 give octave -1, so their text is four characters long.
    const int pitchClass = midiNote % 12;
    std::string text(1, kStep[pitchClass]);
    text += IntToStr(midiNote / 12 - 1);
    text += kAlter[pitchClass];
    return text;
}
