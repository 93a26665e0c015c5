// ProduceMidi against its floor: the same bytes put into the file as the least careful
// program would, a new file beside it flushed to the disk and renamed onto it, and the
// folder synced so that the name lasts; and beside that the same without either sync, so
// that their share is seen.

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/floor_file.h"
#include "midi/midi_writer.h"

namespace {

// A folder of its own for the run, removed at exit.
struct BenchDir {
    BenchDir() {
        path = std::filesystem::temp_directory_path() / ("staffwright-midi-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
    }
    ~BenchDir() { std::filesystem::remove_all(path); }
    std::string File(const char* name) const { return (path / name).string(); }
    std::filesystem::path path;
};

BenchDir& Dir() {
    static BenchDir dir;
    return dir;
}

// The fullest table one conversion can give: 10,001 notes, one step long, spread over
// all steps below 10,000.
const TStepTable& FullTable() {
    static TStepTable table;
    static bool filled = false;
    if (!filled) {
        for (int k = 0; k <= 10000; ++k) {
            const int start = k % 9999;
            table.AddNoteOn(start, 21 + k % 88);
            table.AddNoteOff(start + 1, 21 + k % 88);
        }
        filled = true;
    }
    return table;
}

const TStepTable& EmptyTable() {
    static TStepTable table;
    return table;
}

const TErrorReport kReport = [](const std::string& message) { benchmark::DoNotOptimize(message); };

void Produce(benchmark::State& state, const TStepTable& table) {
    const std::string path = Dir().File("produce.mid");
    const TMidiSource source{table, 4, 4, 0, path};
    for (auto _ : state) ProduceMidi(source, kReport);
    const auto size = std::filesystem::file_size(path);
    state.counters["file_bytes"] = static_cast<double>(size);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

// The floor: the bytes ProduceMidi writes for the table, put into the file by plain calls.
void Floor(benchmark::State& state, const TStepTable& table, TFloorSync sync) {
    const std::string probe = Dir().File("probe.mid");
    ProduceMidi(TMidiSource{table, 4, 4, 0, probe}, kReport);
    const std::string bytes = FloorReadFile(probe);
    const std::string path = Dir().File("floor.mid");
    for (auto _ : state) FloorReplaceFile(path, bytes, sync);
    state.counters["file_bytes"] = static_cast<double>(bytes.size());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void BM_ProduceMidiFull(benchmark::State& state) { Produce(state, FullTable()); }
void BM_FloorSyncedFull(benchmark::State& state) { Floor(state, FullTable(), TFloorSync::Synced); }
void BM_FloorUnsyncedFull(benchmark::State& state) { Floor(state, FullTable(), TFloorSync::Unsynced); }
void BM_ProduceMidiEmpty(benchmark::State& state) { Produce(state, EmptyTable()); }
void BM_FloorSyncedEmpty(benchmark::State& state) { Floor(state, EmptyTable(), TFloorSync::Synced); }
void BM_FloorUnsyncedEmpty(benchmark::State& state) { Floor(state, EmptyTable(), TFloorSync::Unsynced); }

BENCHMARK(BM_FloorSyncedFull);
BENCHMARK(BM_FloorUnsyncedFull);
BENCHMARK(BM_ProduceMidiFull);
BENCHMARK(BM_FloorSyncedEmpty);
BENCHMARK(BM_FloorUnsyncedEmpty);
BENCHMARK(BM_ProduceMidiEmpty);

}  // namespace
