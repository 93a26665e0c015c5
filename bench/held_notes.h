#pragma once
// The held-note paste: every pitch a paste can name, each held from the first beat for a
// number of one-beat bars. Its score has a line for each note's part in each bar, so ten
// thousand bars make some fifteen million lines.

#include <string>

namespace held_notes {

constexpr int kPitches = 97;
constexpr int kBars = 10000;

// C0, C#0, ... B7 and then B#7: every pitch a paste can name, lowest first.
inline std::string PitchName(int index) {
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (index == kPitches - 1) return "B#7";
    return kNames[index % 12] + std::to_string(index / 12);
}

// One note per pitch, each from beat 1 of bar 1 for the given number of one-beat bars.
inline std::string HeldNotesPaste(int bars = kBars) {
    std::string text;
    for (int i = 0; i < kPitches; ++i)
        text += "1 1 1 0 Note 1 " + PitchName(i) + " 80 " + std::to_string(bars) + " 0 0 0\n";
    return text;
}

}  // namespace held_notes
