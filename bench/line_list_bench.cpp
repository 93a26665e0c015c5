// The line list fed the lines of a huge score, against the floor of appending the same bytes
// to one buffer and the same line starts to one index, both sized beforehand; the old layout,
// a string per line in a growing vector, beside them for reference. And the whole conversion
// of the paste that makes that score, against the score's own bytes. The score: 97 notes, one
// per pitch, all held from beat 1 for 10,000 one-beat bars (some 15 million lines). Each case
// runs in a fresh run of this program, which reads the score from a file before it measures.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fresh_run.h"
#include "bench/held_notes.h"
#include "convert/conversion.h"
#include "platform/strings.h"
#include "tests/support/headless_window.h"

namespace fs = std::filesystem;

namespace {

constexpr double kMB = 1 << 20;
constexpr int kRounds = 3;

using held_notes::HeldNotesPaste;
using held_notes::kBars;
using held_notes::kPitches;

// A HOME with a Desktop of its own, shared with the fresh runs, and the score's file in it.
class BenchHome {
public:
    BenchHome() {
        if (const char* home = std::getenv("STAFFWRIGHT_LINE_LIST_HOME")) {
            path_ = home;
            return;
        }
        std::string pattern = (fs::temp_directory_path() / "staffwright-line-list-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        owner_ = true;
        fs::create_directory(path_ / "Desktop");
        ::setenv("HOME", path_.c_str(), 1);
        ::setenv("STAFFWRIGHT_LINE_LIST_HOME", path_.c_str(), 1);
    }
    ~BenchHome() {
        std::error_code ignored;
        if (owner_) fs::remove_all(path_, ignored);
    }
    fs::path ScorePath() const { return path_ / "score.xml"; }
    void ClearDesktop() const {
        for (const auto& entry : fs::directory_iterator(path_ / "Desktop")) fs::remove_all(entry.path());
    }

private:
    fs::path path_;
    bool owner_ = false;
};

BenchHome& Home() {
    static BenchHome home;
    return home;
}

// The score of the held-note paste, converted once and saved; its size in bytes.
std::uintmax_t SaveScore() {
    static const std::uintmax_t size = [] {
        THeadlessWindow window;
        window.Convert(HeldNotesPaste(kBars));
        window.MemoMusicXml.Lines.SaveToFile(Home().ScorePath().string());
        Home().ClearDesktop();
        return fs::file_size(Home().ScorePath());
    }();
    return size;
}

std::string ReadScore() {
    std::string text(fs::file_size(Home().ScorePath()), '\0');
    std::ifstream file(Home().ScorePath(), std::ios::binary);
    if (!file.read(text.data(), static_cast<std::streamsize>(text.size()))) throw std::runtime_error("cannot read the score");
    return text;
}

// Calls add with each line of text, found as every layout below finds them.
template <class Add>
void ForEachLine(std::string_view text, Add add) {
    for (std::size_t position = 0; position < text.size();) {
        const void* found = std::memchr(text.data() + position, '\n', text.size() - position);
        const std::size_t end = found ? static_cast<std::size_t>(static_cast<const char*>(found) - text.data()) : text.size();
        add(text.substr(position, end - position));
        position = end + 1;
    }
}

// ---- The fresh runs

enum Road { kFloor, kList, kVectorOfStrings, kConversion };
const char* const kRoadNames[] = {"floor", "list", "vector", "conversion"};

// The floor: the bytes, each line with its LF, into one buffer of the text's size, and each
// line's start into one index of the line count, sized before the clock starts. The starts
// take 32 bits, as the list's do.
Measure Floor(std::string_view text) {
    std::size_t lines = 0;
    ForEachLine(text, [&](std::string_view) { ++lines; });
    std::vector<char> buffer;
    std::vector<std::uint32_t> starts;
    return MeasureOnce([&] {
        buffer.reserve(text.size() + 1);
        starts.reserve(lines);
        ForEachLine(text, [&](std::string_view line) {
            starts.push_back(static_cast<std::uint32_t>(buffer.size()));
            buffer.insert(buffer.end(), line.begin(), line.end());
            buffer.push_back('\n');
        });
        benchmark::DoNotOptimize(buffer.data());
        benchmark::DoNotOptimize(starts.data());
    });
}

int MemoryChild(Road road) {
    if (road == kConversion) {
        const std::string paste = HeldNotesPaste(kBars);
        THeadlessWindow window;
        window.Paste(paste);
        const Measure measure = MeasureOnce([&] { GarageConvert(window.Targets()); });
        Home().ClearDesktop();
        if (window.StatusBar.SimpleText() != std::to_string(kPitches) + " notes were found") return 2;
        return PrintMeasure(measure);
    }
    const std::string text = ReadScore();
    if (road == kFloor) return PrintMeasure(Floor(text));
    if (road == kList) {
        TStrings list;
        const Measure measure = MeasureOnce([&] { ForEachLine(text, [&](std::string_view line) { list.Add(line); }); });
        if (list.Text() != text) return 2;
        return PrintMeasure(measure);
    }
    std::vector<std::string> lines;
    return PrintMeasure(MeasureOnce([&] { ForEachLine(text, [&](std::string_view line) { lines.emplace_back(line); }); }));
}

// Runs road in a fresh run; false, with the benchmark skipped, when it fails.
bool Fresh(benchmark::State& state, Road road, Measure& measure) {
    const ChildResult result = RunFreshChild(kRoadNames[road], 0);
    if (!result.failure.empty()) {
        state.SkipWithError((std::string(kRoadNames[road]) + ": " + result.failure).c_str());
        return false;
    }
    measure = result.measure;
    return true;
}

void BM_LineListAgainstFloor(benchmark::State& state) {
    const double scoreBytes = static_cast<double>(SaveScore());
    std::vector<double> floorSeconds, listSeconds, vectorSeconds, timeRatios, memoryRatios;
    Measure floor, list, vector;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            if (!Fresh(state, kFloor, floor) || !Fresh(state, kList, list)) return;
            floorSeconds.push_back(floor.seconds);
            listSeconds.push_back(list.seconds);
            timeRatios.push_back(list.seconds / floor.seconds);
            memoryRatios.push_back(static_cast<double>(list.growth) / static_cast<double>(floor.growth));
        }
        if (!Fresh(state, kVectorOfStrings, vector)) return;
        vectorSeconds.push_back(vector.seconds);
        state.SetIterationTime(Median(listSeconds));
    }
    state.counters["score_MB"] = scoreBytes / kMB;
    state.counters["floor_ms"] = Median(floorSeconds) * 1000;
    state.counters["list_ms"] = Median(listSeconds) * 1000;
    state.counters["vector_ms"] = Median(vectorSeconds) * 1000;
    state.counters["time_ratio"] = Median(timeRatios);
    state.counters["floor_growth_MB"] = static_cast<double>(floor.growth) / kMB;
    state.counters["list_growth_MB"] = static_cast<double>(list.growth) / kMB;
    state.counters["vector_growth_MB"] = static_cast<double>(vector.growth) / kMB;
    state.counters["memory_ratio"] = Median(memoryRatios);
}

// The whole conversion's growth of the peak against the bytes of the score it makes.
void BM_ConversionPeakAgainstScore(benchmark::State& state) {
    const double scoreBytes = static_cast<double>(SaveScore());
    std::vector<double> seconds, ratios;
    Measure conversion;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            if (!Fresh(state, kConversion, conversion)) return;
            seconds.push_back(conversion.seconds);
            ratios.push_back(static_cast<double>(conversion.growth) / scoreBytes);
        }
        state.SetIterationTime(Median(seconds));
    }
    state.counters["score_MB"] = scoreBytes / kMB;
    state.counters["convert_ms"] = Median(seconds) * 1000;
    state.counters["convert_growth_MB"] = static_cast<double>(conversion.growth) / kMB;
    state.counters["growth_ratio"] = Median(ratios);
}

BENCHMARK(BM_LineListAgainstFloor)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConversionPeakAgainstScore)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Home();  // the fresh runs take the same HOME, through the environment
    return FreshRunMain(argc, argv, [](std::string_view road, std::int64_t) {
        for (Road known : {kFloor, kList, kVectorOfStrings, kConversion})
            if (road == kRoadNames[known]) return MemoryChild(known);
        return 1;
    });
}
