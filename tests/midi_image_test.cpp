// The MIDI image byte for byte: the byte and quantity writers, the capacity, the header,
// the note events with their 4-tick rule, the track length and the meter's limits.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "midi/midi_writer.h"
#include "platform/errors.h"

namespace {

// Bytes as upper-case hex pairs separated by blanks, the way the tables show them.
std::string Hex(const TMidiData& image, std::int64_t from, std::int64_t to) {
    std::string text;
    for (std::int64_t i = from; i < to; ++i) {
        char pair[4];
        // Prints each byte of the half-open range [from, to) as two upper-case hex digits; the
        // four-char buffer holds the two digits and the terminator, and a blank goes before every
        // pair but the first.
        std::snprintf(pair, sizeof pair, "%02X", image.Buffer[static_cast<std::size_t>(i)]);
        if (!text.empty()) text += ' ';
        text += pair;
    }
    return text;
}

// The whole file of the worked example: three notes over two beats and a half.
const char* const kWorkedExample =
    "4D 54 68 64 00 00 00 06 00 00 00 01 01 E0 4D 54 "
    "72 6B 00 00 00 81 00 FF 08 15 4E 6F 74 65 73 20 "
    "46 72 6F 6D 20 47 61 72 61 67 65 62 61 6E 64 00 "
    "FF 58 04 06 02 18 08 00 FF 59 02 03 00 00 FF 51 "
    "03 07 A1 20 00 B0 00 00 00 C0 00 02 B0 07 64 02 "
    "0A 40 02 5B 1E 02 5D 1E 00 FF 58 04 03 02 18 08 "
    "00 FF 59 02 00 00 00 90 3C 40 83 5C 80 3C 40 04 "
    "90 40 40 81 6C 80 40 40 81 74 90 30 40 00 90 43 "
    "40 00 90 48 40 83 5C 80 43 40 00 80 48 40 83 60 "
    "80 30 40 00 FF 2F 00";

// Builds MIDI images in a heap-held TMidiData and collects every message passed to the report
// callback, so each test can compare both the stored bytes and what was reported.
class MidiImageTest : public ::testing::Test {
protected:
    // The 0xAA fill also reaches the element at MidiCapacity, which CapacityEdge reads to show it
    // was never written; MidiWriter() returns shared writer state that persists between calls, so
    // the stale values set here would show up if a routine read them before setting them.
    MidiImageTest() {
        // Leftovers everywhere: a fresh file must owe nothing to them.
        std::memset(image->Buffer.data(), 0xAA, image->Buffer.size());
        image->Index = 12345;
        MidiWriter().TrackLengthIndex = 777;
        MidiWriter().InterNotePause = true;
    }

    // Runs the three content routines as ProduceMidi does; returns the stored bytes.
    std::string Build(std::int32_t beats = 3, std::int32_t beatsType = 4, std::int32_t fifths = 0) {
        TMidiSource source{*table, beats, beatsType, fifths, fileName};
        // Header, notes and track end must run in this order, as they append at Index; the
        // expected bytes start at offset 0 even though Index was left at 12345, so the header
        // starts the image afresh.
        XmlMidiHeader(*image, report);
        NoteInfoWrite(*image, source, report);
        TrackEnd(*image, report);
        return Hex(*image, 0, image->Index);
    }

    // The note events alone: after the two signatures, before the end of track.
    std::string NoteEvents() {
        Build();
        EXPECT_EQ(Hex(*image, image->Index - 4, image->Index), "00 FF 2F 00");
        // Offset 102 is the first byte after the key signature in every built image, and the
        // trailing four bytes are the zero-delta end of track.
        return Hex(*image, 102, image->Index - 4);
    }

