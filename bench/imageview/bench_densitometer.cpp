// Latency of one densitometer reading (setImagePixel) over 1,000 distinct
// pixels, so that the memo never spares a computation, with and without the
// working and output profiles. The recipe's profiles and colour matches are
// made by the first reading and kept for the rest.
//
//   build/bench/bench_imageview --benchmark_filter=Densitometer
#include "imageview/kVR_Tarvel_Densitometer.h"

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorSignatures.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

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
