// Speed of the engine against what a user would run instead, both sides in
// one run, each side in a fresh thread started from a clean one:
//  - BM_convertImage: kVR_ColorMatch::convertImage against one bare lcms2
//    transform with default flags on the same buffers (one thread; sRGB 8 to
//    CMYK 8, 16 to CMYK 16, 16 to Lab 16); 24 megapixels, or
//    TARVEL_BENCH_MEGAPIXELS;
//  - BM_softProof: the result worker's CMYK soft proof of a 1920 x 1080 crop
//    with its gamut warning (all cores) against one single-threaded lcms2
//    proofing transform (cmsFLAGS_SOFTPROOFING | cmsFLAGS_GAMUTCHECK,
//    default flags): the first rendering after a profile change, both sides
//    building their transforms, and a repeat rendering with the transforms
//    built.
// Each reports engine_ms, bare_ms and ratio (wall time, engine / bare: below
// 1 is faster than the bare module) and beside them engine_cpu_ms,
// bare_cpu_ms and cpu_ratio (processor time of all threads), so that work
// spread over many cores of a shared machine is not hidden by a short wall
// time.
//
// Run: build/bench/bench_speed

#include "../BenchTime.h"
#include "BenchSupport.h"

#include "imageview/kVR_Tarvel_ImageParameter.h"
#include "imageview/kVR_Tarvel_ResultWorker.h"

#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/kVR_ColorVectorState.h"
#include "imagefiles/RawImage.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ProfilePtr = std::unique_ptr<kVR_ColorProfileIF>;
using Image = std::unique_ptr<kVR_ColorImage>;

