// The files of conversions that run in programs of their own: several at one moment on one
// Desktop, a disk that fills up during the MIDI write, a name taken or a link put in the way
// while a conversion runs. Each conversion runs in convert_once; file_fault_shim, preloaded,
// plays the disk and the other programs.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <spawn.h>
#include <string>
#include <sys/file.h>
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

// A FAT file system in an image, mounted through FUSE (fusefat) for the scope: a Desktop
// with neither unnamed files nor hard links, nor a rename that refuses to replace. Where it
// cannot be had, Reason() says why.
class TFatMount {
public:
    TFatMount() {
        const std::string image = dir_.Path() + "/fat.img";
        const CommandResult made = RunCommand(
            "command -v fusefat && command -v mkfs.vfat && command -v fusermount && truncate -s 64M '" + image +
            "' && mkfs.vfat -F 32 '" + image + "' && mkdir '" + Path() + "' && fusefat -o rw+ '" + image +
            "' '" + Path() + "'");
        if (made.exitCode != 0) {
            reason_ = "cannot mount a FAT image with fusefat (the packages fusefat and dosfstools, and "
                      "/dev/fuse, are needed): " + made.output;
            return;
        }
        mounted_ = true;
        struct stat outside, inside;
        if (::stat(dir_.Path().c_str(), &outside) != 0 || ::stat(Path().c_str(), &inside) != 0 ||
            outside.st_dev == inside.st_dev)
            reason_ = "fusefat did not mount the FAT image at " + Path();
    }
    ~TFatMount() {
        if (mounted_) RunCommand("fusermount -u '" + Path() + "' || fusermount -u -z '" + Path() + "'");
    }
    std::string Path() const { return dir_.Path() + "/fat"; }
    // Empty when the mount is there.
    const std::string& Reason() const { return reason_; }

private:
    TempDir dir_;
    bool mounted_ = false;
    std::string reason_;
};

// The ways a Desktop takes a new file, as its file system allows: without a name until it is
// whole; under a hidden temporary name that a link names; moved by a rename that refuses to
// replace (as a FAT driver of the system allows); or, where even that is refused (FAT
// through FUSE), on an empty file that claims the name first.
struct TWay {
    const char* name;
    bool unnamedFiles;
    bool hardLinks;
    bool renameNoReplace;
    bool fat = false;  // a real FAT Desktop: the shim plays only the other programs and the kill
    std::map<std::string, std::string> With(std::map<std::string, std::string> settings) const {
        if (fat) return settings;
        if (!unnamedFiles) settings["STAFFWRIGHT_SHIM_NO_TMPFILE"] = "1";
        if (!hardLinks) settings["STAFFWRIGHT_SHIM_NO_LINKS"] = "1";
        if (!renameNoReplace) settings["STAFFWRIGHT_SHIM_NO_NOREPLACE"] = "1";
        return settings;
    }
};
const TWay kWays[] = {
    {"unnamed file", true, true, true},
    {"hidden temporary name", false, true, true},
    {"no hard links", false, false, true},
    {"no hard links nor rename without replacing", false, false, false},
};
const TWay kFatWay = {"FAT through fusefat", false, false, false, true};

// A fresh HOME for one run of a way: on the FAT image for the FAT way.
class TWayHome {
public:
    TWayHome(const TWay& way, const TFatMount& fat)
        : tmp_(way.fat ? std::make_unique<ScopedEnv>("TMPDIR", fat.Path()) : nullptr) {}
    const TempHome& operator*() const { return home_; }
    const TempHome* operator->() const { return &home_; }

private:
    std::unique_ptr<ScopedEnv> tmp_;  // the temporary folder while home_ is made
    TempHome home_;
};

