// A large stored session: 20 collection windows of 50 images each, every
// image with a CMYK soft-proof recipe and 2 fixed measuring points, and 50
// hot folders (TARVEL_BENCH_WINDOWS and TARVEL_BENCH_IMAGES change the first
// two). The images are small TIFFs, the press profile is a file. Beside it,
// in the same run, the empty store: what the program costs without a
// session.
//
// BM_startSession/0 and /1, the empty store and the session, from the
// construction of the application object:
//   shown_gui_cpu_ms   GUI-thread CPU until every collection window is shown
//                      (exposed on the X server)
//   shown_ms           wall time until then
//   loaded_gui_cpu_ms  GUI-thread CPU until every image has arrived
//   peak_rss_mb        peak resident memory until then
//   per_image_over_empty_ms   (shown_gui_cpu_ms - the empty store's) per
//                      stored image; the target is 3 ms at most
//   profile_file_reads profile files read from the disk until then (not
//                      from the profile-file cache)
// BM_storeAfterTabSwitch, the session restored and settled, a tab switched:
//   store_gui_cpu_ms   GUI-thread CPU of the store the switch sets off (the
//                      target is 20 ms at most)
//   rewrite_gui_cpu_ms the same session rewritten whole and synced on the
//                      GUI thread, as every store did before
//   store_vs_rewrite   the ratio of the two
//   storm_stores, store_share_pct   the stores set off by a tab switch
//                      every 250 ms for 10 s, and their share of the GUI
//                      thread's time, at store_gui_cpu_ms each; target 5 %
//   writer_ms          wall time the writer's thread took for the store
// BM_restoreCollections/100 and /1000: that many stored collections without
// images, until every window is shown:
//   gui_cpu_ms, and restore_1000_vs_100 (the target is 10 at most)
//   quit_gui_cpu_ms    GUI-thread CPU of the quit that follows (the
//                      application object destroyed with every window
//                      open), and quit_1000_vs_100
//
// BM_startRealSession, the same session with photographs of real size:
// TARVEL_BENCH_REAL_WINDOWS (20) windows of TARVEL_BENCH_REAL_IMAGES (10)
// images each, of 2, 4 and 6 Mpx in turn, seven of ten 8-bit JPEGs and the
// rest 16-bit TIFFs, all written by the bench (20 x 50 is the session of a
// prepress user; 20 x 10 fits a small machine). From the construction of
// the application object:
//   shown_gui_cpu_ms, loaded_gui_cpu_ms, peak_rss_mb as above
//   per_image_shown_ms, per_image_loaded_ms   the same over the empty
//                      store's, per image (targets 3 and 5 ms)
//   held_image_mb      decoded pixels the views hold once every image has
//                      arrived; image_budget_mb the budget they keep to
//   quit_gui_cpu_ms    GUI-thread CPU of the real Quit (the whole session
//                      stored and synced) and the destruction after it
//   anon_mb            anonymous resident memory once every image arrived
//   arrival_cpu_s      the whole process's CPU time until then
//   djpeg_cpu_s, arrival_cpu_vs_djpeg   djpeg decoding every JPEG of the
//                      session (when all its images are JPEGs) in the same
//                      run, after the session, and the arrival's CPU time
//                      against it
// TARVEL_BENCH_BUDGET_MB sets the image budget instead of the program's
// share of this machine's memory. TARVEL_BENCH_PHOTOS names a folder of real
// photographs (Debian's mate-backgrounds: /usr/share/backgrounds/mate): the
// session's images are then copies of its JPEGs of 2 to 6 Mpx in turn, each
// tab its own file, instead of the images the bench writes. With
// TARVEL_BENCH_BUSY_LOOPS (a number, or "cores") the session starts beside
// that many busy loops, which the bench starts and ends.
// BM_idleOneWindow, one collection window with one 6 Mpx photograph,
// arrived and rendered, its gamut view turning, for 10 s:
//   gui_core, process_core   the GUI thread's and the whole process's CPU
//                      time per wall time (the target is 0.4 of a core)
// BM_releasedTabSwitch, the real program with one collection window of
// TARVEL_BENCH_SWITCH_TABS (6) of the photographs above, the budget holding
// two of them: every tab switched to has given its image back and reads it
// again. Each tab in turn, four rounds; per switch:
//   switch_cpu_ms_*    GUI-thread CPU from the switch until the events it
//                      posted have run (median, max)
//   shown_cpu_ms_*     GUI-thread CPU until the tab shows its rendering (the
//                      reload taken in), less what the GUI thread spends at
//                      rest in that time (rest_cpu_ms_per_s: the gamut view
//                      turning)
//   first_*, again_*   the same maxima of the first showings of a tab (the
//                      first round) and of the rounds after it
//   over_10ms          the switches of which either took more than 10 ms
//   released           the share of switches to a released tab
//   pause_cpu_ms_*     GUI-thread CPU above rest in the pause after each
//                      switch (TARVEL_BENCH_SWITCH_PAUSE_MS, 400 ms; 0 for
//                      none), while a user looks at the tab: the tabs beside
//                      it prepare their showing then
// The program speaks English, or the language TARVEL_BENCH_LANGUAGE names
// (de). TARVEL_BENCH_SWITCH_GRABS names a folder where, after each switch's
// pause (outside the figures), the pixels of the tab widget and of the shown
// Infos windows are written as they stand in their windows' backing stores
// (switchN-tabs.png, switchN-infos-M.png), to compare builds by.
// TARVEL_BENCH_SWITCH_LIST prints each switch's figures; with
// TARVEL_BENCH_SWITCH_EVENTS the events of showing, layout and paint that
// each switch set off follow, per receiver ("seq": each as it comes, with
// the wall and GUI-thread CPU time, and a paint's region).
// Under callgrind (--collect-atstart=no --separate-threads=yes), the GUI
// thread's instructions of each switch, until the tab shows its rendering,
// are collected and dumped as "switch N", so that what varies between
// switches can be compared.
//
// Run under an X server with room for the windows:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/app/bench_session

