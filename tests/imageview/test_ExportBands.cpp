// The export of an image larger than one band: converted band by band and
// written row by row, it holds exactly what one conversion of the whole
// image gives, and the worker shares the image it was given instead of
// copying it.
#include "WorkerTestSupport.h"

#include "imageview/kVR_Tarvel_ConversionChain.h"
#include "imageview/kVR_Tarvel_ExportWorker.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorSignatures.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

using namespace workertest;

TEST(ExportBands, ALargeImageMatchesOneWholeConversion)
{
    setUpSettings();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // 8-bit CMYK of 2400 x 2000: more than one band of result.
    const int w = 2400, h = 2000;
    auto image = std::make_shared<const RawImage>(rgb8(w, h, [](int x, int y, std::uint8_t *p) {
        p[0] = std::uint8_t((x * 7 + y) & 255);
        p[1] = std::uint8_t((y * 3) & 255);
        p[2] = std::uint8_t((x ^ y) & 255);
    }));
    kVR_Tarvel_ImageParameter recipe;
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(1);
    recipe.setWorkRenderIntent(1);
    recipe.setOutputRenderIntent(1);
    ProfilePtr source = srgb(), work = adobeRgb(), output = cmyk();
    const QString file = dir.filePath(QStringLiteral("bands.tif"));
    bool ok = false;
    {
        kVR_Tarvel_ExportWorker worker(file, image, kVR_Color_sigRgb, &recipe, source.get(),
                                       nullptr, nullptr, work.get(), output.get(), QString());
        // Shared, not copied.
        EXPECT_EQ(image.use_count(), 2);
        QObject::connect(&worker, &kVR_Tarvel_ExportWorker::result,
                         [&ok](bool success, const QString &) { ok = success; });
        worker.process();
    }
    ASSERT_TRUE(ok);
    EXPECT_EQ(image.use_count(), 1);

    // "c": the one strip as written, not chopped into smaller ones on reading.
    TIFF *tif = TIFFOpen(QFile::encodeName(file).constData(), "rc");
    ASSERT_TRUE(tif);
    std::vector<unsigned char> written(std::size_t(TIFFStripSize(tif)));
    const tmsize_t read = TIFFReadEncodedStrip(tif, 0, written.data(), tmsize_t(written.size()));
    TIFFClose(tif);
    ASSERT_EQ(std::size_t(read), std::size_t(w) * std::size_t(h) * 4);

    RawImage copy(*image);
    std::unique_ptr<kVR_ColorImage> from(
        kVR_Color_createImageView(copy.row8(0), w, h, kVR_Color_sigRgb, 8, 3, 0, false));
    std::unique_ptr<kVR_ColorImage> between(
        kVR_Color_createImage(w, h, kVR_Color_sigRgb, 16, 3, 0, false));
    std::vector<unsigned char> expected(written.size());
    std::unique_ptr<kVR_ColorImage> to(
        kVR_Color_createImageView(expected.data(), w, h, kVR_Color_sigCmyk, 8, 4, 0, false));
    kVR_Tarvel_ConversionChain chain({{source.get(), work.get(), 1, false},
                                      {work.get(), output.get(), 1, false}},
                                     0.0, 1);
    ASSERT_TRUE(chain.run({from.get(), between.get(), to.get()}, nullptr));
    std::size_t differing = 0;
    for (std::size_t i = 0; i < written.size(); ++i)
        differing += written[i] != expected[i];
    EXPECT_EQ(differing, 0u);
}

// Band by band, the export reports the share of rows written; a cancel after
// the first band stops it and leaves no file.
TEST(ExportBands, ProgressPerBandAndCancelLeavesNoFile)
{
    setUpSettings();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const int w = 2400, h = 2000;
    auto image = std::make_shared<const RawImage>(rgb8(w, h, [](int x, int y, std::uint8_t *p) {
        p[0] = std::uint8_t(x & 255);
        p[1] = std::uint8_t(y & 255);
        p[2] = std::uint8_t((x + y) & 255);
    }));
    kVR_Tarvel_ImageParameter recipe;
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(1);
    ProfilePtr source = srgb(), output = cmyk();
    for (bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        const QString file = dir.filePath(QStringLiteral("progress.tif"));
        QFile::remove(file);
        kVR_Tarvel_ExportWorker worker(file, image, kVR_Color_sigRgb, &recipe, source.get(),
                                       nullptr, nullptr, nullptr, output.get(), QString());
        std::vector<int> percents;
        bool ok = true;
        QObject::connect(&worker, &kVR_Tarvel_ExportWorker::progress, [&](int percent) {
            percents.push_back(percent);
            if (cancel && percent > 0)
                worker.requestCancel();
        });
        QObject::connect(&worker, &kVR_Tarvel_ExportWorker::result,
                         [&ok](bool success, const QString &) { ok = success; });
        worker.process();
        // 0 at the start and at the end; in between, rising band by band.
        ASSERT_GE(percents.size(), 3u);
        EXPECT_EQ(percents.front(), 0);
        EXPECT_EQ(percents.back(), 0);
        const std::vector<int> between(percents.begin() + 1, percents.end() - 1);
        EXPECT_TRUE(std::is_sorted(between.begin(), between.end()));
        EXPECT_GT(between.front(), 0);
        if (cancel) {
            EXPECT_FALSE(ok);
            EXPECT_LT(between.back(), 100);
            EXPECT_FALSE(QFile::exists(file));
            EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        } else {
            EXPECT_TRUE(ok);
            EXPECT_GE(between.size(), 2u);
            EXPECT_EQ(between.back(), 100);
            EXPECT_TRUE(QFile::exists(file));
        }
    }
}
