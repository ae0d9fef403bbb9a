// Image and measurement files against what a user would run instead.
//
//   BM_qtx/N            QTX conversion of N samples into a reference file;
//                       the time per sample stays the same from 2,000 to
//                       20,000 samples when the conversion is linear.
//   BM_tiffLoad/bare    a bare libtiff read of every strip of a 24-megapixel
//                       16-bit RGB TIFF into one buffer,
//   BM_tiffLoad/image   Image::load of the same file; reports x_bare, its time
//                       divided by that of the bare read (run just before it).
//                       image:2 and image:3 the same of a photograph-like
//                       picture in Deflate strips.
//   BM_tiffStrips/stripsImage:0..3
//                       the same (x_bare) of files of many small strips:
//                       baseline JPEG in strips of 16 rows (0 bare, 1 image),
//                       1-bit grey counted from white with 1-bit alpha
//                       (2 bare, 3 image).
//   BM_jpegLoad         Image::load of a 24-megapixel baseline JPEG against
//                       djpeg on the same file, all in every iteration:
//                       wall and processor times and their ratios of a load
//                       after an image of the same size was let go of (its
//                       block is taken again), and, as ratio_fresh and
//                       cpu_ratio_fresh, of a load into fresh memory; fill_ms,
//                       the processor time of touching a fresh block made as
//                       the pixel buffer is for the first time (which
//                       a fresh load pays and djpeg, writing rows, does not),
//                       and cpu_ratio_in_place, the fresh load's time without
//                       it against djpeg's; peak_x_buffer, the fresh load's
//                       peak resident growth divided by the pixel buffer's
//                       size; load_faults, fresh_faults and djpeg_faults, the
//                       page faults of the loads' threads and of djpeg (a
//                       fresh pixel buffer costs one per large page where the
//                       system backs it with them, else one per small page).
//   BM_qtLoad/png:1, /png:0
//                       Image::load of a 24-megapixel PNG (or BMP) as the
//                       program's loads run it (the BMP's data checked first;
//                       a decode through Qt in a thread of its own, counted in
//                       the pixel budget and reading through a file that
//                       stops at a cancel; the copy into the pixel buffer)
//                       against Qt's reader alone on the same file: wall and
//                       process processor times and their ratios.
//   BM_firstLoadBusy/jpeg, /tiff   first loads (into fresh memory, no
//                       freed block kept) beside one busy loop per processor,
//                       which the bench starts and ends, against their peer
//                       in the same iteration (djpeg; the bare libtiff read
//                       in a thread of its own): min, median and max of the
//                       per-iteration processor-time ratio (cpu_ratio_*), of
//                       the JPEG's ratio of user times (user_ratio_*; the
//                       bare read's user time is too short for one), of the
//                       load's kernel time (sys_ms_*) and the peer's
//                       (peer_sys_ms_*). The image and the bare read's
//                       buffer are let go of after the measure, as a view
//                       lets go of an image; djpeg's exit is its own. The
//                       kernel splits a task's time between user and kernel
//                       by the clock ticks it ran in: those figures hold to
//                       a few milliseconds. TARVEL_BENCH_BUSY_LOOPS sets
//                       another number of busy loops.
//
// Each iteration runs in a thread of its own and is timed by that thread's
// processor time, so that other load on the machine does not enter the
// figures. TARVEL_BENCH_MEGAPIXELS sets another image size, e.g. 2 for a
// quick run.

#include "imagefiles/ChartConverters.h"
#include "imagefiles/Image.h"
#include "imagefiles/RawImage.h"

#include "tests/common/ProcessMemory.h"

#include "../BenchTime.h"
#include "../BusyLoops.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <tiffio.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs work in a fresh thread and returns that thread's processor time (and
// in faults, when given, its page faults).
double inCleanThread(const std::function<bool()> &work, bool &ok, long *faults = nullptr)
{
    double seconds = 0.0;
    long faulted = 0;
    std::thread thread([&] {
        const long faultsBefore = threadFaults();
        const double start = threadCpuSeconds();
        ok = work();
        seconds = threadCpuSeconds() - start;
        faulted = threadFaults() - faultsBefore;
    });
    thread.join();
    if (faults)
        *faults = faulted;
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

// A TIFF opened for writing at p, 6000 pixels wide and as high as the bench's
// size takes (height); null when it cannot be made.
constexpr std::uint32_t largeTiffWidth = 6000;

TIFF *openLargeTiff(const std::string &p, std::uint32_t &height)
{
    height = std::uint32_t(std::int64_t(megapixels()) * 1000000 / largeTiffWidth);
    TIFF *tif = TIFFOpen(p.c_str(), "w");
    if (tif) {
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, largeTiffWidth);
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    }
    return tif;
}

