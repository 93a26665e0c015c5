/*
 * Writes the fixed MusicXML text that surrounds every score body. AddScoreHeader empties the text
 * area and adds the header lines, which open part P1 and measure 1 and end with its attributes
 * closed. The body is then written into the same line list. AddScoreClosing adds the lines that
 * close the last open measure, the part and the score. Only the divisions line is computed, so the
 * closing fits only after a body that leaves exactly one measure open.
 */
#include "convert/score_header.h"

#include <array>
#include <string_view>

#include "midi/step_table.h"
#include "platform/sysutils.h"

namespace {

// The header up to the attributes' divisions line. The key and time that follow are fixed:
// they never follow the meter of the conversion.
constexpr std::array<std::string_view, 72> kHeaderBeforeDivisions = {
    R"(<?xml version="1.0" encoding="UTF-8"?>)",
    R"(<!DOCTYPE score-partwise PUBLIC "-//Recordare//DTD MusicXML 3.0 Partwise//EN" "http://www.musicxml.org/dtds/partwise.dtd">)",
    R"(<score-partwise>)",
    R"(  <work>)",
    R"(    <work-title>Notes from Garageband</work-title>)",
    R"(  </work>)",
    R"(  <identification>)",
    R"(    <encoding>)",
    R"(      <software>Staffwright</software>)",
    R"(      <encoding-date>2016-03-08</encoding-date>)",
    R"(      <supports element="accidental" type="yes"/>)",
    R"(      <supports element="beam" type="yes"/>)",
    R"(      <supports element="print" attribute="new-page" type="yes" value="yes"/>)",
    R"(      <supports element="print" attribute="new-system" type="yes" value="yes"/>)",
    R"(      <supports element="stem" type="yes"/>)",
    R"(    </encoding>)",
    R"(  </identification>)",
    R"(<defaults>)",
    R"(<scaling>)",
    R"(<millimeters>7.05556</millimeters>)",
    R"(<tenths>40</tenths>)",
    R"(</scaling>)",
    R"(<page-layout>)",
    R"(<page-height>1683.36</page-height>)",
    R"(<page-width>1190.88</page-width>)",
    R"(<page-margins type="even">)",
    R"(<left-margin>56.6929</left-margin>)",
    R"(<right-margin>56.6929</right-margin>)",
    R"(<top-margin>56.6929</top-margin>)",
    R"(<bottom-margin>113.386</bottom-margin>)",
    R"(</page-margins>)",
    R"(<page-margins type="odd">)",
    R"(<left-margin>56.6929</left-margin>)",
    R"(<right-margin>56.6929</right-margin>)",
    R"(<top-margin>56.6929</top-margin>)",
    R"(<bottom-margin>113.386</bottom-margin>)",
    R"(</page-margins>)",
    R"(</page-layout>)",
    R"(<word-font font-family="FreeSerif" font-size="10"/>)",
    R"(<lyric-font font-family="FreeSerif" font-size="11"/>)",
    R"(</defaults>)",
    R"(<credit page="1">)",
    R"(<credit-words default-x="595.44" default-y="1626.67" justify="center" valign="top" font-size="24">Staffwright</credit-words>)",
    R"(</credit>)",
    R"(<part-list>)",
    R"(<score-part id="P1">)",
    R"(<part-name>Notes</part-name>)",
    R"(<part-abbreviation>N.</part-abbreviation>)",
    R"(<score-instrument id="P1-I1">)",
    R"(<instrument-name>Notes</instrument-name>)",
    R"(</score-instrument>)",
    R"(<midi-device id="P1-I1" port="1"></midi-device>)",
    R"(<midi-instrument id="P1-I1">)",
    R"(<midi-channel>1</midi-channel>)",
    R"(<midi-program>1</midi-program>)",
    R"(<volume>80</volume>)",
    R"(<pan>0</pan>)",
    R"(</midi-instrument>)",
    R"(</score-part>)",
    R"(</part-list>)",
    R"(<part id="P1">)",
    R"(<measure number="1" width="279.75">)",
    R"(<print>)",
    R"(<system-layout>)",
    R"(<system-margins>)",
    R"(<left-margin>0.00</left-margin>)",
    R"(<right-margin>-0.00</right-margin>)",
    R"(</system-margins>)",
    R"(<top-system-distance>170.00</top-system-distance>)",
    R"(</system-layout>)",
    R"(</print>)",
    R"(<attributes>)",
};

constexpr std::array<std::string_view, 17> kHeaderAfterDivisions = {
    R"(<key>)",
    R"(<fifths>0</fifths>)",
    R"(</key>)",
    R"(<time>)",
    R"(<beats>4</beats>)",
    R"(<beat-type>4</beat-type>)",
    R"(</time>)",
    R"(<staves>2</staves>)",
    R"(<clef number="1">)",
    R"(<sign>G</sign>)",
    R"(<line>2</line>)",
    R"(</clef>)",
    R"(<clef number="2">)",
    R"(<sign>F</sign>)",
    R"(<line>4</line>)",
    R"(</clef>)",
    R"(</attributes>)",
};

// Closes the measure the body left open, then the part and the score; with no body written, this
// closes measure 1 from the header.
constexpr std::array<std::string_view, 3> kClosing = {
    R"(</measure>)",
    R"(</part>)",
    R"(</score-partwise>)",
};

}  // namespace

void AddScoreHeader(TMemo& memoMusicXml) {
    // The area's own clear empties its whole text; the line list is emptied as well, so
    // nothing of an earlier score can stay whatever the area keeps besides its lines.
    memoMusicXml.Clear();
    // Lines is taken by reference, so every addition goes straight into the area's own list.
    TStrings& lines = memoMusicXml.Lines;
    lines.Clear();
    // 72 lines before the divisions line, the divisions line itself, and 17 lines after it make
    // the 90 header lines. They end with the attributes closed inside measure 1, so the body's
    // first element follows them directly.
    for (std::string_view line : kHeaderBeforeDivisions) lines.Add(std::string(line));
    // One division is one step.
    lines.Add("<divisions>" + IntToStr(kStepsPerQuarter) + "</divisions>");
    for (std::string_view line : kHeaderAfterDivisions) lines.Add(std::string(line));
}

// Takes only the line list, the same one AddScoreHeader filled through the area's Lines, so it can
// follow the body without touching the area itself.
void AddScoreClosing(TStrings& lines) {
    for (std::string_view line : kClosing) lines.Add(std::string(line));
}
