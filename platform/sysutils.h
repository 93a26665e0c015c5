#pragma once
// Environment, files and number texts of the run-time library.

#include <cerrno>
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

/// Runs a system call again for as long as a signal interrupts it (-1 with errno EINTR), and
/// returns its last result. Not for close, whose descriptor is gone after EINTR.
template <class Call>
auto RetryOnSignal(Call call) {
    decltype(call()) result;
    do {
        result = call();
    } while (result == -1 && errno == EINTR);
    return result;
}

/// Opens an existing file for reading. Returns InvalidHandle on failure, with errno set.
THandle FileOpenRead(const std::string& path);

/// Opens the file open at handle once more, for reading from its first byte, through the
/// descriptor itself and never through a name: whatever stands at the file's name by now is
/// not opened. Returns InvalidHandle on failure (without /proc), with errno set.
THandle FileReopenRead(THandle handle);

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
/// FileCreateNew does: "." + the name of nearPath + "." + eight hex digits) and puts its
/// path into tempPath. The file is locked (FileLock) before it is handed out, so that
/// RemoveAbandonedTemps leaves it alone while it is open. Returns InvalidHandle on failure,
/// with errno set and tempPath untouched.
THandle FileCreateTemp(const std::string& nearPath, std::string& tempPath);

/// Takes the advisory lock (flock) of the open file for as long as the file is open here,
/// without waiting. False with errno set when another open file holds it (EWOULDBLOCK) or
/// when the file system keeps no locks.
bool FileLock(THandle handle);

/// Removes the hidden temporary files in folder that a writer left when it died: names as
/// FileCreateTemp makes them beside a name that ownsName accepts, that are plain files (a
/// link is never followed) and whose lock can be taken at once, since a live writer holds
/// it. Waits for nothing and reports nothing: what cannot be examined or removed stays.
void RemoveAbandonedTemps(const std::string& folder, bool (*ownsName)(std::string_view name)) noexcept;

/// Opens a new file without a name in folder, for reading and writing, with the
/// permissions FileCreateNew gives. Nobody else can open it, and it is gone when closed
/// unless FileLinkNew names it first. Returns InvalidHandle on failure, with errno set;
/// EOPNOTSUPP, EISDIR or EINVAL where the file system or the system makes no unnamed files.
THandle FileCreateUnnamed(const std::string& folder);

/// Gives the open file a further name, path, in one step when nothing (a file, a folder,
/// a link, even a broken one, which is not followed) is there. Returns false with errno set
/// on failure (EEXIST when the name is taken).
bool FileLinkNew(THandle handle, const std::string& path);

/// Makes the file's content durable before anything refers to it. Returns false with
/// errno set when the system reports a failure.
bool FileFlush(THandle handle);

/// Makes the names in folder durable, so that a name given there outlasts a power cut.
/// True once done, and also where the folder cannot be synced at all (some file systems
/// refuse, and a folder may be writable but not readable); false with errno set when the
/// disk reports that the names may not have reached it (EIO, ENOSPC, EDQUOT).
bool FolderFlush(const std::string& folder);

/// Renames from to to in one step: whatever was at to (a file, or a link, which is not
/// followed) is replaced, and there is no moment without a file at to. Both must be in one
/// file system. Returns false with errno set on failure.
bool RenameFile(const std::string& from, const std::string& to);

/// Renames from to to in one step when nothing (a file, a folder, a link, even a broken one)
/// is at to. Returns false with errno set on failure: EEXIST when the name is taken, EINVAL
/// (or ENOSYS) where the file system or the system cannot rename without replacing.
bool RenameNew(const std::string& from, const std::string& to);

/// Removes the name (a link itself, not its target). Returns false with errno set on failure.
bool DeleteFile(const std::string& path);

