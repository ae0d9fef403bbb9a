// The program's start with one stored collection holding a 24-megapixel
// TIFF (TARVEL_BENCH_MEGAPIXELS sets another size), from the construction of
// the application object to the first soft proof on screen, and its parts:
//   window_ms     the collection window is shown
//   before_load_ms  the image load starts
//   load_ms       the image load (from its start to its end)
//   proof_ms      from the end of the load to the first result
//   total_ms      to the first result painted into the image view
//   rest_ms       total less load and proof: what start-up adds around them
//                 (should stay within 300 ms)
//   hull_builds, hull_ms   gamut hulls built on the way and their time
//   gui_cpu_ms    processor time of the GUI thread over the whole start
// Each iteration starts the program anew in this process, under the X
// server:
//
//   xvfb-run -a build/app/bench_startup

#include "../BenchTime.h"
#include "app/kVR_Tarvel_CollectionWindow.h"
#include "app/kVR_Tarvel_MainApplication.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "gamutview/kVR_Tarvel_GamutHullCache.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

// Reads the size from TARVEL_BENCH_MEGAPIXELS; an unset, non-numeric or out-of-range value
// (outside 1 to 200) falls back to 24, so "0" and "500" both give 24.
int megapixels()
{
    const char *value = std::getenv("TARVEL_BENCH_MEGAPIXELS");
    const int m = value ? std::atoi(value) : 24;
    return m > 0 && m <= 200 ? m : 24;
}

// A photo-like 8-bit RGB TIFF with the Adobe RGB profile embedded.
bool writePhoto(const QString &path)
{
    const std::uint32_t width = 6000;
    // Rows follow from the fixed 6000-pixel width: 24 megapixels gives 24,000,000 / 6000 = 4000
    // rows, while 1 gives 166, because the division truncates.
    const std::uint32_t height = std::uint32_t(std::int64_t(megapixels()) * 1000000 / width);
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!tif)
        return false;
    const QByteArray icc = kVR_Color_builtinProfileData(2);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    // A strip size of 0 lets libtiff choose how many rows go into each strip.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    TIFFSetField(tif, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.constData());
    std::vector<unsigned char> row(std::size_t(width) * 3);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const double fx = x / double(width), fy = y / double(height);
            // Each channel stays within 127.5 ± 120, that is 7.5 to 247.5, so the cast to unsigned
            // char never wraps.
            row[x * 3] = static_cast<unsigned char>(127.5 + 120.0 * std::sin(6.0 * fx + fy));
            row[x * 3 + 1] = static_cast<unsigned char>(127.5 + 120.0 * std::sin(5.0 * fy + 2.0 * fx));
            row[x * 3 + 2] = static_cast<unsigned char>(127.5 + 120.0 * std::cos(7.0 * fx - 3.0 * fy));
        }
        // A failed row closes the file and reports failure, so main leaves the image path empty
        // and the benchmark skips.
        if (TIFFWriteScanline(tif, row.data(), y, 0) < 0) {
            TIFFClose(tif);
            return false;
        }
    }
    TIFFClose(tif);
    return true;
}

// Shared between main and the benchmark: the temporary directory serves as the program's home, and
// the image path stays empty until the photo has been written.
struct Folder
{
    QTemporaryDir home;
    QString image;
};

// The function-local static gives main and the benchmark the same instance; the temporary
// directory is removed when the program exits.
Folder &folder()
{
    static Folder f;
    return f;
}

// One stored collection with the image, as the quit sequence leaves it.
void storeCollection(const QString &image)
{
    // clear() discards whatever the previous run left, so each start restores exactly this one
    // collection; the size keys and 1-based indices follow QSettings' array layout, and sync()
    // puts everything on disk before the application reads it.
    QSettings store(QStringLiteral("Corvane"), QStringLiteral("tarvel"));
    store.clear();
    store.setValue(QStringLiteral("language"), QStringLiteral("en"));
    store.setValue(QStringLiteral("collectionList/size"), 1);
    store.setValue(QStringLiteral("collectionList/1/name"), QStringLiteral("Start"));
    store.setValue(QStringLiteral("collectionList/1/windowGeometry/x"), 40);
    store.setValue(QStringLiteral("collectionList/1/windowGeometry/y"), 40);
    store.setValue(QStringLiteral("collectionList/1/windowGeometry/w"), 1007);
    store.setValue(QStringLiteral("collectionList/1/windowGeometry/h"), 827);
    store.setValue(QStringLiteral("collectionList/1/imageList/size"), 1);
    store.setValue(QStringLiteral("collectionList/1/imageList/1/path"), image);
    store.sync();
}

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start, Clock::time_point t)
{
    return std::chrono::duration<double, std::milli>(t - start).count();
}

