/*
 * Tests Image::load, which picks a reader from a file's first bytes and its suffix, resets the
 * Image record, and fills its pixels, colour kind, ICC profile and raw-file flag. Files come from
 * Qt's own writers or from the shared fixtures (TIFF, PNG, JPEG, BMP and DNG builders) and are
 * written into a per-test temporary folder. The tests cover the choice of reader, which formats
 * give 8-bit RGB, the refusal of grey images, how JPEG and PNG profiles are found or rejected, a
 * profile staying with the file whose pixels were decoded, malformed files, progress and cancel,
 * and loads in concurrent threads.
 */
#include "ImageFixtures.h"
#include "LoadProgressCheck.h"

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "imagefiles/Image.h"

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace fixtures;

class ImageLoadTest : public ::testing::Test
{
protected:
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    // Saving goes through Qt's writer; a failed save is reported with the file name but the path
    // is returned anyway, so the test goes on to a load that fails visibly.
    QString saveQImage(const QImage &image, const QString &name, const char *format)
    {
        const QString p = path(name);
        EXPECT_TRUE(image.save(p, format)) << qPrintable(name);
        return p;
    }

    QTemporaryDir dir;
};

// Draws a 6 x 4 opaque pattern, red 40x, green 60y, blue 255 - 30x, so (5, 3) is (200, 180, 105),
// then converts it to the requested format.
QImage pattern(QImage::Format format)
{
    QImage image(6, 4, QImage::Format_ARGB32);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            image.setPixel(x, y, qRgba(40 * x, 60 * y, 255 - 30 * x, 255));
    return image.convertToFormat(format);
}

// Files by suffix and first bytes; the load records whether it gave the file
// to the camera-raw reader.
TEST_F(ImageLoadTest, DispatchTable)
{
    TiffLayout cmyk;
    cmyk.photometric = PHOTOMETRIC_SEPARATED;
    cmyk.samplesPerPixel = 4;
    cmyk.bigEndian = true;
    ASSERT_TRUE(writeTiff(path(QStringLiteral("cmyk.tif")), cmyk));
    const QByteArray tiffBytes = readFile(path(QStringLiteral("cmyk.tif")));
    const QByteArray pngBytes = [&] {
        saveQImage(pattern(QImage::Format_RGB32), QStringLiteral("p.png"), "PNG");
        return readFile(path(QStringLiteral("p.png")));
    }();
    const QByteArray exifJpeg = jpegWith(QByteArray(), true);
    // An Exif APP1 segment starts at byte 2 after the SOI marker; its marker and length take 4
    // bytes, so the identifier is at offset 6.
    ASSERT_EQ(exifJpeg.mid(6, 4), QByteArray("Exif"));
    // The first four bytes are a little-endian TIFF signature, so content sniffing sends the file
    // to the TIFF reader, which then fails on the rest.
    QByteArray notTiff("II*\0garbage that libtiff cannot open", 36);
    QByteArray greyPng;
    {
        QImage grey(4, 4, QImage::Format_Grayscale8);
        grey.fill(100);
        saveQImage(grey, QStringLiteral("g.png"), "PNG");
        greyPng = readFile(path(QStringLiteral("g.png")));
    }

    // A null bytes value means no file is written; QByteArray(64, '\0') is not null, so that file
    // exists and holds zeros.
    const struct
    {
        const char *name;
        QByteArray bytes; // null: no file at all
        int result;
        int colorKind;
        bool rawFile;
    } cases[] = {
        {"photo.JPG", exifJpeg, Image::loadDone, Image::kindRgb, false},
        {"broken.tif", notTiff, Image::loadFailed, 0, false},
        {"short.png", QByteArray("\x89PNG\r", 5), Image::loadUnreadable, 0, false},
        {"nine.tiff", QByteArray(9, 'I'), Image::loadUnreadable, 0, false},
        {"missing.bmp", QByteArray(), Image::loadUnreadable, 0, false},
        {"tiff-in-disguise.png", tiffBytes, Image::loadDone, Image::kindCmyk, false},
        {"png-named.jpeg", pngBytes, Image::loadDone, Image::kindRgb, false},
        {"grey.png", greyPng, Image::loadFailed, Image::kindNothing, false},
        {"cube.hdr", tiffBytes, Image::loadFailed, 0, false},
        {"doc.pdf", tiffBytes, Image::loadFailed, 0, false},
        {"container.AIX", tiffBytes, Image::loadFailed, 0, false},
        {"swatches.ase", tiffBytes, Image::loadFailed, 0, false},
        {"missing.cr2", QByteArray(), Image::loadFailed, 0, true},
        {"image", QByteArray(64, '\0'), Image::loadFailed, 0, true},
        {"scan", tiffBytes, Image::loadDone, Image::kindCmyk, false},
        {"photo.gif", pngBytes, Image::loadFailed, 0, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString::fromLatin1(c.name));
        if (!c.bytes.isNull()) {
            ASSERT_TRUE(writeFile(p, c.bytes));
        }
        Image image;
        // The flag starts as the opposite of the expected value, so the check below proves load
        // writes it and does not just leave it.
        image.rawFile = !c.rawFile;
        EXPECT_EQ(image.load(p), c.result);
        EXPECT_EQ(image.colorKind, c.colorKind);
        EXPECT_EQ(image.rawFile, c.rawFile);
        if (c.result != Image::loadDone) {
            // A failed load must not leave a profile from a partial read.
            EXPECT_TRUE(image.iccProfile.isEmpty());
        }
    }
}