#include "../BenchTime.h"
#include "../BusyLoops.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "app/kVR_Tarvel_CollectionWindow.h"
#include "app/kVR_Tarvel_MainApplication.h"
#include "app/kVR_Tarvel_SessionWriter.h"
#include "common/PaintCount.h"
#include "common/ProcessMemory.h"
#include "common/Watchdog.h"
#include "engine/kVR_ColorProfileCache.h"
#include "engine/syntheticProfiles.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageMemory.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QMap>
#include <QPaintEvent>
#include <QStandardPaths>
#include <QSettings>
#include <QTabWidget>
#include <QPointer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <tiffio.h>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#else
#define CALLGRIND_TOGGLE_COLLECT
#define CALLGRIND_DUMP_STATS_AT(name)
#endif

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace {

// Processor milliseconds of the calling thread.
double threadCpuMs()
{
    return threadCpuSeconds() * 1000.0;
}

int envCount(const char *name, int fallback, int most)
{
    const char *value = std::getenv(name);
    const int n = value ? std::atoi(value) : fallback;
    return n > 0 && n <= most ? n : fallback;
}

int windowCount()
{
    return envCount("TARVEL_BENCH_WINDOWS", 20, 1000);
}

int imagesPerWindow()
{
    return envCount("TARVEL_BENCH_IMAGES", 50, 500);
}

constexpr int hotfolderCount = 50;

// An RGB TIFF opened for writing with its header set; null when it cannot
// be made.
TIFF *openRgbTiff(const QString &path, int w, int h, int bits, int rowsPerStrip)
{
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!t)
        return nullptr;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(bits));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(rowsPerStrip));
    return t;
}

// A small 8-bit RGB TIFF, different per seed.
bool writeTiff(const QString &path, int seed)
{
    const int w = 48, h = 32;
    TIFF *t = openRgbTiff(path, w, h, 8, h);
    if (!t)
        return false;
    std::vector<unsigned char> row(std::size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            row[std::size_t(x) * 3] = static_cast<unsigned char>((x * 5 + seed) & 0xFF);
            row[std::size_t(x) * 3 + 1] = static_cast<unsigned char>((y * 7 + seed * 3) & 0xFF);
            row[std::size_t(x) * 3 + 2] = static_cast<unsigned char>((x + y + seed * 11) & 0xFF);
        }
        if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0) {
            TIFFClose(t);
            return false;
        }
    }
    TIFFClose(t);
    return true;
}

// A photograph-sized image of about megapixels Mpx (3:2): an 8-bit JPEG,
// or a 16-bit RGB TIFF; smooth shades with grain, different per seed.
bool writePhoto(const QString &path, int megapixels, bool jpeg, int seed)
{
    const int h = int(std::sqrt(megapixels * 1e6 / 1.5));
    const int w = h * 3 / 2;
    std::uint32_t noise = 2463534242u + std::uint32_t(seed) * 7919u;
    auto grain = [&noise]() {
        noise ^= noise << 13;
        noise ^= noise >> 17;
        noise ^= noise << 5;
        return int(noise & 15u);
    };
    if (jpeg) {
        QImage image(w, h, QImage::Format_RGB888);
        for (int y = 0; y < h; ++y) {
            uchar *row = image.scanLine(y);
            for (int x = 0; x < w; ++x) {
                row[3 * x] = uchar((x * 200 / w + seed * 13 + grain()) & 0xFF);
                row[3 * x + 1] = uchar((y * 220 / h + seed * 7 + grain()) & 0xFF);
                row[3 * x + 2] = uchar(((x + y) * 100 / (w + h) + 60 + grain()) & 0xFF);
            }
        }
        return image.save(path, "JPG", 90);
    }
    TIFF *t = openRgbTiff(path, w, h, 16, 16);
    if (!t)
        return false;
    std::vector<std::uint16_t> row(std::size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            row[std::size_t(x) * 3] = std::uint16_t(x * 50000 / w + seed * 300 + grain() * 40);
            row[std::size_t(x) * 3 + 1] = std::uint16_t(y * 52000 / h + seed * 100 + grain() * 40);
            row[std::size_t(x) * 3 + 2] =
                std::uint16_t((x + y) * 30000 / (w + h) + 9000 + grain() * 40);
        }
        if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0) {
            TIFFClose(t);
            return false;
        }
    }
    TIFFClose(t);
    return true;
}

int realWindowCount()
{
    return envCount("TARVEL_BENCH_REAL_WINDOWS", 20, 1000);
}

int realImagesPerWindow()
{
    return envCount("TARVEL_BENCH_REAL_IMAGES", 10, 500);
}

struct Home
{
    QTemporaryDir dir;
    QString press;
    QStringList images;
    bool ok = false;
    QStringList photos;
    bool photosOk = false;
};

Home &home()
{
    static Home h;
    return h;
}

