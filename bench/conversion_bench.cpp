// The whole conversion of the largest paste, against the floor of merely copying its
// score lines and putting its MIDI file's bytes into a new file flushed to the disk and
// renamed onto the output name, the folder synced after; and beside that the same without
// either sync.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

#include "bench/floor_file.h"
#include "convert/conversion.h"
#include "platform/sysutils.h"
#include "tests/support/headless_window.h"

namespace fs = std::filesystem;

namespace {

// A fresh HOME with a Desktop, for the whole run.
class BenchHome {
public:
    BenchHome() {
        std::string pattern = (fs::temp_directory_path() / "staffwright-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
        fs::create_directory(path_ / "Desktop");
        ::setenv("HOME", path_.c_str(), 1);
    }
    ~BenchHome() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    std::string OutputPath() const {
        return (path_ / "Desktop" / "Staffwright.Clipboard-1.mid").string();
    }

private:
    fs::path path_;
};

BenchHome& Home() {
    static BenchHome home;
    return home;
}

// The largest paste: 10,001 valid lines, four-note chords of sixteenths over 157 bars of
// 4/4, so every note ends before step 10,000 and a MIDI file is written.
std::string LargestPaste() {
    static const char* const chord[] = {"C3", "E3", "G3", "C#4"};
    std::string text;
    for (int i = 0; i < AllNotesCapacity; ++i) {
        int sixteenth = i / 4;
        int bar = sixteenth / 16 + 1;
        int beat = sixteenth / 4 % 4 + 1;
        int division = sixteenth % 4 + 1;
        text += IntToStr(bar) + " " + IntToStr(beat) + " " + IntToStr(division) +
                " 1 Note 1 " + chord[i % 4] + " 80 0 0 1 0\n";
    }
    return text;
}

void BM_ConvertLargestPaste(benchmark::State& state) {
    const std::string paste = LargestPaste();
    const std::string output = Home().OutputPath();
    THeadlessWindow window;
    for (auto _ : state) {
        state.PauseTiming();
        window.Paste(paste);
        state.ResumeTiming();

        GarageConvert(window.Targets());

        state.PauseTiming();
        // The next conversion takes number 1 again, so the search for a free name stays
        // as short as on a clean Desktop.
        fs::remove(output);
        state.ResumeTiming();
    }
    if (!Conversion().AllNotesValid || Conversion().AllNotesCount != AllNotesCapacity)
        state.SkipWithError("the paste did not give a MIDI file of all its notes");
    state.counters["score_lines"] = window.MemoMusicXml.Lines.Count();
}
BENCHMARK(BM_ConvertLargestPaste)->Unit(benchmark::kMillisecond);

// The floor: copying the score lines of the same conversion into a fresh line list and
// putting its MIDI file's bytes into the output file by plain calls.
void Floor(benchmark::State& state, TFloorSync sync) {
    const std::string output = Home().OutputPath();
    THeadlessWindow window;
    window.Paste(LargestPaste());
    GarageConvert(window.Targets());
    const TStrings& score = window.MemoMusicXml.Lines;
    const std::string midi = FloorReadFile(output);
    fs::remove(output);

    std::optional<TStrings> copy;
    for (auto _ : state) {
        copy.emplace();
        for (const std::string& line : score.Lines()) copy->Add(line);
        FloorReplaceFile(output, midi, sync);
        benchmark::DoNotOptimize(*copy);

        // The conversion's old score goes in the paste, outside its timing; so does this,
        // and the file, as the conversion's next run finds no file either.
        state.PauseTiming();
        copy.reset();
        fs::remove(output);
        state.ResumeTiming();
    }
    state.counters["score_lines"] = score.Count();
    state.counters["midi_bytes"] = static_cast<double>(midi.size());
}

void BM_FloorCopyScoreSynced(benchmark::State& state) { Floor(state, TFloorSync::Synced); }
void BM_FloorCopyScoreUnsynced(benchmark::State& state) { Floor(state, TFloorSync::Unsynced); }
BENCHMARK(BM_FloorCopyScoreSynced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorCopyScoreUnsynced)->Unit(benchmark::kMillisecond);

}  // namespace
