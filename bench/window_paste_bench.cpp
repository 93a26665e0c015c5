// The largest paste, 10,001 notes, from the click on the button to the score shown in the
// window, against the floor: the same paste and conversion with no window at all, the least
// work the click needs. Beside them, for reference, what a plain Qt text widget
// (QPlainTextEdit) of the score area's place, font and wrapping takes to show the same score
// in one call. All run offscreen in one benchmark run; compare their times.

#include <benchmark/benchmark.h>

#include <string>

#include <QApplication>
#include <QPlainTextEdit>

#include "bench/window_program.h"
#include "platform/clipboard.h"
#include "tests/support/headless_window.h"

namespace {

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

// The program with the largest paste on the clipboard.
struct PasteProgram : WindowProgram {
    PasteProgram() { Clipboard().SetAsText(LargestPasteText()); }
};

PasteProgram& TheProgram() {
    static PasteProgram program;
    return program;
}

void BM_ClickToScoreShown(benchmark::State& state) {
    PasteProgram& program = TheProgram();
    for (auto _ : state) {
        program.ClickButton();  // the click and its paint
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

// The floor: the paste into a notes area and the conversion, as the click does them, with no
// widget to show anything.
void BM_FloorConversionAlone(benchmark::State& state) {
    PasteProgram& program = TheProgram();
    const std::string paste = LargestPasteText();
    THeadlessWindow window;
    for (auto _ : state) {
        window.Convert(paste);
        state.PauseTiming();
        if (window.StatusBar.SimpleText() != "10001 notes were found") {
            state.SkipWithError(("conversion failed: " + window.StatusBar.SimpleText()).c_str());
            break;
        }
        program.ClearDesktop();
        state.ResumeTiming();
    }
    state.counters["score_lines"] = window.MemoMusicXml.Lines.Count();
}

// For reference, not a floor: the old score widget's cost of showing the score.
void BM_ReferenceSetPlainText(benchmark::State& state) {
    PasteProgram& program = TheProgram();
    if (FormStaffwright->MemoMusicXml->Lines.Count() == 0) program.ClickButton();
    // The score that the click puts up, in a plain Qt text widget like the score area's, shown
    // where it is: the score area's own widget would also hand the text back to its memo.
    QWidget* area = NativeWidget(*FormStaffwright->MemoMusicXml);
    QPlainTextEdit edit(area->parentWidget());
    edit.setGeometry(area->geometry());
    edit.setFont(area->font());
    // Wrapped and scrolled as the score area is, so that it lays out the same rows.
    const bool wrap = FormStaffwright->MemoMusicXml->WordWrap();
    edit.setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    if (auto* scrolled = qobject_cast<QAbstractScrollArea*>(area)) {
        edit.setVerticalScrollBarPolicy(scrolled->verticalScrollBarPolicy());
        edit.setHorizontalScrollBarPolicy(scrolled->horizontalScrollBarPolicy());
    }
    edit.show();
    const QString score = QString::fromStdString(FormStaffwright->MemoMusicXml->Lines.Text());
    for (auto _ : state) {
        edit.setPlainText(score);
        QApplication::processEvents();
    }
    state.counters["score_lines"] = FormStaffwright->MemoMusicXml->Lines.Count();
}

BENCHMARK(BM_FloorConversionAlone)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ReferenceSetPlainText)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ClickToScoreShown)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
