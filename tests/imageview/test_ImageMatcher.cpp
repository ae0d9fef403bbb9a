#include "ImageMatcherTestSupport.h"

#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_DensitometerWidget.h"
#include "imageview/kVR_Tarvel_FixedDensiListWidget.h"
#include "imageview/kVR_Tarvel_LoadImageWorker.h"
#include "imageview/kVR_Tarvel_ProfilingApplication.h"
#include "imageview/kVR_Tarvel_ViewGeometry.h"

#include "app/core/kVR_Tarvel_AccessLimiter.h"
#include "app/core/kVR_Tarvel_RawGate.h"
#include "common/Watchdog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "imagefiles/Image.h"
#include "imagefiles/SpecialFixtures.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QDropEvent>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tarvel_test::waitUntil;
using View = kVR_Tarvel_ImageMatcher;

// Indices of built-in profiles.
constexpr int AdobeRgbBuiltin = 2;
constexpr int SrgbBuiltin = 3;

// Runs the event loop for at least ms milliseconds, and once more after
// them: every timer due by then has fired, however late the loop got its
// turns.
void spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the event loop for at least ms milliseconds, so that a load, render
// or export timer the view armed meanwhile has fired, then until the
// view's workers have ended: what it would have done of its own accord has
// then been done and reported.
::testing::AssertionResult settle(const kVR_Tarvel_ImageMatcher &v, int ms = 250)
{
    spin(ms);
    if (!tarvel_test::waitUntil([&] { return !v.isLoading() && !v.isRendering() && !v.isExporting(); }))
        return ::testing::AssertionFailure() << "the view's workers did not end";
    spin(0);
    return ::testing::AssertionSuccess();
}

int threadCount()
{
    return int(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

class ImageMatcherTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        view_test::setUpSettings();
        // Qt starts some threads of its own the first time a window is shown
        // (the X connection's reader, D-Bus): those are part of the baseline.
        {
            View warmUp;
            warmUp.show();
            spin(50);
        }
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        baselineThreads = threadCount();
    }
    void TearDown() override
    {
        EXPECT_EQ(rawGateLimiter()->count(), 0);
        // Every worker and its thread have gone.
        EXPECT_TRUE(waitUntil([&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return threadCount() <= baselineThreads;
        })) << threadCount() << " threads, " << baselineThreads << " before";
    }
    QString file(const QString &name) const { return dir.filePath(name); }
    // A grey 8-bit RGB TIFF of that size.
    QString rgbImage(const QString &name, int w, int h)
    {
        const QString path = file(name);
        EXPECT_TRUE(view_test::writeImage(path, w, h, 3, 8,
                                          [](std::uint32_t x, std::uint32_t y, int) {
                                              return (x * 7 + y * 3) & 0xFF;
                                          }));
        return path;
    }
    static bool hasImage(const View &v) { return !v.imageSize().isEmpty(); }
    // Opens the file in the view and gives the message its load ends with.
    QString messageOfOpening(View &v, const char *name)
    {
        dialogs.warnings.clear();
        v.setImagePath(file(QString::fromLatin1(name)), true);
        if (!waitUntil([&] { return !dialogs.warnings.isEmpty() && !v.isLoading(); }))
            return QString();
        return dialogs.warnings.last();
    }
    // An RGB TIFF whose channels lie in separate planes.
    void writePlanarTiff()
    {
        fixtures::TiffLayout planar;
        planar.planar = true;
        planar.width = 10;
        planar.height = 6;
        ASSERT_TRUE(fixtures::writeTiff(file("planar.tif"), planar));
    }
    // TIFFs whose directory is read but whose data are damaged: a strip that
    // lies beyond the end of the file, and
    // LZW-coded data that is garbage; and a file named as a GIF.
    void writeDamagedTiffsAndAGif()
    {
        fixtures::TiffLayout plain;
        plain.width = 10;
        plain.height = 6;
        ASSERT_TRUE(fixtures::writeTiff(file("whole.tif"), plain));
        const QByteArray whole = fixtures::readFile(file("whole.tif"));
        QByteArray beyond = whole;
        ASSERT_TRUE(fixtures::patchTiffEntry(beyond, TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, 0x7FFFFFF0u));
        ASSERT_TRUE(fixtures::writeFile(file("strip beyond.tif"), beyond));
        fixtures::TiffLayout lzw = plain;
        lzw.compression = COMPRESSION_LZW;
        ASSERT_TRUE(fixtures::writeTiff(file("lzw.tif"), lzw));
        QByteArray garbage = fixtures::readFile(file("lzw.tif"));
        const int at = fixtures::tiffEntryOffset(garbage, TIFFTAG_STRIPOFFSETS);
        ASSERT_GT(at, 0);
        const int strip = int(uchar(garbage[at])) | (int(uchar(garbage[at + 1])) << 8);
        for (int i = strip; i < strip + 16 && i < garbage.size(); ++i)
            garbage[i] = char(0xFF);
        ASSERT_TRUE(fixtures::writeFile(file("lzw garbage.tif"), garbage));
        // A whole GIF of one white pixel.
        static const unsigned char gif[35] = {
            0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x01, 0x00, 0x01, 0x00, 0x80, 0x00,
            0x00, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00,
            0x01, 0x00, 0x01, 0x00, 0x00, 0x02, 0x02, 0x44, 0x01, 0x00, 0x3B};
        ASSERT_TRUE(fixtures::writeFile(file("picture.gif"),
                                        QByteArray(reinterpret_cast<const char *>(gif), 35)));
    }
    // A grey JPEG and one cut inside its profile segment.
    void writeRefusedJpegs()
    {
        fixtures::JpegSpec grey;
        grey.components = 1;
        ASSERT_TRUE(fixtures::writeFile(file("grey.jpg"), fixtures::encodeJpeg(grey)));
        ASSERT_TRUE(fixtures::writeFile(file("cut60.jpg"), fixtures::jpegCutInItsProfile(60)));
    }

    QTemporaryDir dir;
    view_test::Dialogs dialogs;
    int baselineThreads = 0;
};

QLineEdit *field(View &v, const char *name)
{
    return v.findChild<QLineEdit *>(QString::fromLatin1(name));
}

QPushButton *button(View &v, const char *name)
{
    return v.findChild<QPushButton *>(QString::fromLatin1(name));
}