// A 16-bit RGB TIFF in strips of libtiff's default size: noise uncompressed,
// or a photograph-like picture in Deflate strips.
std::string writeTiffFile(const char *name, std::uint16_t compression)
{
    const std::string p = inFolder(name);
    std::uint32_t height = 0;
    TIFF *tif = openLargeTiff(p, height);
    if (!tif)
        return std::string();
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint16_t> row(std::size_t(largeTiffWidth) * 3);
    std::uint32_t seed = 7;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            // Noise; in Deflate strips smooth colours with a little noise,
            // as in a photograph, which compress.
            row[i] = compression == COMPRESSION_NONE
                         ? std::uint16_t(seed >> 16)
                         : std::uint16_t(((i / 3 + y) * (7 + i % 3) % 4096) * 16 + (seed >> 29));
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) {
            TIFFClose(tif);
            return std::string();
        }
    }
    TIFFClose(tif);
    return p;
}

const std::string &tiffFile(bool deflate = false)
{
    static const std::string plain = writeTiffFile("large.tif", COMPRESSION_NONE);
    if (!deflate)
        return plain;
    static const std::string deflated = writeTiffFile("large-deflate.tif", COMPRESSION_ADOBE_DEFLATE);
    return deflated;
}

double &bareSeconds()
{
    static double seconds = 0.0;
    return seconds;
}

// The strips are read into one buffer, handed to kept when given (so that
// the caller lets go of it after the measure), else freed here.
bool bareRead(const std::string &path, std::vector<unsigned char> *kept = nullptr)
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
    if (kept)
        kept->swap(image);
    return ok;
}

// Times the bare libtiff read of the file (engine false) or Image::load of it
// (true), and reports x_bare for the load.
void timeAgainstBareRead(benchmark::State &state, const std::string &path, bool engine)
{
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

void BM_tiffLoad(benchmark::State &state)
{
    const bool engine = state.range(0) % 2 != 0;
    const std::string &path = tiffFile(state.range(0) >= 2);
    if (path.empty()) {
        state.SkipWithError("the TIFF cannot be written");
        return;
    }
    timeAgainstBareRead(state, path, engine);
}

// A 6000-pixel wide TIFF of many small strips: photograph-like 8-bit RGB
// as baseline JPEG (stored as YCbCr) in strips of 16 rows, or 1-bit grey
// counted from white with a 1-bit alpha, uncompressed.
std::string writeStripsFile(const char *name, bool jpeg)
{
    const std::string p = inFolder(name);
    std::uint32_t height = 0;
    TIFF *tif = openLargeTiff(p, height);
    if (!tif)
        return std::string();
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    if (jpeg) {
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
        TIFFSetField(tif, TIFFTAG_JPEGQUALITY, 90);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 16);
    } else {
        const std::uint16_t alpha = EXTRASAMPLE_UNASSALPHA;
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 2);
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &alpha);
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    }
    std::vector<unsigned char> row(std::size_t(TIFFScanlineSize64(tif)));
    std::uint32_t seed = 5;
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            seed = seed * 1664525u + 1013904223u;
            row[i] = jpeg ? static_cast<unsigned char>((i / 3 + y) * (3 + i % 3) % 200 + (seed >> 29))
                          : static_cast<unsigned char>(seed >> 24);
        }
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) {
            TIFFClose(tif);
            return std::string();
        }
    }
    TIFFClose(tif);
    return p;
}

// Image::load of a file of many strips against the bare libtiff read of the
// same file (run just before it): stripsImage:1 of JPEG strips, stripsImage:3
// of packed 1-bit samples; reports x_bare, the load's processor time divided
// by the bare read's.
void BM_tiffStrips(benchmark::State &state)
{
    const bool engine = state.range(0) % 2 != 0;
    static const std::string jpeg = writeStripsFile("strips-jpeg.tif", true);
    static const std::string packed = writeStripsFile("strips-packed.tif", false);
    const std::string &path = state.range(0) < 2 ? jpeg : packed;
    if (path.empty()) {
        state.SkipWithError("the TIFF cannot be written");
        return;
    }
    timeAgainstBareRead(state, path, engine);
}

// ---- JPEG ----

