// Reads scores back with an XML parser and checks where every note and rest lands, with
// measure n starting at (n - 1) × bar length and with it starting where measure n - 1's
// content ended; durations and backups move the position from there.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QXmlStreamReader>

#include <algorithm>
#include <cstdint>
#include <limits>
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
#include "tests/support/headless_window.h"
#include "tests/support/test_support.h"

namespace {

// One note or rest element as a reader of the score places it.
struct TElement {
    int measure = 0;
    bool rest = false;
    bool grace = false;
    int onset = 0;
    int duration = 0;
    int pitch = -1;  // pitch number: pasted C3, written C4, is 48
    int staff = 0;
    bool tieStart = false;
    bool tieStop = false;
};

struct TMeasure {
    int number = 0;
    int start = 0;
    int length = 0;  // up to the furthest point its content reaches
};

struct TReading {
    std::vector<TElement> elements;
    std::vector<TMeasure> measures;
    std::vector<std::string> faults;
};

// Where a reader starts each measure: on its barline, at (n - 1) × bar length, as a reader
// that keeps to the bar length does; or where the previous measure's content ended, its
// furthest point, as a reader that takes a measure to last as long as its content does.
enum class EMeasureStart { AtBarline, AfterContent };

int LetterValue(const QString& step) {
    static const std::map<QString, int> values = {{"C", 0}, {"D", 2},  {"E", 4}, {"F", 5},
                                                  {"G", 7}, {"A", 9}, {"B", 11}};
    auto it = values.find(step);
    return it == values.end() ? -100 : it->second;
}

TElement ReadNote(QXmlStreamReader& xml, int measure, int onset,
                  std::vector<std::string>& faults) {
    TElement element;
    element.measure = measure;
    element.onset = onset;
    QString step;
    int alter = 0;
    int octave = -100;
    bool tiedStart = false;
    bool tiedStop = false;
    while (xml.readNextStartElement() || !(xml.isEndElement() && xml.name() == u"note")) {
        if (xml.hasError()) break;
        if (!xml.isStartElement()) continue;
        const auto name = xml.name();
        if (name == u"rest" || name == u"grace") {
            (name == u"rest" ? element.rest : element.grace) = true;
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
        } else if (name == u"tie" || name == u"tied") {
            const auto type = xml.attributes().value("type");
            (type == u"start" ? (name == u"tie" ? element.tieStart : tiedStart)
                              : (name == u"tie" ? element.tieStop : tiedStop)) = true;
            xml.skipCurrentElement();
        } else if (name != u"pitch" && name != u"notations") {
            xml.skipCurrentElement();
        }
    }
    if (!element.rest) element.pitch = LetterValue(step) + alter + 12 * octave;
    if (tiedStart != element.tieStart || tiedStop != element.tieStop)
        faults.push_back("ties and tied marks differ at " + std::to_string(onset));
    return element;
}

// Reads a score back. Faults: a backup before its measure's start, and a measure that is
// not exactly a bar long (the last one may be shorter).
TReading ReadScore(const std::string& text, int barLength, EMeasureStart measureStart) {
    TReading reading;
    QXmlStreamReader xml(QByteArray::fromStdString(text));
    int position = 0;
    auto reach = [&] {
        TMeasure& measure = reading.measures.back();
        measure.length = std::max(measure.length, position - measure.start);
    };
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement()) continue;
        if (xml.name() == u"measure") {
            TMeasure measure;
            measure.number = xml.attributes().value("number").toInt();
            if (measureStart == EMeasureStart::AtBarline || reading.measures.empty())
                measure.start = (measure.number - 1) * barLength;
            else
                measure.start = reading.measures.back().start + reading.measures.back().length;
            reading.measures.push_back(measure);
            position = measure.start;
        } else if (xml.name() == u"note") {
            TElement element =
                ReadNote(xml, reading.measures.back().number, position, reading.faults);
            position += element.duration;
            reach();
            reading.elements.push_back(element);
        } else if (xml.name() == u"backup") {
            xml.readNextStartElement();
            position -= xml.readElementText().toInt();
            if (position < reading.measures.back().start)
                reading.faults.push_back("backup before the start of measure " +
                                         std::to_string(reading.measures.back().number));
        }
    }
    if (xml.hasError()) reading.faults.push_back("XML: " + xml.errorString().toStdString());
    for (std::size_t i = 0; i < reading.measures.size(); ++i) {
        const TMeasure& measure = reading.measures[i];
        const bool last = i + 1 == reading.measures.size();
        if (last ? measure.length > barLength : measure.length != barLength)
            reading.faults.push_back("measure " + std::to_string(measure.number) + " lasts " +
                                     std::to_string(measure.length));
    }
    return reading;
}

// A note as pasted in bar order: its bar holds its start, or, for a start quantised late
// onto the next barline or just after it, the bar before (bar is then that pasted bar).
struct TPlaced {
    int pitch;  // pitch number
    int start;
    int length;
    int bar = 0;
};

// onset, duration, pitch, tie start, tie stop
using TExpected = std::tuple<int, int, int, bool, bool>;