TEST_F(ImageLoadTest, LoadResetsTheRecord)
{
    Image image;
    // Every field is set to a non-default value before loading a missing file, so each check below
    // shows the load reset that field even though it read nothing.
    image.pixels.allocate(2, 2, 3, 8, nullptr, nullptr, 0, 0);
    image.iccProfile = "old";
    image.iptcData = "old";
    image.colorKind = Image::kindCmyk;
    image.rawFile = true;
    const auto r = transferCurve(0, 4);
    image.transferFunction = TransferFunction(4, r.data());
    EXPECT_EQ(image.load(path(QStringLiteral("none.png"))), Image::loadUnreadable);
    EXPECT_EQ(image.pixels.sampleType(), 0);
    EXPECT_TRUE(image.iccProfile.isEmpty());
    EXPECT_TRUE(image.iptcData.isEmpty());
    EXPECT_EQ(image.transferFunction.curveCount(), 0);
    EXPECT_EQ(image.colorKind, 0);
    EXPECT_FALSE(image.rawFile);
}

TEST_F(ImageLoadTest, QtFormatsGiveEightBitRgb)
{
    QImage palette(6, 4, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(255, 0, 0), qRgb(0, 128, 255), qRgb(10, 20, 30)});
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            palette.setPixel(x, y, uint((x + y) % 3));
    QImage deep(6, 4, QImage::Format_RGBA64);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            deep.setPixelColor(x, y, QColor::fromRgba64(QRgba64::fromRgba64(
                                         quint16(x * 10000), quint16(y * 20000), 65535, 65535)));

    const struct
    {
        const char *name;
        QImage image;
        const char *format;
        // Tolerance is 0 for lossless 8-bit sources, 1 for the 16-bit PNG (rounding to 8 bits) and
        // 40 for lossy JPEG.
        int tolerance;
    } cases[] = {
        {"rgb.png", pattern(QImage::Format_RGB32), "PNG", 0},
        {"argb.png", pattern(QImage::Format_ARGB32), "PNG", 0},
        {"rgb.bmp", pattern(QImage::Format_RGB888), "BMP", 0},
        {"palette.png", palette, "PNG", 0},
        {"deep.png", deep, "PNG", 1},
        {"photo.jpg", pattern(QImage::Format_RGB32), "JPG", 40},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = saveQImage(c.image, QString::fromLatin1(c.name), c.format);
        Image image;
        ASSERT_EQ(image.load(p), Image::loadDone);
        EXPECT_EQ(image.colorKind, Image::kindRgb);
        ASSERT_EQ(image.pixels.channels(), 3);
        ASSERT_EQ(image.pixels.bitsPerSample(), 8);
        ASSERT_EQ(image.pixels.width(), 6u);
        ASSERT_EQ(image.pixels.height(), 4u);
        // The reference is converted to ARGB32 so pixel() gives 8-bit RGB for every source format,
        // including the palette and 16-bit images.
        const QImage want = c.image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 6; ++x) {
                const QRgb w = want.pixel(x, y);
                EXPECT_NEAR(image.pixels.sample8(x, y, 0), qRed(w), c.tolerance) << x << "," << y;
                EXPECT_NEAR(image.pixels.sample8(x, y, 1), qGreen(w), c.tolerance);
                EXPECT_NEAR(image.pixels.sample8(x, y, 2), qBlue(w), c.tolerance);
            }
    }
}

