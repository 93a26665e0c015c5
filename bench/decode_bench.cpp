// Decoding the largest paste, 10,001 note lines, against one pass over the same bytes.

#include <benchmark/benchmark.h>
#include <cstring>
#include <string>
#include <vector>
#include "convert/decode.h"

static std::vector<std::string> Lines() {
    std::vector<std::string> lines;
    for (int i = 0; i < 10001; ++i) {
        int bar = i / 16 + 1, beat = i % 4 + 1, div = i % 4 + 1;
        lines.push_back(std::to_string(bar) + " " + std::to_string(beat) + " " + std::to_string(div) +
                        " 1\tNote\t1\tC\xE2\x99\xAF" "3\t80\t0 1 0 " + std::to_string(i % 240));
    }
    return lines;
}

// Floor: one pass over every byte, looking for the keyword and touching each byte.
static void BM_Floor(benchmark::State& state) {
    auto lines = Lines();
    for (auto _ : state) {
        std::size_t sum = 0;
        for (const auto& l : lines) {
            sum += std::string_view(l).find("Note");
            for (unsigned char c : l) sum += c;
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Floor);

static void BM_Decode10001(benchmark::State& state) {
    auto lines = Lines();
    for (auto _ : state) {
        int valid = 0;
        for (const auto& l : lines) valid += Decode(l).Valid;
        benchmark::DoNotOptimize(valid);
    }
}
BENCHMARK(BM_Decode10001);
