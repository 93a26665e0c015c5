// The real window idle for 10 s with a score shown and the caret blinking in the focused
// score area: the CPU the whole process takes meanwhile, against a minimal Qt window whose
// focused line edit blinks its caret, idle as long in the same run. Under Xvfb when
// $DISPLAY is set, else offscreen.

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <cstdlib>
#include <memory>

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QTimer>

#include "bench/window_program.h"
#include "platform/clipboard.h"

namespace {

constexpr int kIdleMs = 10000;

const char kPaste[] =
    "1 1 1 0 Note 1 C3 80 4 0 0 0\n"
    "1 2 1 0 Note 1 E3 80 4 0 0 0\n"
    "2 1 1 0 Note 1 G3 80 8 0 0 0\n"
    "3 1 1 0 Note 1 C4 80 2 0 0 0\n";

double CpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](timeval t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The share of one core the process takes while the event loop runs for the idle time.
double IdleCpuPercent() {
    QApplication::processEvents();
    const double before = CpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
    loop.exec();
    return (CpuSeconds() - before) / (kIdleMs / 1000.0) * 100;
}

void Focus(QWidget* widget) {
    widget->window()->activateWindow();
    QApplication::setActiveWindow(widget->window());
    widget->setFocus();
    QApplication::processEvents();
}

void BM_IdleWithScoreShown(benchmark::State& state) {
    if (std::getenv("DISPLAY")) ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    WindowProgram program;
    Clipboard().SetAsText(kPaste);
    program.ClickButton();
    QWidget* score = NativeWidget(*FormStaffwright->MemoMusicXml);
    if (!score || !score->isVisible()) {
        state.SkipWithError("no score shown");
        return;
    }
    double window = 0, floor = 0;
    bool focused = true;
    for (auto _ : state) {
        Focus(score);
        focused = focused && score->hasFocus();
        window = IdleCpuPercent();
        NativeWidget(*FormStaffwright)->hide();

        QLineEdit minimal(QStringLiteral("1 1 1 0 Note 1 C3 80 4 0 0 0"));
        minimal.resize(400, 40);
        minimal.show();
        Focus(&minimal);
        focused = focused && minimal.hasFocus();
        floor = IdleCpuPercent();
        minimal.hide();
        NativeWidget(*FormStaffwright)->show();
        state.SetIterationTime(kIdleMs / 1000.0);
    }
    if (!focused) state.SkipWithError("the text did not have the focus");
    state.counters["window_cpu_percent"] = window;
    state.counters["line_edit_cpu_percent"] = floor;
    state.counters["ratio"] = window / floor;
}
BENCHMARK(BM_IdleWithScoreShown)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
