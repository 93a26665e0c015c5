#include "midi/midi_writer.h"

#include <initializer_list>
#include <memory>
#include <string_view>

#include "platform/checked.h"
#include "platform/errors.h"
#include "platform/sysutils.h"

namespace {

constexpr std::uint8_t kMetaEvent = 0xFF;
constexpr std::uint8_t kMetaProgramName = 0x08;
constexpr std::uint8_t kMetaEndOfTrack = 0x2F;
constexpr std::uint8_t kMetaTempo = 0x51;
constexpr std::uint8_t kMetaTimeSignature = 0x58;
constexpr std::uint8_t kMetaKeySignature = 0x59;

// Channel messages, all on the first channel.
constexpr std::uint8_t kNoteOff = 0x80;
constexpr std::uint8_t kNoteOn = 0x90;
constexpr std::uint8_t kControlChange = 0xB0;
constexpr std::uint8_t kProgramChange = 0xC0;

constexpr std::uint8_t kControllerBankSelect = 0;
constexpr std::uint8_t kControllerVolume = 7;
constexpr std::uint8_t kControllerPan = 10;
constexpr std::uint8_t kControllerReverb = 91;
constexpr std::uint8_t kControllerChorus = 93;

constexpr std::uint8_t kVelocity = 64;
constexpr std::int64_t kTicksPerQuarter = 480;
constexpr std::int64_t kTicksPerStep = kTicksPerQuarter / kStepsPerQuarter;
static_assert(kTicksPerStep * kStepsPerQuarter == kTicksPerQuarter, "a step is a whole number of ticks");
constexpr std::uint32_t kTempo = 500000;  // microseconds per quarter note
constexpr std::uint8_t kTempoBytes = 3;

constexpr std::uint32_t kHeaderLength = 6;
constexpr std::uint16_t kFormat = 0;  // one track
constexpr std::uint16_t kTracks = 1;
constexpr int kTrackLengthBytes = 4;
constexpr std::uint8_t kClocksPerClick = 24;
constexpr std::uint8_t kThirtySecondsPerQuarter = 8;

// Ticks taken off the first note-off of a group and given to the next note-on, so that
// a note ending where the next begins is heard as two attacks.
constexpr std::int64_t kInterNoteTicks = 4;

constexpr std::string_view kProgramName = "Notes From Garageband";
static_assert(kProgramName.size() <= 0xFF, "the program name's length is one byte");

constexpr const char* kDataTooBig = "Data is too big";

// Appends bytes in order, each through the capacity test.
void WriteBytes(TMidiData& Data, std::initializer_list<std::uint8_t> bytes,
                const TErrorReport& StaffwrightError) {
    for (std::uint8_t byte : bytes) XmlMidiWriteByte(Data, byte, StaffwrightError);
}

// A 64-bit number in 7-bit groups.
constexpr int kLongestQuantity = 10;

// Stores value as a variable-length quantity at out: 7-bit groups, most significant first,
// bit 7 set on all but the last. Returns the number of bytes, 1 to kLongestQuantity.
constexpr int EncodeQuantity(std::uint64_t value, std::uint8_t* out) {
    if (value < 0x80) {
        out[0] = static_cast<std::uint8_t>(value);
        return 1;
    }
    int shift = 7;
    while (shift < 63 && value >> (shift + 7) != 0) shift += 7;  // the most significant group
    int count = 0;
    for (; shift > 0; shift -= 7) out[count++] = static_cast<std::uint8_t>(value >> shift & 0x7F) | 0x80;
    out[count++] = static_cast<std::uint8_t>(value & 0x7F);
    return count;
}

constexpr bool EncodesAs(std::uint64_t value, std::initializer_list<std::uint8_t> expected) {
    std::uint8_t bytes[kLongestQuantity] = {};
    if (EncodeQuantity(value, bytes) != static_cast<int>(expected.size())) return false;
    int i = 0;
    for (std::uint8_t byte : expected)
        if (bytes[i++] != byte) return false;
    return true;
}
static_assert(EncodesAs(0, {0x00}) && EncodesAs(127, {0x7F}) && EncodesAs(128, {0x81, 0x00}));
static_assert(EncodesAs(399960, {0x98, 0xB4, 0x58}) && EncodesAs(1u << 28, {0x81, 0x80, 0x80, 0x80, 0x00}));
static_assert(EncodesAs(~std::uint64_t{0}, {0x81, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));

// Stores the low count bytes of value at at, most significant first.
constexpr void PutBigEndian(std::uint8_t* at, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i)
        at[i] = static_cast<std::uint8_t>(value >> (8 * (count - 1 - i)) & 0xFF);
}

// Appends the low count bytes of value, most significant first, each through the capacity
// test.
void WriteBigEndian(TMidiData& Data, std::uint64_t value, int count,
                    const TErrorReport& StaffwrightError) {
    std::uint8_t bytes[8];
    PutBigEndian(bytes, value, count);
    for (int i = 0; i < count; ++i) XmlMidiWriteByte(Data, bytes[i], StaffwrightError);
}

// The longest note event: a ten-byte delta, the status, the note and the velocity.
constexpr std::int64_t kLongestNoteEvent = kLongestQuantity + 3;

}  // namespace

