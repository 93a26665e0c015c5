#include "convert/decode.h"

#include <array>
#include <cstddef>

#include "platform/checked.h"

namespace {

constexpr std::string_view kKeyword = "Note";

// Upper limits of the numbers of a valid line (all inclusive).
constexpr std::int32_t kMaxBars = 10000;
constexpr std::int32_t kMaxBeats = 48;
constexpr std::int32_t kMaxDivisions = 4096;
constexpr std::int32_t kMaxTicks = 1024;
constexpr std::int32_t kMaxKeywordValue = 256;

// The UTF-8 music signs U+2640 to U+267F all begin with these two bytes.
constexpr unsigned char kMusicSignLead = 0xE2;
constexpr unsigned char kMusicSignSecond = 0x99;

constexpr std::array<bool, 256> MakeKeepChars() {
    std::array<bool, 256> keep{};
    keep['\t'] = true;
    keep[' '] = true;
    keep['#'] = true;
    for (int c = '0'; c <= '9'; ++c) keep[c] = true;
    for (int c = 'A'; c <= 'Z'; ++c) keep[c] = true;
    for (int c = 'a'; c <= 'z'; ++c) keep[c] = true;
    return keep;
}
constexpr std::array<bool, 256> kKeepChars = MakeKeepChars();

// Writes the stripped bytes of text from out onward and returns the end; out must have
// room for text.size() bytes, since stripping never lengthens a text.
char* StripInto(std::string_view text, char* out) {
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (kKeepChars[byte])
            *out++ = static_cast<char>(byte);
        else if (byte == kMusicSignLead && i + 1 < size &&
                 static_cast<unsigned char>(text[i + 1]) == kMusicSignSecond)
            *out++ = '#';
    }
    return out;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNoteLetter(char c) { return c >= 'A' && c <= 'G'; }

// A read position in a stripped line. Reading past the end yields NUL, which a stripped
// line never holds, so no look-ahead needs a bounds test of its own.
class Cursor {
public:
    Cursor(std::string_view text, std::size_t position) : text_(text), position_(position) {}

    char At(std::size_t offset = 0) const {
        return offset < text_.size() - position_ ? text_[position_ + offset] : '\0';
    }
    void Advance(std::size_t count) { position_ += count; }

    void SkipBlanks() {
        while (At() == ' ' || At() == '\t') Advance(1);
    }

    // Blanks, then a run of digits as a decimal value (an empty run is 0). Every
    // intermediate of value * 10 + code - code of "0" must fit in 32 bits.
    std::int32_t ReadNumber() {
        SkipBlanks();
        std::int32_t value = 0;
        while (IsDigit(At())) {
            value = CheckedSub(CheckedAdd(CheckedMul(value, 10), std::int32_t{At()}),
                               std::int32_t{'0'});
            Advance(1);
        }
        return value;
    }

private:
    std::string_view text_;
    std::size_t position_;  // never beyond text_.size()
};

std::int32_t QuantiseTicks(std::int32_t ticks) {
    if (ticks > 120) return 226;
    if (ticks > 100) return 120;
    if (ticks > 80) return 100;
    if (ticks > 60) return 80;
    if (ticks > 40) return 60;
    if (ticks > 20) return 40;
    if (ticks > 0) return 20;
    return 0;
}

std::int32_t ReadLimited(Cursor& cursor, std::int32_t limit, bool& valid) {
    std::int32_t value = cursor.ReadNumber();
    if (value > limit) valid = false;
    return value;
}

// Reads the pitch name at the cursor into the record; false when there is none.
bool ReadPitchName(Cursor& cursor, TGarageInfo& note) {
    const char letter = cursor.At();
    if (!IsNoteLetter(letter)) return false;
    std::size_t digitOffset;
    if (IsDigit(cursor.At(1)))
        digitOffset = 1;
    else if (cursor.At(1) == '#' && IsDigit(cursor.At(2)))
        digitOffset = 2;
    else
        return false;

    const char octave = cursor.At(digitOffset);
    const bool sharp = digitOffset == 2;
    // The score counts octaves one higher than the pasted names.
    note.NoteName = {letter, static_cast<char>(octave + 1)};
    note.SharpText = sharp ? "1" : "0";
    note.Pitch = NoteToMidiPitch(std::string_view(&letter, 1), std::string_view(&octave, 1),
                                 note.SharpText);
    cursor.Advance(digitOffset + 1);
    return true;
}

}  // namespace

