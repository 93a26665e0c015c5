#pragma once
// TStrings: the line list of a text area.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TFileWriter;

// A place in a line list: a line and a byte in it.
struct TTextPoint {
    std::int32_t line = 0;
    std::size_t column = 0;
    auto operator<=>(const TTextPoint&) const = default;
};

class TStrings {
public:
    /// Appends one line (a text without line breaks) and returns its index: a copy of its
    /// bytes, in the room kept for the lines that follow. Raises ERangeError when the list
    /// already holds INT32_MAX lines.
    std::int32_t Add(std::string_view line);
    /// Empties the list and gives its memory back.
    void Clear();
    std::int32_t Count() const { return count_; }

    /// The bytes of a line, valid until the list next changes. Raises ERangeError for an
    /// index outside 0 to Count() - 1.
    std::string_view operator[](std::int32_t index) const;

    // The whole text: the lines joined by single LFs, nothing after the last line.
    std::string Text() const;

    // The nearest place inside the text: before the first line its start, past the last
    // line its end, past a line's end that end.
    TTextPoint Nearest(TTextPoint place) const;

    // The text between two places, the lines joined by single LFs; the places are taken as
    // Replace takes them, in either order.
    std::string TextBetween(TTextPoint from, TTextPoint to) const;

    // Replaces the lines by those of text; LF, CR and CR LF each end a line, and a line
    // end at the very end gives no further, empty line. Raises ERangeError, the list
    // unchanged, for more than INT32_MAX lines.
    void SetText(std::string_view text);

    // Puts text in place of the text between two places, as a text area does: line ends
    // as in SetText, except that a line end at the very end starts a last, empty line.
    // Places outside the text are taken as its nearest ones (before the first line its
    // start, past the last line its end); no lines count as one empty line, and one empty
    // line that is left counts as none. Returns the place after text.
    // Only the blocks of lines that hold the two places are rewritten. Raises ERangeError,
    // the list unchanged, when the lines of text with those kept could exceed INT32_MAX.
    TTextPoint Replace(TTextPoint from, TTextPoint to, std::string_view text);

    // Writes Text() as UTF-8 without a byte-order mark to a new or truncated file;
    // raises EInOutError when the file cannot be created or written whole.
    void SaveToFile(const std::string& path) const;

    /// Writes Text() into file, a block of lines at a time, without closing it: a large text is not put
    /// together a second time. Raises EInOutError as TFileWriter::Write does.
    void WriteText(TFileWriter& file) const;

    /// A copy of every line, one string each (for tests and small lists: it costs the
    /// whole text again).
    std::vector<std::string> Lines() const;

    // Grows by one with every change, so a view can tell cheaply whether it is behind.
    std::uint64_t ChangeStamp() const { return changeStamp_; }

private:

    // The lines' bytes are kept in blocks of a few thousand lines, each line followed by an
    // LF, with an index of where each line starts: a line costs its bytes and four more, and
    // an edit rewrites only the blocks it touches.
    struct TBlock {
        std::int32_t firstLine = 0;          // the list's index of the block's first line
        std::string bytes;                   // the block's lines, each followed by an LF
        std::vector<std::uint32_t> starts;  // where each line begins in bytes

        std::int32_t Count() const { return static_cast<std::int32_t>(starts.size()); }
        std::string_view Line(std::size_t index) const {
            const std::size_t end = index + 1 < starts.size() ? starts[index + 1] : bytes.size();
            return std::string_view(bytes).substr(starts[index], end - 1 - starts[index]);
        }
    };
    // Puts lines into new blocks, filling each to its limits.
    class TBlockWriter;

    // The block that holds the line at index, which must be one of the list's.
    std::size_t BlockOf(std::int32_t index) const;

    // The block that the last read found: lines are mostly read in order, and the next one
    // then lies in it or the next block. A copy starts without one.
    struct THint {
        mutable std::atomic<std::size_t> block{0};
        THint() = default;
        THint(const THint&) {}
        THint& operator=(const THint&) { return *this; }
    };

    std::vector<TBlock> blocks_;
    std::int32_t count_ = 0;
    std::uint64_t changeStamp_ = 0;
    THint hint_;
};

// The position of the next CR or LF at or after position, or npos. A plain loop: the
// line ends of a paste are dense, and a two-character search calls memchr per byte.
inline std::size_t FindLineEnd(std::string_view text, std::size_t position) {
    for (; position < text.size(); ++position) {
        if (text[position] == '\n' || text[position] == '\r') return position;
    }
    return std::string_view::npos;
}

// Case folding of ASCII letters alone: every other byte, UTF-8 included, stays as it is,
// whatever the locale.
constexpr char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// True when a and b are the same but for the case of ASCII letters. Names of components,
/// properties and classes, and the keywords of a layout text, compare this way.
bool SameText(std::string_view a, std::string_view b);
