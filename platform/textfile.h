#pragma once
// Reading a text file line by line. LF, CR and CR LF each end a line; the last line
// needs no line end, and a line end at the very end of the file gives no further,
// empty line. The bytes of a line are returned as they stand, without its line end.

#include <cstddef>
#include <memory>
#include <string>

#include "platform/sysutils.h"

// The file is read a block at a time and handed out a line at a time, so that reading
// holds one block and one line, not the whole file; a line longer than a block is still
// returned whole.
class TTextFile {
public:
    static constexpr std::size_t BlockSize = 65536;

    TTextFile() = default;
    ~TTextFile() { CloseFile(); }
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;

    void AssignFile(const std::string& path) { path_ = path; }

    // Opens the file for reading and reads its first block; raises EInOutError when it
    // cannot be opened or read.
    void Reset();

    /// As Reset, but reads the file already open at handle, from its first byte, rather than
    /// whatever is at the assigned path by now (through a descriptor of its own, FileReopenRead,
    /// where it can); the path names it in errors. Takes the handle over: it is closed by
    /// CloseFile or sooner, also when this raises EInOutError ("Cannot read file").
    void Reset(THandle handle);

    // True when no byte remains. May read the next block, and raises EInOutError when
    // that fails.
    bool Eof();

    // The next line without its line end; consumes the line end. Raises EInOutError
    // when the file cannot be read.
    std::string ReadLn();

    void CloseFile();

private:
    // Takes a block of room and reads the first block of the open file.
    void ReadFirstBlock();

    // Reads the next block once every byte of the one held is taken. False at the end of
    // the file, or when no file is open.
    bool HasByte();

    std::string path_;
    THandle handle_ = InvalidHandle;
    std::unique_ptr<char[]> block_;
    std::size_t position_ = 0;  // the next byte of the block to hand out
    std::size_t size_ = 0;      // the bytes the block holds
};
