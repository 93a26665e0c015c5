// The largest paste, 10,001 notes, from the click on the button to the score shown in the
// window, against the floor: the same score text put into the same Qt text widget in one
// call and shown. Both run offscreen in one benchmark run; compare their times.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/unitstaffwright.h"
#include "platform/application.h"
#include "platform/clipboard.h"
#include "platform/qt/qt_widgetset.h"

namespace {

namespace fs = std::filesystem;

constexpr int LargestPaste = 10001;

// 10,001 valid note lines: fifty to a bar over 201 bars, every note a sixteenth, pitches
// over four octaves with sharps, so that the score holds notes, backups, rests and both
// staves, and every note lies before step 10,000, so that the MIDI file is written too.
std::string LargestPasteText() {
    static const char* const names[] = {"C", "C#", "D", "E", "F", "F#", "G", "A", "A#", "B"};
    std::string text;
    for (int i = 0; i < LargestPaste; ++i) {
        const int bar = 1 + i / 50;
        const int beat = 1 + (i % 50) / 13;
        const int division = 1 + i % 4;
        const int octave = 2 + (i / 10) % 4;
        text += std::to_string(bar) + " " + std::to_string(beat) + " " + std::to_string(division) +
                " 1 Note 1 " + names[i % 10] + std::to_string(octave) + " 80 0 0 1 0\n";
    }
    return text;
}

// The program as it runs: widget set, the window shown, a Desktop in a HOME of its own.
struct Program {
    Program() {
        std::string pattern = (fs::temp_directory_path() / "staffwright-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) std::abort();
        home = pattern;
        fs::create_directory(home / "Desktop");
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        widgetSet = std::make_unique<QtWidgetSet>(argc, argv);
        RequireDerivedFormResource = true;
        Application->CreateForm(FormStaffwright);
        FormStaffwright->Show();
        Application->ProcessMessages();
        Clipboard().SetAsText(LargestPasteText());
    }
    ~Program() {
        delete FormStaffwright;
        FormStaffwright = nullptr;
        widgetSet.reset();
        fs::remove_all(home);
    }

    void ClearDesktop() {
        for (const auto& entry : fs::directory_iterator(home / "Desktop")) fs::remove(entry.path());
    }

    int argc = 1;
    char name[32] = "window_paste_bench";
    char* argv[2] = {name, nullptr};
    fs::path home;
    std::unique_ptr<QtWidgetSet> widgetSet;
};

Program& TheProgram() {
    static Program program;
    return program;
}

void ClickToScoreShown(benchmark::State& state) {
    Program& program = TheProgram();
    auto* button = qobject_cast<QPushButton*>(NativeWidget(*FormStaffwright->ButtonPaste));
    for (auto _ : state) {
        button->click();
        QApplication::processEvents();  // the paint
        state.PauseTiming();
        if (FormStaffwright->StatusBar->SimpleText() != "10001 notes were found") {
            state.SkipWithError(("conversion failed: " + FormStaffwright->StatusBar->SimpleText()).c_str());
            break;
        }
        program.ClearDesktop();
        state.ResumeTiming();
    }
    state.counters["score_lines"] = FormStaffwright->MemoMusicXml->Lines.Count();
}

void FloorSetPlainText(benchmark::State& state) {
    TheProgram();
    // The score that the click puts up, on the score area's own widget.
    if (FormStaffwright->MemoMusicXml->Lines.Count() == 0)
        qobject_cast<QPushButton*>(NativeWidget(*FormStaffwright->ButtonPaste))->click();
    auto* edit = qobject_cast<QPlainTextEdit*>(NativeWidget(*FormStaffwright->MemoMusicXml));
    const QString score = QString::fromStdString(FormStaffwright->MemoMusicXml->Lines.Text());
    for (auto _ : state) {
        edit->setPlainText(score);
        QApplication::processEvents();
    }
    state.counters["score_lines"] = FormStaffwright->MemoMusicXml->Lines.Count();
}

BENCHMARK(FloorSetPlainText)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(ClickToScoreShown)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
