// What a screen reader's queries cost on the huge held-note score in the real window
// (offscreen): 97 notes, one per pitch, all held from beat 1 for 10,000 one-beat bars, some
// 15 million lines. Each is measured against a floor in the same run:
// - the count of characters after the lines changed (the offsets of the lines made anew),
//   against one pass that reads the size of every line;
// - a stretch of text from the middle, against the same lines made into text straight from
//   the line list;
// - a key typed near the top while a reader listens (the edit and the caret announced, the
//   offsets of the lines below moved along), against the same key with none listening.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QKeyEvent>

#include "bench/fresh_run.h"
#include "bench/held_notes.h"
#include "bench/window_program.h"
#include "platform/clipboard.h"
#include "platform/qt/qt_memo_accessible.h"
#include "platform/qt/qt_memo_area.h"
#include "platform/qt/qt_shown_line.h"

namespace {

constexpr int kStretch = 4000;

using held_notes::HeldNotesPaste;

// The window with the huge score converted into its score area, made once.
struct THugeScore {
    THugeScore() {
        Clipboard().SetAsText(HeldNotesPaste());
        QApplication::processEvents();
        program.ClickButton();
        area = dynamic_cast<QtMemoArea*>(NativeWidget(*FormStaffwright->MemoMusicXml));
        text = QAccessible::queryAccessibleInterface(area)->textInterface();
    }
    TMemo& Memo() const { return *FormStaffwright->MemoMusicXml; }

    WindowProgram program;
    QtMemoArea* area = nullptr;
    QAccessibleTextInterface* text = nullptr;
};

// Made when first needed, and freed in main: freed at exit, the window would outlive Qt's
// own globals.
THugeScore* hugeScore = nullptr;

THugeScore& Score() {
    if (!hugeScore) hugeScore = new THugeScore;
    return *hugeScore;
}

void Count(benchmark::State& state, const std::vector<double>& times, const std::vector<double>& floors) {
    state.counters["ms"] = Median(times) * 1000;
    state.counters["floor_ms"] = Median(floors) * 1000;
    std::vector<double> ratios;
    for (std::size_t i = 0; i < times.size(); ++i) ratios.push_back(times[i] / floors[i]);
    state.counters["ratio"] = Median(ratios);
    state.counters["score_lines"] = Score().Memo().Lines.Count();
}

void BM_CharacterCountAfterAChange(benchmark::State& state) {
    THugeScore& score = Score();
    TStrings& lines = score.Memo().Lines;
    std::vector<double> times, floors;
    for (auto _ : state) {
        lines.Add("");  // a change: the offsets are made anew
        auto start = std::chrono::steady_clock::now();
        const int count = score.text->characterCount();
        times.push_back(SecondsSince(start));

        start = std::chrono::steady_clock::now();
        std::int64_t bytes = 0;
        for (std::int32_t line = 0; line < lines.Count(); ++line) bytes += static_cast<std::int64_t>(lines[line].size());
        floors.push_back(SecondsSince(start));
        benchmark::DoNotOptimize(bytes);
        if (count <= 0) state.SkipWithError("no text");
        state.SetIterationTime(times.back());
    }
    Count(state, times, floors);
}

void BM_TextFromTheMiddle(benchmark::State& state) {
    THugeScore& score = Score();
    const TStrings& lines = score.Memo().Lines;
    const int middle = score.text->characterCount() / 2;
    // The line where the stretch starts, found once.
    score.text->setCursorPosition(middle);
    const std::int32_t line = score.Memo().SelCaret().line;
    std::vector<double> times, floors;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const QString text = score.text->text(middle, middle + kStretch);
        times.push_back(SecondsSince(start));

        start = std::chrono::steady_clock::now();
        QString floor;
        for (std::int32_t at = line; floor.size() < kStretch; ++at) floor.append(ShownLine(lines[at])).append(u'\n');
        floors.push_back(SecondsSince(start));
        if (text.size() != kStretch || !floor.contains(text.left(100))) state.SkipWithError("wrong text");
        state.SetIterationTime(times.back());
    }
    Count(state, times, floors);
}

// A key typed near the top and taken back, as a user does it.
double TypeAndTakeBack(QtMemoArea& area) {
    const auto start = std::chrono::steady_clock::now();
    for (const auto& [key, typed] : {std::pair{int{Qt::Key_X}, QStringLiteral("x")}, std::pair{int{Qt::Key_Backspace}, QString()}}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, typed);
        QApplication::sendEvent(&area, &press);
    }
    return SecondsSince(start);
}

void NoListener(QAccessibleEvent*) {}

void BM_TypingWhileAReaderListens(benchmark::State& state) {
    THugeScore& score = Score();
    score.text->setCursorPosition(2000);
    std::vector<double> times, floors, counts;
    for (auto _ : state) {
        ListenToMemoAnnouncements(NoListener);
        score.text->characterCount();  // the offsets of every line, as a reader asked for them
        times.push_back(TypeAndTakeBack(*score.area));
        // The offsets moved along with the edits: the count is at hand.
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(score.text->characterCount());
        counts.push_back(SecondsSince(start));
        ListenToMemoAnnouncements(nullptr);
        floors.push_back(TypeAndTakeBack(*score.area));
        state.SetIterationTime(times.back());
    }
    state.counters["count_after_ms"] = Median(counts) * 1000;
    Count(state, times, floors);
}

BENCHMARK(BM_CharacterCountAfterAChange)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextFromTheMiddle)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TypingWhileAReaderListens)->Iterations(20)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    delete hugeScore;
    return 0;
}
