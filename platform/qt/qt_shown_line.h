#pragma once
// A line of a text area as the widget shows it. Each character of the line's bytes is one
// character shown: the characters that would end a line or mark a frame there are shown as
// others, and so is every byte that starts no well-formed UTF-8 sequence. The lines keep
// their own bytes; only the widget sees the shown text.

#include <cstddef>
#include <string_view>

#include <QString>

/// The line as shown, one or two UTF-16 units for each of its characters.
QString ShownLine(std::string_view line);

/// The byte of the line where a unit column of its shown text begins; a column inside a
/// character's two units counts as after it, a column past the end as the end.
std::size_t ByteColumn(std::string_view line, qsizetype column);

/// The unit column of the shown text where a byte of the line begins; a byte inside a
/// character counts as after it, a byte past the end as the end.
qsizetype UnitColumn(std::string_view line, std::size_t byte);

/// The byte where the character that holds byte starts, or the end for a byte past it.
std::size_t CharacterStart(std::string_view line, std::size_t byte);

/// The byte after the character at byte (which starts one), at most the end.
std::size_t NextCharacter(std::string_view line, std::size_t byte);

/// The byte where the character before byte (which starts one) starts; 0 at 0.
std::size_t PreviousCharacter(std::string_view line, std::size_t byte);