QByteArray pressBytes()
{
    QFile file(QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Profiles
{
    ProfilePtr srgb = ProfilePtr(kVR_Color_builtinProfile(3));
    ProfilePtr adobe = ProfilePtr(kVR_Color_builtinProfile(2));
    ProfilePtr lab = ProfilePtr(kVR_Color_builtinProfile(0));
    ProfilePtr press = ProfilePtr(kVR_Color_profileFromData(pressBytes()));
};

Profiles &profiles()
{
    static Profiles p;
    return p;
}

cmsHPROFILE open(const kVR_ColorProfileIF *profile)
{
    const QByteArray bytes = profile->data();
    return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
}

// Processor time of the whole process (all threads) spent in the last
// inFreshThread call.
thread_local double lastCpuSeconds = 0.0;

// Seconds that job takes in a thread of its own, started from this (clean)
// thread.
double inFreshThread(const std::function<void()> &job)
{
    const double cpuStart = processCpuSeconds();
    struct CpuNote
    {
        double start;
        ~CpuNote() { lastCpuSeconds = processCpuSeconds() - start; }
    } note{cpuStart};
    double seconds = 0.0;
    std::thread worker([&] {
        kVR_Color_clearVectorState();
        const auto start = std::chrono::steady_clock::now();
        job();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    });
    worker.join();
    return seconds;
}

// Smooth photo-like colours with a little noise, in 8 or 16 bits.
void fillPhoto(kVR_ColorImage &image)
{
    unsigned state = 12345u;
    const int w = image.width(), h = image.height();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const double noise = double(int((state >> 24) % 9) - 4) / 255.0;
            const double fx = x / double(w), fy = y / double(h);
            const double v[3] = {0.47 + 0.35 * std::sin(6.0 * fx + 1.0) * std::cos(4.0 * fy),
                                 0.43 + 0.3 * std::sin(5.0 * fy + 2.0 * fx),
                                 0.4 + 0.3 * std::cos(7.0 * fx - 3.0 * fy)};
            for (int c = 0; c < 3; ++c) {
                const double t = std::min(1.0, std::max(0.0, v[c] + noise));
                unsigned char *p = image.samplePointer(y, x, c);
                if (image.is8Bit()) {
                    *p = static_cast<unsigned char>(std::lround(t * 255));
                } else {
                    const std::uint16_t s = std::uint16_t(std::lround(t * 65535));
                    std::memcpy(p, &s, 2);
                }
            }
        }
}

struct ConvertCase
{
    const char *name;
    int inBits;
    bool lab;
    int outBits;
    cmsUInt32Number inFormat;
    cmsUInt32Number outFormat;
};

const ConvertCase convertCases[] = {
    {"sRGB 8 to CMYK 8", 8, false, 8, TYPE_RGB_8, TYPE_CMYK_8},
    {"sRGB 16 to CMYK 16", 16, false, 16, TYPE_RGB_16, TYPE_CMYK_16},
    {"sRGB 16 to Lab 16", 16, true, 16, TYPE_RGB_16, TYPE_Lab_16},
};

void BM_convertImage(benchmark::State &state)
{
    const ConvertCase &c = convertCases[state.range(0)];
    Profiles &p = profiles();
    const kVR_ColorProfileIF *destination = c.lab ? p.lab.get() : p.press.get();
    const int width = 6000, height = benchMegapixelRows(width);
    Image in(kVR_Color_createImage(width, height, kVR_Color_sigRgb, c.inBits, 3, 0, false));
    const std::uint32_t outSpace = c.lab ? kVR_Color_sigLab : kVR_Color_sigCmyk;
    const int outChannels = c.lab ? 3 : 4;
    Image out(kVR_Color_createImage(width, height, outSpace, c.outBits, outChannels, 0, false));
    Image bareOut(kVR_Color_createImage(width, height, outSpace, c.outBits, outChannels, 0, false));
    fillPhoto(*in);

    // Both sides build their transforms outside the measured time.
    std::unique_ptr<kVR_ColorMatch> match(
        kVR_Color_createMatch(p.srgb.get(), destination, 1, -2, -2));
    match->prepare();
    cmsHPROFILE from = open(p.srgb.get());
    cmsHPROFILE to = c.lab ? cmsCreateLab4Profile(nullptr) : open(destination);
    cmsHTRANSFORM bare = cmsCreateTransform(from, c.inFormat, to, c.outFormat, 1, 0);

    double engine = 0.0, module = 0.0, engineCpu = 0.0, moduleCpu = 0.0;
    bool ok = true;
    for (auto _ : state) {
        module += inFreshThread([&] {
            cmsDoTransform(bare, in->rowPointer(0), bareOut->rowPointer(0),
                           cmsUInt32Number(width) * cmsUInt32Number(height));
        });
        moduleCpu += lastCpuSeconds;
        const double e = inFreshThread(
            [&] { ok = ok && match->convertImage(in.get(), out.get(), nullptr); });
        engineCpu += lastCpuSeconds;
        engine += e;
        state.SetIterationTime(e);
    }
    cmsDeleteTransform(bare);
    cmsCloseProfile(from);
    cmsCloseProfile(to);
    const double n = double(state.iterations());
    state.counters["engine_ms"] = engine / n * 1000.0;
    state.counters["bare_ms"] = module / n * 1000.0;
    state.counters["ratio"] = engine / module;
    state.counters["engine_cpu_ms"] = engineCpu / n * 1000.0;
    state.counters["bare_cpu_ms"] = moduleCpu / n * 1000.0;
    state.counters["cpu_ratio"] = moduleCpu > 0.0 ? engineCpu / moduleCpu : 0.0;
    state.counters["ok"] = ok ? 1 : 0;
    state.SetLabel(c.name);
}

// --- Soft proof ---

RawImage makeCrop(int w, int h)
{
    RawImage image(std::uint32_t(w), std::uint32_t(h), 3, 8, nullptr, nullptr, 0.0f, 0.0f);
    Image view(kVR_Color_createImage(w, h, kVR_Color_sigRgb, 8, 3, 0, false));
    fillPhoto(*view);
    for (int y = 0; y < h; ++y)
        std::memcpy(image.row8(std::uint32_t(y)), view->rowPointer(y), std::size_t(w) * 3);
    return image;
}

void BM_softProof(benchmark::State &state)
{
    const bool first = state.range(0) != 0;
    const int w = 1920, h = 1080;
    const RawImage crop = makeCrop(w, h);
    kVR_Tarvel_ImageParameter recipe;
    recipe.setOutputRenderIntent(1);
    recipe.setMonitorRenderIntent(1);
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(1);
    Profiles &p = profiles();

    cmsHPROFILE src = open(p.adobe.get()), mon = open(p.srgb.get()), proof = open(p.press.get());
    std::vector<std::uint8_t> bareOut(std::size_t(w) * h * 4);
    const auto buildBare = [&] {
        return cmsCreateProofingTransform(src, TYPE_RGB_8, mon, TYPE_BGRA_8, proof, 1, 1,
                                          cmsFLAGS_SOFTPROOFING | cmsFLAGS_GAMUTCHECK);
    };
    cmsHTRANSFORM prebuilt = first ? nullptr : buildBare();
    bool mapBuilt = false;
    double engine = 0.0, module = 0.0, engineCpu = 0.0, moduleCpu = 0.0;
    const auto render = [&] {
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigRgb, &recipe, p.adobe.get(),
                                       p.srgb.get(), nullptr, nullptr, {}, nullptr,
                                       p.press.get(), QString());
        QObject::connect(&worker, &kVR_Tarvel_ResultWorker::result,
                         [&mapBuilt](const QImage &, const QImage &map) {
                             mapBuilt = !map.isNull();
                         });
        worker.makeResult();
    };
    if (!first)
        inFreshThread(render);
    const std::size_t builtBefore = kVR_Color_sharedMatchesBuilt();
    for (auto _ : state) {
        module += inFreshThread([&] {
            cmsHTRANSFORM t = first ? buildBare() : prebuilt;
            cmsDoTransform(t, crop.row8(0), bareOut.data(), cmsUInt32Number(w) * h);
            if (first)
                cmsDeleteTransform(t);
        });
        moduleCpu += lastCpuSeconds;
        if (first)
            kVR_Color_clearSharedMatches();
        const double e = inFreshThread(render);
        engineCpu += lastCpuSeconds;
        engine += e;
        state.SetIterationTime(e);
    }
    if (prebuilt)
        cmsDeleteTransform(prebuilt);
    cmsCloseProfile(src);
    cmsCloseProfile(mon);
    cmsCloseProfile(proof);
    const double n = double(state.iterations());
    state.counters["engine_ms"] = engine / n * 1000.0;
    state.counters["bare_ms"] = module / n * 1000.0;
    state.counters["ratio"] = engine / module;
    state.counters["map"] = mapBuilt ? 1 : 0;
    state.counters["engine_cpu_ms"] = engineCpu / n * 1000.0;
    state.counters["bare_cpu_ms"] = moduleCpu / n * 1000.0;
    state.counters["cpu_ratio"] = moduleCpu > 0.0 ? engineCpu / moduleCpu : 0.0;
    state.counters["matches_built"] = double(kVR_Color_sharedMatchesBuilt() - builtBefore) / n;
    state.SetLabel(first ? "1920x1080 CMYK proof, first rendering"
                         : "1920x1080 CMYK proof, repeat rendering");
}

} // namespace

int main(int argc, char **argv)
{
    // A private home: the settings name the built-in Lab profile.
    BenchHome home;
    QCoreApplication app(argc, argv);
    BenchHome::setUpApplication();
    for (int c = 0; c < 3; ++c)
        benchmark::RegisterBenchmark("BM_convertImage", BM_convertImage)
            ->Arg(c)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(3);
    for (int first = 1; first >= 0; --first)
        benchmark::RegisterBenchmark("BM_softProof", BM_softProof)
            ->Arg(first)
            ->Unit(benchmark::kMillisecond)
            ->UseManualTime()
            ->Iterations(5);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kVR_Tarvel_Settings::destroyInstance();
    return 0;
}
