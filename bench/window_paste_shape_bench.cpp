// A click of the button with a paste of one shape or the other, through the real window
// (offscreen) and its widgets: one note line and then one long line of letters, against the
// same number of bytes as ordinary lines. Both shapes run in the same benchmark, click for
// click, and their times are compared there; the memory one click takes (the peak after it
// less the peak before it) is measured in a fresh run of this program per shape.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bench/fresh_run.h"
#include "bench/window_program.h"
#include "platform/clipboard.h"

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

bool Converted() { return FormStaffwright->StatusBar->SimpleText() == "1 notes were found"; }

// In the fresh run: one click with the paste on the clipboard; prints its measure.
int MemoryChild(std::string_view shape, std::int64_t size) {
    WindowProgram program;
    Clipboard().SetAsText(PasteText(shape == ShapeNames[OneLine] ? OneLine : Lines, size));
    QApplication::processEvents();
    const Measure measure = MeasureOnce([&] { program.ClickButton(); });
    if (!Converted()) return 2;
    return PrintMeasure(measure);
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
            taken[shape] = SecondsSince(start);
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
    ChildResult result;
    for (auto _ : state) result = RunFreshChild(ShapeNames[shape], size);
    if (!result.failure.empty()) {
        state.SkipWithError(result.failure.c_str());
        return;
    }
    const std::int64_t growth = result.measure.growth;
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

int main(int argc, char** argv) { return FreshRunMain(argc, argv, MemoryChild); }
