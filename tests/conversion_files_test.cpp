// The files of conversions that run in programs of their own: several at one moment on one
// Desktop, a disk that fills up during the MIDI write, a name taken or a link put in the way
// while a conversion runs. Each conversion runs in convert_once; file_fault_shim, preloaded,
// plays the disk and the other programs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "convert/conversion.h"
#include "tests/support/headless_window.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A paste of count notes, one a sixteenth, on pitches that tell the pastes apart.
std::string PasteOf(int count, int firstOctave) {
    static const char* const names[] = {"C", "D", "E", "F", "G", "A", "B"};
    std::string text;
    for (int i = 0; i < count; ++i) {
        int sixteenth = i;
        text += std::to_string(sixteenth / 16 + 1) + " " + std::to_string(sixteenth / 4 % 4 + 1) +
                " " + std::to_string(sixteenth % 4 + 1) + " 0 Note 1 " + names[i % 7] +
                std::to_string(firstOctave + i / 7 % 2) + " 80 0 0 1 0\n";
    }
    return text;
}

// What one conversion of a paste gives when nothing gets in its way.
struct TResult {
    std::string midi;    // the bytes at the output path
    std::string status;  // the status text
    int scoreLines = 0;
};

TResult ConvertHere(const std::string& paste) {
    TempHome home;
    THeadlessWindow window;
    window.Convert(paste);
    return {ReadFileBytes(Conversion().FileName), window.StatusBar.SimpleText(),
            window.MemoMusicXml.Lines.Count()};
}

// What convert_once printed: each key with its values, in order.
using TOutput = std::map<std::string, std::vector<std::string>>;

TOutput ParseOutput(const std::string& text) {
    TOutput output;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        const std::size_t space = line.find(' ');
        output[line.substr(0, space)].push_back(space == std::string::npos ? "" : line.substr(space + 1));
        start = end + 1;
    }
    return output;
}

std::string Single(const TOutput& output, const std::string& key) {
    auto it = output.find(key);
    return it == output.end() || it->second.size() != 1 ? "<" + key + " missing>" : it->second[0];
}

