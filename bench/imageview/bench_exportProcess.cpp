// A whole-process export against tificc (Debian liblcms2-utils) on the same
// file and profiles: a 6000 x 4000 16-bit sRGB TIFF (the sRGB profile
// embedded) to 8-bit CMYK through the coated-offset profile, relative
// colorimetric, the output profile embedded. Both sides run as child
// processes of this one, one after the other; reported per side are the
// wall time, the processor time and the kernel's share of it, and the peak
// resident size (getrusage of the child through wait4), and the ratios
// export / tificc and export peak / loaded image.
// The export fsyncs its file before renaming it into place; tificc does not.
//
// Run: build/bench/bench_exportProcess (TARVEL_BENCH_MEGAPIXELS sets another
// size). Started with --export <in> <out> <output profile> it is the
// export's child: it loads the file as the image view does and runs the
// export worker on it.

#include "../BenchTime.h"
#include "BenchSupport.h"

#include "imageview/kVR_Tarvel_ExportWorker.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"
#include "imagefiles/Image.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

// Handed to posix_spawnp so that each child starts with this process's current environment,
// including the PATH that finds tificc.
extern char **environ;

namespace {

const char *pressPath = TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc";

// Runs in the child process and returns its exit status: 2 when the file does not load, 3 when
// either profile cannot be made, 4 when the worker reports failure, 0 on success; runChild counts
// anything but 0 as a failed run.
int exportChild(const QString &in, const QString &out, const QString &outputProfilePath)
{
    auto image = std::make_shared<Image>();
    if (image->load(in) != Image::loadDone)
        return 2;
    std::unique_ptr<kVR_ColorProfileIF> source(kVR_Color_profileFromData(image->iccProfile));
    std::unique_ptr<kVR_ColorProfileIF> output(kVR_Color_profileFromFile(outputProfilePath));
    if (!source || !output)
        return 3;
    kVR_Tarvel_ImageParameter recipe;
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(1);
    recipe.setOutputRenderIntent(1);
    bool ok = false;
    {
        // The aliasing shared_ptr points at image->pixels but shares ownership of the whole Image,
        // so the pixels stay alive for as long as the worker holds them.
        kVR_Tarvel_ExportWorker worker(out, std::shared_ptr<const RawImage>(image, &image->pixels),
                                       kVR_Color_sigRgb, &recipe, source.get(), nullptr, nullptr,
                                       nullptr, output.get(), QString());
        // ok is read only after process() returns, so the result has to be emitted during
        // process(); if it never is, ok stays false and the child exits with 4.
        QObject::connect(&worker, &kVR_Tarvel_ExportWorker::result,
                         [&ok](bool success, const QString &) { ok = success; });
        worker.process();
    }
    // The inner braces end the worker before this line, so the settings instance is destroyed only
    // after the worker has finished with it.
    kVR_Tarvel_Settings::destroyInstance();
    return ok ? 0 : 4;
}

// A photo-like 16-bit RGB TIFF with the sRGB profile embedded.
bool writeInput(const QString &path, int w, int h, std::uint64_t &imageBytes)
{
    // The "8" in the mode makes libtiff write BigTIFF.
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w8");
    if (!tif)
        return false;
    const QByteArray srgb = kVR_Color_builtinProfileData(3);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, std::uint16_t(16));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, std::uint16_t(COMPRESSION_NONE));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, std::uint32_t(64));
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(srgb.size()), srgb.constData());
    std::vector<std::uint16_t> row(std::size_t(w) * 3);
    // The fixed seed makes every run write the same pixels.
    unsigned state = 12345u;
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const double fx = x / double(w), fy = y / double(h);
            // (state >> 20) % 2049 gives 0..2048, so the noise spans -1024..1024.
            const double noise = double(int((state >> 20) % 2049) - 1024);
            // At x = 0, y = 0 the first channel is 30000 + 22000 * sin(1) * cos(0), about 48512.
            // The clamp below keeps noise from wrapping past 0 or 65535.
            const double v[3] = {30000 + 22000 * std::sin(6.0 * fx + 1.0) * std::cos(4.0 * fy),
                                 28000 + 20000 * std::sin(5.0 * fy + 2.0 * fx),
                                 26000 + 19000 * std::cos(7.0 * fx - 3.0 * fy)};
            for (int c = 0; c < 3; ++c)
                row[std::size_t(x) * 3 + std::size_t(c)] =
                    std::uint16_t(std::min(65535.0, std::max(0.0, v[c] + noise)));
        }
        // TIFFWriteScanline returns 1 on success; any failure stops the loop, but the file is
        // still closed.
        ok = TIFFWriteScanline(tif, row.data(), std::uint32_t(y), 0) == 1;
    }
    TIFFClose(tif);
    // Three 16-bit samples make 6 bytes per pixel, so 6000 x 4000 gives 144,000,000 bytes (about
    // 137.3 MiB). This value is the denominator of peak_per_image.
    imageBytes = std::uint64_t(w) * std::uint64_t(h) * 6u;
    return ok;
}

// With zeroed defaults, a spawn or wait failure gives ok = false and adds nothing to the sums.
struct ChildRun
{
    bool ok = false;
    double seconds = 0.0;
    double peakMiB = 0.0;
    double cpuSeconds = 0.0;
    double systemSeconds = 0.0;
};

