// One collection window with one real photograph shown, at rest: its gamut
// view turns on its own, nothing else happens. What the whole process spends
// per wall second, with the embedded gamut view shown and, as the peer, the
// same window with that view hidden (the same photograph, proof and
// readouts), the two alternating in one run, so that a machine busy with
// other work weighs on both alike.
//
// The photograph is TARVEL_BENCH_PHOTO when set, else one of Debian's
// mate-backgrounds; the recipe is a soft proof (sRGB image, a working space,
// a press profile: TARVEL_BENCH_CMYK_PROFILE when set, else a synthetic one).
// TARVEL_BENCH_REST_S sets the seconds of each rest period (5), and
// TARVEL_BENCH_ROUNDS the periods of each side (3).
//
// Counters (per wall second, in processors):
//   shown_core, hidden_core   the process with the view shown and hidden
//                      (the median of the rounds); the target of shown_core
//                      is 0.25 of a processor with software OpenGL
//   view_core          shown_core less hidden_core: what the turning view
//                      costs
//   drawing_core, renderer_core, gui_core   the shown periods' share of the
//                      gamut view's drawing thread, the OpenGL driver's own
//                      threads (llvmpipe's rasterisers) and the GUI thread
//   frames_per_s       frames the view drew and showed per second
//   cloud_points       points of the cloud the view's last frame drew, of
//   cloud_given        the points of the photograph's cloud
//
// Run under an X server with room for the window:
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/bench_restingView

#include "../BenchTime.h"
#include "../imageview/BenchSupport.h"
#include "ProofBenchSupport.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "app/kVR_Tarvel_CollectionWindow.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "gamutview/kVR_Tarvel_GamutGeometry.h"
#include "gamutview/kVR_Tarvel_GeometryEngine.h"
#include "gamutview/kVR_Tarvel_ProfileViewWidget.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTabWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

const char *const defaultPhoto = "/usr/share/backgrounds/mate/nature/Storm.jpg";

int envCount(const char *name, int fallback, int most)
{
    const char *value = std::getenv(name);
    const int n = value ? std::atoi(value) : fallback;
    return n > 0 && n <= most ? n : fallback;
}

// CPU seconds of the process's threads whose names start with one of the
// given names, from /proc.
double threadsCpuSeconds(const QStringList &names)
{
    double sum = 0.0;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly))
            continue;
        const QString name = QString::fromUtf8(comm.readAll()).trimmed();
        if (std::none_of(names.begin(), names.end(),
                         [&name](const QString &n) { return name.startsWith(n); }))
            continue;
        QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        sum += statCpuSeconds(stat.readAll());
    }
    return sum;
}

struct Period
{
    double process = 0.0, drawing = 0.0, renderer = 0.0, gui = 0.0, wall = 0.0;
    int frames = 0;
};

// One rest period of the given seconds.
Period rest(int seconds, const ProfileViewWidget *view)
{
    const QStringList drawingThread{QStringLiteral("gamut drawing")};
    const QStringList rendererThreads{QStringLiteral("llvmpipe")};
    Period p;
    const double process0 = processCpuSeconds();
    const double drawing0 = threadsCpuSeconds(drawingThread);
    const double renderer0 = threadsCpuSeconds(rendererThreads);
    const double gui0 = threadCpuSeconds();
    const int frames0 = view->framesShown();
    QElapsedTimer elapsed;
    elapsed.start();
    await([&] { return elapsed.elapsed() >= 1000 * seconds; }, 1000 * seconds + 60000);
    p.wall = double(elapsed.nsecsElapsed()) * 1e-9;
    p.process = processCpuSeconds() - process0;
    p.drawing = threadsCpuSeconds(drawingThread) - drawing0;
    p.renderer = threadsCpuSeconds(rendererThreads) - renderer0;
    p.gui = threadCpuSeconds() - gui0;
    p.frames = view->framesShown() - frames0;
    return p;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

void BM_restingPhoto(benchmark::State &state)
{
    const QByteArray env = qgetenv("TARVEL_BENCH_PHOTO");
    const QString photo = env.isEmpty() ? QString::fromLatin1(defaultPhoto)
                                        : QString::fromLocal8Bit(env);
    if (!QFile::exists(photo)) {
        state.SkipWithError("no photograph (install mate-backgrounds or set TARVEL_BENCH_PHOTO)");
        return;
    }
    const kVR_Tarvel_ImageParameter recipe = proofRecipe(3);

    kVR_Tarvel_CollectionWindow window;
    window.resize(1400, 900);
    window.show();
    window.setImageParameter(recipe);
    window.setImageList({photo});
    QTabWidget *tabs = window.findChild<QTabWidget *>(QStringLiteral("tabImages"));
    auto *image = tabs ? qobject_cast<kVR_Tarvel_ImageMatcher *>(tabs->widget(0)) : nullptr;
    auto *view = window.findChild<ProfileViewWidget *>(QStringLiteral("profileView"));
    const auto settled = [&] {
        return image->loadsStarted() > 0 && !image->isLoading() && !image->isRendering() &&
               view->isVisible() && view->framesShown() > 0;
    };
    if (!image || !view || !await(settled, 300000)) {
        state.SkipWithError("the photograph did not arrive, or its gamut view did not draw");
        return;
    }
    // What a first showing costs is behind.
    await([] { return false; }, 2000);

    const int seconds = envCount("TARVEL_BENCH_REST_S", 5, 600);
    const int rounds = envCount("TARVEL_BENCH_ROUNDS", 3, 100);
    std::vector<double> shown, hidden;
    Period sum;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            view->show();
            const Period s = rest(seconds, view);
            view->hide();
            const Period h = rest(seconds, view);
            shown.push_back(s.process / s.wall);
            hidden.push_back(h.process / h.wall);
            sum.wall += s.wall;
            sum.drawing += s.drawing;
            sum.renderer += s.renderer;
            sum.gui += s.gui;
            sum.frames += s.frames;
        }
        view->show();
    }
    const GeometryEngine *engine = view->geometryEngine();
    state.counters["shown_core"] = median(shown);
    state.counters["hidden_core"] = median(hidden);
    state.counters["view_core"] = median(shown) - median(hidden);
    state.counters["drawing_core"] = sum.drawing / sum.wall;
    state.counters["renderer_core"] = sum.renderer / sum.wall;
    state.counters["gui_core"] = sum.gui / sum.wall;
    state.counters["frames_per_s"] = double(sum.frames) / sum.wall;
    state.counters["cloud_points"] = engine ? engine->cubesDrawn() : 0;
    state.counters["cloud_given"] = image->mappedLabList().size();
    QStringList runs;
    for (std::size_t i = 0; i < shown.size(); ++i)
        runs << QStringLiteral("%1/%2").arg(shown[i], 0, 'f', 2).arg(hidden[i], 0, 'f', 2);
    state.counters["view_w"] = view->width();
    state.counters["view_h"] = view->height();
    state.SetLabel(QStringLiteral("%1; shown/hidden %2")
                       .arg(QFileInfo(photo).fileName(), runs.join(QLatin1Char(' ')))
                       .toStdString());
}

} // namespace

int main(int argc, char **argv)
{
    BenchHome home;
    QApplication app(argc, argv);
    kVR_Color_registerBuiltinProfiles();
    BenchHome::setUpApplication();
    useProofProfilesAsDefaults();
    benchmark::RegisterBenchmark("BM_restingPhoto", BM_restingPhoto)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    kVR_Tarvel_Settings::destroyInstance();
    return 0;
}
