#pragma once
// Environment, files and number texts of the run-time library.

#include <cstdint>
#include <string>
#include <string_view>

// The decimal text of an integer, without leading zeros.
std::string IntToStr(std::int64_t value);

// The value of an environment variable; the empty text when it is not set.
std::string GetEnvironmentVariable(const std::string& name);

// True when anything (a file, a folder or a link, even a broken one) exists at the path.
bool FileExists(const std::string& path);

// The system's text for an errno value.
std::string SysErrorMessage(int systemError);

using THandle = int;
constexpr THandle InvalidHandle = -1;

/// Opens an existing file for reading. Returns InvalidHandle on failure, with errno set.
THandle FileOpenRead(const std::string& path);

// Creates the file, or truncates an existing one to length 0, for reading and writing.
// Returns InvalidHandle on failure, with errno set.
THandle FileCreate(const std::string& path);

// Writes up to count bytes at the file's position in one system call (retried when a
// signal interrupts it). Returns the number of bytes written, or -1 with errno set.
std::int64_t FileWrite(THandle handle, const void* buffer, std::int64_t count);

// Closes the file. Returns false with errno set when the system reports a failure.
bool FileClose(THandle handle);

/// Creates a new file for reading and writing; fails when anything (a file, a folder, a
/// link, even a broken one) is at the path already, and never follows a link. A new file
/// gets read and write permission for everybody, less the process's file-creation mask.
/// Returns InvalidHandle on failure, with errno set (EEXIST when the name is taken).
THandle FileCreateNew(const std::string& path);

/// Creates a new, empty file under an unused hidden name in the folder of nearPath (as
/// FileCreateNew does) and puts its path into tempPath. Returns InvalidHandle on failure,
/// with errno set.
THandle FileCreateTemp(const std::string& nearPath, std::string& tempPath);

/// Makes the file's content durable before anything refers to it. Returns false with
/// errno set when the system reports a failure.
bool FileFlush(THandle handle);

/// Renames from to to in one step: whatever was at to (a file, or a link, which is not
/// followed) is replaced, and there is no moment without a file at to. Both must be in one
/// file system. Returns false with errno set on failure.
bool RenameFile(const std::string& from, const std::string& to);

/// Removes the name (a link itself, not its target). Returns false with errno set on failure.
bool DeleteFile(const std::string& path);

/// A file written in pieces, in blocks of its own: a large text need not be put together
/// in memory first. Every write is checked; a failure closes the file and raises
/// EInOutError with the path and the system's reason. What was written then stays in a
/// truncated file (NewOrTruncated); a new file (NewOnly) is removed again, so a failed
/// write leaves no half-written file of its own behind.
class TFileWriter {
public:
    enum class TCreate { NewOrTruncated, NewOnly };
    /// Opens the file as FileCreate (NewOrTruncated) or FileCreateNew (NewOnly) does;
    /// raises EInOutError ("Cannot create file", ErrorCode() EEXIST for a taken name
    /// with NewOnly) when it cannot.
    TFileWriter(const std::string& path, TCreate create);
    /// Closes a file that Close did not reach, and removes it when it was made new.
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    void Write(std::string_view data);
    /// Writes what is still held back and closes the file.
    void Close();

private:
    std::string path_;
    THandle handle_;
    bool removeUnlessClosed_;  // a file of our own making, not yet written whole
    std::string block_;
};

/// Writes all of data to a new or truncated file at path, raising EInOutError with the
/// system's reason when it cannot be created or written whole.
void WriteWholeFile(const std::string& path, std::string_view data);

/// Writes all of data to a new file at path, which must not exist yet (FileCreateNew).
/// Raises EInOutError with the system's reason when it cannot be created (ErrorCode()
/// EEXIST when the name is taken) or written whole; the file is then removed again.
void WriteNewFile(const std::string& path, std::string_view data);

/// Replaces whatever is at path with a file of exactly data, in one step: data goes to a
/// temporary file beside it (FileCreateTemp), which is flushed, closed and renamed onto
/// path. On any failure the temporary file is removed, path keeps what it held, and
/// EInOutError is raised with path and the system's reason. A link at path is replaced,
/// never written through.
void ReplaceFile(const std::string& path, std::string_view data);
