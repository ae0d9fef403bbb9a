// Files that claim more than they hold, files cut short, and things that are
// not files at all: each fails with its message, without allocating what it
// claims and without blocking.

#include "ImageFixtures.h"
#include "MessageCapture.h"
#include "SpecialFixtures.h"

#include "../common/ThreadCpuTime.h"
#include "../common/Watchdog.h"

#include "engine/kVR_ColorMonitorProfile.h"
#include "imagefiles/CBinaryFilePDF.h"
#include "imagefiles/ChartConverters.h"
#include "imagefiles/Image.h"
#include "imagefiles/ImageJpegProfile.h"
#include "imagefiles/MeasurementData.h"
#include "imagefiles/kVR_Tarvel_RawConvCache.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <thread>

#include <sys/stat.h>
#include <sys/types.h>

namespace {

using namespace fixtures;

// Lowers the pixel budget for one test and restores the default after it.
using SmallBudget = Budget;

// Computes the standard reflected CRC-32 (polynomial 0xEDB88320, start and final inversion all
// ones) that PNG uses for its chunk checksums, so a patched header can be given a checksum a
// decoder accepts.
std::uint32_t crc32(const QByteArray &bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        crc ^= std::uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// Writes v most significant byte first, the byte order of PNG lengths and header fields; the four
// bytes from at onwards must already exist in b.
void putBig32(QByteArray &b, int at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// Encodes a 24 x 16 gradient through Qt's writer in the given format; every pixel differs from its
// neighbours, so a cut or altered file cannot decode to a plain fill by chance.
QByteArray encoded(const char *format, int quality = 90)
{
    QImage image(24, 16, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 10, y * 15, (x * y) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return bytes;
}

// A PNG whose header claims width x height, its checksum mended.
QByteArray pngClaiming(std::uint32_t width, std::uint32_t height)
{
    QByteArray png = encoded("PNG");
    // A PNG starts with an 8-byte signature, then the IHDR chunk's length (bytes 8-11) and type
    // (12-15), so its width sits at 16 and its height at 20.
    putBig32(png, 16, width);
    putBig32(png, 20, height);
    // IHDR's CRC covers the type and its 13 data bytes, 17 bytes from offset 12, and is stored
    // right after them at 12 + 17 = 29; without it the file would fail as damaged instead of as
    // too large.
    putBig32(png, 29, crc32(png.mid(12, 17)));
    return png;
}

bool haveGhostscript()
{
    // findExecutable searches PATH, so a Ghostscript installed elsewhere counts as absent and the
    // PDF test is skipped.
    return !QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty();
}

// Builds a one-page PDF whose MediaBox is a square of the given number of points; at 72 points to
// the inch, 72 pt rendered at 100 dpi gives 100 pixels a side.
QByteArray pdfWithPage(int points)
{
    const QByteArray size = QByteArray::number(points);
    return "%PDF-1.4\n1 0 obj<</Type/Catalog/Pages 2 0 R>>endobj\n"
           "2 0 obj<</Type/Pages/Kids[3 0 R]/Count 1>>endobj\n"
           "3 0 obj<</Type/Page/Parent 2 0 R/MediaBox[0 0 " +
           size + " " + size + "]>>endobj\ntrailer<</Root 1 0 R>>\n%%EOF\n";
}

class HostileFilesTest : public ::testing::Test
{
protected:
    // Every file a test writes lives in the per-test temporary folder, which QTemporaryDir deletes
    // with its contents when the fixture is destroyed.
    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    QTemporaryDir dir;
};

TEST_F(HostileFilesTest, ClaimedSizesBeyondTheBudgetFailBeforeAllocation)
{
    // 4 MB: every file below claims far more, and the valid control fits.
    SmallBudget budget(4u << 20);

    // A valid 8 x 8 TIFF, kept as the in-budget control and copied in memory as the base of the
    // patched one.
    TiffLayout tiff;
    tiff.width = 8;
    tiff.height = 8;
    ASSERT_TRUE(writeTiff(path(QStringLiteral("small.tif")), tiff));
    QByteArray hugeTiff = readFile(path(QStringLiteral("small.tif")));
    // Only the tags change and the strip data stays 8 x 8, so the file claims 30000 x 30000 (900
    // million pixels) while holding a few hundred bytes; rows per strip is raised too so the strip
    // layout matches the claimed height.
    ASSERT_TRUE(patchTiffEntry(hugeTiff, TIFFTAG_IMAGEWIDTH, TIFF_LONG, 1, 30000));
    ASSERT_TRUE(patchTiffEntry(hugeTiff, TIFFTAG_IMAGELENGTH, TIFF_LONG, 1, 30000));
    ASSERT_TRUE(patchTiffEntry(hugeTiff, TIFFTAG_ROWSPERSTRIP, TIFF_LONG, 1, 30000));

    // A one-band ENVI cube of 16 MB becomes 31 channels of 16 bits.
    EnviLayout envi;
    // 4096 x 4096 one-byte samples are 16 MB on disk; as 31 channels of 2 bytes they would need
    // 4096 * 4096 * 62, about 1 GB.
    envi.samples = 4096;
    envi.lines = 4096;
    envi.dataType = 1;
    envi.wavelengths = {550.0};
    envi.value = [](int, int, int) { return 7.0; };
    ASSERT_TRUE(writeEnvi(path(QStringLiteral("cube")), envi));

    // Each case names the file, its bytes and a fragment of the expected message; empty bytes mean
    // the file was already written, here cube.hdr by writeEnvi.
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"claims.jpg", jpegClaiming(encoded("JPEG"), 30000, 30000), "exceed the limit"},
        {"claims65000.jpg", jpegClaiming(encoded("JPEG"), 65000, 65000), "exceed the limit"},
        {"claims.png", pngClaiming(30000, 30000), "exceed the limit"},
        {"claims.tif", hugeTiff, "exceed the limit"},
        {"cube.hdr", QByteArray(), "exceed the limit"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString::fromLatin1(c.name));
        if (!c.bytes.isEmpty()) {
            ASSERT_TRUE(writeFile(p, c.bytes));
        }
        // Messages are captured per case so each check sees only the messages of its own load.
        MessageCapture messages;
        Image image;
        EXPECT_EQ(image.load(p), Image::loadFailed);
        // A sample type of 0 shows no pixel buffer was allocated, so the limit was checked against
        // the claimed size before allocation, not after.
        EXPECT_EQ(image.pixels.sampleType(), 0);
        EXPECT_TRUE(messages.all().contains(QLatin1String(c.message))) << qPrintable(messages.all());
    }

    // The same kinds of file within the budget load.
    Image image;
    EXPECT_EQ(image.load(path(QStringLiteral("small.tif"))), Image::loadDone);
    ASSERT_TRUE(writeFile(path(QStringLiteral("ok.jpg")), encoded("JPEG")));
    EXPECT_EQ(image.load(path(QStringLiteral("ok.jpg"))), Image::loadDone);
    // pngClaiming with the file's true 24 x 16 size rewrites the header and recomputes its CRC,
    // showing the patching itself does not make a PNG fail.
    ASSERT_TRUE(writeFile(path(QStringLiteral("ok.png")), pngClaiming(24, 16)));
    EXPECT_EQ(image.load(path(QStringLiteral("ok.png"))), Image::loadDone);
}

TEST_F(HostileFilesTest, CameraRawBeyondTheBudget)
{
    // The sample value x * 100 + y stays below 65536 for 64 x 48, so the 16-bit cast does not
    // wrap.
    ASSERT_TRUE(writeDng(path(QStringLiteral("raw.dng")), DngKind::CfaRggb, 64, 48,
                         [](std::uint32_t x, std::uint32_t y) { return std::uint16_t(x * 100 + y); }));
    {
        // 64 x 48 pixels of four 16-bit samples do not fit 10 kB.
        SmallBudget budget(10000);
        MessageCapture messages;
        Image image;
        EXPECT_EQ(image.load(path(QStringLiteral("raw.dng"))), Image::loadFailed);
        EXPECT_TRUE(messages.all().contains(QLatin1String("camera raw image too large")))
            << qPrintable(messages.all());
    }
    Image image;
    EXPECT_EQ(image.load(path(QStringLiteral("raw.dng"))), Image::loadDone);
}

TEST_F(HostileFilesTest, AixContainerBeyondTheBudget)
{
    // 64 x 64 pixels of two one-byte frames: a spectral image of 31 floats a
    // pixel (508 kB) that 100 kB do not hold.
    AixLayout l;
    // 64 * 64 * 31 * 4 = 507904 bytes, about 508 kB, over the 100000-byte budget set below.
    l.width = 64;
    l.height = 64;
    AixFrame frame;
    frame.bytesPerSample = 1;
    frame.scale = 255;
    frame.samples.assign(64 * 64, 100.0);
    l.frames = {frame, frame};
    ASSERT_TRUE(writeFile(path(QStringLiteral("scene.aix")), buildAix(l).bytes));
    {
        // The budget lasts only for this block, so the same file is loaded again under the default
        // budget.
        SmallBudget budget(100000);
        Image image;
        EXPECT_EQ(image.load(path(QStringLiteral("scene.aix"))), Image::loadFailed);
        EXPECT_EQ(image.pixels.sampleType(), 0);
        // loadFailure records the reason as failureTooLarge, so callers can tell a budget refusal
        // from a damaged file.
        EXPECT_EQ(image.loadFailure, Image::failureTooLarge);
    }
    Image image;
    EXPECT_EQ(image.load(path(QStringLiteral("scene.aix"))), Image::loadDone);
    EXPECT_EQ(image.pixels.channels(), 31);
}

TEST_F(HostileFilesTest, PdfPageBeyondTheBudgetIsNotRendered)
{
    if (!haveGhostscript())
        GTEST_SKIP() << "Ghostscript (gs) is not installed";
    // The budget is in place before writing or loading, so the page size must be checked before
    // Ghostscript renders anything.
    SmallBudget budget(4u << 20);
    // 14400 pt at 100 dpi: 20000 x 20000 pixels of at least four inks.
    ASSERT_TRUE(writeFile(path(QStringLiteral("big.pdf")), pdfWithPage(14400)));
    MessageCapture messages;
    Image image;
    EXPECT_EQ(image.load(path(QStringLiteral("big.pdf"))), Image::loadFailed);
    EXPECT_EQ(image.pixels.sampleType(), 0);
    EXPECT_TRUE(messages.all().contains(QLatin1String("is too large"))) << qPrintable(messages.all());

    // A page within the budget (72 pt: 100 x 100 pixels) renders.
    ASSERT_TRUE(writeFile(path(QStringLiteral("small.pdf")), pdfWithPage(72)));
    // The same Image record is reused; the earlier failed load must leave nothing that prevents
    // this one.
    EXPECT_EQ(image.load(path(QStringLiteral("small.pdf"))), Image::loadDone);
    EXPECT_EQ(image.pixels.width(), 100u);
    EXPECT_EQ(image.pixels.channels(), 4);
}

TEST_F(HostileFilesTest, PageSizeFromGhostscriptInformation)
{
    // Each case is text as Ghostscript's page information prints it, whether a MediaBox is found,
    // and the size expected in points.
    const struct
    {
        const char *output;
        bool found;
        double width;
        double height;
    } cases[] = {
        {"        File has 1 page.\n\nPage 1 MediaBox: [0 0 14400 14400]\n", true, 14400, 14400},
        {"Page 1 UserUnit: 2.000000  MediaBox: [0 0 100 50]\n", true, 200, 100},
        {"Page 1 MediaBox: [10.5 20 -100.5 520]  CropBox: [0 0 1 1]\n", true, 111, 500},
        {"Page 1 MediaBox: [0 0 nothing]\n", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.output);
        double w = 0.0, h = 0.0;
        // The expected sizes show the parsing: a UserUnit multiplies the box (100 x 50 with
        // UserUnit 2 gives 200 x 100), the size is the absolute difference of the corners (|-100.5
        // - 10.5| = 111, 520 - 20 = 500), and a later CropBox is ignored.
        ASSERT_EQ(CBinaryFilePDF::pageSizeFromInfo(QByteArray(c.output), w, h), c.found);
        // Sizes are compared only when a box was found; on failure the outputs keep no guaranteed
        // value.
        if (c.found) {
            EXPECT_NEAR(w, c.width, 1e-9);
            EXPECT_NEAR(h, c.height, 1e-9);
        }
    }
}

TEST_F(HostileFilesTest, MeasurementPatchesCountAgainstTheBudget)
{
    // 2 MB of one-value data lines: far more patches than 4 MB hold.
    QByteArray text = "CGATS.17\nNUMBER_OF_FIELDS 2\nBEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R\n"
                      "END_DATA_FORMAT\nBEGIN_DATA\n";
    // Lines of the form "id 1" are appended until the text reaches 2 MB (2 << 20 = 2097152 bytes),
    // a couple of hundred thousand patches with one field each.
    int id = 0;
    while (text.size() < (2 << 20))
        text += QByteArray::number(++id) + " 1\n";
    text += "END_DATA\n";
    const QString p = path(QStringLiteral("many.txt"));
    ASSERT_TRUE(writeFile(p, text));

    MeasurementData record;
    initMeasurementData(&record);
    // readMeasurementFile takes the address of a pointer to the record, so the pointer is kept in
    // a variable of its own.
    MeasurementData *pointer = &record;
    {
        SmallBudget budget(4u << 20);
        MessageCapture messages;
        EXPECT_EQ(readMeasurementFile(QFile::encodeName(p).constData(), &pointer),
                  measurementNoMemory);
        EXPECT_TRUE(messages.all().contains(QLatin1String("patches are too many")))
            << qPrintable(messages.all());
        // The record is freed after the failed read too, before being initialised again for the
        // next read.
        freeMeasurementData(&record);
    }
    // A file of a few patches reads under the same budget.
    QByteArray few = text.left(text.indexOf("\n11 1\n") + 1) + "END_DATA\n";
    ASSERT_TRUE(writeFile(p, few));
    // This budget stays in force to the end of the test, covering both chart writes.
    SmallBudget budget(4u << 20);
    initMeasurementData(&record);
    EXPECT_EQ(readMeasurementFile(QFile::encodeName(p).constData(), &pointer), measurementOk);
    EXPECT_EQ(record.patchCount, 10);
    freeMeasurementData(&record);

    // Its chart image in cells of 1000 pixels would not fit: none is written.
    const QByteArray chart = QFile::encodeName(path(QStringLiteral("chart.tif")));
    // The call fails before creating the output, so no part-written TIFF is left behind.
    EXPECT_EQ(writeChartTiff(QFile::encodeName(p).constData(), chart.constData(), -1, -1, 1000),
              measurementNoMemory);
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("chart.tif"))));
    // The same ten patches in 20-pixel cells fit, and the file written is loaded to show it is a
    // valid image.
    EXPECT_EQ(writeChartTiff(QFile::encodeName(p).constData(), chart.constData(), -1, -1, 20),
              measurementOk);
    Image image;
    EXPECT_EQ(image.load(path(QStringLiteral("chart.tif"))), Image::loadDone);
}