// A photo-like 8-bit RGB picture (smooth colours, a little noise) as a
// baseline JPEG of quality 90, as cameras write them.
const std::string &jpegFile()
{
    static const std::string path = [] {
        const std::string p = inFolder("large.jpg");
        const int width = 6000;
        const int height = int(std::int64_t(megapixels()) * 1000000 / width);
        std::FILE *out = std::fopen(p.c_str(), "wb");
        if (!out)
            return std::string();
        jpeg_compress_struct info;
        jpeg_error_mgr error;
        info.err = jpeg_std_error(&error);
        jpeg_create_compress(&info);
        jpeg_stdio_dest(&info, out);
        info.image_width = JDIMENSION(width);
        info.image_height = JDIMENSION(height);
        info.input_components = 3;
        info.in_color_space = JCS_RGB;
        jpeg_set_defaults(&info);
        jpeg_set_quality(&info, 90, TRUE);
        jpeg_start_compress(&info, TRUE);
        std::vector<unsigned char> row(std::size_t(width) * 3);
        std::uint32_t seed = 11;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const double fx = x / double(width), fy = y / double(height);
                const double v[3] = {0.47 + 0.35 * std::sin(6.0 * fx + 1.0) * std::cos(4.0 * fy),
                                     0.43 + 0.3 * std::sin(5.0 * fy + 2.0 * fx),
                                     0.4 + 0.3 * std::cos(7.0 * fx - 3.0 * fy)};
                for (int c = 0; c < 3; ++c) {
                    seed = seed * 1664525u + 1013904223u;
                    const double t = v[c] + double(int(seed >> 28) - 8) / 255.0;
                    row[std::size_t(x) * 3 + c] =
                        static_cast<unsigned char>(std::lround(255.0 * std::min(1.0, std::max(0.0, t))));
                }
            }
            JSAMPROW rows[1] = {row.data()};
            jpeg_write_scanlines(&info, rows, 1);
        }
        jpeg_finish_compress(&info);
        jpeg_destroy_compress(&info);
        std::fclose(out);
        return p;
    }();
    return path;
}

