/*
 * Tests the readable layout text parser, the binary component stream's writer and reader, the
 * window layout the build compiles in, and the resource registry. Small builders put together
 * expected trees of objects, properties and values, and the PrintTo overloads make a failure show
 * those trees readably. Parser tests check each value kind, and each rejected form by its message
 * and its line. Stream tests compare exact bytes, read every written stream back, and feed
 * truncated, corrupted and random bytes through ExactBuffer so that any read past the end is seen.
 * The layout tests tie the layout source file, its compiled stream and an expected tree together.
 */
#include "platform/component_stream.h"
#include "platform/layout_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/resources.h"
#include "tests/support/test_support.h"

// Readable failure output for the stream trees.
void PrintTo(const TStreamValue& value, std::ostream* os) {
    // Lists print in parentheses and sets in square brackets, as the layout text writes them. A
    // collection shows only its item count.
    switch (value.kind) {
        case TStreamValue::Kind::Integer: *os << value.integer; return;
        case TStreamValue::Kind::String: *os << "'" << value.text << "'"; return;
        case TStreamValue::Kind::Identifier: *os << value.text; return;
        case TStreamValue::Kind::Boolean: *os << (value.boolean ? "True" : "False"); return;
        case TStreamValue::Kind::Collection: *os << "<" << value.items.size() << " items>"; return;
        case TStreamValue::Kind::List:
        case TStreamValue::Kind::Set:
            *os << (value.kind == TStreamValue::Kind::List ? "(" : "[");
            for (const TStreamValue& item : value.items) {
                *os << " ";
                // Recurses for lists and sets nested inside this one.
                PrintTo(item, os);
            }
            *os << (value.kind == TStreamValue::Kind::List ? " )" : " ]");
            return;
    }
}

// Prints an object in the layout text's own shape: a header line, one indented line per property,
// each child in full, then end.
void PrintTo(const TStreamObject& object, std::ostream* os) {
    *os << "object " << object.name << ": " << object.className << "\n";
    for (const TStreamProperty& property : object.properties) {
        *os << "  " << property.name << " = ";
        PrintTo(property.value, os);
        *os << "\n";
    }
    for (const TStreamObject& child : object.children) PrintTo(child, os);
    *os << "end\n";
}

