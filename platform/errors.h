#pragma once
// The errors of the run-time library. An error that escapes an event handler is shown
// by the application's standard error report with its text (Message()).

#include <stdexcept>
#include <string>

class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

// The text reported for an error that is no std::exception and so carries none of its own.
inline constexpr const char* kUnknownError = "Unknown error";

// 32-bit or 64-bit integer arithmetic whose result does not fit.
class EOverflow : public Exception {
public:
    EOverflow() : Exception("Arithmetic overflow") {}
};

// Memory that could not be had: the text the error report shows for any failed allocation.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

// An index or value outside the range of its array or type.
class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

// Integer division or remainder by zero.
class EDivByZero : public Exception {
public:
    EDivByZero() : Exception("Division by zero") {}
};

// A file operation that failed; the text names what was tried, the path and the
// system's reason, for instance: Cannot create file "/x/y.mid": Permission denied.
class EInOutError : public Exception {
public:
    EInOutError(const std::string& action, const std::string& path, int systemError);
    const std::string& Path() const { return path_; }
    int ErrorCode() const { return errorCode_; }

private:
    std::string path_;
    int errorCode_;
};

// A stored layout or other resource that the program does not carry.
class EResNotFound : public Exception {
public:
    explicit EResNotFound(const std::string& message) : Exception(message) {}
};
