// The line list against a plain vector of strings that makes the same edits: lists long
// enough to fill several of its blocks, lines empty, several MB long and holding every byte
// value, and edits at, across and far beyond the borders of its blocks.

#include <gtest/gtest.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/strings.h"

using namespace std::string_literals;

// ---- The bytes the program holds, counted at every allocation and release

namespace {
std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> allocatedBytes{0};  // ever, released or not
}  // namespace

void* operator new(std::size_t size) {
    void* memory = std::malloc(size == 0 ? 1 : size);
    if (!memory) throw std::bad_alloc();
    liveBytes += static_cast<std::int64_t>(malloc_usable_size(memory));
    allocatedBytes += static_cast<std::int64_t>(malloc_usable_size(memory));
    return memory;
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* memory) noexcept {
    if (!memory) return;
    liveBytes -= static_cast<std::int64_t>(malloc_usable_size(memory));
    std::free(memory);
}
void operator delete[](void* memory) noexcept { operator delete(memory); }
void operator delete(void* memory, std::size_t) noexcept { operator delete(memory); }
void operator delete[](void* memory, std::size_t) noexcept { operator delete(memory); }

namespace {

constexpr std::size_t kEnd = SIZE_MAX;  // a column past the end of any line

// Every byte value once, line ends among them.
std::string EveryByte() {
    std::string bytes;
    for (int c = 0; c < 256; ++c) bytes += static_cast<char>(c);
    return bytes;
}

// A long line that tells its bytes apart, so that a piece from the wrong place shows.
std::string LongLine(std::size_t size, char salt) {
    std::string period;
    for (std::size_t i = 0; i < 26; ++i) period += static_cast<char>('a' + (i * 7 + static_cast<std::size_t>(salt)) % 26);
    std::string line;
    line.reserve(size + period.size());
    while (line.size() < size) line += period;
    line.resize(size);
    return line;
}

// The list as a plain vector of strings: each edit as a text area makes it.
struct Model {
    std::vector<std::string> lines;

    static std::vector<std::string> Split(std::string_view text) {
        std::vector<std::string> pieces;
        std::size_t position = 0;
        while (true) {
            const std::size_t end = text.find_first_of("\r\n", position);
            if (end == std::string_view::npos) {
                pieces.emplace_back(text.substr(position));
                return pieces;
            }
            pieces.emplace_back(text.substr(position, end - position));
            position = end + 1;
            if (text[end] == '\r' && position < text.size() && text[position] == '\n') ++position;
        }
    }

    void SetText(std::string_view text) {
        lines = Split(text);
        if (text.empty() || text.back() == '\n' || text.back() == '\r') lines.pop_back();
    }

    // The two places inside the text, in order.
    void Order(TTextPoint& from, TTextPoint& to) const {
        const auto last = static_cast<std::int32_t>(lines.size()) - 1;
        for (TTextPoint* place : {&from, &to}) {
            if (place->line < 0) *place = {0, 0};
            if (place->line > last) *place = {last, lines.back().size()};
            place->column = std::min(place->column, lines[static_cast<std::size_t>(place->line)].size());
        }
        if (to < from) std::swap(from, to);
    }

    std::string TextBetween(TTextPoint from, TTextPoint to) const {
        if (lines.empty()) return {};
        Order(from, to);
        return Text().substr(Offset(from), Offset(to) - Offset(from));
    }

    std::size_t Offset(TTextPoint place) const {
        std::size_t offset = place.column;
        for (std::int32_t line = 0; line < place.line; ++line) offset += lines[static_cast<std::size_t>(line)].size() + 1;
        return offset;
    }

    TTextPoint Replace(TTextPoint from, TTextPoint to, std::string_view text) {
        std::vector<std::string> added = Split(text);
        if (lines.empty()) lines.emplace_back();
        Order(from, to);
        const std::string head = lines[static_cast<std::size_t>(from.line)].substr(0, from.column);
        const std::string tail = lines[static_cast<std::size_t>(to.line)].substr(to.column);
        added.front().insert(0, head);
        const TTextPoint after{from.line + static_cast<std::int32_t>(added.size()) - 1, added.back().size()};
        added.back() += tail;
        lines.erase(lines.begin() + from.line, lines.begin() + to.line + 1);
        lines.insert(lines.begin() + from.line, added.begin(), added.end());
        if (lines.size() == 1 && lines.front().empty()) lines.clear();
        return after;
    }

    std::string Text() const {
        std::string text;
        for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? "\n" : "") + lines[i];
        return text;
    }
};