TEST_F(ImageLoadTest, GreyImagesAreRefused)
{
    QImage grey8(4, 4, QImage::Format_Grayscale8);
    grey8.fill(9);
    QImage grey16(4, 4, QImage::Format_Grayscale16);
    grey16.fill(9);
    for (const QImage &img : {grey8, grey16}) {
        const QString p = saveQImage(img, QStringLiteral("grey.png"), "PNG");
        Image image;
        EXPECT_EQ(image.load(p), Image::loadFailed);
        // The same grey file is refused by load and by loadImage.
        EXPECT_FALSE(image.loadImage(p));
    }
}

TEST_F(ImageLoadTest, JpegProfiles)
{
    // Fake profiles of 700 bytes whose colour-space field differs, so acceptance depends on that
    // field.
    const QByteArray rgb = fakeProfile(700, "RGB ");
    const QByteArray cmyk = fakeProfile(700, "CMYK");
    const struct
    {
        const char *name;
        QByteArray file;
        QByteArray profile;
    } cases[] = {
        {"rgb.jpg", jpegWith(iccChunkSegment(1, 1, rgb)), rgb},
        {"split.JPEG",
         jpegWith(iccChunkSegment(2, 2, rgb.mid(300)) + iccChunkSegment(1, 2, rgb.left(300))), rgb},
        {"exif.jpg", jpegWith(iccChunkSegment(1, 1, rgb), true), rgb},
        // RGB pixels: a CMYK profile does not describe them.
        {"cmyk-profile.jpg", jpegWith(iccChunkSegment(1, 1, cmyk)), QByteArray()},
        {"incomplete.jpg", jpegWith(iccChunkSegment(1, 2, rgb)), QByteArray()},
        {"none.jpg", jpegWith(QByteArray()), QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.file.isEmpty());
        const QString p = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(p, c.file));
        Image image;
        ASSERT_EQ(image.load(p), Image::loadDone);
        EXPECT_EQ(image.iccProfile, c.profile);
        // Whatever happens to the profile, the pixels decode the same; the fixture's colour at (3,
        // 3) is near (200, 100, 50).
        EXPECT_NEAR(image.pixels.sample8(3, 3, 0), 200, 3);
        EXPECT_NEAR(image.pixels.sample8(3, 3, 1), 100, 3);
        EXPECT_NEAR(image.pixels.sample8(3, 3, 2), 50, 3);
    }
}

// The profile a JPEG's pixels come with is read from the file they were
// decoded from: a file replaced (another saved over its name) or removed
// while it loads keeps its own profile (it took the profile of the file
// saved over it, or lost its own).
TEST_F(ImageLoadTest, AJpegReplacedOrRemovedWhileItLoadsKeepsItsProfile)
{
    const QByteArray own = fakeProfile(700, "RGB ");
    const QByteArray other = fakeProfile(900, "RGB ");
    // What the first progress report of the decode does to the file.
    struct Change
    {
        const char *what;
        // Change is copied per loop pass, and userPointer points at this pass's copy, which lives
        // until the load returns.
        bool replace; // by the other file; else the file is removed
        QByteArray photo, next;
        bool done;
    };
    for (Change c : {Change{"replaced", true, {}, {}, false},
                     Change{"removed", false, {}, {}, false}}) {
        SCOPED_TRACE(c.what);
        const QString p = path(QStringLiteral("photo.jpg"));
        const QString next = path(QStringLiteral("next.jpg"));
        ASSERT_TRUE(writeFile(p, jpegWith(iccSegments(own))));
        ASSERT_TRUE(writeFile(next, jpegWith(iccSegments(other))));
        c.photo = QFile::encodeName(p);
        c.next = QFile::encodeName(next);
        Image image;
        image.userPointer = &c;
        // The callback acts only on the first report: done keeps later reports from renaming or
        // removing again.
        image.progressCallback = [](void *change, double) {
            Change &x = *static_cast<Change *>(change);
            if (x.done)
                return;
            x.done = true;
            if (x.replace)
                std::rename(x.next.constData(), x.photo.constData());
            else
                std::remove(x.photo.constData());
        };
        ASSERT_EQ(image.load(p), Image::loadDone);
        EXPECT_TRUE(c.done);
        // After a replace the path exists again (holding the other file); after a removal it does
        // not.
        EXPECT_EQ(QFile::exists(p), c.replace);
        EXPECT_TRUE(image.iccProfile == own)
            << "a profile of " << image.iccProfile.size() << " bytes";
    }
}

