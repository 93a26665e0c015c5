// Preloaded into a conversion's process (LD_PRELOAD) to make its files meet what a real
// Desktop can do to them. Watches the files in one folder, STAFFWRIGHT_SHIM_DIR:
//
//   STAFFWRIGHT_SHIM_SPACE=<n>   the folder's disk has n bytes free: a write that needs more
//                                stores what fits, and the next one fails with ENOSPC.
//   STAFFWRIGHT_SHIM_LINK_AT=<path> and STAFFWRIGHT_SHIM_LINK_TO=<target>
//                                on the second file created in the folder (the first after
//                                the pasted text is saved; named or not), path becomes a
//                                symbolic link to target just before the creation.
//   STAFFWRIGHT_SHIM_CLAIM=1     the first name (not a hidden one) that the process gives a
//                                file in the folder is taken by someone else just before (as
//                                another program saving at the same moment would).
//   STAFFWRIGHT_SHIM_SWAP=<file> right after the first name (not a hidden one) is given to a
//                                file in the folder, someone puts file there in its place: a
//                                second name of it (a hard link), or with
//                                STAFFWRIGHT_SHIM_SWAP_SYMLINK=1 a symbolic link to it.
//   STAFFWRIGHT_SHIM_NO_TMPFILE=1  the folder's file system makes no unnamed files: opening
//                                the folder with O_TMPFILE fails with EOPNOTSUPP.
//   STAFFWRIGHT_SHIM_NO_LINKS=1  the folder's file system has no hard links (as FAT): link and
//                                linkat to a name in the folder fail with EPERM.
//   STAFFWRIGHT_SHIM_NO_NOREPLACE=1  nor can it rename without replacing (as FAT through
//                                FUSE): renameat2 with RENAME_NOREPLACE fails with EINVAL.
//   STAFFWRIGHT_SHIM_FOLDER_FSYNC_ERROR=<errno>  fsync of the folder itself fails with errno.
//   STAFFWRIGHT_SHIM_READ_FAIL=1 reading a file of the folder fails with EIO.
//   STAFFWRIGHT_SHIM_KILL_AT=<k> the process is killed (SIGKILL) right before the k-th event,
//                                counting from 1: a file created in the folder (create), a
//                                write to one (write), an fsync of one (fsync) or of the folder
//                                itself (fsync-folder), or a name given in the folder (link,
//                                linkat, rename, renameat2).
//   STAFFWRIGHT_SHIM_TRACE=1     lists every event as "shim: event <k> <kind> <name>", the name
//                                of a file without one as the system gives it ("#<n>").
//
// What the shim did goes to standard error as "shim: <what>". linkat with AT_EMPTY_PATH
// always fails with ENOENT here, as it does for a user without CAP_DAC_READ_SEARCH.

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

template <class Function>
Function Real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using ReadFunction = ssize_t (*)(int, void*, size_t);
using OpenFunction = int (*)(const char*, int, ...);
using LinkatFunction = int (*)(int, const char*, int, const char*, int);
using LinkFunction = int (*)(const char*, const char*);
using RenameFunction = int (*)(const char*, const char*);
using Renameat2Function = int (*)(int, const char*, int, const char*, unsigned int);
using FsyncFunction = int (*)(int);

WriteFunction RealWrite() {
    static auto real = Real<WriteFunction>("write");
    return real;
}

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// The folder as the program names it, and as the system gives it back for a descriptor
// (with every link in its own path resolved).
bool IsWatchedFolder(const std::string& path, bool inside) {
    const char* dir = Setting("STAFFWRIGHT_SHIM_DIR");
    if (!dir) return false;
    char resolved[PATH_MAX];
    for (const char* folder : {dir, static_cast<const char*>(::realpath(dir, resolved))}) {
        if (!folder) continue;
        const std::string prefix = std::string(folder) + (inside ? "/" : "");
        if (inside ? path.compare(0, prefix.size(), prefix) == 0 : path == prefix) return true;
    }
    return false;
}

bool InWatchedFolder(const std::string& path) { return IsWatchedFolder(path, true); }

bool Watching() {
    return Setting("STAFFWRIGHT_SHIM_SPACE") || Setting("STAFFWRIGHT_SHIM_KILL_AT") || Setting("STAFFWRIGHT_SHIM_TRACE");
}

std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

bool IsHidden(const std::string& path) { return BaseName(path).starts_with("."); }