// The processor time of loading the file in a thread of its own, its page
// faults, wall time and the pixel buffer's size. The image is freed after
// the measure, by the caller's thread, as a view lets go of an image.
bool timedLoad(const std::string &path, double &cpu, double &wall, long &faults,
               std::uint64_t &bufferBytes)
{
    bool ok = false;
    Image image;
    const auto start = std::chrono::steady_clock::now();
    cpu = inCleanThread(
        [&] {
            const bool loaded = image.load(QString::fromStdString(path)) == Image::loadDone;
            bufferBytes = std::uint64_t(image.pixels.height()) * image.pixels.bytesPerRow();
            return loaded;
        },
        ok, &faults);
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

void BM_jpegLoad(benchmark::State &state)
{
    const std::string &path = jpegFile();
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (path.empty() || djpeg.isEmpty()) {
        state.SkipWithError(path.empty() ? "the JPEG cannot be written"
                                         : "djpeg is missing (Debian libjpeg-turbo-progs)");
        return;
    }
    {
        // Qt's image plugins are loaded once, before anything is measured.
        Image warmUp;
        warmUp.load(QString::fromStdString(path));
    }
    double loadWall = 0.0, loadCpu = 0.0, freshWall = 0.0, freshCpu = 0.0;
    double bareWall = 0.0, bareCpu = 0.0, fillCpu = 0.0;
    double peak = 0.0, buffer = 0.0;
    long loadFaults = 0, freshFaults = 0, bareFaults = 0;
    for (auto _ : state) {
        double wall = 0.0, cpu = 0.0;
        long faults = 0;
        if (!runDjpeg(djpeg, path, wall, cpu, faults)) {
            state.SkipWithError("djpeg failed");
            break;
        }
        bareWall += wall;
        bareCpu += cpu;
        bareFaults += faults;

        // No freed block is kept while the fresh block is filled, nor left
        // for the fresh load.
        RawImage::setSpareBlockHold(0);
        bool ok = false;
        fillCpu += inCleanThread(
            [&] {
                // The size of the pixel buffer (three bytes a pixel), from
                // the file's header alone.
                jpeg_decompress_struct info;
                jpeg_error_mgr error;
                info.err = jpeg_std_error(&error);
                jpeg_create_decompress(&info);
                std::FILE *in = std::fopen(path.c_str(), "rb");
                if (!in)
                    return false;
                jpeg_stdio_src(&info, in);
                jpeg_read_header(&info, TRUE);
                const std::uint32_t width = info.image_width;
                const std::uint32_t height = info.image_height;
                jpeg_destroy_decompress(&info);
                std::fclose(in);
                // A block made as the loader makes its pixel buffer.
                RawImage block;
                if (!block.allocate(width, height, 3, 8, nullptr, nullptr, 0.0f, 0.0f))
                    return false;
                std::memset(block.row8(0), 1, std::size_t(block.bytesPerRow()) * height);
                benchmark::DoNotOptimize(block.row8(0));
                return true;
            },
            ok);
        RawImage::setSpareBlockHold(RawImage::spareBlockHoldMs);

        // The first load of an image of this size, into fresh memory.
        std::uint64_t bufferBytes = 0;
        const long rssBefore = tarvel_test::statusKib("VmRSS");
        tarvel_test::resetPeak();
        ok = ok && timedLoad(path, cpu, wall, faults, bufferBytes);
        const long peakKb = tarvel_test::statusKib("VmHWM");
        if (!ok) {
            state.SkipWithError("the load failed");
            break;
        }
        freshWall += wall;
        freshCpu += cpu;
        freshFaults += faults;
        buffer = double(bufferBytes);
        peak = std::max(peak, double(peakKb - rssBefore) * 1024.0);

        // The next one, as after an image of the same size was let go of.
        if (!timedLoad(path, cpu, wall, faults, bufferBytes)) {
            state.SkipWithError("the load failed");
            break;
        }
        state.SetIterationTime(wall);
        loadWall += wall;
        loadCpu += cpu;
        loadFaults += faults;
    }
    const double n = double(state.iterations());
    if (n == 0 || bareCpu <= 0.0)
        return;
    state.counters["load_ms"] = loadWall / n * 1000.0;
    state.counters["djpeg_ms"] = bareWall / n * 1000.0;
    state.counters["ratio"] = loadWall / bareWall;
    state.counters["load_cpu_ms"] = loadCpu / n * 1000.0;
    state.counters["djpeg_cpu_ms"] = bareCpu / n * 1000.0;
    state.counters["cpu_ratio"] = loadCpu / bareCpu;
    state.counters["fresh_cpu_ms"] = freshCpu / n * 1000.0;
    state.counters["cpu_ratio_fresh"] = freshCpu / bareCpu;
    state.counters["ratio_fresh"] = freshWall / bareWall;
    state.counters["fill_ms"] = fillCpu / n * 1000.0;
    state.counters["cpu_ratio_in_place"] = (freshCpu - fillCpu) / bareCpu;
    state.counters["peak_x_buffer"] = buffer > 0.0 ? peak / buffer : 0.0;
    state.counters["load_faults"] = double(loadFaults) / n;
    state.counters["fresh_faults"] = double(freshFaults) / n;
    state.counters["djpeg_faults"] = double(bareFaults) / n;
}

// ---- Decodes through Qt ----

// A picture of TARVEL_BENCH_MEGAPIXELS megapixels of smooth colour and
// noise, written by Qt as PNG or BMP.
const std::string &qtFile(bool png)
{
    static std::string paths[2];
    std::string &path = paths[png ? 1 : 0];
    if (path.empty()) {
        const int width = 6000;
        const int height = int(std::int64_t(megapixels()) * 1000000 / width);
        QImage picture(width, height, QImage::Format_RGB32);
        std::uint32_t seed = 5;
        for (int y = 0; y < height; ++y) {
            QRgb *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < width; ++x) {
                seed = seed * 1664525u + 1013904223u;
                row[x] = qRgb((x / 24 + int(seed >> 28)) & 0xFF, (y / 16) & 0xFF,
                              ((x + y) / 32 + int((seed >> 20) & 7)) & 0xFF);
            }
        }
        const std::string p = inFolder(png ? "large.png" : "large.bmp");
        if (picture.save(QString::fromStdString(p), png ? "PNG" : "BMP"))
            path = p;
    }
    return path;
}

// Runs work, adding its wall and process processor times.
bool timed(const std::function<bool()> &work, double &wall, double &cpu)
{
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = processCpuSeconds();
    const bool ok = work();
    cpu += processCpuSeconds() - cpuStart;
    wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return ok;
}

bool neverCancelled(void *)
{
    return false;
}

