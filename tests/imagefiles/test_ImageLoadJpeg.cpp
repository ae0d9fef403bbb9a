// JPEG loading: libjpeg decodes the rows straight into the pixel buffer,
// and its first complaint of corrupt data ends the load. The pixels must
// equal what Qt's reader gives on its own, packed pixel by pixel, the
// verdict on damaged data must equal the whole-file check's, a frame larger
// than the file's data can hold must fail at the cost of a small file, and a
// cancel must reach the decode.

#include "ImageFixtures.h"
#include "LoadProgressCheck.h"

#include "../common/ProcessMemory.h"
#include "../common/ThreadCpuTime.h"

#include "imagefiles/Image.h"
#include "imagefiles/ImageJpegCheck.h"
#include "imagefiles/PixelBudget.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using namespace fixtures;
using tarvel_test::resetPeak;
using tarvel_test::statusKib;
using tarvel_test::threadCpuMs;

struct JpegSpec
{
    int width = 480;
    int height = 360;
    int components = 3; // 1 grey, 3 RGB (stored as YCbCr), 4 CMYK
    bool fullChroma = false;
    bool exifOrientation = false; // an Exif segment first, orientation 6
    bool progressive = false;
    bool arithmetic = false;
    int restartRows = 0;
    int quality = 92;
    bool flat = false;     // one colour throughout instead of noise
    bool optimize = false; // Huffman tables made for the data
    int dpiX = 0;
    int dpiY = 0;
};

// Orientation 6 (turned a quarter clockwise) in a big-endian Exif block.
QByteArray exifOrientationPayload()
{
    static const unsigned char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8,           // header
                                         0, 1,                                  // one entry
                                         0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, // orientation
                                         0, 0, 0, 0};                           // no next IFD
    return QByteArray("Exif\0\0", 6) + QByteArray(reinterpret_cast<const char *>(tiff), sizeof tiff);
}

// A noisy picture (so that the file spans many read portions), written by
// libjpeg.
QByteArray encodeJpeg(const JpegSpec &spec)
{
    jpeg_compress_struct info;
    jpeg_error_mgr error;
    info.err = jpeg_std_error(&error);
    jpeg_create_compress(&info);
    unsigned char *out = nullptr;
    unsigned long outSize = 0;
    jpeg_mem_dest(&info, &out, &outSize);
    info.image_width = JDIMENSION(spec.width);
    info.image_height = JDIMENSION(spec.height);
    info.input_components = spec.components;
    info.in_color_space = spec.components == 1 ? JCS_GRAYSCALE
                          : spec.components == 4 ? JCS_CMYK
                                                 : JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, spec.quality, TRUE);
    if (spec.fullChroma) {
        for (int c = 0; c < info.num_components; ++c) {
            info.comp_info[c].h_samp_factor = 1;
            info.comp_info[c].v_samp_factor = 1;
        }
    }
    if (spec.progressive)
        jpeg_simple_progression(&info);
    info.optimize_coding = spec.optimize ? TRUE : FALSE;
    info.arith_code = spec.arithmetic ? TRUE : FALSE;
    info.restart_in_rows = spec.restartRows;
    if (spec.dpiX > 0) {
        info.density_unit = 1;
        info.X_density = UINT16(spec.dpiX);
        info.Y_density = UINT16(spec.dpiY);
    }
    if (spec.exifOrientation) {
        // The Exif segment comes first (for CMYK without the Adobe segment).
        info.write_JFIF_header = FALSE;
        info.write_Adobe_marker = FALSE;
    }
    jpeg_start_compress(&info, TRUE);
    if (spec.exifOrientation) {
        const QByteArray exif = exifOrientationPayload();
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.constData()),
                          unsigned(exif.size()));
    }
    std::vector<unsigned char> row(std::size_t(spec.width) * std::size_t(spec.components));
    unsigned seed = 99u;
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < spec.components; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const int smooth = (x * (3 + c) + y * (5 - c) + 40 * c) % 256;
                row[std::size_t(x) * spec.components + c] =
                    spec.flat ? static_cast<unsigned char>(60 + 50 * c)
                              : static_cast<unsigned char>((smooth + int(seed >> 27)) & 0xFF);
            }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    const QByteArray bytes(reinterpret_cast<const char *>(out), int(outSize));
    std::free(out);
    return bytes;
}