// The soft proof of an image on the press profile.
kVR_Tarvel_ImageParameter proofRecipe(const QString &press)
{
    kVR_Tarvel_ImageParameter recipe;
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(1);
    recipe.setOutputProfilePath(press);
    recipe.setOutputRenderIntent(1);
    return recipe;
}

// A settings object over the application's store, without the program.
class BenchStore : public kVR_Tarvel_Xml
{
public:
    BenchStore() = default;
};

// Replaces the store with the given collections and hot folders, written
// as the program writes them.
void writeStore(const kVR_Tarvel_StoredSession &session)
{
    {
        QSettings store;
        store.clear();
        store.setValue(QStringLiteral("language"),
                       qEnvironmentVariable("TARVEL_BENCH_LANGUAGE", QStringLiteral("en")));
        store.sync();
    }
    BenchStore settings;
    kVR_Tarvel_SessionWriter::writeCollections(&settings, session.collections, nullptr);
    kVR_Tarvel_SessionWriter::writeHotfolders(&settings, session.hotfolders);
    settings.sync();
}

// The session of the issue's prepress user (or no collection at all).
kVR_Tarvel_StoredSession bigSession(bool empty)
{
    kVR_Tarvel_StoredSession session;
    if (empty)
        return session;
    Home &h = home();
    const kVR_Tarvel_ImageParameter recipe = proofRecipe(h.press);
    const int perWindow = imagesPerWindow();
    for (int w = 0; w < windowCount(); ++w) {
        kVR_Tarvel_StoredCollection c;
        c.geometry = QRect(40 + 10 * w, 40 + 10 * w, 900, 700);
        c.name = QStringLiteral("Job %1").arg(w + 1);
        c.parameter = recipe;
        for (int i = 0; i < perWindow; ++i) {
            c.paths.append(h.images.at((w * perWindow + i) % h.images.size()));
            c.recipes.append(recipe);
            c.fixedPoints.append({QPointF(0.25, 0.25), QPointF(0.75, 0.5)});
        }
        session.collections.append(c);
    }
    const QString hot = h.dir.filePath(QStringLiteral("hot"));
    for (int k = 0; k < hotfolderCount; ++k) {
        const QString folder = hot + QStringLiteral("/Press %1").arg(k + 1);
        QDir().mkpath(folder);
        session.hotfolders.append({recipe, folder, folder + QStringLiteral("/processed"),
                                   folder + QStringLiteral("/done"),
                                   folder + QStringLiteral("/error"),
                                   QStringLiteral("Press %1").arg(k + 1)});
    }
    return session;
}

// Empty collections, small windows.
kVR_Tarvel_StoredSession emptyCollections(int n)
{
    kVR_Tarvel_StoredSession session;
    for (int w = 0; w < n; ++w) {
        kVR_Tarvel_StoredCollection c;
        c.geometry = QRect(20 + (w % 50) * 10, 20 + (w % 40) * 10, 420, 320);
        c.name = QStringLiteral("Empty %1").arg(w + 1);
        session.collections.append(c);
    }
    return session;
}

std::unique_ptr<kVR_Tarvel_MainApplication> makeApp()
{
    static int argc = 1;
    static char name[] = "bench_session";
    static char *argv[] = {name, nullptr};
    return std::make_unique<kVR_Tarvel_MainApplication>(argc, argv);
}

// Runs the event loop as the program does (blocking while nothing is due)
// until condition holds, looked at every 20 ms; false when timeoutMs ran out
// first. A loop of processEvents calls would spin the GUI thread and count
// its own polling as the program's cost.
template <typename Condition>
bool runUntil(Condition condition, int timeoutMs)
{
    if (condition())
        return true;
    QEventLoop loop;
    QElapsedTimer elapsed;
    elapsed.start();
    bool met = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (condition()) {
            met = true;
            loop.quit();
        } else if (elapsed.elapsed() > timeoutMs) {
            loop.quit();
        }
    });
    look.start(20);
    loop.exec();
    return met;
}

bool everyWindowShown(const kVR_Tarvel_MainApplication &app)
{
    for (kVR_Tarvel_CollectionWindow *w : app.collectionWindows()) {
        if (!w->windowHandle() || !w->windowHandle()->isExposed())
            return false;
    }
    return true;
}

bool everyImageArrived(const kVR_Tarvel_MainApplication &app)
{
    for (kVR_Tarvel_CollectionWindow *w : app.collectionWindows()) {
        for (kVR_Tarvel_ImageMatcher *v : w->imageViews()) {
            if (v->imageSize().isEmpty() || v->isLoading())
                return false;
        }
    }
    return true;
}

// The same question asked every 20 ms while a session of a thousand images
// arrives: the views are listed once and the ones seen arrived are not asked
// again, so the bench's own looking stays out of the GUI time it measures.
class ArrivalWatch
{
public:
    explicit ArrivalWatch(const kVR_Tarvel_MainApplication &app)
    {
        for (kVR_Tarvel_CollectionWindow *w : app.collectionWindows())
            for (kVR_Tarvel_ImageMatcher *v : w->imageViews())
                views.append(v);
    }

    bool everyImageArrived()
    {
        while (next < views.size()) {
            const kVR_Tarvel_ImageMatcher *v = views[next];
            if (v && (v->imageSize().isEmpty() || v->isLoading()))
                return false;
            ++next;
        }
        return true;
    }

private:
    QList<QPointer<kVR_Tarvel_ImageMatcher>> views;
    int next = 0;
};

double emptyShownCpuMs = -1;
double emptyLoadedCpuMs = -1;