std::string PathOfDescriptor(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

void Note(const std::string& text) {
    const std::string line = "shim: " + text + "\n";
    RealWrite()(STDERR_FILENO, line.data(), line.size());
}

long long spaceLeft = -1;  // -1: not read yet
int createdInFolder = 0;
int events = 0;
bool claimed = false;
bool swapped = false;

// Counts one event; lists it, or ends the process at the chosen one.
void Event(const char* kind, const std::string& path) {
    ++events;
    if (Setting("STAFFWRIGHT_SHIM_TRACE"))
        Note("event " + std::to_string(events) + " " + kind + " " + BaseName(path));
    const char* killAt = Setting("STAFFWRIGHT_SHIM_KILL_AT");
    if (killAt && std::atoi(killAt) == events) ::raise(SIGKILL);
}

// Another program takes the name first.
void ClaimBeforeNaming(const std::string& path) {
    if (claimed || !Setting("STAFFWRIGHT_SHIM_CLAIM") || !InWatchedFolder(path) || IsHidden(path)) return;
    claimed = true;
    int fd = Real<OpenFunction>("open")(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return;
    RealWrite()(fd, "taken", 5);
    ::close(fd);
    Note("name claimed");
}

// Another program puts its own file at the name just given.
void SwapAfterNaming(const std::string& path) {
    const char* other = Setting("STAFFWRIGHT_SHIM_SWAP");
    if (swapped || !other || !InWatchedFolder(path) || IsHidden(path)) return;
    swapped = true;
    ::unlink(path.c_str());
    const int done = Setting("STAFFWRIGHT_SHIM_SWAP_SYMLINK") ? ::symlink(other, path.c_str())
                                                             : Real<LinkFunction>("link")(other, path.c_str());
    if (done == 0) Note("name swapped");
}

// Runs a call that gives the name path, with the settings that concern it; refused with
// refusal when refused is set.
template <class Call>
int Naming(const char* kind, const std::string& path, Call call, const char* refused = nullptr, int refusal = 0) {
    if (!InWatchedFolder(path)) return call();
    const int saved = errno;
    ClaimBeforeNaming(path);
    Event(kind, path);
    if (refused && Setting(refused)) {
        errno = refusal;
        return -1;
    }
    errno = saved;
    const int result = call();
    if (result == 0) {
        SwapAfterNaming(path);
        errno = saved;
    }
    return result;
}

// Before a file is created in the folder: with a name (O_CREAT) or without (O_TMPFILE on
// the folder itself). False when the creation is to fail with errno set.
bool BeforeCreate(const char* path, int flags) {
    const bool unnamed = (flags & O_TMPFILE) == O_TMPFILE;
    if (unnamed ? !IsWatchedFolder(path, false) : !((flags & O_CREAT) && InWatchedFolder(path)))
        return true;
    if (unnamed && Setting("STAFFWRIGHT_SHIM_NO_TMPFILE")) {
        errno = EOPNOTSUPP;
        return false;
    }
    ++createdInFolder;
    if (!unnamed && !IsHidden(path)) ClaimBeforeNaming(path);
    if (!unnamed && Watching()) Event("create", path);
    const char* linkAt = Setting("STAFFWRIGHT_SHIM_LINK_AT");
    const char* linkTo = Setting("STAFFWRIGHT_SHIM_LINK_TO");
    if (createdInFolder != 2 || !linkAt || !linkTo) return true;
    ::unlink(linkAt);
    if (::symlink(linkTo, linkAt) == 0) Note("link placed");
    return true;
}

int OpenThrough(const char* path, int flags, va_list args) {
    mode_t mode = 0;
    if ((flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE) mode = static_cast<mode_t>(va_arg(args, int));
    int saved = errno;
    if (!BeforeCreate(path, flags)) return -1;
    errno = saved;
    return Real<OpenFunction>("open")(path, flags, mode);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
    if (!Watching() || count == 0) return RealWrite()(fd, buffer, count);
    const std::string path = PathOfDescriptor(fd);
    if (!InWatchedFolder(path)) return RealWrite()(fd, buffer, count);
    Event("write", path);
    const char* space = Setting("STAFFWRIGHT_SHIM_SPACE");
    if (!space) return RealWrite()(fd, buffer, count);
    if (spaceLeft < 0) spaceLeft = std::atoll(space);
    if (spaceLeft == 0) {
        errno = ENOSPC;
        return -1;
    }
    size_t fits = count < static_cast<size_t>(spaceLeft) ? count : static_cast<size_t>(spaceLeft);
    ssize_t written = RealWrite()(fd, buffer, fits);
    if (written > 0) spaceLeft -= written;
    return written;
}

ssize_t read(int fd, void* buffer, size_t count) {
    static auto real = Real<ReadFunction>("read");
    if (Setting("STAFFWRIGHT_SHIM_READ_FAIL") && InWatchedFolder(PathOfDescriptor(fd))) {
        errno = EIO;
        return -1;
    }
    return real(fd, buffer, count);
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = OpenThrough(path, flags, args);
    va_end(args);
    return fd;
}

// The same entry under the name that large-file builds call.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    static auto real = Real<LinkatFunction>("linkat");
    if (flags & AT_EMPTY_PATH) {
        errno = ENOENT;
        return -1;
    }
    return Naming("linkat", to, [&] { return real(fromFolder, from, toFolder, to, flags); },
                  "STAFFWRIGHT_SHIM_NO_LINKS", EPERM);
}

int link(const char* from, const char* to) {
    static auto real = Real<LinkFunction>("link");
    return Naming("link", to, [&] { return real(from, to); }, "STAFFWRIGHT_SHIM_NO_LINKS", EPERM);
}

int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned int flags) {
    static auto real = Real<Renameat2Function>("renameat2");
    return Naming("renameat2", to, [&] { return real(fromFolder, from, toFolder, to, flags); },
                  (flags & RENAME_NOREPLACE) ? "STAFFWRIGHT_SHIM_NO_NOREPLACE" : nullptr, EINVAL);
}

int fsync(int fd) {
    static auto real = Real<FsyncFunction>("fsync");
    const std::string path = PathOfDescriptor(fd);
    const bool folder = IsWatchedFolder(path, false);
    if (!folder && !InWatchedFolder(path)) return real(fd);
    if (Watching()) Event(folder ? "fsync-folder" : "fsync", path);
    const char* error = Setting("STAFFWRIGHT_SHIM_FOLDER_FSYNC_ERROR");
    if (folder && error) {
        errno = std::atoi(error);
        return -1;
    }
    return real(fd);
}

int rename(const char* from, const char* to) {
    static auto real = Real<RenameFunction>("rename");
    return Naming("rename", to, [&] { return real(from, to); });
}

}  // extern "C"
