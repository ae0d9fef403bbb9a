#ifndef EXPORTTIFFICCTABLE_H
#define EXPORTTIFFICCTABLE_H

// Exports to the press held against tificc (lcms2's utility) converting the
// same TIFF, its embedded profile one of a table of RGB profiles whose
// version, class or media-white tag decide the white under absolute
// colorimetric: both programs' tests run it on their back ends.

#include "WorkerTestSupport.h"
#include "imagefiles/ImageFixtures.h"

#include "imageview/kVR_Tarvel_ExportWorker.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include "engine/absoluteIntentTable.h"
#include "engine/kVR_ColorProfileFactory.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QString>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace exporttificc {

struct Exported
{
    bool hasResult = false;
    bool success = false;
    QString message;
    int finished = 0;
    std::vector<int> progress;
};

inline Exported runExport(kVR_Tarvel_ExportWorker &worker)
{
    Exported out;
    QObject::connect(&worker, &kVR_Tarvel_ExportWorker::result,
                     [&out](bool ok, const QString &message) {
                         out.hasResult = true;
                         out.success = ok;
                         out.message = message;
                     });
    QObject::connect(&worker, &kVR_Tarvel_ExportWorker::finished, [&out] { ++out.finished; });
    QObject::connect(&worker, &kVR_Tarvel_ExportWorker::progress,
                     [&out](int p) { out.progress.push_back(p); });
    worker.process();
    return out;
}

// Every sample of a TIFF of 8 bits per sample, row by row; empty when it
// does not read.
inline std::vector<unsigned char> samples8(const QString &path)
{
    std::vector<unsigned char> all;
    TIFF *tif = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!tif)
        return all;
    uint32_t height = 0;
    uint16_t bits = 0;
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    const tmsize_t row = TIFFScanlineSize(tif);
    std::vector<unsigned char> line(std::size_t(row > 0 ? row : 0));
    for (uint32_t y = 0; bits == 8 && row > 0 && y < height; ++y) {
        if (TIFFReadScanline(tif, line.data(), y) < 0) {
            all.clear();
            break;
        }
        all.insert(all.end(), line.begin(), line.end());
    }
    TIFFClose(tif);
    return all;
}

struct Source
{
    const char *name; // letters and digits: part of file names
    std::function<QByteArray()> profile;
};

inline std::vector<Source> sources()
{
    using namespace absoluteintent;
    return {
        {"v2srgb", v2Display},
        {"v4display", v4Display},
        {"v2displaywithoutwhite",
         [] { return rgbVariant(0x02100000u, cmsSigDisplayClass, WhiteTag::Missing); }},
        {"v2rgbprinter", [] { return rgbVariant(0x02100000u, cmsSigOutputClass, WhiteTag::D65); }},
    };
}

// An image with the source's profile embedded, exported to the press under
// the perceptual, relative and absolute colorimetric intents, against
// tificc's conversion of the same file: the engine's matches and tificc's
// resampled transform differ by less than a level on the mean and in few
// samples by more than 5 levels.
inline void runPressExport(const QString &folder, const Source &source)
{
    SCOPED_TRACE(source.name);
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("tificc"));
    ASSERT_FALSE(tool.isEmpty()) << "tificc (liblcms2-utils) is needed";
    const QString pressFile =
        QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc");
    const QByteArray sourceBytes = source.profile();
    ASSERT_FALSE(sourceBytes.isEmpty());
    const std::unique_ptr<kVR_ColorProfileIF> profile(kVR_Color_profileFromData(sourceBytes));
    const std::unique_ptr<kVR_ColorProfileIF> press(kVR_Color_profileFromFile(pressFile));
    ASSERT_TRUE(profile && press);
    const QDir dir(folder);
    const auto path = [&dir, &source](const QString &what) {
        return dir.filePath(QString::fromLatin1(source.name) + what);
    };
    // Ramps over the cube, and flat greys in the top rows.
    const int w = 64, h = 48;
    const auto value = [](std::uint32_t x, std::uint32_t y, int k) -> std::uint32_t {
        if (y < 4)
            return x * 4;
        const std::uint32_t v[3] = {x * 255 / 63, y * 255 / 47, ((x + y) * 37) & 0xFF};
        return v[k];
    };
    const RawImage image = workertest::rgb8(w, h, [&](int x, int y, std::uint8_t *rgb) {
        for (int k = 0; k < 3; ++k)
            rgb[k] = std::uint8_t(value(std::uint32_t(x), std::uint32_t(y), k));
    });
    fixtures::TiffLayout layout;
    layout.width = w;
    layout.height = h;
    layout.icc = sourceBytes;
    layout.value = value;
    const QString in = path(QStringLiteral("_in.tif"));
    ASSERT_TRUE(fixtures::writeTiff(in, layout));

    for (const int intent : {0, 1, 3}) {
        SCOPED_TRACE(intent);
        kVR_Tarvel_ImageParameter recipe;
        recipe.setUseOutputProfile(true);
        recipe.setOutputType(1);
        recipe.setOutputProfilePath(pressFile);
        recipe.setOutputRenderIntent(intent);
        const QString exported = path(QStringLiteral("_export%1.tif").arg(intent));
        kVR_Tarvel_ExportWorker worker(exported, &image, kVR_Color_sigRgb, &recipe,
                                       profile.get(), nullptr, nullptr, nullptr, press.get(),
                                       QString());
        const Exported out = runExport(worker);
        ASSERT_TRUE(out.success) << out.message.toStdString();

        const QString expected = path(QStringLiteral("_tificc%1.tif").arg(intent));
        QProcess tificc;
        tificc.start(tool, {QStringLiteral("-o") + pressFile,
                            QStringLiteral("-t%1").arg(intent), QStringLiteral("-w8"), in,
                            expected});
        ASSERT_TRUE(tificc.waitForFinished(60000));
        ASSERT_EQ(tificc.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(tificc.exitCode(), 0) << tificc.readAllStandardError().toStdString();

        const std::vector<unsigned char> ours = samples8(exported);
        const std::vector<unsigned char> theirs = samples8(expected);
        ASSERT_EQ(ours.size(), std::size_t(w) * std::size_t(h) * 4u);
        ASSERT_EQ(theirs.size(), ours.size());
        double sum = 0.0;
        std::size_t far = 0;
        for (std::size_t i = 0; i < ours.size(); ++i) {
            const int d = std::abs(int(ours[i]) - int(theirs[i]));
            sum += d;
            far += d > 5;
        }
        const double mean = sum / double(ours.size());
        std::printf("[ export ] %-22s intent %d: mean difference %.3f levels, %.2f %% of "
                    "samples more than 5 levels off\n",
                    source.name, intent, mean, 100.0 * double(far) / double(ours.size()));
        EXPECT_LT(mean, 1.0);
        EXPECT_LT(double(far) / double(ours.size()), 0.01);
    }
}

} // namespace exporttificc

#endif