std::string Strip(std::string_view text) {
    std::string out(text.size(), '\0');
    out.resize(static_cast<std::size_t>(StripInto(text, out.data()) - out.data()));
    return out;
}

std::int64_t StringToInt(std::string_view text) {
    std::int32_t value = 0;
    bool negative = false;
    bool point = false;
    for (char c : text) {
        if (c == '-')
            negative = true;
        else if (c == '.')
            point = true;
        else if (IsDigit(c) && !point)
            value = CheckedAdd(CheckedMul(value, 10), std::int32_t{c - '0'});
    }
    return negative ? -std::int64_t{value} : std::int64_t{value};
}

std::int32_t NoteToMidiPitch(std::string_view letter, std::string_view octave,
                             std::string_view sharp) {
    constexpr std::int64_t kLetterValue[] = {9, 11, 0, 2, 4, 5, 7};  // A to G
    if (letter.size() != 1 || !IsNoteLetter(letter[0])) return 0;
    if (octave.size() != 1 || octave[0] < '0' || octave[0] > '7') return 0;
    const std::int64_t pitch = kLetterValue[letter[0] - 'A'] +
                               (StringToInt(octave) + 1) * 12 + StringToInt(sharp);
    return CheckedCast<std::int32_t>(pitch);
}

TGarageInfo Decode(std::string_view line) {
    TGarageInfo note;
    const std::size_t keyword = line.find(kKeyword);
    if (keyword == std::string_view::npos) return note;
    note.Valid = true;

    // Note lines are short: strip into the stack unless the line is unusually long.
    std::array<char, 256> shortLine;
    std::string longLine;
    char* buffer = shortLine.data();
    if (line.size() > shortLine.size()) {
        longLine.resize(line.size());
        buffer = longLine.data();
    }
    // Stripping the text up to and after the keyword separately gives the stripped line
    // and, at the seam, where the text after the keyword begins: the keyword is kept
    // whole and ends in a plain letter, so no byte pair is split.
    const std::size_t keywordEnd = keyword + kKeyword.size();
    char* const seam = StripInto(line.substr(0, keywordEnd), buffer);
    char* const end = StripInto(line.substr(keywordEnd), seam);
    const std::string_view stripped(buffer, static_cast<std::size_t>(end - buffer));
    const std::size_t afterKeyword = static_cast<std::size_t>(seam - buffer);

    // The start position. A character other than a blank or digit stops every number
    // after it, so numbers never reach past the keyword.
    Cursor position(stripped, 0);
    note.PositionBar = ReadLimited(position, kMaxBars, note.Valid);
    note.PositionBeat = ReadLimited(position, kMaxBeats, note.Valid);
    note.PositionDivision = ReadLimited(position, kMaxDivisions, note.Valid);
    note.PositionTicks = ReadLimited(position, kMaxTicks, note.Valid);

    // Sixteenths from the beginning of bar 1, four beats to a bar; worked out even for an
    // invalid line, so an absurd number still overflows.
    note.Start = CheckedAdd(
        CheckedAdd(CheckedMul(CheckedSub(note.PositionBar, 1), 16),
                   CheckedMul(CheckedSub(note.PositionBeat, 1), 4)),
        CheckedSub(note.PositionDivision, 1));

    Cursor rest(stripped, afterKeyword);
    note.KeywordValue = ReadLimited(rest, kMaxKeywordValue, note.Valid);
    rest.SkipBlanks();
    if (!ReadPitchName(rest, note) || note.Pitch == 0) note.Valid = false;
    rest.ReadNumber();  // read and ignored
    note.LengthBars = ReadLimited(rest, kMaxBars, note.Valid);
    note.LengthBeats = ReadLimited(rest, kMaxBeats, note.Valid);
    note.LengthDivisions = ReadLimited(rest, kMaxDivisions, note.Valid);
    note.LengthTicks = QuantiseTicks(rest.ReadNumber());

    note.Length = CheckedAdd(CheckedAdd(CheckedAdd(CheckedMul(note.LengthBars, 16),
                                                   CheckedMul(note.LengthBeats, 4)),
                                        note.LengthDivisions),
                             1);
    note.Stop = CheckedSub(CheckedAdd(note.Start, note.Length), 1);
    note.TieStart = false;
    return note;
}
