// The export worker, its files read back with libtiff: the layout of each
// case, the embedded profile, a white patch at L* 100, refused mismatches,
// cancelled exports, and the spot export in strips.
#include "WorkerTestSupport.h"
#include "exportTificcTable.h"
#include "imagefiles/ImageFixtures.h"

#include "imageview/kVR_Tarvel_ExportWorker.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSharedProfiles.h"
#include "engine/kVR_ColorSignatures.h"

#include <QDir>
#include <QSaveFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <cstdlib>
#include <memory>
#include <vector>

using namespace workertest;
using exporttificc::Exported;
using exporttificc::runExport;

namespace {

// opened tells a missing or unreadable file apart from one whose fields are all zero; any field
// libtiff does not report keeps its zero default.
struct TiffInfo
{
    bool opened = false;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, unit = 0;
    float xres = 0, yres = 0;
    QByteArray icc;
    std::vector<unsigned char> strip;
};

// Reads only strip 0; the callers write one-strip files, so it holds the whole image.
TiffInfo readTiff(const QString &path)
{
    TiffInfo info;
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return info;
    info.opened = true;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &info.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &info.height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &info.bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &info.samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &info.photometric);
    TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &info.unit);
    TIFFGetField(tif, TIFFTAG_XRESOLUTION, &info.xres);
    TIFFGetField(tif, TIFFTAG_YRESOLUTION, &info.yres);
    uint32_t iccSize = 0;
    void *icc = nullptr;
    // The profile stays empty when the tag is absent, which the tests compare against an empty
    // array.
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc))
        info.icc = QByteArray(static_cast<const char *>(icc), int(iccSize));
    const tmsize_t size = TIFFStripSize(tif);
    info.strip.resize(std::size_t(size));
    // A short read clears the strip, so a size assertion fails instead of reading a partly filled
    // buffer.
    if (TIFFReadEncodedStrip(tif, 0, info.strip.data(), size) != size)
        info.strip.clear();
    TIFFClose(tif);
    return info;
}

// Hidden entries count, so a leftover temporary file would make a listing comparison fail.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

class ExportWorkerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Settings are prepared before each test, ahead of the folder check.
        setUpSettings();
        ASSERT_TRUE(dir.isValid());
    }
    QString path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // Each test gets a new folder, which QTemporaryDir removes with its contents when the fixture
    // ends.
    QTemporaryDir dir;
};

} // namespace

TEST(ExportWorkerDispatch, Table)
{
    using W = kVR_Tarvel_ExportWorker;
    struct Case
    {
        bool use;
        int type;
        W::Export expected;
    };
    // use false always gives the direct export. With use true, types 0, 1, 2 and 5 go to the
    // output export, 3 and 4 to the spot export, and -1 and 6 fall back to direct.
    const Case cases[] = {
        {false, 1, W::directExport}, {false, 4, W::directExport}, {true, -1, W::directExport},
        {true, 6, W::directExport},  {true, 0, W::outputExport},  {true, 1, W::outputExport},
        {true, 2, W::outputExport},  {true, 5, W::outputExport},  {true, 3, W::spotExport},
        {true, 4, W::spotExport},
    };
    for (const Case &c : cases)
        EXPECT_EQ(W::exportFor(c.use, c.type), c.expected) << c.use << " " << c.type;
    // The spot export uses at most 24 strips and never more than the ideal thread count.
    EXPECT_EQ(W::spotStripCount(), qMin(24, QThread::idealThreadCount()));
}

