// A tab that gave its image back to the memory budget reads its file again
// when it is shown, as the image the file is now: a file that changed
// meanwhile (its size, modification time, inode or only its content) is
// taken in as on its arrival - embedded profile, white balance, samples, Lab
// lists, fixed-point readings, proof and export all as a tab opened on the
// new file has them - and the tab's status line says so. A file that is gone
// or damaged is told in the status line, never in a message box at each
// showing, and the tab then shows nothing it took from the old file: no
// fixed-point reading (in its Infos window neither), embedded profile, Lab
// lists or transfer curves, and its profile label says the file was not
// read; all of it is back when the file is.
#include "ImageMatcherTestSupport.h"
#include "LabNumbers.h"

#include "imageview/kVR_Tarvel_DensitometerWidget.h"
#include "imageview/kVR_Tarvel_FixedDensiListWidget.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageMemory.h"
#include "imageview/kVR_Tarvel_ImageViewer.h"

#include "common/PaintCount.h"
#include "common/Watchdog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorProfileIF.h"
#include "imagefiles/Image.h"

#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>
#include <QTranslator>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using tarvel_test::runEventsFor;
using tarvel_test::waitUntil;
using View = kVR_Tarvel_ImageMatcher;
namespace Memory = kVR_Tarvel_ImageMemory;
using view_test::labNumbers;

constexpr int AdobeRgbBuiltin = 2;
constexpr int SrgbBuiltin = 3;
constexpr int w = 64, h = 48;

// The pixels of a seed: strongly coloured, different per seed.
std::uint32_t sample(int seed, std::uint32_t x, std::uint32_t y, int c)
{
    return (x * (3u + std::uint32_t(seed)) + y * 5u + std::uint32_t(c) * (70u + 50u * std::uint32_t(seed)))
           % 256u;
}

bool writeRgb(const QString &path, int seed, int width, int height, const QByteArray &icc)
{
    return view_test::writeImage(
        path, width, height, 3, 8,
        [seed](std::uint32_t x, std::uint32_t y, int c) { return sample(seed, x, y, c); }, icc);
}

// What a tab shows and gives of its image.
struct TabState
{
    QString profile;
    QSize size;
    QVector<double> factors;
    std::vector<double> original;
    std::vector<double> mapped;
    QVector<double> reading;
    QImage proof;
    // What the viewer shows: the proof with the fixed point's marker over
    // it.
    QImage seen;
    bool markerSeen = false;
    QByteArray exported;
};

struct Change
{
    const char *what;
    // Changes the file at path (written with seed 0, sRGB, w x h).
    std::function<void(const QString &path)> change;
    bool changed;
};

void PrintTo(const Change &c, std::ostream *os)
{
    *os << c.what;
}

class ReloadedFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        view_test::setUpSettings();
        tabs = new QTabWidget(&host);
        auto *layout = new QVBoxLayout(&host);
        layout->addWidget(tabs);
        host.resize(900, 700);
        // Room for the shown tab only.
        Memory::setBudget(qint64(w) * h * 3);
    }
    void TearDown() override
    {
        waitUntil(
            [&] {
                for (View *v : views)
                    if (v->isRendering() || v->isLoading() || v->isExporting())
                        return false;
                return true;
            },
            120000);
        qDeleteAll(views);
        views.clear();
        Memory::setBudget(-1);
    }
    View *addView(const QString &path)
    {
        View *view = new View(&host);
        tabs->addTab(view, QString::number(views.size()));
        views << view;
        view->setImagePath(path, false);
        view->setFixedDensiPts({{0.25, 0.5}});
        return view;
    }
    // What the first row of the view's Infos window shows (shown for it):
    // the point's position, its original, working and output L*a*b*; an
    // empty text for a field that is hidden.
    static QStringList infosRow(View *view)
    {
        auto *list = view->findChild<kVR_Tarvel_FixedDensiListWidget *>();
        if (!list)
            return {};
        list->show();
        runEventsFor(20);
        const auto *row = list->findChild<kVR_Tarvel_DensitometerWidget *>();
        QStringList texts;
        for (const char *name : {"stxPosX", "stxPosY", "stxOrgL", "stxOrgA", "stxOrgB", "stxWrkL",
                                 "stxWrkA", "stxWrkB", "stxOutL", "stxOutA", "stxOutB"}) {
            const auto *label = row ? row->findChild<QLabel *>(QLatin1String(name)) : nullptr;
            texts << (label && label->isVisibleTo(row) ? label->text() : QString());
        }
        list->hide();
        return texts;
    }
    static QString profileLabel(View *view)
    {
        const auto *label = view->findChild<QLabel *>(QStringLiteral("stxEmbeddedProfile"));
        return label ? label->text() : QString();
    }
    static QImage shown(View *view)
    {
        const auto *viewer = view->findChild<kVR_Tarvel_ImageViewer *>(QStringLiteral("lblImage"));
        const QPixmap pixmap = viewer ? viewer->pixmap(Qt::ReturnByValue) : QPixmap();
        return pixmap.isNull() ? QImage() : pixmap.toImage();
    }
    // The tab of an sRGB photo at path and a second tab, the first shown.
    void photoAndOther(const QString &path, View **view, View **second)
    {
        ASSERT_TRUE(writeRgb(path, 0, w, h, kVR_Color_builtinProfileData(SrgbBuiltin)));
        *view = addView(path);
        const QString otherPath = dir.filePath(QStringLiteral("other.tif"));
        ASSERT_TRUE(writeRgb(otherPath, 5, w, h, QByteArray()));
        *second = addView(otherPath);
        host.show();
        show(*view);
    }
    bool settledShown(View *view)
    {
        return waitUntil(
            [&] {
                return !view->isLoading() && !view->isRendering() && !view->isImageReleased()
                       && !view->resultImage().isNull() && !shown(view).isNull()
                       && !view->fixedPointReading(0).isEmpty();
            },
            120000);
    }
    void show(View *view)
    {
        tabs->setCurrentWidget(view);
        ASSERT_TRUE(settledShown(view));
        // Readings queued by the arrival have come in.
        runEventsFor(100);
    }
    // The pixels the shown view exports.
    QByteArray exportOf(View *view)
    {
        const QString target = dir.filePath(QStringLiteral("export%1.tif").arg(++exports));
        dialogs.saveAnswer = target;
        dialogs.informations.clear();
        view->findChild<QPushButton *>(QStringLiteral("pbnExport"))->click();
        if (!waitUntil([&] { return !view->isExporting() && !dialogs.informations.isEmpty(); },
                       120000))
            return QByteArray();
        Image exported;
        if (exported.load(target) != Image::loadDone)
            return QByteArray();
        const RawImage &p = exported.pixels;
        QByteArray bytes;
        for (std::uint32_t y = 0; y < p.height(); ++y)
            bytes.append(reinterpret_cast<const char *>(p.row8(y)),
                         int(std::size_t(p.width()) * p.channels() * p.bytesPerSample()));
        return bytes;
    }
    TabState stateOf(View *view)
    {
        TabState s;
        s.profile = view->embeddedProfile() ? view->embeddedProfile()->description() : QString();
        s.size = view->imageSize();
        s.factors = view->rgbFactor();
        s.original = labNumbers(view->originalLabList());
        s.mapped = labNumbers(view->mappedLabList());
        s.reading = view->fixedPointReading(0);
        s.proof = view->resultImage();
        auto *viewer = view->findChild<kVR_Tarvel_ImageViewer *>(QStringLiteral("lblImage"));
        s.seen = viewer->grab().toImage().convertToFormat(QImage::Format_RGB32);
        s.markerSeen = s.seen != shown(view).convertToFormat(QImage::Format_RGB32);
        s.exported = exportOf(view);
        return s;
    }
    static void expectSame(const TabState &a, const TabState &b)
    {
        EXPECT_EQ(a.profile, b.profile);
        EXPECT_EQ(a.size, b.size);
        EXPECT_EQ(a.factors, b.factors);
        EXPECT_EQ(a.original, b.original);
        EXPECT_EQ(a.mapped, b.mapped);
        EXPECT_EQ(a.reading, b.reading);
        EXPECT_EQ(a.proof, b.proof);
        EXPECT_TRUE(a.markerSeen);
        EXPECT_TRUE(b.markerSeen);
        EXPECT_EQ(a.seen, b.seen);
        EXPECT_FALSE(a.exported.isEmpty());
        EXPECT_EQ(a.exported, b.exported);
    }
    QTemporaryDir dir;
    view_test::Dialogs dialogs;
    view_test::Host host;
    QTabWidget *tabs = nullptr;
    QList<View *> views;
    int exports = 0;
};

