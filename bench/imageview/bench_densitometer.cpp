// Latency of one densitometer reading (setImagePixel) over 1,000 distinct
// pixels, so that the memo never spares a computation, with and without the
// working and output profiles. The recipe's profiles and colour matches are
// made by the first reading and kept for the rest. BM_FixedPointsSetUp: the
// set-up of many fixed points of one recipe against bare lcms2 (see there).
//
//   build/bench/bench_imageview --benchmark_filter=Densitometer
#include "../BenchTime.h"

#include "imageview/kVR_Tarvel_Densitometer.h"

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorSharedProfiles.h"
#include "engine/kVR_ColorSignatures.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <memory>
#include <vector>

namespace {

QString srgbPath;
QString adobePath;
const QString cmykPath = QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc");

QVector<QVector<double>> distinctPixels()
{
    QVector<QVector<double>> pixels;
    for (int i = 0; i < 1000; ++i)
        pixels.append({(i % 10) / 9.0, ((i / 10) % 10) / 9.0, (i / 100) / 9.0});
    return pixels;
}

kVR_Tarvel_ImageParameter recipe(bool work, bool output)
{
    kVR_Tarvel_ImageParameter r;
    r.setImageType(kVR_Tarvel_ImageType::rgbColorSpace);
    r.setImageProfilePath(srgbPath);
    if (work) {
        r.setUseWorkProfile(true);
        r.setWorkProfilePath(adobePath);
    }
    if (output) {
        r.setUseOutputProfile(true);
        r.setOutputType(kVR_Tarvel_OutputType::cmykPrinter);
        r.setOutputProfilePath(cmykPath);
    }
    return r;
}

void BM_DensitometerReading(benchmark::State &state)
{
    const bool work = state.range(0) != 0;
    const bool output = state.range(1) != 0;
    // A raster fill of Qt in this thread before every reading, as the GUI
    // thread paints between two picks (its 256-bit instructions leave the
    // vector state dirty).
    const bool filled = state.range(2) != 0;
    QImage canvas(256, 256, QImage::Format_RGB32);
    kVR_Tarvel_Densitometer densitometer;
    densitometer.setImageParameter(recipe(work, output));
    const QVector<QVector<double>> pixels = distinctPixels();
    const QVector<double> factors = {1.0, 1.0, 1.0};
    // Every part the recipe asks for must read, or the figures mean nothing.
    bool complete = false;
    const auto check = QObject::connect(
        &densitometer, &kVR_Tarvel_Densitometer::imagePixel,
        [&](const QPoint &, int, const QVector<double> &, const kVR_ColorimetryIF::LabColor &orgLab,
            int, const kVR_ColorimetryIF::rgbColor &, const kVR_ColorimetryIF::LabColor &wrkLab,
            int, const QVector<double> &outPixel, const kVR_ColorimetryIF::LabColor &outLab) {
            complete = orgLab.L >= 0.0 && (!work || wrkLab.L >= 0.0)
                       && (!output || (outLab.L >= 0.0 && outPixel.size() == 4));
        });
    densitometer.setImagePixel(QPoint(0, 0), int(kVR_Color_sigRgb), {0.3, 0.2, 0.1}, factors);
    QObject::disconnect(check);
    if (!complete) {
        state.SkipWithError("the reading is incomplete");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        if (filled) {
            state.PauseTiming();
            canvas.fill(Qt::gray);
            state.ResumeTiming();
        }
        densitometer.setImagePixel(QPoint(i, i), int(kVR_Color_sigRgb), pixels.at(i), factors);
        i = (i + 1) % pixels.size();
    }
    state.SetLabel(std::string(work ? "work" : "no work") + ", " + (output ? "output" : "no output") +
                   (filled ? ", after a fill" : ""));
}
BENCHMARK(BM_DensitometerReading)
    ->ArgNames({"work", "output", "fill"})
    ->Args({0, 0, 0})
    ->Args({1, 0, 0})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0})
    ->Args({1, 1, 1})
    ->Unit(benchmark::kMicrosecond);

