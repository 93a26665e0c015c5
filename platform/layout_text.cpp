/*
 * Parses layout text into a TStreamObject tree with a hand-written recursive-descent parser.
 * LayoutParser scans lazily: Advance reads the next token from text_ at pos_ into token_, which
 * every parse method inspects and consumes, so the constructor must fill it before ParseRoot runs.
 * ParseObject reads the header, then properties, then child objects, and calls ParseValue for each
 * property's value; both recurse with a depth that kMaxNesting bounds. Every error throws
 * Exception carrying the line where it was found.
 */
#include "platform/layout_text.h"

#include <cstddef>
#include <limits>
#include <utility>

#include "platform/errors.h"
#include "platform/strings.h"

namespace {

bool IsIdentStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Encodes a code point as one to four UTF-8 bytes; for 0xE9 it appends 0xC0|3 = 0xC3 and then
// 0x80|0x29 = 0xA9. ReadString, the caller, passes only codes up to 0x10FFFF that are not
// surrogates.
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

// One scanned token: only the fields of its kind are set, and line is the line it starts on.
struct Token {
    enum class Kind { Identifier, Integer, String, Symbol, End };
    Kind kind = Kind::End;
    std::string text;       // Identifier, String, Symbol (one character)
    std::int64_t integer = 0;
    int line = 1;
};

class LayoutParser {
public:
    // Filling the first token here means a bad first token already throws from the constructor.
    explicit LayoutParser(std::string_view text) : text_(text) { Advance(); }

    TStreamObject ParseRoot() {
        TStreamObject root = ParseObject(0);
        // Anything after the root's own end, even a second object, is rejected.
        if (token_.kind != Token::Kind::End) Fail("text after the end of the layout");
        return root;
    }

private:
    [[noreturn]] void Fail(const std::string& what) const { FailAt(token_.line, what); }

    [[noreturn]] static void FailAt(int line, const std::string& what) {
        throw Exception("Layout text, line " + std::to_string(line) + ": " + what);
    }

    bool IsSymbol(char c) const {
        // A Symbol token always holds exactly one character, so text[0] is the whole symbol.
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
        // Moving the text out is harmless, because Advance rebuilds token_ from scratch right
        // after.
        std::string name = std::move(token_.text);
        Advance();
        return name;
    }

    TStreamObject ParseObject(int depth) {
        // Objects and values share one depth count, so a deep list inside a deep object also
        // reaches the limit and recursion stays bounded.
        if (depth >= kMaxNesting) Fail("objects nested too deeply");
        if (!IsKeyword("object")) Fail("expected \"object\"");
        Advance();
        TStreamObject object;
        object.name = ExpectName("the object's name");
        ExpectSymbol(':');
        object.className = ExpectName("the object's class name");
        // Loops until end; each child object is parsed recursively, and after the first child only
        // further children or end may follow.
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
            // A value counts one level deeper than the object that holds it.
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
                // True or False in any case becomes a Boolean; any other name, dotted ones
                // included, is kept as an identifier value.
                if (IsKeyword("True") || IsKeyword("False")) {
                    value.kind = TStreamValue::Kind::Boolean;
                    value.boolean = IsKeyword("True");
                } else {
                    value.kind = TStreamValue::Kind::Identifier;
                    value.text = std::move(token_.text);
                }
                Advance();
                return value;
            // Fail never returns, so this case cannot fall through into the Symbol case.
            case Token::Kind::End:
                Fail("expected a value");
            // Symbols go on to the bracket checks below; any other symbol, such as "=", ends there
            // as a missing value.
            case Token::Kind::Symbol:
                break;
        }
        if (IsSymbol('(')) {
            Advance();
            value.kind = TStreamValue::Kind::List;
            // List items follow one another with no separator, as in (1 'a' X); reaching end,
            // object or the end of the text first means the list was left open.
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
            // Elements are plain names separated by commas; "[]" is empty, while "[a,]" fails
            // because a name is expected after the comma.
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

    // Skips blanks, then scans one token into token_; at the end of the text token_ stays of kind
    // End.
    void Advance() {
        SkipBlanks();
        token_ = Token{};
        // The line is taken after the blanks, so errors point at the token's own line.
        token_.line = line_;
        if (pos_ >= text_.size()) return;
        const char c = text_[pos_];
        if (IsIdentStart(c)) {
            const std::size_t start = pos_;
            // Dots stay inside the identifier, so "Lines.Strings" is one token, while "A." or
            // "A.1" is rejected.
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
        // A minus starts a number only when a digit follows; a lone "-" ends as an unexpected
        // character.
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

    // Only spaces, tabs and line ends count as blanks; each line end advances line_.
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

    // For "-12" the value goes 0, -1, -12 and is returned as it is; for "12" it reaches -12 and is
    // negated to 12.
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
        // Digits followed straight by a letter or underscore, as in "12ab", are no number.
        if (pos_ < text_.size() && IsIdentChar(text_[pos_])) FailAt(line_, "malformed number");
        if (negative) return value;
        // Only a magnitude of 9223372036854775808 reaches this without a minus, and its negation
        // does not fit.
        if (value == std::numeric_limits<std::int64_t>::min()) FailAt(line_, "integer out of range");
        return -value;
    }

    // Quoted parts ('' stands for one quote) and #NN character codes, joined with nothing
    // between them: 'a'#39'b'.
    std::string ReadString() {
        std::string out;
        // Parts go on only while a quote or # follows directly; any blank ends the string.
        while (pos_ < text_.size() && (text_[pos_] == '\'' || text_[pos_] == '#')) {
            if (text_[pos_] == '\'') {
                ++pos_;
                for (;;) {
                    // A quoted part may not run past the end of its line.
                    if (pos_ >= text_.size() || text_[pos_] == '\n' || text_[pos_] == '\r')
                        FailAt(line_, "unterminated string");
                    if (text_[pos_] == '\'') {
                        // Two quotes in a row stand for one quote and keep the part open; a single
                        // quote closes it.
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
                    // Checked after each digit, so code is at most 0x10FFFF before the next
                    // multiply and cannot wrap in 32 bits.
                    if (code > 0x10FFFF) FailAt(line_, "character code out of range");
                    ++pos_;
                }
                // Surrogate codes have no UTF-8 form of their own.
                if (code >= 0xD800 && code <= 0xDFFF) FailAt(line_, "character code out of range");
                AppendUtf8(out, code);
            }
        }
        // A string followed directly by a name character, as in 'a'b, is rejected.
        if (pos_ < text_.size() && IsIdentChar(text_[pos_])) FailAt(line_, "malformed string");
        return out;
    }

    // A view only: the text must outlive the parser, as it does within ParseLayoutText.
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
    // The current token, which the parse methods inspect before they call Advance.
    Token token_;
};

}  // namespace

// Parses the whole text as a single root object; the parser lives only for this call.
TStreamObject ParseLayoutText(std::string_view text) { return LayoutParser(text).ParseRoot(); }