// A PNG's colours: the profile of its iCCP chunk (of RGB data), the built-in
// sRGB profile for an sRGB chunk without one, none otherwise. An iCCP chunk
// that is malformed, inflates past its limit, or holds a profile of another
// colour space gives no profile; the pixels load all the same.
TEST_F(ImageLoadTest, PngProfiles)
{
    const QByteArray rgb = fakeProfile(3000, "RGB ");
    // The built-in sRGB profile the loader is expected to attach to a PNG with an sRGB chunk and
    // no iCCP chunk.
    const QByteArray srgb = kVR_Color_builtinProfileData(3);
    ASSERT_FALSE(srgb.isEmpty());
    auto png = [](bool srgbChunk, const QByteArray &profile) {
        PngSpec spec;
        spec.srgb = srgbChunk;
        spec.iccProfile = profile;
        return encodePng(spec);
    };
    // The iCCP chunk's data start after IHDR (8 + 25 bytes) and its own
    // length and type (8).
    auto iccpData = [](const QByteArray &) { return 8 + 25 + 8; };
    QByteArray badStream = png(false, rgb);
    badStream[iccpData(badStream) + 10] = '\x7F'; // the zlib header
    QByteArray badMethod = png(false, rgb);
    badMethod[iccpData(badMethod) + 9] = '\x01'; // compression method
    QByteArray noName = png(false, rgb);
    // An empty profile name makes the chunk malformed, since PNG keywords must be at least one
    // byte long.
    noName[iccpData(noName)] = '\0';
    // 64 MB of zeros inflate from about 64 KB.
    QByteArray bomb = fakeProfile(3000, "RGB ") + QByteArray(64 * 1024 * 1024, '\0');
    // The first four bytes of an ICC profile are its size field; overwriting them keeps the file
    // small when compressed while the profile inflates to over 64 MB.
    bomb[0] = bomb[1] = bomb[2] = bomb[3] = '\x7F';
    const struct
    {
        const char *name;
        QByteArray file;
        QByteArray profile;
    } cases[] = {
        {"iccp.png", png(false, rgb), rgb},
        {"iccp-and-srgb.png", png(true, rgb), rgb},
        {"srgb.png", png(true, QByteArray()), srgb},
        {"neither.png", png(false, QByteArray()), QByteArray()},
        {"cmyk-iccp.png", png(false, fakeProfile(3000, "CMYK")), QByteArray()},
        {"short-profile.png", png(false, rgb.left(100)), QByteArray()},
        {"bad-stream.png", badStream, QByteArray()},
        {"bad-method.png", badMethod, QByteArray()},
        {"no-name.png", noName, QByteArray()},
        {"inflates-past-its-limit.png", png(false, bomb), QByteArray()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(p, c.file));
        Image image;
        ASSERT_EQ(image.load(p), Image::loadDone);
        EXPECT_EQ(image.colorKind, Image::kindRgb);
        EXPECT_EQ(image.iccProfile, c.profile);
        // The fixture's red value at (1, 2) is 1 * 20 + 2 * 7 = 34, so the pixels are checked to
        // be intact whatever happened to the profile.
        EXPECT_EQ(image.pixels.sample8(1, 2, 0), (1 * 20 + 2 * 7) & 0xFF);
    }
    // A BMP has no profile.
    const QString bmp = path(QStringLiteral("plain.bmp"));
    ASSERT_TRUE(writeFile(bmp, encodeBmp(4, 3, 0, 0)));
    Image image;
    ASSERT_EQ(image.load(bmp), Image::loadDone);
    EXPECT_TRUE(image.iccProfile.isEmpty());
    // The BMP fixture's blue at (2, 0) is 30 + 2 = 32.
    EXPECT_EQ(image.pixels.sample8(2, 0, 2), 30 + 2);
}

