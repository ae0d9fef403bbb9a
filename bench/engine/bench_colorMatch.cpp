// Colour matches against bare transforms of the colour-management module on
// the same buffers, profiles and intent. For each case three runs:
//   bare_noopt   one module transform over the whole buffer through the
//                complete pipeline (no optimisation, no cache),
//   bare_default the same transform with the module's default flags,
//   engine       kVR_ColorMatch::convertImage over views of the buffers.
// The engine run reports x_noopt and x_default: its processor time per image
// divided by that of the two bare runs (run just before it). Two more runs
// time the building: a fresh match with its first conversion against the
// module's default transform made and run on four pixels (x_build). Processor time
// of the measuring thread is compared, so that other load on the machine
// does not enter the ratios.
//
// The images have 24 megapixels (6000 x 4000); TARVEL_BENCH_MEGAPIXELS sets
// another size, e.g. 2 for a quick run.

#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorProfileDCP.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfile_MAX.h"
#include "engine/kVR_ColorSignatures.h"

#include "tests/engine/dcpTestBuilder.h"
#include "tests/engine/syntheticProfiles.h"

#include "../BenchTime.h"

#include <benchmark/benchmark.h>

#include <lcms2.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Profile = std::unique_ptr<kVR_ColorProfileIF>;
using Image = std::unique_ptr<kVR_ColorImage>;

constexpr int imageWidth = 6000;

int imageHeight()
{
    double megapixels = 24.0;
    if (const char *env = std::getenv("TARVEL_BENCH_MEGAPIXELS")) {
        const double value = std::atof(env);
        if (value > 0.0 && value <= 200.0)
            megapixels = value;
    }
    return std::max(1, int(megapixels * 1e6 / imageWidth + 0.5));
}

// The module's complete pipeline (what the engine's lists and XYZ-hub worlds
// use; images from device and Lab sources are optimised).
constexpr cmsUInt32Number engineFlags = cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE;

// A case: its profiles, intent and image layouts, and the module's formats,
// intent and extra flags of the bare transform.
struct CaseSpec
{
    const char *name;
    kVR_ColorProfileIF *(*makeSource)();
    kVR_ColorProfileIF *(*makeDestination)();
    int intent;
    std::uint32_t sourceSpace;
    int sourceChannels;
    std::uint32_t destinationSpace;
    int destinationChannels;
    int destinationBits;
    cmsUInt32Number inputFormat;
    cmsUInt32Number outputFormat;
    cmsUInt32Number bareIntent;
    cmsUInt32Number bareExtraFlags;
    // For camera sources: the bare run is the camera conversion into XYZ
    // followed by the module's XYZ-to-destination transform.
    bool camera;
    // Bits per sample of the source image: the second program's back end
    // takes CMYK images of 8 bits only.
    int sourceBits = 16;
};

// A case with its profiles made.
struct CaseSetup : CaseSpec
{
    Profile source;
    Profile destination;
};

// The buffers of the case being measured, made once for its three runs.
struct CaseState
{
    std::string name;
    CaseSetup setup;
    int width = 0;
    int height = 0;
    std::vector<std::uint16_t> input;
    std::vector<unsigned char> output;
    std::vector<std::uint16_t> xyz; // camera case: the bare run's XYZ image
    std::unique_ptr<kVR_ColorMatch> match;
    Image inputView;
    Image outputView;
    Image xyzImage;
    std::map<std::string, double> secondsPerImage;
};

CaseState &state()
{
    static CaseState current;
    return current;
}

std::uint16_t nextSample(std::uint32_t &seed)
{
    seed = seed * 1664525u + 1013904223u;
    return std::uint16_t(seed >> 16);
}

