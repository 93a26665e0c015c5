#include "platform/component_stream.h"

#include <cstddef>
#include <limits>
#include <utility>

#include "platform/errors.h"
#include "platform/strings.h"

namespace {

// Layouts are a handful of levels deep; the bound keeps hostile input from exhausting the
// stack through nested objects or lists.
constexpr int kMaxNesting = 64;

// ---------------------------------------------------------------------------------------
// The readable layout text

bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

struct Token {
    enum class Kind { Identifier, Integer, String, Symbol, End };
    Kind kind = Kind::End;
    std::string text;       // Identifier, String, Symbol (one character)
    std::int64_t integer = 0;
    int line = 1;
};

class LayoutParser {
public:
    explicit LayoutParser(std::string_view text) : text_(text) { Advance(); }

    TStreamObject ParseRoot() {
        TStreamObject root = ParseObject(0);
        if (token_.kind != Token::Kind::End) Fail("text after the end of the layout");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const { FailAt(token_.line, what); }

    [[noreturn]] static void FailAt(int line, const std::string& what) {
        throw Exception("Layout text, line " + std::to_string(line) + ": " + what);
    }

    bool IsSymbol(char c) const {
        return token_.kind == Token::Kind::Symbol && token_.text[0] == c;
    }

    // Pascal keywords and the Boolean words are case-insensitive.
    bool IsKeyword(std::string_view word) const {
        return token_.kind == Token::Kind::Identifier && SameText(token_.text, word);
    }

    void ExpectSymbol(char c) {
        if (!IsSymbol(c)) Fail(std::string("expected \"") + c + "\"");
        Advance();
    }

    // A plain name: an identifier without dots.
    std::string ExpectName(const char* what) {
        if (token_.kind != Token::Kind::Identifier || token_.text.find('.') != std::string::npos)
            Fail(std::string("expected ") + what);
        std::string name = std::move(token_.text);
        Advance();
        return name;
    }

    TStreamObject ParseObject(int depth) {
        if (depth >= kMaxNesting) Fail("objects nested too deeply");
        if (!IsKeyword("object")) Fail("expected \"object\"");
        Advance();
        TStreamObject object;
        object.name = ExpectName("the object's name");
        ExpectSymbol(':');
        object.className = ExpectName("the object's class name");
        for (;;) {
            if (token_.kind == Token::Kind::End) Fail("missing \"end\" of object " + object.name);
            if (IsKeyword("end")) {
                Advance();
                return object;
            }
            if (IsKeyword("object")) {
                object.children.push_back(ParseObject(depth + 1));
                continue;
            }
            if (token_.kind != Token::Kind::Identifier) Fail("expected a property name");
            // The binary stream has no place for a property after the first child.
            if (!object.children.empty())
                Fail("property " + token_.text + " follows a child object");
            TStreamProperty property;
            property.name = std::move(token_.text);
            Advance();
            ExpectSymbol('=');
            property.value = ParseValue(depth + 1);
            object.properties.push_back(std::move(property));
        }
    }

    TStreamValue ParseValue(int depth) {
        if (depth >= kMaxNesting) Fail("values nested too deeply");
        TStreamValue value;
        switch (token_.kind) {
            case Token::Kind::Integer:
                value.kind = TStreamValue::Kind::Integer;
                value.integer = token_.integer;
                Advance();
                return value;
            case Token::Kind::String:
                value.kind = TStreamValue::Kind::String;
                value.text = std::move(token_.text);
                Advance();
                return value;
            case Token::Kind::Identifier:
                // Reserved words are never values: "P =" at a line's end is a missing value.
                if (IsKeyword("end") || IsKeyword("object")) Fail("expected a value");
                if (IsKeyword("True") || IsKeyword("False")) {
                    value.kind = TStreamValue::Kind::Boolean;
                    value.boolean = IsKeyword("True");
                } else {
                    value.kind = TStreamValue::Kind::Identifier;
                    value.text = std::move(token_.text);
                }
                Advance();
                return value;
            case Token::Kind::End:
                Fail("expected a value");
            case Token::Kind::Symbol:
                break;
        }
        if (IsSymbol('(')) {
            Advance();
            value.kind = TStreamValue::Kind::List;
            while (!IsSymbol(')')) {
                if (token_.kind == Token::Kind::End || IsKeyword("end") || IsKeyword("object"))
                    Fail("missing \")\"");
                value.items.push_back(ParseValue(depth + 1));
            }
            Advance();
            return value;
        }
        if (IsSymbol('[')) {
            Advance();
            value.kind = TStreamValue::Kind::Set;
            if (IsSymbol(']')) {
                Advance();
                return value;
            }
            for (;;) {
                TStreamValue element;
                element.kind = TStreamValue::Kind::Identifier;
                element.text = ExpectName("a set element");
                value.items.push_back(std::move(element));
                if (IsSymbol(']')) break;
                ExpectSymbol(',');
            }
            Advance();
            return value;
        }
        if (IsSymbol('<')) {
            Advance();
            // Layouts here only ever store empty collections.
            if (!IsSymbol('>')) Fail("only an empty collection \"<>\" is supported");
            Advance();
            value.kind = TStreamValue::Kind::Collection;
            return value;
        }
        Fail("expected a value");
    }

    void Advance() {
        SkipBlanks();
        token_ = Token{};
        token_.line = line_;
        if (pos_ >= text_.size()) return;
        const char c = text_[pos_];
        if (IsIdentStart(c)) {
            const std::size_t start = pos_;
            while (pos_ < text_.size() && (IsIdentChar(text_[pos_]) || text_[pos_] == '.')) {
                // A dot only joins two names: "Lines.Strings".
                if (text_[pos_] == '.' &&
                    (pos_ + 1 >= text_.size() || !IsIdentStart(text_[pos_ + 1])))
                    FailAt(line_, "malformed dotted name");
                ++pos_;
            }
            token_.kind = Token::Kind::Identifier;
            token_.text = std::string(text_.substr(start, pos_ - start));
            return;
        }
        if (IsDigit(c) || (c == '-' && pos_ + 1 < text_.size() && IsDigit(text_[pos_ + 1]))) {
            token_.kind = Token::Kind::Integer;
            token_.integer = ReadInteger();
            return;
        }
        if (c == '\'' || c == '#') {
            token_.kind = Token::Kind::String;
            token_.text = ReadString();
            return;
        }
        if (c == ':' || c == '=' || c == '(' || c == ')' || c == '[' || c == ']' || c == ',' ||
            c == '<' || c == '>') {
            token_.kind = Token::Kind::Symbol;
            token_.text = std::string(1, c);
            ++pos_;
            return;
        }
        FailAt(line_, "unexpected character \"" + std::string(1, c) + "\"");
    }

    void SkipBlanks() {
        while (pos_ < text_.size()) {
            const char c = text_[pos_];
            if (c == '\n') {
                ++line_;
            } else if (c == '\r') {
                // CR LF is one line end; a lone CR is one too.
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n') ++pos_;
                ++line_;
            } else if (c != ' ' && c != '\t') {
                return;
            }
            ++pos_;
        }
    }

    std::int64_t ReadInteger() {
        const bool negative = text_[pos_] == '-';
        if (negative) ++pos_;
        // Accumulated negatively so that the most negative value fits.
        std::int64_t value = 0;
        while (pos_ < text_.size() && IsDigit(text_[pos_])) {
            const int digit = text_[pos_] - '0';
            if (__builtin_mul_overflow(value, std::int64_t{10}, &value) ||
                __builtin_sub_overflow(value, std::int64_t{digit}, &value))
                FailAt(line_, "integer out of range");
            ++pos_;
        }
        if (pos_ < text_.size() && IsIdentChar(text_[pos_])) FailAt(line_, "malformed number");
        if (negative) return value;
        if (value == std::numeric_limits<std::int64_t>::min()) FailAt(line_, "integer out of range");
        return -value;
    }

    // Quoted parts ('' stands for one quote) and #NN character codes, joined with nothing
    // between them: 'a'#39'b'.
    std::string ReadString() {
        std::string out;
        while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
            if (text_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r')
                        FailAt(line_, "unterminated string");
                    if (text_[pos_] == '\'') {
                        if (pos_ + 1 < text_.size() && text_[pos_ + 1] == '\'') {
                            out += '\'';
                            pos_ += 2;
                            continue;
                        }
                        ++pos_;
                        break;
                    }
                    out += text_[pos_++];
                }
            } else {
                ++pos_;
                if (pos_ >= text_.size() || !IsDigit(text_[pos_]))
                    FailAt(line_, "expected a character code after \"#\"");
                std::uint32_t code = 0;
                while (pos_ < text_.size() && IsDigit(text_[pos_])) {
                    code = code * 10 + static_cast<std::uint32_t>(text_[pos_] - '0');
                    if (code > 0x10FFFF) FailAt(line_, "character code out of range");
                    ++pos_;
                }
                if (code >= 0xD800 && code <= 0xDFFF) FailAt(line_, "character code out of range");
                AppendUtf8(out, code);
            }
        }
        if (pos_ < text_.size() && IsIdentChar(text_[pos_])) FailAt(line_, "malformed string");
        return out;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    Token token_;
};

// ---------------------------------------------------------------------------------------
// The binary component stream

constexpr std::string_view kSignature = "TPF0";

enum ValueTag : std::uint8_t {
    kNull = 0,
    kList = 1,
    kInt8 = 2,
    kInt16 = 3,
    kInt32 = 4,
    kString = 6,
    kIdent = 7,
    kFalse = 8,
    kTrue = 9,
    kSet = 11,
    kLString = 12,
    kCollection = 14,
    kInt64 = 19,
    kUtf8String = 20,
};

class StreamWriter {
public:
    std::string Take() { return std::move(out_); }