void BM_qtLoad(benchmark::State &state)
{
    const std::string &path = qtFile(state.range(0) == 1);
    if (path.empty()) {
        state.SkipWithError("the picture cannot be written");
        return;
    }
    const QString file = QString::fromStdString(path);
    const auto load = [&file] {
        Image image;
        image.cancelQuery = &neverCancelled;
        return image.load(file) == Image::loadDone;
    };
    // Qt's plug-ins are loaded once, before anything is measured.
    load();
    double loadWall = 0.0, loadCpu = 0.0, qtWall = 0.0, qtCpu = 0.0;
    for (auto _ : state) {
        const bool ok = timed(
            [&] {
                QImageReader reader(file);
                reader.setAutoTransform(false);
                const QImage decoded = reader.read();
                return !decoded.isNull();
            },
            qtWall, qtCpu);
        double wall = 0.0;
        if (!ok || !timed(load, wall, loadCpu)) {
            state.SkipWithError("the load failed");
            break;
        }
        state.SetIterationTime(wall);
        loadWall += wall;
    }
    const double n = double(state.iterations());
    if (n == 0 || qtWall <= 0.0)
        return;
    state.counters["load_ms"] = loadWall / n * 1000.0;
    state.counters["qt_ms"] = qtWall / n * 1000.0;
    state.counters["ratio"] = loadWall / qtWall;
    state.counters["load_cpu_ms"] = loadCpu / n * 1000.0;
    state.counters["qt_cpu_ms"] = qtCpu / n * 1000.0;
    state.counters["cpu_ratio"] = loadCpu / qtCpu;
}

// Sets the counters name_min, name_median and name_max of the values.
void setSpread(benchmark::State &state, const std::string &name, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[name + "_min"] = values.front();
    state.counters[name + "_median"] = values[values.size() / 2];
    state.counters[name + "_max"] = values.back();
}

// range(0): 0 the JPEG against djpeg, 1 the 16-bit TIFF against a bare
// libtiff read.
void BM_firstLoadBusy(benchmark::State &state)
{
    const bool tiff = state.range(0) != 0;
    const std::string &path = tiff ? tiffFile() : jpegFile();
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (path.empty() || (!tiff && djpeg.isEmpty())) {
        state.SkipWithError(path.empty() ? "the image cannot be written" : "djpeg is missing");
        return;
    }
    {
        Image warmUp;
        warmUp.load(QString::fromStdString(path));
    }
    // No freed block is kept: every load is a first one, into fresh memory.
    RawImage::setSpareBlockHold(0);
    std::vector<double> ratios, userRatios, system, peerSystem;
    const BusyLoops busy(benchBusyLoops(QThread::idealThreadCount()));
    for (auto _ : state) {
        // What the loads made, let go of at the end of the iteration.
        std::vector<unsigned char> peerImage;
        Image image;
        double peerCpu = 0.0, peerSys = 0.0;
        bool ok = false;
        if (tiff) {
            double sys = 0.0;
            peerCpu = inCleanThread(
                [&] {
                    const double sys0 = threadSystemSeconds();
                    const bool read = bareRead(path, &peerImage);
                    sys = threadSystemSeconds() - sys0;
                    return read;
                },
                ok);
            peerSys = sys;
        } else {
            double wall = 0.0;
            long faults = 0;
            const double sys0 = childrenSystemSeconds();
            ok = runDjpeg(djpeg, path, wall, peerCpu, faults);
            peerSys = childrenSystemSeconds() - sys0;
        }
        double sys = 0.0;
        const double cpu = ok ? inCleanThread(
                                    [&] {
                                        const double sys0 = threadSystemSeconds();
                                        const bool loaded =
                                            image.load(QString::fromStdString(path)) ==
                                            Image::loadDone;
                                        sys = threadSystemSeconds() - sys0;
                                        return loaded;
                                    },
                                    ok)
                              : 0.0;
        if (!ok || peerCpu <= 0.0) {
            state.SkipWithError("a load failed");
            break;
        }
        state.SetIterationTime(cpu);
        ratios.push_back(cpu / peerCpu);
        if (!tiff && peerCpu > peerSys)
            userRatios.push_back((cpu - sys) / (peerCpu - peerSys));
        system.push_back(sys * 1000.0);
        peerSystem.push_back(peerSys * 1000.0);
    }
    RawImage::setSpareBlockHold(RawImage::spareBlockHoldMs);
    setSpread(state, "cpu_ratio", ratios);
    setSpread(state, "user_ratio", userRatios);
    setSpread(state, "sys_ms", system);
    setSpread(state, "peer_sys_ms", peerSystem);
    state.counters["busy_loops"] = busy.count();
    state.SetLabel(tiff ? "16-bit TIFF against a bare libtiff read" : "JPEG against djpeg");
}

} // namespace

BENCHMARK(BM_qtLoad)
    ->Arg(1)
    ->Arg(0)
    ->ArgName("png")
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_firstLoadBusy)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_jpegLoad)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK(BM_qtx)->Arg(2000)->Arg(20000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tiffLoad)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgName("image")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_tiffStrips)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Arg(3)
    ->ArgName("stripsImage")
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
