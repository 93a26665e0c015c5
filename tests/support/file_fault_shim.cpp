// Preloaded into a conversion's process (LD_PRELOAD) to make its files meet what a real
// Desktop can do to them. Watches the files in one folder, STAFFWRIGHT_SHIM_DIR:
//
//   STAFFWRIGHT_SHIM_SPACE=<n>   the folder's disk has n bytes free: a write that needs more
//                                stores what fits, and the next one fails with ENOSPC.
//   STAFFWRIGHT_SHIM_LINK_AT=<path> and STAFFWRIGHT_SHIM_LINK_TO=<target>
//                                on the second file created in the folder (the first after
//                                the pasted text is saved), path becomes a symbolic link to
//                                target just before the creation; "shim: link placed" goes
//                                to standard error.
//   STAFFWRIGHT_SHIM_CLAIM=1     the first file the process creates in the folder is made
//                                by someone else just before (as another program saving at
//                                the same moment would); "shim: name claimed" goes to
//                                standard error.

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/types.h>
#include <unistd.h>

namespace {

using WriteFunction = ssize_t (*)(int, const void*, size_t);
using OpenFunction = int (*)(const char*, int, ...);

WriteFunction RealWrite() {
    static auto real = reinterpret_cast<WriteFunction>(dlsym(RTLD_NEXT, "write"));
    return real;
}

OpenFunction RealOpen() {
    static auto real = reinterpret_cast<OpenFunction>(dlsym(RTLD_NEXT, "open"));
    return real;
}

const char* Setting(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? value : nullptr;
}

// Paths as the program names them, and as the system gives them back for a descriptor
// (with every link in the folder's own path resolved).
bool InWatchedFolder(const std::string& path) {
    const char* dir = Setting("STAFFWRIGHT_SHIM_DIR");
    if (!dir) return false;
    char resolved[PATH_MAX];
    for (const char* folder : {dir, static_cast<const char*>(::realpath(dir, resolved))}) {
        if (!folder) continue;
        const std::string prefix = std::string(folder) + "/";
        if (path.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

std::string PathOfDescriptor(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, static_cast<std::size_t>(length)) : std::string();
}

long long spaceLeft = -1;  // -1: not read yet
int createdInFolder = 0;

void Note(const char* text) { RealWrite()(STDERR_FILENO, text, std::strlen(text)); }

void BeforeOpen(const char* path, int flags) {
    if (!(flags & O_CREAT) || !InWatchedFolder(path)) return;
    ++createdInFolder;
    if (createdInFolder == 1 && Setting("STAFFWRIGHT_SHIM_CLAIM")) {
        int fd = RealOpen()(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            RealWrite()(fd, "taken", 5);
            ::close(fd);
            Note("shim: name claimed\n");
        }
    }
    const char* linkAt = Setting("STAFFWRIGHT_SHIM_LINK_AT");
    const char* linkTo = Setting("STAFFWRIGHT_SHIM_LINK_TO");
    if (createdInFolder != 2 || !linkAt || !linkTo) return;
    ::unlink(linkAt);
    if (::symlink(linkTo, linkAt) == 0) Note("shim: link placed\n");
}

int OpenThrough(const char* path, int flags, va_list args) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) mode = static_cast<mode_t>(va_arg(args, int));
    int saved = errno;
    BeforeOpen(path, flags);
    errno = saved;
    return RealOpen()(path, flags, mode);
}

}  // namespace

extern "C" {

ssize_t write(int fd, const void* buffer, size_t count) {
    const char* space = Setting("STAFFWRIGHT_SHIM_SPACE");
    if (!space || count == 0 || !InWatchedFolder(PathOfDescriptor(fd)))
        return RealWrite()(fd, buffer, count);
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

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    int fd = OpenThrough(path, flags, args);
    va_end(args);
    return fd;
}

// The same entry under the name that large-file builds call.
int open64(const char* path, int flags, ...) __attribute__((alias("open")));

}  // extern "C"
