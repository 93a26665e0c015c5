// Huge scores through the real window (offscreen): 97 notes, one per pitch, all held from
// beat 1 for thousands of one-beat bars, and the largest paste of long held notes. The click
// (its paste, conversion and the paint that shows the score) is timed against the conversion
// alone of the same paste, click for click in one run; the memory each adds (the peak after
// it less the peak before it) is measured in a fresh run of this program per case.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/window_program.h"
#include "platform/clipboard.h"
#include "tests/support/headless_window.h"

extern char** environ;

namespace {

constexpr double kMB = 1 << 20;
constexpr int kPitches = 97;
constexpr int kLargestBars = 10000;
// Stands for the largest paste where a size of bars is expected.
constexpr int kLargest = 0;

// C0, C#0, ... B7 and then B#7: every pitch a paste can name, lowest first.
std::string PitchName(int index) {
    static const char* const kNames[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    if (index == kPitches - 1) return "B#7";
    return kNames[index % 12] + std::to_string(index / 12);
}

// One note per pitch, each from beat 1 of bar 1 for the given number of one-beat bars.
std::string HeldNotesPaste(int bars) {
    std::string text;
    for (int i = 0; i < kPitches; ++i)
        text += "1 1 1 0 Note 1 " + PitchName(i) + " 80 " + std::to_string(bars) + " 0 0 0\n";
    return text;
}

// 10,001 notes, one a bar (the last two in the last bar), each as long as a paste can make it.
std::string LargestHeldPaste() {
    std::string text;
    for (int i = 0; i < AllNotesCapacity; ++i)
        text += std::to_string(std::min(i + 1, kLargestBars)) + " 1 1 0 Note 1 " + PitchName(i % kPitches) +
                " 80 10000 48 4096 1024\n";
    return text;
}

std::string Paste(int bars) { return bars == kLargest ? LargestHeldPaste() : HeldNotesPaste(bars); }

std::string ExpectedStatus(int bars) {
    return std::to_string(bars == kLargest ? AllNotesCapacity : kPitches) + " notes were found";
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

WindowProgram& TheProgram() {
    static WindowProgram program;
    return program;
}

// The window's score emptied and shown empty, so that the click, like the conversion alone,
// starts with no score to throw away.
void EmptyWindowScore() {
    FormStaffwright->MemoMusicXml->Clear();
    QApplication::processEvents();
}

// Click for click: the conversion alone, then the click through the window, of the same
// paste. The iteration's time is the click's; the counters give both medians and the median
// of the ratios.
void BM_ClickHeldNotesAgainstConversion(benchmark::State& state) {
    WindowProgram& program = TheProgram();
    const int bars = static_cast<int>(state.range(0));
    const std::string paste = Paste(bars);
    Clipboard().SetAsText(paste);
    QApplication::processEvents();
    THeadlessWindow headless;
    std::vector<double> clicks, conversions, ratios;
    double scoreLines = 0;
    for (auto _ : state) {
        headless.Paste(paste);
        auto start = std::chrono::steady_clock::now();
        GarageConvert(headless.Targets());
        const double conversion = SecondsSince(start);
        scoreLines = headless.MemoMusicXml.Lines.Count();
        headless.MemoMusicXml.Clear();
        program.ClearDesktop();

        EmptyWindowScore();
        start = std::chrono::steady_clock::now();
        program.ClickButton();
        const double click = SecondsSince(start);
        if (FormStaffwright->StatusBar->SimpleText() != ExpectedStatus(bars)) {
            state.SkipWithError(("conversion failed: " + FormStaffwright->StatusBar->SimpleText()).c_str());
            return;
        }
        program.ClearDesktop();
        EmptyWindowScore();

        clicks.push_back(click);
        conversions.push_back(conversion);
        ratios.push_back(click / conversion);
        state.SetIterationTime(click);
    }
    state.counters["click_ms"] = Median(clicks) * 1000;
    state.counters["convert_ms"] = Median(conversions) * 1000;
    state.counters["ratio"] = Median(ratios);
    state.counters["score_lines"] = scoreLines;
}

// ---- Memory, in a fresh run of this program per case

enum Road { kClick = 0, kConvert = 1 };
const char* const kRoadNames[] = {"click", "convert"};

// The resident size in bytes, from a line of /proc/self/status (VmHWM: the peak, VmRSS: now).
std::int64_t Resident(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key)) * 1024;
    return -1;
}

// Sets the peak back to the resident size of now; false where the kernel does not allow it.
bool ResetPeakResident() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return static_cast<bool>(clearRefs);
}

struct Measure {
    double seconds = 0;
    std::int64_t growth = 0;  // the peak after less the peak before
    std::int64_t peak = 0;    // the peak after
};