// An RGB image without working space and output profile: a 16-bit CIELab
// file without profile, 72 dpi, and its white at L* 100, a* = b* = 0.
TEST_F(ExportWorkerTest, DirectExportToLabWithAWhitePatch)
{
    // A 5 by 4 image of three 8-bit channels, all at 255.
    const RawImage image = uniform8(5, 4, 3, 255);
    kVR_Tarvel_ImageParameter recipe;
    ProfilePtr source = srgb();
    // The four null pointers and the empty string leave out every profile but the source, which
    // selects the CIELab result the test expects.
    kVR_Tarvel_ExportWorker worker(path("lab.tif"), &image, kVR_Color_sigRgb, &recipe,
                                   source.get(), nullptr, nullptr, nullptr, nullptr, QString());
    const Exported out = runExport(worker);
    ASSERT_TRUE(out.hasResult);
    ASSERT_TRUE(out.success) << out.message.toStdString();
    EXPECT_EQ(out.finished, 1);
    const TiffInfo info = readTiff(path("lab.tif"));
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.width, 5u);
    EXPECT_EQ(info.height, 4u);
    EXPECT_EQ(info.photometric, PHOTOMETRIC_CIELAB);
    EXPECT_EQ(info.bits, 16);
    EXPECT_EQ(info.samples, 3);
    EXPECT_TRUE(info.icc.isEmpty());
    EXPECT_EQ(info.unit, RESUNIT_INCH);
    EXPECT_FLOAT_EQ(info.xres, 72.0f);
    EXPECT_FLOAT_EQ(info.yres, 72.0f);
    // Three 16-bit samples per pixel is 6 bytes, so 5 by 4 pixels take 120 bytes.
    ASSERT_EQ(info.strip.size(), 5u * 4u * 6u);
    const auto *samples = reinterpret_cast<const uint16_t *>(info.strip.data());
    for (int i = 0; i < 20; ++i) {
        // The 16-bit L* sample spans 0 to 100 over 0 to 65535, so white must read back near 100.
        EXPECT_NEAR(samples[3 * i] * 100.0 / 65535.0, 100.0, 0.05) << i;
        // a* and b* are signed 16-bit values in units of 1/256, so a neutral white reads back near
        // 0.
        EXPECT_NEAR(int16_t(samples[3 * i + 1]) / 256.0, 0.0, 0.1) << i;
        EXPECT_NEAR(int16_t(samples[3 * i + 2]) / 256.0, 0.0, 0.1) << i;
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("lab.tif")});
}

struct LayoutCase
{
    const char *name;
    int imageBits;
    bool work;
    bool useOutput;
    int outputType;
    int wantBits;
    uint16_t photometric;
    uint16_t bits;
    uint16_t samples;
    // The number of the expected embedded profile.
    int embedded; // 0 none, 1 work, 2 output
};

// The cases of the layout table, each exported and read back.
TEST_F(ExportWorkerTest, LayoutsReadBack)
{
    // These rows repeat cases of the layout table, now through the whole worker; "cmyk printer
    // through work" adds a working space to a CMYK output.
    const LayoutCase cases[] = {
        {"work rgb automatic 8", 8, true, false, 1, 0, PHOTOMETRIC_RGB, 8, 3, 1},
        {"work rgb wanted 16", 8, true, false, 1, 16, PHOTOMETRIC_RGB, 16, 3, 1},
        {"work rgb automatic 16", 16, true, false, 1, 0, PHOTOMETRIC_RGB, 16, 3, 1},
        {"cmyk printer", 16, false, true, 1, 16, PHOTOMETRIC_SEPARATED, 8, 4, 2},
        {"cmyk printer through work", 8, true, true, 1, 0, PHOTOMETRIC_SEPARATED, 8, 4, 2},
        {"rgb printer", 8, false, true, 0, 16, PHOTOMETRIC_RGB, 16, 3, 2},
        {"monitor", 16, true, true, 5, 8, PHOTOMETRIC_RGB, 8, 3, 2},
    };
    for (const LayoutCase &c : cases) {
        // 8-bit images are filled with 60 and 16-bit ones with 15000, both mid-range values, so
        // converted samples land away from 0 and the maximum.
        const RawImage image = c.imageBits == 8 ? uniform8(7, 3, 3, 60) : uniform16(7, 3, 3, 15000);
        kVR_Tarvel_ImageParameter recipe;
        recipe.setWantBitDepth(c.wantBits);
        recipe.setUseOutputProfile(c.useOutput);
        recipe.setOutputType(c.outputType);
        ProfilePtr source = srgb(), work = adobeRgb();
        // Output type 1 gets a CMYK profile and every other type sRGB, matching the colour space
        // each type must accept.
        ProfilePtr output = (c.outputType == 1) ? cmyk() : srgb();
        const QString file = path("layout.tif");
        kVR_Tarvel_ExportWorker worker(file, &image, kVR_Color_sigRgb, &recipe, source.get(),
                                       nullptr, nullptr, c.work ? work.get() : nullptr,
                                       c.useOutput ? output.get() : nullptr, QString());
        // Unequal x and y resolutions show that each one is written to its own tag.
        worker.setResolution(300.0, 150.0);
        const Exported out = runExport(worker);
        ASSERT_TRUE(out.success) << c.name << ": " << out.message.toStdString();
        const TiffInfo info = readTiff(file);
        ASSERT_TRUE(info.opened) << c.name;
        EXPECT_EQ(info.photometric, c.photometric) << c.name;
        EXPECT_EQ(info.bits, c.bits) << c.name;
        EXPECT_EQ(info.samples, c.samples) << c.name;
        EXPECT_FLOAT_EQ(info.xres, 300.0f) << c.name;
        EXPECT_FLOAT_EQ(info.yres, 150.0f) << c.name;
        // The expected bytes are the data of the profile named by the embedded column, compared
        // byte for byte.
        const QByteArray expected =
            c.embedded == 1 ? work->data() : c.embedded == 2 ? output->data() : QByteArray();
        EXPECT_EQ(info.icc, expected) << c.name;
        // For example, "cmyk printer" gives 7 by 3 pixels by 4 samples by 1 byte, which is 84
        // bytes.
        EXPECT_EQ(info.strip.size(), std::size_t(7 * 3 * c.samples * c.bits / 8)) << c.name;
        if (c.photometric == PHOTOMETRIC_SEPARATED) {
            // A mid grey needs ink.
            EXPECT_GT(info.strip[0] + info.strip[1] + info.strip[2] + info.strip[3], 40) << c.name;
        } else if (c.bits == 8) {
            // An 8-bit RGB result of a mid-grey source must stay between the ends of the range,
            // which shows a conversion was applied.
            EXPECT_GT(info.strip[0], 30) << c.name;
            EXPECT_LT(info.strip[0], 200) << c.name;
        }
    }
}