    void Signature() { out_ += kSignature; }

    void Object(const TStreamObject& object, int depth) {
        if (depth >= kMaxNesting) throw Exception("Component stream: objects nested too deeply");
        if (object.className.empty()) throw Exception("Component stream: object without a class name");
        ShortString(object.className, "class name");
        ShortString(object.name, "object name");
        for (const TStreamProperty& property : object.properties) {
            // An empty name would read back as the end of the properties.
            if (property.name.empty())
                throw Exception("Component stream: property without a name in " + object.name);
            ShortString(property.name, "property name");
            Value(property.value, depth + 1);
        }
        Byte(0);
        for (const TStreamObject& child : object.children) Object(child, depth + 1);
        Byte(0);
    }

private:
    void Byte(std::uint8_t b) { out_ += static_cast<char>(b); }

    void LittleEndian(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    void ShortString(std::string_view text, const char* what) {
        if (text.size() > 255)
            throw Exception(std::string("Component stream: ") + what + " longer than 255 bytes");
        Byte(static_cast<std::uint8_t>(text.size()));
        out_ += text;
    }

    void Value(const TStreamValue& value, int depth) {
        if (depth >= kMaxNesting) throw Exception("Component stream: values nested too deeply");
        switch (value.kind) {
            case TStreamValue::Kind::Integer: Integer(value.integer); return;
            case TStreamValue::Kind::String: String(value.text); return;
            case TStreamValue::Kind::Identifier:
                if (value.text.empty()) throw Exception("Component stream: empty identifier");
                Byte(kIdent);
                ShortString(value.text, "identifier");
                return;
            case TStreamValue::Kind::Boolean: Byte(value.boolean ? kTrue : kFalse); return;
            case TStreamValue::Kind::List:
                Byte(kList);
                for (const TStreamValue& item : value.items) Value(item, depth + 1);
                Byte(kNull);
                return;
            case TStreamValue::Kind::Set:
                Byte(kSet);
                for (const TStreamValue& item : value.items) {
                    if (item.kind != TStreamValue::Kind::Identifier || item.text.empty())
                        throw Exception("Component stream: a set holds only names");
                    ShortString(item.text, "set element");
                }
                Byte(0);
                return;
            case TStreamValue::Kind::Collection:
                if (!value.items.empty())
                    throw Exception("Component stream: only empty collections are supported");
                Byte(kCollection);
                Byte(kNull);
                return;
        }
        throw Exception("Component stream: unknown value kind");
    }

    void Integer(std::int64_t v) {
        if (v >= INT8_MIN && v <= INT8_MAX) {
            Byte(kInt8);
            LittleEndian(static_cast<std::uint64_t>(v), 1);
        } else if (v >= INT16_MIN && v <= INT16_MAX) {
            Byte(kInt16);
            LittleEndian(static_cast<std::uint64_t>(v), 2);
        } else if (v >= INT32_MIN && v <= INT32_MAX) {
            Byte(kInt32);
            LittleEndian(static_cast<std::uint64_t>(v), 4);
        } else {
            Byte(kInt64);
            LittleEndian(static_cast<std::uint64_t>(v), 8);
        }
    }

    void String(std::string_view text) {
        bool ascii = true;
        for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
        if (ascii && text.size() <= 255) {
            Byte(kString);
            Byte(static_cast<std::uint8_t>(text.size()));
        } else {
            if (text.size() > static_cast<std::size_t>(INT32_MAX))
                throw Exception("Component stream: string too long");
            Byte(kUtf8String);
            LittleEndian(text.size(), 4);
        }
        out_ += text;
    }

    std::string out_;
};

class StreamReader {
public:
    explicit StreamReader(std::string_view bytes) : in_(bytes) {}

