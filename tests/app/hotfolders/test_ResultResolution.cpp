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

#include <algorithm>
#include <string>
#include <vector>

using hot_test::Folders;
using hot_test::WorkerRun;
using hot_test::waitFor;
namespace Files = kVR_Tarvel_HotfolderFiles;

namespace {

// Runs exiftool with args; whether it ended well.
bool runTool(const QStringList &args)
{
    QProcess tool;
    tool.start(Files::exiftoolProgram(), args);
    return tool.waitForFinished(60000) && tool.exitStatus() == QProcess::NormalExit &&
           tool.exitCode() == 0;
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
    std::vector<fixtures::ResolutionSource> sources = fixtures::resolutionSources();
    // The JFIF density is the one the reader takes; an Exif resolution
    // beside it does not reach the result either.
    const auto inch = std::find_if(sources.begin(), sources.end(), [](const auto &s) {
        return std::string(s.name) == "jfif-inch.jpg";
    });
    ASSERT_NE(inch, sources.end());
    sources.push_back({"jfif-inch-exif-other.jpg",
                       [write = inch->write](const QString &p) {
                           return write(p) &&
                                  runTool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                                           QStringLiteral("-IFD0:XResolution=96"),
                                           QStringLiteral("-IFD0:YResolution=96"),
                                           QStringLiteral("-IFD0:ResolutionUnit=cm"), p});
                       },
                       inch->dpiX, inch->dpiY});

    // Every source once in the view and once through the hot folder.
    const QString staging = f.root + QStringLiteral("/sources");
    ASSERT_TRUE(QDir().mkpath(staging));
    for (const auto &s : sources) {
        const QString path = staging + QLatin1Char('/') + QLatin1String(s.name);
        ASSERT_TRUE(s.write(path)) << s.name;
        ASSERT_TRUE(QFile::copy(path, f.root + QStringLiteral("/hot-") + QLatin1String(s.name)));
    }
    for (const auto &s : sources)
        ASSERT_TRUE(QFile::rename(f.root + QStringLiteral("/hot-") + QLatin1String(s.name),
                                  f.in + QLatin1Char('/') + QLatin1String(s.name)));
    WorkerRun worker(kVR_Tarvel_ImageParameter(), f, [](kVR_Tarvel_HotfolderWorker *w) {
        w->setMetadataProgram(Files::exiftoolProgram());
    });
    // The files come out one after another; the watchdog (against a hang)
    // runs for each of them, not for all together, which on a busy machine
    // take minutes.
    const auto filed = [&] { return worker.succeeded.size() + worker.errors.size(); };
    for (int seen = 0; seen < int(sources.size()); seen = filed())
        ASSERT_TRUE(waitFor([&] { return filed() > seen; }, 120000))
            << seen << " of " << sources.size() << " files filed";
    worker.stop();
    EXPECT_TRUE(worker.errors.isEmpty()) << qPrintable(worker.errors.join(QLatin1Char(' ')));

    for (const auto &s : sources) {
        SCOPED_TRACE(s.name);
        const QString exported = f.root + QStringLiteral("/export-") + QLatin1String(s.name) +
                                 QStringLiteral(".tif");
        ASSERT_TRUE(exportFromView(staging + QLatin1Char('/') + QLatin1String(s.name), exported));
        const hot_test::TiffInfo view = hot_test::readTiff(exported);
        const hot_test::TiffInfo hot = hot_test::readTiff(
            Files::tiffTargetPath(f.processed + QLatin1Char('/') + QLatin1String(s.name)));
        ASSERT_TRUE(view.opened);
        ASSERT_TRUE(hot.opened);
        // A source that states no resolution is written at 72 dpi.
        EXPECT_NEAR(view.xResolution, s.dpiX > 0.0 ? s.dpiX : 72.0, 0.01);
        EXPECT_NEAR(view.yResolution, s.dpiY > 0.0 ? s.dpiY : 72.0, 0.01);
        EXPECT_EQ(view.resolutionUnit, RESUNIT_INCH);
        EXPECT_EQ(hot.xResolution, view.xResolution);
        EXPECT_EQ(hot.yResolution, view.yResolution);
        EXPECT_EQ(hot.resolutionUnit, view.resolutionUnit);
    }
}

} // namespace
