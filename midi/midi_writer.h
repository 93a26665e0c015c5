#pragma once
// The Standard MIDI File writer: builds the file whole in a fixed image, then puts the
// image at the output path in place of what is there.

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "midi/step_table.h"

// Shows a message to the user (the window's status report).
using TErrorReport = std::function<void(const std::string& message)>;

// What one file is made from; the conversion owns all of it.
struct TMidiSource {
    const TStepTable& NoteInfo;
    std::int32_t Beats;
    std::int32_t BeatsType;
    std::int32_t Fifths;
    const std::string& FileName;
};

// Room for the bytes of one file; nothing beyond it is ever stored.
constexpr std::int64_t MidiCapacity = 400000;

// The image of one MIDI file. Index is the number of bytes stored, and the next write
// position. Buffer keeps one element past the capacity that is never stored or read.
struct TMidiData {
    std::array<std::uint8_t, MidiCapacity + 1> Buffer;
    std::int64_t Index;
};

// The writer's state between its routines, for the whole run.
struct TMidiWriterState {
    std::int64_t TrackLengthIndex = 0;  // where the track length field sits in Buffer
    bool InterNotePause = false;        // 4 ticks taken off a note-off, owed to a note-on
};
TMidiWriterState& MidiWriter();

// The slow side of XmlMidiWriteByte: a full image (reported, byte dropped) or an Index
// that no image can have (ERangeError).
[[gnu::cold]] void XmlMidiRefuseByte(const TMidiData& Data, const TErrorReport& StaffwrightError);

// Appends one byte; once the image is full, drops it and reports "Data is too big".
inline void XmlMidiWriteByte(TMidiData& Data, std::uint8_t Value,
                             const TErrorReport& StaffwrightError) {
    // One unsigned test covers both a full image and a negative Index.
    if (static_cast<std::uint64_t>(Data.Index) >= static_cast<std::uint64_t>(MidiCapacity))
        [[unlikely]] {
        XmlMidiRefuseByte(Data, StaffwrightError);
        return;
    }
    Data.Buffer[static_cast<std::size_t>(Data.Index)] = Value;
    ++Data.Index;
}

// Appends a variable-length quantity: 7-bit groups, most significant first, bit 7 set on
// all but the last. A negative value is taken as its 64 unsigned bits (ten bytes).
void XmlMidiWriteValue(TMidiData& Data, std::int64_t Value, const TErrorReport& StaffwrightError);

// Starts the image: header chunk, track chunk header with a length placeholder, and the
// track's opening events. Sets Index to 0 first and remembers the length field.
void XmlMidiHeader(TMidiData& Data, const TErrorReport& StaffwrightError);

// The time and key signatures from the meter, then the note-off and note-on events of
// every step, in ascending order. ERangeError when Beats or Fifths do not fit one byte.
void NoteInfoWrite(TMidiData& Data, const TMidiSource& Source,
                   const TErrorReport& StaffwrightError);

// The end of track, then the track's length patched into its placeholder.
void TrackEnd(TMidiData& Data, const TErrorReport& StaffwrightError);

// The smallest r >= 1 with 2^r >= X; 0 for a negative X. EOverflow for X above 2^30.
std::int32_t Log2(std::int32_t X);

// Builds the image from source and puts it at source.FileName in place of what is there,
// in one step (ReplaceFile): the path holds either its old content or the whole file. A
// full image is reported through report ("Data is too big"); so is a file that cannot be
// written ("MIDI file not written: <path>: <reason>"), and the conversion goes on. An
// error of the content (a meter that does not fit its byte) is raised before the file is
// touched.
void ProduceMidi(const TMidiSource& source, const TErrorReport& report);