// The JPEGs of 2 to 6 Mpx in the folder and its subfolders, by name.
QStringList realPhotographs(const QString &folder)
{
    QStringList found;
    QDirIterator it(folder, {QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QSize size = QImageReader(path).size();
        const double megapixels = double(size.width()) * size.height() / 1e6;
        if (megapixels >= 1.9 && megapixels <= 6.0)
            found.append(path);
    }
    found.sort();
    return found;
}

// The photographs, written on first use (copied from TARVEL_BENCH_PHOTOS
// when set).
bool writePhotos()
{
    Home &h = home();
    if (!h.photos.isEmpty())
        return h.photosOk;
    const QString folder = h.dir.filePath(QStringLiteral("photos"));
    QDir().mkpath(folder);
    const int count = realWindowCount() * realImagesPerWindow();
    const QString real = QString::fromLocal8Bit(qgetenv("TARVEL_BENCH_PHOTOS"));
    if (!real.isEmpty()) {
        const QStringList sources = realPhotographs(real);
        h.photosOk = !sources.isEmpty();
        for (int i = 0; h.photosOk && i < count; ++i) {
            const QString file =
                folder + QStringLiteral("/photo%1.jpg").arg(i, 4, 10, QLatin1Char('0'));
            h.photosOk = QFile::copy(sources.at(i % sources.size()), file);
            h.photos.append(file);
        }
        return h.photosOk;
    }
    h.photosOk = true;
    for (int i = 0; h.photosOk && i < count; ++i) {
        const bool jpeg = i % 10 < 7;
        const int megapixels = 2 + 2 * (i % 3);
        const QString file = folder + QStringLiteral("/photo%1.%2")
                                          .arg(i, 4, 10, QLatin1Char('0'))
                                          .arg(jpeg ? QStringLiteral("jpg") : QStringLiteral("tif"));
        h.photosOk = writePhoto(file, megapixels, jpeg, i);
        h.photos.append(file);
    }
    return h.photosOk;
}

kVR_Tarvel_StoredSession photoSession()
{
    kVR_Tarvel_StoredSession session = bigSession(false);
    Home &h = home();
    session.collections.clear();
    const kVR_Tarvel_ImageParameter recipe = proofRecipe(h.press);
    const int perWindow = realImagesPerWindow();
    for (int w = 0; w < realWindowCount(); ++w) {
        kVR_Tarvel_StoredCollection c;
        c.geometry = QRect(40 + 10 * w, 40 + 10 * w, 900, 700);
        c.name = QStringLiteral("Shoot %1").arg(w + 1);
        c.parameter = recipe;
        for (int i = 0; i < perWindow; ++i) {
            c.paths.append(h.photos.at(w * perWindow + i));
            c.recipes.append(recipe);
            c.fixedPoints.append({QPointF(0.25, 0.25), QPointF(0.75, 0.5)});
        }
        session.collections.append(c);
    }
    return session;
}

// The CPU seconds of djpeg decoding every file into nothing, one process a
// file as a user's loop runs it; 0 when a file is no JPEG or djpeg is
// missing or fails.
double djpegCpuSeconds(const QStringList &files)
{
    const QString djpeg = QStandardPaths::findExecutable(QStringLiteral("djpeg"));
    if (djpeg.isEmpty())
        return 0;
    double cpu = 0;
    for (const QString &file : files) {
        if (!file.endsWith(QLatin1String(".jpg")))
            return 0;
        double wall = 0, seconds = 0;
        long faults = 0;
        if (!runDjpeg(djpeg, file.toStdString(), wall, seconds, faults))
            return 0;
        cpu += seconds;
    }
    return cpu;
}

// range(0): 0 the empty store, 1 the session of photographs.
void BM_startRealSession(benchmark::State &state)
{
    const bool empty = state.range(0) == 0;
    if (!home().ok || (!empty && !writePhotos())) {
        state.SkipWithError("the images cannot be written");
        return;
    }
    const kVR_Tarvel_StoredSession session = empty ? bigSession(true) : photoSession();
    // TARVEL_BENCH_BUDGET_MB sets the image budget (as on a machine of
    // another size); the default is the program's.
    if (const char *budget = std::getenv("TARVEL_BENCH_BUDGET_MB"))
        kVR_Tarvel_ImageMemory::setBudget(qint64(std::atoi(budget)) * 1024 * 1024);
    double shownCpu = 0, loadedCpu = 0, peak = 0, held = 0, quitCpu = 0, anon = 0;
    double arrivalCpu = 0;
    const BusyLoops busy(benchBusyLoops());
    for (auto _ : state) {
        state.PauseTiming();
        writeStore(session);
        tarvel_test::resetPeak();
        state.ResumeTiming();
        const double cpu0 = threadCpuMs();
        const double process0 = processCpuSeconds();
        std::unique_ptr<kVR_Tarvel_MainApplication> app = makeApp();
        if (!runUntil([&] { return everyWindowShown(*app); }, 600000)) {
            state.SkipWithError("the windows were not shown within 10 minutes");
            break;
        }
        shownCpu += threadCpuMs() - cpu0;
        ArrivalWatch arrivals(*app);
        runUntil([&] { return arrivals.everyImageArrived(); }, 1800000);
        loadedCpu += threadCpuMs() - cpu0;
        arrivalCpu += processCpuSeconds() - process0;
        peak += double(tarvel_test::statusKib("VmHWM")) / 1024.0;
        anon += double(tarvel_test::statusKib("RssAnon")) / 1024.0;
        held += double(kVR_Tarvel_ImageMemory::heldBytes()) / (1024.0 * 1024.0);
        const double cpu1 = threadCpuMs();
        // The real Quit: the whole session stored and synced, then the
        // program goes.
        QMetaObject::invokeMethod(app.get(), "catchActionQuit");
        app.reset();
        quitCpu += threadCpuMs() - cpu1;
    }
    const double n = double(state.iterations());
    if (n == 0)
        return;
    state.counters["shown_gui_cpu_ms"] = shownCpu / n;
    state.counters["loaded_gui_cpu_ms"] = loadedCpu / n;
    state.counters["peak_rss_mb"] = peak / n;
    state.counters["held_image_mb"] = held / n;
    state.counters["image_budget_mb"] =
        double(kVR_Tarvel_ImageMemory::budget()) / (1024.0 * 1024.0);
    state.counters["quit_gui_cpu_ms"] = quitCpu / n;
    state.counters["anon_mb"] = anon / n;
    state.counters["arrival_cpu_s"] = arrivalCpu / n;
    state.counters["busy_loops"] = busy.count();
    if (!empty) {
        const double djpeg = djpegCpuSeconds(home().photos);
        if (djpeg > 0) {
            state.counters["djpeg_cpu_s"] = djpeg;
            state.counters["arrival_cpu_vs_djpeg"] = arrivalCpu / n / djpeg;
        }
    }
    if (empty) {
        emptyShownCpuMs = shownCpu / n;
        emptyLoadedCpuMs = loadedCpu / n;
    } else if (emptyShownCpuMs >= 0) {
        const double images = double(realWindowCount()) * realImagesPerWindow();
        state.counters["per_image_shown_ms"] = (shownCpu / n - emptyShownCpuMs) / images;
        state.counters["per_image_loaded_ms"] = (loadedCpu / n - emptyLoadedCpuMs) / images;
    }
}

// range(0): 0 the empty store, 1 the session.
void BM_startSession(benchmark::State &state)
{
    const bool empty = state.range(0) == 0;
    if (!home().ok) {
        state.SkipWithError("the images cannot be written");
        return;
    }
    const kVR_Tarvel_StoredSession session = bigSession(empty);
    double shownCpu = 0, shownMs = 0, loadedCpu = 0, peak = 0, fileReads = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeStore(session);
        tarvel_test::resetPeak();
        const std::size_t reads0 = kVR_Color_profileFilesRead();
        state.ResumeTiming();
        const double cpu0 = threadCpuMs();
        const auto start = std::chrono::steady_clock::now();
        std::unique_ptr<kVR_Tarvel_MainApplication> app = makeApp();
        if (!runUntil([&] { return everyWindowShown(*app); }, 600000)) {
            state.SkipWithError("the windows were not shown within 10 minutes");
            break;
        }
        shownCpu += threadCpuMs() - cpu0;
        fileReads += double(kVR_Color_profileFilesRead() - reads0);
        shownMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now()
                                                             - start)
                       .count();
        ArrivalWatch arrivals(*app);
        runUntil([&] { return arrivals.everyImageArrived(); }, 900000);
        loadedCpu += threadCpuMs() - cpu0;
        peak += double(tarvel_test::statusKib("VmHWM")) / 1024.0;
        state.PauseTiming();
        app.reset();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    if (n == 0)
        return;
    state.counters["shown_gui_cpu_ms"] = shownCpu / n;
    state.counters["shown_ms"] = shownMs / n;
    state.counters["loaded_gui_cpu_ms"] = loadedCpu / n;
    state.counters["peak_rss_mb"] = peak / n;
    state.counters["profile_file_reads"] = fileReads / n;
    if (empty) {
        emptyShownCpuMs = shownCpu / n;
    } else if (emptyShownCpuMs >= 0) {
        const double images = double(windowCount()) * imagesPerWindow();
        state.counters["per_image_over_empty_ms"] = (shownCpu / n - emptyShownCpuMs) / images;
    }
}

