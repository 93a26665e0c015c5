#include "platform/sysutils.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "platform/errors.h"

namespace {

// What a TFileWriter holds back before it writes.
constexpr std::size_t WriteBlockSize = 64 * 1024;

// Every open of the program goes through here: retried when a signal interrupts it, and
// never inherited by a program started later.
THandle OpenRetrying(const std::string& path, int flags, mode_t mode) {
    int fd;
    do {
        fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Writes all of data; raises EInOutError for path when it cannot. The caller closes.
void WriteAllOrRaise(THandle handle, std::string_view data, const std::string& path) {
    const char* next = data.data();
    std::int64_t left = static_cast<std::int64_t>(data.size());
    while (left > 0) {
        std::int64_t written = FileWrite(handle, next, left);
        if (written <= 0) {
            // A write that stores nothing without an error is a full disk in all but name.
            throw EInOutError("Cannot write file", path, written < 0 ? errno : ENOSPC);
        }
        next += written;
        left -= written;
    }
}

// Closes the temporary file and removes it when the replacement does not get as far as
// the rename.
class TTempFileGuard {
public:
    TTempFileGuard(THandle handle, const std::string& path) : handle_(handle), path_(path) {}
    ~TTempFileGuard() {
        if (handle_ != InvalidHandle) FileClose(handle_);
        if (!path_.empty()) DeleteFile(path_);
    }
    // Closes the file; false with errno set when the system reports a failure.
    bool Close() { return FileClose(std::exchange(handle_, InvalidHandle)); }
    void Release() { path_.clear(); }
    TTempFileGuard(const TTempFileGuard&) = delete;
    TTempFileGuard& operator=(const TTempFileGuard&) = delete;

private:
    THandle handle_;
    std::string path_;
};

}  // namespace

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

THandle FileOpenRead(const std::string& path) { return OpenRetrying(path, O_RDONLY, 0); }

THandle FileCreate(const std::string& path) {
    return OpenRetrying(path, O_RDWR | O_CREAT | O_TRUNC, 0666);
}

THandle FileCreateNew(const std::string& path) {
    // O_EXCL fails on any name that is taken, a link included, and does not follow it.
    return OpenRetrying(path, O_RDWR | O_CREAT | O_EXCL, 0666);
}

THandle FileCreateTemp(const std::string& nearPath, std::string& tempPath) {
    const std::size_t slash = nearPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : nearPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? nearPath : nearPath.substr(slash + 1);
    // Random names: another process's temporary file, or a name someone else put there,
    // only costs another try.
    std::random_device random;
    constexpr int kTries = 100;
    for (int i = 0; i < kTries; ++i) {
        char suffix[16];
        const unsigned bits = random();
        for (int d = 0; d < 8; ++d) suffix[d] = "0123456789abcdef"[bits >> (4 * d) & 15];
        tempPath = folder + "." + name + "." + std::string(suffix, 8);
        THandle handle = FileCreateNew(tempPath);
        if (handle != InvalidHandle || errno != EEXIST) return handle;
    }
    return InvalidHandle;  // errno is EEXIST
}

bool FileFlush(THandle handle) {
    int result;
    do {
        result = ::fsync(handle);
    } while (result < 0 && errno == EINTR);
    return result == 0;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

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

TFileWriter::TFileWriter(const std::string& path, TCreate create)
    : path_(path),
      handle_(create == TCreate::NewOnly ? FileCreateNew(path) : FileCreate(path)),
      removeUnlessClosed_(create == TCreate::NewOnly) {
    if (handle_ == InvalidHandle) throw EInOutError("Cannot create file", path, errno);
}

TFileWriter::~TFileWriter() {
    if (handle_ != InvalidHandle) FileClose(handle_);
    // The name was free when we made the file, so what is there is ours.
    if (removeUnlessClosed_) DeleteFile(path_);
}

void TFileWriter::Write(std::string_view data) {
    if (block_.size() + data.size() <= WriteBlockSize) {
        if (block_.capacity() < WriteBlockSize) block_.reserve(WriteBlockSize);
        block_.append(data);
        return;
    }
    WriteAllOrRaise(handle_, block_, path_);
    block_.clear();
    if (data.size() >= WriteBlockSize)
        WriteAllOrRaise(handle_, data, path_);
    else
        block_.append(data);
}

void TFileWriter::Close() {
    WriteAllOrRaise(handle_, block_, path_);
    block_.clear();
    if (!FileClose(std::exchange(handle_, InvalidHandle)))
        throw EInOutError("Cannot write file", path_, errno);
    removeUnlessClosed_ = false;
}

void WriteWholeFile(const std::string& path, std::string_view data) {
    TFileWriter file(path, TFileWriter::TCreate::NewOrTruncated);
    file.Write(data);
    file.Close();
}

void WriteNewFile(const std::string& path, std::string_view data) {
    TFileWriter file(path, TFileWriter::TCreate::NewOnly);
    file.Write(data);
    file.Close();
}

void ReplaceFile(const std::string& path, std::string_view data) {
    std::string tempPath;
    THandle handle = FileCreateTemp(path, tempPath);
    if (handle == InvalidHandle) throw EInOutError("Cannot create file", path, errno);
    TTempFileGuard guard(handle, tempPath);
    WriteAllOrRaise(handle, data, path);
    // Flushed before the rename: otherwise a crash soon after could leave the new name on
    // an empty or partly written file in place of the old content.
    if (!FileFlush(handle) || !guard.Close()) throw EInOutError("Cannot write file", path, errno);
    if (!RenameFile(tempPath, path)) throw EInOutError("Cannot write file", path, errno);
    guard.Release();
}
