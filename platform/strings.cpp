#include "platform/strings.h"

#include <algorithm>
#include <iterator>

#include "platform/checked.h"
#include "platform/sysutils.h"

bool SameText(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

namespace {

// A block takes lines until it holds this many bytes or lines; a longer line has a block of
// its own. Small enough that an edit rewrites little, large enough that the blocks' own
// memory and the search among them count for nothing.
constexpr std::size_t kBlockBytes = 64 * 1024;
constexpr std::size_t kBlockLines = 4096;

// Gives back the room a finished block will not use, where it is worth a copy.
template <class Container>
void ShrinkWhenSlack(Container& container) {
    if (container.capacity() - container.size() > container.size() / 8) container.shrink_to_fit();
}

}  // namespace

class TStrings::TBlockWriter {
public:
    // Appends to blocks; firstLine is the list's index of the first line when blocks is empty.
    TBlockWriter(std::vector<TBlock>& blocks, std::int32_t firstLine)
        : blocks_(blocks), firstLine_(firstLine) {}

    // Appends the line made of the three pieces. When it fails, blocks is as it was. A line
    // of blocks themselves may come as the one piece (as Add takes it): a new block takes it
    // before any other block moves, and a string copies a range of its own before it lets
    // go of it.
    void Append(std::string_view a, std::string_view b = {}, std::string_view c = {}) {
        const std::size_t size = a.size() + b.size() + c.size() + 1;
        if (!blocks_.empty() && Fits(blocks_.back(), size)) {
            AppendTo(blocks_.back(), a, b, c);
        } else {
            TBlock block;
            block.firstLine = blocks_.empty() ? firstLine_ : blocks_.back().firstLine + blocks_.back().Count();
            block.bytes.reserve(std::max(kBlockBytes, size));
            AppendTo(block, a, b, c);
            if (!blocks_.empty()) Seal(blocks_.back());
            blocks_.push_back(std::move(block));
        }
        ++lines_;
    }

    void AppendLines(const TBlock& block, std::size_t first) {
        for (std::size_t i = first; i < block.starts.size(); ++i) Append(block.Line(i));
    }

    // The lines appended so far.
    std::int64_t Lines() const { return lines_; }

    // Gives back the room the last block will not use: no more lines follow.
    void Finish() {
        if (!blocks_.empty()) Seal(blocks_.back());
    }

private:
    // Every start in a block lies within its first kBlockBytes, so it fits in 32 bits.
    static bool Fits(const TBlock& block, std::size_t size) {
        return block.starts.size() < kBlockLines && block.bytes.size() + size <= kBlockBytes;
    }

    static void Seal(TBlock& block) {
        ShrinkWhenSlack(block.bytes);
        ShrinkWhenSlack(block.starts);
    }

    // Appends the line to block, or leaves block as it was when that fails.
    static void AppendTo(TBlock& block, std::string_view a, std::string_view b, std::string_view c) {
        const std::size_t start = block.bytes.size();
        block.starts.push_back(static_cast<std::uint32_t>(start));
        try {
            block.bytes.append(a).append(b).append(c).push_back('\n');
        } catch (...) {
            block.starts.pop_back();
            block.bytes.resize(start);
            throw;
        }
    }

    std::vector<TBlock>& blocks_;
    const std::int32_t firstLine_;
    std::int64_t lines_ = 0;
};

std::int32_t TStrings::Add(std::string_view line) {
    if (count_ == INT32_MAX) throw ERangeError();
    TBlockWriter(blocks_, 0).Append(line);
    ++changeStamp_;
    return count_++;
}

void TStrings::Clear() {
    // The room goes too: a score of millions of lines must not keep its list's memory after
    // it is emptied, least of all after it ran out of memory.
    std::vector<TBlock>().swap(blocks_);
    count_ = 0;
    ++changeStamp_;
}

std::size_t TStrings::BlockOf(std::int32_t index) const {
    auto holds = [&](std::size_t block) {
        return block < blocks_.size() && index >= blocks_[block].firstLine &&
               index - blocks_[block].firstLine < blocks_[block].Count();
    };
    const std::size_t hint = hint_.block.load(std::memory_order_relaxed);
    if (holds(hint)) return hint;
    if (holds(hint + 1)) {
        hint_.block.store(hint + 1, std::memory_order_relaxed);
        return hint + 1;
    }
    const auto after = std::ranges::upper_bound(blocks_, index, {}, &TBlock::firstLine);
    const auto found = static_cast<std::size_t>(after - blocks_.begin()) - 1;
    hint_.block.store(found, std::memory_order_relaxed);
    return found;
}

std::string_view TStrings::operator[](std::int32_t index) const {
    CheckedIndex(index, 0, std::int64_t{Count()} - 1);
    const TBlock& block = blocks_[BlockOf(index)];
    return block.Line(static_cast<std::size_t>(index - block.firstLine));
}

std::string TStrings::Text() const {
    std::string text;
    if (count_ == 0) return text;
    std::size_t size = 0;
    for (const TBlock& block : blocks_) size += block.bytes.size();
    text.reserve(size);
    for (const TBlock& block : blocks_) text += block.bytes;
    text.pop_back();  // the last line's LF
    return text;
}

std::vector<std::string> TStrings::Lines() const {
    std::vector<std::string> lines;
    lines.reserve(static_cast<std::size_t>(count_));
    for (const TBlock& block : blocks_)
        for (std::size_t i = 0; i < block.starts.size(); ++i) lines.emplace_back(block.Line(i));
    return lines;
}

void TStrings::SetText(std::string_view text) {
    std::vector<TBlock> written;
    TBlockWriter writer(written, 0);
    std::size_t position = 0;
    // A line end at the very end leaves nothing after it that counts as a line.
    while (position < text.size()) {
        if (writer.Lines() == INT32_MAX) throw ERangeError();
        const std::size_t end = std::min(FindLineEnd(text, position), text.size());
        writer.Append(text.substr(position, end - position));
        position = end + 1;
        if (end < text.size() && text[end] == '\r' && position < text.size() && text[position] == '\n') ++position;
    }
    writer.Finish();
    blocks_ = std::move(written);
    count_ = static_cast<std::int32_t>(writer.Lines());
    ++changeStamp_;
}

TTextPoint TStrings::Nearest(TTextPoint place) const {
    const std::int32_t lastLine = std::max(count_, 1) - 1;
    if (place.line < 0) place = {};
    if (place.line > lastLine) place = {lastLine, std::string::npos};
    place.column = std::min(place.column, count_ == 0 ? 0 : (*this)[place.line].size());
    return place;
}

std::string TStrings::TextBetween(TTextPoint from, TTextPoint to) const {
    from = Nearest(from);
    to = Nearest(to);
    if (to < from) std::swap(from, to);
    if (from == to) return {};
    if (from.line == to.line) return std::string((*this)[from.line].substr(from.column, to.column - from.column));
    std::size_t size = (*this)[from.line].size() - from.column + to.column;
    for (std::int32_t line = from.line + 1; line <= to.line; ++line) size += 1 + (line < to.line ? (*this)[line].size() : 0);
    std::string text;
    text.reserve(size);
    text += (*this)[from.line].substr(from.column);
    for (std::int32_t line = from.line + 1; line < to.line; ++line) (text += '\n') += (*this)[line];
    (text += '\n') += (*this)[to.line].substr(0, to.column);
    return text;
}

TTextPoint TStrings::Replace(TTextPoint from, TTextPoint to, std::string_view text) {
    // No lines count as one empty line, which lies in no block.
    const std::int32_t lastLine = std::max(count_, 1) - 1;
    // The places are ordered only once inside the text, so that the two never cross.
    from = Nearest(from);
    to = Nearest(to);
    if (to < from) std::swap(from, to);

    // The lines of the blocks that hold from and to are written anew, text in place of what
    // lies between the two.
    const std::size_t firstBlock = count_ == 0 ? 0 : BlockOf(from.line);
    std::size_t lastBlock = count_ == 0 ? 0 : BlockOf(to.line);
    std::vector<TBlock> written;
    TBlockWriter writer(written, count_ == 0 ? 0 : blocks_[firstBlock].firstLine);
    std::string_view head, tail;
    if (count_ > 0) {
        const TBlock& first = blocks_[firstBlock];
        const auto fromIndex = static_cast<std::size_t>(from.line - first.firstLine);
        for (std::size_t i = 0; i < fromIndex; ++i) writer.Append(first.Line(i));
        head = first.Line(fromIndex).substr(0, from.column);
        const TBlock& last = blocks_[lastBlock];
        tail = last.Line(static_cast<std::size_t>(to.line - last.firstLine)).substr(to.column);
    }
    std::int32_t ends = 0;
    std::size_t position = 0;
    for (std::size_t end; (end = FindLineEnd(text, position)) != std::string_view::npos;) {
        if (ends == INT32_MAX - lastLine) throw ERangeError();
        ++ends;
        writer.Append(head, text.substr(position, end - position));
        head = {};
        position = end + 1;
        if (text[end] == '\r' && position < text.size() && text[position] == '\n') ++position;
    }
    const std::string_view rest = text.substr(position);
    const TTextPoint after{from.line + ends, head.size() + rest.size()};
    writer.Append(head, rest, tail);

    std::int64_t replaced = 0;  // the lines of the blocks written anew
    if (count_ > 0) {
        const TBlock& last = blocks_[lastBlock];
        writer.AppendLines(last, static_cast<std::size_t>(to.line - last.firstLine) + 1);
        // A small remainder takes the next block in, so that edits leave no trail of
        // small blocks behind them.
        const TBlock& lastWritten = written.back();
        if (lastBlock + 1 < blocks_.size() && lastWritten.bytes.size() < kBlockBytes / 2 &&
            lastWritten.starts.size() < kBlockLines / 2)
            writer.AppendLines(blocks_[++lastBlock], 0);
        replaced = std::int64_t{blocks_[lastBlock].firstLine} + blocks_[lastBlock].Count() -
                   blocks_[firstBlock].firstLine;
    }
    writer.Finish();

    const std::int64_t count = count_ - replaced + writer.Lines();
    if (count == 1 && written.front().bytes.size() == 1) {
        std::vector<TBlock>().swap(blocks_);
        count_ = 0;
    } else if (count_ == 0) {
        blocks_ = std::move(written);
        count_ = static_cast<std::int32_t>(count);
    } else {
        // Room first: the blocks are then moved without a failure half-way.
        blocks_.reserve(blocks_.size() - (lastBlock + 1 - firstBlock) + written.size());
        const auto next = blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(firstBlock),
                                        blocks_.begin() + static_cast<std::ptrdiff_t>(lastBlock + 1));
        blocks_.insert(next, std::make_move_iterator(written.begin()), std::make_move_iterator(written.end()));
        for (std::size_t i = firstBlock + written.size(); i < blocks_.size(); ++i)
            blocks_[i].firstLine = blocks_[i - 1].firstLine + blocks_[i - 1].Count();
        count_ = static_cast<std::int32_t>(count);
    }
    ++changeStamp_;
    return after;
}

void TStrings::WriteText(TFileWriter& file) const {
    // The blocks hold the text as it is written but for the last line's LF.
    for (std::size_t i = 0; i < blocks_.size(); ++i) {
        std::string_view bytes = blocks_[i].bytes;
        if (i + 1 == blocks_.size()) bytes.remove_suffix(1);
        file.Write(bytes);
    }
}

void TStrings::SaveToFile(const std::string& path) const {
    TFileWriter file(path, TFileWriter::TCreate::NewOrTruncated);
    WriteText(file);
    file.Close();
}

