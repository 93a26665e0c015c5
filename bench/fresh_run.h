#pragma once
// The memory one step takes, measured in a fresh run of this program: a run of its own, so
// that what earlier benchmarks left behind neither raises the peak nor hides the growth.
// The parent runs itself again as `--memory-child NAME NUMBER`; the child does the step and
// prints one line, "seconds growth peak".

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

inline constexpr char kMemoryChildFlag[] = "--memory-child";

/// The seconds from start until now.
inline double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

/// The middle value, or the mean of the two middle values of an even count; values must not
/// be empty.
inline double Median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

/// The resident size in bytes from the line of /proc/self/status that starts with key
/// ("VmHWM:" the peak, "VmRSS:" now); -1 where there is no such line.
inline std::int64_t Resident(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key)) * 1024;
    return -1;
}

/// Sets the peak back to the resident size of now; false where the kernel does not allow it.
inline bool ResetPeakResident() {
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

/// Runs work with the peak reset just before it. Where the peak cannot be reset it says so
/// on stderr and measures anyway: the growth then misses what stays under the old peak.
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

/// Prints measure as the child's one line; returns 0, the child's status for success.
inline int PrintMeasure(const Measure& measure) {
    std::printf("%.6f %lld %lld\n", measure.seconds, static_cast<long long>(measure.growth),
                static_cast<long long>(measure.peak));
    return 0;
}

struct ChildResult {
    Measure measure;
    std::string failure;  // empty when the child printed its measure
};

/// Runs this program again as `--memory-child name number` and reads the measure it prints.
/// On failure, failure says why: no pipe, no start, a signal or a status other than 0 (with
/// the seconds until then), or no measure printed.
inline ChildResult RunFreshChild(std::string name, std::int64_t number) {
    int fds[2];
    if (::pipe(fds) != 0) return {{}, "no pipe"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    std::string self = "/proc/self/exe", flag = kMemoryChildFlag, numberArg = std::to_string(number);
    char* args[] = {self.data(), flag.data(), name.data(), numberArg.data(), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, args, environ);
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
    ChildResult result;
    long long growth = 0, peak = 0;
    if (std::sscanf(output.c_str(), "%lf %lld %lld", &result.measure.seconds, &growth, &peak) != 3)
        return {{}, "the fresh run printed no measure"};
    result.measure.growth = growth;
    result.measure.peak = peak;
    return result;
}

/// The main of a benchmark program that measures in fresh runs: `--memory-child NAME NUMBER`
/// returns child(NAME, NUMBER), which prints its measure; other arguments run the benchmarks
/// (1 for an argument they do not know).
inline int FreshRunMain(int argc, char** argv, int (*child)(std::string_view name, std::int64_t number)) {
    if (argc == 4 && std::strcmp(argv[1], kMemoryChildFlag) == 0) return child(argv[2], std::atoll(argv[3]));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