TEST_F(HostileFilesTest, DamagedJpegAndPngFail)
{
    const QByteArray jpeg = encoded("JPEG");
    const QByteArray png = encoded("PNG");
    // The JPEG must be long enough that scan + 40 lies inside the scan data.
    ASSERT_GT(jpeg.size(), 300);
    // The end-of-image marker's place, and a run of the scan data replaced.
    QByteArray scanless = jpeg;
    // 0xFF 0xDA is the JPEG start-of-scan marker; the cuts and the early end-of-image marker below
    // are placed relative to it.
    const int scan = scanless.indexOf(QByteArray("\xFF\xDA", 2));
    ASSERT_GT(scan, 0);
    QByteArray markerInScan = jpeg;
    // 0xFF 0xD9 is the end-of-image marker, written 40 bytes into the scan so the decoder meets an
    // end before all rows are decoded.
    markerInScan.replace(scan + 40, 2, QByteArray("\xFF\xD9", 2));

    // Cases cut the JPEG halfway through its scan data, just after the scan marker and its length
    // field, or end it early, and cut the PNG in half or just after its 33-byte signature and
    // header.
    const struct
    {
        const char *name;
        QByteArray bytes;
        const char *message;
    } cases[] = {
        {"cut.jpg", jpeg.left(scan + (jpeg.size() - scan) / 2), "damaged JPEG data"},
        {"cut-in-header.jpg", jpeg.left(scan + 4), "damaged JPEG data"},
        {"early-end.jpg", markerInScan, "damaged JPEG data"},
        {"cut.png", png.left(png.size() / 2), "damaged PNG data"},
        {"cut-after-header.png", png.left(40), "the image size cannot be read"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(p, c.bytes));
        MessageCapture messages;
        Image image;
        EXPECT_EQ(image.load(p), Image::loadFailed);
        // Only the JPEG cases check the recorded reason; the PNG cases are checked by their
        // message alone.
        if (QByteArray(c.name).endsWith(".jpg")) {
            EXPECT_EQ(image.loadFailure, Image::failureDamaged);
        }
        EXPECT_TRUE(messages.all().contains(QLatin1String(c.message))) << qPrintable(messages.all());
    }
    // The whole file loads, baseline or progressive, and holds its pixels.
    QByteArray progressive;
    {
        QBuffer buffer(&progressive);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "JPEG");
        // Qt's decoding of the baseline file is re-encoded with progressive scans, so both JPEG
        // frame types go through the loader.
        writer.setProgressiveScanWrite(true);
        writer.setQuality(90);
        QImage decoded;
        ASSERT_TRUE(decoded.loadFromData(jpeg, "JPEG"));
        ASSERT_TRUE(writer.write(decoded));
    }
    // 0xFF 0xC2 is the start-of-frame marker of progressive DCT, so this confirms Qt did write a
    // progressive file.
    ASSERT_TRUE(progressive.contains(QByteArray("\xFF\xC2", 2))); // a progressive frame
    // A file whose data are whole but whose end-of-image marker is missing
    // loads too: the rows were all decoded.
    for (const QByteArray &whole : {jpeg, progressive, jpeg.left(jpeg.size() - 2)}) {
        ASSERT_TRUE(writeFile(path(QStringLiteral("whole.jpg")), whole));
        Image image;
        ASSERT_EQ(image.load(path(QStringLiteral("whole.jpg"))), Image::loadDone);
        QImage reference;
        ASSERT_TRUE(reference.loadFromData(whole, "JPEG"));
        // The green channel must match Qt's decoding of the same bytes exactly at every pixel, so
        // a tolerance would hide a wrong decode.
        ASSERT_EQ(int(image.pixels.width()), reference.width());
        for (int y = 0; y < reference.height(); ++y)
            for (int x = 0; x < reference.width(); ++x)
                ASSERT_EQ(image.pixels.sample8(std::uint32_t(x), std::uint32_t(y), 1),
                          qGreen(reference.pixel(x, y)));
    }
}

