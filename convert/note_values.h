#pragma once
// Note values and pitch names of the score.

#include <cstdint>
#include <string>

// The line after a note's duration line: voice, type, dots; may be empty.
std::string NoteTypeText(std::int32_t duration);

// Step letter, octave and alter digit of a MIDI note number; empty outside 0 to 127.
std::string NoteToXmlString(std::int32_t midiNote);