void BM_storeAfterTabSwitch(benchmark::State &state)
{
    if (!home().ok) {
        state.SkipWithError("the images cannot be written");
        return;
    }
    writeStore(bigSession(false));
    std::unique_ptr<kVR_Tarvel_MainApplication> app = makeApp();
    runUntil([&] { return everyWindowShown(*app) && everyImageArrived(*app); }, 900000);
    runUntil([&] { return !app->hasPendingStore(); }, 600000);
    // The first store after a start writes the whole session.
    QMetaObject::invokeMethod(app.get(), "catchStoreTimer");
    runUntil([&] { return !app->hasPendingStore(); }, 600000);

    double store = 0, rewrite = 0, writerMs = 0;
    int tab = 0;
    for (auto _ : state) {
        kVR_Tarvel_CollectionWindow *w = app->collectionWindows().first();
        QTabWidget *tabs = w->findChild<QTabWidget *>();
        tab = (tab + 1) % std::max(1, tabs ? tabs->count() : 1);
        if (tabs)
            tabs->setCurrentIndex(tab);
        const double cpu0 = threadCpuMs();
        QMetaObject::invokeMethod(app.get(), "catchStoreTimer");
        store += threadCpuMs() - cpu0;
        QElapsedTimer writing;
        writing.start();
        runUntil([&] { return !app->sessionWriter().isBusy(); }, 600000);
        writerMs += double(writing.elapsed());

        // What every store cost before: the whole session rewritten and
        // synced on the GUI thread.
        state.PauseTiming();
        const double cpu1 = threadCpuMs();
        const kVR_Tarvel_StoredSession session = app->storedSession();
        kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
        kVR_Tarvel_SessionWriter::writeCollections(settings, session.collections, nullptr);
        kVR_Tarvel_SessionWriter::writeHotfolders(settings, session.hotfolders);
        settings->sync();
        rewrite += threadCpuMs() - cpu1;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["store_gui_cpu_ms"] = store / n;
    state.counters["rewrite_gui_cpu_ms"] = rewrite / n;
    state.counters["store_vs_rewrite"] = rewrite > 0 ? store / rewrite : 0;
    state.counters["writer_ms"] = writerMs / n;

    // A tab switch every 250 ms for 10 s: the stores it sets off, each
    // costing the GUI thread what one cost above.
    runUntil([&] { return !app->hasPendingStore(); }, 600000);
    const int storesBefore = app->sessionStores();
    QElapsedTimer storm;
    storm.start();
    qint64 next = 0;
    while (storm.elapsed() < 10000) {
        if (storm.elapsed() >= next) {
            kVR_Tarvel_CollectionWindow *w = app->collectionWindows().at(
                int(next / 250) % app->collectionWindows().size());
            if (QTabWidget *tabs = w->findChild<QTabWidget *>())
                tabs->setCurrentIndex((tabs->currentIndex() + 1) % std::max(1, tabs->count()));
            next += 250;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    const int stores = app->sessionStores() - storesBefore;
    state.counters["storm_stores"] = stores;
    state.counters["store_share_pct"] = 100.0 * stores * (store / n) / double(storm.elapsed());
    app.reset();
}

double restore100CpuMs = -1;
double quit100CpuMs = -1;

// range(0): the number of stored collections.
void BM_restoreCollections(benchmark::State &state)
{
    const int n = int(state.range(0));
    const kVR_Tarvel_StoredSession session = emptyCollections(n);
    double cpu = 0, quitCpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        writeStore(session);
        state.ResumeTiming();
        const double cpu0 = threadCpuMs();
        std::unique_ptr<kVR_Tarvel_MainApplication> app = makeApp();
        if (!runUntil([&] { return everyWindowShown(*app); }, 900000)) {
            state.SkipWithError("the windows were not shown within 15 minutes");
            break;
        }
        cpu += threadCpuMs() - cpu0;
        state.PauseTiming();
        const double cpu1 = threadCpuMs();
        app.reset();
        quitCpu += threadCpuMs() - cpu1;
        state.ResumeTiming();
    }
    const double iterations = double(state.iterations());
    if (iterations == 0)
        return;
    state.counters["gui_cpu_ms"] = cpu / iterations;
    state.counters["quit_gui_cpu_ms"] = quitCpu / iterations;
    if (n == 100) {
        restore100CpuMs = cpu / iterations;
        quit100CpuMs = quitCpu / iterations;
    } else if (restore100CpuMs > 0) {
        state.counters["restore_1000_vs_100"] = (cpu / iterations) / restore100CpuMs;
        state.counters["quit_1000_vs_100"] = (quitCpu / iterations) / quit100CpuMs;
    }
}

// The program started on a store of one collection window of the images
// (each with the soft proof and two fixed points), once the window is shown
// and every image arrived.
std::unique_ptr<kVR_Tarvel_MainApplication> startOneWindow(const QStringList &images,
                                                           const QRect &geometry)
{
    kVR_Tarvel_StoredSession session = bigSession(true);
    kVR_Tarvel_StoredCollection c;
    c.geometry = geometry;
    c.name = QStringLiteral("Photographs");
    c.parameter = proofRecipe(home().press);
    for (const QString &image : images) {
        c.paths.append(image);
        c.recipes.append(c.parameter);
        c.fixedPoints.append({QPointF(0.25, 0.25), QPointF(0.75, 0.5)});
    }
    session.collections.append(c);
    writeStore(session);
    std::unique_ptr<kVR_Tarvel_MainApplication> app = makeApp();
    runUntil([&] { return everyWindowShown(*app) && everyImageArrived(*app); }, 600000);
    return app;
}

// Sets the counters name_median and name_max of the values.
void setSpread(benchmark::State &state, const std::string &name, std::vector<double> values)
{
    if (values.empty())
        return;
    std::sort(values.begin(), values.end());
    state.counters[name + "_median"] = values[values.size() / 2];
    state.counters[name + "_max"] = values.back();
}

// With TARVEL_BENCH_SWITCH_EVENTS, the events of showing, layout and paint
// each switch sets off, per receiver (and its window), printed after the
// switch's line; "seq" prints each as it comes, beside the gamut views'.
class SwitchEvents : public QObject
{
public:
    SwitchEvents() : sequence(qgetenv("TARVEL_BENCH_SWITCH_EVENTS") == "seq")
    {
        QCoreApplication::instance()->installEventFilter(this);
        clock.start();
    }
    ~SwitchEvents() override { QCoreApplication::instance()->removeEventFilter(this); }
    void print()
    {
        for (auto it = counts.cbegin(); it != counts.cend(); ++it)
            std::fprintf(stderr, "    %s\n", qPrintable(it.key() + QLatin1Char(' ') + it.value()));
        counts.clear();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const char *kind = nullptr;
        switch (event->type()) {
        case QEvent::UpdateRequest: kind = "U"; break;
        case QEvent::Paint: kind = "P"; break;
        case QEvent::LayoutRequest: kind = "L"; break;
        case QEvent::Polish: kind = "Po"; break;
        case QEvent::Show: kind = "S"; break;
        case QEvent::Hide: kind = "H"; break;
        case QEvent::Resize: kind = "R"; break;
        case QEvent::Move: kind = "M"; break;
        case QEvent::Expose: kind = "E"; break;
        case QEvent::FontChange: kind = "F"; break;
        case QEvent::StyleChange: kind = "St"; break;
        default: break;
        }
        if (kind) {
            QString name = QString::fromLatin1(watched->metaObject()->className());
            if (!watched->objectName().isEmpty())
                name += QLatin1Char('/') + watched->objectName();
            if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow())
                name += QStringLiteral("[W]");
            else if (watched->isWidgetType())
                name += QStringLiteral(" in ")
                        + QString::fromLatin1(
                            static_cast<QWidget *>(watched)->window()->metaObject()->className());
            counts[name] += QLatin1String(kind) + QLatin1Char(' ');
            if (sequence && !name.contains(QLatin1String("ProfileView"))) {
                QString extra;
                if (event->type() == QEvent::Paint) {
                    const QRect r = static_cast<QPaintEvent *>(event)->region().boundingRect();
                    extra = QStringLiteral(" %1x%2+%3+%4 (%5 rects)")
                                .arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y())
                                .arg(static_cast<QPaintEvent *>(event)->region().rectCount());
                }
                std::fprintf(stderr, "  %8.2f %5.2f %s %s%s\n", clock.nsecsElapsed() / 1e6,
                             threadCpuMs(), kind, qPrintable(name), qPrintable(extra));
            }
        }
        return false;
    }

private:
    QMap<QString, QString> counts;
    bool sequence;
    QElapsedTimer clock;
};