// The bytes that saving list writes.
std::string Saved(const TStrings& list) {
    const auto path = std::filesystem::temp_directory_path() / ("strings_test_" + std::to_string(::getpid()));
    list.SaveToFile(path.string());
    std::string saved(std::filesystem::file_size(path), '\0');
    std::ifstream file(path, std::ios::binary);
    file.read(saved.data(), static_cast<std::streamsize>(saved.size()));
    EXPECT_EQ(file.gcount(), static_cast<std::streamsize>(saved.size()));
    file.close();
    std::filesystem::remove(path);
    return saved;
}

// Both hold the same lines, read line by line, as a whole and saved.
void ExpectSame(const TStrings& list, const Model& model) {
    ASSERT_EQ(list.Count(), static_cast<std::int32_t>(model.lines.size()));
    for (std::int32_t i = 0; i < list.Count(); ++i) {
        if (list[i] != model.lines[static_cast<std::size_t>(i)]) {
            ADD_FAILURE() << "line " << i << " differs";
            return;
        }
    }
    EXPECT_THROW(list[list.Count()], ERangeError);
    EXPECT_THROW(list[-1], ERangeError);
    const std::string text = model.Text();
    EXPECT_TRUE(list.Text() == text);
    EXPECT_TRUE(Saved(list) == text);
    EXPECT_TRUE(list.Lines() == model.lines);
}

// Some 15,000 lines over several blocks: short ones (which fill a block by its count of
// lines), score lines (which fill it by its bytes), lines of several MB and of 70 kB, empty
// lines, and every byte value in one line.
std::vector<std::string> BaseLines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 10000; ++i) lines.push_back("line " + std::to_string(i));
    lines.push_back(LongLine(3 << 20, 'a'));
    for (int i = 0; i < 5000; ++i) lines.push_back("<duration>" + std::to_string(i) + "</duration>");
    lines.push_back("");
    lines.push_back(EveryByte());
    lines.push_back("");
    lines.push_back(LongLine(70000, 'b'));
    lines.push_back("");
    return lines;
}

struct Edit {
    TTextPoint from, to;
    std::string text;
};

struct EditCase {
    const char* name;
    std::vector<Edit> edits;
};

std::string ManyLines(int count, const std::string& lineEnd) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "added " + std::to_string(i) + lineEnd;
    return text;
}

std::vector<EditCase> EditCases() {
    const auto lastLine = static_cast<std::int32_t>(BaseLines().size()) - 1;
    const std::string longText = LongLine(5 << 20, 'c') + "\r\n" + LongLine(100, 'd') + "\r" + LongLine(4 << 20, 'e');
    std::vector<Edit> typedLines, typedBytes, deletedLines;
    for (int i = 0; i < 120; ++i) typedLines.push_back({{4096, 0}, {4096, 0}, "\n"});
    for (int i = 0; i < 120; ++i) typedBytes.push_back({{4095, kEnd}, {4095, kEnd}, "z"});
    for (int i = 0; i < 120; ++i) deletedLines.push_back({{4000, 0}, {4001, 0}, ""});
    return {
        {"an insert within a line", {{{5, 2}, {5, 2}, "XY"}}},
        {"a line end typed at a block's last line", {{{4095, 3}, {4095, 3}, "\n"}}},
        {"a join of two blocks' lines", {{{4095, kEnd}, {4096, 0}, ""}}},
        {"a replacement across a block border", {{{4095, 3}, {4096, 2}, "a\nb\r\nc"}}},
        {"thousands of lines put in at a border", {{{4096, 0}, {4096, 0}, ManyLines(5000, "\n")}}},
        {"lines of every line end put in", {{{8000, 1}, {8000, 1}, ManyLines(3000, "\r\n") + ManyLines(3000, "\r")}}},
        {"every byte value put in", {{{300, 2}, {300, 3}, EveryByte()}}},
        {"a line of several MB split and joined", {{{10000, 1500000}, {10000, 1500000}, "\n"},
                                                   {{10000, kEnd}, {10001, 0}, ""}}},
        {"lines of several MB put in", {{{10001, 5}, {10001, 5}, longText}}},
        {"a deletion through many blocks and the long line", {{{100, 2}, {12000, 5}, ""}}},
        {"the places reversed and outside the text", {{{99999, 0}, {-5, 3}, "all"}}},
        // Past the last line is the text's end, whatever the column: the places do not cross.
        {"a place past the end before one inside its last line",
         {{{INT32_MAX, 0}, {INT32_MAX, 0}, "tail"}, {{99999, 1}, {lastLine, 2}, "x"}}},
        {"everything deleted, then typed", {{{0, 0}, {INT32_MAX, kEnd}, ""}, {{0, 0}, {0, 0}, "a\n"}}},
        {"everything replaced by one empty line", {{{0, 0}, {INT32_MAX, kEnd}, "\n"}, {{0, 0}, {1, 0}, ""}}},
        {"a line end put in at the very end", {{{INT32_MAX, 0}, {INT32_MAX, 0}, "tail\n"}}},
        {"line ends typed one by one at a border", typedLines},
        {"bytes typed one by one at a block's end", typedBytes},
        {"lines deleted one by one from a block", deletedLines},
    };
}

