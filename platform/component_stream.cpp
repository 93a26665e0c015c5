/*
 * Converts between TStreamObject trees and the binary component stream. StreamWriter appends the
 * signature and then each object: class name, object name, its properties as name and tagged value
 * ended by an empty name, and its children ended by a zero byte. StreamReader walks the same
 * layout back, keeping a byte position that every read checks against the input. Both directions
 * apply kMaxNesting to the same depth counts. The reader also rejects a missing signature and any
 * bytes left after the root.
 */
#include "platform/component_stream.h"

#include <cstddef>
#include <utility>

#include "platform/errors.h"

namespace {

constexpr std::string_view kSignature = "TPF0";

// Tag bytes as they appear in the stream; kNull also ends a list and a collection. The reader
// accepts kLString, which the writer never produces.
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

// Builds the stream in one string. Take moves it out, so it belongs after Signature and Object and
// is called once.
class StreamWriter {
public:
    std::string Take() { return std::move(out_); }

    void Signature() { out_ += kSignature; }

    void Object(const TStreamObject& object, int depth) {
        // Depth counts the same way as in StreamReader::Object, so a tree the writer accepts never
        // fails the reader's depth check.
        if (depth >= kMaxNesting) throw Exception("Component stream: objects nested too deeply");
        // An empty class name would be written as a zero length byte, which the reader takes as
        // the end of the parent's children.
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
        // The first zero ends the properties and reads back as an empty property name; the second
        // ends the children.
        Byte(0);
        for (const TStreamObject& child : object.children) Object(child, depth + 1);
        Byte(0);
    }

private:
    void Byte(std::uint8_t b) { out_ += static_cast<char>(b); }

    // Writes the low bytes, least significant first. For a negative number the two's-complement
    // bits bring the sign back when the reader casts to a signed type of the same width.
    void LittleEndian(std::uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) Byte(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    // One length byte, then the bytes. A length of zero reads back as the terminator wherever
    // short strings end a sequence.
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
                // Rejected here because the reader refuses an empty identifier.
                if (value.text.empty()) throw Exception("Component stream: empty identifier");
                Byte(kIdent);
                ShortString(value.text, "identifier");
                return;
            case TStreamValue::Kind::Boolean: Byte(value.boolean ? kTrue : kFalse); return;
            case TStreamValue::Kind::List:
                Byte(kList);
                for (const TStreamValue& item : value.items) Value(item, depth + 1);
                // kNull closes the list; no item can be mistaken for it, since every kind writes a
                // nonzero tag first.
                Byte(kNull);
                return;
            case TStreamValue::Kind::Set:
                Byte(kSet);
                for (const TStreamValue& item : value.items) {
                    // Set elements are bare short strings with no tag, ended by an empty one, so
                    // each must be a nonempty identifier.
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

    // Picks the smallest tag that holds the value. Example: 300 is outside int8 but inside int16,
    // so it is written as kInt16 followed by 0x2C 0x01; -1 becomes kInt8 followed by 0xFF.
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

    // The short kString form is used only when every byte is below 0x80 and the length fits one
    // byte. Anything else, such as a 300-byte ASCII text, gets kUtf8String with a four-byte
    // length.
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

// Reads through a view of the caller's bytes, so the input must outlive the reader; pos_ never
// passes in_.size().
class StreamReader {
public:
    explicit StreamReader(std::string_view bytes) : in_(bytes) {}

    TStreamObject Root() {
        // substr clamps, so input shorter than four bytes compares unequal and reaches this
        // message instead of reading past the end.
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
        // Compared against the bytes left, which cannot underflow because pos_ never exceeds the
        // size, so a huge count cannot overflow pos_ + count.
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
            // Each property is a name followed directly by its tag byte and value.
            object.properties.push_back({std::move(name), Value(Byte(), depth + 1)});
        }
        for (;;) {
            // Peeks without consuming: a nonzero byte is the class-name length of the next child,
            // which Object then reads itself.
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
                // kind keeps its default, Integer. The cast back to the signed width restores the
                // sign, so the byte 0xFF gives -1.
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
                // kLString and kUtf8String are read alike. The bound matches the writer's, and
                // Bytes still checks the length against the input that remains.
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
                // Both tags reach here; only kTrue gives true.
                value.boolean = tag == kTrue;
                return value;
            case kList:
                value.kind = TStreamValue::Kind::List;
                // Each item brings its own tag and a zero tag ends the list, so an empty list is
                // kList followed by 0.
                for (std::uint8_t itemTag = Byte(); itemTag != kNull; itemTag = Byte())
                    value.items.push_back(Value(itemTag, depth + 1));
                return value;
            case kSet:
                value.kind = TStreamValue::Kind::Set;
                // Elements are untagged short strings up to an empty one; each becomes an
                // Identifier value, matching what the writer accepts.
                for (std::string name = ShortString(); !name.empty(); name = ShortString()) {
                    TStreamValue element;
                    element.kind = TStreamValue::Kind::Identifier;
                    element.text = std::move(name);
                    value.items.push_back(std::move(element));
                }
                return value;
            case kCollection:
                value.kind = TStreamValue::Kind::Collection;
                // Only a collection closed at once is accepted, which is all the writer produces.
                if (Byte() != kNull)
                    throw Exception("Component stream: only empty collections are supported");
                return value;
            case kNull:
                // kNull has a meaning only as a terminator, which the list loop consumes itself.
                throw Exception("Component stream: end-of-list marker outside a list");
            default:
                throw Exception("Component stream: unsupported value type " + std::to_string(tag));
        }
    }

    std::string_view in_;
    std::size_t pos_ = 0;
};

}  // namespace


// Produces the signature followed by the root object. A writer exception propagates, so no partial
// stream is ever returned.
std::string WriteComponentStream(const TStreamObject& root) {
    StreamWriter writer;
    writer.Signature();
    writer.Object(root, 0);
    return writer.Take();
}

TStreamObject ReadComponentStream(std::string_view bytes) { return StreamReader(bytes).Root(); }