// What the loader gave before it decoded in place: Qt's reader into an image
// of its own, refused unless 32 bits deep, red, green and blue packed pixel
// by pixel. Empty when Qt gives no such image.
struct Decoded
{
    int width = 0;
    int height = 0;
    QByteArray rgb;
};

Decoded referenceDecode(const QString &path)
{
    QImageReader reader(path);
    reader.setAutoTransform(false);
    QImage image;
    Decoded d;
    if (!reader.read(&image) || image.isNull() || image.depth() != 32)
        return d;
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    d.width = image.width();
    d.height = image.height();
    d.rgb.resize(d.width * d.height * 3);
    char *out = d.rgb.data();
    for (int y = 0; y < d.height; ++y) {
        const QRgb *in = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < d.width; ++x) {
            *out++ = char(qRed(in[x]));
            *out++ = char(qGreen(in[x]));
            *out++ = char(qBlue(in[x]));
        }
    }
    return d;
}

// The whole-file check on a file.
bool wholeFileIntact(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && jpegDataIntact(file.handle());
}

// Where the entropy-coded data of the first scan begins.
int scanDataStart(const QByteArray &jpeg)
{
    const int sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0)
        return -1;
    const int length = (uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]);
    return sos + 2 + length;
}

// The file damaged in the ways that reach the data check.
struct Damage
{
    const char *name;
    QByteArray bytes;
};

std::vector<Damage> damaged(const QByteArray &jpeg)
{
    const int start = scanDataStart(jpeg);
    const int data = jpeg.size() - 2 - start;
    auto cut = [&](double fraction) { return jpeg.left(start + int(data * fraction)); };
    auto overwritten = [&](double fraction, const QByteArray &with) {
        QByteArray b = jpeg;
        b.replace(start + int(data * fraction), with.size(), with);
        return b;
    };
    auto inserted = [&](double fraction, const QByteArray &what) {
        QByteArray b = jpeg;
        b.insert(start + int(data * fraction), what);
        return b;
    };
    return {
        {"intact", jpeg},
        {"trailing bytes", jpeg + QByteArray(70000, '\x5A')},
        {"cut in the first portion", cut(0.01)},
        {"cut in the middle", cut(0.5)},
        {"cut before the end marker", jpeg.left(jpeg.size() - 2)},
        {"stray marker", inserted(0.37, QByteArray("\xFF\xD5", 2))},
        {"extraneous bytes", inserted(0.73, QByteArray("\x00\x00\xFF\xC4", 4))},
        {"zeroed run", overwritten(0.21, QByteArray(300, '\0'))},
        {"ones run", overwritten(0.64, QByteArray(300, '\xFF'))},
    };
}

class ImageLoadJpegTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(writeFile(p, bytes));
        return p;
    }

    // Loads the file and compares with the reference decode byte for byte.
    void expectAsReference(const QString &path, bool expectLoaded,
                           std::pair<double, double> statedDpi = {0.0, 0.0})
    {
        const Decoded want = referenceDecode(path);
        Image image;
        const int result = image.load(path);
        ASSERT_EQ(result, expectLoaded ? Image::loadDone : Image::loadFailed);
        if (!expectLoaded) {
            EXPECT_EQ(image.colorKind, Image::kindNothing);
            return;
        }
        ASSERT_FALSE(want.rgb.isEmpty());
        EXPECT_EQ(image.colorKind, Image::kindRgb);
        ASSERT_EQ(int(image.pixels.width()), want.width);
        ASSERT_EQ(int(image.pixels.height()), want.height);
        ASSERT_EQ(image.pixels.channels(), 3);
        ASSERT_EQ(image.pixels.bitsPerSample(), 8);
        EXPECT_EQ(std::memcmp(image.pixels.row8(0), want.rgb.constData(), std::size_t(want.rgb.size())),
                  0);
        // The resolution is the density the file states in dots per inch
        // (Qt's reader rounds it to whole dots per metre, and gives a new
        // image's screen density to a file that states none).
        EXPECT_EQ(image.xResolution, statedDpi.first);
        EXPECT_EQ(image.yResolution, statedDpi.second);
    }

    QTemporaryDir dir;
};