TEST(LineList, EditsEqualThoseOfAPlainVector) {
    TStrings base;
    for (const std::string& line : BaseLines()) base.Add(line);
    for (const EditCase& c : EditCases()) {
        SCOPED_TRACE(c.name);
        TStrings list = base;
        Model model{BaseLines()};
        for (const Edit& edit : c.edits) {
            const std::uint64_t stamp = list.ChangeStamp();
            EXPECT_EQ(list.TextBetween(edit.from, edit.to), model.TextBetween(edit.from, edit.to));
            EXPECT_EQ(list.Replace(edit.from, edit.to, edit.text), model.Replace(edit.from, edit.to, edit.text));
            EXPECT_GT(list.ChangeStamp(), stamp);
        }
        ExpectSame(list, model);
        // Lines added after the edits follow the edited ones.
        list.Add("after");
        list.Add(EveryByte());
        model.lines.push_back("after");
        model.lines.push_back(EveryByte());
        ExpectSame(list, model);
    }
    // The copies were edited, not the list they were copied from.
    ExpectSame(base, Model{BaseLines()});
}

// A line of the list itself, added again: the list's room may move while it is copied.
TEST(LineList, AddTakesALineOfTheListItself) {
    TStrings list;
    Model model;
    auto addLine = [&](std::int32_t index) {
        model.lines.push_back(model.lines[static_cast<std::size_t>(index)]);
        list.Add(list[index]);
    };
    list.Add("<duration>40</duration>");
    model.lines.emplace_back("<duration>40</duration>");
    // The last line again and again: blocks fill and new ones open.
    for (int i = 0; i < 20000; ++i) addLine(list.Count() - 1);
    // Short lines in blocks of their own, made by edits, while further blocks open.
    for (const std::int32_t line : {100, 5000, 9000}) {
        list.Replace({line, 0}, {line + 3000, 0}, "a\nb\n");
        model.Replace({line, 0}, {line + 3000, 0}, "a\nb\n");
    }
    for (int i = 0; i < 20000; ++i) addLine(static_cast<std::int32_t>(static_cast<std::size_t>(i) * 7919 % model.lines.size()));
    ExpectSame(list, model);

    // Lines that leave much of a block unused, and a short line alone in a block.
    for (const std::string& text : {LongLine(40000, 'g') + "\n" + LongLine(40000, 'h'), "ab\n" + LongLine(65534, 'i')}) {
        list.SetText(text);
        model.SetText(text);
        for (int i = 0; i < 6; ++i) addLine(i % 2);
        ExpectSame(list, model);
    }
}

TEST(LineList, AnEmptyListTakesEditsAsOneEmptyLine) {
    const std::vector<std::vector<Edit>> cases = {
        {{{0, 0}, {0, 0}, ""}},
        {{{3, 9}, {-1, 2}, ""}},
        {{{0, 0}, {0, 0}, "\n"}},
        {{{0, 0}, {0, 0}, "\r\n\r"}},
        {{{0, 0}, {0, 0}, EveryByte()}},
        {{{0, 0}, {0, 0}, ManyLines(9000, "\n")}, {{0, 0}, {INT32_MAX, 0}, ""}},
    };
    for (const std::vector<Edit>& edits : cases) {
        SCOPED_TRACE(testing::PrintToString(edits.front().text).substr(0, 40));
        TStrings list;
        Model model;
        for (const Edit& edit : edits)
            EXPECT_EQ(list.Replace(edit.from, edit.to, edit.text), model.Replace(edit.from, edit.to, edit.text));
        ExpectSame(list, model);
    }
}

