// Ctrl+A, Ctrl+C of a huge score in the real window under Xvfb, until another program
// (`xclip -o`) has the whole text: against the same bytes served from a file by `xclip -i`,
// turn about in the same run. The memory the copy adds (the peak after it less the peak
// before it, in a fresh run of this program) against the score's bytes. The score is the
// held-note one: 97 pitches held for 10,000 one-beat bars. What xclip receives is checked
// against the score. Needs $DISPLAY (run under xvfb-run).

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <QApplication>
#include <QWindow>

#include "bench/fresh_run.h"
#include "bench/held_notes.h"
#include "bench/window_program.h"
#include "bench/x_display.h"
#include "platform/clipboard.h"
#include "platform/qt/qt_memo_area.h"

Q_GUI_EXPORT void qt_handleKeyEvent(QWindow* window, QEvent::Type type, int key, Qt::KeyboardModifiers mods,
                                    const QString& text = QString(), bool autorep = false, ushort count = 1);

namespace {

constexpr double kMB = 1 << 20;
using held_notes::HeldNotesPaste;

// FNV-1a, to check what xclip received without holding it.
struct TDigest {
    std::uint64_t hash = 14695981039346656037u;
    std::uint64_t size = 0;
    void Add(std::string_view bytes) {
        for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
        size += bytes.size();
    }
    bool operator==(const TDigest&) const = default;
};

// Runs a program with its standard output read and digested on a thread of its own, while
// this thread keeps Qt's event loop going (the window serves the clipboard on it).
TDigest RunReading(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    TDigest digest;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        std::vector<char> buffer(1 << 20);
        for (ssize_t n; (n = ::read(fds[0], buffer.data(), buffer.size())) > 0;)
            digest.Add({buffer.data(), static_cast<std::size_t>(n)});
        done = true;
        QMetaObject::invokeMethod(QApplication::instance(), [] {}, Qt::QueuedConnection);
    });
    while (!done) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    reader.join();
    ::close(fds[0]);
    if (spawned == 0) ::waitpid(child, nullptr, 0);
    return digest;
}

TDigest ReadClipboard() { return RunReading({"xclip", "-o", "-selection", "clipboard"}); }

struct TCopyWindow {
    TCopyWindow() {
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        program = std::make_unique<WindowProgram>();
        Clipboard().SetAsText(HeldNotesPaste());
        program->ClickButton();
        QWidget* top = NativeWidget(*FormStaffwright);
        top->activateWindow();
        QApplication::setActiveWindow(top);
        NativeWidget(*FormStaffwright->MemoMusicXml)->setFocus();
        QApplication::processEvents();
        Press(Qt::Key_A);
        {
            const std::string text = FormStaffwright->MemoMusicXml->Lines.Text();
            expected.Add(text);
        }
    }

    // A real Ctrl+key through the window.
    static void Press(int key) {
        QWindow* window = NativeWidget(*FormStaffwright)->windowHandle();
        qt_handleKeyEvent(window, QEvent::KeyPress, key, Qt::ControlModifier);
        qt_handleKeyEvent(window, QEvent::KeyRelease, key, Qt::ControlModifier);
        QApplication::processEvents();
    }

    // Ctrl+C, then xclip reads the clipboard; true when it got the score. Notes how long
    // the key itself took.
    bool CopyAndRead() {
        const auto start = std::chrono::steady_clock::now();
        Press(Qt::Key_C);
        keySeconds = SecondsSince(start);
        return ReadClipboard() == expected;
    }

    std::unique_ptr<WindowProgram> program;
    TDigest expected;
    double keySeconds = 0;
};

// The floor: xclip -i serves the score from a file, from its start until xclip -o has it.
bool ServeFromFileAndRead(XDisplay& display, const std::string& file, const TDigest& expected) {
    const xcb_window_t before = display.ClipboardOwner();
    std::string xclip = "xclip", in = "-i", quiet = "-quiet", loops = "-loops", one = "1", selection = "-selection",
                clipboard = "clipboard", path = file;
    char* argv[] = {xclip.data(), in.data(), quiet.data(), loops.data(), one.data(), selection.data(),
                    clipboard.data(), path.data(), nullptr};
    pid_t server = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&server, "xclip", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    while (display.ClipboardOwner() == before) std::this_thread::sleep_for(std::chrono::microseconds(200));
    const bool whole = ReadClipboard() == expected;
    ::kill(server, SIGTERM);
    ::waitpid(server, nullptr, 0);
    return whole;
}

void BM_CopyHugeScoreAgainstXclip(benchmark::State& state) {
    XDisplay display;
    if (!display.Connected()) {
        state.SkipWithError("no X display: run under xvfb-run");
        return;
    }
    TCopyWindow window;
    const std::string file = (window.program->home / "score.xml").string();
    {
        const std::string text = FormStaffwright->MemoMusicXml->Lines.Text();
        std::ofstream(file, std::ios::binary).write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    std::vector<double> copies, keys, floors, ratios;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        if (!ServeFromFileAndRead(display, file, window.expected)) {
            state.SkipWithError("xclip -i: what xclip -o got is not the score");
            return;
        }
        const double floor = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        if (!window.CopyAndRead()) {
            state.SkipWithError("Ctrl+C: what xclip -o got is not the score");
            return;
        }
        const double copy = SecondsSince(start);
        copies.push_back(copy);
        keys.push_back(window.keySeconds);
        floors.push_back(floor);
        ratios.push_back(copy / floor);
        state.SetIterationTime(copy);
    }
    state.counters["copy_ms"] = Median(copies) * 1000;
    state.counters["ctrl_c_key_ms"] = Median(keys) * 1000;
    state.counters["xclip_file_ms"] = Median(floors) * 1000;
    state.counters["ratio"] = Median(ratios);
    state.counters["score_MB"] = static_cast<double>(window.expected.size) / kMB;
}
BENCHMARK(BM_CopyHugeScoreAgainstXclip)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// In the fresh run: Ctrl+C until xclip has the score; prints its time, growth and peak.
int MemoryChild(std::string_view, std::int64_t) {
    if (!XDisplay().Connected()) return 3;
    TCopyWindow window;
    bool whole = false;
    const Measure measure = MeasureOnce([&] { whole = window.CopyAndRead(); });
    if (!whole) return 2;
    // The score's bytes, in the place of the peak, which the parent does not need.
    Measure printed = measure;
    printed.peak = static_cast<std::int64_t>(window.expected.size);
    return PrintMeasure(printed);
}

void BM_CopyHugeScoreMemory(benchmark::State& state) {
    ChildResult result;
    for (auto _ : state) {
        result = RunFreshChild("copy", 0);
        if (!result.failure.empty()) {
            state.SkipWithError(result.failure.c_str());
            return;
        }
        state.SetIterationTime(result.measure.seconds);
    }
    const double scoreBytes = static_cast<double>(result.measure.peak);
    state.counters["copy_growth_MB"] = static_cast<double>(result.measure.growth) / kMB;
    state.counters["score_MB"] = scoreBytes / kMB;
    state.counters["growth_ratio"] = static_cast<double>(result.measure.growth) / scoreBytes;
}
BENCHMARK(BM_CopyHugeScoreMemory)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return FreshRunMain(argc, argv, MemoryChild); }