// One click on home's Desktop of the way, in a run of its own with the shim's further
// settings: what the run printed.
TOutput ClickOn(const TempHome& home, const TWay& way, const std::string& paste,
                std::map<std::string, std::string> settings) {
    WriteFileBytes(home.Home() + "/paste", paste);
    TConversionRun run(ShimSettings(home, way.With(std::move(settings))));
    run.Start(home.Home() + "/paste");
    return run.Outputs()[0];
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
        const TOutput output = ClickOn(home, way, paste, {{"STAFFWRIGHT_SHIM_CLAIM", "1"}});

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
        const TOutput output = ClickOn(home, way, paste, {{"STAFFWRIGHT_SHIM_SPACE", std::to_string(saved.size() + fits)}});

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

// The ways to try here: the four that the shim plays, and a real FAT Desktop where one can
// be mounted.
std::vector<TWay> WaysHere(const TFatMount& fat) {
    std::vector<TWay> ways(std::begin(kWays), std::end(kWays));
    if (fat.Reason().empty())
        ways.push_back(kFatWay);
    else
        std::printf("[ skipped  ] the FAT Desktop: %s\n", fat.Reason().c_str());
    return ways;
}

int HiddenTemporaries(const TempHome& home) {
    const std::set<std::string> names = DesktopNames(home);
    return static_cast<int>(std::count_if(names.begin(), names.end(), IsHiddenTemporary));
}

// What is at the output name, against the paste and its MIDI file.
std::string HeldAt(const std::string& path, const std::string& paste, const std::string& midi) {
    if (!fs::exists(path)) return "nothing";
    const std::string bytes = ReadFileBytes(path);
    return bytes.empty() ? "an empty file" : bytes == paste ? "the whole paste" : bytes == midi ? "the whole MIDI file" : "a part";
}

// What the output name holds once the first done of a click's events have happened on a
// Desktop of the way: a naming there that the file system takes gives it the paste, and the
// next one the MIDI file; a creation there claims it empty.
std::string HeldAfter(const std::vector<std::pair<std::string, std::string>>& events, int done, const TWay& way) {
    std::string held = "nothing";
    for (int i = 0; i < done; ++i) {
        const auto& [kind, name] = events[static_cast<std::size_t>(i)];
        if (name != NameOf(1)) continue;
        const bool named = kind == "rename" || (kind == "renameat2" && way.renameNoReplace) ||
                           ((kind == "link" || kind == "linkat") && way.hardLinks);
        if (kind == "create")
            held = "an empty file";
        else if (named)
            held = held == "the whole paste" ? "the whole MIDI file" : "the whole paste";
    }
    return held;
}

// A conversion killed at any moment of the save or of the MIDI write: before each file call
// on the Desktop in turn (each creation, write, fsync and naming). The name then holds
// nothing, the whole paste or the whole MIDI file, never a part; where the file system can
// neither link nor rename without replacing, also the empty file that claims the name in
// the instant before the paste replaces it. A hidden temporary file stays where the file
// system makes no unnamed files, or when the kill falls between the MIDI file's hidden name
// and its rename; the next click removes every one of them, and leaves the name as it was.
TEST(ConversionFiles, AKillAtAnyFileCallLeavesNoPartOfAFileAndTheNextClickRemovesItsTemporaries) {
    const std::string paste = LargePaste();
    const TResult expected = ConvertHere(paste);
    ASSERT_EQ(expected.status, "10000 notes were found");
    ASSERT_TRUE(expected.midi.starts_with("MThd"));
    const TFatMount fat;

    std::map<std::string, std::map<std::string, int>> left;  // by way: what the kills left
    for (const TWay& way : WaysHere(fat)) {
        SCOPED_TRACE(way.name);
        TWayHome traced(way, fat);
        const TOutput output = ClickOn(*traced, way, paste, {{"STAFFWRIGHT_SHIM_TRACE", "1"}});
        ASSERT_EQ(Single(output, "status"), expected.status);
        ASSERT_TRUE(ReadFileBytes(traced->OutputPath(1)) == expected.midi);
        const auto events = ShimEvents(output);
        const auto firstAtName = std::find_if(events.begin(), events.end(),
                                              [](const auto& event) { return event.second == NameOf(1); });
        ASSERT_GE(std::count_if(events.begin(), firstAtName, [](const auto& event) { return event.first == "write"; }), 5)
            << "the paste is saved in several writes";

        std::map<std::string, int>& kinds = left[way.name];
        for (int k = 1; k <= static_cast<int>(events.size()); ++k) {
            const auto& event = events[static_cast<std::size_t>(k - 1)];
            SCOPED_TRACE("killed before event " + std::to_string(k) + ", " + event.first + " " + event.second);
            TWayHome home(way, fat);
            const TOutput killed = ClickOn(*home, way, paste, {{"STAFFWRIGHT_SHIM_KILL_AT", std::to_string(k)}});
            EXPECT_EQ(killed.count("exit"), 1u) << "not killed";

            const std::string path = home->OutputPath(1);
            const std::string held = HeldAt(path, paste, expected.midi);
            EXPECT_EQ(held, HeldAfter(events, k - 1, way));
            ++kinds[held];
            const int hidden = HiddenTemporaries(*home);
            kinds["hidden temporary files"] += hidden;
            EXPECT_TRUE(hidden == 0 || !way.unnamedFiles || event == std::make_pair(std::string("rename"), NameOf(1)))
                << hidden << " hidden temporary files left";
            for (const std::string& name : DesktopNames(*home))
                EXPECT_TRUE(name == NameOf(1) || IsHiddenTemporary(name)) << name;

            THeadlessWindow next;
            next.Convert(PasteOf(3, 3));
            EXPECT_EQ(Conversion().FileName, home->OutputPath(held == "nothing" ? 1 : 2));
            EXPECT_EQ(HiddenTemporaries(*home), 0) << "left after the next click";
            kinds["hidden temporary files after the next click"] += HiddenTemporaries(*home);
            if (held != "nothing") {
                EXPECT_EQ(HeldAt(path, paste, expected.midi), held);
            }
        }
    }
    for (const auto& [way, kinds] : left) {
        std::printf("[ figures  ] %s, killed before each file call:", way.c_str());
        for (const auto& [kind, count] : kinds) std::printf(" %s %d;", kind.c_str(), count);
        std::printf("\n");
        EXPECT_EQ(kinds.count("a part"), 0u);
    }
}

// One click on a Desktop of each way, its file calls there in order (writes left out): each
// file made durable before it takes the name, by the first way of naming that the file
// system takes, and the folder synced after the paste is named and after the MIDI file is
// renamed onto it. The click reads the paste back, converts it and writes its MIDI file.
TEST(ConversionFiles, EachWayNamesOnlyADurableFileAndSyncsTheFolderAfterEachName) {
    const std::string paste = PasteOf(40, 3);
    const TResult expected = ConvertHere(paste);
    // Event names by class: N the output name, . a hidden temporary, # a file without a name.
    const std::vector<std::string> midiFromHidden = {"create .", "fsync .", "rename N", "fsync-folder Desktop"};
    const std::vector<std::string> claimedEmpty = {"create .", "fsync .", "link N", "renameat2 N", "create N",
                                                   "rename N", "fsync-folder Desktop"};
    const std::map<std::string, std::vector<std::string>> calls = {
        {"unnamed file",
         {"fsync #", "linkat N", "fsync-folder Desktop", "fsync #", "linkat .", "rename N", "fsync-folder Desktop"}},
        {"hidden temporary name", {"create .", "fsync .", "link N", "fsync-folder Desktop"}},
        {"no hard links", {"create .", "fsync .", "link N", "renameat2 N", "fsync-folder Desktop"}},
        {"no hard links nor rename without replacing", claimedEmpty},
        {"FAT through fusefat", claimedEmpty},
    };
    const TFatMount fat;
    for (const TWay& way : WaysHere(fat)) {
        SCOPED_TRACE(way.name);
        TWayHome home(way, fat);
        const TOutput output = ClickOn(*home, way, paste, {{"STAFFWRIGHT_SHIM_TRACE", "1"}});

        EXPECT_EQ(Single(output, "status"), expected.status);
        EXPECT_EQ(Single(output, "score"), std::to_string(expected.scoreLines));
        EXPECT_EQ(output.count("report") + output.count("error"), 0u);
        const std::string path = home->OutputPath(1);
        EXPECT_TRUE(ReadFileBytes(path) == expected.midi);
        EXPECT_FALSE(MidiCsv(path).empty());
        EXPECT_EQ(DesktopNames(*home), std::set<std::string>{NameOf(1)});

        std::vector<std::string> seen;
        for (const auto& [kind, name] : ShimEvents(output)) {
            if (kind == "write") continue;
            const std::string named = name == NameOf(1)         ? "N"
                                      : IsHiddenTemporary(name) ? "."
                                      : name.starts_with("#")   ? "#"
                                                                : name;
            seen.push_back(kind + " " + named);
        }
        std::vector<std::string> wanted = calls.at(way.name);
        if (!way.unnamedFiles) wanted.insert(wanted.end(), midiFromHidden.begin(), midiFromHidden.end());
        EXPECT_EQ(seen, wanted);
    }
}

// A Desktop on FAT (a USB stick, an SD card) has neither unnamed files nor hard links: each
// click still saves its paste, reads it back and converts it, and puts its MIDI file there.
TEST(ConversionFiles, ADesktopOnFatTakesThePasteAndTheMidiFile) {
    const TFatMount fat;
    if (!fat.Reason().empty()) GTEST_SKIP() << "no FAT Desktop here: " << fat.Reason();
    const std::string paste = PasteOf(40, 3);
    const std::string beyondMidi = "300 4 1 0 Note 1 C3 80 0 0 1 0\n";  // starts past step 10,000
    const TResult expected = ConvertHere(paste);
    TWayHome home(kFatWay, fat);

    THeadlessWindow window;
    window.Convert(paste);
    EXPECT_EQ(window.StatusBar.SimpleText(), expected.status);
    EXPECT_EQ(window.MemoMusicXml.Lines.Count(), expected.scoreLines);
    EXPECT_TRUE(ReadFileBytes(home->OutputPath(1)) == expected.midi);
    EXPECT_FALSE(MidiCsv(home->OutputPath(1)).empty());

    window.Convert(beyondMidi);
    EXPECT_EQ(window.StatusBar.SimpleText(), "1 notes were found");
    EXPECT_EQ(ReadFileBytes(home->OutputPath(2)), beyondMidi);
    EXPECT_EQ(DesktopNames(*home), (std::set<std::string>{NameOf(1), NameOf(2)}));
}

// A folder that cannot be synced (the file system refuses) is no error; a disk that reports
// that the name may not have reached it is, and the paste then stays at the name.
TEST(ConversionFiles, AFolderThatRefusesFsyncIsNoErrorButADiskThatFailsIs) {
    const std::string paste = PasteOf(7, 3);
    const TResult expected = ConvertHere(paste);
    for (const TWay& way : kWays)
    for (int error : {EINVAL, EROFS, EIO}) {
        SCOPED_TRACE(std::string(way.name) + ", " + std::strerror(error));
        TempHome home;
        const TOutput output = ClickOn(home, way, paste, {{"STAFFWRIGHT_SHIM_FOLDER_FSYNC_ERROR", std::to_string(error)}});

        const std::string path = home.OutputPath(1);
        if (error == EIO) {
            EXPECT_EQ(Single(output, "error"), "Cannot write file \"" + path + "\": Input/output error");
            EXPECT_EQ(ReadFileBytes(path), paste);
        } else {
            EXPECT_EQ(output.count("error"), 0u);
            EXPECT_EQ(Single(output, "status"), expected.status);
            EXPECT_TRUE(ReadFileBytes(path) == expected.midi);
        }
        EXPECT_EQ(DesktopNames(home), std::set<std::string>{NameOf(1)});
    }
}

// A click removes the hidden temporary files of its own names whose writer is gone, and only
// those: one whose lock another program holds stays until it lets go; other names, a link
// (and what it points to), a folder and a FIFO stay, and none of them holds the click up.
TEST(ConversionFiles, AClickRemovesOnlyTheUnlockedTemporariesOfItsOwnNames) {
    enum TKind { File, Locked, Link, Folder, Fifo };
    struct TEntry {
        const char* name;
        TKind kind;
        bool removed;
    };
    const TEntry entries[] = {
        {".Staffwright.Clipboard-1.mid.0123abcd", File, true},
        {".Staffwright.Clipboard-12.mid.ffffffff", File, true},
        {".Staffwright.Clipboard-2.mid.89abcdef", Locked, false},
        {".Staffwright.Clipboard-3.mid.0123abc", File, false},
        {".Staffwright.Clipboard-3.mid.0123abcde", File, false},
        {".Staffwright.Clipboard-3.mid.0123ABCD", File, false},
        {".Staffwright.Clipboard-x.mid.0123abcd", File, false},
        {".Staffwright.Clipboard-.mid.0123abcd", File, false},
        {".Staffwright.Clipboard-3.midi.0123abcd", File, false},
        {"Staffwright.Clipboard-3.mid.0123abcd", File, false},
        {".notes.txt.0123abcd", File, false},
        {".Staffwright.Clipboard-4.mid.0123abcd", Link, false},
        {".Staffwright.Clipboard-5.mid.0123abcd", Folder, false},
        {".Staffwright.Clipboard-6.mid.0123abcd", Fifo, false},
    };
    TempHome home;
    const std::string victim = home.Home() + "/the user's own file";
    WriteFileBytes(victim, "keep me");
    int locked = -1;
    for (const TEntry& entry : entries) {
        const std::string path = home.Desktop() + "/" + entry.name;
        if (entry.kind == Link) {
            ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
        }
        if (entry.kind == Folder) fs::create_directory(path);
        if (entry.kind == Fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        }
        if (entry.kind == File || entry.kind == Locked) WriteFileBytes(path, "a paste");
        if (entry.kind == Locked) {
            locked = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            ASSERT_EQ(::flock(locked, LOCK_EX | LOCK_NB), 0);
        }
    }
    WriteFileBytes(home.Home() + "/paste", PasteOf(3, 3));
    auto click = [&] {
        TConversionRun run;
        run.Start(home.Home() + "/paste");
        const TOutput output = run.Outputs()[0];
        EXPECT_EQ(Single(output, "status"), "3 notes were found");
        EXPECT_EQ(output.count("error"), 0u);
    };

    click();
    for (const TEntry& entry : entries) {
        struct stat info;
        EXPECT_EQ(::lstat((home.Desktop() + "/" + entry.name).c_str(), &info) != 0, entry.removed) << entry.name;
    }
    EXPECT_EQ(ReadFileBytes(victim), "keep me");

    // Once its writer lets go, the next click takes it too.
    ::close(locked);
    click();
    EXPECT_FALSE(fs::exists(home.Desktop() + "/" + entries[2].name));
    EXPECT_EQ(DesktopNames(home).size(), std::size(entries) - 3 + 2) << "the rest stay, beside two MIDI files";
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
