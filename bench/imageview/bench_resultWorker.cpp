// The result worker's renderings (direct, direct + working space, RGB soft
// proof, CMYK soft proof) of photo-like and saturated crops, and the export
// of a 6000 x 4000 16-bit RGB image (to Lab, and through a CMYK output) with
// its peak memory. Beside each, the same conversions done by bare lcms2
// transforms on the same pixels (with the engine's transform flags, spread
// over the same cores), and the ratio of the two.
//
// Run: build/bench/bench_imageview (the settings and files go to a private
// temporary home).

#include "tests/common/ProcessMemory.h"
#include "BenchSupport.h"

#include "imageview/kVR_Tarvel_ExportWorker.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"
#include "imageview/kVR_Tarvel_ResultWorker.h"

#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/kVR_ColorTransformPolicy.h"
#include "imagefiles/RawImage.h"

#include <QCoreApplication>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>
#include <lcms2.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using ProfilePtr = std::unique_ptr<kVR_ColorProfileIF>;

// The engine's transform flags for images from RGB sources, shared by
// threads.
const cmsUInt32Number engineFlags =
    kVR_Color_transformFlags(kVR_ColorTransformLink(), kVR_ColorTransformUse::Image, true);

QByteArray cmykBytes()
{
    // The press profile is read from the source tree through the build's source-directory macro,
    // so the benchmark does not depend on the working directory; when the file cannot be opened an
    // empty array is returned.
    QFile file(QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Each profile is built once and kept for the run. Both the result worker and the bare lcms2 side
// read from these same objects, so the two sides always convert between identical profiles.
struct Profiles
{
    ProfilePtr source = ProfilePtr(kVR_Color_builtinProfile(2));  // Adobe RGB
    ProfilePtr monitor = ProfilePtr(kVR_Color_builtinProfile(3)); // sRGB
    ProfilePtr work = ProfilePtr(kVR_Color_builtinProfile(4));    // ROMM RGB
    // The RGB output is a separate instance of the same built-in as the monitor, so the RGB proof
    // passes the worker two distinct profile objects.
    ProfilePtr rgbOutput = ProfilePtr(kVR_Color_builtinProfile(3));
    ProfilePtr cmykOutput = ProfilePtr(kVR_Color_profileFromData(cmykBytes()));
};

Profiles &profiles()
{
    // This function-local static is built on the first call and lives until exit.
    static Profiles p;
    return p;
}

// The values index pathName and arrive as the third benchmark argument, so their order must match
// both.
enum Path { direct = 0, directWorking = 1, rgbProof = 2, cmykProof = 3 };
const char *pathName[] = {"direct", "direct+working", "rgbSoftProof", "cmykSoftProof"};

// Photo-like: smooth, moderately saturated; saturated: every pixel has a
// channel at 0 and one at 255, most of them outside the press gamut.
RawImage makeCrop(int w, int h, bool saturated)
{
    RawImage image(std::uint32_t(w), std::uint32_t(h), 3, 8, nullptr, nullptr, 0.0f, 0.0f);
    // A linear congruential generator with a fixed seed gives the same crop on every run and for
    // both sides. It is stepped for every pixel, including saturated ones, where noise goes
    // unused.
    unsigned state = 12345u;
    for (int y = 0; y < h; ++y) {
        std::uint8_t *row = image.row8(std::uint32_t(y));
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = int((state >> 24) % 9) - 4;
            std::uint8_t *p = row + 3 * x;
            if (saturated) {
                // The hue picks a row of v. Each row holds a 255 and a 0, and the third channel is
                // mid. For example, at x=10 and y=2, mid = 32 and the hue is (1 + 0 + top 4 bits
                // of state) % 6.
                const int hue = (x / 7 + y / 5 + int(state >> 28)) % 6;
                const std::uint8_t mid = std::uint8_t((x * 3 + y) & 255);
                const std::uint8_t v[6][3] = {{255, mid, 0}, {mid, 255, 0}, {0, 255, mid},
                                              {0, mid, 255}, {mid, 0, 255}, {255, 0, mid}};
                std::memcpy(p, v[hue], 3);
            } else {
                const double fx = x / double(w), fy = y / double(h);
                const double r = 120 + 70 * std::sin(6.0 * fx + 1.0) * std::cos(4.0 * fy);
                const double g = 110 + 60 * std::sin(5.0 * fy + 2.0 * fx);
                const double b = 100 + 50 * std::cos(7.0 * fx - 3.0 * fy);
                // r, g and b stay within roughly 46..194 once noise is added, so the clamps only
                // guard the cast.
                p[0] = std::uint8_t(std::max(0.0, std::min(255.0, r + noise)));
                p[1] = std::uint8_t(std::max(0.0, std::min(255.0, g + noise)));
                p[2] = std::uint8_t(std::max(0.0, std::min(255.0, b + noise)));
            }
        }
    }
    return image;
}

kVR_Tarvel_ImageParameter recipeFor(Path path)
{
    kVR_Tarvel_ImageParameter recipe;
    // All three intents are 1, the same intent the bare lcms2 transforms pass.
    recipe.setWorkRenderIntent(1);
    recipe.setOutputRenderIntent(1);
    recipe.setMonitorRenderIntent(1);
    // Only the two proof paths use the output profile. The output type is 0 for the RGB proof and
    // 1 for every other path, including the direct ones.
    recipe.setUseOutputProfile(path == rgbProof || path == cmykProof);
    recipe.setOutputType(path == rgbProof ? 0 : 1);
    return recipe;
}

cmsHPROFILE open(const kVR_ColorProfileIF *profile)
{
    // The caller owns the returned handle and must close it with cmsCloseProfile.
    const QByteArray bytes = profile->data();
    return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
}

// Runs job(first, rows) over bands of the height on every core.
template <typename Job>
void onAllCores(int height, Job job)
{
    const int n = std::max(1, QThread::idealThreadCount());
    std::vector<std::thread> threads;
    for (int b = 1; b < n; ++b) {
        // Band b covers rows [b*h/n, (b+1)*h/n). The 64-bit product avoids overflow. For h=1080
        // and n=8, each band is 135 rows and thread 1 starts at row 135.
        const int first = int((long long)b * height / n);
        const int last = int((long long)(b + 1) * height / n);
        threads.emplace_back([=] { job(first, last - first); });
    }
    // The calling thread runs band 0, which ends exactly where thread 1's band begins. With n=1 no
    // threads start and this call covers every row.
    job(0, int((long long)height / n));
    for (std::thread &t : threads)
        t.join();
}

// The bare chain of a rendering: the same steps as the worker (source to
// working/output to monitor, and for the map source and device into Lab
// with the CIEDE2000 test of clipped pixels), one transform per step shared
// by all threads (no cache), on the same 8-bit crop.
double bareRendering(const RawImage &crop, Path path)
{
    Profiles &p = profiles();
    const int w = int(crop.width()), h = int(crop.height());
    cmsHPROFILE src = open(p.source.get());
    cmsHPROFILE mon = open(p.monitor.get());
    cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
    cmsHPROFILE dev = nullptr;
    cmsUInt32Number devFormat = 0;
    int devBytes = 0, devChannels = 0;
    // The intermediate device buffer follows the last profile of the chain: 16-bit RGB for the
    // working space and the RGB output, 8-bit CMYK for the press.
    if (path == directWorking) {
        dev = open(p.work.get());
        devFormat = TYPE_RGB_16;
        devBytes = 2;
        devChannels = 3;
    } else if (path == rgbProof) {
        dev = open(p.rgbOutput.get());
        devFormat = TYPE_RGB_16;
        devBytes = 2;
        devChannels = 3;
    } else if (path == cmykProof) {
        dev = open(p.cmykOutput.get());
        devFormat = TYPE_CMYK_8;
        devBytes = 1;
        devChannels = 4;
    }
    // Timing starts after the profiles are opened but before buffer allocation and transform
    // creation, so building the transforms counts toward bare_ms.
    const auto start = std::chrono::steady_clock::now();
    // The monitor result is 4 bytes per pixel (BGRA), matching the format requested from the last
    // transform.
    std::vector<std::uint8_t> result(std::size_t(w) * h * 4);
    if (!dev) {
        cmsHTRANSFORM t = cmsCreateTransform(src, TYPE_RGB_8, mon, TYPE_BGRA_8, 1, engineFlags);
        onAllCores(h, [&](int first, int rows) {
            cmsDoTransform(t, crop.row8(std::uint32_t(first)), result.data() + std::size_t(first) * w * 4,
                           cmsUInt32Number(w) * rows);
        });
        cmsDeleteTransform(t);
    } else {
        cmsHTRANSFORM toDev = cmsCreateTransform(src, TYPE_RGB_8, dev, devFormat, 1, engineFlags);
        cmsHTRANSFORM toMon = cmsCreateTransform(dev, devFormat, mon, TYPE_BGRA_8, 1, engineFlags);
        cmsHTRANSFORM srcLab = cmsCreateTransform(src, TYPE_RGB_8, lab, TYPE_Lab_16, 1, engineFlags);
        cmsHTRANSFORM devLab = cmsCreateTransform(dev, devFormat, lab, TYPE_Lab_16, 1, engineFlags);
        std::vector<std::uint8_t> device(std::size_t(w) * h * devChannels * devBytes);
        std::vector<std::uint16_t> labA(std::size_t(w) * h * 3), labB(std::size_t(w) * h * 3);
        // The gamut map has one bit per pixel, with each row padded to whole bytes. For w=1000 a
        // row is 125 bytes. Because each thread only writes rows of its own band, no byte of the
        // map is shared between threads.
        std::vector<std::uint8_t> map(std::size_t((w + 7) / 8) * h);
        onAllCores(h, [&](int first, int rows) {
            const std::size_t px = std::size_t(first) * w;
            const cmsUInt32Number n = cmsUInt32Number(w) * rows;
            cmsDoTransform(toDev, crop.row8(std::uint32_t(first)), device.data() + px * devChannels * devBytes, n);
            cmsDoTransform(toMon, device.data() + px * devChannels * devBytes, result.data() + px * 4, n);
            cmsDoTransform(srcLab, crop.row8(std::uint32_t(first)), labA.data() + px * 3, n);
            cmsDoTransform(devLab, device.data() + px * devChannels * devBytes, labB.data() + px * 3, n);
            // Within the band, i runs over absolute pixel indices, so the same index addresses
            // device, labA and labB.
            for (std::size_t i = px; i < px + n; ++i) {
                bool clipped = false;
                for (int c = 0; c < devChannels && !clipped; ++c) {
                    if (devBytes == 1) {
                        const std::uint8_t v = device[i * devChannels + c];
                        clipped = v == 0 || v == 255;
                    } else {
                        std::uint16_t v;
                        // memcpy reads the 16-bit sample without assuming alignment of the byte
                        // buffer.
                        std::memcpy(&v, &device[(i * devChannels + c) * 2], 2);
                        clipped = v == 0 || v == 65535;
                    }
                }
                // Only pixels with a device channel at an end of its range pay for the Lab
                // comparison.
                if (!clipped)
                    continue;
                cmsCIELab a, b;
                cmsLabEncoded2Float(&a, &labA[i * 3]);
                cmsLabEncoded2Float(&b, &labB[i * 3]);
                // A clipped pixel is flagged when its source and device Lab differ by more than
                // 0.1 in CIEDE2000. For example, x=13 sets bit 5 of byte 1 in its row.
                if (cmsCIE2000DeltaE(&a, &b, 1, 1, 1) > 0.1) {
                    const std::size_t x = i % std::size_t(w), y = i / std::size_t(w);
                    map[y * std::size_t((w + 7) / 8) + x / 8] |= std::uint8_t(1u << (x & 7));
                }
            }
        });
        // DoNotOptimize keeps the map and result writes from being dropped as unused.
        benchmark::DoNotOptimize(map.data());
        cmsDeleteTransform(toDev);
        cmsDeleteTransform(toMon);
        cmsDeleteTransform(srcLab);
        cmsDeleteTransform(devLab);
        cmsCloseProfile(dev);
    }
    benchmark::DoNotOptimize(result.data());
    // The stop time is taken after the transforms are deleted, so their teardown counts toward the
    // bare time; closing the profiles does not.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cmsCloseProfile(src);
    cmsCloseProfile(mon);
    cmsCloseProfile(lab);
    return seconds;
}

void BM_makeResult(benchmark::State &state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const Path path = Path(state.range(2));
    const bool saturated = state.range(3) != 0;
    const RawImage crop = makeCrop(w, h, saturated);
    const kVR_Tarvel_ImageParameter recipe = recipeFor(path);
    Profiles &p = profiles();
    // The worker receives a work profile only on the working-space path and an output profile only
    // on the two proof paths.
    const kVR_ColorProfileIF *output =
        path == rgbProof ? p.rgbOutput.get() : path == cmykProof ? p.cmykOutput.get() : nullptr;
    const kVR_ColorProfileIF *work = path == directWorking ? p.work.get() : nullptr;
    bool mapBuilt = false;
    double total = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        // The worker is constructed inside the timed span, so its setup counts toward worker_ms.
        kVR_Tarvel_ResultWorker worker(&crop, kVR_Color_sigRgb, &recipe, p.source.get(),
                                       p.monitor.get(), nullptr, nullptr, {}, work, output,
                                       QString());
        QObject::connect(&worker, &kVR_Tarvel_ResultWorker::result,
                         [&mapBuilt](const QImage &, const QImage &map) { mapBuilt = !map.isNull(); });
        worker.makeResult();
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    const double worker = total / double(state.iterations());
    // The bare chain is timed once, after the worker's iterations, on the same crop.
    const double bare = bareRendering(crop, path);
    state.counters["worker_ms"] = worker * 1000.0;
    state.counters["bare_ms"] = bare * 1000.0;
    // A ratio below 1 means the worker was faster than the bare chain.
    state.counters["ratio"] = worker / bare;
    state.counters["map"] = mapBuilt ? 1 : 0;
    state.SetLabel(std::string(pathName[path]) + (saturated ? " saturated" : " photo"));
}

// --- Export ---

RawImage makeExportImage()
{
    const int w = 6000, h = 4000;
    RawImage image(w, h, 3, 16, nullptr, nullptr, 0.0f, 0.0f);
    for (int y = 0; y < h; ++y) {
        std::uint16_t *row = image.row16(std::uint32_t(y));
        for (int x = 0; x < w; ++x) {
            // The red and green channels ramp across the width and the height. For example, x=5999
            // gives 5999*65535/6000 = 65524. The products stay below 2^31.
            row[3 * x] = std::uint16_t(x * 65535 / w);
            row[3 * x + 1] = std::uint16_t(y * 65535 / h);
            // The blue channel wraps modulo 65536 roughly every 1771 steps of x+y, giving repeated
            // ramps.
            row[3 * x + 2] = std::uint16_t(((x + y) * 37) & 0xFFFF);
        }
    }
    return image;
}

double bareExport(const RawImage &image, bool cmyk)
{
    Profiles &p = profiles();
    cmsHPROFILE src = open(p.source.get());
    cmsHPROFILE dst = cmyk ? open(p.cmykOutput.get()) : cmsCreateLab4Profile(nullptr);
    const int w = int(image.width()), h = int(image.height());
    const cmsUInt32Number format = cmyk ? TYPE_CMYK_8 : TYPE_Lab_16;
    // Output is 4 bytes per pixel for 8-bit CMYK and 6 bytes for 16-bit Lab.
    const std::size_t pixelBytes = cmyk ? 4 : 6;
    const auto start = std::chrono::steady_clock::now();
    // As in bareRendering, allocation and transform building fall inside the timed span. Unlike
    // the worker, this side only converts in memory and does not write a file.
    std::vector<std::uint8_t> out(std::size_t(w) * h * pixelBytes);
    cmsHTRANSFORM t = cmsCreateTransform(src, TYPE_RGB_16, dst, format, 1, engineFlags);
    onAllCores(h, [&](int first, int rows) {
        cmsDoTransform(t, image.row16(std::uint32_t(first)),
                       out.data() + std::size_t(first) * w * pixelBytes, cmsUInt32Number(w) * rows);
    });
    benchmark::DoNotOptimize(out.data());
    cmsDeleteTransform(t);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cmsCloseProfile(src);
    cmsCloseProfile(dst);
    return seconds;
}

QTemporaryDir &exportFolder()
{
    // The directory is created on first use and removed at exit. Every iteration writes the same
    // export.tif inside it.
    static QTemporaryDir dir;
    return dir;
}

void BM_export(benchmark::State &state)
{
    const bool cmyk = state.range(0) != 0;
    // The image is built once and shared by both the Lab and CMYK runs.
    static const RawImage image = makeExportImage();
    // imageBytes is the size of the source pixels, used to express peak memory as a multiple of
    // the image. With unpadded rows, this is 6000*6*4000 = 144,000,000 bytes.
    const double imageBytes = double(image.bytesPerRow()) * image.height();
    kVR_Tarvel_ImageParameter recipe;
    recipe.setUseOutputProfile(cmyk);
    recipe.setOutputType(1);
    recipe.setOutputRenderIntent(1);
    recipe.setMonitorRenderIntent(1);
    Profiles &p = profiles();
    const QString path = exportFolder().filePath(QStringLiteral("export.tif"));
    double total = 0.0;
    long peakKb = 0;
    bool ok = true;
    for (auto _ : state) {
        // Peak memory is recorded only when resetting the peak succeeds. Otherwise the high-water
        // mark could come from earlier work.
        const bool peakReset = tarvel_test::resetPeak();
        const long before = tarvel_test::statusKib("VmRSS");
        const auto start = std::chrono::steady_clock::now();
        {
            kVR_Tarvel_ExportWorker worker(path, &image, kVR_Color_sigRgb, &recipe,
                                           p.source.get(), nullptr, nullptr, nullptr,
                                           cmyk ? p.cmykOutput.get() : nullptr, QString());
            QObject::connect(&worker, &kVR_Tarvel_ExportWorker::result,
                             [&ok](bool success, const QString &) { ok = ok && success; });
            worker.process();
        }
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (peakReset)
            peakKb = std::max(peakKb, tarvel_test::statusKib("VmHWM") - before);
    }
    const double worker = total / double(state.iterations());
    const double bare = bareExport(image, cmyk);
    state.counters["worker_ms"] = worker * 1000.0;
    state.counters["bare_ms"] = bare * 1000.0;
    state.counters["ratio"] = worker / bare;
    state.counters["peak_MiB"] = peakKb / 1024.0;
    // For example, a 300,000 KiB peak over a 144,000,000-byte image gives about 2.13.
    state.counters["peak_per_image"] = peakKb * 1024.0 / imageBytes;
    state.counters["ok"] = ok ? 1 : 0;
    state.SetLabel(cmyk ? "6000x4000 16-bit RGB through CMYK" : "6000x4000 16-bit RGB to Lab");
}

// Small crops are measured over several runs, large ones once.
int iterationsFor(int width)
{
    // This gives 5 runs for 1000-wide crops, 3 for 1920-wide and 1 for 3840-wide.
    return width <= 1000 ? 5 : width <= 1920 ? 3 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // A private home: the settings name the built-in Lab profile.
    BenchHome home;
    // The private home is set up before the application object exists, so the settings read later
    // come from it.
    QCoreApplication app(argc, argv);
    BenchHome::setUpApplication();

    // This registers 4 paths × 2 crop kinds × 3 sizes, which gives 24 rendering benchmarks.
    for (int path = direct; path <= cmykProof; ++path)
        for (int saturated = 0; saturated <= 1; ++saturated)
            for (const auto &size : {std::pair<int, int>{1000, 750}, {1920, 1080}, {3840, 2160}})
                benchmark::RegisterBenchmark("BM_makeResult", BM_makeResult)
                    ->Args({size.first, size.second, path, saturated})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime()
                    ->Iterations(iterationsFor(size.first));
    benchmark::RegisterBenchmark("BM_export", BM_export)
        ->Arg(0)
        ->Arg(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(2);

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The settings singleton is destroyed explicitly after the benchmarks, while the application
    // object and the private home still exist.
    kVR_Tarvel_Settings::destroyInstance();
    return 0;
}
