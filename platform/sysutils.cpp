#include "platform/sysutils.h"

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/file.h>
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
    return RetryOnSignal([&] { return ::open(path.c_str(), flags | O_CLOEXEC, mode); });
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

bool SameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Locks a file just created at name, and tells whether it is still there: the clean-up of
// another click may take the lock in the instant between the creation and the lock, and it
// then removes the file. A file system that keeps no locks leaves the file unlocked, and no
// clean-up can take its lock either.
bool LockAtItsName(THandle handle, const std::string& name) {
    if (!FileLock(handle)) return errno != EWOULDBLOCK;
    struct stat opened, atName;
    return ::fstat(handle, &opened) == 0 && ::lstat(name.c_str(), &atName) == 0 && SameFile(opened, atName);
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
    if (handle != InvalidHandle) {
        // Nobody else can open it, so the lock is ours; it goes with the file to a hidden name.
        FileLock(handle);
        return handle;
    }
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return handle;
    return FileCreateTemp(path, hiddenPath);
}

// What link says where the file system has no hard links (FAT, some network shares and FUSE
// file systems): not permitted, not supported, or not there at all.
bool HasNoHardLinks(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL || error == EMLINK;
}

// True for a name as FileCreateTemp makes them beside a name that ownsName accepts: "." +
// that name + "." + eight hex digits.
bool IsTempName(std::string_view name, bool (*ownsName)(std::string_view name)) {
    constexpr std::size_t kSuffix = 9;  // "." and eight digits
    if (name.size() < 1 + kSuffix + 1 || name.front() != '.' || name[name.size() - kSuffix] != '.') return false;
    for (char digit : name.substr(name.size() - kSuffix + 1))
        if (!(digit >= '0' && digit <= '9') && !(digit >= 'a' && digit <= 'f')) return false;
    return ownsName(name.substr(1, name.size() - 1 - kSuffix));
}

// Removes name in the folder when it is a plain file whose lock is free: its writer is gone.
// Opened without following a link and without waiting (a FIFO put there would wait for a
// writer), and for writing: where locks are kept as byte-range locks (NFS), an exclusive one
// needs it.
void RemoveIfUnlocked(int folder, const char* name) {
    struct stat atName, opened;
    if (::fstatat(folder, name, &atName, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(atName.st_mode)) return;
    const int handle = ::openat(folder, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle < 0) return;
    // Still the file at the name once locked: a writer that finishes renames its file away
    // before it lets the lock go.
    if (FileLock(handle) && ::fstat(handle, &opened) == 0 && S_ISREG(opened.st_mode) &&
        ::fstatat(folder, name, &atName, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(opened, atName))
        ::unlinkat(folder, name, 0);
    ::close(handle);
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

THandle FileReopenRead(THandle handle) { return OpenRetrying("/proc/self/fd/" + IntToStr(handle), O_RDONLY, 0); }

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
        if (handle == InvalidHandle) return false;
        if (LockAtItsName(handle, name)) return true;
        FileClose(std::exchange(handle, InvalidHandle));
        errno = EEXIST;  // the clean-up has it: another name
        return false;
    });
    return handle;
}

bool FileLock(THandle handle) { return ::flock(handle, LOCK_EX | LOCK_NB) == 0; }

void RemoveAbandonedTemps(const std::string& folder, bool (*ownsName)(std::string_view name)) noexcept {
    const THandle handle = OpenRetrying(folder, O_RDONLY | O_DIRECTORY, 0);
    if (handle == InvalidHandle) return;
    DIR* entries = ::fdopendir(handle);
    if (!entries) {
        FileClose(handle);
        return;
    }
    while (const dirent* entry = ::readdir(entries))
        if (IsTempName(entry->d_name, ownsName)) RemoveIfUnlocked(handle, entry->d_name);
    ::closedir(entries);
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
    return RetryOnSignal([&] { return ::fsync(handle); }) == 0;
}

bool FolderFlush(const std::string& folder) {
    const THandle handle = OpenRetrying(folder, O_RDONLY | O_DIRECTORY, 0);
    if (handle == InvalidHandle) return true;
    const bool flushed = FileFlush(handle);
    const int error = errno;
    FileClose(handle);
    if (flushed || (error != EIO && error != ENOSPC && error != EDQUOT)) return true;
    errno = error;
    return false;
}

bool RenameFile(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RenameNew(const std::string& from, const std::string& to) {
    return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0;
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::int64_t FileWrite(THandle handle, const void* buffer, std::int64_t count) {
    if (count < 0) {
        errno = EINVAL;
        return -1;
    }
    return RetryOnSignal([&] { return ::write(handle, buffer, static_cast<size_t>(count)); });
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

bool TFileWriter::NameNew(const std::string& path) {
    if (hiddenPath_.empty()) return FileLinkNew(handle_, path);
    // link never follows a link at either name; the hidden one is ours anyway.
    if (::link(hiddenPath_.c_str(), path.c_str()) == 0) {
        DeleteFile(std::exchange(hiddenPath_, std::string()));
        return true;
    }
    if (!HasNoHardLinks(errno)) return false;
    if (!RenameNew(hiddenPath_, path)) {
        if (errno != EINVAL && errno != ENOSYS) return false;
        // The name is claimed first, as taking it by a rename would replace a file that
        // someone else put there after it was checked.
        const THandle claim = FileCreateNew(path);
        if (claim == InvalidHandle) return false;
        FileClose(claim);
        if (!RenameFile(hiddenPath_, path)) {
            const int error = errno;
            DeleteFile(path);
            errno = error;
            return false;
        }
    }
    hiddenPath_.clear();
    return true;
}

bool TFileWriter::TryLinkNew(const std::string& path) {
    MakeDurable();
    if (!NameNew(path)) {
        if (errno == EEXIST) return false;
        throw EInOutError("Cannot create file", path, errno);
    }
    path_ = path;
    if (!FolderFlush(FolderOf(path))) throw EInOutError("Cannot write file", path, errno);
    return true;
}

void TFileWriter::ReplaceAt(const std::string& path) {
    MakeDurable();
    if (hiddenPath_.empty() && !LinkHidden(handle_, path, hiddenPath_))
        throw EInOutError("Cannot write file", path, errno);
    // Renamed while open and locked, so that the clean-up of another click leaves it alone.
    if (!RenameFile(hiddenPath_, path)) throw EInOutError("Cannot write file", path, errno);
    hiddenPath_.clear();
    path_ = path;
    // The content is durable already: closing has nothing left to report.
    FileClose(std::exchange(handle_, InvalidHandle));
    if (!FolderFlush(FolderOf(path))) throw EInOutError("Cannot write file", path, errno);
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