// posix_spawnp searches PATH for argv[0], so "tificc" needs no directory, while self is already a
// full path. The c_str pointers stay valid because args outlives the call.
ChildRun runChild(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    ChildRun run;
    // The clock starts before the spawn, so process start-up counts in the wall time.
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return run;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // On Linux ru_maxrss is in kilobytes, so dividing by 1024 gives MiB.
    run.peakMiB = double(usage.ru_maxrss) / 1024.0;
    run.cpuSeconds = usageCpuSeconds(usage);
    run.systemSeconds = usageSeconds(usage.ru_stime);
    // A child killed by a signal fails WIFEXITED and therefore counts as a failed run.
    run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// Both are set in main before any benchmark runs.
std::string self;
QString folder;

void BM_exportAgainstTificc(benchmark::State &state)
{
    // With the default 24 megapixels, benchMegapixelRows(6000) gives 24e6 / 6000 = 4000 rows.
    const int w = 6000, h = benchMegapixelRows(w);
    const QString in = folder + QStringLiteral("/in.tif");
    std::uint64_t imageBytes = 0;
    if (!writeInput(in, w, h, imageBytes)) {
        state.SkipWithError("cannot write the input file");
        return;
    }
    const QString srgbPath = folder + QStringLiteral("/srgb.icc");
    {
        QFile f(srgbPath);
        f.open(QIODevice::WriteOnly);
        f.write(kVR_Color_builtinProfileData(3));
    }
    const std::string inPath = QFile::encodeName(in).toStdString();
    const std::string ours = QFile::encodeName(folder + QStringLiteral("/export.tif")).toStdString();
    const std::string theirs =
        QFile::encodeName(folder + QStringLiteral("/tificc.tif")).toStdString();
    ChildRun exportSum, tificcSum;
    double exportPeak = 0.0, tificcPeak = 0.0;
    double exportSystemMax = 0.0;
    bool ok = true;
    // Each iteration runs tificc first and then the export, one after the other, so the two never
    // compete for the machine.
    for (auto _ : state) {
        const ChildRun t = runChild({"tificc", "-i" + QFile::encodeName(srgbPath).toStdString(),
                                     std::string("-o") + pressPath, "-t1", "-w8", "-e", inPath,
                                     theirs});
        const ChildRun e = runChild({self, "--export", inPath, ours, pressPath});
        ok = ok && t.ok && e.ok;
        exportSum.seconds += e.seconds;
        exportSum.cpuSeconds += e.cpuSeconds;
        tificcSum.cpuSeconds += t.cpuSeconds;
        exportSum.systemSeconds += e.systemSeconds;
        tificcSum.systemSeconds += t.systemSeconds;
        // The largest single kernel time is kept beside the mean, because one slow run would
        // otherwise vanish in the average.
        exportSystemMax = std::max(exportSystemMax, e.systemSeconds);
        tificcSum.seconds += t.seconds;
        exportPeak = std::max(exportPeak, e.peakMiB);
        tificcPeak = std::max(tificcPeak, t.peakMiB);
        // Under UseManualTime, the benchmark's own time is the export's wall time alone; tificc
        // shows only in the counters.
        state.SetIterationTime(e.seconds);
    }
    const double n = double(state.iterations());
    const double imageMiB = double(imageBytes) / (1024.0 * 1024.0);
    state.counters["export_ms"] = exportSum.seconds / n * 1000.0;
    state.counters["tificc_ms"] = tificcSum.seconds / n * 1000.0;
    state.counters["export_cpu_ms"] = exportSum.cpuSeconds / n * 1000.0;
    state.counters["tificc_cpu_ms"] = tificcSum.cpuSeconds / n * 1000.0;
    state.counters["export_sys_ms"] = exportSum.systemSeconds / n * 1000.0;
    state.counters["export_sys_ms_max"] = exportSystemMax * 1000.0;
    state.counters["tificc_sys_ms"] = tificcSum.systemSeconds / n * 1000.0;
    state.counters["wall_ratio"] = exportSum.seconds / tificcSum.seconds;
    state.counters["export_peak_MiB"] = exportPeak;
    state.counters["tificc_peak_MiB"] = tificcPeak;
    state.counters["image_MiB"] = imageMiB;
    // For example, a peak of 412 MiB over a 137.3 MiB image gives about 3.0.
    state.counters["peak_per_image"] = exportPeak / imageMiB;
    state.counters["ok"] = ok ? 1 : 0;
    state.SetLabel(std::to_string(w) + "x" + std::to_string(h) + " 16-bit sRGB to 8-bit CMYK");
}

} // namespace

int main(int argc, char **argv)
{
    // This is made before either branch, so the parent and each export child run with a temporary
    // HOME. The folder is removed when main returns.
    BenchHome home;
    // The parent spawns the child as self --export in out profile, which is exactly five
    // arguments.
    if (argc == 5 && std::strcmp(argv[1], "--export") == 0) {
        QCoreApplication app(argc, argv);
        // Called after the QCoreApplication exists, so the default Lab profile is stored in the
        // child's own temporary settings.
        BenchHome::setUpApplication();
        return exportChild(QFile::decodeName(argv[2]), QFile::decodeName(argv[3]),
                           QFile::decodeName(argv[4]));
    }
    QCoreApplication app(argc, argv);
    self = QFile::encodeName(QCoreApplication::applicationFilePath()).toStdString();
    // This folder holds the input and both outputs, and it lasts until main returns, after all the
    // benchmarks have run.
    QTemporaryDir work;
    folder = work.path();
    // Registration happens here and not at file scope, so it occurs only in the parent, after self
    // and folder are set.
    benchmark::RegisterBenchmark("BM_exportAgainstTificc", BM_exportAgainstTificc)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(3);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