// Edits of every kind at random places, each checked at once: whatever the blocks have
// become, the next edit still finds its lines.
TEST(LineList, RandomEditsEqualThoseOfAPlainVector) {
    std::mt19937 random(20);
    const std::vector<std::string> texts = {
        "", "x", "\n", "\r\n", "ab\rcd", "\n\n\n", EveryByte(), ManyLines(700, "\n"), ManyLines(2500, "\r\n"),
    };
    TStrings list;
    Model model;
    for (const std::string& line : BaseLines()) {
        list.Add(line);
        model.lines.push_back(line);
    }
    auto place = [&] {
        const auto count = static_cast<std::int32_t>(model.lines.size());
        const std::int32_t line = std::uniform_int_distribution<std::int32_t>(-1, count)(random);
        const std::size_t column = std::uniform_int_distribution<std::size_t>(0, 40)(random);
        return TTextPoint{line, column};
    };
    for (int step = 0; step < 400; ++step) {
        SCOPED_TRACE(step);
        const int kind = std::uniform_int_distribution<int>(0, 9)(random);
        if (kind == 0) {
            const std::string& line = texts[random() % texts.size()];
            if (line.find_first_of("\r\n") == std::string::npos) {
                list.Add(line);
                model.lines.push_back(line);
            }
        } else {
            TTextPoint from = place();
            // Mostly a short way on, at times across many blocks.
            TTextPoint to = from;
            to.line += kind == 1 ? 5000 : std::uniform_int_distribution<std::int32_t>(0, 3)(random);
            to.column = random() % 40;
            const std::string& text = texts[random() % texts.size()];
            ASSERT_EQ(list.Replace(from, to, text), model.Replace(from, to, text));
        }
        ASSERT_EQ(list.Count(), static_cast<std::int32_t>(model.lines.size()));
        if (step % 25 == 0) ExpectSame(list, model);
    }
    ExpectSame(list, model);
}

TEST(LineList, SetTextSplitsALargeTextAsAPlainVectorDoes) {
    const std::vector<std::string> texts = {
        ManyLines(9000, "\n"),
        ManyLines(9000, "\r\n") + "no end",
        ManyLines(3000, "\r") + LongLine(3 << 20, 'f') + "\r\n\r\n" + EveryByte(),
        std::string(100000, '\n'),
        std::string(100000, '\r') + "\n",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 40)));
        TStrings list;
        list.Add("old");
        list.SetText(text);
        Model model;
        model.SetText(text);
        ExpectSame(list, model);
    }
}

// Saving writes the text that Text gives, the lines joined by single LFs, across blocks.
TEST(LineList, SavingWritesTheTextByteForByte) {
    const std::vector<std::vector<std::string>> lists = {
        {},
        {""},
        {"", ""},
        BaseLines(),
        std::vector<std::string>(9000, "1 1 1 1 Note 1 C3 80 0 1 0 0"),
    };
    for (const std::vector<std::string>& lines : lists) {
        SCOPED_TRACE(lines.size());
        TStrings list;
        for (const std::string& line : lines) list.Add(line);
        const std::string expected = Model{lines}.Text();
        EXPECT_TRUE(list.Text() == expected);
        EXPECT_TRUE(Saved(list) == expected);
    }
}

// The list holds its lines' bytes and little more; an edit writes only the lines near it
// anew; emptied, the list holds nothing.
TEST(LineList, HoldsLittleMoreThanItsBytesAndGivesThemBack) {
    constexpr int kLines = 200000;
    const std::string line = "<duration>40</duration>";
    const std::vector<Edit> edits = {
        {{kLines / 2, 3}, {kLines / 2 + 5000, 0}, "\n"},
        {{0, 0}, {0, 0}, "typed"},
        {{kLines - 3, 0}, {kLines - 3, 0}, "\n\n"},
    };
    const std::int64_t before = liveBytes;
    TStrings list;
    for (int i = 0; i < kLines; ++i) list.Add(line);
    // Each line's bytes and its LF, and four bytes for where it starts.
    const std::int64_t text = kLines * static_cast<std::int64_t>(line.size() + 1 + 4);
    EXPECT_LT(liveBytes - before, text + text / 8);
    for (const Edit& edit : edits) {
        const std::int64_t allocated = allocatedBytes;
        list.Replace(edit.from, edit.to, edit.text);
        EXPECT_LT(allocatedBytes - allocated, text / 10);
        EXPECT_LT(liveBytes - before, text + text / 8);
    }
    list.Clear();
    EXPECT_EQ(liveBytes - before, 0);
}

}  // namespace