void BM_StartToFirstProof(benchmark::State &state)
{
    Folder &f = folder();
    // An empty path means main could not write the photo.
    if (f.image.isEmpty()) {
        state.SkipWithError("the image cannot be written");
        return;
    }
    // These are sums over all iterations, divided by the iteration count once the loop ends.
    double window = 0, beforeLoad = 0, load = 0, proof = 0, total = 0, hullMs = 0, gui = 0;
    int hulls = 0;
    for (auto _ : state) {
        storeCollection(f.image);
        // The hull cache's counters are read first, so only the builds done during this start are
        // counted.
        const int buildsBefore = kVR_Tarvel_GamutHullCache::builds();
        const double hullBefore = kVR_Tarvel_GamutHullCache::buildSeconds();
        const double cpuStart = threadCpuSeconds();
        const Clock::time_point start = Clock::now();

        // These are kept static so they stay valid for as long as the application object may use
        // them, and they are reused on every iteration.
        static int argc = 1;
        static char name[] = "bench_startup";
        static char *argv[] = {name, nullptr};
        // Timing starts before this construction, which restores the stored collection and its
        // window.
        auto app = std::make_unique<kVR_Tarvel_MainApplication>(argc, argv);
        const QList<kVR_Tarvel_CollectionWindow *> windows = app->collectionWindows();
        // There is no view if no window was restored or the window has no current image view.
        kVR_Tarvel_ImageMatcher *view = windows.isEmpty() ? nullptr : windows.first()->currentImageView();
        if (!view) {
            state.SkipWithError("no restored image view");
            break;
        }
        kVR_Tarvel_CollectionWindow *w = windows.first();
        Clock::time_point shown{}, loadStart{}, loadEnd{}, result{};
        bool seenShown = false, seenLoad = false, seenLoadEnd = false;
        QEventLoop loop;
        QObject::connect(view, &kVR_Tarvel_ImageMatcher::loadEnded, [&] {
            loadEnd = Clock::now();
            seenLoadEnd = true;
        });
        // The loop serves as context, so this connection goes away with the loop at the end of the
        // iteration; a null result is ignored, and repaint() paints at once, so result includes
        // the paint.
        QObject::connect(view, &kVR_Tarvel_ImageMatcher::resultChanged, &loop, [&] {
            if (view->resultImage().isNull())
                return;
            // On screen: the view paints the result now.
            view->repaint();
            result = Clock::now();
            loop.quit();
        });
        // The 2 ms poll samples when the window is exposed and when loading starts, so both times
        // are accurate only to about the poll interval.
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            const Clock::time_point now = Clock::now();
            if (!seenShown && w->windowHandle() && w->windowHandle()->isExposed()) {
                shown = now;
                seenShown = true;
            }
            if (!seenLoad && view->isLoading()) {
                loadStart = now;
                seenLoad = true;
            }
        });
        poll.start(2);
        // A load that already began during construction is dated from start, since no poll could
        // have seen it.
        if (view->isLoading()) {
            loadStart = start;
            seenLoad = true;
        }
        // This is a 300 s guard: if it fires, result keeps its default value and the check below
        // catches it.
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        // A result that is already there after construction needs no event loop.
        if (view->resultImage().isNull())
            loop.exec();
        else
            result = Clock::now();
        poll.stop();
        const double cpu = threadCpuSeconds() - cpuStart;
        // A default time point means neither the signal nor the check above produced a result.
        if (result == Clock::time_point{}) {
            state.SkipWithError("no proof within 300 s");
            break;
        }
        // If loadEnded never arrived, load runs up to the result and proof is 0; if no load was
        // seen, before_load is 0.
        if (!seenLoadEnd)
            loadEnd = result;
        if (!seenLoad)
            loadStart = start;
        // A window never seen exposed adds 0, which lowers the average.
        window += seenShown ? msSince(start, shown) : 0.0;
        beforeLoad += msSince(start, loadStart);
        load += msSince(loadStart, loadEnd);
        proof += msSince(loadEnd, result);
        total += msSince(start, result);
        gui += cpu * 1000.0;
        hulls += kVR_Tarvel_GamutHullCache::builds() - buildsBefore;
        hullMs += (kVR_Tarvel_GamutHullCache::buildSeconds() - hullBefore) * 1000.0;
        // Manual time makes the reported iteration time the whole start, in seconds.
        state.SetIterationTime(msSince(start, result) / 1000.0);
        // The application is destroyed so that the next iteration starts anew; windows, view and w
        // must not be used after this.
        app.reset();
    }
    const double n = double(state.iterations());
    // With no iteration counted there is nothing to average.
    if (n == 0)
        return;
    state.counters["window_ms"] = window / n;
    state.counters["before_load_ms"] = beforeLoad / n;
    state.counters["load_ms"] = load / n;
    state.counters["proof_ms"] = proof / n;
    state.counters["total_ms"] = total / n;
    // Taken from the sums: for example total 2000, load 900 and proof 600 over one iteration leave
    // 500 ms of start-up around them.
    state.counters["rest_ms"] = (total - load - proof) / n;
    state.counters["hull_builds"] = double(hulls) / n;
    state.counters["hull_ms"] = hullMs / n;
    state.counters["gui_cpu_ms"] = gui / n;
}

} // namespace

// Three starts, each timed by SetIterationTime, reported in milliseconds.
BENCHMARK(BM_StartToFirstProof)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    // HOME, the XDG directories and the locale point into the temporary folder before any
    // application object exists, so the stored settings are read from there and every run starts
    // with the same language.
    Folder &f = folder();
    const QString home = f.home.path();
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/cache")));
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "en_US.UTF-8");
    const QString image = home + QStringLiteral("/photo.tif");
    // If writing fails, f.image stays empty and the benchmark skips with an error.
    if (writePhoto(image))
        f.image = image;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