TEST_F(HostileFilesTest, APngChunkClaimingMoreThanTheFileFailsAtOnce)
{
    // A small PNG with a text chunk after its header that claims 1.9 GB and
    // holds a few bytes; the decoder would reserve the claimed length before
    // finding the file too short.
    const QByteArray png = encoded("PNG");
    // The header check guards the fixed offsets below: IHDR ends at byte 33 (8 signature + 4
    // length + 4 type + 13 data + 4 CRC).
    ASSERT_EQ(png.mid(12, 4), QByteArray("IHDR"));
    // Builds a chunk head: a big-endian length of 1900000000, the type tEXt, then 13 bytes of
    // keyword, separator and text, with no CRC.
    QByteArray lying(8, '\0');
    putBig32(lying, 0, 1900000000u);
    lying.replace(4, 4, "tEXt");
    lying += QByteArray("Comment\0hello", 13);
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"lying-text.png", png.left(33) + lying + png.mid(33)},
        {"lying-last.png", png.left(png.size() - 12) + lying},
        {"beyond-the-format.png", [&] {
             QByteArray b = png;
             // 0x80000000 is above the largest chunk length the PNG format allows (2^31 - 1), so
             // this length is invalid by itself, whatever the file holds.
             putBig32(b, 33, 0x80000000u); // the first chunk after the header
             return b;
         }()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QString::fromLatin1(c.name));
        ASSERT_TRUE(writeFile(p, c.bytes));
        MessageCapture messages;
        // Thread CPU time, not wall time, so a busy machine does not fail the check while a
        // decoder spending time on the claimed length still does.
        const double before = tarvel_test::threadCpuMs();
        Image image;
        EXPECT_EQ(image.load(p), Image::loadFailed);
        // CPU time of this thread (the decoder once spent 18 s here).
        EXPECT_LT(tarvel_test::threadCpuMs() - before, 100.0);
        EXPECT_TRUE(messages.all().contains(QLatin1String("damaged PNG data")))
            << qPrintable(messages.all());
    }
    // The same file with honest chunks loads.
    ASSERT_TRUE(writeFile(path(QStringLiteral("honest.png")), png));
    Image image;
    EXPECT_EQ(image.load(path(QStringLiteral("honest.png"))), Image::loadDone);
}