// The first reading of a new recipe: profiles opened, matches made.
void BM_DensitometerNewRecipe(benchmark::State &state)
{
    kVR_Tarvel_Densitometer densitometer;
    kVR_Tarvel_ImageParameter a = recipe(true, true);
    kVR_Tarvel_ImageParameter b = a;
    b.setMonitorRenderIntent(0);
    const QVector<double> factors = {1.0, 1.0, 1.0};
    densitometer.setImagePixel(QPoint(0, 0), int(kVR_Color_sigRgb), {0.2, 0.4, 0.6}, factors);
    bool flip = false;
    for (auto _ : state) {
        densitometer.setImageParameter(flip ? a : b);
        flip = !flip;
    }
}
BENCHMARK(BM_DensitometerNewRecipe)->Unit(benchmark::kMicrosecond);

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What a restored session pays for its fixed measuring points: N points of
// one recipe with the press profile as output, each densitometer made, given
// the recipe and one reading, from a process whose profile and chain caches
// are empty (the first point parses and builds, the others share). Against
// what a user of the bare module would run for the same numbers: both
// profiles opened from memory once, one transform, N pixels converted.
// Reports engine_ms, bare_ms and ratio (wall time, engine / bare), and
// engine_cpu_ms, bare_cpu_ms and cpu_ratio (this thread's processor time),
// with the profiles parsed and matches built per iteration; beside them
// unshared_ms, unshared_cpu_ms and unshared_cpu_ratio: the same points each
// parsing and building its own, as they did before they shared.
void BM_FixedPointsSetUp(benchmark::State &state)
{
    const int points = int(state.range(0));
    const kVR_Tarvel_ImageParameter r = recipe(false, true);
    const QVector<QVector<double>> pixels = distinctPixels();
    const QVector<double> factors = {1.0, 1.0, 1.0};
    const QByteArray srgbBytes = fileBytes(srgbPath);
    const QByteArray cmykBytes = fileBytes(cmykPath);
    double engine = 0.0, bare = 0.0, engineCpu = 0.0, bareCpu = 0.0;
    double unshared = 0.0, unsharedCpu = 0.0;
    std::size_t parsed = 0, built = 0;
    bool ok = true;
    for (auto _ : state) {
        kVR_Color_clearSharedMatches();
        kVR_Color_clearSharedProfiles();
        const std::size_t parsedBefore = kVR_Color_sharedProfilesParsed();
        const std::size_t builtBefore = kVR_Color_sharedMatchesBuilt();
        double wall = wallSeconds();
        double cpu = threadCpuSeconds();
        {
            std::vector<std::unique_ptr<kVR_Tarvel_Densitometer>> restored;
            int complete = 0;
            for (int i = 0; i < points; ++i) {
                restored.emplace_back(new kVR_Tarvel_Densitometer);
                kVR_Tarvel_Densitometer &d = *restored.back();
                const auto check = QObject::connect(
                    &d, &kVR_Tarvel_Densitometer::imagePixel,
                    [&](const QPoint &, int, const QVector<double> &,
                        const kVR_ColorimetryIF::LabColor &, int,
                        const kVR_ColorimetryIF::rgbColor &, const kVR_ColorimetryIF::LabColor &,
                        int, const QVector<double> &outPixel, const kVR_ColorimetryIF::LabColor &) {
                        complete += outPixel.size() == 4 ? 1 : 0;
                    });
                d.setImageParameter(r);
                d.setImagePixel(QPoint(i, 0), int(kVR_Color_sigRgb),
                                pixels.at(i % pixels.size()), factors);
                QObject::disconnect(check);
            }
            ok = ok && complete >= points;
            engineCpu += threadCpuSeconds() - cpu;
            engine += wallSeconds() - wall;
        }
        parsed += kVR_Color_sharedProfilesParsed() - parsedBefore;
        built += kVR_Color_sharedMatchesBuilt() - builtBefore;

        // Every point on its own, as when each parsed and built its own.
        wall = wallSeconds();
        cpu = threadCpuSeconds();
        for (int i = 0; i < points; ++i) {
            kVR_Color_clearSharedMatches();
            kVR_Color_clearSharedProfiles();
            kVR_Tarvel_Densitometer d;
            d.setImageParameter(r);
            d.setImagePixel(QPoint(i, 0), int(kVR_Color_sigRgb), pixels.at(i % pixels.size()),
                            factors);
        }
        unsharedCpu += threadCpuSeconds() - cpu;
        unshared += wallSeconds() - wall;

        wall = wallSeconds();
        cpu = threadCpuSeconds();
        cmsHPROFILE from = cmsOpenProfileFromMem(srgbBytes.constData(), cmsUInt32Number(srgbBytes.size()));
        cmsHPROFILE to = cmsOpenProfileFromMem(cmykBytes.constData(), cmsUInt32Number(cmykBytes.size()));
        cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_16, to, TYPE_CMYK_8, 1, 0);
        ok = ok && t;
        for (int i = 0; t && i < points; ++i) {
            const QVector<double> &p = pixels.at(i % pixels.size());
            const std::uint16_t in[3] = {std::uint16_t(p[0] * 65535.0), std::uint16_t(p[1] * 65535.0),
                                         std::uint16_t(p[2] * 65535.0)};
            std::uint8_t out[4];
            cmsDoTransform(t, in, out, 1);
            benchmark::DoNotOptimize(out);
        }
        if (t)
            cmsDeleteTransform(t);
        cmsCloseProfile(from);
        cmsCloseProfile(to);
        bareCpu += threadCpuSeconds() - cpu;
        bare += wallSeconds() - wall;
    }
    const double n = double(state.iterations());
    state.counters["engine_ms"] = engine / n * 1000.0;
    state.counters["bare_ms"] = bare / n * 1000.0;
    state.counters["ratio"] = bare > 0.0 ? engine / bare : 0.0;
    state.counters["engine_cpu_ms"] = engineCpu / n * 1000.0;
    state.counters["bare_cpu_ms"] = bareCpu / n * 1000.0;
    state.counters["cpu_ratio"] = bareCpu > 0.0 ? engineCpu / bareCpu : 0.0;
    state.counters["unshared_ms"] = unshared / n * 1000.0;
    state.counters["unshared_cpu_ms"] = unsharedCpu / n * 1000.0;
    state.counters["unshared_cpu_ratio"] = bareCpu > 0.0 ? unsharedCpu / bareCpu : 0.0;
    state.counters["profiles_parsed"] = double(parsed) / n;
    state.counters["matches_built"] = double(built) / n;
    state.counters["ok"] = ok ? 1 : 0;
}
BENCHMARK(BM_FixedPointsSetUp)
    ->ArgName("points")
    ->Arg(1)
    ->Arg(10)
    ->Arg(40)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

int main(int argc, char **argv)
{
    // Settings and data folders in a private folder.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    QCoreApplication app(argc, argv);
    srgbPath = home.filePath(QStringLiteral("srgb.icc"));
    adobePath = home.filePath(QStringLiteral("adobe.icc"));
    if (!writeFile(srgbPath, kVR_Color_builtinProfileData(3))
        || !writeFile(adobePath, kVR_Color_builtinProfileData(2)))
        return 1;

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
