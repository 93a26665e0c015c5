// A click of the button with a paste of one shape or the other, through the real window
// (offscreen) and its widgets: one note line and then one long line of letters, against the
// same number of bytes as ordinary lines. Both shapes run in the same benchmark, click for
// click, and their times are compared there; the memory one click takes (the peak after it
// less the peak before it) is measured in a fresh run of this program per shape.

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "bench/window_program.h"
#include "platform/clipboard.h"

extern char** environ;

namespace {

constexpr std::int64_t MB = 1 << 20;
const std::string NoteLine = "1 1 1 1 Note 1 C3 80 0 1 0 0\n";

enum Shape { Lines = 0, OneLine = 1 };
const char* const ShapeNames[] = {"lines", "one_line"};

// The note, then letters up to size bytes: in lines of 63 letters, or in one line without
// a line break.
std::string PasteText(Shape shape, std::int64_t size) {
    std::string text = NoteLine;
    text.reserve(static_cast<std::size_t>(size));
    for (std::int64_t i = 0; static_cast<std::int64_t>(text.size()) < size; ++i) {
        const bool lineEnd = shape == Lines && i % 64 == 63;
        text += lineEnd ? '\n' : static_cast<char>('a' + i % 26);
    }
    return text;
}

// The peak resident size in bytes, from VmHWM.
std::int64_t PeakResident() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}

// Sets the peak back to the resident size of now; false where the kernel does not allow it.
bool ResetPeakResident() {
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.flush();
    return static_cast<bool>(clearRefs);
}

bool Converted() { return FormStaffwright->StatusBar->SimpleText() == "1 notes were found"; }

// In the fresh run: one click with the paste on the clipboard; prints the growth of the peak.
int MemoryChild(Shape shape, std::int64_t size) {
    WindowProgram program;
    Clipboard().SetAsText(PasteText(shape, size));
    QApplication::processEvents();
    if (!ResetPeakResident()) std::fprintf(stderr, "cannot reset the peak; it includes the set-up\n");
    const std::int64_t before = PeakResident();
    program.ClickButton();
    const std::int64_t after = PeakResident();
    if (!Converted()) return 2;
    std::printf("%lld\n", static_cast<long long>(after - before));
    return 0;
}

std::int64_t RunMemoryChild(Shape shape, std::int64_t size) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string shapeArg = ShapeNames[shape], sizeArg = std::to_string(size);
    char self[] = "/proc/self/exe", flag[] = "--memory-child";
    char* args[] = {self, flag, shapeArg.data(), sizeArg.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, args, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    std::string output;
    char buffer[64];
    for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) output.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return std::atoll(output.c_str());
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

// Click for click, ordinary lines then one line of the same size; the iteration's time is
// the one line's, and the counters give both medians and the median ratio.
void BM_ClickOneLineAgainstLines(benchmark::State& state) {
    WindowProgram& program = TheProgram();
    const std::int64_t size = state.range(0) * MB;
    const std::string texts[] = {PasteText(Lines, size), PasteText(OneLine, size)};
    std::vector<double> seconds[2], ratios;
    for (auto _ : state) {
        double taken[2] = {};
        for (Shape shape : {Lines, OneLine}) {
            Clipboard().SetAsText(texts[shape]);
            QApplication::processEvents();
            const auto start = std::chrono::steady_clock::now();
            program.ClickButton();
            taken[shape] = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (!Converted()) {
                state.SkipWithError(("conversion failed: " + FormStaffwright->StatusBar->SimpleText()).c_str());
                return;
            }
            program.ClearDesktop();
            seconds[shape].push_back(taken[shape]);
        }
        ratios.push_back(taken[OneLine] / taken[Lines]);
        state.SetIterationTime(taken[OneLine]);
    }
    state.counters["lines_ms"] = Median(seconds[Lines]) * 1000;
    state.counters["one_line_ms"] = Median(seconds[OneLine]) * 1000;
    state.counters["ratio"] = Median(ratios);
}

// One click in a fresh run per shape: the growth of the peak, in MB and per byte pasted.
void BM_ClickMemoryGrowth(benchmark::State& state) {
    const auto shape = static_cast<Shape>(state.range(0));
    const std::int64_t size = state.range(1) * MB;
    std::int64_t growth = -1;
    for (auto _ : state) growth = RunMemoryChild(shape, size);
    if (growth < 0) {
        state.SkipWithError("the fresh run failed");
        return;
    }
    state.SetLabel(ShapeNames[shape]);
    state.counters["growth_MB"] = static_cast<double>(growth) / MB;
    state.counters["growth_x_paste"] = static_cast<double>(growth) / static_cast<double>(size);
}

BENCHMARK(BM_ClickOneLineAgainstLines)->Arg(1)->Arg(2)->Arg(4)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClickMemoryGrowth)
    ->ArgsProduct({{Lines, OneLine}, {1, 2, 4}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::strcmp(argv[1], "--memory-child") == 0)
        return MemoryChild(std::strcmp(argv[2], ShapeNames[OneLine]) == 0 ? OneLine : Lines, std::atoll(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
