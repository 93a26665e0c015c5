/*
 * Tests that AddScoreHeader empties a text area through the area's own Clear and writes a fixed
 * 90-line MusicXML header. It also spot-checks the lines that are easy to get wrong, pins the
 * leading blanks of every line, and shows that a second call gives the same text. AddScoreClosing
 * then appends three closing lines, and header plus closing, 93 lines in all, must pass
 * ValidateScore with an empty result.
 */
#include <gtest/gtest.h>

#include <string>

#include "convert/score_header.h"
#include "tests/support/test_support.h"

namespace {

// Every test checks this count before reading lines by number, so HeaderLine never indexes past
// the list.
constexpr int HeaderLineCount = 90;

// Counts the area's own clears, to see that the header empties the area itself and not
// only its line list.
class TCountingMemo : public TMemo {
public:
    // Counts the call and then calls the base Clear, so the lines are still emptied; the first
    // test expects exactly one call.
    void Clear() override {
        ++Clears;
        TMemo::Clear();
    }
    int Clears = 0;
};

// The header's line with its number as the score counts them, from 1.
std::string_view HeaderLine(const TMemo& memo, int number) { return memo.Lines[number - 1]; }

TEST(ScoreHeader, EmptiesTheAreaAndAdds90Lines) {
    TCountingMemo memo;
    // Without the clear these two lines would remain and the count would be 92, not 90.
    memo.Lines.Add("left from an earlier score");
    memo.Lines.Add("</score-partwise>");

    AddScoreHeader(memo);

    EXPECT_EQ(memo.Clears, 1);
    ASSERT_EQ(memo.Lines.Count(), HeaderLineCount);
    EXPECT_EQ(HeaderLine(memo, 1), R"(<?xml version="1.0" encoding="UTF-8"?>)");
    EXPECT_EQ(HeaderLine(memo, 90), "</attributes>");
}

TEST(ScoreHeader, LinesThatAreEasyToGetWrong) {
    TMemo memo;
    AddScoreHeader(memo);
    ASSERT_EQ(memo.Lines.Count(), HeaderLineCount);

    const struct {
        int number;
        const char* text;
    } cases[] = {
        {2, R"(<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.0 Partwise//EN" )"
            R"("http://www.musicxml.org/dtds/partwise.dtd">)"},
        {3, "<score-partwise>"},
        {10, "      <encoding-date>2016-03-08</encoding-date>"},
        {43, R"(<credit-words default-x="595.44" default-y="1626.67" justify="center" )"
             R"(valign="top" font-size="24">Staffwright</credit-words>)"},
        {52, R"(<midi-device id="P1-I1" port="1"></midi-device>)"},
        {61, R"(<part id="P1">)"},
        {62, R"(<measure number="1" width="279.75">)"},
        {67, "<right-margin>-0.00</right-margin>"},
        {73, "<divisions>12</divisions>"},
        {75, "<fifths>0</fifths>"},
        {78, "<beats>4</beats>"},
        {79, "<beat-type>4</beat-type>"},
    };
    // SCOPED_TRACE names the header line in any failure, so one failing case does not hide the
    // others.
    for (const auto& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.number));
        EXPECT_EQ(HeaderLine(memo, c.number), c.text);
    }
}

TEST(ScoreHeader, LeadingBlanksFollowTheTableNotTheNesting) {
    TMemo memo;
    AddScoreHeader(memo);
    ASSERT_EQ(memo.Lines.Count(), HeaderLineCount);

    auto expectedBlanks = [](int number) -> std::size_t {
        switch (number) {
            case 4: case 6: case 7: case 17: return 2;
            case 5: case 8: case 16: return 4;
            case 9: case 10: case 11: case 12: case 13: case 14: case 15: return 6;
            default: return 0;
        }
    };
    for (int number = 1; number <= HeaderLineCount; ++number) {
        SCOPED_TRACE("line " + std::to_string(number));
        const std::string_view line = HeaderLine(memo, number);
        // An ASSERT here stops before back() is called on an empty line.
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.find_first_not_of(' '), expectedBlanks(number));
        EXPECT_NE(line.back(), ' ');
        EXPECT_EQ(line.find_first_of("\r\n\t"), std::string::npos);
    }
    // The even and odd page margins are the same.
    for (int offset = 0; offset < 4; ++offset)
        EXPECT_EQ(HeaderLine(memo, 27 + offset), HeaderLine(memo, 33 + offset));
}

TEST(ScoreHeader, IsTheSameEveryTime) {
    TMemo memo;
    AddScoreHeader(memo);
    std::string first = memo.Lines.Text();
    // The closing is appended between the two calls, so the text can only match if the second
    // header clears it again.
    AddScoreClosing(memo.Lines);
    AddScoreHeader(memo);
    EXPECT_EQ(memo.Lines.Text(), first);
}

TEST(ScoreClosing, AddsThreeLinesThatCloseTheScore) {
    TStrings lines;
    lines.Add("<note/>");
    AddScoreClosing(lines);
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines[0], "<note/>");
    EXPECT_EQ(lines[1], "</measure>");
    EXPECT_EQ(lines[2], "</part>");
    EXPECT_EQ(lines[3], "</score-partwise>");
}

TEST(ScoreHeader, WithTheClosingIsAValidScore) {
    TMemo memo;
    AddScoreHeader(memo);
    AddScoreClosing(memo.Lines);
    EXPECT_EQ(memo.Lines.Count(), 93);
    EXPECT_EQ(ValidateScore(memo.Lines), "");
}

}  // namespace