// See TARVEL_BENCH_SWITCH_GRABS above.
void writeGrabs(const QString &folder, int number, QWidget *tabWidget)
{
    runUntil([] { return false; }, 500);
    const QString prefix = folder + QStringLiteral("/switch%1-").arg(number);
    QWidget *window = tabWidget->window();
    tarvel_test::storedPixels(window)
        .copy(QRect(tabWidget->mapTo(window, QPoint()), tabWidget->size()))
        .save(prefix + QStringLiteral("tabs.png"));
    int infos = 0;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->inherits("kVR_Tarvel_FixedDensiListWidget"))
            tarvel_test::storedPixels(w).save(prefix + QStringLiteral("infos-%1.png").arg(infos++));
    }
}

void BM_releasedTabSwitch(benchmark::State &state)
{
    const int tabs = envCount("TARVEL_BENCH_SWITCH_TABS", 6, 500);
    if (!home().ok || !writePhotos() || home().photos.size() < tabs) {
        state.SkipWithError("the images cannot be written");
        return;
    }
    std::unique_ptr<kVR_Tarvel_MainApplication> app =
        startOneWindow(home().photos.mid(0, tabs), QRect(40, 40, 1200, 900));
    kVR_Tarvel_CollectionWindow *window = app->collectionWindows().value(0);
    QTabWidget *tabWidget =
        window ? window->findChild<QTabWidget *>(QStringLiteral("tabImages")) : nullptr;
    const QList<kVR_Tarvel_ImageMatcher *> views =
        window ? window->imageViews() : QList<kVR_Tarvel_ImageMatcher *>();
    if (!tabWidget || views.size() != tabs) {
        state.SkipWithError("the window did not come up");
        return;
    }
    // Two photographs fit: every other tab gives its image back.
    qint64 largest = 0;
    for (kVR_Tarvel_ImageMatcher *v : views)
        largest = std::max(largest, v->imageBytes());
    kVR_Tarvel_ImageMemory::setBudget(2 * largest + largest / 2);
    const auto shown = [&](kVR_Tarvel_ImageMatcher *view) {
        return !view->isLoading() && !view->isRendering() && !view->isImageReleased()
               && !view->resultImage().isNull();
    };
    if (!runUntil([&] { return shown(views.at(tabWidget->currentIndex())); }, 600000)) {
        state.SkipWithError("the first tab does not show its rendering");
        return;
    }
    runUntil([] { return false; }, 2000);
    double restPerMs = 0;
    {
        const double cpu0 = threadCpuMs();
        QElapsedTimer rest;
        rest.start();
        runUntil([&] { return rest.elapsed() >= 2000; }, 10000);
        restPerMs = (threadCpuMs() - cpu0) / double(rest.elapsed());
    }
    std::vector<double> switchCpu, shownCpu, firstCpu, againCpu;
    std::vector<bool> seen(std::size_t(tabs), false);
    seen[std::size_t(tabWidget->currentIndex())] = true;
    int over = 0, released = 0, switches = 0;
    const int pauseMs = envCount("TARVEL_BENCH_SWITCH_PAUSE_MS", 400, 10000);
    const bool noPause = qgetenv("TARVEL_BENCH_SWITCH_PAUSE_MS") == "0";
    std::vector<double> pauseCpu;
    std::unique_ptr<SwitchEvents> events;
    if (std::getenv("TARVEL_BENCH_SWITCH_EVENTS"))
        events = std::make_unique<SwitchEvents>();
    for (auto _ : state) {
        const int next = (tabWidget->currentIndex() + 1) % tabs;
        kVR_Tarvel_ImageMatcher *view = views.at(next);
        released += view->isImageReleased() ? 1 : 0;
        QElapsedTimer wall;
        wall.start();
        const double cpu0 = threadCpuMs();
        CALLGRIND_TOGGLE_COLLECT;
        tabWidget->setCurrentIndex(next);
        QCoreApplication::processEvents();
        const double switched = threadCpuMs() - cpu0;
        const bool tabShown = runUntil([&] { return shown(view); }, 600000);
        CALLGRIND_TOGGLE_COLLECT;
        if (!tabShown) {
            state.SkipWithError("a tab switched to does not show its rendering");
            break;
        }
        CALLGRIND_DUMP_STATS_AT(("switch " + std::to_string(switches)).c_str());
        const double untilShown =
            threadCpuMs() - cpu0 - restPerMs * std::max<double>(0, double(wall.elapsed()));
        switchCpu.push_back(switched);
        shownCpu.push_back(untilShown);
        (seen[std::size_t(next)] ? againCpu : firstCpu).push_back(std::max(switched, untilShown));
        seen[std::size_t(next)] = true;
        over += switched > 10 || untilShown > 10 ? 1 : 0;
        ++switches;
        state.SetIterationTime(switched / 1000.0);
        if (std::getenv("TARVEL_BENCH_SWITCH_LIST"))
            std::fprintf(stderr, "switch %d to tab %d: %.2f ms, until shown %.2f ms\n", switches - 1,
                         next, switched, untilShown);
        if (events)
            events->print();
        // A user looks at the tab a while before the next switch; what the
        // program does meanwhile beyond its rest is counted apart.
        if (!noPause) {
            QElapsedTimer pause;
            pause.start();
            const double pause0 = threadCpuMs();
            runUntil([] { return false; }, pauseMs);
            pauseCpu.push_back(threadCpuMs() - pause0 - restPerMs * double(pause.elapsed()));
        }
        if (const char *grabs = std::getenv("TARVEL_BENCH_SWITCH_GRABS"))
            writeGrabs(QString::fromLocal8Bit(grabs), switches - 1, tabWidget);
    }
    setSpread(state, "switch_cpu_ms", switchCpu);
    setSpread(state, "shown_cpu_ms", shownCpu);
    setSpread(state, "first", firstCpu);
    setSpread(state, "again", againCpu);
    setSpread(state, "pause_cpu_ms", pauseCpu);
    state.counters["rest_cpu_ms_per_s"] = restPerMs * 1000.0;
    state.counters["over_10ms"] = over;
    state.counters["released"] = switches > 0 ? double(released) / switches : 0;
    // The listener leaves the application object before it goes.
    events.reset();
    app.reset();
    kVR_Tarvel_ImageMemory::setBudget(-1);
}

} // namespace

