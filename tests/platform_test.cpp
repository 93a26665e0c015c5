/*
 * Exercises a platform layer. It covers checked integer arithmetic, casts and index checks that
 * raise typed exceptions, the error types and their message formats, and number formatting and
 * environment reads. It also covers file creation that refuses taken names and symbolic links,
 * temporary and unnamed files that appear at a name only when whole, and the clean-up of abandoned
 * temporaries. Finally it covers a block-buffered text reader that accepts LF, CR and CR LF line
 * ends, and the TStrings line list with its change stamp and saving. Each file test runs in its
 * own temporary folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/checked.h"
#include "platform/errors.h"
#include "platform/strings.h"
#include "platform/sysutils.h"
#include "platform/textfile.h"
#include "tests/support/test_support.h"

using namespace std::string_literals;

namespace {

// ---- Checked arithmetic -------------------------------------------------------------

static_assert(CheckedAdd<std::int32_t>(2, 3) == 5);
// CheckedDiv and CheckedMod can run at compile time. -7 / 2 truncates to -3 and leaves -1, since
// -3 * 2 + -1 = -7.
static_assert(CheckedDiv<std::int32_t>(-7, 2) == -3);
static_assert(CheckedMod<std::int32_t>(-7, 2) == -1);

// Each result sits at a limit. 46340 squared is 2147395600, just under INT32_MAX, and -65536 *
// 32768 is exactly INT32_MIN.
TEST(Checked, ResultsThatFitAreExact) {
    EXPECT_EQ(CheckedAdd<std::int32_t>(INT32_MAX - 1, 1), INT32_MAX);
    EXPECT_EQ(CheckedAdd<std::int32_t>(INT32_MIN, INT32_MAX), -1);
    EXPECT_EQ(CheckedSub<std::int32_t>(INT32_MIN + 1, 1), INT32_MIN);
    EXPECT_EQ(CheckedSub<std::int32_t>(-1, INT32_MAX), INT32_MIN);
    EXPECT_EQ(CheckedMul<std::int32_t>(46340, 46340), 2147395600);
    EXPECT_EQ(CheckedMul<std::int32_t>(-65536, 32768), INT32_MIN);
    EXPECT_EQ(CheckedMul<std::int64_t>(INT32_MAX, INT32_MAX), 4611686014132420609);
    // Division truncates toward zero; a remainder has the sign of its dividend.
    EXPECT_EQ(CheckedDiv<std::int32_t>(7, -2), -3);
    EXPECT_EQ(CheckedDiv<std::int32_t>(-7, -2), 3);
    // Dividing by -1 overflows only from INT32_MIN; INT32_MAX / -1 gives -INT32_MAX, which fits.
    EXPECT_EQ(CheckedDiv<std::int32_t>(INT32_MIN, 1), INT32_MIN);
    EXPECT_EQ(CheckedDiv<std::int32_t>(INT32_MAX, -1), -INT32_MAX);
    // Since 7 = -3 * -2 + 1 and -7 = 3 * -2 + -1, each remainder keeps its dividend's sign
    // whatever the divisor's sign.
    EXPECT_EQ(CheckedMod<std::int32_t>(7, -2), 1);
    EXPECT_EQ(CheckedMod<std::int32_t>(-7, -2), -1);
    // INT32_MIN % -1 gives 0, although INT32_MIN / -1 raises EOverflow below: the remainder itself
    // fits.
    EXPECT_EQ(CheckedMod<std::int32_t>(INT32_MIN, -1), 0);
    EXPECT_EQ(CheckedMod<std::int64_t>(INT64_MIN, -1), 0);
}

// Each case is one step past a limit. 0 - INT32_MIN would be 2^31, 46341 squared is 2147488281,
// and 134217728 * 16 is exactly 2^31.
TEST(Checked, ResultsThatDoNotFitRaise) {
    EXPECT_THROW(CheckedAdd<std::int32_t>(INT32_MAX, 1), EOverflow);
    EXPECT_THROW(CheckedAdd<std::int32_t>(INT32_MIN, -1), EOverflow);
    EXPECT_THROW(CheckedSub<std::int32_t>(INT32_MIN, 1), EOverflow);
    EXPECT_THROW(CheckedSub<std::int32_t>(0, INT32_MIN), EOverflow);
    EXPECT_THROW(CheckedMul<std::int32_t>(46341, 46341), EOverflow);
    EXPECT_THROW(CheckedMul<std::int32_t>(INT32_MIN, -1), EOverflow);
    EXPECT_THROW(CheckedMul<std::int32_t>(134217728, 16), EOverflow);
    EXPECT_THROW(CheckedAdd<std::int64_t>(INT64_MAX, 1), EOverflow);
    EXPECT_THROW(CheckedMul<std::int64_t>(INT64_MIN, -1), EOverflow);
    EXPECT_THROW(CheckedDiv<std::int32_t>(INT32_MIN, -1), EOverflow);
    EXPECT_THROW(CheckedDiv<std::int64_t>(INT64_MIN, -1), EOverflow);
    // A zero divisor raises EDivByZero, not EOverflow, even when the dividend is zero too.
    EXPECT_THROW(CheckedDiv<std::int32_t>(1, 0), EDivByZero);
    EXPECT_THROW(CheckedDiv<std::int32_t>(0, 0), EDivByZero);
    EXPECT_THROW(CheckedMod<std::int32_t>(1, 0), EDivByZero);
    EXPECT_THROW(CheckedMod<std::int32_t>(INT32_MIN, 0), EDivByZero);
}

// CheckedCast checks the value against the target type's range whatever the source type, so -1 is
// refused for uint8_t and UINT64_MAX for int32_t.
TEST(Checked, CastAndIndexKeepToTheirRange) {
    EXPECT_EQ(CheckedCast<std::int32_t>(std::int64_t{INT32_MIN}), INT32_MIN);
    EXPECT_EQ(CheckedCast<std::int32_t>(std::int64_t{INT32_MAX}), INT32_MAX);
    EXPECT_EQ(CheckedCast<std::uint8_t>(255), 255);
    EXPECT_THROW(CheckedCast<std::int32_t>(std::int64_t{INT32_MAX} + 1), ERangeError);
    EXPECT_THROW(CheckedCast<std::int32_t>(std::int64_t{INT32_MIN} - 1), ERangeError);
    EXPECT_THROW(CheckedCast<std::uint8_t>(256), ERangeError);
    EXPECT_THROW(CheckedCast<std::uint8_t>(-1), ERangeError);
    EXPECT_THROW(CheckedCast<std::int32_t>(UINT64_MAX), ERangeError);

    // CheckedIndex(value, low, high) accepts low and high themselves. A size_t of SIZE_MAX is
    // refused too, and high below low admits no index at all.
    EXPECT_EQ(CheckedIndex(0, 0, 100000), 0);
    EXPECT_EQ(CheckedIndex(100000, 0, 100000), 100000);
    EXPECT_EQ(CheckedIndex(-5, -5, 5), -5);
    EXPECT_THROW(CheckedIndex(-1, 0, 100000), ERangeError);
    EXPECT_THROW(CheckedIndex(100001, 0, 100000), ERangeError);
    EXPECT_THROW(CheckedIndex(std::size_t{SIZE_MAX}, 0, 10), ERangeError);
    EXPECT_THROW(CheckedIndex(0, 0, -1), ERangeError);  // an empty range
}

// ---- Errors ------------------------------------------------------------------------

TEST(Errors, AllAreExceptionsWithAText) {
    // Runs the callable and returns the message of any Exception it throws. It returns "(nothing
    // raised)" otherwise, so a missing throw shows up as a text mismatch.
    auto messageOf = [](auto raise) -> std::string {
        try {
            raise();
        } catch (const Exception& error) {
            return error.Message();
        }
        return "(nothing raised)";
    };
    // Each error kind has a fixed message that does not depend on the values involved, and each
    // one can be caught as Exception.
    EXPECT_EQ(messageOf([] { CheckedAdd<std::int32_t>(INT32_MAX, 1); }), "Arithmetic overflow");
    EXPECT_EQ(messageOf([] { CheckedIndex(3, 0, 2); }), "Range check error");
    EXPECT_EQ(messageOf([] { CheckedDiv<std::int32_t>(3, 0); }), "Division by zero");
}

TEST(Errors, InOutErrorCarriesPathAndSystemReason) {
    // The message is the action, then the path in double quotes, a colon, and the system's text
    // for the error number; what() returns the same text.
    EInOutError error("Cannot create file", "/no/such/Staffwright.mid", ENOENT);
    EXPECT_EQ(error.Message(),
              "Cannot create file \"/no/such/Staffwright.mid\": "s + std::strerror(ENOENT));
    EXPECT_EQ(error.Path(), "/no/such/Staffwright.mid");
    EXPECT_EQ(error.ErrorCode(), ENOENT);
    EXPECT_EQ(std::string(error.what()), error.Message());
}

// ---- Numbers and environment ---------------------------------------------------------

TEST(IntToStr, PlainDecimal) {
    // INT64_MIN is the one value whose magnitude no int64_t holds, so it checks that the sign and
    // all nineteen digits still come out.
    const std::vector<std::pair<std::int64_t, std::string>> cases = {
        {0, "0"},
        {7, "7"},
        {10, "10"},
        {-1, "-1"},
        {10000, "10000"},
        {INT32_MAX, "2147483647"},
        {INT32_MIN, "-2147483648"},
        {INT64_MAX, "9223372036854775807"},
        {INT64_MIN, "-9223372036854775808"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(IntToStr(value), text);
}

// A value with blanks comes back whole. An empty value, the third block's ScopedEnv and an empty
// name all read as "", so an empty result doesn't tell whether the variable was set.
TEST(GetEnvironmentVariable, ValueOrEmptyText) {
    const std::string name = "STAFFWRIGHT_TEST_VARIABLE";
    {
        ScopedEnv set(name, "/home/someone with blanks");
        EXPECT_EQ(GetEnvironmentVariable(name), "/home/someone with blanks");
    }
    {
        ScopedEnv empty(name, "");
        EXPECT_EQ(GetEnvironmentVariable(name), "");
    }
    {
        ScopedEnv unset(name, "", true);
        EXPECT_EQ(GetEnvironmentVariable(name), "");
    }
    EXPECT_EQ(GetEnvironmentVariable(""), "");
}

// ---- Files ---------------------------------------------------------------------------

class Files : public testing::Test {
protected:
    // Each test gets its own TempDir, so names made in one test never meet another test's names.
    const std::string& Folder() const { return dir_.Path(); }
    std::string PathOf(const std::string& name) const { return Folder() + "/" + name; }

    // Every kind of thing that takes a name: "file" (holding "mine"), "folder", "link" (to
    // the file) and "broken-link" (to "gone", which does not exist).
    void MakeEveryKindOfName() const {
        // Links get absolute targets, and "gone" is never created. Any create that followed
        // "broken-link" would make "gone" appear, which the tests below check against.
        WriteFileBytes(PathOf("file"), "mine");
        ASSERT_EQ(::mkdir(PathOf("folder").c_str(), 0700), 0);
        ASSERT_EQ(::symlink(PathOf("file").c_str(), PathOf("link").c_str()), 0);
        ASSERT_EQ(::symlink(PathOf("gone").c_str(), PathOf("broken-link").c_str()), 0);
    }

private:
    TempDir dir_;
};

TEST_F(Files, FileExistsForAnythingAtThePath) {
    MakeEveryKindOfName();

    EXPECT_TRUE(FileExists(PathOf("file")));
    EXPECT_TRUE(FileExists(PathOf("folder")));
    // A trailing slash on a folder still names it, while a path through a regular file names
    // nothing.
    EXPECT_TRUE(FileExists(PathOf("folder/")));
    EXPECT_TRUE(FileExists(PathOf("link")));
    // A broken link still takes the name: a file created there would land elsewhere.
    EXPECT_TRUE(FileExists(PathOf("broken-link")));
    EXPECT_FALSE(FileExists(PathOf("gone")));
    EXPECT_FALSE(FileExists(PathOf("file/inside")));
    // An empty path exists nowhere.
    EXPECT_FALSE(FileExists(""));
}

TEST_F(Files, CreateWriteCloseGivesExactlyTheBytes) {
    const std::string path = PathOf("out.mid");
    // FileCreate must cut this 1000-byte file to nothing, or its tail would survive past the 11
    // bytes written below.
    WriteFileBytes(path, std::string(1000, 'z'));  // truncated by the create

    THandle handle = FileCreate(path);
    ASSERT_NE(handle, InvalidHandle) << std::strerror(errno);
    // The literal keeps its NUL bytes, 0xFF, LF and CR. The read-back must match byte for byte, so
    // nothing is translated on write.
    const std::string bytes = "MThd\0\0\0\x06\xFF\n\r"s;
    EXPECT_EQ(FileWrite(handle, bytes.data(), 4), 4);
    // A zero-byte write returns 0, and the next write still lands right after the first four
    // bytes.
    EXPECT_EQ(FileWrite(handle, bytes.data() + 4, 0), 0);
    EXPECT_EQ(FileWrite(handle, bytes.data() + 4, std::int64_t(bytes.size()) - 4),
              std::int64_t(bytes.size()) - 4);
    EXPECT_TRUE(FileClose(handle));
    EXPECT_EQ(ReadFileBytes(path), bytes);
}

TEST_F(Files, FailuresAreReportedWithTheSystemReason) {
    // errno is cleared before each call so each check sees only the value that call set.
    errno = 0;
    EXPECT_EQ(FileCreate(PathOf("missing/out.mid")), InvalidHandle);
    EXPECT_EQ(errno, ENOENT);

    ASSERT_EQ(::mkdir(PathOf("folder").c_str(), 0700), 0);
    errno = 0;
    EXPECT_EQ(FileCreate(PathOf("folder")), InvalidHandle);
    EXPECT_EQ(errno, EISDIR);

    errno = 0;
    // FileWrite reports failure as -1 with errno set: EBADF for an invalid handle, and EINVAL for
    // a negative count.
    EXPECT_EQ(FileWrite(InvalidHandle, "x", 1), -1);
    EXPECT_EQ(errno, EBADF);

    THandle handle = FileCreate(PathOf("file"));
    ASSERT_NE(handle, InvalidHandle);
    errno = 0;
    EXPECT_EQ(FileWrite(handle, "x", -1), -1);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_TRUE(FileClose(handle));
    errno = 0;
    // A second close of the same handle fails with EBADF, so a handle is done once closed.
    EXPECT_FALSE(FileClose(handle));
    EXPECT_EQ(errno, EBADF);
}

TEST_F(Files, WriteWholeFileRaisesInOutError) {
    // Embedded NULs are written as they are, and empty data leaves an existing file empty.
    WriteWholeFile(PathOf("whole"), "a\0b"s);
    EXPECT_EQ(ReadFileBytes(PathOf("whole")), "a\0b"s);
    WriteWholeFile(PathOf("whole"), "");
    EXPECT_EQ(ReadFileBytes(PathOf("whole")), "");

    struct Case {
        std::string path;
        int error;
        std::string action;
    };
    // The action text tells which step failed. A missing folder or a folder at the path fails at
    // creation, and a full device fails only at writing.
    std::vector<Case> cases = {{PathOf("missing/out.mid"), ENOENT, "Cannot create file"},
                               {Folder(), EISDIR, "Cannot create file"}};
    // Runs only where the system offers a writable /dev/full, which accepts the open and fails
    // writes with ENOSPC.
    if (::access("/dev/full", W_OK) == 0)
        cases.push_back({"/dev/full", ENOSPC, "Cannot write file"});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            WriteWholeFile(c.path, "data");
            ADD_FAILURE() << "nothing raised";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), c.error);
            EXPECT_EQ(error.Path(), c.path);
            EXPECT_EQ(error.Message(),
                      c.action + " \"" + c.path + "\": " + std::strerror(c.error));
        }
    }
}

// Every name in the folder.
std::vector<std::string> NamesIn(const std::string& folder) {
    // Sorted, so the result doesn't depend on the order the directory lists its entries; hidden
    // temporary names are listed too.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(Files, FileCreateNewNeverTakesATakenNameNorFollowsALink) {
    MakeEveryKindOfName();
    // Each taken name fails with EEXIST, whatever is there. The broken link is not followed, so
    // "gone" stays absent and "file" keeps "mine".
    for (const char* name : {"file", "folder", "link", "broken-link"}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_EQ(FileCreateNew(PathOf(name)), InvalidHandle);
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(ReadFileBytes(PathOf("file")), "mine");
    EXPECT_FALSE(std::filesystem::exists(PathOf("gone")));

    // The umask is process-wide, so it is set only around the create and restored at once; under
    // 022 the new file ends up 0644.
    const mode_t oldMask = ::umask(022);
    THandle handle = FileCreateNew(PathOf("new"));
    ::umask(oldMask);
    ASSERT_NE(handle, InvalidHandle) << std::strerror(errno);
    EXPECT_EQ(FileWrite(handle, "abc", 3), 3);
    EXPECT_TRUE(FileClose(handle));
    EXPECT_EQ(ReadFileBytes(PathOf("new")), "abc");
    struct stat info;
    ASSERT_EQ(::stat(PathOf("new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // An Unnamed writer's TryLinkNew also refuses a taken name and leaves the bytes already there.
    TFileWriter other(PathOf("file"), TFileWriter::TCreate::Unnamed);
    other.Write("other");
    EXPECT_FALSE(other.TryLinkNew(PathOf("file")));
    EXPECT_EQ(ReadFileBytes(PathOf("file")), "mine");
}

TEST_F(Files, FileCreateTempMakesAFreshHiddenNameBeside) {
    WriteFileBytes(PathOf("out.mid"), "kept");
    std::string first, second;
    // Two temporaries for the same target get different names, both starting with the hidden
    // ".out.mid." beside it. Closing them leaves them on disk, so three names remain.
    THandle a = FileCreateTemp(PathOf("out.mid"), first);
    THandle b = FileCreateTemp(PathOf("out.mid"), second);
    ASSERT_NE(a, InvalidHandle);
    ASSERT_NE(b, InvalidHandle);
    EXPECT_TRUE(FileClose(a));
    EXPECT_TRUE(FileClose(b));
    EXPECT_NE(first, second);
    for (const std::string& temp : {first, second})
        EXPECT_EQ(temp.rfind(PathOf(".out.mid."), 0), 0u) << temp;
    EXPECT_EQ(NamesIn(Folder()).size(), 3u);
    EXPECT_EQ(ReadFileBytes(PathOf("out.mid")), "kept");
    // DeleteFile reports whether it removed something: true the first time, false once the name is
    // gone.
    EXPECT_TRUE(DeleteFile(first));
    EXPECT_FALSE(DeleteFile(first));
}

TEST_F(Files, ReplaceFilePutsTheWholeFileInPlaceOrNothing) {
    // The data is 100008 bytes, shorter than the 300000-byte file of the second case, so any
    // leftover bytes of the old file would show.
    const std::string data = "MThd\0\0\0\x06"s + std::string(100000, 'm');
    WriteFileBytes(PathOf("target"), "the user's own file");
    const struct {
        const char* name;
        std::function<void()> prepare;
    } cases[] = {
        {"nothing there", [] {}},
        {"a longer file", [&] { WriteFileBytes(PathOf("out"), std::string(300000, 'x')); }},
        {"a link", [&] { ASSERT_EQ(::symlink(PathOf("target").c_str(), PathOf("out").c_str()), 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's result; removing a link removes the link and not its target.
        std::filesystem::remove(PathOf("out"));
        c.prepare();
        // Whatever was at "out", it ends up a regular file holding exactly the data. A link there
        // is replaced, not written through, and no temporary name is left behind.
        ReplaceFile(PathOf("out"), data);
        EXPECT_FALSE(std::filesystem::is_symlink(PathOf("out")));
        EXPECT_TRUE(ReadFileBytes(PathOf("out")) == data);
        EXPECT_EQ(ReadFileBytes(PathOf("target")), "the user's own file");
        EXPECT_EQ(NamesIn(Folder()), (std::vector<std::string>{"out", "target"}));
    }

    // A failure leaves what was at the path, and no temporary file.
    ASSERT_EQ(::mkdir(PathOf("folder").c_str(), 0700), 0);
    // A missing folder fails at creation. A folder at the path is reported as a write failure with
    // EISDIR.
    const struct {
        std::string path;
        int error;
        std::string action;
    } failures[] = {{PathOf("missing/out"), ENOENT, "Cannot create file"},
                    {PathOf("folder"), EISDIR, "Cannot write file"}};
    for (const auto& c : failures) {
        SCOPED_TRACE(c.path);
        try {
            ReplaceFile(c.path, data);
            ADD_FAILURE() << "nothing raised";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), c.error);
            EXPECT_EQ(error.Message(), c.action + " \"" + c.path + "\": " + std::strerror(c.error));
        }
    }
    // The folder and the earlier "out" are untouched, and neither failure leaves a temporary name.
    EXPECT_TRUE(std::filesystem::is_directory(PathOf("folder")));
    EXPECT_EQ(NamesIn(Folder()), (std::vector<std::string>{"folder", "out", "target"}));
}

TEST_F(Files, RenameNewTakesOnlyAFreeNameAndNeverFollowsALink) {
    MakeEveryKindOfName();
    WriteFileBytes(PathOf("whole"), "whole");
    // RenameNew refuses each kind of taken name with EEXIST and leaves "whole" in place for the
    // next try. On success the source name is gone.
    for (const char* name : {"file", "folder", "link", "broken-link"}) {
        SCOPED_TRACE(name);
        errno = 0;
        EXPECT_FALSE(RenameNew(PathOf("whole"), PathOf(name)));
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(ReadFileBytes(PathOf("file")), "mine");
    EXPECT_FALSE(std::filesystem::exists(PathOf("gone")));
    EXPECT_TRUE(RenameNew(PathOf("whole"), PathOf("new")));
    EXPECT_EQ(ReadFileBytes(PathOf("new")), "whole");
    EXPECT_FALSE(std::filesystem::exists(PathOf("whole")));
}

// A temporary file is locked for as long as its writer holds it open: the clean-up leaves it
// alone until then, and takes it once the writer is gone; other names stay.
TEST_F(Files, AnAbandonedTemporaryFileIsRemovedAndALiveOneStays) {
    // Tells RemoveAbandonedTemps which target names are its own; temporaries of "other.mid" fall
    // outside it.
    bool (*const ownsOut)(std::string_view) = [](std::string_view name) { return name == "out.mid"; };
    std::string live, other;
    const THandle writer = FileCreateTemp(PathOf("out.mid"), live);
    ASSERT_NE(writer, InvalidHandle);
    const THandle otherWriter = FileCreateTemp(PathOf("other.mid"), other);
    ASSERT_NE(otherWriter, InvalidHandle);
    EXPECT_TRUE(FileClose(otherWriter));

    // A second open of the live temporary can't take its lock and fails with EWOULDBLOCK, because
    // the writer's handle still holds the lock.
    const THandle cleaner = FileOpenRead(live);
    ASSERT_NE(cleaner, InvalidHandle);
    EXPECT_FALSE(FileLock(cleaner));
    EXPECT_EQ(errno, EWOULDBLOCK);
    EXPECT_TRUE(FileClose(cleaner));
    // While the lock is held, the clean-up keeps the file.
    RemoveAbandonedTemps(Folder(), ownsOut);
    EXPECT_TRUE(std::filesystem::exists(live));

    EXPECT_TRUE(FileClose(writer));
    // Once the writer is closed, the temporary is removed. The closed temporary of "other.mid"
    // stays, because ownsOut rejects its name.
    RemoveAbandonedTemps(Folder(), ownsOut);
    EXPECT_FALSE(std::filesystem::exists(live));
    EXPECT_TRUE(std::filesystem::exists(other));
    // A folder that doesn't exist is no error.
    RemoveAbandonedTemps(PathOf("missing"), ownsOut);  // nothing to do, nothing raised
}

// A file without a name is seen by nobody until it is linked, and linking claims only a
// free name, never following a link there.
TEST_F(Files, AnUnnamedFileTakesOnlyAFreeNameAndOnlyWhenLinked) {
    MakeEveryKindOfName();
    // The umask is set only around the create; the check below expects 0644 under 022.
    const mode_t oldMask = ::umask(022);
    THandle handle = FileCreateUnnamed(Folder());
    ::umask(oldMask);
    // Where the file system can't make unnamed files, the test is skipped rather than failed.
    if (handle == InvalidHandle && errno == EOPNOTSUPP) GTEST_SKIP() << "no unnamed files here";
    ASSERT_NE(handle, InvalidHandle) << std::strerror(errno);
    EXPECT_EQ(FileWrite(handle, "abc", 3), 3);
    const std::vector<std::string> before = NamesIn(Folder());
    // The open unnamed file adds no name: only the four from MakeEveryKindOfName are there.
    EXPECT_EQ(before.size(), 4u);
    for (const char* name : {"file", "folder", "link", "broken-link"}) {
        SCOPED_TRACE(name);
        errno = 0;
        // FileLinkNew refuses each taken name, links included, with EEXIST. The refusals leave the
        // file unnamed and open for another try.
        EXPECT_FALSE(FileLinkNew(handle, PathOf(name)));
        EXPECT_EQ(errno, EEXIST);
    }
    EXPECT_EQ(ReadFileBytes(PathOf("file")), "mine");
    EXPECT_FALSE(std::filesystem::exists(PathOf("gone")));
    EXPECT_EQ(NamesIn(Folder()), before);

    // Linking to a free name succeeds, and the file keeps the mode it was created with.
    EXPECT_TRUE(FileLinkNew(handle, PathOf("new")));
    EXPECT_TRUE(FileClose(handle));
    EXPECT_EQ(ReadFileBytes(PathOf("new")), "abc");
    struct stat info;
    ASSERT_EQ(::stat(PathOf("new").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);

    // One that is closed unnamed leaves nothing.
    handle = FileCreateUnnamed(Folder());
    ASSERT_NE(handle, InvalidHandle);
    EXPECT_EQ(FileWrite(handle, "lost", 4), 4);
    EXPECT_TRUE(FileClose(handle));
    // An unnamed file closed without a link leaves nothing: the five names are the four plus
    // "new".
    EXPECT_EQ(NamesIn(Folder()).size(), 5u);

    // A missing folder gives ENOENT, and a regular file given as the folder gives ENOTDIR.
    for (const auto& [folder, error] : {std::pair{PathOf("missing"), ENOENT}, std::pair{PathOf("file"), ENOTDIR}}) {
        errno = 0;
        EXPECT_EQ(FileCreateUnnamed(folder), InvalidHandle);
        EXPECT_EQ(errno, error) << folder;
    }
}

// An Unnamed writer's file appears at a name whole or not at all; a taken name leaves it
// free to try the next, and the file stays open for reading back what was written.
TEST_F(Files, AnUnnamedWriterNamesItsFileOnlyWhenWhole) {
    MakeEveryKindOfName();
    // 3 * 65536 + 100 bytes of 'd', then a line feed and "last", so the text spans many blocks and
    // ends in a short line.
    const std::string data = std::string(3 * 65536 + 100, 'd') + "\nlast";
    {
        // A writer destroyed without TryLinkNew names nothing.
        TFileWriter dropped(PathOf("out"), TFileWriter::TCreate::Unnamed);
        dropped.Write(data);
    }
    EXPECT_FALSE(std::filesystem::exists(PathOf("out")));
    EXPECT_EQ(NamesIn(Folder()).size(), 4u) << "nothing left of a file that was never named";

    TFileWriter writer(PathOf("out"), TFileWriter::TCreate::Unnamed);
    // The data goes in two writes; until the file is linked, the folder still has four names.
    writer.Write(data.substr(0, 100));
    writer.Write(data.substr(100));
    EXPECT_EQ(NamesIn(Folder()).size(), 4u);
    // A link at the name counts as taken, even one that points nowhere.
    EXPECT_FALSE(writer.TryLinkNew(PathOf("link")));
    EXPECT_FALSE(writer.TryLinkNew(PathOf("broken-link")));
    EXPECT_TRUE(writer.TryLinkNew(PathOf("out")));
    EXPECT_TRUE(ReadFileBytes(PathOf("out")) == data);
    EXPECT_EQ(ReadFileBytes(PathOf("file")), "mine");
    EXPECT_FALSE(std::filesystem::exists(PathOf("gone")));

    TTextFile file;
    file.AssignFile(PathOf("out"));
    // Release hands the still-open descriptor to the reader, which reads from the first byte
    // whatever position writing left it at.
    file.Reset(writer.Release());
    // ReadLn returns the long line whole.
    EXPECT_EQ(file.ReadLn().size(), 3 * 65536 + 100u);
    EXPECT_EQ(file.ReadLn(), "last");
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(NamesIn(Folder()).size(), 5u);

    {
        // A second writer can't take "out" now that it is linked. Its file leaves nothing behind,
        // so the count stays at five.
        TFileWriter other(PathOf("out"), TFileWriter::TCreate::Unnamed);
        other.Write("other");
        EXPECT_FALSE(other.TryLinkNew(PathOf("out")));
    }
    EXPECT_EQ(NamesIn(Folder()).size(), 5u);
}

// ---- Text files ----------------------------------------------------------------------

struct LinesCase {
    std::string text;
    std::vector<std::string> lines;
};

// LF, CR and CR LF each end a line; a line end at the very end gives no empty line.
const std::vector<LinesCase> kLineEndCases = {
    {"", {}},
    {"a", {"a"}},
    {"a\n", {"a"}},
    {"a\r", {"a"}},
    {"a\r\n", {"a"}},
    {"a\nb", {"a", "b"}},
    {"a\rb\r\nc\nd", {"a", "b", "c", "d"}},
    {"a\n\nb", {"a", "", "b"}},
    {"a\r\rb", {"a", "", "b"}},
    {"a\r\n\r\nb\r\n", {"a", "", "b"}},
    {"a\n\rb", {"a", "", "b"}},
    {"\n", {""}},
    {"\n\n", {"", ""}},
    {"\r\n\r", {"", ""}},
    {"a\n\r", {"a", ""}},
    {"\na", {"", "a"}},
    {"1 1 1 1 Note 1 C\xE2\x99\xAF" "3\0x\n\t \n"s, {"1 1 1 1 Note 1 C\xE2\x99\xAF" "3\0x"s, "\t "}},
};

// Reads until Eof, so an empty file gives no lines; Eof still holds after CloseFile.
std::vector<std::string> ReadAllLines(const std::string& path) {
    TTextFile file;
    file.AssignFile(path);
    file.Reset();
    std::vector<std::string> lines;
    while (!file.Eof()) lines.push_back(file.ReadLn());
    file.CloseFile();
    EXPECT_TRUE(file.Eof());
    return lines;
}

TEST_F(Files, TextFileReadsLineByLine) {
    for (const LinesCase& c : kLineEndCases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        // Each case overwrites the same file.
        WriteFileBytes(PathOf("text"), c.text);
        EXPECT_EQ(ReadAllLines(PathOf("text")), c.lines);
    }
}

TEST_F(Files, TextFileReadsAcrossBlockEdges) {
    // The file is read a block at a time: line ends and lines that meet a block's edge.
    const std::size_t block = TTextFile::BlockSize;
    // In x the line end's first byte is the block's last byte; full is exactly one block, and huge
    // spans more than three.
    const std::string x(block - 1, 'x'), full(block, 'f'), huge(3 * block + 5, 'h');
    const std::vector<LinesCase> cases = {
        {x + "\r\n" + std::string(70000, 'y'), {x, std::string(70000, 'y')}},  // CR LF split
        {x + "\r", {x}},                                   // ends in a CR that ends the block
        {x + "\rb", {x, "b"}},                             // a CR at the edge, then a line
        {x + "\r\r\nb", {x, "", "b"}},
        {x + "\n", {x}},                                   // ends in an LF that ends the block
        {x + "\n\nb", {x, "", "b"}},
        {full, {full}},                                    // a line exactly a block long
        {full + "\n", {full}},
        {full + "\r\nb\r", {full, "b"}},
        {"a\n" + full + "\nb", {"a", full, "b"}},
        {huge + "\r\n", {huge}},                            // a line of several blocks
        {"a\r\n" + huge, {"a", huge}},
    };
    for (const LinesCase& c : cases) {
        // The trace shows only the size and the last three bytes, since the texts run to several
        // blocks.
        SCOPED_TRACE(testing::Message() << "case of " << c.text.size() << " bytes ending "
                                        << testing::PrintToString(c.text.substr(c.text.size() - 3)));
        WriteFileBytes(PathOf("large"), c.text);
        const std::vector<std::string> lines = ReadAllLines(PathOf("large"));
        ASSERT_EQ(lines.size(), c.lines.size());
        // Compared line by line: a mismatch would print lines of a block and more.
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i] == c.lines[i]) << "line " << i;
    }
}

// Reading an open file starts at its first byte wherever the writer left off, and reads
// that file whatever has been put at its name since.
TEST_F(Files, TextFileReadsAnOpenFileFromItsFirstByte) {
    for (const LinesCase& c : kLineEndCases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        THandle handle = FileCreate(PathOf("text"));
        ASSERT_NE(handle, InvalidHandle);
        // The write leaves the handle's position at the end of the file.
        ASSERT_EQ(FileWrite(handle, c.text.data(), std::int64_t(c.text.size())), std::int64_t(c.text.size()));
        WriteFileBytes(PathOf("other"), "other\nlines");
        // The name now belongs to another file, yet the reader must still read this handle's file.
        ASSERT_TRUE(RenameFile(PathOf("other"), PathOf("text")));

        TTextFile file;
        file.AssignFile(PathOf("text"));
        // Reset with a handle starts reading at that file's first byte.
        file.Reset(handle);
        std::vector<std::string> lines;
        while (!file.Eof()) lines.push_back(file.ReadLn());
        EXPECT_EQ(lines, c.lines);
    }

    // A descriptor that cannot be read is closed, and named by the assigned path.
    ASSERT_EQ(::mkdir(PathOf("folder").c_str(), 0700), 0);
    // Opening a folder for reading succeeds, and the failure comes at the read with EISDIR.
    // InvalidHandle fails at once with EBADF.
    const std::vector<std::pair<THandle, int>> failures = {{FileOpenRead(PathOf("folder")), EISDIR},
                                                           {InvalidHandle, EBADF}};
    for (const auto& [handle, error] : failures) {
        TTextFile bad;
        bad.AssignFile(PathOf("folder"));
        try {
            bad.Reset(handle);
            ADD_FAILURE() << "nothing raised";
        } catch (const EInOutError& raised) {
            EXPECT_EQ(raised.ErrorCode(), error);
            EXPECT_EQ(raised.Message(), "Cannot read file \"" + PathOf("folder") + "\": " + std::strerror(error));
        }
        // After a failed Reset nothing is open and Eof holds.
        EXPECT_TRUE(bad.Eof());
        if (handle != InvalidHandle) {
            // Reset closed the handle when it failed, so a second close fails.
            EXPECT_FALSE(FileClose(handle)) << "left open";
        }
    }
}

TEST_F(Files, TextFileResetStartsAgainAndRaisesInOutError) {
    WriteFileBytes(PathOf("text"), "one\ntwo");
    TTextFile file;
    // Eof holds before any Reset.
    EXPECT_TRUE(file.Eof());  // nothing opened yet
    file.AssignFile(PathOf("text"));
    file.Reset();
    EXPECT_EQ(file.ReadLn(), "one");
    // A second Reset starts again from the first line.
    file.Reset();
    EXPECT_EQ(file.ReadLn(), "one");
    EXPECT_EQ(file.ReadLn(), "two");
    EXPECT_TRUE(file.Eof());
    EXPECT_EQ(file.ReadLn(), "");  // reading at the end gives nothing and stays there
    EXPECT_TRUE(file.Eof());

    ASSERT_EQ(::mkdir(PathOf("folder").c_str(), 0700), 0);
    const std::vector<std::pair<std::string, int>> failures = {
        {PathOf("missing"), ENOENT}, {PathOf("folder"), EISDIR}};
    for (const auto& [path, error] : failures) {
        SCOPED_TRACE(path);
        TTextFile bad;
        bad.AssignFile(path);
        try {
            bad.Reset();
            ADD_FAILURE() << "nothing raised";
        } catch (const EInOutError& raised) {
            EXPECT_EQ(raised.ErrorCode(), error);
            EXPECT_EQ(raised.Path(), path);
            // Only part of the message is checked: it must hold the system's text for the error.
            EXPECT_NE(raised.Message().find(std::strerror(error)), std::string::npos);
        }
        EXPECT_TRUE(bad.Eof());
    }
}

// ---- Line lists ----------------------------------------------------------------------

TEST(TStrings, AddCountIndexClear) {
    TStrings lines;
    EXPECT_EQ(lines.Count(), 0);
    // Add returns the index of the new line; an empty line counts like any other.
    EXPECT_EQ(lines.Add("first"), 0);
    EXPECT_EQ(lines.Add(""), 1);
    EXPECT_EQ(lines.Add("third"), 2);
    EXPECT_EQ(lines.Count(), 3);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "third");
    // Indexing outside 0..Count()-1 raises, at INT32_MIN as well.
    EXPECT_THROW(lines[3], ERangeError);
    EXPECT_THROW(lines[-1], ERangeError);
    EXPECT_THROW(lines[INT32_MIN], ERangeError);

    lines.Clear();
    EXPECT_EQ(lines.Count(), 0);
    EXPECT_THROW(lines[0], ERangeError);
    // After Clear, indexes start again at 0.
    EXPECT_EQ(lines.Add("again"), 0);
}

TEST(TStrings, ChangeStampGrowsWithEveryChange) {
    TStrings lines;
    std::uint64_t stamp = lines.ChangeStamp();
    // Reports whether the stamp rose since the last check and records the new value, so each check
    // covers only the calls just before it.
    auto changed = [&] {
        bool grew = lines.ChangeStamp() > stamp;
        stamp = lines.ChangeStamp();
        return grew;
    };
    lines.Add("a");
    EXPECT_TRUE(changed());
    lines.SetText("b\nc");
    EXPECT_TRUE(changed());
    lines.Clear();
    EXPECT_TRUE(changed());
    // Clearing a list that is already empty still counts as a change.
    lines.Clear();
    EXPECT_TRUE(changed());
    (void)lines.Text();
    (void)lines.Count();
    // Reading Text and Count leaves the stamp alone.
    EXPECT_FALSE(changed());
}

TEST(TStrings, TextJoinsLinesWithSingleLineFeeds) {
    // Line feeds go only between lines. No lines and one empty line both give "", and a last empty
    // line gives a trailing "\n".
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, ""},
        {{""}, ""},
        {{"", ""}, "\n"},
        {{"a"}, "a"},
        {{"a", "", "b"}, "a\n\nb"},
        {{"a", ""}, "a\n"},
        {{"C\xE2\x99\xAF" "3", "\0"s}, "C\xE2\x99\xAF" "3\n\0"s},
    };
    for (const auto& [added, text] : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        TStrings lines;
        for (const std::string& line : added) lines.Add(line);
        EXPECT_EQ(lines.Text(), text);
    }
}

TEST(TStrings, SetTextSplitsAtEveryLineEnd) {
    for (const LinesCase& c : kLineEndCases) {
        SCOPED_TRACE(testing::PrintToString(c.text));
        TStrings lines;
        lines.Add("old");
        // SetText replaces the whole list: "old" is gone in every case, even for empty text. It
        // splits lines by the same rules as the text reader.
        lines.SetText(c.text);
        EXPECT_EQ(lines.Lines(), c.lines);
    }
}

TEST_F(Files, SaveToFileWritesTheTextAndReadsBack) {
    const std::vector<std::vector<std::string>> lists = {
        {},
        {"1 1 1 1 Note 1 C3 80 0 1 0 0"},
        {"\xEF\xBB\xBF" "a", "", "\xE2\x99\xAF", "last"},  // a BOM of its own stays
        {"", "", "x"},
        // Lines that cross the writer's blocks, one of them longer than a block.
        {std::string(70000, 'x'), "", std::string(65535, 'y'), "z"},
        std::vector<std::string>(5000, "1 1 1 1 Note 1 C3 80 0 1 0 0"),
    };
    for (const std::vector<std::string>& list : lists) {
        SCOPED_TRACE(testing::PrintToString(list).substr(0, 200));
        TStrings lines;
        for (const std::string& line : list) lines.Add(line);
        lines.SaveToFile(PathOf("saved"));
        std::string expected;
        // The expected bytes are the lines joined by single line feeds, with none after the last
        // line.
        for (std::size_t i = 0; i < list.size(); ++i) expected += (i ? "\n" : "") + list[i];
        EXPECT_EQ(ReadFileBytes(PathOf("saved")), expected);
        // Reading back gives the same lines for each list here, since none ends in an empty line.
        EXPECT_EQ(ReadAllLines(PathOf("saved")), list);
    }
    // A last empty line leaves a line end at the very end, which reads back as nothing.
    TStrings trailing;
    trailing.Add("a");
    trailing.Add("");
    trailing.SaveToFile(PathOf("saved"));
    EXPECT_EQ(ReadFileBytes(PathOf("saved")), "a\n");
    EXPECT_EQ(ReadAllLines(PathOf("saved")), std::vector<std::string>{"a"});

    // A missing folder raises EInOutError; a full device raises it with ENOSPC and the path
    // written.
    EXPECT_THROW(trailing.SaveToFile(PathOf("missing/saved")), EInOutError);
    if (::access("/dev/full", W_OK) == 0) {
        try {
            trailing.SaveToFile("/dev/full");
            ADD_FAILURE() << "nothing raised";
        } catch (const EInOutError& error) {
            EXPECT_EQ(error.ErrorCode(), ENOSPC);
            EXPECT_EQ(error.Path(), "/dev/full");
        }
    }

    // Written into a file that takes a new name only once whole, as the conversion saves:
    // no name that is in use is taken.
    auto saveNew = [&](const TStrings& lines) {
        // Each call makes a fresh unnamed file and gives it the name "new" only if that name is
        // free.
        TFileWriter file(PathOf("new"), TFileWriter::TCreate::Unnamed);
        lines.WriteText(file);
        return file.TryLinkNew(PathOf("new"));
    };
    EXPECT_TRUE(saveNew(trailing));
    EXPECT_EQ(ReadFileBytes(PathOf("new")), "a\n");
    TStrings other;
    other.Add("b");
    // The second save finds "new" taken and returns false, leaving the first save's bytes in
    // place.
    EXPECT_FALSE(saveNew(other));
    EXPECT_EQ(ReadFileBytes(PathOf("new")), "a\n");
}

}  // namespace
