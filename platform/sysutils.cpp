#include "platform/sysutils.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/errors.h"

std::string IntToStr(std::int64_t value) {
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    return std::string(digits, end);
}

std::string GetEnvironmentVariable(const std::string& name) {
    const char* value = std::getenv(name.c_str());
    return value ? std::string(value) : std::string();
}

bool FileExists(const std::string& path) {
    // lstat: a link whose target is gone still occupies the name, and creating a file
    // there would write through it to wherever it points.
    struct stat info;
    return ::lstat(path.c_str(), &info) == 0;
}

std::string SysErrorMessage(int systemError) {
    char text[256];
    // The GNU strerror_r returns the text, which need not be in our buffer.
    return ::strerror_r(systemError, text, sizeof text);
}

THandle FileCreate(const std::string& path) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

std::int64_t FileWrite(THandle handle, const void* buffer, std::int64_t count) {
    if (count < 0) {
        errno = EINVAL;
        return -1;
    }
    ssize_t written;
    do {
        written = ::write(handle, buffer, static_cast<size_t>(count));
    } while (written < 0 && errno == EINTR);
    return written;
}

bool FileClose(THandle handle) {
    // After EINTR the descriptor is gone on Linux, so close is not retried.
    return ::close(handle) == 0;
}

void WriteWholeFile(const std::string& path, std::string_view data) {
    THandle handle = FileCreate(path);
    if (handle == InvalidHandle) throw EInOutError("Cannot create file", path, errno);
    const char* next = data.data();
    std::int64_t left = static_cast<std::int64_t>(data.size());
    while (left > 0) {
        std::int64_t written = FileWrite(handle, next, left);
        if (written <= 0) {
            int error = written < 0 ? errno : ENOSPC;
            FileClose(handle);
            throw EInOutError("Cannot write file", path, error);
        }
        next += written;
        left -= written;
    }
    if (!FileClose(handle)) throw EInOutError("Cannot write file", path, errno);
}