TMidiWriterState& MidiWriter() {
    static TMidiWriterState state;
    return state;
}

void XmlMidiRefuseByte(const TMidiData& Data, const TErrorReport& StaffwrightError) {
    // A negative Index would store before the buffer: a range error, not a full image.
    if (Data.Index < 0) throw ERangeError();
    StaffwrightError(kDataTooBig);
}

void XmlMidiWriteValue(TMidiData& Data, std::int64_t Value, const TErrorReport& StaffwrightError) {
    std::uint8_t bytes[kLongestQuantity];
    const int count = EncodeQuantity(static_cast<std::uint64_t>(Value), bytes);
    for (int i = 0; i < count; ++i) XmlMidiWriteByte(Data, bytes[i], StaffwrightError);
}

void XmlMidiHeader(TMidiData& Data, const TErrorReport& StaffwrightError) {
    Data.Index = 0;
    // Header chunk: length 6, format 0, one track, 480 ticks per quarter note.
    WriteBytes(Data, {'M', 'T', 'h', 'd'}, StaffwrightError);
    WriteBigEndian(Data, kHeaderLength, 4, StaffwrightError);
    WriteBigEndian(Data, kFormat, 2, StaffwrightError);
    WriteBigEndian(Data, kTracks, 2, StaffwrightError);
    WriteBigEndian(Data, kTicksPerQuarter, 2, StaffwrightError);

    WriteBytes(Data, {'M', 'T', 'r', 'k'}, StaffwrightError);
    MidiWriter().TrackLengthIndex = Data.Index;
    WriteBigEndian(Data, 0, kTrackLengthBytes, StaffwrightError);  // patched by TrackEnd

    WriteBytes(Data, {0, kMetaEvent, kMetaProgramName, static_cast<std::uint8_t>(kProgramName.size())},
               StaffwrightError);
    for (char c : kProgramName) XmlMidiWriteByte(Data, static_cast<std::uint8_t>(c), StaffwrightError);

    // An opening 6/4 in three sharps; NoteInfoWrite's signatures replace them.
    WriteBytes(Data, {0, kMetaEvent, kMetaTimeSignature, 4, 6, 2, kClocksPerClick, kThirtySecondsPerQuarter},
               StaffwrightError);
    WriteBytes(Data, {0, kMetaEvent, kMetaKeySignature, 2, 3, 0}, StaffwrightError);
    WriteBytes(Data, {0, kMetaEvent, kMetaTempo, kTempoBytes}, StaffwrightError);
    WriteBigEndian(Data, kTempo, kTempoBytes, StaffwrightError);

    // Sound setup; the last three controllers use running status.
    WriteBytes(Data, {0, kControlChange, kControllerBankSelect, 0}, StaffwrightError);
    WriteBytes(Data, {0, kProgramChange, 0}, StaffwrightError);
    WriteBytes(Data, {2, kControlChange, kControllerVolume, 100}, StaffwrightError);
    WriteBytes(Data, {2, kControllerPan, 64}, StaffwrightError);
    WriteBytes(Data, {2, kControllerReverb, 30}, StaffwrightError);
    WriteBytes(Data, {2, kControllerChorus, 30}, StaffwrightError);
}