kVR_ColorProfileIF *cameraProfile()
{
    const double m1[9] = {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
    const double m2[9] = {0.8, -0.2, -0.05, -0.35, 1.15, 0.25, -0.05, 0.15, 0.7};
    DcpTestBuilder b;
    b.matrix(DcpTag::ColorMatrix1, m1);
    b.matrix(DcpTag::ColorMatrix2, m2);
    b.inlineShort(DcpTag::CalibrationIlluminant1, 17);
    b.inlineShort(DcpTag::CalibrationIlluminant2, 21);
    return kVR_Color_profileFromData(b.build());
}

// The project's coated-offset press profile (LUT-based, version 2).
kVR_ColorProfileIF *coatedPress()
{
    return kVR_Color_profileFromFile(
        QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc"));
}

// The built-in profile of that index, as a maker for the case table.
template <int index>
kVR_ColorProfileIF *builtin()
{
    return kVR_Color_builtinProfile(index);
}

const CaseSpec caseSpecs[] = {
    {"rgb16_to_lab16", builtin<3>, builtin<0>, 1, kVR_Color_sigRgb, 3, kVR_Color_sigLab, 3, 16,
     TYPE_RGB_16, TYPE_Lab_16, INTENT_RELATIVE_COLORIMETRIC, 0, false},
    {"rgb16_to_cmyk8", builtin<2>,
     [] { return kVR_Color_profileFromData(syntheticprofiles::pressProfile(0.04)); }, 0,
     kVR_Color_sigRgb, 3, kVR_Color_sigCmyk, 4, 8, TYPE_RGB_16, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0,
     false},
    // Into a display profile with an 8 % black, so that the black point is
    // really scaled.
    {"intent4_rgb16_to_rgb16", builtin<3>,
     [] { return kVR_Color_profileFromData(syntheticprofiles::raisedBlackRgbProfile(0.08)); }, 4,
     kVR_Color_sigRgb, 3, kVR_Color_sigRgb, 3, 16, TYPE_RGB_16, TYPE_RGB_16,
     INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_BLACKPOINTCOMPENSATION, false},
    {"camera16_to_srgb8", cameraProfile, builtin<3>, 1, kVR_Color_sigRgb, 3, kVR_Color_sigRgb, 3, 8,
     TYPE_XYZ_16, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0, true},
    // The sources and links whose images take the complete pipeline (Lab,
    // CMYK through intent 4's black-point scaling) or a finer table (CMYK
    // into CMYK), with the project's coated-offset press profile.
    {"lab16_to_srgb8", builtin<0>, builtin<3>, 1, kVR_Color_sigLab, 3, kVR_Color_sigRgb, 3, 8,
     TYPE_Lab_16, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0, false},
    {"lab16_to_cmyk8", builtin<0>, coatedPress, 1, kVR_Color_sigLab, 3, kVR_Color_sigCmyk, 4, 8,
     TYPE_Lab_16, TYPE_CMYK_8, INTENT_RELATIVE_COLORIMETRIC, 0, false},
    {"intent4_cmyk8_to_srgb8", coatedPress, builtin<3>, 4, kVR_Color_sigCmyk, 4,
     kVR_Color_sigRgb, 3, 8, TYPE_CMYK_8, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC,
     cmsFLAGS_BLACKPOINTCOMPENSATION, false, 8},
    {"cmyk8_to_cmyk8", coatedPress,
     [] { return kVR_Color_profileFromData(syntheticprofiles::pressProfile(0.04)); }, 0,
     kVR_Color_sigCmyk, 4, kVR_Color_sigCmyk, 4, 8, TYPE_CMYK_8, TYPE_CMYK_8, INTENT_PERCEPTUAL, 0,
     false, 8},
    {"cmyk8_to_srgb8", coatedPress, builtin<3>, 1, kVR_Color_sigCmyk, 4, kVR_Color_sigRgb, 3, 8,
     TYPE_CMYK_8, TYPE_RGB_8, INTENT_RELATIVE_COLORIMETRIC, 0, false, 8},
};

CaseSetup makeSetup(const std::string &name)
{
    CaseSetup s{};
    for (const CaseSpec &spec : caseSpecs) {
        if (name != spec.name)
            continue;
        static_cast<CaseSpec &>(s) = spec;
        s.source.reset(spec.makeSource());
        s.destination.reset(spec.makeDestination());
    }
    return s;
}

// Makes the case's buffers unless they are already there; false (with the
// reason) when the case cannot run.
bool prepare(const std::string &name, benchmark::State &bench)
{
    CaseState &c = state();
    if (c.name == name)
        return true;
    c = CaseState();
    c.name = name;
    c.setup = makeSetup(name);
    const CaseSetup &s = c.setup;
    if (!s.source || !s.destination) {
        bench.SkipWithError("profiles not available");
        c.name.clear();
        return false;
    }
    c.width = imageWidth;
    c.height = imageHeight();
    const std::size_t pixels = std::size_t(c.width) * std::size_t(c.height);
    c.input.resize(pixels * std::size_t(s.sourceChannels));
    std::uint32_t seed = 12345;
    for (std::uint16_t &v : c.input)
        v = nextSample(seed);
    c.output.assign(pixels * std::size_t(s.destinationChannels) * std::size_t(s.destinationBits / 8),
                    0);
    c.match.reset(kVR_Color_createMatch(s.source.get(), s.destination.get(), s.intent, -2.0, -2.0));
    c.inputView.reset(kVR_Color_createImageView(c.input.data(), c.width, c.height, s.sourceSpace,
                                                s.sourceBits, s.sourceChannels, 0, false));
    c.outputView.reset(kVR_Color_createImageView(c.output.data(), c.width, c.height,
                                                 s.destinationSpace, s.destinationBits,
                                                 s.destinationChannels, 0, false));
    if (s.camera) {
        c.xyz.resize(pixels * 3);
        c.xyzImage.reset(kVR_Color_createImageView(c.xyz.data(), c.width, c.height,
                                                   kVR_Color_sigXyz, 16, 3, 0, false));
    }
    // One small conversion to see that the engine can do it at all.
    Image probeIn(
        kVR_Color_createImage(4, 1, s.sourceSpace, s.sourceBits, s.sourceChannels, 0, false));
    Image probeOut(kVR_Color_createImage(4, 1, s.destinationSpace, s.destinationBits,
                                         s.destinationChannels, 0, false));
    if (!c.match || !c.inputView || !c.outputView ||
        !c.match->convertImage(probeIn.get(), probeOut.get(), nullptr)) {
        bench.SkipWithError("the engine cannot convert this case");
        c.name.clear();
        return false;
    }
    return true;
}

cmsHPROFILE moduleProfile(const kVR_ColorProfileIF *profile)
{
    if (const auto *icc = dynamic_cast<const kVR_ColorProfile_MAX *>(profile))
        return icc->iccProfile();
    // A profile of the second program's back end: the module opens its bytes,
    // kept open until the run ends.
    static std::vector<std::unique_ptr<void, decltype(&cmsCloseProfile)>> opened;
    const QByteArray bytes = profile ? profile->data() : QByteArray();
    cmsHPROFILE handle = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    if (handle)
        opened.emplace_back(handle, &cmsCloseProfile);
    return handle;
}

void finish(benchmark::State &bench, const std::string &run, double seconds)
{
    CaseState &c = state();
    const double perImage = bench.iterations() > 0 ? seconds / double(bench.iterations()) : 0.0;
    c.secondsPerImage[run] = perImage;
    const double pixels = double(c.width) * double(c.height);
    bench.SetItemsProcessed(std::int64_t(double(bench.iterations()) * pixels));
    bench.counters["megapixels"] = pixels / 1e6;
    if (run == "engine") {
        for (const char *bare : {"bare_noopt", "bare_default"}) {
            const auto it = c.secondsPerImage.find(bare);
            if (it != c.secondsPerImage.end() && it->second > 0.0)
                bench.counters[std::string("x_") + (bare + 5)] = perImage / it->second;
        }
    }
}

void runBare(benchmark::State &bench, const std::string &name, cmsUInt32Number flags,
             const std::string &run)
{
    if (!prepare(name, bench))
        return;
    CaseState &c = state();
    const CaseSetup &s = c.setup;
    cmsHPROFILE hub = nullptr;
    cmsHTRANSFORM transform = nullptr;
    Profile xyzProfile;
    if (s.camera) {
        xyzProfile.reset(kVR_Color_xyzProfile());
        hub = moduleProfile(xyzProfile.get());
        transform = cmsCreateTransform(hub, s.inputFormat, moduleProfile(s.destination.get()),
                                       s.outputFormat, s.bareIntent, flags | s.bareExtraFlags);
    } else {
        transform = cmsCreateTransform(moduleProfile(s.source.get()), s.inputFormat,
                                       moduleProfile(s.destination.get()), s.outputFormat,
                                       s.bareIntent, flags | s.bareExtraFlags);
    }
    if (!transform) {
        bench.SkipWithError("the module cannot link these profiles");
        return;
    }
    const auto *camera = dynamic_cast<const kVR_ColorProfileDCPIF *>(s.source.get());
    const cmsUInt32Number pixels = cmsUInt32Number(c.width) * cmsUInt32Number(c.height);
    const double start = threadCpuSeconds();
    for (auto _ : bench) {
        if (s.camera) {
            if (!camera || !camera->cameraToXyz(c.inputView.get(), c.xyzImage.get(), nullptr)) {
                bench.SkipWithError("camera conversion failed");
                break;
            }
            cmsDoTransform(transform, c.xyz.data(), c.output.data(), pixels);
        } else {
            cmsDoTransform(transform, c.input.data(), c.output.data(), pixels);
        }
        benchmark::ClobberMemory();
    }
    const double elapsed = threadCpuSeconds() - start;
    cmsDeleteTransform(transform);
    finish(bench, run, elapsed);
}

void runEngine(benchmark::State &bench, const std::string &name)
{
    if (!prepare(name, bench))
        return;
    CaseState &c = state();
    const double start = threadCpuSeconds();
    for (auto _ : bench) {
        if (!c.match->convertImage(c.inputView.get(), c.outputView.get(), nullptr)) {
            bench.SkipWithError("conversion failed");
            break;
        }
        benchmark::ClobberMemory();
    }
    const double elapsed = threadCpuSeconds() - start;
    finish(bench, "engine", elapsed);
}

// Building: a fresh match of the case and its first small conversion (which
// makes the image transform, the optimiser's table included), against the
// module's transform with its default flags made and run on as few pixels.
// Reports x_build: the engine's processor time per build over the module's.
void runBuild(benchmark::State &bench, const std::string &name, bool engine)
{
    if (!prepare(name, bench))
        return;
    CaseState &c = state();
    const CaseSetup &s = c.setup;
    if (s.camera) {
        bench.SkipWithError("camera cases are not built through the module alone");
        return;
    }
    std::vector<std::uint16_t> probe(std::size_t(4) * std::size_t(s.sourceChannels), 30000);
    std::vector<unsigned char> out(std::size_t(4) * std::size_t(s.destinationChannels) * 2);
    Image in(kVR_Color_createImageView(probe.data(), 4, 1, s.sourceSpace, s.sourceBits,
                                       s.sourceChannels, 0, false));
    Image result(kVR_Color_createImageView(out.data(), 4, 1, s.destinationSpace,
                                           s.destinationBits, s.destinationChannels, 0, false));
    const double start = threadCpuSeconds();
    for (auto _ : bench) {
        if (engine) {
            std::unique_ptr<kVR_ColorMatch> match(kVR_Color_createMatch(
                s.source.get(), s.destination.get(), s.intent, -2.0, -2.0));
            if (!match || !match->convertImage(in.get(), result.get(), nullptr)) {
                bench.SkipWithError("conversion failed");
                break;
            }
        } else {
            cmsHTRANSFORM t = cmsCreateTransform(
                moduleProfile(s.source.get()), s.inputFormat, moduleProfile(s.destination.get()),
                s.outputFormat, s.bareIntent, s.bareExtraFlags);
            if (!t) {
                bench.SkipWithError("the module cannot link these profiles");
                break;
            }
            cmsDoTransform(t, probe.data(), out.data(), 4);
            cmsDeleteTransform(t);
        }
        benchmark::ClobberMemory();
    }
    const double perBuild =
        bench.iterations() > 0 ? (threadCpuSeconds() - start) / double(bench.iterations()) : 0.0;
    c.secondsPerImage[engine ? "build_engine" : "build_bare_default"] = perBuild;
    if (engine) {
        const auto it = c.secondsPerImage.find("build_bare_default");
        if (it != c.secondsPerImage.end() && it->second > 0.0)
            bench.counters["x_build"] = perBuild / it->second;
    }
}

void registerCase(const std::string &name)
{
    benchmark::RegisterBenchmark(("BM_colorMatch/" + name + "/bare_noopt").c_str(),
                                 [name](benchmark::State &s) {
                                     runBare(s, name, engineFlags, "bare_noopt");
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_colorMatch/" + name + "/bare_default").c_str(),
                                 [name](benchmark::State &s) {
                                     runBare(s, name, 0, "bare_default");
                                 })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_colorMatch/" + name + "/engine").c_str(),
                                 [name](benchmark::State &s) { runEngine(s, name); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_colorMatch/" + name + "/build_bare_default").c_str(),
                                 [name](benchmark::State &s) { runBuild(s, name, false); })
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_colorMatch/" + name + "/build_engine").c_str(),
                                 [name](benchmark::State &s) { runBuild(s, name, true); })
        ->Unit(benchmark::kMillisecond);
}

const bool registered = [] {
    for (const CaseSpec &spec : caseSpecs)
        registerCase(spec.name);
    return true;
}();

} // namespace