TEST_F(ImageMatcherTest, FormHasItsObjectNamesAndStartsEmpty)
{
    View v;
    EXPECT_EQ(v.objectName(), QStringLiteral("kVR_Tarvel_ImageMatcher"));
    for (const char *name : {"lblImagePath", "lblProfileInfo", "stxEmbeddedProfile", "stxColorTemp",
                             "stxIlluminant", "frmImage", "lblImage"})
        EXPECT_NE(v.findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    for (const char *name : {"pbnImagePath", "pbnCreateProfile", "pbnZoomFull", "pbnZoomOut",
                             "pbnZoomIn", "pbnZoom100", "pbnExport"})
        EXPECT_NE(button(v, name), nullptr) << name;
    EXPECT_NE(field(v, "ledImagePath"), nullptr);
    ASSERT_NE(field(v, "ledZoomPercent"), nullptr);
    // Without an image: no zoom, disabled zoom controls, empty zoom text.
    EXPECT_EQ(v.zoomFactor(), 0.0);
    EXPECT_FALSE(button(v, "pbnZoomIn")->isEnabled());
    EXPECT_FALSE(field(v, "ledZoomPercent")->isEnabled());
    EXPECT_TRUE(field(v, "ledZoomPercent")->text().isEmpty());
    EXPECT_FALSE(button(v, "pbnCreateProfile")->isEnabled());
    EXPECT_EQ(v.rgbFactor(), QVector<double>({1.0, 1.0, 1.0}));
}

TEST_F(ImageMatcherTest, SetImagePathStoresTheFlagAndRefusesTheSamePath)
{
    View v;
    EXPECT_TRUE(v.setImagePath(file("a.tif"), true));
    EXPECT_TRUE(v.isNewImage());
    EXPECT_EQ(field(v, "ledImagePath")->text(), file("a.tif"));
    EXPECT_TRUE(button(v, "pbnCreateProfile")->isEnabled());
    // The same path again: false, but the flag takes the new value.
    EXPECT_FALSE(v.setImagePath(file("a.tif"), false));
    EXPECT_FALSE(v.isNewImage());
    // An empty path clears the field and disables Create Profile.
    EXPECT_TRUE(v.setImagePath(QString(), true));
    EXPECT_TRUE(field(v, "ledImagePath")->text().isEmpty());
    EXPECT_FALSE(button(v, "pbnCreateProfile")->isEnabled());
    ASSERT_TRUE(settle(v));
    EXPECT_EQ(v.loadsStarted(), 0);
}

TEST_F(ImageMatcherTest, ThreePathChangesStartOneLoadForTheLastPath)
{
    const QString a = rgbImage("a.tif", 10, 10);
    const QString b = rgbImage("b.tif", 20, 10);
    const QString c = rgbImage("c.tif", 30, 12);
    View v;
    v.setImagePath(a, true);
    v.setImagePath(b, true);
    v.setImagePath(c, true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    EXPECT_EQ(v.loadsStarted(), 1);
    EXPECT_EQ(v.imageSize(), QSize(30, 12));
    EXPECT_EQ(v.imageColorSpace(), 0x52474220u);
    EXPECT_EQ(v.imageChannels(), 3);
    EXPECT_TRUE(v.zoomToFit());
    EXPECT_GT(v.zoomFactor(), 0.0);
    EXPECT_TRUE(dialogs.warnings.isEmpty()) << qPrintable(dialogs.warnings.join('\n'));
}

TEST_F(ImageMatcherTest, MissingFileWarnsAndKeepsTheImage)
{
    const QString a = rgbImage("a.tif", 10, 10);
    View v;
    v.setImagePath(a, true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    v.setImagePath(file("missing.tif"), true);
    ASSERT_TRUE(waitUntil([&] { return !dialogs.warnings.isEmpty(); }));
    EXPECT_TRUE(dialogs.warnings.first().contains(QStringLiteral("missing.tif")));
    EXPECT_EQ(v.imageSize(), QSize(10, 10));
    // A file that does not load: "Cannot open", and the image stays.
    ASSERT_TRUE(fixtures::writeFile(file("broken.tif"), QByteArray("II*\0garbage", 11)));
    v.setImagePath(file("broken.tif"), true);
    ASSERT_TRUE(waitUntil([&] { return dialogs.warnings.size() == 2 && !v.isLoading(); }));
    EXPECT_TRUE(dialogs.warnings.last().startsWith(QStringLiteral("Cannot open image broken.tif")));
    EXPECT_EQ(v.imageSize(), QSize(10, 10));
}

TEST_F(ImageMatcherTest, TheMessageOfAFailedLoadNamesWhy)
{
    // What the readers know of a failure reaches the user's message.
    fixtures::TiffLayout tiled;
    tiled.tiled = true;
    tiled.width = 20;
    tiled.height = 20;
    ASSERT_TRUE(fixtures::writeTiff(file("tiled.tif"), tiled));
    ASSERT_TRUE(QDir().mkdir(file("folder.tif")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file("pipe.tif")).constData(), 0600), 0);
    ASSERT_TRUE(fixtures::writeFile(file("garbage.tif"), QByteArray("II*\0garbage", 11)));
    writeRefusedJpegs();
    writePlanarTiff();
    writeDamagedTiffsAndAGif();
    // No suffix: a camera raw file that the decoder does not take.
    ASSERT_TRUE(fixtures::writeFile(file("noDot"), QByteArray(64, 'x')));
    const struct
    {
        const char *name;
        const char *reason; // null: the message without a reason
    } cases[] = {
        {"tiled.tif", "stored in tiles"},
        {"planar.tif", "The image stores its channels in separate planes; only TIFF images that "
                       "store them together can be opened."},
        {"folder.tif", "not a regular file"},
        {"pipe.tif", "not a regular file"},
        {"garbage.tif", "damaged"},
        {"grey.jpg", "Grey images cannot be opened."},
        {"cut60.jpg", "The file's data are damaged."},
        {"strip beyond.tif", "The file's data are damaged."},
        {"lzw garbage.tif", "The file's data are damaged."},
        {"picture.gif", "Files named *.gif are read as camera raw files, and this one is no camera "
                        "raw file the program can decode."},
        {"noDot", nullptr},
    };
    View v;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString shown = messageOfOpening(v, c.name);
        EXPECT_TRUE(shown.startsWith(QStringLiteral("Cannot open image ") + c.name)) << qPrintable(shown);
        if (c.reason)
            EXPECT_TRUE(shown.contains(QLatin1String(c.reason))) << qPrintable(shown);
        else
            EXPECT_FALSE(shown.contains(QLatin1Char('('))) << qPrintable(shown);
    }
}

// The reasons of a refused JPEG, TIFF and GIF in German.
TEST_F(ImageMatcherTest, AJpegsReasonIsGivenInGerman)
{
    QTranslator translator;
    ASSERT_TRUE(translator.load(QStringLiteral(TARVEL_RESOURCES_DIR "/tarvel_de")));
    QApplication::installTranslator(&translator);
    writeRefusedJpegs();
    writePlanarTiff();
    writeDamagedTiffsAndAGif();
    const struct
    {
        const char *name;
        const char *reason;
    } cases[] = {
        {"grey.jpg", "Graustufenbilder können nicht geöffnet werden."},
        {"planar.tif", "Das Bild speichert seine Kanäle in getrennten Ebenen; nur TIFF-Bilder, die "
                       "sie zusammen speichern, können geöffnet werden."},
        {"cut60.jpg", "Die Daten der Datei sind beschädigt."},
        {"strip beyond.tif", "Die Daten der Datei sind beschädigt."},
        {"picture.gif", "Dateien mit der Endung .gif werden als Kamera-Rohdateien gelesen, und "
                        "diese ist keine Kamera-Rohdatei, die das Programm entwickeln kann."},
    };
    {
        View v;
        for (const auto &c : cases) {
            SCOPED_TRACE(c.name);
            const QString shown = messageOfOpening(v, c.name);
            EXPECT_TRUE(shown.contains(QLatin1String(c.name))) << qPrintable(shown);
            EXPECT_TRUE(shown.contains(QString::fromUtf8(c.reason))) << qPrintable(shown);
        }
    }
    QApplication::removeTranslator(&translator);
}

// A JPEG whose first segment is Adobe's (as a file stored as RGB has it) is
// seen through the profile it embeds: its Lab samples are what lcms2 makes
// of its pixel through that profile, far from what the default profile
// gives.
TEST_F(ImageMatcherTest, AJpegIsSeenThroughTheProfileItEmbedsWhateverSegmentComesFirst)
{
    fixtures::JpegSpec spec;
    spec.width = 32;
    spec.height = 16;
    spec.flat = true;
    spec.rgbColorSpace = true;
    const QByteArray own = kVR_Color_builtinProfileData(AdobeRgbBuiltin);
    const QByteArray jpeg = fixtures::jpegInserting(fixtures::encodeJpeg(spec),
                                                    fixtures::iccChunkSegment(1, 1, own));
    ASSERT_EQ(uchar(jpeg[3]), 0xEE) << "the Adobe segment comes first";
    const QString path = file("adobe-first.jpg");
    ASSERT_TRUE(fixtures::writeFile(path, jpeg));
    Image loaded;
    ASSERT_EQ(loaded.load(path), Image::loadDone);
    const std::uint8_t *pixel = loaded.pixels.row8(0);

    view_test::Host host;
    View v(&host);
    v.setImagePath(path, true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    ASSERT_NE(v.embeddedProfile(), nullptr);
    const QList<kVR_ColorimetryIF::LabColor> labs = v.originalLabList();
    ASSERT_EQ(labs.size(), 32 * 16);

    auto labThrough = [&](const QByteArray &profile) {
        cmsHPROFILE from = cmsOpenProfileFromMem(profile.constData(), cmsUInt32Number(profile.size()));
        cmsHPROFILE lab = cmsCreateLab4Profile(nullptr);
        cmsHTRANSFORM t = cmsCreateTransform(from, TYPE_RGB_8, lab, TYPE_Lab_DBL,
                                             INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOOPTIMIZE);
        cmsCIELab result{0, 0, 0};
        cmsDoTransform(t, pixel, &result, 1);
        cmsDeleteTransform(t);
        cmsCloseProfile(lab);
        cmsCloseProfile(from);
        return result;
    };
    const cmsCIELab want = labThrough(own);
    const cmsCIELab byDefault = labThrough(kVR_Color_builtinProfileData(SrgbBuiltin));
    EXPECT_GT(cmsDeltaE(&want, &byDefault), 5.0) << "the profiles must tell apart";
    for (const kVR_ColorimetryIF::LabColor &seen : {labs.first(), labs.last()}) {
        const cmsCIELab got{seen.L, seen.a, seen.b};
        EXPECT_LT(cmsDeltaE(&got, &want), 1.0)
            << got.L << " " << got.a << " " << got.b << " against " << want.L << " " << want.a
            << " " << want.b;
    }
}

TEST_F(ImageMatcherTest, ARefusedSecondImageLeavesTheFirst)
{
    view_test::Host host;
    const QString rgb = rgbImage("rgb.tif", 16, 8);
    const QString cmyk = file("cmyk.tif");
    ASSERT_TRUE(view_test::writeImage(cmyk, 12, 12, 4, 8,
                                      [](std::uint32_t, std::uint32_t, int c) { return 40u * c; }));
    View v(&host);
    v.setImagePath(rgb, true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    EXPECT_EQ(host.imageLoaded, 1);
    const QList<kVR_ColorimetryIF::LabColor> labs = v.originalLabList();
    EXPECT_EQ(labs.size(), 16 * 8);

    v.setImagePath(cmyk, true);
    ASSERT_TRUE(waitUntil([&] { return !dialogs.warnings.isEmpty() && !v.isLoading(); }));
    EXPECT_TRUE(dialogs.warnings.first().startsWith(
        QStringLiteral("Cannot use image cmyk.tif in the current collection!")));
    EXPECT_EQ(host.checks, 2);
    EXPECT_EQ(host.imageLoaded, 1);
    EXPECT_EQ(v.imageSize(), QSize(16, 8));
    EXPECT_EQ(v.imageColorSpace(), 0x52474220u);
    EXPECT_EQ(v.imageChannels(), 3);
    EXPECT_EQ(v.originalLabList().size(), labs.size());
    // The refused load leaves the view idle: progress 0, not the load's 100.
    ASSERT_TRUE(waitUntil([&] { return !host.progress.isEmpty() && host.progress.last() == 0; }));
    EXPECT_EQ(v.progressPercent(), 0);
}

// A file without a suffix replaced between its load and the arrival of its
// image is taken for what the load read: a TIFF replaced by other data, and
// other data (which the raw conversions' cache answers for) replaced by a
// TIFF. The arrival opens nothing at the path: it may lead to another file
// by now, or to a disk that does not answer.
TEST_F(ImageMatcherTest, AFileReplacedAfterItsLoadIsTakenForWhatWasRead)
{
    const QString tiff = rgbImage(QStringLiteral("tiff.tif"), 12, 8);
    QByteArray tiffBytes;
    {
        QFile in(tiff);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        tiffBytes = in.readAll();
    }
    const QByteArray otherBytes("data of a camera, of none of the kinds told by their first bytes");
    {
        RawImage converted(12, 8, 3, 8, "Cam", "Model", 12, 8);
        for (std::uint64_t i = 0; i < converted.bytesPerRow() * 8; ++i)
            converted.row8(0)[i] = std::uint8_t(i * 5);
        ASSERT_TRUE(fixtures::writeRawCacheEntry(otherBytes, converted.toByteArray()));
    }
    const auto writeOver = [](const QString &path, const QByteArray &bytes) {
        QFile out(path + QStringLiteral(".new"));
        return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() &&
               out.flush() && ::rename(QFile::encodeName(out.fileName()).constData(),
                                       QFile::encodeName(path).constData()) == 0;
    };
    const struct
    {
        const char *name;
        QByteArray read;
        QByteArray replacement;
        bool raw;
    } cases[] = {
        {"scan", tiffBytes, otherBytes, false},
        {"capture", otherBytes, tiffBytes, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = file(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeOver(path, c.read));

        // The load stops once its pixels are decoded.
        view_test::HeldLoad held;
        view_test::Host host;
        host.lastRaw = !c.raw;
        View v(&host);
        v.setImagePath(path, true);
        ASSERT_TRUE(waitUntil([&] { return held.stopped(); }));
        ASSERT_TRUE(writeOver(path, c.replacement));
        held.resume();
        // The load ends; its image waits in the GUI thread's queue, which
        // does not run meanwhile.
        for (int waited = 0; kVR_Tarvel_LoadImageWorker::loadsRunningInPool() > 0; waited += 2) {
            ASSERT_LT(waited, tarvel_test::watchdogMs) << "the load did not end";
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        const std::shared_ptr<void> closeWatch(nullptr, [watch](void *) { ::close(watch); });
        ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(path).constData(), IN_OPEN), 0);

        ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
        ASSERT_TRUE(settle(v));
        EXPECT_EQ(host.checks, 1);
        EXPECT_EQ(host.lastRaw, c.raw);
        EXPECT_EQ(v.imageSize(), QSize(12, 8));
        int opens = 0;
        alignas(struct inotify_event) char events[4096];
        for (ssize_t got; (got = ::read(watch, events, sizeof events)) > 0;)
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(events + at);
                opens += (event->mask & IN_OPEN) ? 1 : 0;
                at += ssize_t(sizeof(struct inotify_event) + event->len);
            }
        EXPECT_EQ(opens, 0);
    }
}

TEST_F(ImageMatcherTest, SixteenBitSrgbGreysArriveNeutral)
{
    const QString path = file("greys16.tif");
    ASSERT_TRUE(view_test::writeImage(
        path, 40, 20, 3, 16, [](std::uint32_t x, std::uint32_t, int) { return x * 1600u; },
        kVR_Color_builtinProfileData(3)));
    view_test::Host host;
    View v(&host);
    v.setImagePath(path, true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    ASSERT_NE(v.embeddedProfile(), nullptr);
    EXPECT_TRUE(host.lastEmbedded);
    EXPECT_FALSE(host.lastRaw);
    // Grey-world white balance of greys changes nothing.
    for (double f : v.rgbFactor())
        EXPECT_NEAR(f, 1.0, 1e-3);
    const QList<kVR_ColorimetryIF::LabColor> labs = v.originalLabList();
    ASSERT_EQ(labs.size(), 40 * 20);
    for (const kVR_ColorimetryIF::LabColor &lab : labs) {
        EXPECT_NEAR(lab.a, 0.0, 0.5);
        EXPECT_NEAR(lab.b, 0.0, 0.5);
    }
    EXPECT_LT(labs.first().L, 1.0);
    EXPECT_GT(labs.last().L, 95.0);
    EXPECT_EQ(v.mappedLabList().size(), labs.size());
}

TEST_F(ImageMatcherTest, ASpectralCubeOfHalfReflectanceReadsItsLightness)
{
    // 31 bands from 400 to 700 nm, every reflectance 0.5.
    fixtures::EnviLayout layout;
    layout.samples = 6;
    layout.lines = 4;
    layout.dataType = 4;
    for (int b = 0; b < 31; ++b)
        layout.wavelengths.push_back(400.0 + 10.0 * b);
    layout.value = [](int, int, int) { return 0.5; };
    ASSERT_TRUE(fixtures::writeEnvi(file("cube"), layout));
    view_test::Host host;
    host.recipe.setImageType(7);
    host.recipe.setImageIlluminant(1); // D50
    View v(&host);
    v.setImageParameter(host.recipe, false);
    v.setImagePath(file("cube.hdr"), true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    EXPECT_EQ(v.imageColorSpace(), 0x4E414D45u); // 'NAME'
    EXPECT_EQ(v.imageChannels(), 31);
    EXPECT_EQ(host.channels, 31);
    EXPECT_FALSE(host.lastRaw); // ENVI headers are no camera raw files
    const QList<kVR_ColorimetryIF::LabColor> labs = v.originalLabList();
    ASSERT_EQ(labs.size(), 6 * 4);
    for (const kVR_ColorimetryIF::LabColor &lab : labs) {
        EXPECT_NEAR(lab.L, 76.07, 0.05);
        EXPECT_NEAR(lab.a, 0.0, 0.5);
        EXPECT_NEAR(lab.b, 0.0, 0.5);
    }
}

TEST_F(ImageMatcherTest, APathChangeWhileALoadWaitsAtTheGateStartsAfterTheOldWorkerEnds)
{
    ASSERT_TRUE(fixtures::writeFile(file("photo.cr2"), QByteArray(1024, 'r')));
    const QString tif = rgbImage("next.tif", 9, 9);
    acquireRawGate();
    View v;
    v.setImagePath(file("photo.cr2"), true);
    ASSERT_TRUE(waitUntil([] { return rawGateWaiting() == 1; }));
    v.setImagePath(tif, true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    EXPECT_EQ(v.loadsStarted(), 2);
    EXPECT_EQ(v.imageSize(), QSize(9, 9));
    EXPECT_EQ(rawGateWaiting(), 0);
    releaseRawGate();
    EXPECT_TRUE(dialogs.warnings.isEmpty()) << qPrintable(dialogs.warnings.join('\n'));
}

TEST_F(ImageMatcherTest, DestroyingAViewWhileItsLoadWaitsAtTheGateIsSafe)
{
    ASSERT_TRUE(fixtures::writeFile(file("photo.nef"), QByteArray(1024, 'r')));
    acquireRawGate();
    {
        view_test::Host host;
        auto v = std::make_unique<View>(&host);
        v->setImagePath(file("photo.nef"), true);
        ASSERT_TRUE(waitUntil([] { return rawGateWaiting() == 1; }));
        v.reset();
    }
    // The waiting load gives up without taking the place...
    ASSERT_TRUE(waitUntil([] { return rawGateWaiting() == 0; }));
    releaseRawGate();
    // ...and its thread ends (TearDown checks the count).
}

TEST_F(ImageMatcherTest, DestroyingAViewWhoseLoadRunsIsSafe)
{
    const QString big = file("big.tif");
    ASSERT_TRUE(view_test::writeImage(big, 1200, 900, 3, 16,
                                      [](std::uint32_t x, std::uint32_t y, int c) {
                                          return (x * 31 + y * 17 + c) & 0xFFFF;
                                      }));
    for (int delay : {0, 1, 5, 20}) {
        SCOPED_TRACE(delay);
        view_test::Host host;
        auto v = std::make_unique<View>(&host);
        v->setImagePath(big, true);
        spin(100 + delay);
        v.reset();
        spin(5);
    }
}

// A view that is a window of its own, destroyed while one of its fields has
// the focus: the field finishes its editing as it goes, after the view's own
// part is gone.
TEST_F(ImageMatcherTest, DestroyingAWindowWhoseFieldHasTheFocusIsSafe)
{
    for (const char *name : {"ledImagePath", "ledZoomPercent"}) {
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(name);
            view_test::Host host;
            auto v = std::make_unique<View>(&host);
            v->show();
            v->activateWindow();
            QLineEdit *edit = field(*v, name);
            ASSERT_NE(edit, nullptr);
            edit->setEnabled(true);
            edit->setFocus();
            edit->setText(QStringLiteral("25"));
            spin(10);
            v.reset();
            spin(5);
        }
    }
}

TEST_F(ImageMatcherTest, SignalsReachTheHostOnceAndSetCollectionWindowMovesThem)
{
    view_test::Host first;
    view_test::Host second;
    View v(&first);
    v.resize(400, 300);
    v.show();
    const QString path = rgbImage("a.tif", 8, 8);
    v.setImagePath(path, true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    EXPECT_EQ(first.imageLoaded, 1);
    QMetaObject::invokeMethod(&v, "catchMousePosImageViewer", Q_ARG(QPoint, QPoint(0, 0)));
    EXPECT_EQ(first.imagePixel, 1);
    EXPECT_EQ(first.lastSender, &v);
    EXPECT_EQ(first.lastPixel.size(), 3);

    v.setCollectionWindow(&second);
    QMetaObject::invokeMethod(&v, "catchMousePosImageViewer", Q_ARG(QPoint, QPoint(0, 0)));
    EXPECT_EQ(first.imagePixel, 1);
    EXPECT_EQ(second.imagePixel, 1);
    v.setCollectionWindow(nullptr);
    QMetaObject::invokeMethod(&v, "catchMousePosImageViewer", Q_ARG(QPoint, QPoint(0, 0)));
    EXPECT_EQ(second.imagePixel, 1);
    // The result path: a null result arms the render timer and reaches the host.
    v.setCollectionWindow(&first);
    v.setResultImage(QImage(), QImage());
    EXPECT_EQ(first.resultChanged, 1);
    // Hovering outside the image emits an empty value.
    QMetaObject::invokeMethod(&v, "catchMousePosImageViewer", Q_ARG(QPoint, QPoint(-500, -500)));
    EXPECT_TRUE(first.lastPixel.isEmpty());
}

TEST_F(ImageMatcherTest, ZoomControlsAndTexts)
{
    const QString path = rgbImage("wide.tif", 400, 300);
    View v;
    v.resize(1000, 750);
    v.show();
    v.setImagePath(path, true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    const double fit = v.zoomFactor();
    EXPECT_GT(fit, 0.01);
    EXPECT_TRUE(button(v, "pbnZoomIn")->isEnabled());

    QLineEdit *percent = field(v, "ledZoomPercent");
    // Texts that are no finite number are refused; the zoom stays.
    for (const char *text : {"nan", "inf %", "-inf", "abc", ""}) {
        percent->setText(QString::fromLatin1(text));
        QMetaObject::invokeMethod(&v, "catchEditedZoomPercent");
        EXPECT_EQ(v.zoomFactor(), fit) << text;
    }
    EXPECT_FALSE(v.setZoomFactor(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(v.zoomFactor(), fit);

    percent->setText(QStringLiteral("150%%  "));
    QMetaObject::invokeMethod(&v, "catchEditedZoomPercent");
    EXPECT_DOUBLE_EQ(v.zoomFactor(), 1.5);
    EXPECT_EQ(percent->text(), QStringLiteral("150 %"));

    button(v, "pbnZoomIn")->click();
    EXPECT_DOUBLE_EQ(v.zoomFactor(), 2.0);
    EXPECT_FALSE(v.zoomToFit());
    button(v, "pbnZoomOut")->click();
    EXPECT_DOUBLE_EQ(v.zoomFactor(), 1.0);
    EXPECT_FALSE(v.setZoomTo100Percent());
    EXPECT_TRUE(v.setZoomFactor(100.0));
    EXPECT_DOUBLE_EQ(v.zoomFactor(), 8.0);
    EXPECT_FALSE(button(v, "pbnZoomIn")->isEnabled());
    // The crop never exceeds the frame; the visible rectangle lies inside
    // the image.
    const QRectF rect = v.visibleRect();
    EXPECT_GE(rect.left(), 0.0);
    EXPECT_GE(rect.top(), 0.0);
    EXPECT_LE(rect.right(), 400.0 + 1e-9);
    EXPECT_LE(rect.bottom(), 300.0 + 1e-9);
    // A pan far to the right is held at the border.
    QMetaObject::invokeMethod(&v, "catchTrackedImageViewer", Q_ARG(QPoint, QPoint(-100000, 0)));
    EXPECT_NEAR(v.visibleRect().right(), 400.0, 1e-9);

    button(v, "pbnZoomFull")->click();
    EXPECT_TRUE(v.zoomToFit());
    EXPECT_DOUBLE_EQ(v.zoomFactor(), fit);
    EXPECT_EQ(v.visibleRect().topLeft(), QPointF(0, 0));
    // The crop is a whole number of display pixels.
    EXPECT_NEAR(v.visibleRect().width(), 400.0, 1.0 / v.zoomFactor());
    EXPECT_NEAR(v.visibleRect().height(), 300.0, 1.0 / v.zoomFactor());

    // A larger window fits the image anew.
    v.resize(1400, 1000);
    ASSERT_TRUE(waitUntil([&] { return v.zoomFactor() > fit; }));
    // Zoomed in, a smaller window cuts a smaller crop.
    button(v, "pbnZoom100")->click();
    percent->setText(QStringLiteral("800"));
    QMetaObject::invokeMethod(&v, "catchEditedZoomPercent");
    const QSize crop = v.visibleCropSize();
    v.resize(600, 500);
    ASSERT_TRUE(waitUntil([&] { return v.visibleCropSize() != crop; }));
    EXPECT_DOUBLE_EQ(v.zoomFactor(), 8.0);
    EXPECT_LT(v.visibleCropSize().width(), crop.width());
}

TEST_F(ImageMatcherTest, FixedPointsWithNonFiniteCoordinatesAreDropped)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    View v;
    v.setFixedDensiPts({{0.25, 0.5}, {nan, 0.1}, {0.1, inf}, {0.75, 0.75}});
    ASSERT_EQ(v.fixedDensiPts().size(), 2);
    EXPECT_EQ(v.fixedDensiPts().at(1), QPointF(0.75, 0.75));
    v.setFixedDensiPts({});
    EXPECT_TRUE(v.fixedDensiPts().isEmpty());
}

TEST_F(ImageMatcherTest, ShiftClicksAddAndRemoveFixedPoints)
{
    const QString path = rgbImage("points.tif", 100, 100);
    View v;
    v.resize(1000, 750);
    v.show();
    v.setImagePath(path, true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    ASSERT_TRUE(v.setZoomFactor(4.0));
    // A point under viewer (100, 100).
    QMetaObject::invokeMethod(&v, "catchPressedImageViewer", Q_ARG(QPoint, QPoint(100, 100)),
                              Q_ARG(Qt::KeyboardModifiers, Qt::ShiftModifier));
    ASSERT_EQ(v.fixedDensiPts().size(), 1);
    const QPointF marker =
        v.viewerPosOfImage(v.imagePosOfViewer(QPoint(100, 100)));
    // 12 viewer pixels away adds a point; 8 pixels away removes the nearest.
    const QPoint far(int(std::lround(marker.x())) + 12, int(std::lround(marker.y())));
    QMetaObject::invokeMethod(&v, "catchPressedImageViewer", Q_ARG(QPoint, far),
                              Q_ARG(Qt::KeyboardModifiers, Qt::ShiftModifier));
    ASSERT_EQ(v.fixedDensiPts().size(), 2);
    const QPoint near(int(std::lround(marker.x())) - 8, int(std::lround(marker.y())));
    QMetaObject::invokeMethod(&v, "catchPressedImageViewer", Q_ARG(QPoint, near),
                              Q_ARG(Qt::KeyboardModifiers, Qt::ShiftModifier));
    ASSERT_EQ(v.fixedDensiPts().size(), 1);
    // The remaining one is the second point.
    EXPECT_GT(v.fixedDensiPts().first().x(), 0.25);
    // A press without Shift selects and never adds.
    QMetaObject::invokeMethod(&v, "catchPressedImageViewer", Q_ARG(QPoint, QPoint(600, 600)),
                              Q_ARG(Qt::KeyboardModifiers, Qt::NoModifier));
    EXPECT_EQ(v.fixedDensiPts().size(), 1);
    // Outside the image nothing happens.
    QMetaObject::invokeMethod(&v, "catchPressedImageViewer", Q_ARG(QPoint, QPoint(-50, -50)),
                              Q_ARG(Qt::KeyboardModifiers, Qt::ShiftModifier));
    EXPECT_EQ(v.fixedDensiPts().size(), 1);
}

TEST_F(ImageMatcherTest, RemovingPointsWithReadingsStillQueued)
{
    const QString path = rgbImage("queued.tif", 20, 20);
    View v;
    v.show();
    v.setImagePath(path, true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    // Each new point's densitometer has queued its first readings; the
    // points go before those readings are delivered.
    v.setFixedDensiPts({{0.1, 0.1}, {0.5, 0.5}, {0.9, 0.9}});
    ASSERT_EQ(v.fixedDensiPts().size(), 3);
    v.setFixedDensiPts({{0.3, 0.3}});
    v.setFixedDensiPts({});
    spin(50);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(v.fixedDensiPts().isEmpty());
    // The list window is hidden, not gone, without points.
    auto *list = v.findChild<QWidget *>(QStringLiteral("kVR_Tarvel_FixedDensiListWidget"));
    ASSERT_NE(list, nullptr);
    EXPECT_FALSE(list->isVisible());
}

// A view restored with many fixed points while it is not shown (a tab behind
// the current one) holds its points as data: no densitometer widget until it
// is shown, one reported change for the whole restore, and the readings of
// all points write the spectral CSV a few times, not once per point.
TEST_F(ImageMatcherTest, RestoredPointsOfAHiddenViewAreDataUntilShown)
{
    const QString path = rgbImage("restored.tif", 40, 30);
    const int count = 100;
    QList<QPointF> points;
    for (int i = 0; i < count; ++i)
        points << QPointF((i % 10 + 0.5) / 10.0, (i / 10 + 0.5) / 10.0);

    View v;
    v.resize(1000, 750);
    int stores = 0;
    QObject::connect(&v, &View::storedStateChanged, [&] { ++stores; });
    v.setFixedDensiPts(points);
    EXPECT_EQ(stores, 1);
    v.setImagePath(path, false);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    spin(50);
    auto *list = v.findChild<kVR_Tarvel_FixedDensiListWidget *>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(v.findChildren<kVR_Tarvel_DensitometerWidget *>().size(), 0);
    EXPECT_GE(list->exportCount(), 1);
    EXPECT_LE(list->exportCount(), 3);

    v.show();
    ASSERT_TRUE(waitUntil([&] { return list->isVisible(); }));
    const auto rows = v.findChildren<kVR_Tarvel_DensitometerWidget *>();
    EXPECT_EQ(rows.size(), count);
    EXPECT_EQ(v.fixedDensiPts(), points);
    // Each row shows its own point's reading.
    auto *layout = list->findChild<QLayout *>(QStringLiteral("vly"));
    ASSERT_NE(layout, nullptr);
    for (int i : {0, 37, count - 1}) {
        QWidget *box = layout->itemAt(i)->widget();
        ASSERT_NE(box, nullptr);
        auto *row = box->findChild<kVR_Tarvel_DensitometerWidget *>();
        ASSERT_NE(row, nullptr);
        const QPoint pos = kVR_Tarvel_ViewGeometry::imagePosOf(points.at(i), QSize(40, 30));
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("stxPosX"))->text(),
                  QString::number(pos.x()))
            << i;
        EXPECT_EQ(row->findChild<QLabel *>(QStringLiteral("stxPosY"))->text(),
                  QString::number(pos.y()))
            << i;
    }
    // Row 0 is the selected one.
    EXPECT_TRUE(qobject_cast<QGroupBox *>(layout->itemAt(0)->widget())->isFlat());
    EXPECT_FALSE(qobject_cast<QGroupBox *>(layout->itemAt(1)->widget())->isFlat());
}

TEST_F(ImageMatcherTest, DestroyingAViewWhileItRendersAndExportsIsSafe)
{
    const QString path = file("render.tif");
    ASSERT_TRUE(view_test::writeImage(path, 600, 400, 3, 16,
                                      [](std::uint32_t x, std::uint32_t y, int c) {
                                          return (x * 97 + y * 13 + c * 5000) & 0xFFFF;
                                      }));
    for (int delay : {0, 2, 10}) {
        SCOPED_TRACE(delay);
        auto v = std::make_unique<View>();
        v->resize(1000, 750);
        v->show();
        v->setImagePath(path, true);
        ASSERT_TRUE(waitUntil([&] { return hasImage(*v) && !v->isLoading(); }));
        // The render timer has been armed by the arrival; export as well.
        dialogs.saveAnswer = file(QStringLiteral("out%1.tif").arg(delay));
        button(*v, "pbnExport")->click();
        EXPECT_TRUE(v->isExporting());
        spin(100 + delay);
        v.reset();
    }
    // TearDown waits for every worker thread to end.
}

TEST_F(ImageMatcherTest, ProgressIsRoundedAndSentOnlyWhenItChanges)
{
    view_test::Host host;
    View v(&host);
    for (double fraction : {0.0, 0.994, 0.994, 0.996, 0.996, 0.5})
        QMetaObject::invokeMethod(&v, "catchLoadImageProgress", Q_ARG(double, fraction));
    for (int percent : {50, 50, 7})
        QMetaObject::invokeMethod(&v, "catchResultWorkerProgress", Q_ARG(int, percent));
    EXPECT_EQ(host.progress, QList<int>({99, 100, 50, 7}));
    EXPECT_EQ(v.progressPercent(), 7);
}

TEST_F(ImageMatcherTest, RecipeChangesRenderAgainOnlyWhenTheyDiffer)
{
    view_test::Host host;
    View v(&host);
    v.resize(600, 450);
    v.show();
    v.setImagePath(rgbImage("recipe.tif", 60, 40), true);
    ASSERT_TRUE(waitUntil([&] { return !v.resultImage().isNull() && !v.isRendering(); }));
    const int rendered = host.resultChanged;
    const int labs = v.originalLabList().size();
    ASSERT_GT(labs, 0);

    // An equal recipe changes nothing.
    v.setImageParameter(v.imageParameter(), false);
    ASSERT_TRUE(settle(v));
    EXPECT_EQ(host.resultChanged, rendered);

    // Another recipe renders again.
    kVR_Tarvel_ImageParameter other = v.imageParameter();
    other.setMonitorRenderIntent(other.monitorRenderIntent() == 0 ? 1 : 0);
    v.setImageParameter(other, false);
    ASSERT_TRUE(waitUntil([&] { return host.resultChanged > rendered && !v.isRendering(); }));
    EXPECT_EQ(v.originalLabList().size(), labs);

    // With keepResult the shown result stays and nothing renders.
    const int before = host.resultChanged;
    const QImage kept = v.resultImage();
    other.setMonitorRenderIntent(other.monitorRenderIntent() == 0 ? 1 : 0);
    v.setImageParameter(other, true);
    ASSERT_TRUE(settle(v));
    EXPECT_EQ(host.resultChanged, before);
    EXPECT_EQ(v.resultImage(), kept);
    // A null result stored from outside arms the render timer.
    v.setResultImage(QImage(), QImage());
    EXPECT_EQ(host.resultChanged, before + 1);
    ASSERT_TRUE(waitUntil([&] { return !v.resultImage().isNull() && !v.isRendering(); }));
}

TEST_F(ImageMatcherTest, ExportOntoTheSourceIsRefused)
{
    const QString path = rgbImage("source.tif", 8, 8);
    ASSERT_TRUE(QFile::link(path, file("link.tif")));
    const QByteArray before = fixtures::readFile(path);
    View v;
    v.setImagePath(path, true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    for (const QString &target : {path, file("link.tif"), file("./source.tif")}) {
        dialogs.warnings.clear();
        dialogs.saveAnswer = target;
        button(v, "pbnExport")->click();
        ASSERT_EQ(dialogs.warnings.size(), 1) << qPrintable(target);
        EXPECT_EQ(dialogs.warnings.first(), QStringLiteral("Cannot overwrite source image file!"));
        EXPECT_FALSE(v.isExporting());
    }
    EXPECT_EQ(fixtures::readFile(path), before);
    // The chosen folder is remembered.
    EXPECT_EQ(kVR_Tarvel_Settings::instance()->lastExportParent(), dir.path());
    // A cancelled dialog does nothing.
    dialogs.warnings.clear();
    dialogs.saveAnswer.clear();
    button(v, "pbnExport")->click();
    EXPECT_TRUE(dialogs.warnings.isEmpty());
}

// An export keeps the resolution the source file states; a file that states
// none is exported at 72 dpi.
TEST_F(ImageMatcherTest, ExportKeepsTheSourcesResolution)
{
    const struct { const char *name; float dpi; float expected; } cases[] = {
        {"300dpi.tif", 300.0f, 300.0f},
        {"none.tif", 0.0f, 72.0f},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fixtures::TiffLayout layout;
        layout.width = 16;
        layout.height = 12;
        layout.xResolution = c.dpi;
        layout.yResolution = c.dpi;
        const QString source = file(QString::fromLatin1(c.name));
        ASSERT_TRUE(fixtures::writeTiff(source, layout));
        View v;
        v.setImagePath(source, true);
        ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
        const QString target = file(QStringLiteral("out-") + QString::fromLatin1(c.name));
        dialogs.saveAnswer = target;
        dialogs.informations.clear();
        button(v, "pbnExport")->click();
        ASSERT_TRUE(waitUntil([&] { return !v.isExporting() && !dialogs.informations.isEmpty(); }));
        TIFF *tif = TIFFOpen(QFile::encodeName(target).constData(), "r");
        ASSERT_NE(tif, nullptr);
        float x = 0.0f;
        float y = 0.0f;
        std::uint16_t unit = 0;
        EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x));
        EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y));
        EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit));
        TIFFClose(tif);
        EXPECT_FLOAT_EQ(x, c.expected);
        EXPECT_FLOAT_EQ(y, c.expected);
        EXPECT_EQ(unit, RESUNIT_INCH);
    }
}

// A tab whose image did not open has no pixels to export: Export is off,
// and an export asked for anyway says why and writes nothing.
TEST_F(ImageMatcherTest, ATabWhoseImageDidNotOpenExportsNothing)
{
    ASSERT_TRUE(fixtures::writeFile(file("broken.tif"), QByteArray("II*\0garbage", 11)));
    for (const char *name : {"missing.tif", "broken.tif"}) {
        SCOPED_TRACE(name);
        dialogs.warnings.clear();
        View v;
        v.setImagePath(file(QString::fromLatin1(name)), true);
        ASSERT_TRUE(waitUntil([&] { return !dialogs.warnings.isEmpty() && !v.isLoading(); }));
        EXPECT_FALSE(button(v, "pbnExport")->isEnabled());
        const QString target = file(QStringLiteral("out.tif"));
        dialogs.saveAnswer = target;
        dialogs.warnings.clear();
        ASSERT_TRUE(QMetaObject::invokeMethod(&v, "catchClickedExport"));
        ASSERT_EQ(dialogs.warnings.size(), 1);
        EXPECT_EQ(dialogs.warnings.first(),
                  QStringLiteral("Cannot export image to out.tif!\n(The image has not been opened.)"));
        EXPECT_FALSE(v.isExporting());
        ASSERT_TRUE(settle(v));
        EXPECT_FALSE(QFile::exists(target));
        EXPECT_TRUE(dialogs.informations.isEmpty());
    }
    // An image that opens turns Export on.
    View v;
    v.setImagePath(rgbImage("good.tif", 8, 8), true);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
    EXPECT_TRUE(button(v, "pbnExport")->isEnabled());
}

// A recipe whose image profile is made for another colour space than the
// image (an sRGB profile for CMYK samples): the view says so once, shows no
// picture of the samples read as RGB, derives no Lab samples and exports
// nothing; a recipe that fits shows the proof again.
TEST_F(ImageMatcherTest, AProfileOfAnotherColorSpaceIsAFailureItStates)
{
    const QString cmyk = file("red.tif");
    ASSERT_TRUE(view_test::writeImage(cmyk, 12, 10, 4, 8, [](std::uint32_t, std::uint32_t, int c) {
        return c == 1 || c == 2 ? 255u : 0u;
    }));
    view_test::Host host;
    host.recipe.setImageType(3);
    host.recipe.setImageProfilePath(kVR_Color_builtinProfilePath(3));
    View v(&host);
    v.show();
    // Restored with its own recipe: the view keeps it.
    v.setImagePath(cmyk, false);
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading() && !dialogs.warnings.isEmpty(); }));
    ASSERT_TRUE(settle(v, 400));
    ASSERT_EQ(dialogs.warnings.size(), 1) << qPrintable(dialogs.warnings.join('\n'));
    EXPECT_TRUE(dialogs.warnings.first().startsWith(QStringLiteral("Cannot convert image red.tif!")))
        << qPrintable(dialogs.warnings.first());
    EXPECT_TRUE(dialogs.warnings.first().contains(QStringLiteral("another color space")));
    EXPECT_TRUE(v.resultImage().isNull());
    EXPECT_FALSE(v.isRendering());
    EXPECT_TRUE(v.originalLabList().isEmpty());
    EXPECT_TRUE(v.mappedLabList().isEmpty());
    // Zooming renders again: no second message.
    button(v, "pbnZoom100")->click();
    ASSERT_TRUE(settle(v, 400));
    EXPECT_EQ(dialogs.warnings.size(), 1);
    EXPECT_TRUE(v.resultImage().isNull());

    const QString target = file(QStringLiteral("out.tif"));
    dialogs.saveAnswer = target;
    button(v, "pbnExport")->click();
    ASSERT_EQ(dialogs.warnings.size(), 2);
    EXPECT_TRUE(dialogs.warnings.last().startsWith(QStringLiteral("Cannot export image to out.tif!")))
        << qPrintable(dialogs.warnings.last());
    EXPECT_FALSE(v.isExporting());
    ASSERT_TRUE(settle(v));
    EXPECT_FALSE(QFile::exists(target));

    // Read as the image's own (type 0): a proof and Lab samples.
    kVR_Tarvel_ImageParameter fits = v.imageParameter();
    fits.setImageType(0);
    v.setImageParameter(fits, false);
    ASSERT_TRUE(waitUntil([&] { return !v.resultImage().isNull() && !v.isRendering(); }));
    EXPECT_EQ(dialogs.warnings.size(), 2);
}

