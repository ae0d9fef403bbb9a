// A tab switch in a collection window between two loaded tabs whose
// profiles did not change: from the switch until the window has run what it
// set off (status texts, controls, clouds, the gamut views' updates and the
// paints that follow). The profiles are files, as a user's are: an image
// profile (by path, or embedded in the TIFFs), a working space, a press
// profile and the monitor's. Two cases each: the window as the user sees it,
// with its embedded gamut view, and the window without that view.
//
// Counters: switch_cpu_ms is the GUI thread's CPU time per switch (the
// target is 50 ms at most), switch_ms its wall time, which on a loaded
// machine also holds the waits for the CPU and the X server;
// posted_events_ms the part after the tab widget's signal returned (paints,
// queued updates); profile_files_read the profile files read from the disk
// per switch, counted by the engine's profile cache (0 when nothing
// changed). Beside them, bare lcms2 opening the same four profile files once
// (cmsOpenProfileFromFile and each description), what opening them costs at
// the least, and the switch's wall and CPU time against it.
//
// The press profile is TARVEL_BENCH_CMYK_PROFILE when set (a coated offset
// profile), else a synthetic one. Run under an X server.
//
// BM_photoTabSwitch/held/released: the same with three tabs of 24-megapixel
// JPEG photographs (TARVEL_BENCH_MEGAPIXELS sets another size), each with
// four fixed points whose "Infos" window comes up with its tab, and the
// embedded gamut view. held: every tab keeps its image; released: the
// memory budget holds one image, so every tab switched to has given its
// image back and reads it again. Beside the counters above, shown_cpu_ms is
// the GUI thread's CPU time from the switch until the tab shows its
// rendering (its reload taken in, for a released tab; the GUI thread sleeps
// between events meanwhile), shown_ms its wall time, and widgets_built the
// widgets made per switch. rest_cpu_ms_per_s is what the GUI thread spends
// per second at rest, waiting the same way (the gamut view turning), and
// shown_above_rest_cpu_ms is shown_cpu_ms less that share of shown_ms: a
// released tab's reload takes longer than a held tab's rendering, and the
// view turns meanwhile whether or not a tab was switched.
// The target of switch_cpu_ms and of the time until the rendering shows is
// 10 ms at most.
//
// BM_plainTabSwitch: the peer, a plain Qt tab widget of three pages, each a
// label showing a picture of the view's size, switched the same way:
// switch_cpu_ms, and x_plain in the photo cases, the photo switch's CPU
// time against this one's (the figure of the last plain run).

#include "../BenchTime.h"
#include "../imageview/BenchSupport.h"
#include "ProofBenchSupport.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "app/kVR_Tarvel_CollectionWindow.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfileCache.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageMemory.h"

#include <QApplication>
#include <QChildEvent>
#include <QLabel>
#include <QPixmap>
#include <QElapsedTimer>
#include <QFile>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <lcms2.h>
#include <tiffio.h>

#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace {

// A 16-bit RGB TIFF of a smooth gradient, with the profile embedded when
// one is given.
bool writeTiff(const QString &path, int w, int h, const QByteArray &icc)
{
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "w");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(w));
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(h));
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, std::uint16_t(3));
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, std::uint16_t(16));
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, std::uint16_t(PHOTOMETRIC_RGB));
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, std::uint16_t(PLANARCONFIG_CONTIG));
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, std::uint32_t(64));
    if (!icc.isEmpty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(icc.size()), icc.constData());
    std::vector<std::uint16_t> row(std::size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            row[std::size_t(x) * 3 + 0] = std::uint16_t(x * 65535 / std::max(1, w - 1));
            row[std::size_t(x) * 3 + 1] = std::uint16_t(y * 65535 / std::max(1, h - 1));
            row[std::size_t(x) * 3 + 2] = std::uint16_t((x + y) * 32767 / std::max(1, w + h - 2));
        }
        if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0) {
            TIFFClose(t);
            return false;
        }
    }
    TIFFClose(t);
    return true;
}

