/*
 * Times the CIEDE2000 colour difference over pairs of pseudo-random Lab colours, reporting pairs
 * compared per second for 1,024 and 65,536 pairs.
 */
#include "engine/kVR_ColorDifference.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

std::vector<kVR_ColorimetryIF::LabColor> makeColours(int count, unsigned seed)
{
    std::vector<kVR_ColorimetryIF::LabColor> colours;
    colours.reserve(count);
    unsigned state = seed;
    auto next = [&state] {
        state = state * 1664525u + 1013904223u;
        // Keeps the state's top 24 bits over 2^24, a value in [0, 1), so L falls in [0, 100) and a
        // and b in [-128, 128).
        return (state >> 8) / double(1u << 24);
    };
    for (int i = 0; i < count; ++i)
        colours.push_back({100.0 * next(), 256.0 * next() - 128.0, 256.0 * next() - 128.0});
    return colours;
}

void BM_deltaE2000(benchmark::State &state)
{
    const int count = int(state.range(0));
    const auto first = makeColours(count, 1);
    // Seeds 1 and 2 make two different lists, the same on every run.
    const auto second = makeColours(count, 2);
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < count; ++i)
            sum += kVR_Color_deltaE(first[i], second[i], kVR_Color_deltaE2000);
        // Using the sum keeps the loop from being optimised away.
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * count);
}

} // namespace

BENCHMARK(BM_deltaE2000)->Arg(1024)->Arg(65536);