TEST_F(ImageMatcherTest, ChooseImagePathUsesTheDialogAndRemembersTheFolder)
{
    const QString path = rgbImage("chosen.tif", 5, 5);
    View v;
    dialogs.openAnswer = path;
    button(v, "pbnImagePath")->click();
    EXPECT_EQ(v.imagePath(), path);
    EXPECT_TRUE(v.isNewImage());
    EXPECT_EQ(kVR_Tarvel_Settings::instance()->lastImageParent(), dir.path());
    ASSERT_TRUE(waitUntil([&] { return hasImage(v) && !v.isLoading(); }));
}

TEST_F(ImageMatcherTest, DropsOfOneAndOfSeveralFiles)
{
    View v;
    v.show();
    QList<QList<QUrl>> dropped;
    QObject::connect(&v, &View::dropped, [&](const QList<QUrl> &urls) { dropped.append(urls); });
    auto drop = [&](const QList<QUrl> &urls) {
        QMimeData data;
        data.setUrls(urls);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Straight to the handler, as if the platform had delivered it.
        static_cast<QObject &>(v).event(&event);
        return event.isAccepted();
    };
    const QList<QUrl> three{QUrl::fromLocalFile(file("1.tif")), QUrl::fromLocalFile(file("2.tif")),
                            QUrl::fromLocalFile(file("3.tif"))};
    EXPECT_TRUE(drop(three));
    ASSERT_EQ(dropped.size(), 1);
    EXPECT_EQ(dropped.first().size(), 3);
    EXPECT_TRUE(v.imagePath().isEmpty());
    EXPECT_TRUE(drop({QUrl::fromLocalFile(file("1.tif"))}));
    EXPECT_EQ(v.imagePath(), file("1.tif"));
    // A URL that is no local file gives an empty path.
    EXPECT_TRUE(drop({QUrl(QStringLiteral("https://example.org/a.tif"))}));
    EXPECT_TRUE(v.imagePath().isEmpty());
    EXPECT_FALSE(button(v, "pbnCreateProfile")->isEnabled());
}

