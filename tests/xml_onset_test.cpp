// Reads scores back with an XML parser and checks where every note and rest lands: measure
// n starts at (n - 1) × bar length, and durations and backups move the position from there.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "convert/conversion.h"
#include "convert/score_body.h"
#include "convert/score_header.h"
#include "platform/controls.h"
#include "tests/support/test_support.h"

namespace {

// One note or rest element as a reader of the score places it.
struct TElement {
    int measure = 0;
    bool rest = false;
    int onset = 0;
    int duration = 0;
    int pitch = -1;  // pitch number: pasted C3, written C4, is 48
    int staff = 0;
    bool tieStart = false;
    bool tieStop = false;
};

struct TReading {
    std::vector<TElement> elements;
    std::vector<std::string> faults;
    int lastMeasure = 0;
};

int LetterValue(const QString& step) {
    static const std::map<QString, int> values = {{"C", 0}, {"D", 2},  {"E", 4}, {"F", 5},
                                                  {"G", 7}, {"A", 9}, {"B", 11}};
    auto it = values.find(step);
    return it == values.end() ? -100 : it->second;
}

TElement ReadNote(QXmlStreamReader& xml, int measure, int onset) {
    TElement element;
    element.measure = measure;
    element.onset = onset;
    QString step;
    int alter = 0;
    int octave = -100;
    while (xml.readNextStartElement() || !(xml.isEndElement() && xml.name() == u"note")) {
        if (xml.hasError()) break;
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        if (name == u"rest") {
            element.rest = true;
            xml.skipCurrentElement();
        } else if (name == u"step") {
            step = xml.readElementText();
        } else if (name == u"alter") {
            alter = xml.readElementText().toInt();
        } else if (name == u"octave") {
            octave = xml.readElementText().toInt();
        } else if (name == u"duration") {
            element.duration = xml.readElementText().toInt();
        } else if (name == u"staff") {
            element.staff = xml.readElementText().toInt();
        } else if (name == u"tie") {
            if (xml.attributes().value("type") == u"start") element.tieStart = true;
            if (xml.attributes().value("type") == u"stop") element.tieStop = true;
            xml.skipCurrentElement();
        } else if (name != u"pitch" && name != u"notations") {
            xml.skipCurrentElement();
        }
    }
    if (!element.rest) element.pitch = LetterValue(step) + alter + 12 * octave;
    return element;
}

TReading ReadScore(const std::string& text, int barLength) {
    TReading reading;
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    int measureStart = 0;
    int position = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"measure") {
            reading.lastMeasure = xml.attributes().value("number").toInt();
            measureStart = (reading.lastMeasure - 1) * barLength;
            position = measureStart;
        } else if (xml.name() == u"note") {
            TElement element = ReadNote(xml, reading.lastMeasure, position);
            position += element.duration;
            reading.elements.push_back(element);
        } else if (xml.name() == u"backup") {
            xml.readNextStartElement();
            position -= xml.readElementText().toInt();
            if (position < measureStart)
                reading.faults.push_back("backup before the start of measure " +
                                         std::to_string(reading.lastMeasure));
        }
    }
    if (xml.hasError()) reading.faults.push_back("XML: " + xml.errorString().toStdString());
    return reading;
}

// A note as pasted in bar order: its bar holds its start.
struct TPlaced {
    int pitch;  // pitch number
    int start;
    int length;
};

// Where the notes' elements belong: each note at its start, a note of 15 steps as 12 and 3,
// a note over a barline as its part up to the barline and its carried part from the barline
// (only the last one of a pitch cut at a barline is carried).
std::vector<std::tuple<int, int, int>> ExpectedNotes(const std::vector<TPlaced>& notes,
                                                     int barLength) {
    std::vector<std::tuple<int, int, int>> expected;  // onset, duration, pitch
    std::map<std::pair<int, int>, int> carried;       // (barline, pitch) -> length
    for (const TPlaced& note : notes) {
        const int stop = note.start + note.length;
        const int barline = (note.start / barLength + 1) * barLength;
        if (barline < stop) {
            expected.emplace_back(note.start, barline - note.start, note.pitch);
            carried[{barline, note.pitch}] = stop - barline;
        } else if (note.length == 15) {
            expected.emplace_back(note.start, 12, note.pitch);
            expected.emplace_back(note.start + 12, 3, note.pitch);
        } else {
            expected.emplace_back(note.start, note.length, note.pitch);
        }
    }
    for (const auto& [where, length] : carried) expected.emplace_back(where.first, length, where.second);
    std::sort(expected.begin(), expected.end());
    return expected;
}