// A working space held by the session (the shared profile of its file, as
// the views use it) whose file is replaced before the export: the export
// embeds the profile as it was read and converts through it, exactly as
// through the same bytes opened anew; the replacing file plays no part.
TEST_F(ExportWorkerTest, AHeldProfileWhoseFileWasReplacedIsEmbeddedAsItWasRead)
{
    // The two builtin profiles give different bytes, so the later rewrite truly changes the file.
    const QByteArray adobe = kVR_Color_builtinProfileData(2);
    const QByteArray other = kVR_Color_builtinProfileData(3);
    const QString workPath = path("work.icc");
    // QSaveFile writes to a side file and swaps it in on commit, so the path is replaced as a
    // whole file.
    const auto write = [&](const QByteArray &bytes) {
        QSaveFile f(workPath);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && f.commit();
    };
    ASSERT_TRUE(write(adobe));
    // The shared profile is read while the file still holds adobe; held keeps that instance alive
    // across the rewrite.
    const std::shared_ptr<const kVR_ColorProfileIF> held =
        kVR_Color_sharedProfileFromFile(workPath);
    ASSERT_TRUE(held);
    const QString description = held->description();
    ASSERT_TRUE(write(other));

    const RawImage image = uniform8(7, 3, 3, 60);
    kVR_Tarvel_ImageParameter recipe;
    ProfilePtr source = srgb();
    const ProfilePtr fresh(kVR_Color_profileFromData(adobe));
    ASSERT_TRUE(fresh);
    TiffInfo files[2];
    // Export 0 uses the held instance and export 1 a profile made fresh from the same adobe bytes;
    // equal strips show that the conversion matches.
    const kVR_ColorProfileIF *works[2] = {held.get(), fresh.get()};
    for (int i = 0; i < 2; ++i) {
        const QString file = path(i == 0 ? "held.tif" : "fresh.tif");
        kVR_Tarvel_ExportWorker worker(file, &image, kVR_Color_sigRgb, &recipe, source.get(),
                                       nullptr, nullptr, works[i], nullptr, QString());
        const Exported out = runExport(worker);
        ASSERT_TRUE(out.success) << out.message.toStdString();
        files[i] = readTiff(file);
        ASSERT_TRUE(files[i].opened);
    }
    // The embedded profile is adobe even though work.icc now holds other bytes.
    EXPECT_EQ(files[0].icc, adobe);
    EXPECT_EQ(files[0].strip, files[1].strip);
    EXPECT_EQ(held->description(), description);
    EXPECT_EQ(held->data(), adobe);
    // Clears the shared profiles so the profile held here does not reach later tests in the same
    // process.
    kVR_Color_clearSharedProfiles();
}