BENCHMARK(BM_releasedTabSwitch)
    ->Iterations(24)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_startSession)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
void BM_idleOneWindow(benchmark::State &state)
{
    Home &h = home();
    const QString photo = h.dir.filePath(QStringLiteral("idle.jpg"));
    if (!h.ok || !writePhoto(photo, 6, true, 1)) {
        state.SkipWithError("the image cannot be written");
        return;
    }
    std::unique_ptr<kVR_Tarvel_MainApplication> app =
        startOneWindow({photo}, QRect(60, 60, 900, 700));
    // Settled: the rendering is in, the gamut view has drawn.
    runUntil([] { return false; }, 3000);
    double gui = 0, process = 0, wall = 0;
    for (auto _ : state) {
        const double gui0 = threadCpuMs();
        const std::clock_t process0 = std::clock();
        QElapsedTimer elapsed;
        elapsed.start();
        runUntil([&] { return elapsed.elapsed() >= 10000; }, 20000);
        wall += double(elapsed.elapsed());
        gui += threadCpuMs() - gui0;
        process += 1000.0 * double(std::clock() - process0) / CLOCKS_PER_SEC;
    }
    state.counters["gui_core"] = wall > 0 ? gui / wall : 0;
    state.counters["process_core"] = wall > 0 ? process / wall : 0;
    app.reset();
}

