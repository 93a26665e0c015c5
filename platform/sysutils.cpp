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

// The folder part of path, for opening the folder itself.
std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A random hidden name beside nearPath: another process's temporary file, or a name someone
// else put there, only costs another try.
std::string HiddenName(const std::string& nearPath, std::random_device& random) {
    const std::size_t slash = nearPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : nearPath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? nearPath : nearPath.substr(slash + 1);
    char suffix[8];
    const unsigned bits = random();
    for (int d = 0; d < 8; ++d) suffix[d] = "0123456789abcdef"[bits >> (4 * d) & 15];
    return folder + "." + name + "." + std::string(suffix, 8);
}

constexpr int kHiddenNameTries = 100;

// Tries random hidden names beside nearPath until claim takes one, and puts that one into
// hiddenPath. False with errno set when claim fails other than on a taken name (EEXIST), or
// when every name tried was taken.
template <class Claim>
bool ClaimHiddenName(const std::string& nearPath, std::string& hiddenPath, Claim claim) {
    std::random_device random;
    for (int i = 0; i < kHiddenNameTries; ++i) {
        std::string candidate = HiddenName(nearPath, random);
        if (claim(candidate)) {
            hiddenPath = std::move(candidate);
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;  // errno is EEXIST
}

// Names the unnamed file open at handle with an unused hidden name beside nearPath and puts
// it into hiddenPath. False with errno set on failure.
bool LinkHidden(THandle handle, const std::string& nearPath, std::string& hiddenPath) {
    return ClaimHiddenName(nearPath, hiddenPath, [&](const std::string& name) { return FileLinkNew(handle, name); });
}

// A file for TFileWriter::TCreate::Unnamed: without a name where the file system allows,
// else under a hidden temporary name beside path, put into hiddenPath.
THandle CreateUnnamedOrHidden(const std::string& path, std::string& hiddenPath) {
    THandle handle = FileCreateUnnamed(FolderOf(path));
    if (handle != InvalidHandle || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL))
        return handle;
    return FileCreateTemp(path, hiddenPath);
}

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
    THandle handle = InvalidHandle;
    ClaimHiddenName(nearPath, tempPath, [&](const std::string& name) {
        handle = FileCreateNew(name);
        return handle != InvalidHandle;
    });
    return handle;
}

THandle FileCreateUnnamed(const std::string& folder) {
    return OpenRetrying(folder, O_TMPFILE | O_RDWR, 0666);
}

bool FileLinkNew(THandle handle, const std::string& path) {
    // AT_EMPTY_PATH names the descriptor itself, but the system may refuse it (ENOENT) to a
    // user without CAP_DAC_READ_SEARCH; the descriptor's entry in /proc names the same file
    // to anybody. linkat never follows a link at the new name: it fails with EEXIST.
    if (::linkat(handle, "", AT_FDCWD, path.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != ENOENT) return false;
    const std::string self = "/proc/self/fd/" + IntToStr(handle);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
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
      handle_(create == TCreate::Unnamed ? CreateUnnamedOrHidden(path, hiddenPath_) : FileCreate(path)) {
    if (handle_ == InvalidHandle) throw EInOutError("Cannot create file", path, errno);
}

TFileWriter::~TFileWriter() {
    if (handle_ != InvalidHandle) FileClose(handle_);
    if (!hiddenPath_.empty()) DeleteFile(hiddenPath_);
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
}

void TFileWriter::MakeDurable() {
    WriteAllOrRaise(handle_, block_, path_);
    block_.clear();
    // Durable before it has a name: a name and its data reach the disk separately (with
    // delayed allocation, the name often first), so after a power cut the name could
    // otherwise stand on an empty or partly written file.
    if (!durable_ && !FileFlush(handle_)) throw EInOutError("Cannot write file", path_, errno);
    durable_ = true;
}

bool TFileWriter::TryLinkNew(const std::string& path) {
    MakeDurable();
    // link never follows a link at either name; the hidden one is ours anyway.
    const bool linked = hiddenPath_.empty() ? FileLinkNew(handle_, path)
                                            : ::link(hiddenPath_.c_str(), path.c_str()) == 0;
    if (!linked) {
        if (errno == EEXIST) return false;
        throw EInOutError("Cannot create file", path, errno);
    }
    if (!hiddenPath_.empty()) DeleteFile(std::exchange(hiddenPath_, std::string()));
    path_ = path;
    return true;
}

void TFileWriter::ReplaceAt(const std::string& path) {
    MakeDurable();
    if (hiddenPath_.empty() && !LinkHidden(handle_, path, hiddenPath_))
        throw EInOutError("Cannot write file", path, errno);
    if (!FileClose(std::exchange(handle_, InvalidHandle)) || !RenameFile(hiddenPath_, path))
        throw EInOutError("Cannot write file", path, errno);
    hiddenPath_.clear();
    path_ = path;
}

THandle TFileWriter::Release() { return std::exchange(handle_, InvalidHandle); }

void WriteWholeFile(const std::string& path, std::string_view data) {
    TFileWriter file(path, TFileWriter::TCreate::NewOrTruncated);
    file.Write(data);
    file.Close();
}

void ReplaceFile(const std::string& path, std::string_view data) {
    TFileWriter file(path, TFileWriter::TCreate::Unnamed);
    file.Write(data);
    file.ReplaceAt(path);
}