    TStreamObject Root() {
        if (in_.substr(0, kSignature.size()) != kSignature)
            throw Exception("Component stream: missing \"TPF0\" signature");
        pos_ = kSignature.size();
        TStreamObject root = Object(0);
        if (pos_ != in_.size()) throw Exception("Component stream: data after the root object");
        return root;
    }

private:
    [[noreturn]] static void Truncated() { throw Exception("Component stream is truncated"); }

    std::uint8_t Byte() {
        if (pos_ >= in_.size()) Truncated();
        return static_cast<std::uint8_t>(in_[pos_++]);
    }

    std::string_view Bytes(std::size_t count) {
        if (count > in_.size() - pos_) Truncated();
        std::string_view bytes = in_.substr(pos_, count);
        pos_ += count;
        return bytes;
    }

    std::uint64_t LittleEndian(int bytes) {
        std::uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) value |= std::uint64_t{Byte()} << (8 * i);
        return value;
    }

    std::string ShortString() {
        const std::uint8_t length = Byte();
        return std::string(Bytes(length));
    }

    TStreamObject Object(int depth) {
        if (depth >= kMaxNesting) throw Exception("Component stream: objects nested too deeply");
        TStreamObject object;
        object.className = ShortString();
        if (object.className.empty()) throw Exception("Component stream: object without a class name");
        object.name = ShortString();
        for (;;) {
            std::string name = ShortString();
            if (name.empty()) break;
            object.properties.push_back({std::move(name), Value(Byte(), depth + 1)});
        }
        for (;;) {
            if (pos_ >= in_.size()) Truncated();
            if (in_[pos_] == 0) {
                ++pos_;
                break;
            }
            object.children.push_back(Object(depth + 1));
        }
        return object;
    }