TEST_F(ImageLoadJpegTest, PixelsEqualQtsOwnDecode)
{
    JpegSpec rgb;
    JpegSpec rgbFull = rgb;
    rgbFull.fullChroma = true;
    rgbFull.dpiX = 300;
    rgbFull.dpiY = 150;
    JpegSpec rgbOdd = rgb;
    rgbOdd.width = 633;
    rgbOdd.height = 371;
    rgbOdd.restartRows = 3;
    JpegSpec rgbExif = rgb;
    rgbExif.exifOrientation = true;
    JpegSpec cmyk = rgb;
    cmyk.components = 4;
    JpegSpec cmykExif = cmyk;
    cmykExif.exifOrientation = true;
    JpegSpec grey = rgb;
    grey.components = 1;
    JpegSpec greyExif = grey;
    greyExif.exifOrientation = true;
    JpegSpec progressive = rgb;
    progressive.progressive = true;
    JpegSpec arithmetic = rgb;
    arithmetic.arithmetic = true;
    const struct
    {
        const char *name;
        JpegSpec spec;
        bool loaded;
    } cases[] = {
        {"rgb.jpg", rgb, true},
        {"rgb-444-dpi.jpg", rgbFull, true},
        {"rgb-odd-restarts.jpeg", rgbOdd, true},
        {"rgb-exif.JPG", rgbExif, true},
        {"cmyk.jpg", cmyk, true},
        {"cmyk-exif.jpg", cmykExif, true},
        // Grey JPEGs are refused, as every grey raster image.
        {"grey.jpg", grey, false},
        {"grey-exif.jpg", greyExif, false},
        {"progressive.jpg", progressive, true},
        {"arithmetic.jpg", arithmetic, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = encodeJpeg(c.spec);
        ASSERT_GT(bytes.size(), 65536) << "the file spans more than one read portion";
        if (c.spec.exifOrientation)
            ASSERT_EQ(bytes.mid(6, 4), QByteArray("Exif"));
        expectAsReference(write(QString::fromLatin1(c.name), bytes), c.loaded,
                          {c.spec.dpiX, c.spec.dpiY});
    }
}

// The exif orientation is not applied: the pixels stay as stored.
TEST_F(ImageLoadJpegTest, OrientationIsNotApplied)
{
    JpegSpec spec;
    spec.exifOrientation = true;
    spec.width = 300;
    spec.height = 200;
    Image image;
    ASSERT_EQ(image.load(write(QStringLiteral("turned.jpg"), encodeJpeg(spec))), Image::loadDone);
    EXPECT_EQ(image.pixels.width(), 300u);
    EXPECT_EQ(image.pixels.height(), 200u);
}

TEST_F(ImageLoadJpegTest, DamagedDataFailsAsTheWholeFileCheckSays)
{
    JpegSpec baseline;
    JpegSpec restarts = baseline;
    restarts.restartRows = 2;
    restarts.components = 4;
    JpegSpec progressive = baseline;
    progressive.progressive = true;
    const struct
    {
        const char *name;
        JpegSpec spec;
    } files[] = {{"baseline", baseline}, {"cmyk-restarts", restarts}, {"progressive", progressive}};
    for (const auto &f : files) {
        const QByteArray jpeg = encodeJpeg(f.spec);
        int damagedCount = 0;
        for (const Damage &d : damaged(jpeg)) {
            SCOPED_TRACE(std::string(f.name) + ": " + d.name);
            const QString p = write(QStringLiteral("damaged.jpg"), d.bytes);
            const bool intact = wholeFileIntact(p);
            damagedCount += intact ? 0 : 1;
            expectAsReference(p, intact);
            if (!intact) {
                Image image;
                image.load(p);
                EXPECT_EQ(image.loadFailure, Image::failureDamaged) << d.name;
            }
        }
        // Cut files are always damaged; so is most surgery.
        EXPECT_GE(damagedCount, 4) << f.name;
        EXPECT_TRUE(wholeFileIntact(write(QStringLiteral("whole.jpg"), jpeg)));
    }
}

TEST_F(ImageLoadJpegTest, ReportsProgressPerRowAndCancels)
{
    JpegSpec spec;
    spec.width = 64;
    spec.height = 4;
    const QString p = write(QStringLiteral("rows.jpg"), encodeJpeg(spec));
    expectProgressPerRowAndCancel(p);
}

} // namespace