BENCHMARK(BM_idleOneWindow)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_startRealSession)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_storeAfterTabSwitch)->Iterations(5)->Unit(benchmark::kMillisecond);
// The small restore is short and the ratio's divisor: its mean over a few
// runs keeps one noisy run from swinging the ratio.
BENCHMARK(BM_restoreCollections)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_restoreCollections)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    Home &h = home();
    const QString path = h.dir.path();
    qputenv("HOME", QFile::encodeName(path));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(path + QStringLiteral("/config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(path + QStringLiteral("/data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(path + QStringLiteral("/cache")));
    qputenv("LANG", "en_US.UTF-8");
    qputenv("LC_ALL", "en_US.UTF-8");
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("tarvel"));

    h.press = h.dir.filePath(QStringLiteral("press.icc"));
    QFile press(h.press);
    const QByteArray profile = syntheticprofiles::pressProfile(0.02);
    h.ok = press.open(QIODevice::WriteOnly) && press.write(profile) == profile.size();
    // A user's press profile was written long before the session starts: a
    // file written moments ago is read anew at every use until it settles.
    h.ok = h.ok && press.setFileTime(QDateTime::currentDateTime().addDays(-30),
                                     QFileDevice::FileModificationTime);
    press.close();
    const QString images = h.dir.filePath(QStringLiteral("images"));
    QDir().mkpath(images);
    const int count = windowCount() * imagesPerWindow();
    for (int i = 0; h.ok && i < count; ++i) {
        const QString file = images + QStringLiteral("/scan%1.tif").arg(i, 4, 10, QLatin1Char('0'));
        h.ok = writeTiff(file, i);
        h.images.append(file);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
