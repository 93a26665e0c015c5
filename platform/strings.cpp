#include "platform/strings.h"

#include "platform/checked.h"
#include "platform/sysutils.h"

std::int32_t TStrings::Add(std::string line) {
    if (lines_.size() >= static_cast<std::size_t>(INT32_MAX)) throw ERangeError();
    lines_.push_back(std::move(line));
    ++changeStamp_;
    return Count() - 1;
}

void TStrings::Clear() {
    lines_.clear();
    ++changeStamp_;
}

const std::string& TStrings::operator[](std::int32_t index) const {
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

void TStrings::SetText(std::string_view text) {
    lines_.clear();
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t end = FindLineEnd(text, position);
        if (end == std::string_view::npos) {
            lines_.emplace_back(text.substr(position));
            break;
        }
        lines_.emplace_back(text.substr(position, end - position));
        position = end + 1;
        if (text[end] == '\r' && position < text.size() && text[position] == '\n') ++position;
    }
    ++changeStamp_;
}

void TStrings::SaveToFile(const std::string& path) const {
    WriteWholeFile(path, Text());
}
