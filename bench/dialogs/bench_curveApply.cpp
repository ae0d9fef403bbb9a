// One apply of the tone-curve editor against the bare spline evaluations it
// is made of: a DNG tone curve of 4,096 pairs (one curve per pair) and three
// 16-bit tables of 65,536 entries (two curves per entry). The bare side
// evaluates the same curves as often on plain doubles; the difference is the
// cost of reading and writing the profile bytes. Each benchmark runs its
// work in a thread of its own, started for it.

#include "dialogs/kVR_Tarvel_EditProfileDialog.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

// Five control points on a 0..255 square with clamping; bend lifts the inner three by bend, bend/2
// and -bend/3, so bend 20 gives (64,84), (128,138) and (192,185.33).
aaAaa::aaCurveRecord curve(const char *name, float bend)
{
    aaAaa::aaCurveRecord r;
    r.name = name;
    r.clamp = true;
    r.xMin = 0;
    r.yMax = 255;
    r.xMax = 255;
    r.yMin = 0;
    r.points = {{0, 0}, {64, 64 + bend}, {128, 128 + bend / 2}, {192, 192 - bend / 3}, {255, 255}};
    return r;
}

// records[0] is the master curve that the bare channel run evaluates first; records[1..3] are the
// per-channel curves that follow it.
const QVector<aaAaa::aaCurveRecord> records = {curve("RGB", 20), curve("R", 10), curve("G", -8),
                                               curve("B", 5)};

// The lambda takes state by reference, which holds because join waits for the worker before this
// returns.
template <typename Work> void inCleanThread(benchmark::State &state, Work work)
{
    std::thread worker([&] { work(state); });
    worker.join();
}

// 4,096 pairs (x, y) of floats.
QByteArray toneCurveBytes(kVR_Tarvel_CurveLayout *layout)
{
    const int pairs = 4096;
    // Eight bytes per pair, x then y as native floats, with x = j/4095 and y = x², so j = 2048
    // gives about (0.50012, 0.25012).
    QByteArray bytes(8 * pairs, '\0');
    for (int j = 0; j < pairs; ++j) {
        const float x = float(j) / (pairs - 1);
        const float y = x * x;
        std::memcpy(bytes.data() + 8 * j, &x, 4);
        std::memcpy(bytes.data() + 8 * j + 4, &y, 4);
    }
    // One table of 4,096 32-bit entries, starting at byte 0 of the buffer.
    layout->channels = 1;
    layout->count = pairs;
    layout->bits = 32;
    layout->tables[0] = 0;
    return bytes;
}

QByteArray tableBytes(kVR_Tarvel_CurveLayout *layout)
{
    const int entries = 65536;
    // Three identity ramps of 16-bit entries, written high byte first; table t starts at byte t *
    // 131072, and entry 0x1234 is stored as 0x12, 0x34.
    QByteArray bytes(3 * 2 * entries, '\0');
    for (int t = 0; t < 3; ++t)
        for (int j = 0; j < entries; ++j) {
            bytes[(t * entries + j) * 2] = char(j >> 8);
            bytes[(t * entries + j) * 2 + 1] = char(j & 0xFF);
        }
    layout->channels = 3;
    layout->count = entries;
    layout->bits = 16;
    layout->byteSwap = true;
    for (int t = 0; t < 3; ++t)
        layout->tables[t] = qint64(t) * 2 * entries;
    return bytes;
}

void BM_applyToneCurve(benchmark::State &state)
{
    inCleanThread(state, [](benchmark::State &s) {
        kVR_Tarvel_CurveLayout layout;
        const QByteArray initial = toneCurveBytes(&layout);
        // detach gives live its own bytes, so the applies write into it while initial stays the
        // unchanged source of every iteration.
        QByteArray live = initial;
        live.detach();
        for (auto _ : s) {
            kVR_Tarvel_applyToneCurve(records, initial, layout, &live, layout);
            benchmark::DoNotOptimize(live.data());
        }
        s.SetItemsProcessed(s.iterations() * layout.count);
    });
}

void BM_bareToneCurve(benchmark::State &state)
{
    inCleanThread(state, [](benchmark::State &s) {
        std::vector<double> xs(4096);
        for (int j = 0; j < 4096; ++j)
            xs[j] = 255.0 * j / 4095.0;
        for (auto _ : s) {
            // The curve is built inside the loop, so its construction is timed along with the
            // evaluations.
            auto c = aaAaa::createCurve(records[0]);
            double sum = 0;
            for (double x0 : xs) {
                double x = x0, y = 0;
                c->evaluate(x, y, true);
                sum += y;
            }
            benchmark::DoNotOptimize(sum);
        }
        s.SetItemsProcessed(s.iterations() * 4096);
    });
}

void BM_applyChannelTables(benchmark::State &state)
{
    inCleanThread(state, [](benchmark::State &s) {
        kVR_Tarvel_CurveLayout layout;
        const QByteArray initial = tableBytes(&layout);
        QByteArray live = initial;
        live.detach();
        for (auto _ : s) {
            kVR_Tarvel_applyChannelTables(records, initial, layout, &live, layout);
            benchmark::DoNotOptimize(live.data());
        }
        s.SetItemsProcessed(s.iterations() * 3 * layout.count);
    });
}

void BM_bareChannelTables(benchmark::State &state)
{
    inCleanThread(state, [](benchmark::State &s) {
        for (auto _ : s) {
            auto master = aaAaa::createCurve(records[0]);
            double sum = 0;
            for (int i = 1; i <= 3; ++i) {
                auto channel = aaAaa::createCurve(records[i]);
                for (int j = 0; j < 65536; ++j) {
                    // j/256 spreads the 65,536 entries over 0..255.996, and the master's output
                    // feeds the channel curve, two evaluations per entry; j = 32768 enters at 128.
                    double x = j / 256.0, y1 = 0, y2 = 0;
                    master->evaluate(x, y1, true);
                    channel->evaluate(y1, y2, true);
                    sum += y2;
                }
            }
            benchmark::DoNotOptimize(sum);
        }
        s.SetItemsProcessed(s.iterations() * 3 * 65536);
    });
}

} // namespace

// Real time drives the iteration count and the report, since each run's work happens on a worker
// thread.
BENCHMARK(BM_applyToneCurve)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bareToneCurve)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_applyChannelTables)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_bareChannelTables)->Unit(benchmark::kMillisecond)->UseRealTime();