// Checks a score of notes pasted in bar order: every note element starts where its note
// (or carried part) belongs, with its staff; every backup stays in its measure; rests lie
// within their measure and never overlap; every measure but the last is filled to its end.
void CheckPlacement(const std::string& score, const std::vector<TPlaced>& notes,
                    int barLength) {
    const TReading reading = ReadScore(score, barLength);
    EXPECT_EQ(reading.faults, std::vector<std::string>{});

    std::vector<std::tuple<int, int, int>> actual;
    std::vector<std::pair<int, int>> rests;
    std::map<int, std::vector<std::pair<int, int>>> covered;  // by measure
    for (const TElement& e : reading.elements) {
        const int measureStart = (e.measure - 1) * barLength;
        const int measureEnd = measureStart + barLength;
        const int end = e.onset + e.duration;
        covered[e.measure].emplace_back(e.onset, end);
        if (e.rest) {
            rests.emplace_back(e.onset, end);
            EXPECT_TRUE(e.onset >= measureStart && end <= measureEnd)
                << "rest " << e.onset << "-" << end << " outside measure " << e.measure;
            continue;
        }
        actual.emplace_back(e.onset, e.duration, e.pitch);
        EXPECT_EQ(e.staff, e.pitch < 48 ? 2 : 1) << "pitch " << e.pitch;
        EXPECT_TRUE(e.onset >= measureStart && e.onset < measureEnd)
            << "note at " << e.onset << " outside measure " << e.measure;
        // Only a carried part, which starts on the barline, may run past the measure.
        const bool carriedPart = e.tieStop && !e.tieStart && e.onset == measureStart;
        EXPECT_TRUE(carriedPart || end <= measureEnd)
            << "note " << e.onset << "-" << end << " runs past measure " << e.measure;
    }
    std::sort(actual.begin(), actual.end());
    EXPECT_EQ(actual, ExpectedNotes(notes, barLength));

    std::sort(rests.begin(), rests.end());
    for (std::size_t i = 1; i < rests.size(); ++i)
        EXPECT_LE(rests[i - 1].second, rests[i].first)
            << "rests overlap at " << rests[i].first;

    for (int measure = 1; measure < reading.lastMeasure; ++measure) {
        auto spans = covered[measure];
        std::sort(spans.begin(), spans.end());
        int reached = (measure - 1) * barLength;
        for (const auto& [from, to] : spans) {
            if (from > reached) break;
            reached = std::max(reached, to);
        }
        EXPECT_GE(reached, measure * barLength) << "measure " << measure << " has a hole";
    }
}

TStrings ScoreOf(const std::vector<TPlaced>& placed, int beats) {
    static const char* const names[] = {"C", "C", "D", "D", "E", "F", "F", "G", "G", "A", "A", "B"};
    std::vector<TGarageInfo> notes;
    for (const TPlaced& p : placed) {
        TGarageInfo note;
        note.Pitch = p.pitch;
        const int pitchClass = p.pitch % 12;
        note.NoteName = std::string(names[pitchClass]) + std::to_string(p.pitch / 12);
        const bool black = pitchClass == 1 || pitchClass == 3 || pitchClass == 6 ||
                           pitchClass == 8 || pitchClass == 10;
        note.SharpText = black ? "1" : "0";
        note.Start = p.start;
        note.Length = p.length;
        note.Stop = p.start + p.length;
        note.PositionBar = p.start / (beats * 12) + 1;
        note.PositionBeat = p.start % (beats * 12) / 12 + 1;
        note.Valid = true;
        notes.push_back(note);
    }
    TMemo memo;
    AddScoreHeader(memo);
    WriteScoreBody(memo.Lines, notes.data(), static_cast<std::int32_t>(notes.size()), beats);
    AddScoreClosing(memo.Lines);
    return memo.Lines;
}

// A paste in bar order: chords, small steps, starts on barlines, gaps of several bars, and
// lengths from a step to several bars, 15 steps and up to a barline among them.
std::vector<TPlaced> RandomPaste(int beats, unsigned seed, int count) {
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int bar = beats * 12;
    std::vector<TPlaced> notes;
    int time = below(bar);
    for (int i = 0; i < count; ++i) {
        const int kind = below(10);
        if (i > 0 && kind < 3) {
            // chord: same start
        } else if (kind == 3) {
            time = (time / bar + 2 + below(3)) * bar + below(bar);
        } else if (kind == 4) {
            time = (time / bar + 1) * bar;
        } else if (i > 0) {
            time += 1 + below(bar);
        }
        const int lengthKind = below(10);
        int length;
        if (lengthKind == 0)
            length = 15;
        else if (lengthKind == 1)
            length = (time / bar + 1) * bar - time;
        else if (lengthKind == 2)
            length = bar + below(3 * bar);
        else
            length = 1 + below(std::min(bar, 60));
        notes.push_back({12 + below(97), time, length});
    }
    return notes;
}