namespace {

// Each builder sets only the kind and the one field that kind uses, and leaves the value's other
// fields as they are.
TStreamValue Int(std::int64_t n) {
    TStreamValue v;
    v.kind = TStreamValue::Kind::Integer;
    v.integer = n;
    return v;
}

TStreamValue Str(std::string s) {
    TStreamValue v;
    v.kind = TStreamValue::Kind::String;
    v.text = std::move(s);
    return v;
}

TStreamValue Ident(std::string s) {
    TStreamValue v;
    v.kind = TStreamValue::Kind::Identifier;
    v.text = std::move(s);
    return v;
}

TStreamValue Bool(bool b) {
    TStreamValue v;
    v.kind = TStreamValue::Kind::Boolean;
    v.boolean = b;
    return v;
}

// List and Set share this builder. RefusesTreesItCannotStore also calls it directly, to build a
// collection that holds an item.
TStreamValue Items(TStreamValue::Kind kind, std::vector<TStreamValue> items) {
    TStreamValue v;
    v.kind = kind;
    v.items = std::move(items);
    return v;
}

TStreamValue List(std::vector<TStreamValue> items) {
    return Items(TStreamValue::Kind::List, std::move(items));
}

TStreamValue Set(std::vector<TStreamValue> items) {
    return Items(TStreamValue::Kind::Set, std::move(items));
}

// The only collection these tests read or write is an empty one: <> in the text, and tag 14
// followed by 0 in the stream.
TStreamValue EmptyCollection() { return Items(TStreamValue::Kind::Collection, {}); }

// The tree takes its class name before its name, so the arguments are reordered here. Children
// default to none.
TStreamObject Object(std::string name, std::string className,
                     std::vector<TStreamProperty> properties,
                     std::vector<TStreamObject> children = {}) {
    return {std::move(className), std::move(name), std::move(properties), std::move(children)};
}

// Each int becomes one char, so values 0x80 to 0xFF give the high bytes a stream needs, whether
// char is signed or not.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

// The message of the Exception that fn raises; fails the test when it raises none.
template <typename Fn>
std::string ErrorOf(Fn fn) {
    // Only Exception and the types derived from it are caught. Any other exception leaves the test
    // as an error, not as a message.
    try {
        fn();
    } catch (const Exception& e) {
        return e.Message();
    }
    // This is reached only when fn returned normally. The empty message it returns then contains
    // none of the expected phrases, so the checks on it fail too.
    ADD_FAILURE() << "no Exception raised";
    return {};
}

// A copy in a buffer of exactly its size, so that the sanitizer sees any read past the end
// (a std::string has a terminator and often spare capacity behind its bytes).
class ExactBuffer {
public:
    // An empty view gives new char[0], which is a valid pointer with no bytes to read.
    explicit ExactBuffer(std::string_view bytes) : bytes_(new char[bytes.size()]), size_(bytes.size()) {
        std::copy(bytes.begin(), bytes.end(), bytes_.get());
    }
    std::string_view View() const { return {bytes_.get(), size_}; }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

// Returns a reference to the view the registry keeps under this name. In a build without the
// compiled layout, each test that uses it fails with this Exception instead of dereferencing null.
const std::string_view& WindowLayoutStream() {
    const std::string_view* stream = FindResource("TFORMSTAFFWRIGHT");
    if (stream == nullptr) throw Exception("the window layout is not compiled into this test");
    return *stream;
}

// ---------------------------------------------------------------------------------------
// The readable text

TEST(LayoutText, ParsesEveryValueKind) {
    struct Case {
        const char* text;
        TStreamValue expected;
    };
    // The cases cover both int64 bounds, doubled quotes and #codes inside strings, non-ASCII bytes
    // kept as they stand, dotted identifiers, keywords in any case, and lists that span lines,
    // nest or are empty.
    const std::vector<Case> cases = {
        {"0", Int(0)},
        {"1432", Int(1432)},
        {"-7", Int(-7)},
        {"9223372036854775807", Int(std::numeric_limits<std::int64_t>::max())},
        {"-9223372036854775808", Int(std::numeric_limits<std::int64_t>::min())},
        {"'Staffwright'", Str("Staffwright")},
        {"''", Str("")},
        {"'it''s'", Str("it's")},
        {"''''", Str("'")},
        {"'a'#39'b'", Str("a'b")},
        {"#65#66'c'", Str("ABc")},
        {"'x'#13#10", Str("x\r\n")},
        {"#233", Str("\xC3\xA9")},
        {"'\xC3\xA9t\xC3\xA9'", Str("\xC3\xA9t\xC3\xA9")},
        {"'a = (b)'", Str("a = (b)")},
        {"ssAutoBoth", Ident("ssAutoBoth")},
        {"Form1.Button_2", Ident("Form1.Button_2")},
        {"True", Bool(true)},
        {"False", Bool(false)},
        {"FALSE", Bool(false)},
        {"[akTop, akLeft]", Set({Ident("akTop"), Ident("akLeft")})},
        {"[ akTop ]", Set({Ident("akTop")})},
        {"[]", Set({})},
        {"(\n 'MemoStaffwright'\n ''\n)", List({Str("MemoStaffwright"), Str("")})},
        {"(1 'a' b True)", List({Int(1), Str("a"), Ident("b"), Bool(true)})},
        {"(('x') ())", List({List({Str("x")}), List({})})},
        {"<>", EmptyCollection()},
        {"< >", EmptyCollection()},
    };
    // Each value is placed as the only property of an object, followed by a line end and end, so
    // the parser reads it where a property value stands.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const TStreamObject root =
            ParseLayoutText(std::string("object A: TA\n  P = ") + c.text + "\nend\n");
        // ASSERT, so that a wrong count stops the test before properties[0] is indexed.
        ASSERT_EQ(root.properties.size(), 1u);
        EXPECT_EQ(root.properties[0].name, "P");
        EXPECT_EQ(root.properties[0].value, c.expected);
    }
}

TEST(LayoutText, KeepsObjectsAndPropertiesInStoredOrder) {
    // CR LF and lone CR line ends, tabs and keywords in any case.
    const TStreamObject root = ParseLayoutText(
        "OBJECT Form: TForm\r\n"
        "\tWidth = 10\r\n"
        "  Lines.Strings = ( 'a' )\r"
        "  object B: TButton\n"
        "    Caption = '&Go'\n"
        "  End\n"
        "  object Menu: TMainMenu\n"
        "    object Item: TMenuItem\n"
        "    end\n"
        "  end\n"
        "end");
    // The CR-only line end after Lines.Strings must still end that line, and End in mixed case
    // must close B. Properties and children keep the order in which they stand.
    const TStreamObject expected = Object(
        "Form", "TForm", {{"Width", Int(10)}, {"Lines.Strings", List({Str("a")})}},
        {Object("B", "TButton", {{"Caption", Str("&Go")}}),
         Object("Menu", "TMainMenu", {}, {Object("Item", "TMenuItem", {})})});
    EXPECT_EQ(root, expected);
}

TEST(LayoutText, RejectsMalformedTextNamingTheLine) {
    struct Case {
        const char* text;
        int line;
        const char* what;
    };
    // Each case gives the line the error must name and a phrase of its message. The line is where
    // the parser meets the fault: a missing value, ")" or "end" is noticed at whatever comes next,
    // on the line below. 9223372036854775808 is one past the largest int64 accepted above, and the
    // next case is one below the smallest.
    const std::vector<Case> cases = {
        {"", 1, "expected \"object\""},
        {"object A TA\nend", 1, "expected \":\""},
        {"object A: TA\n  B: TB\nend", 2, "expected \"=\""},
        {"object A: TA\n  P = \nend", 3, "expected a value"},
        {"object A: TA\n  P = 1\n", 3, "missing \"end\""},
        {"object A.B: TA\nend", 1, "expected the object's name"},
        {"object A: 5\nend", 1, "expected the object's class name"},
        {"object A: TA\n  P = 'abc\nend", 2, "unterminated string"},
        {"object A: TA\n  P = 'a'#\nend", 2, "character code"},
        {"object A: TA\n  P = #1114112\nend", 2, "character code out of range"},
        {"object A: TA\n  P = #55296\nend", 2, "character code out of range"},
        {"object A: TA\n  P = 9223372036854775808\nend", 2, "integer out of range"},
        {"object A: TA\n  P = -9223372036854775809\nend", 2, "integer out of range"},
        {"object A: TA\n  P = 12px\nend", 2, "malformed number"},
        {"object A: TA\n  P = 'a'b\nend", 2, "malformed string"},
        {"object A: TA\n  P = a.\nend", 2, "malformed dotted name"},
        {"object A: TA\n  P = <\n item\n end>\nend", 3, "empty collection"},
        {"object A: TA\n  P = ['a']\nend", 2, "expected a set element"},
        {"object A: TA\n  P = [a b]\nend", 2, "expected \",\""},
        {"object A: TA\n  P = (1 2\nend", 3, "missing \")\""},
        {"object A: TA\n  P = (1\n", 3, "missing \")\""},
        {"object A: TA\n  P = @\nend", 2, "unexpected character"},
        {"object A: TA\n  object B: TB\n  end\n  P = 1\nend", 4, "follows a child object"},
        {"object A: TA\nend\nobject B: TB\nend", 3, "text after the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string message = ErrorOf([&] { ParseLayoutText(c.text); });
        // Both parts are searched for rather than compared whole, so the rest of the message may
        // change freely.
        EXPECT_NE(message.find("line " + std::to_string(c.line) + ":"), std::string::npos)
            << message;
        EXPECT_NE(message.find(c.what), std::string::npos) << message;
    }
}

TEST(LayoutText, RejectsDeepNestingWithoutExhaustingTheStack) {
    // 100000 open parentheses with nothing to close them. The parser must stop with its nesting
    // error rather than recurse until the stack runs out.
    std::string lists = "object A: TA\n  P = " + std::string(100000, '(');
    EXPECT_NE(ErrorOf([&] { ParseLayoutText(lists); }).find("nested too deeply"), std::string::npos);

    std::string objects;
    // Likewise 100000 object headers, each of which opens a child of the object before it.
    for (int i = 0; i < 100000; ++i) objects += "object A: TA\n";
    EXPECT_NE(ErrorOf([&] { ParseLayoutText(objects); }).find("nested too deeply"),
              std::string::npos);
}

// ---------------------------------------------------------------------------------------
// The binary stream

TEST(ComponentStream, WritesTheClassicByteLayout) {
    // One property of each kind plus one empty child, so that the bytes below show the whole
    // layout at once.
    const TStreamObject root = Object(
        "Form", "TF",
        {{"I", Int(-1)},
         {"S", Str("hi")},
         {"U", Str("\xC3\xA9")},
         {"D", Ident("x.y")},
         {"T", Bool(true)},
         {"F", Bool(false)},
         {"L", List({Int(300), Str("")})},
         {"E", Set({Ident("p"), Ident("q")})},
         {"C", EmptyCollection()}},
        {Object("b", "TB", {})});
    // TPF0 opens the stream. Names and short strings carry a one-byte length, the UTF-8 string a
    // four-byte one, and integers are little-endian: 300 is 0x012C, stored as 0x2C, 0x01. A 0 ends
    // the properties, the children follow, and a final 0 ends them.
    const std::string expected = Bytes({
        'T', 'P', 'F', '0',
        2, 'T', 'F', 4, 'F', 'o', 'r', 'm',     // class, name
        1, 'I', 2, 0xFF,                        // int8 -1
        1, 'S', 6, 2, 'h', 'i',                 // short string
        1, 'U', 20, 2, 0, 0, 0, 0xC3, 0xA9,     // UTF-8 string
        1, 'D', 7, 3, 'x', '.', 'y',            // identifier
        1, 'T', 9,                              // true
        1, 'F', 8,                              // false
        1, 'L', 1, 3, 0x2C, 0x01, 6, 0, 0,      // list: int16 300, '', end
        1, 'E', 11, 1, 'p', 1, 'q', 0,          // set
        1, 'C', 14, 0,                          // empty collection
        0,                                      // end of properties
        2, 'T', 'B', 1, 'b', 0, 0,              // the child, with nothing in it
        0,                                      // end of children
    });
    // The same bytes must read back to the same tree, so the writer and the reader agree on every
    // tag.
    EXPECT_EQ(WriteComponentStream(root), expected);
    EXPECT_EQ(ReadComponentStream(expected), root);
}

TEST(ComponentStream, WritesEachIntegerInTheSmallestType) {
    struct Case {
        std::int64_t value;
        std::string bytes;
    };
    // Each bound sits next to its neighbour one step out. 127 and -128 fit tag 2 with one byte;
    // 128 and -129 need tag 3 with two. 32768 needs tag 4, and 1 << 32 needs tag 19 with eight
    // bytes. For -129, the bytes 0x7F, 0xFF read little-endian as 0xFF7F, which is -129 in 16
    // bits.
    const std::vector<Case> cases = {
        {0, Bytes({2, 0})},
        {127, Bytes({2, 0x7F})},
        {-128, Bytes({2, 0x80})},
        {128, Bytes({3, 0x80, 0})},
        {-129, Bytes({3, 0x7F, 0xFF})},
        {32767, Bytes({3, 0xFF, 0x7F})},
        {-32768, Bytes({3, 0x00, 0x80})},
        {32768, Bytes({4, 0x00, 0x80, 0, 0})},
        {std::numeric_limits<std::int32_t>::min(), Bytes({4, 0, 0, 0, 0x80})},
        {std::numeric_limits<std::int32_t>::max(), Bytes({4, 0xFF, 0xFF, 0xFF, 0x7F})},
        {std::int64_t{1} << 32, Bytes({19, 0, 0, 0, 0, 1, 0, 0, 0})},
        {std::numeric_limits<std::int64_t>::min(), Bytes({19, 0, 0, 0, 0, 0, 0, 0, 0x80})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const TStreamObject root = Object("", "T", {{"P", Int(c.value)}});
        const std::string stream = WriteComponentStream(root);
        // The expected stream is: the signature, class T with a one-byte length, the empty name as
        // a single 0, property P, the value's bytes, then 0 to end the properties and 0 to end the
        // children.
        EXPECT_EQ(stream, "TPF0" + Bytes({1, 'T', 0, 1, 'P'}) + c.bytes + Bytes({0, 0}));
        EXPECT_EQ(ReadComponentStream(stream), root);
    }
}

TEST(ComponentStream, WritesLongAndNonAsciiStringsAsUtf8) {
    struct Case {
        std::string text;
        int tag;
    };
    // 255 bytes is the most a one-byte length holds, so 256 bytes switch to tag 20. Non-ASCII text
    // also takes tag 20 however short it is, while a lone zero byte is ASCII and stays at tag 6.
    const std::vector<Case> cases = {
        {std::string(255, 'a'), 6},
        {std::string(256, 'a'), 20},
        {std::string(70000, 'b'), 20},
        {"caf\xC3\xA9", 20},
        {std::string("\0", 1), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.size());
        const TStreamObject root = Object("", "T", {{"P", Str(c.text)}});
        const std::string stream = WriteComponentStream(root);
        ASSERT_GT(stream.size(), 10u);
        // Index 9 is the value's tag: four signature bytes, two for the class, one for the empty
        // name and two for the name P come before it.
        EXPECT_EQ(static_cast<unsigned char>(stream[9]), c.tag);
        EXPECT_EQ(ReadComponentStream(stream), root);
    }
}

TEST(ComponentStream, ReadsLongStringsOfEitherType) {
    // Tags 12 and 20 both carry a four-byte length, here 3, and both read as the same string. The
    // writer used 20 for the long strings above.
    for (int tag : {12, 20}) {
        SCOPED_TRACE(tag);
        const std::string stream =
            "TPF0" + Bytes({1, 'T', 0, 1, 'P', tag, 3, 0, 0, 0, 'a', 'b', 'c', 0, 0});
        EXPECT_EQ(ReadComponentStream(stream), Object("", "T", {{"P", Str("abc")}}));
    }
}

TEST(ComponentStream, RefusesTreesItCannotStore) {
    // Each tree breaks a limit of the stream. They give an empty class name, property name or
    // identifier; a name of 256 bytes where a one-byte length allows 255; a set element that is
    // not an identifier; and a collection with an item. An empty object name is allowed, as the
    // tests above show.
    const std::vector<TStreamObject> trees = {
        Object("A", "", {}),
        Object("A", std::string(256, 'T'), {}),
        Object(std::string(256, 'n'), "T", {}),
        Object("A", "T", {{"", Int(1)}}),
        Object("A", "T", {{std::string(256, 'p'), Int(1)}}),
        Object("A", "T", {{"P", Ident("")}}),
        Object("A", "T", {{"P", Ident(std::string(256, 'i'))}}),
        Object("A", "T", {{"P", Set({Str("a")})}}),
        Object("A", "T", {{"P", Items(TStreamValue::Kind::Collection, {Int(1)})}}),
    };
    for (std::size_t i = 0; i < trees.size(); ++i) {
        SCOPED_TRACE(i);
        // Each tree must raise Exception rather than produce a stream.
        EXPECT_THROW(WriteComponentStream(trees[i]), Exception);
    }
}

TEST(ComponentStream, RejectsMalformedStreams) {
    const std::string end = Bytes({0, 0});
    // The streams cover a short or wrong signature, a root with no class, bytes after the root,
    // and tags the reader takes for no value. Others give lengths far past the data (0xFFFFFFFF,
    // 0x7FFFFFFF, and 200 bytes with one present). The last two nest 100000 deep: first as lists
    // opened by tag 1, then as objects that each open a child and never end.
    const std::vector<std::string> streams = {
        "",
        "TPF",
        "TPF1" + Bytes({1, 'T', 0}) + end,                      // wrong signature
        "TPF0" + Bytes({0, 0}) + end,                           // no class name
        "TPF0" + Bytes({1, 'T', 0}) + end + "x",                // data after the root
        "TPF0" + Bytes({1, 'T', 0, 1, 'P', 0}) + end,           // end marker as a value
        "TPF0" + Bytes({1, 'T', 0, 1, 'P', 5, 0}) + end,        // extended float: not ours
        "TPF0" + Bytes({1, 'T', 0, 1, 'P', 7, 0}) + end,        // empty identifier
        "TPF0" + Bytes({1, 'T', 0, 1, 'P', 14, 1, 0}) + end,    // collection with an item
        "TPF0" + Bytes({1, 'T', 0, 1, 'P', 20, 0xFF, 0xFF, 0xFF, 0xFF}) + end,
        "TPF0" + Bytes({1, 'T', 0, 1, 'P', 12, 0xFF, 0xFF, 0xFF, 0x7F}) + end,
        "TPF0" + Bytes({1, 'T', 0, 1, 'P', 6, 200, 'a'}) + end,
        "TPF0" + Bytes({1, 'T', 0, 1, 'P'}) + std::string(100000, '\x01'),
        "TPF0" + [] {
            // Each four bytes hold class T, an empty name and the 0 that ends its properties, so
            // the next object starts as its child.
            std::string deep;
            for (int i = 0; i < 100000; ++i) deep += Bytes({1, 'T', 0, 0});
            return deep;
        }(),
    };
    for (std::size_t i = 0; i < streams.size(); ++i) {
        SCOPED_TRACE(i);
        // ExactBuffer puts each stream in memory of exactly its length, so a read past the end
        // shows up under the sanitizer instead of landing in spare bytes.
        EXPECT_THROW(ReadComponentStream(ExactBuffer(streams[i]).View()), Exception);
    }
}

TEST(ComponentStream, EveryTruncationOfTheWindowLayoutIsRejected) {
    const std::string_view stream = WindowLayoutStream();
    // Every proper prefix, from empty to one byte short, must be refused; none may pass as a
    // complete tree.
    for (std::size_t length = 0; length < stream.size(); ++length) {
        SCOPED_TRACE(length);
        const ExactBuffer truncated(stream.substr(0, length));
        EXPECT_THROW(ReadComponentStream(truncated.View()), Exception);
    }
}

TEST(ComponentStream, SurvivesCorruptedAndRandomBytes) {
    const std::string original(WindowLayoutStream());
    // A fixed seed makes every run try the same bytes, so a failure can be repeated.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 20000; ++round) {
        std::string bytes;
        if (round % 2 == 0) {
            // The real stream with a few bytes changed.
            bytes = original;
            // Rounds here are even, so round % 4 is 0 or 2, and each round changes 1 or 3 bytes. A
            // byte may be set to the value it already had.
            const int changes = 1 + round % 4;
            for (int i = 0; i < changes; ++i)
                bytes[std::uniform_int_distribution<std::size_t>(0, bytes.size() - 1)(random)] =
                    static_cast<char>(byte(random));
        } else {
            // Odd rounds use the right signature followed by 0 to 64 random bytes, so the reader
            // gets past its signature check.
            bytes = "TPF0";
            const int length = std::uniform_int_distribution<int>(0, 64)(random);
            for (int i = 0; i < length; ++i) bytes += static_cast<char>(byte(random));
        }
        try {
            // Only Exception counts as a refusal. A crash, another exception type or a sanitizer
            // report fails the test.
            const TStreamObject root = ReadComponentStream(ExactBuffer(bytes).View());
            // Whatever reads without error is a tree that writes back.
            EXPECT_EQ(ReadComponentStream(WriteComponentStream(root)), root);
        } catch (const Exception&) {
        }
    }
}

// ---------------------------------------------------------------------------------------
// The window's stored layout, as the build compiled it

std::string SourceFile(const std::string& relative) {
    // __FILE__ names this file, and the parent of its folder is the base to which paths such as
    // app/... and tests/... are joined.
    return (std::filesystem::path(__FILE__).parent_path().parent_path() / relative).string();
}

TEST(WindowLayout, IsTheCompiledLayoutFile) {
    // Parsing the layout source and writing it must give the very bytes embedded under
    // TFORMSTAFFWRIGHT, which keeps the embedded stream in step with the file.
    const TStreamObject fromText = ParseLayoutText(ReadFileBytes(SourceFile("app/unitstaffwright.layout")));
    EXPECT_EQ(WriteComponentStream(fromText), WindowLayoutStream());
}

TEST(WindowLayout, HoldsTheWindowItsComponentsAndTheirBindings) {
    // Both memos hold 14 lines: their own name first, then 13 empty strings.
    const auto memoLines = [](const std::string& first) {
        std::vector<TStreamValue> lines{Str(first)};
        lines.resize(14, Str(""));
        return List(std::move(lines));
    };
    const TStreamObject expected = Object(
        "FormStaffwright", "TFormStaffwright",
        {{"Left", Int(0)},
         {"Top", Int(236)},
         {"Width", Int(1280)},
         {"Height", Int(259)},
         {"ClientWidth", Int(1280)},
         {"ClientHeight", Int(259)},
         {"Caption", Str("Staffwright")},
         {"Menu", Ident("MainMenu1")},
         {"OnCreate", Ident("OnCreate")},
         {"OnDragDrop", Ident("OnDragDrop")},
         {"OnDragOver", Ident("OnDragOver")},
         {"OnKeyDown", Ident("OnKeyDown")},
         {"OnKeyPress", Ident("OnKeyPress")},
         {"OnMouseDown", Ident("OnMouseDown")},
         {"OnResize", Ident("OnResize")},
         {"LCLVersion", Str("1.6.0.4")}},
        {
            Object("MemoStaffwright", "TMemo",
                   {{"Left", Int(1)},
                    {"Top", Int(128)},
                    {"Width", Int(1432)},
                    {"Height", Int(69)},
                    {"Lines.Strings", memoLines("MemoStaffwright")},
                    {"OnChange", Ident("MemoStaffwrightChange")},
                    {"OnKeyDown", Ident("OnKeyDown")},
                    {"ScrollBars", Ident("ssBoth")},
                    {"TabOrder", Int(0)},
                    {"Visible", Bool(false)}}),
            Object("MemoMusicXml", "TMemo",
                   {{"Left", Int(1)},
                    {"Top", Int(64)},
                    {"Width", Int(1432)},
                    {"Height", Int(58)},
                    {"Lines.Strings", memoLines("MemoMusicXml")},
                    {"ScrollBars", Ident("ssAutoBoth")},
                    {"TabOrder", Int(1)}}),
            Object("StatusBar", "TStatusBar",
                   {{"Left", Int(0)},
                    {"Top", Int(244)},
                    {"Width", Int(1280)},
                    {"Height", Int(15)},
                    {"Panels", EmptyCollection()}}),
            Object("ButtonPaste", "TButton",
                   {{"Left", Int(96)},
                    {"Top", Int(208)},
                    {"Width", Int(456)},
                    {"Height", Int(25)},
                    {"Caption",
                     Str("Save Midi to Desktop (Clipboard-01.mid), (Clipboard-02.mid) etc.)")},
                    {"OnClick", Ident("ButtonPasteClick")},
                    {"TabOrder", Int(3)}}),
            Object("MainMenu1", "TMainMenu", {{"Left", Int(38)}, {"Top", Int(11)}},
                   {Object("MenuItemFIle", "TMenuItem", {{"Caption", Str("&File")}},
                           {Object("MenuItemSave", "TMenuItem",
                                   {{"Caption", Str("&Save as MusicXML")},
                                    {"OnClick", Ident("MenuItemSaveClick")}}),
                            Object("MenuItemExit", "TMenuItem", {{"Caption", Str("&Exit")}})})}),
        });
    const TStreamObject actual = ReadComponentStream(WindowLayoutStream());
    // Component by component first, so that a difference names its place.
    ASSERT_EQ(actual.children.size(), expected.children.size());
    for (std::size_t i = 0; i < expected.children.size(); ++i) {
        SCOPED_TRACE(expected.children[i].name);
        EXPECT_EQ(actual.children[i], expected.children[i]);
    }
    // The whole tree last, which also compares the form's own name, class and properties.
    EXPECT_EQ(actual, expected);
}

// ---------------------------------------------------------------------------------------
// The resource registry

TEST(Resources, EmbedsOtherFilesByteForByte) {
    // The build embeds this very source file, which is no layout, as it is.
    const std::string_view* embedded = FindResource("COMPONENT_STREAM_TEST_SOURCE");
    // ASSERT, because the next line dereferences the pointer.
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(*embedded, ReadFileBytes(SourceFile("tests/component_stream_test.cpp")));
}

TEST(Resources, FindsRegisteredNamesOnly) {
    EXPECT_EQ(FindResource("NO_SUCH_RESOURCE"), nullptr);
    EXPECT_EQ(FindResource("tformstaffwright"), nullptr);  // names are exact

    // Static storage, so both arrays outlive this test while their name stays registered.
    static const char first[] = "one";
    static const char second[] = "two!";
    RegisterResource("TEST_RESOURCE", first);
    const std::string_view* found = FindResource("TEST_RESOURCE");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, "one");
    // Registering a name that is already taken replaces its bytes; it neither fails nor keeps the
    // first.
    RegisterResource("TEST_RESOURCE", second);
    EXPECT_EQ(*FindResource("TEST_RESOURCE"), "two!");
}

}  // namespace