// Runs work with the peak reset just before it.
template <class Work>
Measure MeasureOnce(Work work) {
    if (!ResetPeakResident()) std::fprintf(stderr, "cannot reset the peak; it includes the set-up\n");
    const std::int64_t before = Resident("VmHWM:");
    const auto start = std::chrono::steady_clock::now();
    work();
    Measure measure;
    measure.seconds = SecondsSince(start);
    measure.peak = Resident("VmHWM:");
    measure.growth = measure.peak - before;
    return measure;
}

int PrintMeasure(const Measure& measure) {
    std::printf("%.6f %lld %lld\n", measure.seconds, static_cast<long long>(measure.growth),
                static_cast<long long>(measure.peak));
    return 0;
}

// In the fresh run: one click, or one conversion alone, of the paste; prints its time, the
// growth of the peak and the peak.
int MemoryChild(Road road, int bars) {
    const std::string paste = Paste(bars);
    if (road == kClick) {
        WindowProgram program;
        Clipboard().SetAsText(paste);
        QApplication::processEvents();
        const Measure measure = MeasureOnce([&] { program.ClickButton(); });
        if (FormStaffwright->StatusBar->SimpleText() != ExpectedStatus(bars)) return 2;
        return PrintMeasure(measure);
    }
    WindowProgram home;  // the same HOME and Desktop; its window stays as it opened
    THeadlessWindow headless;
    headless.Paste(paste);
    const Measure measure = MeasureOnce([&] { GarageConvert(headless.Targets()); });
    if (headless.StatusBar.SimpleText() != ExpectedStatus(bars)) return 2;
    return PrintMeasure(measure);
}

struct ChildResult {
    Measure measure;
    std::string failure;  // empty when the child printed its measure
};

ChildResult RunMemoryChild(Road road, int bars) {
    ChildResult result;
    int fds[2];
    if (::pipe(fds) != 0) return {{}, "no pipe"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string roadArg = kRoadNames[road], barsArg = std::to_string(bars);
    char self[] = "/proc/self/exe", flag[] = "--memory-child";
    char* args[] = {self, flag, roadArg.data(), barsArg.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    char buffer[128];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child) return {{}, "the fresh run did not start"};
    const std::string after = " after " + std::to_string(static_cast<int>(SecondsSince(start))) + " s";
    if (WIFSIGNALED(status)) return {{}, "the fresh run ended on signal " + std::to_string(WTERMSIG(status)) + after};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {{}, "the fresh run failed with status " + std::to_string(WEXITSTATUS(status)) + after};
    long long growth = 0, peak = 0;
    if (std::sscanf(output.c_str(), "%lf %lld %lld", &result.measure.seconds, &growth, &peak) != 3)
        return {{}, "the fresh run printed no measure"};
    result.measure.growth = growth;
    result.measure.peak = peak;
    return result;
}

// The click and the conversion alone, each in a fresh run: times, growths and their ratio.
void BM_HeldNotesMemory(benchmark::State& state) {
    const int bars = static_cast<int>(state.range(0));
    ChildResult results[2];
    for (auto _ : state) {
        for (Road road : {kClick, kConvert}) {
            results[road] = RunMemoryChild(road, bars);
            if (!results[road].failure.empty()) {
                state.SkipWithError((std::string(kRoadNames[road]) + ": " + results[road].failure).c_str());
                return;
            }
        }
        state.SetIterationTime(results[kClick].measure.seconds);
    }
    const Measure& click = results[kClick].measure;
    const Measure& convert = results[kConvert].measure;
    state.SetLabel(bars == kLargest ? "largest paste" : std::to_string(bars) + " bars");
    state.counters["click_ms"] = click.seconds * 1000;
    state.counters["convert_ms"] = convert.seconds * 1000;
    state.counters["click_growth_MB"] = static_cast<double>(click.growth) / kMB;
    state.counters["convert_growth_MB"] = static_cast<double>(convert.growth) / kMB;
    state.counters["click_peak_MB"] = static_cast<double>(click.peak) / kMB;
    state.counters["convert_peak_MB"] = static_cast<double>(convert.peak) / kMB;
    state.counters["growth_ratio"] = static_cast<double>(click.growth) / static_cast<double>(convert.growth);
}

BENCHMARK(BM_ClickHeldNotesAgainstConversion)
    ->Arg(3000)
    ->Arg(10000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeldNotesMemory)
    ->Arg(3000)
    ->Arg(10000)
    ->Arg(kLargest)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--memory-child") == 0)
        return MemoryChild(std::strcmp(argv[2], kRoadNames[kConvert]) == 0 ? kConvert : kClick, std::atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