// A script that writes each of its arguments on a line of its own.
QString writeArgumentPrinter(const QString &folder)
{
    const QString script = folder + QStringLiteral("/print args.sh");
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write("#!/bin/sh\nout=\"$(dirname \"$0\")/arguments.txt\"\n"
            "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$out\"; done\n");
    f.close();
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return script;
}

TEST_F(ImageMatcherTest, CreateProfileHandsThePathAsOneArgument)
{
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("app folder")));
    const QString script = writeArgumentPrinter(file("app folder"));
    ASSERT_FALSE(script.isEmpty());
    const QString image = file("chart image; $(touch pwned).tif");
    View v;
    v.setImagePath(image, true);

    // Without a configured application: a message, nothing started.
    button(v, "pbnCreateProfile")->click();
    ASSERT_EQ(dialogs.warnings.size(), 1);
    EXPECT_TRUE(dialogs.warnings.first().startsWith(QStringLiteral("No application")));

    // A file that is not executable, and a folder, are refused.
    const QString plain = file("plain.sh");
    ASSERT_TRUE(fixtures::writeFile(plain, "#!/bin/sh\n"));
    for (const QString &program : {plain, dir.path(), file("missing")}) {
        dialogs.warnings.clear();
        kVR_Tarvel_Settings::instance()->setAppPathKVRInput(program);
        button(v, "pbnCreateProfile")->click();
        ASSERT_EQ(dialogs.warnings.size(), 1) << qPrintable(program);
        EXPECT_TRUE(dialogs.warnings.first().startsWith(QStringLiteral("Cannot start application")));
    }

    dialogs.warnings.clear();
    kVR_Tarvel_Settings::instance()->setAppPathKVRInput(script);
    button(v, "pbnCreateProfile")->click();
    EXPECT_TRUE(dialogs.warnings.isEmpty());
    const QString out = file("app folder/arguments.txt");
    ASSERT_TRUE(waitUntil([&] {
        return fixtures::readFile(out).count('\n') >= 3;
    }));
    const QStringList lines = QString::fromUtf8(fixtures::readFile(out)).split('\n', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, QStringList({"-useLastJob", "-chartImage", image}));
    EXPECT_FALSE(QFile::exists(file("pwned")));
    EXPECT_FALSE(QFile::exists(QStringLiteral("pwned")));
}

} // namespace