// Where the notes' elements belong: each note at its start, a note of 15 steps as 12 and 3,
// a note over a barline as its part up to the barline and its carried part from the
// barline, a bar at a time, each but the last tied on. A pitch cut again at a later barline
// leaves what was still owed from that barline on to the later note.
std::vector<TExpected> ExpectedNotes(const std::vector<TPlaced>& notes, int barLength) {
    std::vector<TExpected> expected;
    struct TOwed {
        int barline;
        int length;
    };
    std::map<int, TOwed> owed;  // by pitch
    auto writeOwed = [&](int pitch, int before) {
        TOwed& part = owed[pitch];
        for (; part.length > 0 && part.barline < before; part.barline += barLength) {
            const int piece = std::min(part.length, barLength);
            expected.emplace_back(part.barline, piece, pitch, part.length > barLength, true);
            part.length -= piece;
        }
    };
    for (const TPlaced& note : notes) {
        const int stop = note.start + note.length;
        const int barline = (note.start / barLength + 1) * barLength;
        if (barline < stop) {
            expected.emplace_back(note.start, barline - note.start, note.pitch, true, false);
            writeOwed(note.pitch, barline);
            owed[note.pitch] = {barline, stop - barline};
        } else if (note.length == 15) {
            expected.emplace_back(note.start, 12, note.pitch, true, false);
            expected.emplace_back(note.start + 12, 3, note.pitch, false, true);
        } else {
            expected.emplace_back(note.start, note.length, note.pitch, false, false);
        }
    }
    for (const auto& entry : owed) writeOwed(entry.first, std::numeric_limits<int>::max());
    std::sort(expected.begin(), expected.end());
    return expected;
}

