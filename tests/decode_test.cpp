/*
 * Tests the decoder that turns one text line into a TGarageInfo note record, along with its
 * helpers Strip, NoteToMidiPitch and StringToInt. Whole lines go to Decode, and ExpectRecord
 * compares every field of the result; most expectations are kMiddleC with a few fields changed
 * through MiddleCWith. By these expectations, Decode strips the line and finds the keyword "Note".
 * It reads up to four position numbers before the keyword, then a value, a pitch name and five
 * numbers after it, and derives Start, Length and Stop. Valid is false when a limit is passed or
 * the name cannot be read. Values too large for the arithmetic raise EOverflow, whether or not the
 * record would be valid.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "convert/decode.h"
#include "platform/errors.h"

using namespace std::string_literals;

namespace {

// Compares field by field, so a failure names the exact field that differs rather than the whole
// record.
void ExpectRecord(const TGarageInfo& actual, const TGarageInfo& expected) {
    EXPECT_EQ(actual.PositionBar, expected.PositionBar);
    EXPECT_EQ(actual.PositionBeat, expected.PositionBeat);
    EXPECT_EQ(actual.PositionDivision, expected.PositionDivision);
    EXPECT_EQ(actual.NoteName, expected.NoteName);
    EXPECT_EQ(actual.SharpText, expected.SharpText);
    EXPECT_EQ(actual.Pitch, expected.Pitch);
    EXPECT_EQ(actual.Start, expected.Start);
    EXPECT_EQ(actual.Stop, expected.Stop);
    EXPECT_EQ(actual.TieStart, expected.TieStart);
    EXPECT_EQ(actual.KeywordValue, expected.KeywordValue);
    EXPECT_EQ(actual.LengthBars, expected.LengthBars);
    EXPECT_EQ(actual.LengthBeats, expected.LengthBeats);
    EXPECT_EQ(actual.LengthDivisions, expected.LengthDivisions);
    EXPECT_EQ(actual.PositionTicks, expected.PositionTicks);
    EXPECT_EQ(actual.LengthTicks, expected.LengthTicks);
    EXPECT_EQ(actual.Length, expected.Length);
    EXPECT_EQ(actual.Valid, expected.Valid);
}

// The record of "1 1 1 1 Note 1 C3 80 0 1 0 0".
const TGarageInfo kMiddleC{.PositionBar = 1, .PositionBeat = 1, .PositionDivision = 1,
                           .NoteName = "C4", .SharpText = "0", .Pitch = 48,
                           .Start = 0, .Stop = 4, .TieStart = false, .KeywordValue = 1,
                           .LengthBars = 0, .LengthBeats = 1, .LengthDivisions = 0,
                           .PositionTicks = 1, .LengthTicks = 0, .Length = 5, .Valid = true};

// Copies kMiddleC and lets a captureless lambda, which converts to this function pointer, change
// only the fields a case cares about.
TGarageInfo MiddleCWith(void (*change)(TGarageInfo&)) {
    TGarageInfo note = kMiddleC;
    change(note);
    return note;
}

struct RecordCase {
    std::string line;
    TGarageInfo expected;
};

TEST(Decode, LinesGiveTheirRecords) {
    // These byte sequences are the sharp, flat and natural signs, as the Strip cases below name
    // them; Strip turns each into '#'.
    const std::string sharpSign = "\xE2\x99\xAF";
    const std::string flatSign = "\xE2\x99\xAD";
    const std::string naturalSign = "\xE2\x99\xAE";
    // Traced: position 3 2 3 gives Start (3-1)*16 + (2-1)*4 + (3-1) = 38; lengths 0 0 2 give
    // Length 2 + 1 = 3 and Stop 38 + 3 - 1 = 40; the name carries octave + 1 (F3) and the pitch is
    // 3*12 + 5 + 1 = 42; tick length 61 rounds up to 80.
    const TGarageInfo fSharp{.PositionBar = 3, .PositionBeat = 2, .PositionDivision = 3,
                             .NoteName = "F3", .SharpText = "1", .Pitch = 42,
                             .Start = 38, .Stop = 40, .TieStart = false, .KeywordValue = 1,
                             .LengthBars = 0, .LengthBeats = 0, .LengthDivisions = 2,
                             .PositionTicks = 121, .LengthTicks = 80, .Length = 3,
                             .Valid = true};
    // kMiddleC traced: Start 0*16 + 0*4 + 0 = 0, Length 0*16 + 1*4 + 0 + 1 = 5, Stop 0 + 5 - 1 =
    // 4, and C3 becomes the name C4 with pitch 4*12 = 48; position ticks are stored but add
    // nothing to Start, as fSharp's 121 shows.
    const std::vector<RecordCase> cases = {
        {"1 1 1 1 Note 1 C3 80 0 1 0 0", kMiddleC},
        {"1\t1 \t1\t\t1\tNote\t1\tC3\t80\t0\t1\t0\t0", kMiddleC},
        {"3 2 3 121 Note 1 F#2 100 0 0 2 61", fSharp},
        {"3 2 3 121 Note 1 F" + sharpSign + "2 100 0 0 2 61", fSharp},
        // Text between the position and the keyword plays no part.
        {"1 1 1 1 xyz Note 1 C3 80 0 1 0 0", kMiddleC},
        {"1 1 1 1 \xE2\x80\x94 Note 1 C3 80 0 1 0 0", kMiddleC},
        // Dropped characters before the first number vanish; a carriage return too.
        {"-1 1 1 1 Note 1 C3 80 0 1 0 0", kMiddleC},
        {"1 1 1 1 Note 1 C3 80 0 1 0 0\r", kMiddleC},
        {"1\0 1 1 1 Note 1 C3 80 0 1 0 0"s, kMiddleC},
        {"1 1 1 1 Note 1 C3 80 0 1 0 0 anything 99999", kMiddleC},
        {"001 01 1 1 Note 1 C3 80 0 1 0 0", kMiddleC},
        // Blanks may be left out where no two numbers meet.
        {"1 1 1 1Note1C3 80 0 1 0 0", kMiddleC},
        {"Note 1 C3 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             // With no number before the keyword, all four position fields are 0, so Start is -16
             // - 4 - 1 = -21 and Stop -21 + 5 - 1 = -17; the record stays valid.
             n.PositionBar = n.PositionBeat = n.PositionDivision = n.PositionTicks = 0;
             n.Start = -21;
             n.Stop = -17;
         })},
        // A letter or "#" before the first number stops all four.
        {"A1 1 1 1 Note 1 C3 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             n.PositionBar = n.PositionBeat = n.PositionDivision = n.PositionTicks = 0;
             n.Start = -21;
             n.Stop = -17;
         })},
        {"#1 1 1 1 Note 1 C3 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             n.PositionBar = n.PositionBeat = n.PositionDivision = n.PositionTicks = 0;
             n.Start = -21;
             n.Stop = -17;
         })},
        {"0 0 1 1 Note 1 C3 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             // Bar and beat 0 with division 1 give Start -16 - 4 + 0 = -20.
             n.PositionBar = n.PositionBeat = 0;
             n.Start = -20;
             n.Stop = -16;
         })},
        {"1 1 Note 1 C3 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             // Two numbers fill only bar and beat; division 0 gives Start -1 and Stop -1 + 5 - 1 =
             // 3.
             n.PositionDivision = n.PositionTicks = 0;
             n.Start = -1;
             n.Stop = 3;
         })},
        {"1 1 1 1 Note C3 80 0 1 0 0",
         MiddleCWith([](TGarageInfo& n) { n.KeywordValue = 0; })},
        {"1 1 1 1 Note 1 C3 80 0 1", MiddleCWith([](TGarageInfo&) {})},
        {"1 1 1 1 Note 1 C3 80 0 1 3", MiddleCWith([](TGarageInfo& n) {
             // Length divisions 3 give Length 4 + 3 + 1 = 8 and Stop 7; the case above shows a
             // missing last number reads as 0.
             n.LengthDivisions = 3;
             n.Length = 8;
             n.Stop = 7;
         })},
        {"1 1 1 1 Note 1 C3 80 0 1 0 1",
         MiddleCWith([](TGarageInfo& n) { n.LengthTicks = 20; })},
        // Dropped characters join numbers: bar 1111, the rest 0.
        {"1.1.1.1 Note 1 C3 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             // Strip drops '.', so the four digits form one number, and Start is 1110*16 - 4 - 1 =
             // 17755.
             n.PositionBar = 1111;
             n.PositionBeat = n.PositionDivision = n.PositionTicks = 0;
             n.Start = 1110 * 16 - 4 - 1;
             n.Stop = n.Start + 4;
         })},
        {"1\xC2\xA0" "1 1 1 Note 1 C3 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             // The no-break space is dropped as well, so the first two 1s form bar 11 and the next
             // two fill beat and division; ticks are 0 and Start is 10*16 = 160.
             n.PositionBar = 11;
             n.PositionTicks = 0;
             n.Start = 10 * 16;
             n.Stop = n.Start + 4;
         })},
        // Pitch names.
        {"1 1 1 1 Note 1 C#3 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             n.SharpText = "1";
             // A sharp adds one semitone, 48 + 1 = 49, and sets SharpText to "1".
             n.Pitch = 49;
         })},
        {"1 1 1 1 Note 1 C" + sharpSign + "3 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             n.SharpText = "1";
             n.Pitch = 49;
         })},
        {"1 1 1 1 Note 1 D" + flatSign + "3 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             // The flat sign strips to '#' just as the sharp does, so this line reads as D#3: 4*12
             // + 2 + 1 = 51.
             n.NoteName = "D4";
             n.SharpText = "1";
             n.Pitch = 51;
         })},
        {"1 1 1 1 Note 1 D" + naturalSign + "3 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             n.NoteName = "D4";
             n.SharpText = "1";
             n.Pitch = 51;
         })},
        {"1 1 1 1 Note 1 E#3 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             // E#3 keeps the name E4 and gets pitch 4*12 + 4 + 1 = 53.
             n.NoteName = "E4";
             n.SharpText = "1";
             n.Pitch = 53;
         })},
        {"1 1 1 1 Note 1 B#7 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             // B#7 gives 8*12 + 11 + 1 = 108, the top of the range the random test checks.
             n.NoteName = "B8";
             n.SharpText = "1";
             n.Pitch = 108;
         })},
        {"1 1 1 1 Note 1 C0 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             n.NoteName = "C1";
             n.Pitch = 12;
         })},
        {"1 1 1 1 Note 1 C-1 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             // Strip drops '-', so C-1 reads as C1: name C2, pitch 2*12 = 24.
             n.NoteName = "C2";
             n.Pitch = 24;
         })},
        // A two-digit octave shifts every later number by one place.
        {"1 1 1 1 Note 1 C10 80 0 1 0 0", MiddleCWith([](TGarageInfo& n) {
             // The octave is a single digit, so "C10" is C1 and its 0 becomes the ignored number.
             // Each later number moves one field on: length bars 80, beats 0, divisions 1, ticks
             // 0, and the last 0 is left over. Length is 80*16 + 1 + 1 = 1282.
             n.NoteName = "C2";
             n.Pitch = 24;
             n.LengthBars = 80;
             n.LengthBeats = 0;
             n.LengthDivisions = 1;
             n.LengthTicks = 0;
             n.Length = 80 * 16 + 1 + 1;
             n.Stop = n.Length - 1;
         })},
        // Every limit is inclusive, and the largest valid line stays far from overflow.
        {"10000 48 4096 1024 Note 256 G7 2147483599 10000 48 4096 2147483599",
         {.PositionBar = 10000, .PositionBeat = 48, .PositionDivision = 4096,
          .NoteName = "G8", .SharpText = "0", .Pitch = 103, .Start = 164267,
          .Stop = 328555, .TieStart = false, .KeywordValue = 256, .LengthBars = 10000,
          .LengthBeats = 48, .LengthDivisions = 4096, .PositionTicks = 1024,
          .LengthTicks = 226, .Length = 164289, .Valid = true}},
    };
    // The last case traces as Start 9999*16 + 47*4 + 4095 = 164267, Length 160000 + 192 + 4096 + 1
    // = 164289 and Stop 328555; its tick length is above 120 and becomes 226. PrintToString
    // escapes the bytes, so a failing line stays readable.
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.line));
        ExpectRecord(Decode(c.line), c.expected);
    }
    // Short and long lines are stripped in different places; both read alike.
    const std::string middleC = "1 1 1 1 Note 1 C3 80 0 1 0 0";
    // Each total length is padded with tabs in front, which Strip keeps, or with dots at the end,
    // which it drops; either way the record must still equal kMiddleC.
    for (std::size_t length : {255, 256, 257, 4000}) {
        SCOPED_TRACE(length);
        ExpectRecord(Decode(std::string(length - middleC.size(), '\t') + middleC), kMiddleC);
        ExpectRecord(Decode(middleC + std::string(length - middleC.size(), '.')), kMiddleC);
    }
}

// Tick lengths from 1 to 120 round up to the next multiple of 20 (1 gives 20, 101 gives 120), 0
// stays 0, and anything above 120 gives 226.
TEST(Decode, TickLengthIsQuantised) {
    const std::vector<std::pair<std::string, std::int32_t>> cases = {
        {"0", 0},    {"1", 20},   {"20", 20},  {"21", 40},  {"40", 40},
        {"41", 60},  {"60", 60},  {"61", 80},  {"80", 80},  {"81", 100},
        {"100", 100}, {"101", 120}, {"120", 120}, {"121", 226}, {"239", 226},
        {"240", 226}, {"2147483599", 226}, {"", 0}};
    for (const auto& [ticks, quantised] : cases) {
        SCOPED_TRACE(ticks);
        // Only the last token varies; with "" the line ends in "0 " and the tick length reads 0.
        TGarageInfo note = Decode("1 1 1 1 Note 1 C3 80 0 1 0 " + ticks);
        EXPECT_TRUE(note.Valid);
        EXPECT_EQ(note.LengthTicks, quantised);
    }
}

// A note line whose twelve numbers or names are given one by one.
std::string NoteLine(const std::vector<std::string>& tokens) {
    // "Note " goes before token 4, so tokens 0 to 3 are the position and the rest follow the
    // keyword; kMiddleCTokens rebuilds exactly the kMiddleC line.
    std::string line;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (i > 0) line += ' ';
        if (i == 4) line += "Note ";
        line += tokens[i];
    }
    return line;
}

// Token indices: 0 to 3 position, 4 keyword value, 5 pitch name, 6 the ignored number, 7 to 9
// length bars, beats and divisions, 10 tick length.
const std::vector<std::string> kMiddleCTokens = {"1", "1", "1", "1", "1", "C3",
                                                 "80", "0", "1", "0", "0"};

TEST(Decode, EachNumberIsValidUpToItsLimit) {
    // Token index and its largest valid value; the ignored number and the tick length
    // have none.
    const std::vector<std::pair<std::size_t, std::int32_t>> limits = {
        {0, 10000}, {1, 48}, {2, 4096}, {3, 1024}, {4, 256}, {7, 10000}, {8, 48}, {9, 4096}};
    for (const auto& [index, limit] : limits) {
        SCOPED_TRACE(index);
        std::vector<std::string> tokens = kMiddleCTokens;
        tokens[index] = std::to_string(limit);
        EXPECT_TRUE(Decode(NoteLine(tokens)).Valid);
        // One past the limit clears Valid without throwing.
        tokens[index] = std::to_string(limit + 1);
        EXPECT_FALSE(Decode(NoteLine(tokens)).Valid);
        tokens[index] = "99999999";  // far over, but no overflow
        EXPECT_FALSE(Decode(NoteLine(tokens)).Valid);
    }
    // The two tokens without a limit take the largest readable value and stay valid.
    for (std::size_t index : {std::size_t{6}, std::size_t{10}}) {
        std::vector<std::string> tokens = kMiddleCTokens;
        tokens[index] = "2147483599";
        EXPECT_TRUE(Decode(NoteLine(tokens)).Valid);
    }
}

// Each line must decode, without throwing, to a record with Valid false: a keyword with other
// case, an octave of 8 or more, a lowercase or unknown letter, a doubled '#', a space before the
// octave, or a line that ends inside the name.
TEST(Decode, LinesThatAreNotNotes) {
    const std::vector<std::string> lines = {
        "",
        "1 1 1 1 note 1 C3 80 0 1 0 0",
        "1 1 1 1 NOTE 1 C3 80 0 1 0 0",
        "99999999999 1 1 1 note 1 C3 80 0 1 0 0",  // without the keyword nothing is read
        "1 1 1 1 N ote 1 C3 80 0 1 0 0",
        "Notes",
        "1 1 1 1 Notes 1 C3 80 0 1 0 0",
        "1 1 1 1 Note",
        // The first keyword counts; the second stops the reading.
        "1 1 1 1 Note Note 1 C3 80 0 1 0 0",
        "1 49 1 1 Note 1 C3 80 0 1 0 0",
        "1 1 1 1 Note 1 C8 80 0 1 0 0",
        "1 1 1 1 Note 1 C9 80 0 1 0 0",
        "1 1 1 1 Note 1 B#8 80 0 1 0 0",
        "1 1 1 1 Note 1 c3 80 0 1 0 0",
        "1 1 1 1 Note 1 Db3 80 0 1 0 0",
        "1 1 1 1 Note 1 H3 80 0 1 0 0",
        "1 1 1 1 Note 1 C##3 80 0 1 0 0",
        "1 1 1 1 Note 1 C 3 80 0 1 0 0",
        "1 1 1 1 Note 1 C",
        "1 1 1 1 Note 1 C#",
        "1 1 1 1 Note 1 C\xE2",
        "1 1 1 1 Note 1 C\xE2\x99",
        "1 1 1 1 Note 1 C\xE2\x99\xAF",
    };
    for (const std::string& line : lines) {
        SCOPED_TRACE(testing::PrintToString(line));
        EXPECT_FALSE(Decode(line).Valid);
    }
}

TEST(Decode, NumbersThatDoNotFitRaiseOverflow) {
    // Eleven digits anywhere after the keyword's line position.
    for (std::size_t index = 0; index < kMiddleCTokens.size(); ++index) {
        if (index == 5) continue;  // the pitch name
        SCOPED_TRACE(index);
        std::vector<std::string> tokens = kMiddleCTokens;
        tokens[index] = "99999999999";
        // The overflow is thrown for every number, including the position and the ignored one.
        EXPECT_THROW(Decode(NoteLine(tokens)), EOverflow);
    }
    // 2,147,483,599 is the largest readable value; the last step to 2,147,483,600
    // already overflows.
    std::vector<std::string> tokens = kMiddleCTokens;
    tokens[6] = "2147483599";
    EXPECT_NO_THROW(Decode(NoteLine(tokens)));
    // Leading zeros do not hide the size. The same values are then tried at index 10 with index 6
    // set back to 0, so only one token is too large; index 10 is reset before the next value.
    for (const char* tooLarge : {"2147483600", "2147483647", "0002147483600"}) {
        SCOPED_TRACE(tooLarge);
        tokens[6] = tooLarge;
        EXPECT_THROW(Decode(NoteLine(tokens)), EOverflow);
        tokens[10] = tooLarge;
        tokens[6] = "0";
        EXPECT_THROW(Decode(NoteLine(tokens)), EOverflow);
        tokens[10] = "0";
    }
    // Long runs of zeros are no risk.
    tokens[6] = std::string(200, '0') + "7";
    // Two hundred leading zeros still read as 7.
    EXPECT_NO_THROW(Decode(NoteLine(tokens)));
}

// The expectations fit Start = (bar-1)*16 + (beat-1)*4 + (division-1), Length = bars*16 + beats*4
// + divisions + 1 and Stop = Start + Length - 1, each kept in 32 bits.
TEST(Decode, StartLengthAndStopRaiseOverflowEvenWhenInvalid) {
    struct Case {
        std::string line;
        bool overflows;
    };
    // Worked limits: bar 134217729 gives 134217728*16 = 2^31, one past the int32 range, while
    // 134217728 gives 2^31 - 16. Length 12*4 + 2147483598 + 1 = 2147483647 just fits. Bar
    // 100000000 gives Start 1599999984, which overflows once 1600000001 is added but fits with
    // 480000001.
    const std::vector<Case> cases = {
        {"134217728 1 1 1 Note 1 C3 80 0 1 0 0", false},
        {"134217729 1 1 1 Note 1 C3 80 0 1 0 0", true},
        {"1 536870912 1 1 Note 1 C3 80 0 0 0 0", false},
        {"1 536870913 1 1 Note 1 C3 80 0 1 0 0", true},
        // Each product fits, their sum does not.
        {"1 536870912 5 1 Note 1 C3 80 0 1 0 0", true},
        {"1 1 2147483599 1 Note 1 C3 80 0 0 0 0", false},
        {"1 1 2147483599 1 Note 1 C3 80 0 0 100 0", true},
        {"1 1 1 1 Note 1 C3 80 134217727 1 0 0", false},
        {"1 1 1 1 Note 1 C3 80 134217728 1 0 0", true},
        {"1 1 1 1 Note 1 C3 80 0 536870912 0 0", true},
        {"1 1 1 1 Note 1 C3 80 0 0 2147483599 0", false},
        {"1 1 1 1 Note 1 C3 80 0 12 2147483598 0", false},
        {"1 1 1 1 Note 1 C3 80 0 12 2147483599 0", true},
        // Start and Length each fit, Stop does not.
        {"100000000 1 1 1 Note 1 C3 80 100000000 0 0 0", true},
        {"100000000 1 1 1 Note 1 C3 80 30000000 0 0 0", false},
        // No pitch name: the line is invalid, and still the arithmetic is done.
        {"134217729 Note", true},
        {"Note 1 C3 80 134217728", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        if (c.overflows) {
            EXPECT_THROW(Decode(c.line), EOverflow);
        } else {
            TGarageInfo note;
            EXPECT_NO_THROW(note = Decode(c.line));
            // Start plus Length is summed in 64 bits, so the check itself cannot wrap.
            EXPECT_EQ(note.Stop, static_cast<std::int64_t>(note.Start) + note.Length - 1);
        }
    }
}

TEST(Decode, ReadsNothingBeyondItsLine) {
    // The byte after each view would change the record if it were read.
    const std::string buffer = "1 1 1 1 Note 1 C3 80 0 1 0 05";
    std::string_view whole(buffer);
    EXPECT_EQ(Decode(whole).LengthTicks, 20);
    // The full view holds the trailing '5', so the tick length reads 5 and rounds to 20; without
    // it the tick length is 0.
    EXPECT_EQ(Decode(whole.substr(0, whole.size() - 1)).LengthTicks, 0);

    const std::string pitch = "Note 1 C3";
    EXPECT_TRUE(Decode(pitch).Valid);
    // Without its last byte the name is "C" with no octave.
    EXPECT_FALSE(Decode(std::string_view(pitch).substr(0, pitch.size() - 1)).Valid);

    const std::string sign = "Note 1 C\xE2\x99" "3";
    EXPECT_TRUE(Decode(sign).Valid);
    // The first two bytes of the sign already strip to '#', so "C#3" reads; dropping the "3"
    // leaves no octave.
    EXPECT_FALSE(Decode(std::string_view(sign).substr(0, sign.size() - 1)).Valid);

    // A three-byte view holds only "Not", so there is no keyword.
    EXPECT_FALSE(Decode(std::string_view(pitch).substr(0, 3)).Valid);
}

// Any bytes give a record or the overflow error; the sanitizer build watches the reads.
TEST(Decode, HostileLinesAreSafe) {
    std::vector<std::string> lines = {
        "\xE2",
        "Note\xE2",
        "Note 1 C\xE2",
        "\0\0\0\0"s,
        "Note\0 1 C3 80 0 1 0 0"s,
        "\0Note 1 C3 80 0 1 0 0\0"s,
        "\xFF\xFE Note 1 C3 80 0 1 0 0",
        "\xC0\x80 Note \xED\xA0\x80 1 C3",
        std::string(10000, ' ') + "Note",
        "Note" + std::string(10000, '\t'),
        "Note 1 C3 " + std::string(10000, '0'),
        std::string(10000, '#') + "Note" + std::string(10000, '#'),
        std::string(5000, '\xE2') + "Note" + std::string(4996, '\x99'),
        std::string(2500, 'N') + std::string(2500, 'o') + "Note" + std::string(2500, 'e'),
        "Note" + std::string(9996, '\xE2'),
    };
    // The first "Note" counts and the second stops the reading, so only the first few tokens
    // matter here.
    std::string longNoteLine;
    while (longNoteLine.size() < 10000) longNoteLine += "Note 1 C3 ";
    lines.push_back(longNoteLine);

    // Random lines from bytes that matter to the parser, each holding the keyword.
    std::mt19937 random(20261214);
    // The s suffix keeps the embedded '\0' in the alphabet instead of ending the literal there.
    const std::string alphabet = "0123456789 \t#CDEFGABcNote-.\r\n\0\xE2\x99\xAF\xC2\xA0\xFF"s;
    for (int i = 0; i < 3000; ++i) {
        std::string line;
        const int length = static_cast<int>(random() % 60);
        for (int j = 0; j < length; ++j) line += alphabet[random() % alphabet.size()];
        // The position runs from 0 to size inclusive, so the keyword can also land at the very
        // end.
        line.insert(random() % (line.size() + 1), "Note");
        lines.push_back(line);
    }

    for (const std::string& line : lines) {
        SCOPED_TRACE(testing::PrintToString(line.substr(0, 80)));
        try {
            TGarageInfo note = Decode(line);
            // A valid record must hold a pitch from 12 to 108 and a two-byte name; EOverflow is
            // the only exception caught, so any other exception fails the test.
            if (note.Valid) {
                EXPECT_GE(note.Pitch, 12);
                EXPECT_LE(note.Pitch, 108);
                EXPECT_EQ(note.NoteName.size(), 2u);
            }
        } catch (const EOverflow&) {
        }
    }
}

TEST(Strip, KeepsOnlyWhatTheParserReads) {
    std::string everyByte;
    for (int byte = 0; byte < 256; ++byte) everyByte += static_cast<char>(byte);
    // All 256 bytes in order: only tab, space, '#', digits and ASCII letters survive, and in byte
    // order.
    EXPECT_EQ(Strip(everyByte),
              "\t #0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

    // A lead byte 0xE2 followed by 0x99 becomes '#' together with the next byte when there is one,
    // or alone at the end; 0xE2 without 0x99 after it vanishes.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", ""},
        {"C-1", "C1"},
        {"1.5", "15"},
        {"a\tb\r\n", "a\tb"},
        {"F\xE2\x99\xAF" "2", "F#2"},   // sharp sign
        {"D\xE2\x99\xAD" "3", "D#3"},   // flat sign
        {"D\xE2\x99\xAE" "3", "D#3"},   // natural sign
        {"\xE2\x99\x80", "#"},          // the first of the music signs' block
        {"\xE2\x99", "#"},
        {"\xE2\x99" "3", "#3"},
        {"\xE2", ""},
        {"\xE2\xE2\x99\xE2", "#"},
        {"\xE2\x80\x94", ""},           // em dash
        {"1\xC2\xA0" "2", "12"},        // no-break space
        {"a\0b"s, "ab"},
    };
    for (const auto& [text, stripped] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(Strip(text), stripped);
    }
}

TEST(NoteToMidiPitch, AcceptsLettersAToGAndOctavesZeroToSeven) {
    struct Case {
        const char* letter;
        const char* octave;
        const char* sharp;
        std::int32_t pitch;
    };
    // Letter offsets are C 0, D 2, E 4, F 5, G 7, A 9, B 11, and the pitch is (octave + 1)*12 +
    // offset + sharp, so B#3 gives 60 with no wrap. Anything other than one letter A to G and one
    // digit 0 to 7 gives 0.
    const std::vector<Case> cases = {
        {"C", "3", "0", 48}, {"D", "3", "0", 50}, {"E", "3", "0", 52}, {"F", "3", "0", 53},
        {"G", "3", "0", 55}, {"A", "3", "0", 57}, {"B", "3", "0", 59},
        {"C", "0", "0", 12}, {"B", "7", "1", 108}, {"E", "3", "1", 53}, {"B", "3", "1", 60},
        {"A", "0", "1", 22},
        {"C", "8", "0", 0},  {"C", "9", "0", 0},  {"c", "3", "0", 0},  {"H", "3", "0", 0},
        {"", "3", "0", 0},   {"CC", "3", "0", 0}, {"C", "", "0", 0},   {"C", "33", "0", 0},
        {"C", "-", "0", 0},  {"C", "/", "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.letter) + "|" + c.octave + "|" + c.sharp);
        EXPECT_EQ(NoteToMidiPitch(c.letter, c.octave, c.sharp), c.pitch);
    }
}

TEST(StringToInt, ReadsDigitsSignAndPoint) {
    // Digits are collected while letters are skipped, a '-' anywhere makes the value negative (and
    // two still give -5), and the first '.' ends the number; "" gives 0.
    const std::vector<std::pair<std::string, std::int64_t>> cases = {
        {"12", 12},  {"-3", -3}, {"3-", -3},  {"1.9", 1}, {"a7b", 7}, {"", 0},
        {"--5", -5}, {"1.2.3", 1}, {"007", 7}, {"2147483647", 2147483647},
        {"-2147483647", -2147483647}, {"1.99999999999", 1},
    };
    for (const auto& [text, value] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StringToInt(text), value);
    }
    // Values past the int32 range throw EOverflow, with either sign.
    EXPECT_THROW(StringToInt("2147483648"), EOverflow);
    EXPECT_THROW(StringToInt("-99999999999"), EOverflow);
}

}  // namespace