    std::unique_ptr<TStepTable> table = std::make_unique<TStepTable>();
    std::unique_ptr<TMidiData> image = std::make_unique<TMidiData>();
    std::vector<std::string> reports;
    TErrorReport report = [this](const std::string& message) { reports.push_back(message); };
    // Carried into TMidiSource only because the source needs a path; no file is written by these
    // tests.
    std::string fileName = "unused.mid";
};

// Seven bits per byte, most significant group first, the high bit set on every byte but the last.
// For example 476 is 3 × 128 + 92, giving 83 5C. Negative values are encoded as their 64-bit
// unsigned pattern: -1 needs 64 bits, so ten groups with a leading 81.
TEST_F(MidiImageTest, VariableLengthQuantities) {
    const struct {
        std::int64_t value;
        const char* bytes;
    } cases[] = {
        {0, "00"},
        {4, "04"},
        {127, "7F"},
        {128, "81 00"},
        {476, "83 5C"},
        {480, "83 60"},
        {484, "83 64"},
        {1920, "8F 00"},
        {16383, "FF 7F"},
        {16384, "81 80 00"},
        {399960, "98 B4 58"},
        {2097151, "FF FF 7F"},
        {2097152, "81 80 80 00"},
        {4000000, "81 F4 92 00"},
        {268435455, "FF FF FF 7F"},
        {268435456, "81 80 80 80 00"},
        {-1, "81 FF FF FF FF FF FF FF FF 7F"},
        {std::numeric_limits<std::int64_t>::min(), "81 80 80 80 80 80 80 80 80 00"},
        {std::numeric_limits<std::int64_t>::max(), "FF FF FF FF FF FF FF FF 7F"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // Starting at 5 rather than 0 checks that only the bytes appended from Index are compared.
        image->Index = 5;
        XmlMidiWriteValue(*image, c.value, report);
        EXPECT_EQ(Hex(*image, 5, image->Index), c.bytes);
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(MidiImageTest, CapacityEdge) {
    // The last slot below the capacity is still accepted, leaving Index at 400000.
    image->Index = MidiCapacity - 1;
    XmlMidiWriteByte(*image, 0x12, report);
    EXPECT_EQ(image->Index, 400000);
    EXPECT_EQ(image->Buffer[399999], 0x12);
    EXPECT_TRUE(reports.empty());

    // Every refused byte is reported; the spare element past the capacity stays untouched.
    XmlMidiWriteByte(*image, 0x34, report);
    XmlMidiWriteByte(*image, 0x56, report);
    EXPECT_EQ(image->Index, 400000);
    EXPECT_EQ(image->Buffer[400000], 0xAA);
    EXPECT_EQ(reports, std::vector<std::string>(2, "Data is too big"));
}

TEST_F(MidiImageTest, QuantityCutShortWhenTheImageFills) {
    // Two bytes of room for the three bytes of 16384: the first two are stored and the third is
    // refused with one report.
    image->Index = MidiCapacity - 2;
    XmlMidiWriteValue(*image, 16384, report);  // 81 80 00
    EXPECT_EQ(Hex(*image, MidiCapacity - 2, image->Index), "81 80");
    EXPECT_EQ(reports, std::vector<std::string>{"Data is too big"});
}

TEST_F(MidiImageTest, NegativeIndexIsARangeError) {
    image->Index = -1;
    // A negative Index is thrown as an error rather than reported like a full image.
    EXPECT_THROW(XmlMidiWriteByte(*image, 0, report), ERangeError);
    EXPECT_TRUE(reports.empty());
}

TEST_F(MidiImageTest, WorkedExample) {
    table->AddNoteOn(0, 60);
    table->AddNoteOn(12, 64);
    table->AddNoteOff(12, 60);
    table->AddNoteOff(18, 64);
    // Events are added out of step and note order to show that the writer orders them itself.
    for (int note : {72, 48, 67}) table->AddNoteOn(24, note);  // written in ascending order
    table->AddNoteOff(36, 72);
    table->AddNoteOff(36, 67);
    table->AddNoteOff(48, 48);

    // The note-off at step 12 comes 476 ticks after the first note-on, that is 12 steps × 40 − 4,
    // and the note-on at the same step gets the 4 back.
    EXPECT_EQ(Build(), kWorkedExample);
    EXPECT_EQ(image->Index, 151);
    // Offset 18 holds the track length field, here 00 00 00 81 = 129 = 151 − 22.
    EXPECT_EQ(MidiWriter().TrackLengthIndex, 18);
    EXPECT_TRUE(reports.empty());

    // The table is read, not consumed: a second file comes out the same.
    EXPECT_EQ(Build(), kWorkedExample);
}

TEST_F(MidiImageTest, EmptyTableWithNoBeats) {
    // Each byte takes three characters in the hex text, so the first 102 bytes of the worked
    // example are 306 characters.
    std::string expected = std::string(kWorkedExample).substr(0, 102 * 3);
    // The track length becomes 0x54 = 84 = 106 − 22.
    expected.replace(18 * 3, 11, "00 00 00 54");
    // Byte 92 is the numerator of the second time signature, here 0 beats.
    expected.replace(92 * 3, 2, "00");
    expected += "00 FF 2F 00";
    EXPECT_EQ(Build(0), expected);
    EXPECT_EQ(image->Index, 106);
}

// The 4 ticks that the first note-off of a group gives up, and who gets them back.
TEST_F(MidiImageTest, InterNotePause) {
    struct Event {
        bool on;
        int step;
        int note;
    };
    const struct {
        const char* name;
        std::vector<Event> events;
        const char* bytes;
    } cases[] = {
        {"note-on at step 0", {{true, 0, 60}}, "00 90 3C 40"},
        {"note-on at the last step", {{true, 100000, 60}}, "81 F4 92 00 90 3C 40"},
        {"off shortened, on at the same step gets 4",
         {{true, 0, 60}, {false, 12, 60}, {true, 12, 64}},
         "00 90 3C 40 83 5C 80 3C 40 04 90 40 40"},
        {"off one step after its on",
         {{true, 5, 60}, {false, 6, 60}},
         "81 48 90 3C 40 24 80 3C 40"},
        {"on six steps after a shortened off",
         {{true, 0, 60}, {false, 12, 60}, {true, 18, 64}},
         "00 90 3C 40 83 5C 80 3C 40 81 74 90 40 40"},
        {"two offs at one step: only the first shortened",
         {{true, 0, 60}, {true, 0, 64}, {false, 12, 64}, {false, 12, 60}},
         "00 90 3C 40 00 90 40 40 83 5C 80 3C 40 00 80 40 40"},
        {"offs without ons: the next group keeps its full delta, the on gets 4",
         {{true, 0, 60}, {true, 0, 64}, {false, 12, 60}, {false, 24, 64}, {true, 36, 67}},
         "00 90 3C 40 00 90 40 40 83 5C 80 3C 40 83 60 80 40 40 83 64 90 43 40"},
        {"one number in both sets: off first, on 4 ticks later",
         {{true, 0, 60}, {false, 12, 60}, {true, 12, 60}},
         "00 90 3C 40 83 5C 80 3C 40 04 90 3C 40"},
        {"both sets at step 0: nothing taken off",
         {{true, 0, 60}, {false, 0, 60}, {true, 12, 62}},
         "00 80 3C 40 00 90 3C 40 83 60 90 3E 40"},
        {"a note added twice gives one event",
         {{true, 0, 60}, {true, 0, 60}, {false, 1, 60}, {false, 1, 60}},
         "00 90 3C 40 24 80 3C 40"},
        {"extreme note numbers", {{true, 0, 127}, {true, 0, 0}}, "00 90 00 40 00 90 7F 40"},
    };
    // Cases are independent: the table is cleared each time. For instance, a note-on at step 5 has
    // delta 200 (81 48), and the note-off one step later has 40 − 4 = 36 (24).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        table->Clear();
        for (const Event& e : c.events) {
            if (e.on)
                table->AddNoteOn(e.step, e.note);
            else
                table->AddNoteOff(e.step, e.note);
        }
        EXPECT_EQ(NoteEvents(), c.bytes);
    }
}

// Wherever the image fills, the bytes stored are the start of what room would have held,
// and each byte dropped is reported.
TEST_F(MidiImageTest, EventsCutAtEveryPointOfTheCapacity) {
    table->AddNoteOn(0, 60);
    table->AddNoteOff(500, 60);
    table->AddNoteOn(500, 61);
    table->AddNoteOn(500, 62);
    table->AddNoteOff(NoteInfoLastStep, 61);
    table->AddNoteOff(NoteInfoLastStep, 62);
    const TMidiSource source{*table, 3, 4, 0, fileName};
    // From Index 0, without a header, NoteInfoWrite alone gives the full event bytes to compare
    // the cut copies against.
    image->Index = 0;
    NoteInfoWrite(*image, source, report);
    const std::int64_t total = image->Index;
    const std::string whole = Hex(*image, 0, total);

    // Room runs from 0 to the whole size. Each stored prefix of room bytes is room × 3 − 1
    // characters of hex, and the reports count one per dropped byte.
    for (std::int64_t room = 0; room <= total; ++room) {
        SCOPED_TRACE(room);
        reports.clear();
        image->Index = MidiCapacity - room;
        NoteInfoWrite(*image, source, report);
        EXPECT_EQ(image->Index, MidiCapacity);
        EXPECT_EQ(Hex(*image, MidiCapacity - room, MidiCapacity),
                  whole.substr(0, static_cast<std::size_t>(room > 0 ? room * 3 - 1 : 0)));
        EXPECT_EQ(static_cast<std::int64_t>(reports.size()), total - room);
    }
}

TEST_F(MidiImageTest, TrackLengthCountsTheBytesAfterItsField) {
    // One thousand notes, each lasting two steps, so the track is far longer than one length byte
    // could hold.
    for (int step = 0; step < 3000; step += 3) {
        table->AddNoteOn(step, step % 128);
        table->AddNoteOff(step + 2, step % 128);
    }
    Build();
    const std::int64_t size = image->Index;
    // The field is big-endian in bytes 18 to 21 and counts everything after it: 14 header bytes, 4
    // of the track tag and 4 of the field make the 22.
    const std::int64_t length = std::int64_t{image->Buffer[18]} << 24 | image->Buffer[19] << 16 |
                                image->Buffer[20] << 8 | image->Buffer[21];
    EXPECT_EQ(length, size - 22);
}

TEST_F(MidiImageTest, MeterBytes) {
    const struct {
        std::int32_t beats, fifths;
        // Byte 92 is the beats numerator as an unsigned byte, 93 is the log2 of beatsType 4, and
        // 100 is fifths as a two's-complement byte, so -1 gives FF and -128 gives 80.
        const char* signatures;  // offsets 88 to 101
    } cases[] = {
        {0, 0, "00 FF 58 04 00 02 18 08 00 FF 59 02 00 00"},
        {255, 0, "00 FF 58 04 FF 02 18 08 00 FF 59 02 00 00"},
        {4, -1, "00 FF 58 04 04 02 18 08 00 FF 59 02 FF 00"},
        {4, 127, "00 FF 58 04 04 02 18 08 00 FF 59 02 7F 00"},
        {4, -128, "00 FF 58 04 04 02 18 08 00 FF 59 02 80 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.beats << "/" << c.fifths);
        Build(c.beats, 4, c.fifths);
        EXPECT_EQ(Hex(*image, 88, 102), c.signatures);
    }
}

TEST_F(MidiImageTest, MeterOutOfRange) {
    const struct {
        std::int32_t beats, beatsType, fifths;
        bool overflow;  // else a range error
    } cases[] = {
        {256, 4, 0, false},
        {-1, 4, 0, false},
        {4, 4, 128, false},
        {4, 4, -129, false},
        {4, (1 << 30) + 1, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.beats << " " << c.beatsType << " " << c.fifths);
        if (c.overflow)
            EXPECT_THROW(Build(c.beats, c.beatsType, c.fifths), EOverflow);
        else
            EXPECT_THROW(Build(c.beats, c.beatsType, c.fifths), ERangeError);
    }
}

TEST(MidiLog2, Values) {
    const struct {
        std::int32_t x, r;
    } cases[] = {
        {std::numeric_limits<std::int32_t>::min(), 0},
        {-1, 0},
        {0, 1},
        {1, 1},
        {2, 1},
        {3, 2},
        {4, 2},
        {5, 3},
        {1 << 29, 29},
        {(1 << 29) + 1, 30},
        {1 << 30, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Log2(c.x), c.r);
    }
    // 1 << 30 is the largest accepted argument, and anything above it throws.
    EXPECT_THROW(Log2((1 << 30) + 1), EOverflow);
    EXPECT_THROW(Log2(std::numeric_limits<std::int32_t>::max()), EOverflow);
}

}  // namespace