TEST_F(HostileFilesTest, TiledTiffFailsWithItsMessage)
{
    TiffLayout s;
    s.tiled = true;
    s.width = 20;
    s.height = 20;
    ASSERT_TRUE(writeTiff(path(QStringLiteral("tiled.tif")), s));
    MessageCapture messages;
    Image image;
    EXPECT_EQ(image.load(path(QStringLiteral("tiled.tif"))), Image::loadFailed);
    EXPECT_TRUE(messages.all().contains(QLatin1String("stored in tiles"))) << qPrintable(messages.all());
    // The reason goes with the image record to the view's message.
    EXPECT_EQ(image.loadFailure, Image::failureTiled);
}

// Runs work in a thread of its own; a call that blocks ends the run at once
// through the watchdog instead of hanging it.
void mustReturn(const char *what, const std::function<void()> &work)
{
    std::atomic<bool> done{false};
    std::thread thread([&] {
        work();
        done = true;
    });
    // waitOrAbort polls the flag under the given label, so a blocked call shows up as a named
    // failure instead of a hung run.
    tarvel_test::waitOrAbort([&] { return done.load(); }, what);
    thread.join();
}

TEST_F(HostileFilesTest, NamedPipesNeverBlock)
{
    const QStringList names = {
        QStringLiteral("pipe.tif"), QStringLiteral("pipe.jpg"), QStringLiteral("pipe.png"),
        QStringLiteral("pipe.bmp"), QStringLiteral("pipe.cr2"), QStringLiteral("pipe"),
        QStringLiteral("pipe.hdr"), QStringLiteral("pipe.pdf"), QStringLiteral("pipe.aix"),
        QStringLiteral("pipe.ase"), QStringLiteral("pipe.txt"), QStringLiteral("pipe.qtx"),
    };
    // Opening a FIFO for reading blocks until a writer opens it, and none ever does here, so any
    // reader that opens the file plainly would hang; the names reach each loader by suffix and the
    // plain name by content.
    for (const QString &name : names)
        ASSERT_EQ(mkfifo(QFile::encodeName(path(name)).constData(), 0600), 0) << qPrintable(name);

    // Every file-reading entry point that takes a path is run against each pipe, not only
    // Image::load.
    for (const QString &name : names) {
        SCOPED_TRACE(qPrintable(name));
        const QString p = path(name);
        const QByteArray local = QFile::encodeName(p);
        mustReturn("Image::load of a named pipe", [&] {
            Image image;
            const int result = image.load(p);
            EXPECT_NE(result, Image::loadDone);
        });
        mustReturn("readJpegProfile of a named pipe", [&] {
            Image image;
            EXPECT_FALSE(readJpegProfile(p, image));
        });
        mustReturn("readMeasurementFile of a named pipe", [&] {
            MeasurementData record;
            initMeasurementData(&record);
            MeasurementData *pointer = &record;
            EXPECT_NE(readMeasurementFile(local.constData(), &pointer), measurementOk);
            freeMeasurementData(&record);
        });
        mustReturn("convertQtxFile of a named pipe", [&] {
            EXPECT_NE(convertQtxFile(local.constData(),
                                     QFile::encodeName(path(QStringLiteral("out.txt"))).constData()),
                      measurementOk);
        });
        mustReturn("writeChartTiff of a named pipe", [&] {
            EXPECT_NE(writeChartTiff(local.constData(),
                                     QFile::encodeName(path(QStringLiteral("chart.tif"))).constData(),
                                     -1, -1, 10),
                      measurementOk);
        });
        mustReturn("the raw-conversion cache of a named pipe", [&] {
            // A lookup in the conversion cache must not read the pipe either: it finds nothing.
            EXPECT_TRUE(kVR_Tarvel_RawConvCache::instance()->findConversion(p).isEmpty());
        });
    }

    mustReturn("the monitor-profile override of a named pipe", [&] {
        // The override is set before the pipe exists, so the profile is read only at the next
        // call, after mkfifo; it is cleared at the end so later tests see no override.
        kVR_Color_setMonitorProfileOverride(path(QStringLiteral("pipe.icc")));
        ASSERT_EQ(mkfifo(QFile::encodeName(path(QStringLiteral("pipe.icc"))).constData(), 0600), 0);
        EXPECT_TRUE(kVR_Color_monitorProfileBytes(0).isEmpty());
        kVR_Color_setMonitorProfileOverride(QString());
    });

    // A folder and a device fail the same way.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.tif")));
    // Reading /dev/zero never reaches an end of file, so a reader that reads until the end would
    // not return; a folder cannot be read as a file at all.
    for (const QString &p : {path(QStringLiteral("folder.tif")), QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(qPrintable(p));
        mustReturn("Image::load of a folder or device", [&] {
            Image image;
            EXPECT_NE(image.load(p), Image::loadDone);
        });
    }
}

} // namespace
