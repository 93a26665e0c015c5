/*
 * Maps a line's UTF-8 bytes to the UTF-16 text that Qt lays out, and converts columns between the
 * two. CharacterAt decodes one character, or marks a byte that starts no well-formed sequence as a
 * one-byte character. ShownAs swaps the characters that must not appear inside a laid-out line,
 * and Units counts the UTF-16 units of the result. Every function walks the line from its start
 * with the same decoding, so byte columns and unit columns agree. A line of plain ASCII skips the
 * walk, because there one byte is one unit.
 */
#include "platform/qt/qt_shown_line.h"

#include <algorithm>

namespace {

// Above every Unicode code point, so it never equals a decoded character.
constexpr char32_t kNotUtf8 = 0xFFFFFFFF;

struct TCharacter {
    char32_t code;
    std::size_t bytes;
};

TCharacter CharacterAt(std::string_view line, std::size_t at) {
    const auto lead = static_cast<unsigned char>(line[at]);
    if (lead < 0x80) return {lead, 1};
    std::size_t length = 0;
    char32_t code = 0, least = 0;
    // Each lead-byte range fixes the sequence length, the payload bits taken from the lead, and
    // the smallest code point that length may encode. Bytes 0x80 to 0xC1 and 0xF5 upward never
    // lead a sequence, so they take the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        return {kNotUtf8, 1};
    }
    // A sequence cut short by the line's end counts as one bad byte, and decoding resumes at the
    // next byte.
    if (line.size() - at < length) return {kNotUtf8, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(line[at + i]);
        if ((next & 0xC0u) != 0x80u) return {kNotUtf8, 1};
        code = (code << 6) | (next & 0x3Fu);
    }
    // Rejects overlong forms, values past the Unicode range and surrogate halves. For example, E0
    // 80 80 decodes to 0, which is below 0x800, so it becomes one bad byte followed by two more
    // bad bytes.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return {kNotUtf8, 1};
    return {code, length};
}

char32_t ShownAs(char32_t code) {
    switch (code) {
        case 0x2029: return 0x2028;  // a paragraph separator: shown as a line break inside the line
        case 0: case u'\n': case u'\r': case 0xFDD0: case 0xFDD1: case kNotUtf8: return 0xFFFD;
        default: return code;
    }
}

qsizetype Units(char32_t code) { return code >= 0x10000 ? 2 : 1; }

bool PlainAscii(std::string_view line) {
    // Bytes from 0x80 up fail this test whether char is signed or not. NUL, DEL and the two
    // line-end bytes also send the line down the slow path.
    return std::ranges::all_of(line, [](char c) { return c > 0 && c < 0x7F && c != '\n' && c != '\r'; });
}

}  // namespace

QString ShownLine(std::string_view line) {
    // Each byte here is a Latin-1 unit equal to its ASCII character, so the bytes convert
    // directly.
    if (PlainAscii(line)) return QLatin1StringView(line.data(), static_cast<qsizetype>(line.size()));
    QString shown;
    // The byte count is an upper bound on the units: a character of one to three bytes gives one
    // unit, and a four-byte character gives two.
    shown.reserve(static_cast<qsizetype>(line.size()));
    for (std::size_t at = 0; at < line.size();) {
        const TCharacter character = CharacterAt(line, at);
        const char32_t code = ShownAs(character.code);
        // A code from 0x10000 up becomes a surrogate pair. For example, F0 9F 98 80 decodes to
        // 0x1F600 and appends two units.
        if (Units(code) == 2)
            shown.append(QChar::highSurrogate(code)).append(QChar::lowSurrogate(code));
        else
            shown.append(QChar(static_cast<char16_t>(code)));
        at += character.bytes;
    }
    return shown;
}

std::size_t ByteColumn(std::string_view line, qsizetype column) {
    if (PlainAscii(line)) return static_cast<std::size_t>(std::clamp<qsizetype>(column, 0, std::ssize(line)));
    std::size_t at = 0;
    // A column between a pair's two units stops after the pair. For example, in a line of one
    // four-byte character, column 1 gives byte 4.
    for (qsizetype units = 0; units < column && at < line.size();) {
        const TCharacter character = CharacterAt(line, at);
        units += Units(ShownAs(character.code));
        at += character.bytes;
    }
    return at;
}

qsizetype UnitColumn(std::string_view line, std::size_t byte) {
    if (PlainAscii(line)) return static_cast<qsizetype>(std::min(byte, line.size()));
    qsizetype units = 0;
    // A byte inside a character counts the whole character. For example, in a line that starts
    // with a three-byte character, bytes 1 and 2 both give column 1.
    for (std::size_t at = 0; at < byte && at < line.size();) {
        const TCharacter character = CharacterAt(line, at);
        units += Units(ShownAs(character.code));
        at += character.bytes;
    }
    return units;
}

std::size_t CharacterStart(std::string_view line, std::size_t byte) {
    if (byte >= line.size()) return line.size();
    // Walks forward from the start because a bad byte can look like a continuation byte, so only
    // forward decoding finds the same character boundaries that the other functions use.
    for (std::size_t at = 0;;) {
        const std::size_t next = at + CharacterAt(line, at).bytes;
        if (next > byte) return at;
        at = next;
    }
}

std::size_t NextCharacter(std::string_view line, std::size_t byte) {
    return byte >= line.size() ? line.size() : byte + CharacterAt(line, byte).bytes;
}

std::size_t PreviousCharacter(std::string_view line, std::size_t byte) {
    if (byte == 0) return 0;
    // Finds the character that holds the byte just before. A bad byte therefore steps back by one,
    // and a whole multi-byte character steps back by its length.
    return CharacterStart(line, std::min(byte, line.size()) - 1);
}
