#include "platform/textfile.h"

#include <cerrno>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/strings.h"
#include "platform/sysutils.h"

void TTextFile::Reset() {
    content_.clear();
    position_ = 0;
    const THandle fd = FileOpenRead(path_);
    if (fd == InvalidHandle) throw EInOutError("Cannot open file", path_, errno);

    // The whole file is read at once: the pasted text is small, and a failure then
    // shows before the first line is handed out.
    char block[65536];
    for (;;) {
        ssize_t got = ::read(fd, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            int error = errno;
            ::close(fd);
            content_.clear();
            throw EInOutError("Cannot read file", path_, error);
        }
        if (got == 0) break;
        content_.append(block, static_cast<std::size_t>(got));
    }
    ::close(fd);
}

std::string TTextFile::ReadLn() {
    std::size_t start = position_;
    std::size_t end = FindLineEnd(content_, start);
    if (end == std::string::npos) {
        position_ = content_.size();
        return content_.substr(start);
    }
    position_ = end + 1;
    if (content_[end] == '\r' && position_ < content_.size() && content_[position_] == '\n')
        ++position_;
    return content_.substr(start, end - start);
}

void TTextFile::CloseFile() {
    content_.clear();
    content_.shrink_to_fit();
    position_ = 0;
}