// Conversions started in programs of their own, held at a gate until Release() so that
// they begin together; HOME and the rest of the environment are this process's.
class TConversionRun {
public:
    explicit TConversionRun(std::map<std::string, std::string> settings = {}) {
        for (char** entry = environ; *entry; ++entry) {
            std::string text = *entry;
            std::string name = text.substr(0, text.find('='));
            if (!settings.count(name)) env_.push_back(text);
        }
        for (const auto& [name, value] : settings) env_.push_back(name + "=" + value);
        if (::pipe2(gate_, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    }

    ~TConversionRun() {
        Release();
        for (Child& child : children_) Finish(child);
        ::close(gate_[0]);
    }

    void Start(const std::string& pasteFile) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, gate_[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        std::string program = STAFFWRIGHT_CONVERT_ONCE;
        std::vector<char*> argv = {program.data(), const_cast<char*>(pasteFile.c_str()), nullptr};
        std::vector<char*> envp;
        for (std::string& entry : env_) envp.push_back(entry.data());
        envp.push_back(nullptr);
        pid_t pid;
        int failed = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (failed) {
            ::close(out[0]);
            throw std::runtime_error("posix_spawn failed");
        }
        children_.push_back({pid, out[0]});
    }

    // Opens the gate: every conversion started so far begins.
    void Release() {
        if (gate_[1] >= 0) ::close(gate_[1]);
        gate_[1] = -1;
    }

    // What each conversion printed, in the order they were started.
    std::vector<TOutput> Outputs() {
        Release();
        std::vector<TOutput> outputs;
        for (Child& child : children_) outputs.push_back(ParseOutput(Finish(child)));
        return outputs;
    }

private:
    struct Child {
        pid_t pid;
        int out;
    };

    static std::string Finish(Child& child) {
        std::string text;
        if (child.out < 0) return text;
        char block[4096];
        for (ssize_t got; (got = ::read(child.out, block, sizeof block)) != 0;) {
            if (got > 0) text.append(block, static_cast<std::size_t>(got));
            else if (errno != EINTR) break;
        }
        ::close(child.out);
        child.out = -1;
        int status = 0;
        ::waitpid(child.pid, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += "exit failed\n";
        return text;
    }

    std::vector<std::string> env_;
    int gate_[2] = {-1, -1};
    std::vector<Child> children_;
};

// The file fault library preloaded, watching the Desktop, with its settings.
std::map<std::string, std::string> ShimSettings(const TempHome& home,
                                                std::map<std::string, std::string> settings) {
    const char* preload = std::getenv("LD_PRELOAD");
    const char* asan = std::getenv("ASAN_OPTIONS");
    settings["LD_PRELOAD"] = std::string(STAFFWRIGHT_FILE_FAULT_SHIM) + (preload ? std::string(":") + preload : "");
    // The library comes ahead of the sanitizer runtime, which would otherwise refuse to run.
    settings["ASAN_OPTIONS"] = (asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
    settings["STAFFWRIGHT_SHIM_DIR"] = home.Desktop();
    return settings;
}

std::set<std::string> DesktopNames(const TempHome& home) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(home.Desktop()))
        names.insert(entry.path().filename().string());
    return names;
}

std::string NameOf(int number) { return "Staffwright.Clipboard-" + std::to_string(number) + ".mid"; }

// The two ways a new file is made: without a name until it is whole, or, where the file
// system makes no unnamed files, under a hidden temporary name.
struct TWay {
    const char* name;
    bool hidden;
    std::map<std::string, std::string> With(std::map<std::string, std::string> settings) const {
        if (hidden) settings["STAFFWRIGHT_SHIM_NO_TMPFILE"] = "1";
        return settings;
    }
};
const TWay kWays[] = {{"unnamed file", false}, {"hidden temporary name", true}};

// True when the folder's file system makes files without a name.
bool MakesUnnamedFiles(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

bool IsHiddenTemporary(const std::string& name) { return name.starts_with("." + NameOf(1) + "."); }

// A paste of several of the writer's 64 KiB blocks whose notes all lie before step 10,000,
// so that it is saved in many writes and a MIDI file follows: 10,000 notes on 3,000
// sixteenths.
std::string LargePaste() {
    static const char* const names[] = {"C", "D", "E", "F", "G", "A", "B"};
    std::string text;
    for (int i = 0; i < 10000; ++i) {
        const int sixteenth = i % 3000;
        text += std::to_string(sixteenth / 16 + 1) + " " + std::to_string(sixteenth / 4 % 4 + 1) + " " +
                std::to_string(sixteenth % 4 + 1) + " 0 Note 1 " + names[i % 7] + "3 80 0 0 1 0\n";
    }
    return text;
}

// The events that file_fault_shim counted: (kind, name), numbered from 1.
std::vector<std::pair<std::string, std::string>> ShimEvents(const TOutput& output) {
    std::vector<std::pair<std::string, std::string>> events;
    auto it = output.find("shim:");
    if (it == output.end()) return events;
    for (const std::string& note : it->second) {
        std::istringstream words(note);
        std::string word, number, kind, name;
        if (words >> word >> number >> kind >> name && word == "event") events.emplace_back(kind, name);
    }
    return events;
}

TEST(ConversionFiles, SimultaneousConversionsEachTakeTheirOwnNumber) {
    constexpr int kRounds = 50;
    // An empty paste, a single note, and two larger ones that take longer to read back.
    const std::vector<std::string> pastes = {"", PasteOf(1, 3), PasteOf(300, 4), PasteOf(3000, 2)};
    std::vector<TResult> expected;
    for (const std::string& paste : pastes) expected.push_back(ConvertHere(paste));
    ASSERT_EQ(expected[0].status, "No notes were found");
    ASSERT_EQ(expected[3].status, "3000 notes were found");

    int conversions = 0, collisions = 0;
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TempHome home;
        std::vector<std::string> pasteFiles;
        for (std::size_t k = 0; k < pastes.size(); ++k) {
            pasteFiles.push_back(home.Home() + "/paste-" + std::to_string(k));
            WriteFileBytes(pasteFiles.back(), pastes[k]);
        }
        TConversionRun run;
        for (const std::string& file : pasteFiles) run.Start(file);
        const std::vector<TOutput> outputs = run.Outputs();

        std::set<std::string> paths;
        for (std::size_t k = 0; k < outputs.size(); ++k) {
            SCOPED_TRACE("paste " + std::to_string(k));
            ++conversions;
            const std::string path = Single(outputs[k], "file");
            if (!paths.insert(path).second) ++collisions;
            EXPECT_EQ(Single(outputs[k], "status"), expected[k].status);
            EXPECT_EQ(Single(outputs[k], "score"), std::to_string(expected[k].scoreLines));
            EXPECT_FALSE(outputs[k].count("report") || outputs[k].count("error"));
            EXPECT_TRUE(ReadFileBytes(path) == expected[k].midi) << path << " holds another file";
        }
        // The first free numbers from 1, one each, and nothing else left on the Desktop.
        EXPECT_EQ(DesktopNames(home), (std::set<std::string>{NameOf(1), NameOf(2), NameOf(3), NameOf(4)}));
        if (HasFailure()) break;
    }
    std::printf("[ figures  ] %d conversions in %d rounds of %zu at once, %d collisions\n",
                conversions, kRounds, pastes.size(), collisions);
    ::testing::Test::RecordProperty("conversions", conversions);
    ::testing::Test::RecordProperty("collisions", collisions);
    EXPECT_EQ(collisions, 0);
}

TEST(ConversionFiles, ANameTakenAfterItWasCheckedCountsAsTaken) {
    const std::string paste = PasteOf(5, 3);
    const TResult expected = ConvertHere(paste);
    for (const TWay& way : kWays) {
        SCOPED_TRACE(way.name);
        TempHome home;
        WriteFileBytes(home.Home() + "/paste", paste);
        TConversionRun run(ShimSettings(home, way.With({{"STAFFWRIGHT_SHIM_CLAIM", "1"}})));
        run.Start(home.Home() + "/paste");
        const TOutput output = run.Outputs()[0];

        EXPECT_EQ(Single(output, "shim:"), "name claimed");
        EXPECT_EQ(Single(output, "file"), home.OutputPath(2));
        EXPECT_EQ(Single(output, "status"), expected.status);
        EXPECT_EQ(ReadFileBytes(home.OutputPath(1)), "taken");
        EXPECT_TRUE(ReadFileBytes(home.OutputPath(2)) == expected.midi);
        EXPECT_EQ(DesktopNames(home), (std::set<std::string>{NameOf(1), NameOf(2)}));
    }
}

TEST(ConversionFiles, ADiskThatFillsDuringTheMidiWriteLeavesTheSavedPaste) {
    const std::string paste = PasteOf(40, 3);
    const TResult expected = ConvertHere(paste);
    // A paste with LF line ends is saved as it came.
    const std::string& saved = paste;
    // Bytes of the MIDI file that still fit: none, the header chunk, part of the track,
    // all but the last.
    for (const TWay& way : kWays)
    for (std::size_t fits : {std::size_t{0}, std::size_t{14}, std::size_t{50}, expected.midi.size() - 1}) {
        SCOPED_TRACE(std::string(way.name) + ", MIDI bytes that fit: " + std::to_string(fits));
        TempHome home;
        WriteFileBytes(home.Home() + "/paste", paste);
        TConversionRun run(ShimSettings(home, way.With({{"STAFFWRIGHT_SHIM_SPACE", std::to_string(saved.size() + fits)}})));
        run.Start(home.Home() + "/paste");
        const TOutput output = run.Outputs()[0];

        const std::string path = home.OutputPath(1);
        EXPECT_EQ(Single(output, "file"), path);
        EXPECT_EQ(Single(output, "status"), "MIDI file not written: " + path + ": No space left on device");
        EXPECT_EQ(output.count("error"), 0u);
        EXPECT_EQ(Single(output, "score"), std::to_string(expected.scoreLines));
        EXPECT_EQ(ReadFileBytes(path), saved);
        EXPECT_EQ(DesktopNames(home), std::set<std::string>{NameOf(1)}) << "no temporary file left";
    }
}

TEST(ConversionFiles, ALinkPutAtThePathIsReplacedNotWrittenThrough) {
    TempHome home;
    const std::string paste = PasteOf(12, 3);
    const TResult expected = ConvertHere(paste);
    const std::string victim = home.Home() + "/the user's own file";
    WriteFileBytes(victim, "keep me");
    WriteFileBytes(home.Home() + "/paste", paste);

    const std::string path = home.OutputPath(1);
    TConversionRun run(ShimSettings(
        home, {{"STAFFWRIGHT_SHIM_LINK_AT", path}, {"STAFFWRIGHT_SHIM_LINK_TO", victim}}));
    run.Start(home.Home() + "/paste");
    const TOutput output = run.Outputs()[0];

    ASSERT_EQ(output.count("shim:"), 1u) << "the link was not put in place";
    EXPECT_EQ(ReadFileBytes(victim), "keep me");
    EXPECT_EQ(Single(output, "status"), expected.status);
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_TRUE(ReadFileBytes(path) == expected.midi);
    EXPECT_EQ(DesktopNames(home), std::set<std::string>{NameOf(1)});
}

// A conversion killed at any moment of the save or of the MIDI write: before each write to
// the Desktop, each naming and the rename, one after another. The name then holds nothing,
// the whole paste or the whole MIDI file, never a part; a hidden temporary file stays only
// where the file system makes no unnamed files, or when the kill falls between the MIDI
// file's hidden name and its rename.
TEST(ConversionFiles, AKillAtAnyMomentLeavesNothingTheWholePasteOrTheWholeMidiFile) {
    const std::string paste = LargePaste();
    const TResult expected = ConvertHere(paste);
    ASSERT_EQ(expected.status, "10000 notes were found");
    ASSERT_TRUE(expected.midi.starts_with("MThd"));

    std::map<std::string, int> left;  // what the kills left, by kind
    int runs = 0;
    for (const TWay& way : kWays) {
        SCOPED_TRACE(way.name);
        TempHome traced;
        WriteFileBytes(traced.Home() + "/paste", paste);
        const bool hiddenFiles = way.hidden || !MakesUnnamedFiles(traced.Desktop());
        TConversionRun tracing(ShimSettings(traced, way.With({{"STAFFWRIGHT_SHIM_TRACE", "1"}})));
        tracing.Start(traced.Home() + "/paste");
        const TOutput output = tracing.Outputs()[0];
        ASSERT_EQ(Single(output, "status"), expected.status);
        ASSERT_TRUE(ReadFileBytes(traced.OutputPath(1)) == expected.midi);

        // The save's writes, its naming, the MIDI write and the rename, in this order.
        const auto events = ShimEvents(output);
        const auto naming = std::find_if(events.begin(), events.end(), [](const auto& event) {
            return event.first != "write" && event.second == NameOf(1);
        });
        ASSERT_NE(naming, events.end());
        const int named = static_cast<int>(naming - events.begin()) + 1;
        ASSERT_GE(named, 5) << "the paste is saved in several writes";
        ASSERT_EQ(events.back(), std::make_pair(std::string("rename"), NameOf(1)));
        const int renamed = static_cast<int>(events.size());

        for (int k = 1; k <= renamed; ++k) {
            SCOPED_TRACE("killed before event " + std::to_string(k) + ", " + events[k - 1].first);
            TempHome home;
            WriteFileBytes(home.Home() + "/paste", paste);
            TConversionRun run(ShimSettings(home, way.With({{"STAFFWRIGHT_SHIM_KILL_AT", std::to_string(k)}})));
            run.Start(home.Home() + "/paste");
            EXPECT_EQ(run.Outputs()[0].count("exit"), 1u) << "not killed";
            ++runs;

            const std::string path = home.OutputPath(1);
            const std::string kind = !fs::exists(path)                     ? "nothing"
                                     : ReadFileBytes(path) == paste         ? "the whole paste"
                                     : ReadFileBytes(path) == expected.midi ? "the whole MIDI file"
                                                                            : "a part";
            ++left[kind];
            EXPECT_EQ(kind, k <= named ? "nothing" : "the whole paste");
            for (const std::string& name : DesktopNames(home)) {
                if (name == NameOf(1)) continue;
                EXPECT_TRUE(IsHiddenTemporary(name)) << name;
                EXPECT_TRUE(hiddenFiles || k == renamed) << name << " left";
                ++left["a hidden temporary file (" + std::string(way.name) + ")"];
            }
        }
    }
    std::printf("[ figures  ] %d runs killed during the save or the MIDI write:", runs);
    for (const auto& [kind, count] : left) std::printf(" %d left %s;", count, kind.c_str());
    std::printf("\n");
    EXPECT_EQ(left.count("a part"), 0u);
}

// Someone puts another notes file at the name right after the save named it: the
// conversion still reads its own paste, through the file it wrote, and leaves the other
// file as it was.
TEST(ConversionFiles, TheReadBackReadsTheSavedFileNotWhatIsPutAtTheName) {
    const std::string paste = PasteOf(12, 3);
    const std::string other = PasteOf(30, 5);
    const TResult expected = ConvertHere(paste);
    ASSERT_NE(expected.midi, ConvertHere(other).midi);
    for (const TWay& way : kWays)
    for (bool symbolic : {false, true}) {
        SCOPED_TRACE(std::string(way.name) + (symbolic ? ", a symbolic link" : ", a second name"));
        TempHome home;
        const std::string otherFile = home.Home() + "/other notes";
        WriteFileBytes(otherFile, other);
        WriteFileBytes(home.Home() + "/paste", paste);
        auto settings = way.With({{"STAFFWRIGHT_SHIM_SWAP", otherFile}});
        if (symbolic) settings["STAFFWRIGHT_SHIM_SWAP_SYMLINK"] = "1";
        TConversionRun run(ShimSettings(home, settings));
        run.Start(home.Home() + "/paste");
        const TOutput output = run.Outputs()[0];

        ASSERT_EQ(Single(output, "shim:"), "name swapped");
        EXPECT_EQ(Single(output, "status"), expected.status);
        EXPECT_EQ(Single(output, "score"), std::to_string(expected.scoreLines));
        EXPECT_TRUE(ReadFileBytes(home.OutputPath(1)) == expected.midi);
        EXPECT_FALSE(fs::is_symlink(home.OutputPath(1)));
        EXPECT_EQ(ReadFileBytes(otherFile), other);
        EXPECT_EQ(DesktopNames(home), std::set<std::string>{NameOf(1)});
    }
}

TEST(ConversionFiles, ASavedFileThatCannotBeReadBackStopsTheConversion) {
    TempHome home;
    const std::string paste = PasteOf(3, 3);
    WriteFileBytes(home.Home() + "/paste", paste);
    TConversionRun run(ShimSettings(home, {{"STAFFWRIGHT_SHIM_READ_FAIL", "1"}}));
    run.Start(home.Home() + "/paste");
    const TOutput output = run.Outputs()[0];

    const std::string path = home.OutputPath(1);
    EXPECT_EQ(Single(output, "error"), "Cannot read file \"" + path + "\": Input/output error");
    EXPECT_EQ(Single(output, "status"), "");
    EXPECT_EQ(ReadFileBytes(path), paste);
    EXPECT_EQ(DesktopNames(home), std::set<std::string>{NameOf(1)});
}

}  // namespace