namespace {

// What one load costs: the calling thread's processor time and the growth
// of the process's peak resident size over its resident size before the
// load (the peak reset to that size first; the test's other threads are
// idle).
struct Cost
{
    double cpuMs = 0.0;
    long peakGrowthKib = 0;
};

// The cheapest of a few loads of the file (the least processor time and the
// least peak growth: either can only be raised by something else).
Cost loadCost(const QString &path, int expected)
{
    Cost least{1e30, 1L << 40};
    for (int round = 0; round < 9; ++round) {
        const bool peakReset = resetPeak();
        const long before = statusKib("VmRSS");
        const double start = threadCpuMs();
        {
            Image image;
            EXPECT_EQ(image.load(path), expected) << qPrintable(path);
        }
        const double cpu = threadCpuMs() - start;
        const long peak = statusKib("VmHWM");
        least.cpuMs = std::min(least.cpuMs, cpu);
        if (peakReset && before >= 0 && peak >= 0)
            least.peakGrowthKib = std::min(least.peakGrowthKib, peak - before);
    }
    return least;
}

} // namespace

// A small file (64 x 48 pixels of data) whose frame header claims a huge
// frame fails before the frame's memory is taken: at about the processor
// time and peak memory that loading the honest small file costs. (The decoder
// once reserved the claimed frame and decoded every row of it first: 1.5 GB
// and seconds for 20000 x 20000.) 65000 x 65000 is over the pixel budget.
TEST_F(ImageLoadJpegTest, FrameClaimingMoreThanItsDataFailsAtASmallFilesCost)
{
    JpegSpec baseline;
    baseline.width = 64;
    baseline.height = 48;
    JpegSpec progressive = baseline;
    progressive.progressive = true;
    JpegSpec grey = baseline;
    grey.components = 1;
    JpegSpec greyProgressive = grey;
    greyProgressive.progressive = true;
    const struct
    {
        const char *name;
        JpegSpec spec;
        int honestResult; // grey images are refused after their decode
    } kinds[] = {
        {"baseline", baseline, Image::loadDone},
        {"progressive", progressive, Image::loadDone},
        {"grey", grey, Image::loadFailed},
        {"grey progressive", greyProgressive, Image::loadFailed},
    };
    ASSERT_TRUE(resetPeak()) << "the peak resident size cannot be reset";
    for (const auto &kind : kinds) {
        const QByteArray honest = encodeJpeg(kind.spec);
        ASSERT_LT(honest.size(), 8000);
        const QString honestPath = write(QStringLiteral("honest.jpg"), honest);
        loadCost(honestPath, kind.honestResult); // Qt's plugin loaded, buffers warm
        const Cost small = loadCost(honestPath, kind.honestResult);
        for (const std::uint16_t side : {8000, 20000, 65000}) {
            SCOPED_TRACE(std::string(kind.name) + ", claiming " + std::to_string(side) + " squared");
            const QByteArray claiming = jpegClaiming(honest, side, side);
            ASSERT_FALSE(claiming.isEmpty()) << "no frame header";
            const QString p = write(QStringLiteral("claiming.jpg"), claiming);
            const Cost cost = loadCost(p, Image::loadFailed);
            Image image;
            image.load(p);
            EXPECT_EQ(image.loadFailure,
                      side == 65000 ? Image::failureTooLarge : Image::failureDamaged);
            // With room for the measurement's noise on a busy machine (a few
            // milliseconds of processor time, a few MiB of peak): the claimed
            // frame once took at least 0.6 s and 124 MB.
            EXPECT_LE(cost.cpuMs, 1.5 * small.cpuMs + 50.0)
                << "the 64 x 48 file takes " << small.cpuMs << " ms";
            EXPECT_LE(cost.peakGrowthKib, std::max(small.peakGrowthKib, 0L) + 4096)
                << "the 64 x 48 file grows the peak by " << small.peakGrowthKib << " KiB";
        }
    }
}

