#pragma once
// Reading a text file line by line. LF, CR and CR LF each end a line; the last line
// needs no line end, and a line end at the very end of the file gives no further,
// empty line. The bytes of a line are returned as they stand, without its line end.

#include <cstddef>
#include <string>

class TTextFile {
public:
    void AssignFile(const std::string& path) { path_ = path; }

    // Opens the file for reading; raises EInOutError when it cannot be opened or read.
    void Reset();

    // True when no byte remains.
    bool Eof() const { return position_ >= content_.size(); }

    // The next line without its line end; consumes the line end.
    std::string ReadLn();

    void CloseFile();

private:
    std::string path_;
    std::string content_;
    std::size_t position_ = 0;
};