// Lets events run until the condition holds or the time is up.
template <typename Condition>
bool settle(Condition condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

bool idle(const QList<kVR_Tarvel_ImageMatcher *> &views)
{
    for (kVR_Tarvel_ImageMatcher *v : views)
        if (v->loadsStarted() == 0 || v->isLoading() || v->isRendering())
            return false;
    return true;
}

// The same profile files opened once by bare lcms2, with their descriptions.
double bareOpenSeconds(const QStringList &paths)
{
    const auto start = std::chrono::steady_clock::now();
    wchar_t text[256];
    for (const QString &path : paths) {
        cmsHPROFILE p = cmsOpenProfileFromFile(QFile::encodeName(path).constData(), "r");
        if (!p)
            continue;
        cmsGetProfileInfo(p, cmsInfoDescription, "en", "US", text, 256);
        cmsCloseProfile(p);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// range(0): image type (0 = embedded profiles, 3 = image profile by path);
// range(1): 1 with the embedded gamut view, 0 without.
void BM_tabSwitch(benchmark::State &state)
{
    const int imageType = int(state.range(0));
    const bool withGamutView = state.range(1) != 0;
    ProofProfiles &p = proofProfiles();
    QTemporaryDir images;
    const QString a = images.filePath(QStringLiteral("a.tif"));
    const QString b = images.filePath(QStringLiteral("b.tif"));
    const QByteArray embedded = imageType == 0 ? kVR_Color_builtinProfileData(3) : QByteArray();
    if (!writeTiff(a, 1200, 800, embedded) || !writeTiff(b, 1200, 800, embedded)) {
        state.SkipWithError("cannot write the images");
        return;
    }

    const kVR_Tarvel_ImageParameter recipe = proofRecipe(imageType);

    kVR_Tarvel_CollectionWindow window;
    if (!withGamutView)
        window.setGamutViewFeed(nullptr);
    window.resize(1400, 900);
    window.show();
    window.setImageParameter(recipe);
    window.setImageList({a, b});
    QTabWidget *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabImages"));
    QList<kVR_Tarvel_ImageMatcher *> views;
    for (int i = 0; tabs && i < tabs->count(); ++i)
        if (auto *v = qobject_cast<kVR_Tarvel_ImageMatcher *>(tabs->widget(i)))
            views.append(v);
    if (views.size() != 2 || !settle([&] { return idle(views); }, 60000)) {
        state.SkipWithError("the images did not load");
        return;
    }
    // Both tabs shown once, so that what a first showing costs is behind.
    for (int i : {0, 1, 0}) {
        tabs->setCurrentIndex(i);
        settle([&] { return idle(views); }, 60000);
    }

    double wall = 0.0, cpu = 0.0, eventsWall = 0.0;
    std::size_t filesRead = 0;
    int index = 0;
    for (auto _ : state) {
        index = 1 - index;
        const std::size_t readBefore = kVR_Color_profileFilesRead();
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        tabs->setCurrentIndex(index);
        const auto switched = std::chrono::steady_clock::now();
        // What the switch posted (layouts, paints of the column) runs too.
        QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        cpu += threadCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(end - start).count();
        eventsWall += std::chrono::duration<double>(end - switched).count();
        filesRead += kVR_Color_profileFilesRead() - readBefore;
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        state.PauseTiming();
        settle([&] { return idle(views); }, 60000);
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    const double bare = bareOpenSeconds({p.srgb, p.adobe, p.press, p.srgb});
    state.counters["switch_ms"] = wall / n * 1000.0;
    state.counters["switch_cpu_ms"] = cpu / n * 1000.0;
    state.counters["posted_events_ms"] = eventsWall / n * 1000.0;
    state.counters["profile_files_read"] = double(filesRead) / n;
    state.counters["bare_lcms_open_ms"] = bare * 1000.0;
    state.counters["ratio_wall"] = (wall / n) / bare;
    state.counters["ratio_cpu"] = (cpu / n) / bare;
    state.SetLabel(QStringLiteral("%1, %2")
                       .arg(imageType == 0 ? QStringLiteral("embedded sRGB")
                                           : QStringLiteral("sRGB by path"))
                       .arg(withGamutView ? QStringLiteral("with gamut view")
                                          : QStringLiteral("window alone"))
                       .toStdString());
}

// A photo-like 8-bit RGB JPEG (smooth colours, a little noise) of quality
// 90, as cameras write them; variant changes the picture.
bool writeJpeg(const QString &path, int width, int height, int variant)
{
    std::FILE *out = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!out)
        return false;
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
    std::uint32_t seed = 11u + std::uint32_t(variant);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double fx = x / double(width), fy = y / double(height);
            const double v[3] = {0.47 + 0.35 * std::sin(6.0 * fx + 1.0 + variant) * std::cos(4.0 * fy),
                                 0.43 + 0.3 * std::sin(5.0 * fy + 2.0 * fx),
                                 0.4 + 0.3 * std::cos(7.0 * fx - 3.0 * fy + variant)};
            for (int c = 0; c < 3; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const double t = v[c] + double(int(seed >> 28) - 8) / 255.0;
                row[std::size_t(x) * 3 + c] = static_cast<unsigned char>(
                    std::lround(255.0 * std::min(1.0, std::max(0.0, t))));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(out) == 0;
}

// Counts the widgets made anywhere in the program while it is installed.
class WidgetCounter : public QObject
{
public:
    WidgetCounter() { QCoreApplication::instance()->installEventFilter(this); }
    ~WidgetCounter() override { QCoreApplication::instance()->removeEventFilter(this); }
    long count = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Every widget sends its parent a child-added event as it is made
        // (a window without a parent is counted as it is polished).
        if (event->type() == QEvent::ChildAdded) {
            QObject *child = static_cast<QChildEvent *>(event)->child();
            if (child && child->isWidgetType())
                ++count;
        } else if (event->type() == QEvent::Polish && watched->isWidgetType()
                   && !static_cast<QWidget *>(watched)->parentWidget()) {
            ++count;
        }
        return false;
    }
};

// The CPU time of the last plain tab switch run, in ms.
double plainSwitchCpuMs = 0.0;

void BM_plainTabSwitch(benchmark::State &state)
{
    QTabWidget tabs;
    tabs.resize(1400, 900);
    for (int i = 0; i < 3; ++i) {
        auto *label = new QLabel;
        QPixmap picture(1200, 800);
        picture.fill(QColor(60 + 40 * i, 90, 120));
        label->setPixmap(picture);
        tabs.addTab(label, QStringLiteral("Photo %1").arg(i + 1));
    }
    tabs.show();
    settle([] { return false; }, 300);
    double wall = 0.0, cpu = 0.0;
    int index = 0;
    for (auto _ : state) {
        index = (index + 1) % 3;
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        tabs.setCurrentIndex(index);
        QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        cpu += threadCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
    const double n = double(state.iterations());
    plainSwitchCpuMs = cpu / n * 1000.0;
    state.counters["switch_ms"] = wall / n * 1000.0;
    state.counters["switch_cpu_ms"] = plainSwitchCpuMs;
}

// range(0): 0 every tab holds its image, 1 the budget holds one image.
void BM_photoTabSwitch(benchmark::State &state)
{
    const bool released = state.range(0) != 0;
    static QTemporaryDir images;
    const int width = 6000;
    const int height = benchMegapixelRows(width);
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        const QString path = images.filePath(QStringLiteral("photo%1.jpg").arg(i));
        if (!QFile::exists(path) && !writeJpeg(path, width, height, i)) {
            state.SkipWithError("cannot write the photographs");
            return;
        }
        paths << path;
    }
    const qint64 imageBytes = qint64(width) * height * 3;
    kVR_Tarvel_ImageMemory::setBudget(released ? imageBytes + imageBytes / 2 : 64 * imageBytes);

    const kVR_Tarvel_ImageParameter recipe = proofRecipe(3);

    kVR_Tarvel_CollectionWindow window;
    window.resize(1400, 900);
    window.show();
    window.setImageParameter(recipe);
    window.setImageList(paths);
    QTabWidget *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabImages"));
    QList<kVR_Tarvel_ImageMatcher *> views;
    for (int i = 0; tabs && i < tabs->count(); ++i)
        if (auto *v = qobject_cast<kVR_Tarvel_ImageMatcher *>(tabs->widget(i)))
            views.append(v);
    if (views.size() != 3 || !settle([&] { return idle(views); }, 300000)) {
        state.SkipWithError("the images did not load");
        return;
    }
    for (kVR_Tarvel_ImageMatcher *v : views)
        v->setFixedDensiPts({QPointF(0.2, 0.2), QPointF(0.4, 0.6), QPointF(0.7, 0.3),
                             QPointF(0.9, 0.9)});
    // Every tab shown once, so that what a first showing costs is behind.
    for (int i : {0, 1, 2, 0}) {
        tabs->setCurrentIndex(i);
        settle([&] { return idle(views); }, 300000);
    }

    // What the GUI thread spends at rest, per second, waiting as below: the
    // gamut view turning, the style's animations. A released tab's reload
    // lasts longer than a held tab's rendering, and this share of its time
    // is not the switch's.
    double restCpuPerSecond = 0.0;
    {
        const double restCpu = threadCpuSeconds();
        const auto restStart = std::chrono::steady_clock::now();
        await([&] { return std::chrono::steady_clock::now() - restStart >= std::chrono::seconds(1); },
              300000);
        restCpuPerSecond = (threadCpuSeconds() - restCpu) /
                           std::chrono::duration<double>(std::chrono::steady_clock::now() - restStart)
                               .count();
    }

    WidgetCounter counter;
    double wall = 0.0, cpu = 0.0, shownCpu = 0.0, shownWall = 0.0;
    long widgets = 0;
    int reloads = 0;
    int index = 0;
    for (auto _ : state) {
        index = (index + 1) % 3;
        kVR_Tarvel_ImageMatcher *view = views.at(index);
        const bool wasReleased = view->isImageReleased();
        const int reloadsBefore = view->reloadsStarted();
        const long widgetsBefore = counter.count;
        const double cpuStart = threadCpuSeconds();
        const auto start = std::chrono::steady_clock::now();
        tabs->setCurrentIndex(index);
        QCoreApplication::processEvents();
        const auto end = std::chrono::steady_clock::now();
        cpu += threadCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(end - start).count();
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
        // Until the tab shows its rendering: the reload taken in, the
        // rendering arrived.
        await([&] { return idle(views) && !view->resultImage().isNull(); }, 300000);
        shownCpu += threadCpuSeconds() - cpuStart;
        shownWall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        widgets += counter.count - widgetsBefore;
        reloads += wasReleased && view->reloadsStarted() > reloadsBefore ? 1 : 0;
    }
    const double n = double(state.iterations());
    state.counters["switch_ms"] = wall / n * 1000.0;
    state.counters["switch_cpu_ms"] = cpu / n * 1000.0;
    state.counters["shown_cpu_ms"] = shownCpu / n * 1000.0;
    state.counters["shown_ms"] = shownWall / n * 1000.0;
    state.counters["rest_cpu_ms_per_s"] = restCpuPerSecond * 1000.0;
    // The same above what the GUI thread spends at rest in that time.
    state.counters["shown_above_rest_cpu_ms"] = (shownCpu - restCpuPerSecond * shownWall) / n * 1000.0;
    state.counters["widgets_built"] = double(widgets) / n;
    state.counters["reloads"] = double(reloads) / n;
    if (plainSwitchCpuMs > 0.0)
        state.counters["x_plain"] = (cpu / n * 1000.0) / plainSwitchCpuMs;
    state.SetLabel(released ? "released tabs" : "held tabs");
    kVR_Tarvel_ImageMemory::setBudget(-1);
}

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    kVR_Color_registerBuiltinProfiles();
    BenchHome::setUpApplication();
    useProofProfilesAsDefaults();
    for (int type : {0, 3})
        for (int gamut : {1, 0})
            benchmark::RegisterBenchmark("BM_tabSwitch", BM_tabSwitch)
                ->Args({type, gamut})
                ->Unit(benchmark::kMillisecond)
                ->UseManualTime()
                ->Iterations(20);
    benchmark::RegisterBenchmark("BM_plainTabSwitch", BM_plainTabSwitch)
        ->Unit(benchmark::kMillisecond)
        ->UseManualTime()
        ->Iterations(30);
    for (int released : {0, 1})
        benchmark::RegisterBenchmark("BM_photoTabSwitch", BM_photoTabSwitch)
            ->Arg(released)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(12);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    kVR_Tarvel_Settings::destroyInstance();
    return 0;
}
