// Image and measurement files against what a user would run instead.
//
//   BM_qtx/N            QTX conversion of N samples into a reference file;
//                       the time per sample stays the same from 2,000 to
//                       20,000 samples when the conversion is linear.
//   BM_tiffLoad/bare    a bare libtiff read of every strip of a 24-megapixel
//                       16-bit RGB TIFF into one buffer,
//   BM_tiffLoad/image   Image::load of the same file; reports x_bare, its time
//                       divided by that of the bare read (run just before it).
//
// Each iteration runs in a thread of its own and is timed by that thread's
// processor time, so that other load on the machine does not enter the
// figures. TARVEL_BENCH_MEGAPIXELS sets another image size, e.g. 2 for a
// quick run.

#include "imagefiles/ChartConverters.h"
#include "imagefiles/Image.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <tiffio.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

double threadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Runs work in a fresh thread and returns that thread's processor time.
double inCleanThread(const std::function<bool()> &work, bool &ok)
{
    double seconds = 0.0;
    std::thread thread([&] {
        const double start = threadSeconds();
        ok = work();
        seconds = threadSeconds() - start;
    });
    thread.join();
    return seconds;
}

QTemporaryDir &folder()
{
    static QTemporaryDir dir;
    return dir;
}

std::string inFolder(const char *name)
{
    return QFile::encodeName(folder().path() + QLatin1Char('/') + QLatin1String(name)).toStdString();
}

// ---- QTX ----

std::string qtxFile(int samples)
{
    const std::string path = inFolder(("samples" + std::to_string(samples) + ".qtx").c_str());
    std::string text = "[Header]\nSTD_NAME=Standard\nSTD_REFLPOINTS=31\nSTD_REFLINTERVAL=10\n"
                       "STD_REFLLOW=400\n";
    for (int n = 0; n < samples; ++n) {
        text += "BAT_NAME=Sample" + std::to_string(n) + "\nBAT_R=";
        for (int i = 0; i < 31; ++i)
            text += std::to_string(10 + (n * 7 + i * 3) % 80) + (i < 30 ? "," : "\n");
    }
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(text.data(), qint64(text.size())) != qint64(text.size()))
        return std::string();
    return path;
}

void BM_qtx(benchmark::State &state)
{
    const int samples = int(state.range(0));
    const std::string qtx = qtxFile(samples);
    const std::string reference = inFolder("reference.txt");
    if (qtx.empty()) {
        state.SkipWithError("the QTX file cannot be written");
        return;
    }
    double total = 0.0;
    for (auto _ : state) {
        bool ok = false;
        const double seconds = inCleanThread(
            [&] { return convertQtxFile(qtx.c_str(), reference.c_str()) == measurementOk; }, ok);
        if (!ok) {
            state.SkipWithError("the conversion failed");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.SetItemsProcessed(state.iterations() * samples);
    if (state.iterations() > 0)
        state.counters["us_per_sample"] = total / double(state.iterations()) / samples * 1e6;
}

// ---- TIFF ----

int megapixels()
{
    const char *value = std::getenv("TARVEL_BENCH_MEGAPIXELS");
    const int m = value ? std::atoi(value) : 24;
    return m > 0 ? m : 24;
}

// A 16-bit RGB TIFF in strips of libtiff's default size.
const std::string &tiffFile()
{
    static const std::string path = [] {
        const std::string p = inFolder("large.tif");
        const std::uint32_t width = 6000;
        const std::uint32_t height = std::uint32_t(std::int64_t(megapixels()) * 1000000 / width);
        TIFF *tif = TIFFOpen(p.c_str(), "w");
        if (!tif)
            return std::string();
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        std::vector<std::uint16_t> row(std::size_t(width) * 3);
        std::uint32_t seed = 7;
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint16_t &v : row) {
                seed = seed * 1664525u + 1013904223u;
                v = std::uint16_t(seed >> 16);
            }
            if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) {
                TIFFClose(tif);
                return std::string();
            }
        }
        TIFFClose(tif);
        return p;
    }();
    return path;
}

double &bareSeconds()
{
    static double seconds = 0.0;
    return seconds;
}

bool bareRead(const std::string &path)
{
    TIFF *tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return false;
    const tmsize_t stripSize = TIFFStripSize(tif);
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    std::vector<unsigned char> image(std::size_t(stripSize) * strips);
    bool ok = true;
    tmsize_t at = 0;
    for (std::uint32_t s = 0; s < strips && ok; ++s) {
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, image.data() + at, stripSize);
        ok = got > 0;
        at += got;
    }
    TIFFClose(tif);
    benchmark::DoNotOptimize(image.data());
    return ok;
}

void BM_tiffLoad(benchmark::State &state)
{
    const bool engine = state.range(0) != 0;
    const std::string &path = tiffFile();
    if (path.empty()) {
        state.SkipWithError("the TIFF cannot be written");
        return;
    }
    double total = 0.0;
    for (auto _ : state) {
        bool ok = false;
        const double seconds = inCleanThread(
            [&] {
                if (!engine)
                    return bareRead(path);
                Image image;
                return image.load(QString::fromStdString(path)) == Image::loadDone;
            },
            ok);
        if (!ok) {
            state.SkipWithError("the read failed");
            break;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    if (state.iterations() == 0)
        return;
    const double perRun = total / double(state.iterations());
    if (!engine)
        bareSeconds() = perRun;
    else if (bareSeconds() > 0.0)
        state.counters["x_bare"] = perRun / bareSeconds();
}

} // namespace

BENCHMARK(BM_qtx)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tiffLoad)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("image")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