// Output profiles whose colour space does not fit the output type are
// refused before the file is touched: no file, an existing one untouched.
TEST_F(ExportWorkerTest, MismatchedOutputProfileIsRefused)
{
    // A 6 by 5 image of three 16-bit channels, all at 40000.
    const RawImage image = uniform16(6, 5, 3, 40000);
    const QString file = path("existing.tif");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Every case writes to this path, so one check at the end covers them all.
        f.write("earlier export");
    }
    struct Case
    {
        const char *name;
        int outputType;
        bool cmykProfile;
        bool withProfile;
    };
    // Each row pairs an output type with a profile of the wrong colour space, and the last row
    // gives no profile at all.
    const Case cases[] = {
        {"rgb printer with cmyk profile", 0, true, true},
        {"monitor with cmyk profile", 5, true, true},
        {"cmyk printer with rgb profile", 1, false, true},
        {"multi-channel printer with rgb profile", 2, false, true},
        {"cmyk printer without profile", 1, false, false},
    };
    for (const Case &c : cases) {
        kVR_Tarvel_ImageParameter recipe;
        recipe.setUseOutputProfile(true);
        recipe.setOutputType(c.outputType);
        recipe.setWantBitDepth(8);
        ProfilePtr source = srgb();
        ProfilePtr output = c.cmykProfile ? cmyk() : srgb();
        kVR_Tarvel_ExportWorker worker(file, &image, kVR_Color_sigRgb, &recipe, source.get(),
                                       nullptr, nullptr, nullptr,
                                       c.withProfile ? output.get() : nullptr, QString());
        const Exported out = runExport(worker);
        ASSERT_TRUE(out.hasResult) << c.name;
        EXPECT_FALSE(out.success) << c.name;
        EXPECT_FALSE(out.message.isEmpty()) << c.name;
        // Even a refused export reports finished exactly once.
        EXPECT_EQ(out.finished, 1) << c.name;
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("earlier export"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("existing.tif")});
}

// A cancelled export leaves no file and an existing file untouched; a
// second cancel relays to the strips again.
TEST_F(ExportWorkerTest, CancelledExportLeavesNoFile)
{
    const RawImage image = uniform8(4, 4, 3, 128);
    ProfilePtr source = srgb();
    kVR_Tarvel_ImageParameter recipe;
    {
        kVR_Tarvel_ExportWorker worker(path("new.tif"), &image, kVR_Color_sigRgb, &recipe,
                                       source.get(), nullptr, nullptr, nullptr, nullptr,
                                       QString());
        int relays = 0;
        // Counts each relay of a cancel to the strip workers.
        QObject::connect(&worker, &kVR_Tarvel_ExportWorker::requestCancelStrip,
                         [&relays] { ++relays; });
        worker.requestCancel();
        worker.requestCancel();
        // Each call relays, the second one too, rather than being dropped once a cancel is
        // pending.
        EXPECT_EQ(relays, 2);
        const Exported out = runExport(worker);
        EXPECT_FALSE(out.success);
        EXPECT_EQ(out.finished, 1);
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());

    const QString existing = path("existing.tif");
    {
        QFile f(existing);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    // Type 1 without output use takes the direct path and type 4 with output use takes the spot
    // path, so both paths are cancelled.
    for (int type : {1, 4}) {
        recipe.setUseOutputProfile(type == 4);
        recipe.setOutputType(type);
        recipe.setSpotNameList({"A", "B", "C"});
        kVR_Tarvel_ExportWorker worker(existing, &image, kVR_Color_sigRgb, &recipe, source.get(),
                                       nullptr, nullptr, nullptr, nullptr, QString());
        // The flag is set before the run, so each export meets the cancel as it starts.
        worker.cancelFlag()->store(true);
        const Exported out = runExport(worker);
        EXPECT_FALSE(out.success) << type;
    }
    QFile f(existing);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("keep me"));
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("existing.tif")});
}

// Nothing to export, or nowhere to: refused with a message, no file.
TEST_F(ExportWorkerTest, EmptyImageOrPathIsRefused)
{
    kVR_Tarvel_ImageParameter recipe;
    ProfilePtr source = srgb();
    const RawImage empty;
    const RawImage image = uniform8(2, 2, 3, 1);
    struct Case
    {
        const char *name;
        const RawImageIF *image;
        QString file;
    };
    // Two cases lack an image and two lack a usable destination; none of them may create a file.
    const Case cases[] = {
        {"empty image", &empty, path("a.tif")},
        {"no image", nullptr, path("b.tif")},
        {"empty path", &image, QString()},
        {"missing folder", &image, path("missing/c.tif")},
    };
    for (const Case &c : cases) {
        kVR_Tarvel_ExportWorker worker(c.file, c.image, kVR_Color_sigRgb, &recipe, source.get(),
                                       nullptr, nullptr, nullptr, nullptr, QString());
        const Exported out = runExport(worker);
        EXPECT_FALSE(out.success) << c.name;
        EXPECT_FALSE(out.message.isEmpty()) << c.name;
    }
    EXPECT_TRUE(entries(dir.path()).isEmpty());
}

