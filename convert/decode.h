#pragma once
// Decoding one pasted note line.

#include <cstdint>
#include <string>
#include <string_view>

#include "convert/garage_info.h"

// One line of the pasted text (without its line break; any bytes, NUL included) to a note
// record; raises EOverflow when a number or a computed time does not fit in 32 bits.
TGarageInfo Decode(std::string_view line);

// The line reduced to the characters the parser understands: tab, space, "#", digits and
// ASCII letters are kept, and each E2 99 byte pair (the UTF-8 music signs, among them the
// sharp sign) becomes "#"; every other byte is dropped.
std::string Strip(std::string_view text);

// Pitch number of a note letter, octave digit and sharp digit; 0 when not accepted.
std::int32_t NoteToMidiPitch(std::string_view letter, std::string_view octave,
                             std::string_view sharp);

// The digits of a text as a number: a "-" anywhere negates it, digits after a "." are
// ignored and every other character is skipped; raises EOverflow when the value does not
// fit in 32 bits.
std::int64_t StringToInt(std::string_view text);