// Checks a score of notes pasted in bar order, read both ways: every note element starts
// where its note (or carried part) belongs, with its staff; every element lies within its
// measure; rests never overlap; every measure but the last is filled to its end.
void CheckPlacement(const std::string& score, const std::vector<TPlaced>& notes,
                    int barLength) {
    for (const EMeasureStart way : {EMeasureStart::AtBarline, EMeasureStart::AfterContent}) {
        SCOPED_TRACE(way == EMeasureStart::AtBarline ? "measures read from their barlines"
                                                     : "measures read after their content");
        const TReading reading = ReadScore(score, barLength, way);
        EXPECT_EQ(reading.faults, std::vector<std::string>{});

        std::vector<TExpected> actual;
        std::vector<std::pair<int, int>> rests;
        std::map<int, std::vector<std::pair<int, int>>> covered;  // by measure
        for (const TElement& e : reading.elements) {
            const int measureStart = (e.measure - 1) * barLength;
            const int measureEnd = measureStart + barLength;
            const int end = e.onset + e.duration;
            covered[e.measure].emplace_back(e.onset, end);
            EXPECT_TRUE(e.onset >= measureStart && end <= measureEnd)
                << (e.rest ? "rest " : "note ") << e.onset << "-" << end
                << " outside measure " << e.measure;
            EXPECT_EQ(e.grace, !e.rest && e.duration == 0) << "at " << e.onset;
            if (e.rest) {
                rests.emplace_back(e.onset, end);
                continue;
            }
            actual.emplace_back(e.onset, e.duration, e.pitch, e.tieStart, e.tieStop);
            EXPECT_EQ(e.staff, e.pitch < 48 ? 2 : 1) << "pitch " << e.pitch;
        }
        std::sort(actual.begin(), actual.end());
        EXPECT_EQ(actual, ExpectedNotes(notes, barLength));

        std::sort(rests.begin(), rests.end());
        for (std::size_t i = 1; i < rests.size(); ++i)
            EXPECT_LE(rests[i - 1].second, rests[i].first)
                << "rests overlap at " << rests[i].first;

        const int lastMeasure = reading.measures.empty() ? 0 : reading.measures.back().number;
        for (int measure = 1; measure < lastMeasure; ++measure) {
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
        note.PositionBar = p.bar != 0 ? p.bar : p.start / (beats * 12) + 1;
        note.Valid = true;
        notes.push_back(note);
    }
    TMemo memo;
    AddScoreHeader(memo);
    WriteScoreBody(memo.Lines, notes, beats);
    AddScoreClosing(memo.Lines);
    return memo.Lines;
}

// A paste in bar order: chords, small steps, starts on barlines and quantised late onto the
// next one, gaps of several bars, notes of no length, and lengths from a step to five bars,
// 15 steps and up to a barline among them; and chords of different pitches held over
// several barlines with parts of different lengths.
std::vector<TPlaced> RandomPaste(int beats, unsigned seed, int count) {
    std::mt19937 random(seed);
    auto below = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const int bar = beats * 12;
    std::vector<TPlaced> notes;
    int time = below(bar);
    while (static_cast<int>(notes.size()) < count) {
        const int kind = below(12);
        if (!notes.empty() && kind < 3) {
            // chord: same start
        } else if (kind == 3) {
            time = (time / bar + 2 + below(3)) * bar + below(bar);
        } else if (kind == 4) {
            time = (time / bar + 1) * bar;
        } else if (kind == 5) {
            // Quantised late: pasted in the bar before the barline it starts on or after.
            time = (time / bar + 1) * bar + below(4);
            notes.push_back({12 + below(97), time, 1 + below(2 * bar), time / bar});
            continue;
        } else if (kind == 6) {
            // A held chord: its own pitches, each held over one to five barlines.
            time = time / bar * bar + bar + below(bar);
            const int first = 12 + below(80);
            for (int voice = 0; voice < 2 + below(3); ++voice)
                notes.push_back({first + 4 * voice, time, bar - time % bar + below(5 * bar) + 1});
            continue;
        } else if (!notes.empty()) {
            time += 1 + below(bar);
        }
        const int lengthKind = below(12);
        int length;
        if (lengthKind == 0)
            length = 15;
        else if (lengthKind == 1)
            length = (time / bar + 1) * bar - time;
        else if (lengthKind == 2)
            length = bar + below(5 * bar);
        else if (lengthKind == 3)
            length = 0;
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
        {"same pitch cut again while its earlier part is still owed", 1,
         {{48, 0, 60}, {48, 30, 3}, {48, 33, 20}, {50, 36, 1}}},
        {"a note too long for any type in a long bar", 7, {{36, 0, 60}, {37, 60, 24}, {38, 84, 80}}},
        {"held over two to five barlines, a note after each", 4,
         {{52, 36, 96}, {50, 132, 12}, {48, 144, 192}, {53, 160, 8}, {55, 336, 240},
          {57, 576, 4}}},
        {"a chord over several barlines, parts of different lengths, a note inside", 1,
         {{36, 0, 36}, {40, 0, 20}, {43, 0, 50}, {47, 24, 3}, {60, 54, 0}, {62, 60, 12}}},
        {"starts quantised late onto and past the barline", 4,
         {{48, 0, 12}, {50, 48, 12, 1}, {52, 98, 60, 2}, {53, 144, 0, 3}}},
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
        int bar, beat, division, ticks;
        const char* pitch;
        int pitchNumber;
        int lengthBars, lengthBeats, lengthDivisions;
    };
    const struct {
        const char* what;
        int beats;  // the largest beat number pasted
        std::vector<TLine> lines;
    } pastes[] = {
        {"chords, sharps, 15 steps, empty bars", 3,
         {{1, 1, 1, 1, "C3", 48, 0, 1, 0},
          {1, 1, 1, 1, "E3", 52, 0, 1, 0},
          {1, 3, 2, 1, "G#2", 44, 0, 2, 1},
          {2, 2, 1, 1, "D4", 62, 1, 1, 0},
          {2, 3, 1, 1, "F3", 53, 0, 0, 3},
          {5, 1, 4, 1, "A#1", 34, 0, 1, 1},
          {5, 3, 1, 1, "B3", 59, 2, 0, 2}}},
        {"a note held over two barlines, then a note right after it", 4,
         {{1, 4, 1, 0, "E4", 64, 2, 0, 0}, {3, 4, 1, 0, "D4", 62, 0, 1, 0}}},
        {"in bars of one beat, a note inside a note held over two barlines", 1,
         {{1, 1, 1, 0, "C3", 48, 0, 3, 0}, {3, 1, 1, 0, "E3", 52, 0, 0, 1}}},
        {"a start quantised late onto the barline", 4,
         {{1, 1, 1, 0, "C3", 48, 0, 3, 0}, {1, 4, 4, 239, "D3", 50, 0, 1, 0},
          {2, 2, 1, 0, "E3", 52, 1, 0, 0}}},
    };
    for (const auto& paste : pastes) {
        SCOPED_TRACE(paste.what);
        std::ostringstream text;
        std::vector<TPlaced> placed;
        for (const TLine& l : paste.lines) {
            text << l.bar << ' ' << l.beat << ' ' << l.division << ' ' << l.ticks
                 << " Note 1 " << l.pitch << " 80 " << l.lengthBars << ' ' << l.lengthBeats
                 << ' ' << l.lengthDivisions << " 0\n";
            // 80 ticks to a step, to the nearest step, a half rounded down.
            const int tickSteps = (3 * l.ticks + 119) / 240;
            const int sixteenths = ((l.bar - 1) * paste.beats + l.beat - 1) * 4 + l.division - 1;
            placed.push_back(
                {l.pitchNumber, 3 * sixteenths + tickSteps,
                 3 * ((l.lengthBars * paste.beats + l.lengthBeats) * 4 + l.lengthDivisions),
                 l.bar});
        }

        TempHome home;
        THeadlessWindow window;
        window.Convert(text.str());
        const TStrings& score = window.MemoMusicXml.Lines;

        ASSERT_EQ(score[score.Count() - 1], "</score-partwise>");
        CheckPlacement(score.Text(), placed, paste.beats * 12);
        EXPECT_EQ(ValidateScore(score), "");
    }
}

}  // namespace