// The least data a frame can be coded in: one colour throughout, with
// Huffman tables made for it (a bit or two per block). Such files sit right
// at what the size check asks of the data, and load, up to the pixel budget.
// 6000 x 4000 (a camera's 24 megapixels) stands for the budget's 400: the
// check is a ratio of data to blocks and does not depend on the size, and
// the budget's full frame would hold 1.2 GB of pixels (2.4 GB progressive)
// in a test run beside others.
TEST_F(ImageLoadJpegTest, LeastDataForAFrameLoadsUpToThePixelBudget)
{
    struct Budget
    {
        explicit Budget(std::uint64_t bytes) { PixelBudget::setLimit(bytes); }
        ~Budget() { PixelBudget::setLimit(0); }
    };
    JpegSpec flat;
    flat.width = 6000;
    flat.height = 4000;
    flat.flat = true;
    flat.optimize = true;
    JpegSpec flatProgressive = flat;
    flatProgressive.progressive = true;
    const Budget budget(std::uint64_t(flat.width) * std::uint64_t(flat.height) * 4);
    for (const JpegSpec &spec : {flat, flatProgressive}) {
        SCOPED_TRACE(spec.progressive ? "progressive" : "baseline");
        const QByteArray jpeg = encodeJpeg(spec);
        // The first scan's data is within a few bytes of the least the
        // check allows: 2 bits a block in a sequential scan, 1 in a
        // progressive first scan (which covers every block here).
        const int data = scanDataStart(jpeg);
        ASSERT_GT(data, 0);
        const std::uint64_t blocks = 750 * 500 + 2 * 375 * 250;
        EXPECT_LT(std::uint64_t(jpeg.size() - data), blocks * (spec.progressive ? 1 : 2) / 8 * 3);
        const QString p = write(QStringLiteral("flat.jpg"), jpeg);
        Image image;
        ASSERT_EQ(image.load(p), Image::loadDone);
        ASSERT_EQ(image.pixels.width(), 6000u);
        ASSERT_EQ(image.pixels.height(), 4000u);
        const std::uint8_t *first = image.pixels.row8(0);
        EXPECT_NEAR(first[0], 60, 2);
        EXPECT_NEAR(first[1], 110, 2);
        EXPECT_NEAR(first[2], 160, 2);
        int other = 0;
        for (std::uint32_t y = 0; y < 4000; ++y) {
            const std::uint8_t *row = image.pixels.row8(y);
            for (int x = 0; x < 6000 * 3; ++x)
                other += row[x] != first[x % 3] ? 1 : 0;
        }
        EXPECT_EQ(other, 0);
    }
    // A column more than the budget is refused as too large.
    JpegSpec small;
    small.width = 64;
    small.height = 48;
    const QByteArray over = jpegClaiming(encodeJpeg(small), 6001, 4000);
    ASSERT_FALSE(over.isEmpty()) << "no frame header";
    Image image;
    EXPECT_EQ(image.load(write(QStringLiteral("over.jpg"), over)), Image::loadFailed);
    EXPECT_EQ(image.loadFailure, Image::failureTooLarge);
}

// A cancel reaches the decode of a multi-scan file while the library takes
// in its scans, before its first row: the load stops at the first answer.
TEST_F(ImageLoadJpegTest, CancelReachesTheDecodeOfAProgressiveFile)
{
    JpegSpec spec;
    spec.progressive = true;
    const QString p = write(QStringLiteral("progressive.jpg"), encodeJpeg(spec));
    struct Seen
    {
        int rowsReported = 0;
        int asked = 0;
        int cancelAt = 0; // the answer that is true (1 the first)
    } seen;
    Image image;
    image.userPointer = &seen;
    image.progressCallback = [](void *u, double) { ++static_cast<Seen *>(u)->rowsReported; };
    image.cancelQuery = [](void *u) {
        Seen *s = static_cast<Seen *>(u);
        return ++s->asked == s->cancelAt;
    };
    ASSERT_EQ(image.load(p), Image::loadDone);
    EXPECT_EQ(seen.rowsReported, spec.height);
    // Asked while the scans are taken in, then once a row.
    const int asked = seen.asked;
    EXPECT_GT(asked, spec.height);
    for (const int at : {1, asked - spec.height, asked - spec.height + 1}) {
        SCOPED_TRACE(at);
        seen = Seen();
        seen.cancelAt = at;
        EXPECT_EQ(image.load(p), Image::loadFailed);
        EXPECT_EQ(seen.asked, at);
        EXPECT_EQ(seen.rowsReported, std::max(0, at - (asked - spec.height)));
    }
}
