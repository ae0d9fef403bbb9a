// The gamut view's cost: building each kind of mesh, a hull against the
// bare colour-management module converting the same samples (lcms2, default
// flags; wall and processor ratios), an activation that hands the view the
// profiles it shows again, and one frame of the full scene (a 10,000-point cloud and four
// hulls) at 800 x 600. A frame should stay under one 50 ms timer tick, so the
// scene keeps its turning speed. Run under the X server:
//
//   xvfb-run -a build/bench/bench_gamutView
#include "../BenchTime.h"

#include "gamutview/kVR_Tarvel_GamutGeometry.h"
#include "gamutview/kVR_Tarvel_GamutHullCache.h"
#include "gamutview/kVR_Tarvel_GeometryEngine.h"
#include "gamutview/kVR_Tarvel_ProfileViewWidget.h"

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfileFactory.h"

#include <QApplication>
#include <QFile>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace G = kVR_Tarvel_GamutGeometry;

namespace {

typedef std::unique_ptr<kVR_ColorProfileIF> Profile;

const QString srgbPath = QStringLiteral("/usr/share/color/icc/sRGB.icc");
const QString cmykPath =
    QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc");

QList<kVR_ColorimetryIF::LabColor> cloudOf(int n)
{
    QList<kVR_ColorimetryIF::LabColor> list;
    for (int i = 0; i < n; ++i) {
        kVR_ColorimetryIF::LabColor lab;
        lab.L = 5.0 + (i % 91);
        lab.a = (i * 7 % 161) - 80.0;
        lab.b = (i * 13 % 171) - 85.0;
        list.append(lab);
    }
    return list;
}

struct Profiles
{
    Profile xyz{kVR_Color_xyzProfile()};
    Profile display{kVR_Color_profileFromFile(kVR_Color_builtinProfilePath(3))};
    Profile srgb{kVR_Color_profileFromFile(srgbPath)};
    Profile cmyk{kVR_Color_profileFromFile(cmykPath)};
};

void BM_MeshCloud10000(benchmark::State &state)
{
    Profiles p;
    const QList<kVR_ColorimetryIF::LabColor> cloud = cloudOf(10000);
    for (auto _ : state) {
        G::Mesh mesh = G::cloud(cloud, G::Solid, 1.0f, p.xyz.get(), p.display.get());
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
}

void BM_MeshLabBox(benchmark::State &state)
{
    Profiles p;
    for (auto _ : state) {
        G::Mesh mesh = G::labBox(G::Flat, 1.0f, p.xyz.get(), p.display.get());
        benchmark::DoNotOptimize(mesh.vertices.data());
    }
}

// What a user's own code would do instead: the module converting the grid's
// 3,375 device colours to Lab and to display RGB (the same display profile),
// two default transforms made anew each time, as a hull build does.
void lcmsGrid(const QByteArray &bytes, bool cmyk)
{
    const int n = G::gridPoints;
    std::vector<cmsUInt16Number> device(std::size_t(n) * (cmyk ? 4 : 3));
    std::vector<cmsCIELab> lab(static_cast<std::size_t>(n));
    std::vector<cmsUInt16Number> rgb(std::size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
        std::uint32_t code[4];
        G::gridDeviceCodes(i, 65535u, code);
        for (int c = 0; c < (cmyk ? 4 : 3); ++c)
            device[std::size_t(i) * (cmyk ? 4 : 3) + c] = cmsUInt16Number(code[c]);
    }
    cmsHPROFILE source = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE labProfile = cmsCreateLab4Profile(nullptr);
    // The display profile of the vertices, as the hull has it.
    static const QByteArray displayBytes = kVR_Color_builtinProfileData(3);
    cmsHPROFILE display =
        cmsOpenProfileFromMem(displayBytes.constData(), cmsUInt32Number(displayBytes.size()));
    cmsHTRANSFORM toLab = cmsCreateTransform(source, cmyk ? TYPE_CMYK_16 : TYPE_RGB_16, labProfile,
                                             TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsHTRANSFORM toRgb = cmsCreateTransform(labProfile, TYPE_Lab_DBL, display, TYPE_RGB_16,
                                             INTENT_RELATIVE_COLORIMETRIC, 0);
    cmsDoTransform(toLab, device.data(), lab.data(), cmsUInt32Number(n));
    cmsDoTransform(toRgb, lab.data(), rgb.data(), cmsUInt32Number(n));
    benchmark::DoNotOptimize(rgb.data());
    cmsDeleteTransform(toLab);
    cmsDeleteTransform(toRgb);
    cmsCloseProfile(source);
    cmsCloseProfile(labProfile);
    cmsCloseProfile(display);
}

// Wall and processor seconds of job in a fresh thread.
void inFreshThread(const std::function<void()> &job, double &wall, double &cpu)
{
    std::thread worker([&] {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = threadCpuSeconds();
        job();
        cpu = threadCpuSeconds() - cpuStart;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    worker.join();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A hull build (the conversions of its samples and its mesh, as a cache miss
// does) against bare lcms2 on the same grid, both in every iteration:
// hull_ms, bare_ms and ratio (wall), hull_cpu_ms, bare_cpu_ms and cpu_ratio.
void BM_HullBuild(benchmark::State &state)
{
    const bool cmyk = state.range(0) != 0;
    const QByteArray bytes = fileBytes(cmyk ? cmykPath : srgbPath);
    Profiles p;
    const kVR_ColorProfileIF *profile = cmyk ? p.cmyk.get() : p.srgb.get();
    double hull = 0.0, bare = 0.0, hullCpu = 0.0, bareCpu = 0.0;
    int vertices = 0;
    for (auto _ : state) {
        double wall = 0.0, cpu = 0.0;
        inFreshThread([&] { lcmsGrid(bytes, cmyk); }, wall, cpu);
        bare += wall;
        bareCpu += cpu;
        inFreshThread(
            [&] {
                const G::Mesh mesh =
                    G::profileHull(profile, 1, G::Flat, 1.0f, p.xyz.get(), p.display.get());
                vertices = mesh.vertices.size();
            },
            wall, cpu);
        hull += wall;
        hullCpu += cpu;
        state.SetIterationTime(wall);
    }
    const double n = double(state.iterations());
    state.counters["hull_ms"] = hull / n * 1000.0;
    state.counters["bare_ms"] = bare / n * 1000.0;
    state.counters["ratio"] = hull / bare;
    state.counters["hull_cpu_ms"] = hullCpu / n * 1000.0;
    state.counters["bare_cpu_ms"] = bareCpu / n * 1000.0;
    state.counters["cpu_ratio"] = hullCpu / bareCpu;
    state.counters["vertices"] = vertices;
    state.SetLabel(cmyk ? "press CMYK hull" : "sRGB hull");
}

// A window activation as the gamut view sees it: the four profiles opened
// anew from their files and handed in again, then a frame. Reports the
// hulls built per activation (0 when nothing changed) and the GUI thread's
// processor time.
void BM_ActivationSameProfiles(benchmark::State &state)
{
    ProfileViewWidget view;
    view.resize(400, 300);
    const auto feed = [&view] {
        Profile image(kVR_Color_profileFromFile(srgbPath));
        Profile work(kVR_Color_profileFromFile(kVR_Color_builtinProfilePath(2)));
        Profile output(kVR_Color_profileFromFile(cmykPath));
        view.setICCProfile(image.get(), 1);
        view.setICCProfileW(work.get(), 1);
        view.setICCProfile2(output.get(), 1);
        view.setICCMonitor(image.get(), 1);
    };
    feed();
    view.grabFramebuffer();
    if (!view.geometryEngine()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    const int before = kVR_Tarvel_GamutHullCache::builds();
    double cpu = 0.0;
    for (auto _ : state) {
        const double start = threadCpuSeconds();
        feed();
        view.grabFramebuffer();
        cpu += threadCpuSeconds() - start;
    }
    const double n = double(state.iterations());
    state.counters["builds"] = double(kVR_Tarvel_GamutHullCache::builds() - before) / n;
    state.counters["gui_cpu_ms"] = cpu / n * 1000.0;
}

// One frame of the full scene: cloud as solid cubes, the four hulls flat,
// transparent, wireframe and wireframe, drawn into the widget's frame buffer
// and finished.
void BM_FrameFullScene(benchmark::State &state)
{
    Profile srgb(kVR_Color_profileFromFile(srgbPath));
    Profile cmyk(kVR_Color_profileFromFile(cmykPath));
    Profile adobe(kVR_Color_profileFromFile(kVR_Color_builtinProfilePath(2)));
    ProfileViewWidget view;
    view.resize(800, 600);
    const QList<kVR_ColorimetryIF::LabColor> cloud = cloudOf(10000);
    view.setLabClouds(cloud, cloud);
    view.setICCProfile(srgb.get(), 1);
    view.setICCProfileW(adobe.get(), 1);
    view.setICCProfile2(cmyk.get(), 1);
    view.setICCMonitor(srgb.get(), 1);
    view.setProfileRenderType(G::Flat);
    view.setProfileWRenderType(G::Transparent);
    view.setMonitorRenderType(G::Wireframe);
    view.grabFramebuffer(); // builds and uploads every mesh
    GeometryEngine *engine = view.geometryEngine();
    if (!engine) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    QMatrix4x4 mvp;
    mvp.perspective(70.0f, 800.0f / 600.0f, 2.0f, 55.0f);
    mvp.translate(0.0f, 0.0f, -15.0f);
    // On the drawing thread, where the view's engine and context live (the
    // time is wall time).
    view.withContext([&](QOpenGLContext *context) {
        if (!context)
            return;
        QOpenGLFunctions *gl = context->functions();
        for (auto _ : state) {
            mvp.rotate(2.0f, 0.0f, 1.0f, 0.0f);
            gl->glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            engine->draw(mvp);
            gl->glFinish();
        }
    });
}

} // namespace

BENCHMARK(BM_MeshCloud10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HullBuild)->Arg(0)->Arg(1)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActivationSameProfiles)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MeshLabBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameFullScene)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    // Settings in a private folder; the built-in sRGB profile is the display
    // profile of the vertices.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + "/config"));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.path() + "/data"));
    QApplication app(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
    QCoreApplication::setApplicationName(QStringLiteral("tarvel"));
    QSettings().setValue(QStringLiteral("/defaultRGBProfilePath"), kVR_Color_builtinProfilePath(3));

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