/// A file written in pieces, in blocks of its own: a large text need not be put together
/// in memory first. Every write is checked; a failure raises EInOutError with the path and
/// the system's reason, and the destructor closes the file. What was written then stays in
/// a truncated file (NewOrTruncated); a file made Unnamed is gone, since nothing named it.
class TFileWriter {
public:
    enum class TCreate {
        NewOrTruncated,  // at the path at once, as FileCreate makes it
        // A new file without a name in the folder of the path (FileCreateUnnamed), or under a
        // hidden temporary name beside the path (FileCreateTemp) where the file system makes
        // no unnamed files; locked (FileLock) for as long as it is open. It takes a name only
        // once written whole: TryLinkNew or ReplaceAt.
        Unnamed,
    };
    /// Opens the file as TCreate says; raises EInOutError ("Cannot create file") for the
    /// path when it cannot. The path names the file in the errors of Write and Close.
    TFileWriter(const std::string& path, TCreate create);
    /// Closes a file that was not closed or handed over, and removes a hidden temporary name
    /// that nothing replaced.
    ~TFileWriter();
    TFileWriter(const TFileWriter&) = delete;
    TFileWriter& operator=(const TFileWriter&) = delete;

    void Write(std::string_view data);
    /// Writes what is still held back and closes the file. An Unnamed file that was not
    /// named by then is gone.
    void Close();

    /// Unnamed only: writes what is held back, makes the content durable, and names the file
    /// path when nothing is there, then makes the name durable (FolderFlush): true. The name
    /// is a further one (FileLinkNew, or link from the hidden name). Where the file system
    /// has no hard links, the hidden name is moved to path (RenameNew); where it cannot
    /// rename without replacing either, path is claimed by a new, empty file (FileCreateNew)
    /// that the file then replaces by a rename, so that a crash in between leaves that empty
    /// file there. False when the name is taken; the file stays as it is and may try another
    /// name. Raises EInOutError "Cannot write file" for the writer's path when the content
    /// cannot be written or made durable, "Cannot create file" for path when naming fails
    /// otherwise, and "Cannot write file" for path when the name cannot be made durable (the
    /// file then stays named). Once named, the file is not removed.
    bool TryLinkNew(const std::string& path);

    /// Unnamed only: writes what is held back, makes the content durable, and puts the file
    /// at path in place of whatever is there (a link is replaced, not followed) in one step,
    /// by a rename from a hidden temporary name beside path while the file is still open and
    /// locked; makes the name durable (FolderFlush) and closes the file. Raises EInOutError
    /// "Cannot write file" for path on any failure; path then keeps what it held, unless only
    /// the name could not be made durable.
    void ReplaceAt(const std::string& path);

    /// Hands the open file over to the caller, who closes it; the writer forgets it. For a
    /// file that is complete: after Close would have nothing left to write, or TryLinkNew.
    THandle Release();

private:
    // Writes what is held back and, once, makes everything written durable.
    void MakeDurable();

    // Gives the durable file the name path when nothing is there, in the first of the ways
    // that TryLinkNew lists that the file system takes. False with errno set on failure
    // (EEXIST when the name is taken).
    bool NameNew(const std::string& path);

    std::string path_;
    std::string hiddenPath_;  // an Unnamed file's hidden temporary name, where it has one;
                              // set up before handle_, whose creation may fill it in
    THandle handle_;
    bool durable_ = false;
    std::string block_;
};

/// Writes all of data to a new or truncated file at path, raising EInOutError with the
/// system's reason when it cannot be created or written whole.
void WriteWholeFile(const std::string& path, std::string_view data);

/// Replaces whatever is at path with a file of exactly data, in one step: data goes to a
/// new file without a name (TFileWriter::TCreate::Unnamed), which is made durable and takes
/// a hidden temporary name beside path only to be renamed onto path; the name is then made
/// durable too (TFileWriter::ReplaceAt). On any failure nothing is left behind, path keeps
/// what it held (unless only the name could not be made durable), and EInOutError is raised
/// with path and the system's reason. A link at path is replaced, never written through.
void ReplaceFile(const std::string& path, std::string_view data);
