// One source, one resolution: an export from the image view and a hot
// folder's result state the same resolution for the same file: the one the
// source states, in dots per inch, else 72 dots per inch. The real view, the
// real worker and the real exiftool, which copies the source's metadata into
// the hot folder's result.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"
#include "imageview/ImageMatcherTestSupport.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QProcess>
#include <QPushButton>

#include <vector>

using hot_test::Folders;
using hot_test::WorkerRun;
using hot_test::waitFor;
namespace Files = kVR_Tarvel_HotfolderFiles;

namespace {

// The resolution tags of a TIFF file as libtiff reads them; unit 0 when the
// file has no ResolutionUnit tag.
struct ResolutionTags
{
    bool opened = false;
    float x = 0.0f;
    float y = 0.0f;
    std::uint16_t unit = 0;
};

ResolutionTags resolutionOf(const QString &path)
{
    ResolutionTags r;
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!t)
        return r;
    r.opened = true;
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &r.x);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &r.y);
    TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &r.unit);
    TIFFClose(t);
    return r;
}

// Runs exiftool with args; whether it ended well.
bool runTool(const QStringList &args)
{
    QProcess tool;
    tool.start(Files::exiftoolProgram(), args);
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
}

struct Source
{
    const char *name;
    std::function<bool(const QString &path)> write;
    float dpiX, dpiY; // the resolution both results state, in dots per inch
};

bool jpeg(const QString &path, std::uint8_t unit, std::uint16_t x, std::uint16_t y)
{
    const QByteArray bytes = fixtures::jpegWithDensity(unit, x, y);
    return !bytes.isEmpty() && fixtures::writeFile(path, bytes);
}

bool tiff(const QString &path, float x, float y, std::uint16_t unit)
{
    fixtures::TiffLayout l;
    l.width = 8;
    l.height = 8;
    l.xResolution = x;
    l.yResolution = y;
    l.resolutionUnit = unit;
    return fixtures::writeTiff(path, l);
}

class ResultResolutionTest : public ::testing::Test
{
protected:
    void SetUp() override { hot_test::setUpProfiles(f.root); }
    void TearDown() override { kVR_Tarvel_Settings::destroyInstance(); }

    // The view's export of source into target; whether it was written.
    bool exportFromView(const QString &source, const QString &target)
    {
        dialogs.saveAnswer = target;
        dialogs.informations.clear();
        kVR_Tarvel_ImageMatcher view;
        view.setImagePath(source, true);
        if (!waitFor([&] { return !view.imageSize().isEmpty() && !view.isLoading(); }, 60000))
            return false;
        view.findChild<QPushButton *>(QStringLiteral("pbnExport"))->click();
        return waitFor([&] { return !view.isExporting() && !dialogs.informations.isEmpty(); },
                       60000) &&
               QFile::exists(target);
    }

    Folders f;
    view_test::Dialogs dialogs;
};

TEST_F(ResultResolutionTest, ViewExportAndHotFolderWriteTheSameResolution)
{
    ASSERT_FALSE(Files::exiftoolProgram().isEmpty())
        << "exiftool (libimage-exiftool-perl) is needed";
    const std::vector<Source> sources = {
        {"jfif-inch.jpg", [](const QString &p) { return jpeg(p, 1, 300, 150); }, 300.0f, 150.0f},
        {"jfif-centimetre.jpg", [](const QString &p) { return jpeg(p, 2, 118, 59); }, 299.72f,
         149.86f},
        {"jfif-aspect-1-1.jpg", [](const QString &p) { return jpeg(p, 0, 1, 1); }, 72.0f, 72.0f},
        {"jfif-aspect-2-3.jpg", [](const QString &p) { return jpeg(p, 0, 2, 3); }, 72.0f, 72.0f},
        // The JFIF density is the one the reader takes; an Exif resolution
        // beside it does not reach the result either.
        {"jfif-inch-exif-other.jpg",
         [](const QString &p) {
             return jpeg(p, 1, 300, 300) &&
                    runTool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                             QStringLiteral("-IFD0:XResolution=96"),
                             QStringLiteral("-IFD0:YResolution=96"),
                             QStringLiteral("-IFD0:ResolutionUnit=cm"), p});
         },
         300.0f, 300.0f},
        {"tiff-inch.tif", [](const QString &p) { return tiff(p, 300.0f, 150.0f, RESUNIT_INCH); },
         300.0f, 150.0f},
        {"tiff-centimetre.tif",
         [](const QString &p) { return tiff(p, 118.0f, 59.0f, RESUNIT_CENTIMETER); }, 299.72f,
         149.86f},
        {"tiff-no-unit.tif", [](const QString &p) { return tiff(p, 2.0f, 3.0f, RESUNIT_NONE); },
         72.0f, 72.0f},
        {"tiff-none.tif", [](const QString &p) { return tiff(p, 0.0f, 0.0f, RESUNIT_INCH); },
         72.0f, 72.0f},
    };

    // Every source once in the view and once through the hot folder.
    const QString staging = f.root + QStringLiteral("/sources");
    ASSERT_TRUE(QDir().mkpath(staging));
    for (const Source &s : sources) {
        const QString path = staging + QLatin1Char('/') + QLatin1String(s.name);
        ASSERT_TRUE(s.write(path)) << s.name;
        ASSERT_TRUE(QFile::copy(path, f.root + QStringLiteral("/hot-") + QLatin1String(s.name)));
    }
    for (const Source &s : sources)
        ASSERT_TRUE(QFile::rename(f.root + QStringLiteral("/hot-") + QLatin1String(s.name),
                                  f.in + QLatin1Char('/') + QLatin1String(s.name)));
    WorkerRun worker(kVR_Tarvel_ImageParameter(), f, [](kVR_Tarvel_HotfolderWorker *w) {
        w->setMetadataProgram(Files::exiftoolProgram());
    });
    ASSERT_TRUE(waitFor(
        [&] { return worker.succeeded.size() + worker.errors.size() >= int(sources.size()); },
        120000));
    worker.stop();
    EXPECT_TRUE(worker.errors.isEmpty()) << qPrintable(worker.errors.join(QLatin1Char(' ')));

    for (const Source &s : sources) {
        SCOPED_TRACE(s.name);
        const QString exported = f.root + QStringLiteral("/export-") + QLatin1String(s.name) +
                                 QStringLiteral(".tif");
        ASSERT_TRUE(exportFromView(staging + QLatin1Char('/') + QLatin1String(s.name), exported));
        const ResolutionTags view = resolutionOf(exported);
        const ResolutionTags hot = resolutionOf(
            Files::tiffTargetPath(f.processed + QLatin1Char('/') + QLatin1String(s.name)));
        ASSERT_TRUE(view.opened);
        ASSERT_TRUE(hot.opened);
        EXPECT_NEAR(view.x, s.dpiX, 0.01);
        EXPECT_NEAR(view.y, s.dpiY, 0.01);
        EXPECT_EQ(view.unit, RESUNIT_INCH);
        EXPECT_EQ(hot.x, view.x);
        EXPECT_EQ(hot.y, view.y);
        EXPECT_EQ(hot.unit, view.unit);
    }
}

} // namespace
