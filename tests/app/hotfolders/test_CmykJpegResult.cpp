// A CMYK JPEG dropped into a hot folder is converted as a CMYK TIFF of the
// same inks: through the profile it embeds, else the default CMYK profile,
// into the same result. The real worker, over real folders.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"

#include <tiffio.h>

#include <cstdlib>
#include <vector>

using hot_test::Folders;
using hot_test::WorkerRun;
using hot_test::waitFor;
namespace Files = kVR_Tarvel_HotfolderFiles;

namespace {

constexpr int patchSide = 8;

struct Ink
{
    unsigned char c, m, y, k;
};

// Each patch is patchSide pixels wide and takes one ink in order, so x / patchSide picks the ink:
// x = 20 lies in patch 2, {0, 255, 0, 0}, and the image is 64 pixels wide.
const Ink inks[] = {
    {0, 0, 0, 0},   {255, 0, 0, 0},   {0, 255, 0, 0},    {0, 0, 255, 0},
    {0, 0, 0, 255}, {128, 64, 32, 16}, {40, 200, 120, 0}, {255, 255, 0, 60},
};
constexpr int patches = int(sizeof inks / sizeof inks[0]);

// Channel c counts 0 to 3 as cyan, magenta, yellow, black; any c of 3 or more gives black.
unsigned char inkOf(int x, int c)
{
    const Ink &ink = inks[x / patchSide];
    return c == 0 ? ink.c : c == 1 ? ink.m : c == 2 ? ink.y : ink.k;
}

// Samples of every patch centre of the result's middle row, 16-bit scaled.
std::vector<int> patchSamples(const QString &path, int *photometric)
{
    std::vector<int> out;
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return out;
    std::uint16_t bits = 0, spp = 0, kind = 0;
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &kind);
    *photometric = kind;
    std::vector<unsigned char> row(std::size_t(TIFFScanlineSize(tif)));
    // Only row patchSide / 2 = 4 is read, the middle one. If it cannot be read, out stays empty,
    // and the test's ASSERT_FALSE on the TIFF result catches that.
    if (TIFFReadScanline(tif, row.data(), patchSide / 2, 0) == 1) {
        for (int i = 0; i < patches; ++i) {
            // This is the sample index of patch i's centre pixel: for i = 2 and spp = 4 it is (16
            // + 4) * 4 = 80. Sixteen-bit rows hold each sample in two bytes, so their byte offset
            // is twice that.
            const std::size_t at = std::size_t(i * patchSide + patchSide / 2) * spp;
            for (int k = 0; k < spp; ++k) {
                std::uint16_t v = 0;
                if (bits == 16)
                    std::memcpy(&v, row.data() + 2 * (at + std::size_t(k)), 2);
                else
                    v = std::uint16_t(row[at + std::size_t(k)] * 257);
                out.push_back(v);
            }
        }
    }
    TIFFClose(tif);
    return out;
}

} // namespace

TEST(HotfolderCmykJpeg, ConvertedAsTheCmykTiffOfTheSameInks)
{
    Folders f;
    hot_test::setUpProfiles(f.root);
    const QByteArray embedded = syntheticprofiles::pressProfile(0.08);
    ASSERT_FALSE(embedded.isEmpty());
    struct Source
    {
        QString name;
        QByteArray bytes;
    };
    std::vector<Source> sources;
    // Each round stages a TIFF and a JPEG of the same inks, first without and then with the
    // embedded profile. The TIFF result is the reference the JPEG result must match.
    for (const bool withProfile : {false, true}) {
        fixtures::TiffLayout l;
        l.width = patches * patchSide;
        l.height = patchSide;
        l.samplesPerPixel = 4;
        l.photometric = PHOTOMETRIC_SEPARATED;
        l.value = [](std::uint32_t x, std::uint32_t, int c) { return inkOf(int(x), c); };
        if (withProfile)
            l.icc = embedded;
        const QString staged = f.root + (withProfile ? "/staged-p.tif" : "/staged.tif");
        ASSERT_TRUE(fixtures::writeTiff(staged, l));
        sources.push_back({withProfile ? "profile-tiff.tif" : "plain-tiff.tif",
                           fixtures::readFile(staged)});

        fixtures::JpegSpec spec;
        spec.components = 4;
        spec.width = patches * patchSide;
        spec.height = patchSide;
        spec.quality = 100;
        spec.fullChroma = true;
        // Adobe's convention: inverted inks beside its segment.
        spec.sample = [](int x, int, int c) { return static_cast<unsigned char>(255 - inkOf(x, c)); };
        QByteArray jpeg = fixtures::encodeJpeg(spec);
        if (withProfile)
            jpeg = fixtures::jpegInserting(jpeg, fixtures::iccSegments(embedded));
        sources.push_back({withProfile ? "profile-jpeg.jpg" : "plain-jpeg.jpg", jpeg});
    }
    for (const Source &s : sources)
        ASSERT_TRUE(fixtures::writeFile(f.root + "/hot-" + s.name, s.bytes));
    // Each file is written complete outside the in folder first. Only the rename then puts it
    // where the worker looks.
    for (const Source &s : sources)
        ASSERT_TRUE(QFile::rename(f.root + "/hot-" + s.name, f.in + "/" + s.name));

    WorkerRun worker(kVR_Tarvel_ImageParameter(), f);
    // The wait ends once every one of the four sources has either succeeded or failed, or after
    // 120000 ms.
    ASSERT_TRUE(waitFor(
        [&] { return worker.succeeded.size() + worker.errors.size() >= int(sources.size()); },
        120000));
    worker.stop();
    EXPECT_TRUE(worker.errors.isEmpty()) << qPrintable(worker.errors.join(QLatin1Char(' ')));

    auto result = [&](const char *name, int *photometric) {
        return patchSamples(Files::tiffTargetPath(f.processed + "/" + name), photometric);
    };
    for (const bool withProfile : {false, true}) {
        SCOPED_TRACE(withProfile ? "embedded profile" : "default profile");
        // The two start values differ, so EXPECT_EQ below fails when either result could not be
        // opened and its kind was never set.
        int tiffKind = -1, jpegKind = -2;
        const std::vector<int> fromTiff =
            result(withProfile ? "profile-tiff.tif" : "plain-tiff.tif", &tiffKind);
        const std::vector<int> fromJpeg =
            result(withProfile ? "profile-jpeg.jpg" : "plain-jpeg.jpg", &jpegKind);
        ASSERT_FALSE(fromTiff.empty());
        ASSERT_EQ(fromTiff.size(), fromJpeg.size());
        EXPECT_EQ(tiffKind, jpegKind);
        for (std::size_t i = 0; i < fromTiff.size(); ++i)
            EXPECT_NEAR(fromTiff[i], fromJpeg[i], 3 * 257) << "sample " << i;
    }
    // The two profiles tell apart in the results.
    int kind = 0;
    const std::vector<int> plain = result("plain-tiff.tif", &kind);
    const std::vector<int> profiled = result("profile-tiff.tif", &kind);
    // This counts samples that differ by more than ten 8-bit levels. At least one must differ, or
    // the embedded profile did not change the conversion compared with the default.
    int differing = 0;
    for (std::size_t i = 0; i < plain.size() && i < profiled.size(); ++i)
        differing += std::abs(plain[i] - profiled[i]) > 10 * 257 ? 1 : 0;
    EXPECT_GT(differing, 0);
}
