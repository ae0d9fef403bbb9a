/*
 * Times a camera profile converting a 512 x 512 16-bit RGB image into 16-bit XYZ, without
 * (argument 0) and with (argument 1) a hue/saturation map. The profile bytes come from the test
 * builder and are parsed once and set to 5000 before timing; the source is filled once, so only
 * cameraToXyz runs inside the loop.
 */
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorProfileDCP.h"
#include "engine/kVR_ColorSignatures.h"

#include "tests/engine/dcpTestBuilder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace {

// A two-illuminant camera profile of the usual shape: two colour matrices,
// a 90 x 30 HueSatMap per calibration and a tone curve of 257 points.
QByteArray cameraProfile(bool withHueSatMap)
{
    const double m1[9] = {0.6722, -0.0635, -0.0963, -0.4287, 1.246, 0.2028, -0.0908, 0.2162, 0.5668};
    const double m2[9] = {0.8, -0.2, -0.05, -0.35, 1.2, 0.15, -0.05, 0.15, 0.7};
    QVector<float> curve;
    for (int i = 0; i <= 256; ++i) {
        const float x = i / 256.0f;
        // y = x(2 - x) rises from 0 to 1 with its slope falling from 2 to 0; x = 0.5 gives 0.75.
        curve << x << x * (2 - x);
    }
    DcpTestBuilder b;
    b.matrix(50721, m1).matrix(50722, m2).inlineShort(50778, 17).inlineShort(50779, 21);
    if (withHueSatMap) {
        QVector<float> table;
        for (int i = 0; i < 90 * 30; ++i)
            table << float(i % 7) - 3 << 1.0f + (i % 5) * 0.01f << 1.0f;
        b.longs(50937, {90, 30, 1}).floats(50938, table).floats(50939, table);
    }
    b.floats(50940, curve);
    return b.build();
}

void BM_cameraToXyz(benchmark::State &state)
{
    const bool withHueSatMap = state.range(0) != 0;
    const int size = 512;
    std::unique_ptr<kVR_ColorProfileDCP> profile(
        kVR_Color_newDcpFromData(cameraProfile(withHueSatMap)));
    profile->setTemperature(5000);
    std::unique_ptr<kVR_ColorImage> source(
        kVR_Color_createImage(size, size, kVR_Color_sigRgb, 16, 3, 0, false));
    std::unique_ptr<kVR_ColorImage> destination(
        kVR_Color_createImage(size, size, kVR_Color_sigXyz, 16, 3, 0, false));
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            for (int c = 0; c < 3; ++c) {
                // The product wraps modulo 65,536 in the cast, giving a fixed, varied pattern.
                const std::uint16_t v = std::uint16_t((x * 97 + y * 31 + c * 4099) * 13);
                std::memcpy(source->samplePointer(y, x, c), &v, 2);
            }
    for (auto _ : state) {
        const bool ok = profile->cameraToXyz(source.get(), destination.get(), nullptr);
        benchmark::DoNotOptimize(ok);
    }
    state.SetItemsProcessed(state.iterations() * size * size);
}

} // namespace

BENCHMARK(BM_cameraToXyz)->Arg(0)->Arg(1);
