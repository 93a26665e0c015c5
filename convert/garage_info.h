#pragma once
// One decoded note line.

#include <cstdint>
#include <string>

struct TGarageInfo {
    std::int32_t PositionBar = 0;       // bar of the start, from 1
    std::int32_t PositionBeat = 0;      // beat of the start within its bar, from 1
    std::int32_t PositionDivision = 0;  // sixteenth of the start within its beat, from 1
    std::string NoteName;               // step letter and score octave digit, e.g. "C4"
    std::string SharpText;              // "0" natural, "1" sharp
    std::int32_t Pitch = 0;             // pitch number; pasted C3 is 48
    std::int32_t Start = 0;             // start; in steps once the conversion has set it
    std::int32_t Stop = 0;              // end, exclusive
    bool TieStart = false;              // cut at a barline, the rest carried on
    std::int32_t KeywordValue = 0;      // the number after the keyword; never used
    std::int32_t LengthBars = 0;
    std::int32_t LengthBeats = 0;
    std::int32_t LengthDivisions = 0;
    std::int32_t PositionTicks = 0;     // ticks of the start within its sixteenth
    std::int32_t LengthTicks = 0;       // length ticks, quantised
    std::int32_t Length = 0;            // duration; in steps once the conversion has set it
    bool Valid = false;
};
