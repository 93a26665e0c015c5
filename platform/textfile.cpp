#include "platform/textfile.h"

#include <cerrno>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/strings.h"

void TTextFile::Reset() {
    CloseFile();
    handle_ = FileOpenRead(path_);
    if (handle_ == InvalidHandle) throw EInOutError("Cannot open file", path_, errno);
    ReadFirstBlock();
}

void TTextFile::Reset(THandle handle) {
    CloseFile();
    // A descriptor of its own, opened through the writer's: FAT through FUSE (fusefat) hands
    // the descriptor that wrote a small file zeros in place of its bytes.
    handle_ = FileReopenRead(handle);
    if (handle_ != InvalidHandle) {
        FileClose(handle);
        ReadFirstBlock();
        return;
    }
    handle_ = handle;
    // The writer left the position at the end.
    if (::lseek(handle_, 0, SEEK_SET) < 0) {
        const int error = errno;
        CloseFile();
        throw EInOutError("Cannot read file", path_, error);
    }
    ReadFirstBlock();
}

void TTextFile::ReadFirstBlock() {
    block_ = std::make_unique_for_overwrite<char[]>(BlockSize);
    // The first block at once: a file that opens but cannot be read (a folder) fails here,
    // before any line is handed out.
    HasByte();
}

bool TTextFile::HasByte() {
    if (position_ < size_) return true;
    if (handle_ == InvalidHandle) return false;
    position_ = size_ = 0;
    const ssize_t got = RetryOnSignal([&] { return ::read(handle_, block_.get(), BlockSize); });
    if (got < 0) {
        const int error = errno;
        CloseFile();
        throw EInOutError("Cannot read file", path_, error);
    }
    size_ = static_cast<std::size_t>(got);
    return size_ > 0;
}

bool TTextFile::Eof() { return !HasByte(); }

std::string TTextFile::ReadLn() {
    std::string line;
    while (HasByte()) {
        const std::string_view block(block_.get(), size_);
        const std::size_t end = FindLineEnd(block, position_);
        if (end == std::string_view::npos) {  // the line goes on in the next block
            line.append(block.substr(position_));
            position_ = size_;
            continue;
        }
        line.append(block.substr(position_, end - position_));
        position_ = end + 1;
        // The LF of a CR LF may be the first byte of the next block.
        if (block[end] == '\r' && HasByte() && block_[position_] == '\n') ++position_;
        return line;
    }
    return line;
}

void TTextFile::CloseFile() {
    if (handle_ != InvalidHandle) FileClose(handle_);
    handle_ = InvalidHandle;
    block_.reset();
    position_ = size_ = 0;
}
