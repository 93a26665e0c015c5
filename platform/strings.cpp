#include "platform/strings.h"

#include <algorithm>
#include <iterator>

#include "platform/checked.h"
#include "platform/sysutils.h"

bool SameText(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

std::int32_t TStrings::Add(std::string line) {
    if (lines_.size() >= static_cast<std::size_t>(INT32_MAX)) throw ERangeError();
    lines_.push_back(std::move(line));
    ++changeStamp_;
    return Count() - 1;
}

void TStrings::Clear() {
    // The room goes too: a score of millions of lines must not keep its list's memory after
    // it is emptied, least of all after it ran out of memory.
    std::vector<std::string>().swap(lines_);
    ++changeStamp_;
}

std::string_view TStrings::operator[](std::int32_t index) const {
    return lines_[static_cast<std::size_t>(CheckedIndex(index, 0, std::int64_t{Count()} - 1))];
}

std::string TStrings::Text() const {
    std::size_t size = lines_.empty() ? 0 : lines_.size() - 1;
    for (const std::string& line : lines_) size += line.size();
    std::string text;
    text.reserve(size);
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) text += '\n';
        text += lines_[i];
    }
    return text;
}

namespace {

// The lines of text, split at every line end; a line end at the very end gives a last,
// empty line.
std::vector<std::string> SplitLines(std::string_view text) {
    std::vector<std::string> lines;
    // Counted first: a growing list of a large paste's lines would hold up to twice their
    // number for a moment.
    std::size_t count = 1;
    for (std::size_t end = FindLineEnd(text, 0); end != std::string_view::npos; end = FindLineEnd(text, end + 1)) {
        if (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
        ++count;
    }
    lines.reserve(count);
    std::size_t position = 0;
    while (true) {
        const std::size_t end = FindLineEnd(text, position);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(position));
            return lines;
        }
        lines.emplace_back(text.substr(position, end - position));
        position = end + 1;
        if (text[end] == '\r' && position < text.size() && text[position] == '\n') ++position;
    }
}

}  // namespace

void TStrings::SetText(std::string_view text) {
    lines_ = SplitLines(text);
    if (text.empty() || text.back() == '\n' || text.back() == '\r') lines_.pop_back();
    ++changeStamp_;
}

TTextPoint TStrings::Replace(TTextPoint from, TTextPoint to, std::string_view text) {
    if (to < from) std::swap(from, to);
    std::vector<std::string> added = SplitLines(text);
    const std::size_t kept = lines_.empty() ? 0 : lines_.size() - 1;
    if (added.size() - 1 > static_cast<std::size_t>(INT32_MAX) - kept) throw ERangeError();
    if (lines_.empty()) lines_.emplace_back();
    auto clamp = [this](TTextPoint& place) {
        place.line = std::clamp(place.line, 0, Count() - 1);
        place.column = std::min(place.column, lines_[static_cast<std::size_t>(place.line)].size());
    };
    clamp(from);
    clamp(to);
    const auto first = lines_.begin() + from.line;
    const auto last = lines_.begin() + to.line;
    added.front().insert(0, *first, 0, from.column);
    const TTextPoint after{from.line + static_cast<std::int32_t>(added.size() - 1), added.back().size()};
    added.back().append(*last, to.column);
    if (from.line == 0 && to.line == Count() - 1) {
        // All lines replaced (a paste into an empty memo): the new list is taken as it is
        // rather than copied over.
        lines_ = std::move(added);
    } else {
        const auto next = lines_.erase(first, last + 1);
        lines_.insert(next, std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
    }
    if (lines_.size() == 1 && lines_.front().empty()) lines_.clear();
    ++changeStamp_;
    return after;
}

void TStrings::WriteText(TFileWriter& file) const {
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (i > 0) file.Write("\n");
        file.Write(lines_[i]);
    }
}

void TStrings::SaveToFile(const std::string& path) const {
    TFileWriter file(path, TFileWriter::TCreate::NewOrTruncated);
    WriteText(file);
    file.Close();
}