// A spot export of an image 10 rows high runs its strips to 100 percent and
// writes a 16-bit CIELab file with the output profile.
TEST_F(ExportWorkerTest, SpotExportInStrips)
{
    // A 3 by 10 image of four 8-bit channels, all at 100, with CMYK as its signature and no source
    // profile.
    const RawImage image = uniform8(3, 10, 4, 100);
    kVR_Tarvel_ImageParameter recipe;
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(4);
    recipe.setSpotNameList({"A", "B", "C", "D"});
    // Four spot names and four active channels match the four channels of the image.
    recipe.setActiveChannelCount(4);
    ProfilePtr output = cmyk();
    kVR_Tarvel_ExportWorker worker(path("spots.tif"), &image, kVR_Color_sigCmyk, &recipe, nullptr,
                                   nullptr, nullptr, nullptr, output.get(), QString());
    const Exported out = runExport(worker);
    ASSERT_TRUE(out.success) << out.message.toStdString();
    // Among the progress values the worker reported, the highest must be exactly 100.
    const int peak = *std::max_element(out.progress.begin(), out.progress.end());
    EXPECT_EQ(peak, 100);
    const TiffInfo info = readTiff(path("spots.tif"));
    ASSERT_TRUE(info.opened);
    EXPECT_EQ(info.photometric, PHOTOMETRIC_CIELAB);
    EXPECT_EQ(info.bits, 16);
    EXPECT_EQ(info.samples, 3);
    EXPECT_EQ(info.icc, output->data());
}

// Spectral images export through the XYZ profile; one of more channels than
// a spectrum holds is refused.
TEST_F(ExportWorkerTest, SpectralExport)
{
    kVR_Tarvel_ImageParameter recipe;
    recipe.setImageType(7);
    {
        // 31 channels at full scale.
        const RawImage image = uniform16(2, 2, 31, 65535);
        kVR_Tarvel_ExportWorker worker(path("spectral.tif"), &image, kVR_Color_noSignature,
                                       &recipe, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       QString());
        const Exported out = runExport(worker);
        ASSERT_TRUE(out.success) << out.message.toStdString();
        const TiffInfo info = readTiff(path("spectral.tif"));
        // 2 by 2 pixels of three 16-bit samples give 24 bytes.
        ASSERT_EQ(info.strip.size(), 2u * 2u * 6u);
        const auto *samples = reinterpret_cast<const uint16_t *>(info.strip.data());
        // The first sample, scaled to 0 through 100, must be above 90 for a spectrum at full
        // scale.
        EXPECT_GT(samples[0] * 100.0 / 65535.0, 90.0);
    }
    {
        // 130 channels is more than a spectrum holds, so the export is refused before the file is
        // created.
        const RawImage image = uniform16(2, 2, 130, 65535);
        kVR_Tarvel_ExportWorker worker(path("refused.tif"), &image, kVR_Color_noSignature,
                                       &recipe, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       QString());
        const Exported out = runExport(worker);
        EXPECT_FALSE(out.success);
        EXPECT_FALSE(QFile::exists(path("refused.tif")));
    }
}

