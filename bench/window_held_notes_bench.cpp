// Huge scores through the real window (offscreen): 97 notes, one per pitch, all held from
// beat 1 for thousands of one-beat bars, and the largest paste of long held notes. The click
// (its paste, conversion and the paint that shows the score) is timed against the conversion
// alone of the same paste, click for click in one run; the memory each adds (the peak after
// it less the peak before it) is measured in a fresh run of this program per case.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fresh_run.h"
#include "bench/held_notes.h"
#include "bench/window_program.h"
#include "platform/clipboard.h"
#include "tests/support/headless_window.h"

namespace {

constexpr double kMB = 1 << 20;
constexpr int kLargestBars = 10000;
// Stands for the largest paste where a size of bars is expected.
constexpr int kLargest = 0;

using held_notes::HeldNotesPaste;
using held_notes::kPitches;
using held_notes::PitchName;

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

// The click and the conversion alone, each in a fresh run: times, growths and their ratio.
void BM_HeldNotesMemory(benchmark::State& state) {
    const int bars = static_cast<int>(state.range(0));
    ChildResult results[2];
    for (auto _ : state) {
        for (Road road : {kClick, kConvert}) {
            results[road] = RunFreshChild(kRoadNames[road], bars);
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
    return FreshRunMain(argc, argv, [](std::string_view road, std::int64_t bars) {
        return MemoryChild(road == kRoadNames[kConvert] ? kConvert : kClick, static_cast<int>(bars));
    });
}