// The modification time of the file set back to what it was.
struct KeptTime
{
    explicit KeptTime(const QString &path) : name(QFile::encodeName(path))
    {
        struct stat st;
        ok = ::stat(name.constData(), &st) == 0;
        times[0] = st.st_atim;
        times[1] = st.st_mtim;
    }
    bool restore() const { return ok && ::utimensat(AT_FDCWD, name.constData(), times, 0) == 0; }
    QByteArray name;
    struct timespec times[2];
    bool ok = false;
};

class ReloadedFileChanges : public ReloadedFiles, public ::testing::WithParamInterface<Change>
{
};

TEST_P(ReloadedFileChanges, AreTakenInAsOnArrival)
{
    const QByteArray srgb = kVR_Color_builtinProfileData(SrgbBuiltin);
    const QString path = dir.filePath(QStringLiteral("photo.tif"));
    ASSERT_TRUE(writeRgb(path, 0, w, h, srgb));
    View *view = addView(path);
    host.show();
    show(view);
    const TabState before = stateOf(view);
    ASSERT_FALSE(before.profile.isEmpty());
    ASSERT_FALSE(before.exported.isEmpty());
    const QString otherPath = dir.filePath(QStringLiteral("other.tif"));
    ASSERT_TRUE(writeRgb(otherPath, 5, w, h, QByteArray()));
    View *second = addView(otherPath);
    show(second);
    ASSERT_TRUE(waitUntil([&] { return view->isImageReleased(); }));

    GetParam().change(path);
    const int arrivals = host.imageLoaded;
    const int reloads = view->reloadsStarted();
    dialogs.warnings.clear();
    show(view);
    EXPECT_EQ(view->reloadsStarted(), reloads + 1);
    EXPECT_TRUE(dialogs.warnings.isEmpty()) << qPrintable(dialogs.warnings.join('\n'));
    const TabState after = stateOf(view);

    if (!GetParam().changed) {
        // The same file: only its pixels are read, and nothing is said.
        EXPECT_EQ(host.imageLoaded, arrivals);
        EXPECT_TRUE(view->fileStatus().isEmpty()) << qPrintable(view->fileStatus());
        expectSame(after, before);
        return;
    }
    // Told to the window as an arrival, and in the tab.
    EXPECT_EQ(host.imageLoaded, arrivals + 1);
    EXPECT_EQ(view->fileStatus(),
              QStringLiteral("The image file photo.tif has changed and was read again."));
    // Everything as a tab opened on the file as it is now has it.
    const QString copy = dir.filePath(QStringLiteral("copy.tif"));
    ASSERT_TRUE(QFile::copy(path, copy));
    View *fresh = addView(copy);
    show(fresh);
    EXPECT_TRUE(fresh->fileStatus().isEmpty());
    const TabState reference = stateOf(fresh);
    expectSame(after, reference);
    // ... which is not what the tab had before.
    EXPECT_NE(after.original, before.original);
    EXPECT_NE(after.reading, before.reading);
    EXPECT_NE(after.exported, before.exported);

    // Shown again after another release, the file is the one read: nothing
    // new arrives.
    show(second);
    ASSERT_TRUE(waitUntil([&] { return view->isImageReleased(); }));
    show(view);
    EXPECT_EQ(host.imageLoaded, arrivals + 2); // the fresh tab's arrival only
    EXPECT_TRUE(view->fileStatus().isEmpty()) << qPrintable(view->fileStatus());
    EXPECT_EQ(view->fixedPointReading(0), reference.reading);
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReloadedFileChanges,
    ::testing::Values(
        Change{"Unchanged", [](const QString &) {}, false},
        Change{"AnotherEmbeddedProfile",
               [](const QString &path) {
                   ASSERT_TRUE(writeRgb(path, 0, w, h,
                                        kVR_Color_builtinProfileData(AdobeRgbBuiltin)));
               },
               true},
        Change{"OtherPixelsOfTheSameSize",
               [](const QString &path) {
                   ASSERT_TRUE(
                       writeRgb(path, 1, w, h, kVR_Color_builtinProfileData(SrgbBuiltin)));
               },
               true},
        Change{"AnotherImage",
               [](const QString &path) {
                   // Replaced by another file of another size (a new inode).
                   const QString other = path + QStringLiteral(".new.tif");
                   ASSERT_TRUE(writeRgb(other, 2, w + 16, h - 8, QByteArray()));
                   ASSERT_TRUE(QFile::remove(path));
                   ASSERT_TRUE(QFile::rename(other, path));
               },
               true},
        Change{"OnlyTheContentInPlace",
               [](const QString &path) {
                   // Same inode, size and modification time: only the
                   // pixels tell.
                   const KeptTime kept(path);
                   const qint64 size = QFileInfo(path).size();
                   ASSERT_TRUE(
                       writeRgb(path, 3, w, h, kVR_Color_builtinProfileData(SrgbBuiltin)));
                   ASSERT_EQ(QFileInfo(path).size(), size);
                   ASSERT_TRUE(kept.restore());
               },
               true}),
    [](const ::testing::TestParamInfo<Change> &info) { return std::string(info.param.what); });