void NoteInfoWrite(TMidiData& Data, const TMidiSource& Source, const TErrorReport& StaffwrightError) {
    bool& InterNotePause = MidiWriter().InterNotePause;
    InterNotePause = false;
    std::int64_t LastStep = 0;

    WriteBytes(Data, {0, kMetaEvent, kMetaTimeSignature, 4, CheckedCast<std::uint8_t>(Source.Beats),
                      CheckedCast<std::uint8_t>(Log2(Source.BeatsType)), kClocksPerClick,
                      kThirtySecondsPerQuarter},
               StaffwrightError);
    // Fifths goes out as a two's-complement byte: negative for flats.
    WriteBytes(Data, {0, kMetaEvent, kMetaKeySignature, 2,
                      static_cast<std::uint8_t>(CheckedCast<std::int8_t>(Source.Fifths)), 0},
               StaffwrightError);

    // Note events are stored through a local write position while the image has room for
    // the longest one, and byte by byte through the capacity test after that. Locals, not
    // fields reached through references: a byte stored may alias any of those, and the
    // compiler would reload them after every store.
    if (Data.Index < 0 || Data.Index > MidiCapacity) throw ERangeError();
    const TStepTable& table = Source.NoteInfo;
    std::uint8_t* const base = Data.Buffer.data();
    std::uint8_t* out = base + Data.Index;
    std::uint8_t* const fastEnd = base + (MidiCapacity - kLongestNoteEvent);
    bool pause = false;

    auto writeNote = [&](std::int64_t delta, std::uint8_t status, std::int32_t note) {
        if (out <= fastEnd) [[likely]] {
            out += EncodeQuantity(static_cast<std::uint64_t>(delta), out);
            out[0] = status;
            out[1] = static_cast<std::uint8_t>(note);
            out[2] = kVelocity;
            out += 3;
            return;
        }
        // Near the end of the image each byte meets the capacity test by itself.
        Data.Index = out - base;
        XmlMidiWriteValue(Data, delta, StaffwrightError);
        WriteBytes(Data, {status, static_cast<std::uint8_t>(note), kVelocity}, StaffwrightError);
        out = base + Data.Index;
    };

    table.ForEachUsedStep([&](std::int32_t i) {
        const TNoteInfo& entry = table[i];
        if (!entry.NotesOff.Empty()) {
            std::int64_t delta = (i - LastStep) * kTicksPerStep;
            entry.NotesOff.ForEach([&](std::int32_t n) {
                if (!pause && delta > kInterNoteTicks) {
                    pause = true;
                    writeNote(delta - kInterNoteTicks, kNoteOff, n);
                } else {
                    writeNote(delta, kNoteOff, n);
                }
                delta = 0;
            });
            LastStep = i;
        }
        if (!entry.NotesOn.Empty()) {
            std::int64_t delta = (i - LastStep) * kTicksPerStep;
            entry.NotesOn.ForEach([&](std::int32_t n) {
                if (pause) {
                    pause = false;
                    writeNote(delta + kInterNoteTicks, kNoteOn, n);
                } else {
                    writeNote(delta, kNoteOn, n);
                }
                delta = 0;
            });
            LastStep = i;
        }
    });
    Data.Index = out - base;
    InterNotePause = pause;
}

void TrackEnd(TMidiData& Data, const TErrorReport& StaffwrightError) {
    WriteBytes(Data, {0, kMetaEvent, kMetaEndOfTrack, 0}, StaffwrightError);

    // Written straight into the placeholder: the file's size does not change.
    const std::int64_t at = CheckedIndex(MidiWriter().TrackLengthIndex, 0, MidiCapacity - kTrackLengthBytes);
    const auto length = CheckedCast<std::uint32_t>(Data.Index - at - kTrackLengthBytes);
    PutBigEndian(Data.Buffer.data() + at, length, kTrackLengthBytes);
}

std::int32_t Log2(std::int32_t X) {
    if (X < 0) return 0;
    std::int32_t r = 0;
    std::int32_t p = 1;
    do {
        ++r;
        p = CheckedMul(p, 2);  // past 2^30 the power no longer fits
    } while (p < X);
    return r;
}

void ProduceMidi(const TMidiSource& source, const TErrorReport& report) {
    // 400 KB per call: from the heap, and not cleared, since XmlMidiHeader starts it empty.
    auto image = std::make_unique_for_overwrite<TMidiData>();
    XmlMidiHeader(*image, report);
    NoteInfoWrite(*image, source, report);
    TrackEnd(*image, report);

    // A file that could not be saved must not pass for saved. The saved notes text stays
    // whole at the path until the complete file replaces it in one step.
    try {
        ReplaceFile(source.FileName,
                       std::string_view(reinterpret_cast<const char*>(image->Buffer.data()),
                                        static_cast<std::size_t>(image->Index)));
    } catch (const EInOutError& error) {
        report("MIDI file not written: " + error.Path() + ": " + SysErrorMessage(error.ErrorCode()));
    }
}
