#pragma once
// The least a program can do to put bytes into a file for good, with plain POSIX calls: the
// floor that the benchmarks set our own file writing against.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

enum class TFloorSync { Synced, Unsynced };

/// Syncs the folder of path, so that the names in it reach the disk. Throws
/// std::runtime_error on a failure.
inline void FloorSyncFolder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    if (!synced) throw std::runtime_error("cannot sync " + folder);
}

/// Writes data to a new file beside path, flushes it to the disk when sync is Synced, closes
/// it and renames it onto path, then, when Synced, syncs the folder so that the name lasts
/// too. Throws std::runtime_error on any failure.
inline void FloorReplaceFile(const std::string& path, std::string_view data, TFloorSync sync) {
    const std::string temp = path + ".floor";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + temp);
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            ::close(fd);
            ::unlink(temp.c_str());
            throw std::runtime_error("cannot write " + temp);
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    const bool flushed = sync == TFloorSync::Unsynced || ::fsync(fd) == 0;
    if (::close(fd) != 0 || !flushed || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot write " + path);
    }
    if (sync == TFloorSync::Synced) FloorSyncFolder(path);
}

/// The bytes of the file at path.
inline std::string FloorReadFile(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) throw std::runtime_error("cannot open " + path);
    std::string bytes;
    char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
    std::fclose(file);
    return bytes;
}