struct Loss
{
    const char *what;
    std::function<void(const QString &path)> lose;
    const char *status;
    // Brings the file back (kept: a copy of it as it was); whether it is
    // then the file the tab was read from.
    std::function<void(const QString &path, const QString &kept)> restore;
    bool sameFileBack;
};

void PrintTo(const Loss &l, std::ostream *os)
{
    *os << l.what;
}

class LostFiles : public ReloadedFiles, public ::testing::WithParamInterface<Loss>
{
};

TEST_P(LostFiles, AreToldInTheTabAtEachShowingWithoutAMessageBox)
{
    const QString path = dir.filePath(QStringLiteral("photo.tif"));
    ASSERT_TRUE(writeRgb(path, 0, w, h, kVR_Color_builtinProfileData(SrgbBuiltin)));
    const QString kept = dir.filePath(QStringLiteral("kept.tif"));
    ASSERT_TRUE(QFile::copy(path, kept));
    View *view = addView(path);
    const QString otherPath = dir.filePath(QStringLiteral("other.tif"));
    ASSERT_TRUE(writeRgb(otherPath, 5, w, h, QByteArray()));
    View *second = addView(otherPath);
    host.show();
    show(view);
    const QVector<double> reading = view->fixedPointReading(0);
    const QStringList row = infosRow(view);
    ASSERT_EQ(row.size(), 11);
    EXPECT_FALSE(row.at(0).isEmpty());
    EXPECT_FALSE(row.at(2).isEmpty());
    const QString profile = profileLabel(view);
    ASSERT_NE(view->embeddedProfile(), nullptr);
    EXPECT_EQ(profile, view->embeddedProfile()->description());
    EXPECT_FALSE(view->originalLabList().isEmpty());
    show(second);
    ASSERT_TRUE(waitUntil([&] { return view->isImageReleased(); }));

    GetParam().lose(path);
    dialogs.warnings.clear();
    for (int showing = 1; showing <= 3; ++showing) {
        SCOPED_TRACE(showing);
        const int reloads = view->reloadsStarted();
        tabs->setCurrentWidget(view);
        ASSERT_TRUE(waitUntil([&] { return !view->isLoading() && !view->fileStatus().isEmpty(); }));
        runEventsFor(100);
        EXPECT_EQ(view->reloadsStarted(), reloads + 1);
        EXPECT_TRUE(view->fileStatus().startsWith(QString::fromUtf8(GetParam().status)))
            << qPrintable(view->fileStatus());
        EXPECT_TRUE(view->fileStatus().contains(QStringLiteral("photo.tif")));
        EXPECT_TRUE(dialogs.warnings.isEmpty()) << qPrintable(dialogs.warnings.join('\n'));
        // Still without pixels, and nothing read from the file that was.
        EXPECT_TRUE(view->isImageReleased());
        EXPECT_TRUE(view->isFileLost());
        EXPECT_EQ(view->imageSize(), QSize(w, h));
        EXPECT_TRUE(view->fixedPointReading(0).isEmpty());
        EXPECT_EQ(infosRow(view).join(QString()), QString());
        EXPECT_EQ(view->embeddedProfile(), nullptr);
        EXPECT_EQ(profileLabel(view), QStringLiteral("<not read>"));
        EXPECT_TRUE(view->originalLabList().isEmpty());
        EXPECT_TRUE(view->mappedLabList().isEmpty());
        EXPECT_EQ(view->transferFunction()->curveCount(), 0);
        tabs->setCurrentWidget(second);
        runEventsFor(50);
    }

    // The file back: read again; the status line is empty when it is the
    // file the tab was read from, and says it changed otherwise.
    const int arrivals = host.imageLoaded;
    GetParam().restore(path, kept);
    show(view);
    if (GetParam().sameFileBack) {
        EXPECT_TRUE(view->fileStatus().isEmpty()) << qPrintable(view->fileStatus());
        EXPECT_EQ(host.imageLoaded, arrivals);
    } else {
        EXPECT_EQ(view->fileStatus(),
                  QStringLiteral("The image file photo.tif has changed and was read again."));
        EXPECT_EQ(host.imageLoaded, arrivals + 1);
    }
    EXPECT_FALSE(view->isFileLost());
    EXPECT_EQ(view->fixedPointReading(0), reading);
    EXPECT_EQ(infosRow(view), row);
    EXPECT_EQ(profileLabel(view), profile);
    EXPECT_FALSE(view->originalLabList().isEmpty());
    EXPECT_TRUE(dialogs.warnings.isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Files, LostFiles,
    ::testing::Values(
        Loss{"Removed",
             [](const QString &path) { ASSERT_TRUE(QFile::rename(path, path + ".away")); },
             "Cannot find image photo.tif: its file path does not exist.",
             [](const QString &path, const QString &) {
                 ASSERT_TRUE(QFile::rename(path + ".away", path));
             },
             true},
        Loss{"Damaged",
             [](const QString &path) {
                 QFile file(path);
                 ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                 file.write(QByteArray("II*\0garbage", 11));
             },
             "Cannot open image photo.tif!",
             [](const QString &path, const QString &kept) {
                 ASSERT_TRUE(QFile::remove(path));
                 ASSERT_TRUE(QFile::copy(kept, path));
             },
             false},
        Loss{"ReplacedByAnImageOfAnotherColourSpace",
             [](const QString &path) {
                 ASSERT_TRUE(view_test::writeImage(
                     path, w, h, 4, 8,
                     [](std::uint32_t x, std::uint32_t y, int c) { return sample(2, x, y, c); }));
             },
             "Cannot use image photo.tif in the current collection!",
             [](const QString &path, const QString &kept) {
                 ASSERT_TRUE(QFile::remove(path));
                 ASSERT_TRUE(QFile::copy(kept, path));
             },
             false}),
    [](const ::testing::TestParamInfo<Loss> &info) { return std::string(info.param.what); });

// A re-read that ends within a moment sends no progress (the window's bar and
// Cancel button would only flicker); one that lasts longer sends it from then
// on. What the view sends while it still has no pixels is the re-read's.
TEST_F(ReloadedFiles, AReReadSendsItsProgressOnlyOnceItLasts)
{
    const QString path = dir.filePath(QStringLiteral("photo.tif"));
    View *view = nullptr;
    View *second = nullptr;
    ASSERT_NO_FATAL_FAILURE(photoAndOther(path, &view, &second));
    struct DelayBack
    {
        ~DelayBack() { View::setReloadProgressDelay(500); }
    } delayBack;
    for (const int delay : {60000, 0}) {
        SCOPED_TRACE(delay);
        show(second);
        ASSERT_TRUE(waitUntil([&] { return view->isImageReleased(); }));
        View::setReloadProgressDelay(delay);
        QList<int> heard;
        const QMetaObject::Connection c =
            QObject::connect(view, &View::progress, view, [&heard, view](int percent) {
                if (view->isImageReleased())
                    heard << percent;
            });
        const int reloads = view->reloadsStarted();
        show(view);
        QObject::disconnect(c);
        EXPECT_EQ(view->reloadsStarted(), reloads + 1);
        if (delay > 0)
            EXPECT_TRUE(heard.isEmpty()) << heard.size();
        else
            EXPECT_TRUE(heard.contains(100)) << heard.size();
        EXPECT_EQ(view->progressPercent(), 0);
    }
}

// The rendering of a tab read again arrives in the place its viewer kept
// empty: the viewer alone is painted then, not the box round it nor the
// tab's pane under it a second time, and the window holds what a full
// repaint paints. (Readings that come in apart from the picture repaint
// their own places of the pane, beside the viewer.)
TEST_F(ReloadedFiles, TheArrivalOfAReReadPaintsTheViewerAlone)
{
    View *view = nullptr;
    View *second = nullptr;
    ASSERT_NO_FATAL_FAILURE(
        photoAndOther(dir.filePath(QStringLiteral("photo.tif")), &view, &second));
    show(second);
    ASSERT_TRUE(waitUntil([&] { return view->isImageReleased(); }));
    auto *box = view->findChild<QFrame *>(QStringLiteral("frmImage"));
    auto *viewer = view->findChild<kVR_Tarvel_ImageViewer *>(QStringLiteral("lblImage"));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(viewer, nullptr);
    tarvel_test::PaintCount boxPaints(box);
    tarvel_test::PaintCount panePaints(tabs);
    tarvel_test::PaintCount viewerPaints(viewer);
    show(view);
    // The switch painted the empty place, the arrival the picture.
    ASSERT_GE(viewerPaints.paints, 2);
    const auto under = [viewer](QWidget *widget) {
        return QRect(viewer->mapTo(widget, QPoint(0, 0)), viewer->size());
    };
    EXPECT_EQ(boxPaints.paintsInto(under(box)), 1);
    EXPECT_EQ(panePaints.paintsInto(under(tabs)), 1);
    const QImage arrived = tarvel_test::storedPixels(&host);
    ASSERT_FALSE(arrived.isNull());
    // The full repaint paints the box's inside under the viewer as well.
    viewer->setAttribute(Qt::WA_OpaquePaintEvent, false);
    host.repaint();
    EXPECT_EQ(arrived, tarvel_test::storedPixels(&host));
}

// The status line in English and German, for a file that changed and one
// that is gone, and the profile label of the tab whose file is gone (and
// pictures of the tab and its Infos window when TARVEL_SCREENSHOT_DIR is
// set).
TEST_F(ReloadedFiles, TheStatusLineSpeaksTheUsersLanguage)
{
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    const QString path = dir.filePath(QStringLiteral("photo.tif"));
    View *view = nullptr;
    View *second = nullptr;
    ASSERT_NO_FATAL_FAILURE(photoAndOther(path, &view, &second));
    const struct
    {
        const char *language;
        const char *changed;
        const char *missing;
        const char *notRead;
    } cases[] = {
        {"en", "The image file photo.tif has changed and was read again.",
         "Cannot find image photo.tif: its file path does not exist.", "<not read>"},
        {"de", "Die Bilddatei photo.tif hat sich geändert und wurde neu eingelesen.",
         "Bild photo.tif nicht gefunden: Sein Dateipfad existiert nicht.", "<nicht gelesen>"},
    };
    int seed = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.language);
        QTranslator translator;
        if (QLatin1String(c.language) == QLatin1String("de")) {
            ASSERT_TRUE(translator.load(QStringLiteral(TARVEL_RESOURCES_DIR "/tarvel_de")));
            QCoreApplication::installTranslator(&translator);
        }
        show(second);
        ASSERT_TRUE(waitUntil([&] { return view->isImageReleased(); }));
        ASSERT_TRUE(writeRgb(path, ++seed, w, h, kVR_Color_builtinProfileData(SrgbBuiltin)));
        show(view);
        EXPECT_EQ(view->fileStatus(), QString::fromUtf8(c.changed));
        if (!folder.isEmpty())
            EXPECT_TRUE(host.grab().save(
                folder + QStringLiteral("/view_file_changed_%1.png").arg(QLatin1String(c.language))));

        show(second);
        ASSERT_TRUE(waitUntil([&] { return view->isImageReleased(); }));
        ASSERT_TRUE(QFile::rename(path, path + ".away"));
        const int reloads = view->reloadsStarted();
        tabs->setCurrentWidget(view);
        // The read that finds the file gone has ended.
        ASSERT_TRUE(waitUntil([&] { return view->reloadsStarted() > reloads && !view->isLoading(); }));
        runEventsFor(50);
        EXPECT_EQ(view->fileStatus(), QString::fromUtf8(c.missing));
        EXPECT_EQ(profileLabel(view), QString::fromUtf8(c.notRead));
        if (!folder.isEmpty()) {
            EXPECT_TRUE(host.grab().save(
                folder + QStringLiteral("/view_file_missing_%1.png").arg(QLatin1String(c.language))));
            auto *infos = view->findChild<kVR_Tarvel_FixedDensiListWidget *>();
            ASSERT_NE(infos, nullptr);
            infos->show();
            runEventsFor(50);
            EXPECT_TRUE(infos->grab().save(
                folder + QStringLiteral("/infos_file_missing_%1.png").arg(QLatin1String(c.language))));
            infos->hide();
        }
        ASSERT_TRUE(QFile::rename(path + ".away", path));
        show(second);
        show(view);
        EXPECT_TRUE(view->fileStatus().isEmpty());
        QCoreApplication::removeTranslator(&translator);
    }
    EXPECT_TRUE(dialogs.warnings.isEmpty());
}

} // namespace