    TStreamValue Value(std::uint8_t tag, int depth) {
        if (depth >= kMaxNesting) throw Exception("Component stream: values nested too deeply");
        TStreamValue value;
        switch (tag) {
            case kInt8:
                value.integer = static_cast<std::int8_t>(LittleEndian(1));
                return value;
            case kInt16:
                value.integer = static_cast<std::int16_t>(LittleEndian(2));
                return value;
            case kInt32:
                value.integer = static_cast<std::int32_t>(LittleEndian(4));
                return value;
            case kInt64:
                value.integer = static_cast<std::int64_t>(LittleEndian(8));
                return value;
            case kString:
                value.kind = TStreamValue::Kind::String;
                value.text = ShortString();
                return value;
            case kLString:
            case kUtf8String: {
                const std::uint64_t length = LittleEndian(4);
                if (length > static_cast<std::uint64_t>(INT32_MAX))
                    throw Exception("Component stream: string length out of range");
                value.kind = TStreamValue::Kind::String;
                value.text = std::string(Bytes(static_cast<std::size_t>(length)));
                return value;
            }
            case kIdent:
                value.kind = TStreamValue::Kind::Identifier;
                value.text = ShortString();
                if (value.text.empty()) throw Exception("Component stream: empty identifier");
                return value;
            case kFalse:
            case kTrue:
                value.kind = TStreamValue::Kind::Boolean;
                value.boolean = tag == kTrue;
                return value;
            case kList:
                value.kind = TStreamValue::Kind::List;
                for (std::uint8_t itemTag = Byte(); itemTag != kNull; itemTag = Byte())
                    value.items.push_back(Value(itemTag, depth + 1));
                return value;
            case kSet:
                value.kind = TStreamValue::Kind::Set;
                for (std::string name = ShortString(); !name.empty(); name = ShortString()) {
                    TStreamValue element;
                    element.kind = TStreamValue::Kind::Identifier;
                    element.text = std::move(name);
                    value.items.push_back(std::move(element));
                }
                return value;
            case kCollection:
                value.kind = TStreamValue::Kind::Collection;
                if (Byte() != kNull)
                    throw Exception("Component stream: only empty collections are supported");
                return value;
            case kNull:
                throw Exception("Component stream: end-of-list marker outside a list");
            default:
                throw Exception("Component stream: unsupported value type " + std::to_string(tag));
        }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
};

}  // namespace

TStreamObject ParseLayoutText(std::string_view text) { return LayoutParser(text).ParseRoot(); }

std::string WriteComponentStream(const TStreamObject& root) {
    StreamWriter writer;
    writer.Signature();
    writer.Object(root, 0);
    return writer.Take();
}

TStreamObject ReadComponentStream(std::string_view bytes) { return StreamReader(bytes).Root(); }
