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

// Creates the file, or truncates an existing one to length 0, for reading and writing.
// Returns InvalidHandle on failure, with errno set.
THandle FileCreate(const std::string& path);

// Writes up to count bytes at the file's position in one system call (retried when a
// signal interrupts it). Returns the number of bytes written, or -1 with errno set.
std::int64_t FileWrite(THandle handle, const void* buffer, std::int64_t count);

// Closes the file. Returns false with errno set when the system reports a failure.
bool FileClose(THandle handle);

// Writes all of data to a new or truncated file at path, raising EInOutError with the
// system's reason when it cannot be created or written whole.
void WriteWholeFile(const std::string& path, std::string_view data);