TEST(XmlOnset, RandomPastesInBarOrderForEveryBarLength) {
    for (int beats = 1; beats <= 48; ++beats) {
        SCOPED_TRACE("Beats " + std::to_string(beats));
        const std::vector<TPlaced> notes = RandomPaste(beats, 1000u + beats, 60);
        const TStrings score = ScoreOf(notes, beats);
        CheckPlacement(score.Text(), notes, beats * 12);
        EXPECT_EQ(ValidateScore(score), "");
    }
}

TEST(XmlOnset, ChosenPastes) {
    const struct {
        const char* what;
        int beats;
        std::vector<TPlaced> notes;
    } cases[] = {
        {"chord held over a barline, then a note in the next bar", 4,
         {{48, 36, 24}, {52, 36, 24}, {55, 36, 24}, {57, 60, 12}}},
        {"chord held over a barline at the end", 4, {{48, 36, 24}, {52, 36, 24}, {55, 36, 24}}},
        {"carried parts of different lengths, shorter notes after them", 3,
         {{40, 30, 60}, {47, 30, 10}, {52, 33, 20}, {60, 36, 2}, {62, 40, 40}}},
        {"long notes over many bars and empty bars", 2,
         {{30, 0, 200}, {31, 5, 100}, {32, 300, 12}, {33, 600, 15}, {34, 612, 4}}},
        {"gaps of several bars in bars of one beat", 1,
         {{50, 0, 3}, {50, 40, 15}, {51, 100, 1}, {52, 101, 30}, {53, 200, 12}}},
        {"same pitch cut twice before a barline", 4, {{48, 24, 36}, {48, 36, 20}, {50, 60, 12}}},
        {"a note too long for any type in a long bar", 7, {{36, 0, 60}, {37, 60, 24}, {38, 84, 80}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const TStrings score = ScoreOf(c.notes, c.beats);
        CheckPlacement(score.Text(), c.notes, c.beats * 12);
        EXPECT_EQ(ValidateScore(score), "");
    }
}

// The whole conversion, from pasted lines to the score in the window.
TEST(XmlOnset, PastedLinesThroughTheWholeConversion) {
    struct TLine {
        int bar, beat, division;
        const char* pitch;
        int pitchNumber;
        int lengthBars, lengthBeats, lengthDivisions;
    };
    const std::vector<TLine> lines = {
        {1, 1, 1, "C3", 48, 0, 1, 0},  {1, 1, 1, "E3", 52, 0, 1, 0},
        {1, 3, 2, "G#2", 44, 0, 2, 1}, {2, 2, 1, "D4", 62, 1, 1, 0},
        {2, 3, 1, "F3", 53, 0, 0, 3},  {5, 1, 4, "A#1", 34, 0, 1, 1},
        {5, 3, 1, "B3", 59, 2, 0, 2},
    };
    constexpr int beats = 3;  // the largest beat number pasted
    std::ostringstream paste;
    std::vector<TPlaced> placed;
    for (const TLine& l : lines) {
        paste << l.bar << ' ' << l.beat << ' ' << l.division << " 1 Note 1 " << l.pitch
              << " 80 " << l.lengthBars << ' ' << l.lengthBeats << ' ' << l.lengthDivisions
              << " 0\n";
        placed.push_back({l.pitchNumber,
                          3 * ((l.bar - 1) * 4 * beats + (l.beat - 1) * 4 + l.division - 1),
                          3 * (l.lengthBars * 4 * beats + l.lengthBeats * 4 + l.lengthDivisions)});
    }

    TempHome home;
    TMemo memoMusicXml;
    TMemo memoStaffwright;
    TStatusBar statusBar;
    memoStaffwright.Lines.SetText(paste.str());
    GarageConvert({memoMusicXml, memoStaffwright, statusBar, [](const std::string&) {}});

    ASSERT_EQ(memoMusicXml.Lines[memoMusicXml.Lines.Count() - 1], "</score-partwise>");
    CheckPlacement(memoMusicXml.Lines.Text(), placed, beats * 12);
    EXPECT_EQ(ValidateScore(memoMusicXml.Lines), "");
}

}  // namespace
