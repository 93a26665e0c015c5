// Start-up under Xvfb: from starting the program to its window being mapped on the screen,
// against a minimal Qt Widgets window (this program run as `--minimal-window`: a window
// with one button), started turn about in the same run. Also the resident size of each
// once its window is mapped. Needs $DISPLAY (run under xvfb-run).

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QPushButton>

#include "bench/fresh_run.h"
#include "bench/x_display.h"

namespace {

constexpr char kMinimalWindowFlag[] = "--minimal-window";

int MinimalWindow(int argc, char** argv) {
    QApplication application(argc, argv);
    QPushButton window(QStringLiteral("Paste"));
    window.resize(400, 300);
    window.show();
    return QApplication::exec();
}

// The program beside this one in the build: app/staffwright.
std::string ProgramPath() {
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "app" / "staffwright").string();
}

std::int64_t ResidentOf(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6) * 1024;
    return -1;
}

struct StartUp {
    double seconds = -1;  // -1: no window was mapped
    std::int64_t resident = 0;
};

// Starts the program with args, waits for its window to be mapped, and ends it.
StartUp TimeToMap(XDisplay& display, std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    display.Drain();
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return {};
    StartUp result;
    if (display.WaitForMap(std::chrono::seconds(20))) {
        result.seconds = SecondsSince(start);
        result.resident = ResidentOf(child);
    }
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

void BM_StartUpToWindowMapped(benchmark::State& state) {
    XDisplay display;
    if (!display.Connected()) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    display.WatchMaps();
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    std::vector<double> programs, minimals, ratios, programResident, minimalResident;
    for (auto _ : state) {
        const StartUp minimal = TimeToMap(display, {self, kMinimalWindowFlag});
        const StartUp program = TimeToMap(display, {ProgramPath()});
        if (minimal.seconds < 0 || program.seconds < 0) {
            state.SkipWithError("a window was not mapped");
            return;
        }
        programs.push_back(program.seconds);
        minimals.push_back(minimal.seconds);
        ratios.push_back(program.seconds / minimal.seconds);
        programResident.push_back(static_cast<double>(program.resident));
        minimalResident.push_back(static_cast<double>(minimal.resident));
        state.SetIterationTime(program.seconds);
    }
    constexpr double kMB = 1 << 20;
    state.counters["program_ms"] = Median(programs) * 1000;
    state.counters["minimal_ms"] = Median(minimals) * 1000;
    state.counters["ratio"] = Median(ratios);
    state.counters["program_MB"] = Median(programResident) / kMB;
    state.counters["minimal_MB"] = Median(minimalResident) / kMB;
    state.counters["memory_ratio"] = Median(programResident) / Median(minimalResident);
}
BENCHMARK(BM_StartUpToWindowMapped)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], kMinimalWindowFlag) == 0) return MinimalWindow(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