TEST_F(ImageLoadTest, QtPathReportsProgressPerRowAndCancels)
{
    const QString p = saveQImage(pattern(QImage::Format_RGB32), QStringLiteral("rows.png"), "PNG");
    // Per-row progress and cancel through the Qt-decoded path are checked by the shared helper.
    expectProgressPerRowAndCancel(p);
}

TEST_F(ImageLoadTest, MalformedRasterFiles)
{
    const QByteArray png = [&] {
        saveQImage(pattern(QImage::Format_RGB32), QStringLiteral("ok.png"), "PNG");
        return readFile(path(QStringLiteral("ok.png")));
    }();
    const QByteArray jpeg = jpegWith(iccChunkSegment(1, 1, fakeProfile(300, "RGB ")));
    QByteArray pngHugeWidth = png;
    // A width of 0x7FFFFFFF keeps the original CRC, so the file is both inconsistent and claims a
    // width no buffer could hold.
    pngHugeWidth.replace(16, 4, QByteArray("\x7F\xFF\xFF\xFF", 4)); // IHDR width
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"cut.png", png.left(png.size() / 2)},
        {"huge.png", pngHugeWidth},
        {"cut.jpg", jpeg.left(jpeg.size() - 200)},
        {"zeros.bmp", QByteArray(64, '\0')},
        {"header.bmp", QByteArray("BM\xFF\xFF\xFF\x7F\0\0\0\0\x36\0\0\0", 14) + QByteArray(40, '\x7F')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(p, c.bytes));
        Image image;
        // A file cut short or claiming what it cannot hold is never taken
        // for an image.
        EXPECT_EQ(image.load(p), Image::loadFailed);
        EXPECT_EQ(image.colorKind, Image::kindNothing);
    }
    // A JPEG whose end-of-image marker is missing, its rows all decoded from
    // data that is there, loads.
    const QString p = path(QStringLiteral("no end marker.jpg"));
    // Only the final two bytes, the end-of-image marker, are dropped; every row can still be
    // decoded.
    ASSERT_TRUE(writeFile(p, jpeg.left(jpeg.size() - 2)));
    Image image;
    EXPECT_EQ(image.load(p), Image::loadDone);
    EXPECT_EQ(image.colorKind, Image::kindRgb);
}

} // namespace

namespace {

TEST_F(ImageLoadTest, LoadsRunInParallelThreads)
{
    TiffLayout tiff;
    tiff.bitsPerSample = 16;
    tiff.width = 64;
    tiff.height = 48;
    tiff.rowsPerStrip = 5;
    ASSERT_TRUE(writeTiff(path(QStringLiteral("t.tif")), tiff));
    saveQImage(pattern(QImage::Format_RGB32), QStringLiteral("p.png"), "PNG");
    ASSERT_TRUE(writeFile(path(QStringLiteral("j.jpg")), jpegWith(iccChunkSegment(1, 1, fakeProfile(200, "RGB ")))));
    ASSERT_TRUE(writeDng(path(QStringLiteral("r.dng")), DngKind::CfaRggb, 40, 30,
                         [](std::uint32_t x, std::uint32_t y) { return std::uint16_t(3000 + x + y); }));
    const QString files[] = {path(QStringLiteral("t.tif")), path(QStringLiteral("p.png")),
                             path(QStringLiteral("j.jpg")), path(QStringLiteral("r.dng"))};
    // The expected widths follow the files in order; a loader sharing state across threads would
    // show up as a wrong width or a failed load.
    const std::uint32_t widths[] = {64, 6, 8, 40};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 4; ++i) {
                // Each thread starts at a different file and walks all four, so every format is
                // being decoded by several threads at once.
                const int f = (t + i) % 4;
                Image image;
                // A counter rather than EXPECT in the threads, so one check after all joins
                // reports any failure.
                if (image.load(files[f]) != Image::loadDone || image.pixels.width() != widths[f])
                    ++failures;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(failures.load(), 0);
}

} // namespace