namespace {

// A six-colour output profile made here: every Lab colour prints as the
// same six inks, (k + 1) x 0x1000 for ink k; the inks read back as a grey.
QByteArray sixColourProfile()
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    // Version 2: its LUT type holds a bare table.
    cmsSetProfileVersion(profile, 2.1);
    cmsSetDeviceClass(profile, cmsSigOutputClass);
    cmsSetColorSpace(profile, cmsSig6colorData);
    cmsSetPCS(profile, cmsSigLabData);
    // A grid of 2 points on each of six inputs has 64 nodes; every node gives the same Lab, so
    // every ink mix reads back as one colour.
    std::vector<cmsUInt16Number> toLab(64 * 3);
    for (int i = 0; i < 64; ++i) {
        toLab[std::size_t(i) * 3] = 0x8000;
        toLab[std::size_t(i) * 3 + 1] = 0x8080;
        toLab[std::size_t(i) * 3 + 2] = 0x8080;
    }
    // A grid of 2 points on each of three Lab inputs has 8 nodes; each gives ink k the value (k +
    // 1) * 0x1000, whatever the colour.
    std::vector<cmsUInt16Number> toInks(8 * 6);
    for (int i = 0; i < 8; ++i)
        for (int k = 0; k < 6; ++k)
            toInks[std::size_t(i) * 6 + std::size_t(k)] = cmsUInt16Number((k + 1) * 0x1000);
    // Each pipeline holds one CLUT stage; the table is copied into it, so the vectors above can go
    // out of scope afterwards.
    cmsPipeline *aToB = cmsPipelineAlloc(nullptr, 6, 3);
    cmsPipelineInsertStage(aToB, cmsAT_END,
                           cmsStageAllocCLut16bit(nullptr, 2, 6, 3, toLab.data()));
    cmsPipeline *bToA = cmsPipelineAlloc(nullptr, 3, 6);
    cmsPipelineInsertStage(bToA, cmsAT_END,
                           cmsStageAllocCLut16bit(nullptr, 2, 3, 6, toInks.data()));
    // Intents 0 and 1 share the same tables, so the render intent set in the test finds both
    // directions.
    cmsWriteTag(profile, cmsSigAToB0Tag, aToB);
    cmsWriteTag(profile, cmsSigAToB1Tag, aToB);
    cmsWriteTag(profile, cmsSigBToA0Tag, bToA);
    cmsWriteTag(profile, cmsSigBToA1Tag, bToA);
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
    cmsMLU *description = cmsMLUalloc(nullptr, 1);
    cmsMLUsetASCII(description, "en", "US", "Six colours");
    cmsWriteTag(profile, cmsSigProfileDescriptionTag, description);
    cmsMLUfree(description);
    cmsPipelineFree(aToB);
    cmsPipelineFree(bToA);
    // The first save only asks for the size; the second fills the buffer, and an empty array is
    // returned when the size query fails.
    cmsUInt32Number size = 0;
    QByteArray bytes;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(int(size));
        cmsSaveProfileToMem(profile, bytes.data(), &size);
    }
    cmsCloseProfile(profile);
    return bytes;
}

} // namespace

// A multi-channel printer with a six-colour profile: six 8-bit samples, the
// profile embedded, and inks 4 and 5 inverted in the file.
TEST_F(ExportWorkerTest, SixColourOutputInvertsTheLastInks)
{
    ProfilePtr output(kVR_Color_profileFromData(sixColourProfile()));
    ASSERT_TRUE(output);
    // The profile must read back as the same six-colour signature the layout table uses for the
    // multi-channel printer.
    ASSERT_EQ(output->colorSpace(), kVR_Color_sig('6', 'C', 'L', 'R'));
    const RawImage image = uniform8(3, 2, 3, 120);
    kVR_Tarvel_ImageParameter recipe;
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(2);
    recipe.setOutputRenderIntent(1);
    ProfilePtr source = srgb();
    kVR_Tarvel_ExportWorker worker(path("six.tif"), &image, kVR_Color_sigRgb, &recipe,
                                   source.get(), nullptr, nullptr, nullptr, output.get(),
                                   QString());
    const Exported out = runExport(worker);
    ASSERT_TRUE(out.success) << out.message.toStdString();
    const TiffInfo info = readTiff(path("six.tif"));
    EXPECT_EQ(info.photometric, PHOTOMETRIC_SEPARATED);
    EXPECT_EQ(info.bits, 8);
    EXPECT_EQ(info.samples, 6);
    EXPECT_EQ(info.icc, output->data());
    ASSERT_EQ(info.strip.size(), 3u * 2u * 6u);
    // 3 by 2 pixels of six 8-bit samples, walked one pixel at a time.
    for (int i = 0; i < 6; ++i) {
        const unsigned char *pixel = &info.strip[std::size_t(i) * 6];
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(pixel[k], (k + 1) * 16, 1) << i << "/" << k;
        // Ink 4 would be 80 and is stored inverted as 175; ink 5 would be 96 and is stored as 159.
        EXPECT_NEAR(pixel[4], 255 - 5 * 16, 1) << i;
        EXPECT_NEAR(pixel[5], 255 - 6 * 16, 1) << i;
    }
}


// An export to the press of an image whose profile is one of the table's is
// the conversion tificc (lcms2's utility) makes of the same file with the
// same intent, absolute colorimetric included.
TEST_F(ExportWorkerTest, PressExportIsTificcs)
{
    // One press export runs for each source in the table, all in the test's own folder.
    for (const exporttificc::Source &source : exporttificc::sources())
        exporttificc::runPressExport(dir.path(), source);
}
