// JPEG loading: libjpeg decodes the rows straight into the pixel buffer.
// The pixels must equal what Qt's reader gives on its own, packed pixel by
// pixel, and what djpeg gives; data missing or corrupt while rows are still
// to be decoded fails as damaged, while a complaint about a label or about
// what follows the last row does not; a frame larger than the file's data
// can hold, a grey file and a frame whose decode exceeds the pixel budget
// fail at the cost of a small file; and a cancel must reach the decode.

#include "ImageFixtures.h"
#include "LoadCost.h"
#include "LoadProgressCheck.h"

#include "../common/ProcessMemory.h"
#include "../common/ThreadCpuTime.h"

#include "imagefiles/Image.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <csetjmp>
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

// A four-component file's CMYK samples as libjpeg decodes them on its own,
// 0 for no ink: turned back when the file has the Adobe segment, whose
// programs store CMYK and YCCK data inverted. Empty when libjpeg gives no
// four-component data.
struct ReferenceError
{
    jpeg_error_mgr manager;
    std::jmp_buf escape;
};

void referenceErrorExit(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ReferenceError *>(info->err)->escape, 1);
}

Decoded cmykReference(const QString &path)
{
    Decoded d;
    const QByteArray bytes = readFile(path);
    jpeg_decompress_struct info;
    ReferenceError error;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = referenceErrorExit;
    error.manager.emit_message = [](j_common_ptr, int) {};
    if (setjmp(error.escape)) {
        jpeg_destroy_decompress(&info);
        return Decoded();
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char *>(bytes.constData()),
                 static_cast<unsigned long>(bytes.size()));
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.num_components != 4) {
        jpeg_destroy_decompress(&info);
        return d;
    }
    info.out_color_space = JCS_CMYK;
    jpeg_start_decompress(&info);
    d.width = int(info.output_width);
    d.height = int(info.output_height);
    d.rgb.resize(d.width * d.height * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = reinterpret_cast<JSAMPROW>(d.rgb.data()) +
                       std::size_t(info.output_scanline) * std::size_t(d.width) * 4;
        jpeg_read_scanlines(&info, &row, 1);
    }
    if (info.saw_Adobe_marker)
        for (char &c : d.rgb)
            c = char(255 - uchar(c));
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return d;
}

// What djpeg makes of a file as RGB: its pixels (empty when it writes no
// image) and its complaints.
struct Djpeg
{
    QByteArray rgb;
    QString complaints;
};

Djpeg djpegRgb(const QString &path)
{
    Djpeg d;
    QProcess djpeg;
    djpeg.start(QStandardPaths::findExecutable(QStringLiteral("djpeg")),
                {QStringLiteral("-rgb"), QStringLiteral("-ppm"), path});
    if (!djpeg.waitForFinished(-1) || djpeg.exitStatus() != QProcess::NormalExit)
        return d;
    d.complaints = QString::fromLocal8Bit(djpeg.readAllStandardError());
    const QByteArray ppm = djpeg.readAllStandardOutput();
    // "P6", width, height, 255, one white-space byte, the samples.
    int at = 0, fields = 0;
    while (fields < 4 && at < ppm.size()) {
        while (at < ppm.size() && QChar(ppm[at]).isSpace())
            ++at;
        while (at < ppm.size() && !QChar(ppm[at]).isSpace())
            ++at;
        ++fields;
    }
    if (fields == 4 && ppm.startsWith("P6"))
        d.rgb = ppm.mid(at + 1);
    return d;
}

// Every complaint djpeg has of a file (it tells only its first one unless it
// traces), whatever its colour space.
QString djpegComplaints(const QString &path)
{
    QProcess djpeg;
    djpeg.start(QStandardPaths::findExecutable(QStringLiteral("djpeg")),
                {QStringLiteral("-verbose"), QStringLiteral("-verbose"), QStringLiteral("-verbose"),
                 QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path});
    djpeg.waitForFinished(-1);
    return QString::fromLocal8Bit(djpeg.readAllStandardError());
}

// djpeg's complaints about the data while it decodes rows: corrupt data,
// not bytes before the end-of-image marker, and an inconsistent progression.
bool complainsOfData(const QString &complaints)
{
    for (const QString &line : complaints.split(QLatin1Char('\n'))) {
        if (line.contains(QLatin1String("extraneous bytes before marker 0xd9")))
            continue;
        if (line.contains(QLatin1String("Corrupt JPEG data")) ||
            line.contains(QLatin1String("Inconsistent progression")))
            return true;
    }
    return false;
}

bool haveDjpeg()
{
    return !QStandardPaths::findExecutable(QStringLiteral("djpeg")).isEmpty();
}

// The file damaged in the ways that reach the data check.
struct Damage
{
    const char *name;
    QByteArray bytes;
};

std::vector<Damage> damaged(const QByteArray &jpeg)
{
    const int start = jpegScanDataStart(jpeg);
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

// The file with the version of its JFIF segment (the first) set.
QByteArray withJfifVersion(QByteArray jpeg, int major, int minor)
{
    if (jpeg.mid(6, 5) != QByteArray("JFIF\0", 5))
        return QByteArray();
    jpeg[11] = char(major);
    jpeg[12] = char(minor);
    return jpeg;
}

// Where the n-th start of scan (0 the first) begins; -1 when there is none.
// Scan data holds no FF DA: an FF in it is followed by 00 or a restart code.
int startOfScan(const QByteArray &jpeg, int n)
{
    int at = -1;
    for (int i = 0; i <= n; ++i) {
        at = jpeg.indexOf(QByteArray("\xFF\xDA", 2), at + 1);
        if (at < 0)
            return -1;
    }
    return at;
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

    // Loads the file and compares with the reference decode byte for byte;
    // or, with a failure other than `loads`, sees it fail for that reason.
    void expectAsReference(const QString &path, int failure = loads,
                           std::pair<double, double> statedDpi = {0.0, 0.0})
    {
        const bool fourComponents = !cmykReference(path).rgb.isEmpty();
        const Decoded want = fourComponents ? cmykReference(path) : referenceDecode(path);
        Image image;
        const int result = image.load(path);
        ASSERT_EQ(result, failure == loads ? Image::loadDone : Image::loadFailed);
        if (failure != loads) {
            EXPECT_EQ(image.colorKind, Image::kindNothing);
            EXPECT_EQ(image.loadFailure, failure);
            return;
        }
        ASSERT_FALSE(want.rgb.isEmpty());
        EXPECT_EQ(image.colorKind, fourComponents ? Image::kindCmyk : Image::kindRgb);
        ASSERT_EQ(int(image.pixels.width()), want.width);
        ASSERT_EQ(int(image.pixels.height()), want.height);
        ASSERT_EQ(image.pixels.channels(), fourComponents ? 4 : 3);
        ASSERT_EQ(image.pixels.bitsPerSample(), 8);
        EXPECT_EQ(std::memcmp(image.pixels.row8(0), want.rgb.constData(), std::size_t(want.rgb.size())),
                  0);
        // The resolution is the density the file states in dots per inch
        // (Qt's reader rounds it to whole dots per metre, and gives a new
        // image's screen density to a file that states none).
        EXPECT_EQ(image.xResolution, statedDpi.first);
        EXPECT_EQ(image.yResolution, statedDpi.second);
    }

    // Loads the file and compares with djpeg's RGB byte for byte.
    void expectAsDjpeg(const QString &path)
    {
        const Djpeg want = djpegRgb(path);
        Image image;
        ASSERT_EQ(image.load(path), Image::loadDone) << qPrintable(want.complaints);
        ASSERT_EQ(std::size_t(want.rgb.size()),
                  std::size_t(image.pixels.width()) * image.pixels.height() * 3)
            << qPrintable(want.complaints);
        EXPECT_EQ(std::memcmp(image.pixels.row8(0), want.rgb.constData(), std::size_t(want.rgb.size())),
                  0);
    }

    static constexpr int loads = -1;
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
    JpegSpec adobeRgb = rgb;
    adobeRgb.rgbColorSpace = true;
    const struct
    {
        const char *name;
        JpegSpec spec;
        int failure;
    } cases[] = {
        {"rgb.jpg", rgb, loads},
        {"rgb-444-dpi.jpg", rgbFull, loads},
        {"rgb-odd-restarts.jpeg", rgbOdd, loads},
        {"rgb-exif.JPG", rgbExif, loads},
        {"rgb-stored-as-rgb.jpg", adobeRgb, loads},
        {"cmyk.jpg", cmyk, loads},
        {"cmyk-exif.jpg", cmykExif, loads},
        // Grey JPEGs are refused, as every grey raster image.
        {"grey.jpg", grey, Image::failureGrey},
        {"grey-exif.jpg", greyExif, Image::failureGrey},
        {"progressive.jpg", progressive, loads},
        {"arithmetic.jpg", arithmetic, loads},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray bytes = encodeJpeg(c.spec);
        ASSERT_GT(bytes.size(), 65536) << "the file spans more than one read portion";
        if (c.spec.exifOrientation) {
            ASSERT_EQ(bytes.mid(6, 4), QByteArray("Exif"));
        }
        const QString p = write(QString::fromLatin1(c.name), bytes);
        expectAsReference(p, c.failure, {c.spec.dpiX, c.spec.dpiY});
        // djpeg gives CMYK as it is stored; Qt's conversion is the loader's.
        if (c.failure == loads && c.spec.components == 3 && haveDjpeg())
            expectAsDjpeg(p);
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

// Damage is judged as djpeg judges it: a complaint about the data while rows
// are decoded fails the load; a file without its end-of-image marker, or
// with bytes after it, loads as djpeg decodes it.
TEST_F(ImageLoadJpegTest, DamagedDataFailsAsDjpegComplainsOfIt)
{
    if (!haveDjpeg())
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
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
            const bool intact = !complainsOfData(djpegComplaints(p));
            damagedCount += intact ? 0 : 1;
            expectAsReference(p, intact ? loads : int(Image::failureDamaged));
            if (intact && f.spec.components == 3)
                expectAsDjpeg(p);
            const QByteArray name(d.name);
            if (name.startsWith("cut in")) {
                EXPECT_FALSE(intact);
            }
            if (name.startsWith("cut before the end marker") || name.startsWith("trailing")) {
                EXPECT_TRUE(intact);
            }
        }
        // Cut files are always damaged; so is most surgery.
        EXPECT_GE(damagedCount, 4) << f.name;
    }
}

// A complaint about a label the library decodes past, or about what follows
// the last row, leaves the file loaded as djpeg decodes it; the same file cut
// in its scan data is damaged. So is a progressive file that ends before its
// last scan, and an arithmetic-coded one that ends inside a scan (its decoder
// would make the rest of zeros without a complaint). An arithmetic-coded
// scan whose data meets a marker before its last row is whole: the coder
// leaves out the zeros that end its data, so a flat end of the picture
// takes no bytes at all.
TEST_F(ImageLoadJpegTest, ComplaintsAboutLabelsLoadAndCutScansFail)
{
    if (!haveDjpeg())
        GTEST_SKIP() << "djpeg (libjpeg-turbo-progs) is not installed";
    JpegSpec baseline;
    baseline.width = 200;
    baseline.height = 400;
    JpegSpec progressive = baseline;
    progressive.progressive = true;
    JpegSpec arithmetic = baseline;
    arithmetic.arithmetic = true;
    JpegSpec arithmeticProgressive = progressive;
    arithmeticProgressive.arithmetic = true;
    const struct
    {
        const char *name;
        JpegSpec spec;
    } files[] = {{"baseline", baseline},
                 {"progressive", progressive},
                 {"arithmetic", arithmetic},
                 {"arithmetic progressive", arithmeticProgressive}};
    for (const auto &f : files) {
        const QByteArray jpeg = encodeJpeg(f.spec);
        const int start = jpegScanDataStart(jpeg);
        const int data = jpeg.size() - 2 - start;
        auto cut = [&](double fraction) { return jpeg.left(start + int(data * fraction)); };
        QByteArray stray = jpeg;
        // More than the decoder reads ahead of its data.
        stray.insert(jpeg.size() - 2, QByteArray(40, '\x5A'));
        const struct
        {
            const char *name;
            QByteArray bytes;
            const char *complaint; // what djpeg says of it
            bool loads;
        } cases[] = {
            {"JFIF 2.01", withJfifVersion(jpeg, 2, 1), "unknown JFIF revision", true},
            {"no end marker", jpeg.left(jpeg.size() - 2), "Premature end of JPEG file", true},
            {"stray bytes before the end marker", stray, "extraneous bytes before marker 0xd9",
             true},
            {"cut at 60 %", cut(0.6), "Premature end of JPEG file", false},
            {"cut at 95 %", cut(0.95), "Premature end of JPEG file", false},
        };
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(f.name) + ": " + c.name);
            ASSERT_FALSE(c.bytes.isEmpty());
            const QString p = write(QStringLiteral("label.jpg"), c.bytes);
            const Djpeg djpeg = djpegRgb(p);
            EXPECT_TRUE(djpeg.complaints.contains(QLatin1String(c.complaint)))
                << qPrintable(djpeg.complaints);
            if (c.loads) {
                expectAsDjpeg(p);
            } else {
                Image image;
                EXPECT_EQ(image.load(p), Image::loadFailed);
                EXPECT_EQ(image.loadFailure, Image::failureDamaged);
            }
        }
        if (f.spec.progressive) {
            // The first scan only, and all but the last.
            int scans = 0;
            while (startOfScan(jpeg, scans) >= 0)
                ++scans;
            ASSERT_GT(scans, 2);
            for (const int kept : {1, scans - 1}) {
                SCOPED_TRACE(std::string(f.name) + ": " + std::to_string(kept) + " scans");
                Image image;
                EXPECT_EQ(image.load(write(QStringLiteral("scans.jpg"),
                                           jpeg.left(startOfScan(jpeg, kept)))),
                          Image::loadFailed);
                EXPECT_EQ(image.loadFailure, Image::failureDamaged);
            }
        }
    }
    // Arithmetic coding: a picture whose lower part is flat; its data meets
    // the end marker (or the next scan) rows of blocks before the last.
    for (const bool progressiveFlat : {false, true}) {
        SCOPED_TRACE(progressiveFlat ? "flat progressive" : "flat");
        JpegSpec flat;
        flat.width = 1024;
        flat.height = 1024;
        flat.flat = true;
        flat.arithmetic = true;
        flat.progressive = progressiveFlat;
        const QByteArray jpeg = encodeJpeg(flat);
        ASSERT_LT(jpeg.size(), 4000);
        expectAsDjpeg(write(QStringLiteral("flat.jpg"), jpeg));
        // Its first scan's data, cut in half or without what follows it:
        // the decoder meets the end of the file, not a marker, rows before
        // the last, which tells nothing of what was there.
        const int start = jpegScanDataStart(jpeg);
        int end = start;
        while (end + 1 < jpeg.size() &&
               !(uchar(jpeg[end]) == 0xFF && uchar(jpeg[end + 1]) != 0 &&
                 (uchar(jpeg[end + 1]) & 0xF8) != 0xD0))
            ++end;
        ASSERT_GT(end - start, 1);
        for (const int kept : {(end - start) / 2, end - start}) {
            SCOPED_TRACE(kept);
            Image image;
            EXPECT_EQ(image.load(write(QStringLiteral("flat-cut.jpg"), jpeg.left(start + kept))),
                      Image::loadFailed);
            EXPECT_EQ(image.loadFailure, Image::failureDamaged);
        }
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

// Under AddressSanitizer the allocator writes the shadow of every block it
// hands out and takes back (an eighth of its size), however little of the
// block is used: a refusal after the pixel buffer is taken costs that there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool shadowedAllocator = true;
#else
constexpr bool shadowedAllocator = false;
#endif

// A small file's cost, its decoder and buffers warmed first.
LoadCost smallFileCost(const QString &path, int expected)
{
    loadCost(path, expected, 1);
    return loadCost(path, expected);
}

// The file fails for `failure` at about the small file's cost: with room for
// the measurement's noise on a busy machine (a few milliseconds of processor
// time, a few MiB of peak).
void expectRefusedAtASmallFilesCost(const QString &path, int failure, const LoadCost &small)
{
    const LoadCost cost = loadCost(path, Image::loadFailed);
    Image image;
    image.load(path);
    EXPECT_EQ(image.loadFailure, failure);
    EXPECT_LE(cost.cpuMs, 1.5 * small.cpuMs + 50.0)
        << "the small file takes " << small.cpuMs << " ms";
    EXPECT_LE(cost.peakGrowthKib, std::max(small.peakGrowthKib, 0L) + 4096)
        << "the small file grows the peak by " << small.peakGrowthKib << " KiB";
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
        int honestResult; // grey images are refused from their header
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
        const LoadCost small = smallFileCost(honestPath, kind.honestResult);
        for (const std::uint16_t side : {8000, 20000, 65000}) {
            SCOPED_TRACE(std::string(kind.name) + ", claiming " + std::to_string(side) + " squared");
            const QByteArray claiming = jpegClaiming(honest, side, side);
            ASSERT_FALSE(claiming.isEmpty()) << "no frame header";
            // A progressive frame's coefficients count in the budget too. The
            // claimed frame once took at least 0.6 s and 124 MB.
            const bool overBudget = side == 65000 || (kind.spec.progressive && side == 20000);
            expectRefusedAtASmallFilesCost(write(QStringLiteral("claiming.jpg"), claiming),
                                           kind.spec.components == 1 ? Image::failureGrey
                                           : overBudget              ? Image::failureTooLarge
                                                                     : Image::failureDamaged,
                                           small);
        }
    }
}

// The bytes a decode of the frame a JpegSpec describes holds: its pixels and, for a
// progressive file, every block's 64 coefficients of 2 bytes, the blocks of
// each component rounded up to whole MCUs (4:4:4 or 4:2:0).
std::uint64_t decodeBytes(const JpegSpec &spec)
{
    const std::uint64_t w = std::uint64_t(spec.width), h = std::uint64_t(spec.height);
    std::uint64_t blocks = 0;
    if (spec.progressive) {
        auto up = [](std::uint64_t v, std::uint64_t by) { return (v + by - 1) / by; };
        if (spec.fullChroma) {
            blocks = 3 * up(w, 8) * up(h, 8);
        } else {
            blocks = up(w, 16) * 2 * up(h, 16) * 2 + 2 * up(w, 16) * up(h, 16);
        }
    }
    return w * h * 3 + blocks * 64 * 2;
}

// The least data a frame can be coded in: one colour throughout, with
// Huffman tables made for it (a bit or two per block). Such files sit right
// at what the size check asks of the data, and load, up to the pixel budget
// (with a progressive file's coefficients). 6000 x 4000 (a camera's 24
// megapixels) stands for the budget's 400: the check is a ratio of data to
// blocks and does not depend on the size, and the budget's full frame would
// hold 1.2 GB of pixels (2.4 GB progressive) in a test run beside others.
TEST_F(ImageLoadJpegTest, LeastDataForAFrameLoadsUpToThePixelBudget)
{
    JpegSpec flat;
    flat.width = 6000;
    flat.height = 4000;
    flat.flat = true;
    flat.optimize = true;
    JpegSpec flatProgressive = flat;
    flatProgressive.progressive = true;
    for (const JpegSpec &spec : {flat, flatProgressive}) {
        SCOPED_TRACE(spec.progressive ? "progressive" : "baseline");
        const Budget budget(
            std::max(std::uint64_t(spec.width) * std::uint64_t(spec.height) * 4, decodeBytes(spec)));
        const QByteArray jpeg = encodeJpeg(spec);
        // The first scan's data is within a few bytes of the least the
        // check allows: 2 bits a block in a sequential scan, 1 in a
        // progressive first scan (which covers every block here).
        const int data = jpegScanDataStart(jpeg);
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
    const Budget budget(std::uint64_t(flat.width) * std::uint64_t(flat.height) * 4);
    JpegSpec small;
    small.width = 64;
    small.height = 48;
    const QByteArray over = jpegClaiming(encodeJpeg(small), 6001, 4000);
    ASSERT_FALSE(over.isEmpty()) << "no frame header";
    Image image;
    EXPECT_EQ(image.load(write(QStringLiteral("over.jpg"), over)), Image::loadFailed);
    EXPECT_EQ(image.loadFailure, Image::failureTooLarge);
}

// A progressive file's decode holds every block's coefficients beside the
// pixels: the two together are counted in the budget before either is
// taken. At the budget's edge the file loads as djpeg decodes it, its peak
// within the budget and a small margin; a byte less and it is refused as
// too large at the cost of a small file, and so is its first scan alone,
// which with room enough is damaged (it ends before its last scan).
TEST_F(ImageLoadJpegTest, ProgressiveCoefficientsCountInThePixelBudget)
{
    JpegSpec small;
    small.width = 64;
    small.height = 48;
    small.progressive = true;
    const QString smallPath = write(QStringLiteral("small.jpg"), encodeJpeg(small));
    const LoadCost smallCost = smallFileCost(smallPath, Image::loadDone);
    JpegSpec full;
    full.width = 2400;
    full.height = 1800;
    full.progressive = true;
    full.fullChroma = true;
    JpegSpec subsampled = full;
    subsampled.fullChroma = false;
    for (const JpegSpec &spec : {full, subsampled}) {
        SCOPED_TRACE(spec.fullChroma ? "4:4:4" : "4:2:0");
        const QByteArray jpeg = encodeJpeg(spec);
        const QString p = write(QStringLiteral("progressive.jpg"), jpeg);
        const QString firstScan =
            write(QStringLiteral("first-scan.jpg"), jpeg.left(startOfScan(jpeg, 1)));
        const std::uint64_t need = decodeBytes(spec);
        {
            const Budget edge(need);
            if (haveDjpeg())
                expectAsDjpeg(p);
            const LoadCost cost = loadCost(p, Image::loadDone, 1);
            EXPECT_LE(cost.peakGrowthKib, long(need / 1024) + 8192);
            Image image;
            EXPECT_EQ(image.load(firstScan), Image::loadFailed);
            EXPECT_EQ(image.loadFailure, Image::failureDamaged);
        }
        const Budget over(need - 1);
        for (const QString &path : {p, firstScan}) {
            SCOPED_TRACE(qPrintable(path));
            expectRefusedAtASmallFilesCost(path, Image::failureTooLarge, smallCost);
        }
    }
}

// A grey file is refused from its header, at the cost of a small grey file
// however large its frame (it was once decoded whole twice first).
TEST_F(ImageLoadJpegTest, GreyIsRefusedFromItsHeader)
{
    JpegSpec small;
    small.width = 64;
    small.height = 48;
    small.components = 1;
    JpegSpec large = small;
    large.width = 8000;
    large.height = 8000;
    large.flat = true;
    large.optimize = true;
    const QString smallPath = write(QStringLiteral("small-grey.jpg"), encodeJpeg(small));
    const LoadCost smallCost = smallFileCost(smallPath, Image::loadFailed);
    expectRefusedAtASmallFilesCost(write(QStringLiteral("grey.jpg"), encodeJpeg(large)),
                                   Image::failureGrey, smallCost);
}

// An arithmetic-coded file of 64 x 48 pixels of data claiming a larger
// frame. Over the budget (with a progressive file's coefficients) it is
// refused as too large at the cost of the small file. When its data ends
// with the file (no end marker), the decoder meets the end of the file in the
// first row of blocks: a baseline file is refused as damaged there, at the
// cost of the small file; a progressive one when its last scan meets it (its
// earlier scans meet the next scan's marker, and are decoded as the coder
// asks, with zeros), within the budget. With its end marker, the claimed
// frame decodes as djpeg decodes it, or fails where djpeg finds its data
// corrupt: a frame whose end is flat may end its data rows of blocks before
// the last.
TEST_F(ImageLoadJpegTest, ArithmeticFramesClaimedStayWithinTheBudget)
{
    JpegSpec baseline;
    baseline.width = 64;
    baseline.height = 48;
    baseline.arithmetic = true;
    JpegSpec progressive = baseline;
    progressive.progressive = true;
    for (const JpegSpec &spec : {baseline, progressive}) {
        SCOPED_TRACE(spec.progressive ? "progressive" : "baseline");
        const QByteArray honest = encodeJpeg(spec);
        const QString honestPath = write(QStringLiteral("honest.jpg"), honest);
        const LoadCost small = smallFileCost(honestPath, Image::loadDone);
        const struct
        {
            std::uint16_t side;
            bool endMarker;
            int failure;
            bool cheap; // at the cost of the small file
        } claims[] = {
            {8000, false, Image::failureDamaged, !spec.progressive && !shadowedAllocator},
            {20000, false, spec.progressive ? Image::failureTooLarge : Image::failureDamaged,
             spec.progressive || !shadowedAllocator},
            {20000, true, spec.progressive ? Image::failureTooLarge : -1, true},
            {65000, true, Image::failureTooLarge, true},
        };
        for (const auto &c : claims) {
            if (c.failure < 0)
                continue; // decoded whole, within the budget (too costly here)
            SCOPED_TRACE(std::to_string(c.side) + (c.endMarker ? " with" : " without") +
                         " its end marker");
            QByteArray claiming = jpegClaiming(honest, c.side, c.side);
            ASSERT_FALSE(claiming.isEmpty());
            if (!c.endMarker)
                claiming.chop(2);
            const QString p = write(QStringLiteral("claiming.jpg"), claiming);
            if (c.cheap) {
                expectRefusedAtASmallFilesCost(p, c.failure, small);
                continue;
            }
            const LoadCost cost = loadCost(p, Image::loadFailed, 1);
            Image image;
            image.load(p);
            EXPECT_EQ(image.loadFailure, c.failure);
            JpegSpec claimed = spec;
            claimed.width = claimed.height = c.side;
            EXPECT_LE(cost.peakGrowthKib, long(decodeBytes(claimed) / 1024) + 8192);
        }
        if (haveDjpeg()) {
            const QString p = write(QStringLiteral("claiming.jpg"), jpegClaiming(honest, 640, 480));
            if (complainsOfData(djpegComplaints(p))) {
                Image image;
                EXPECT_EQ(image.load(p), Image::loadFailed);
                EXPECT_EQ(image.loadFailure, Image::failureDamaged);
            } else {
                expectAsDjpeg(p);
            }
        }
    }
}

// An arithmetic-coded scan that a marker (or the end of the file) ends with
// hardly any coded bytes for its rows of blocks is damaged, not a flat tail:
// its decode would make a picture of any claimed size out of the zeros the
// decoder supplies. A 64 x 64 file (every component sampled 1x1) whose frame
// claims 20000 x 20000 pixels, with its end marker right after its scan
// header, once loaded as a uniform grey picture of 1.2 GB after 6.4 s of
// processor time; with zero bytes before the marker (which the coder never
// writes at the end of its data, and the decoder supplies itself) it decoded
// all of it too. Each is refused at the cost of the small file. A uniform
// picture, whose data are a few bytes however many its rows, loads up to a
// byte for every 128 rows of blocks.
TEST_F(ImageLoadJpegTest, ArithmeticScanWithoutDataForItsRowsIsDamaged)
{
    JpegSpec spec;
    spec.width = 64;
    spec.height = 64;
    spec.arithmetic = true;
    spec.fullChroma = true;
    const QByteArray honest = encodeJpeg(spec);
    const QString honestPath = write(QStringLiteral("honest.jpg"), honest);
    const LoadCost small = smallFileCost(honestPath, Image::loadDone);
    const QByteArray claiming = jpegClaiming(honest, 20000, 20000);
    ASSERT_FALSE(claiming.isEmpty());
    const QByteArray header = claiming.left(jpegScanDataStart(claiming));
    ASSERT_GT(header.size(), 0);
    const QByteArray end("\xFF\xD9", 2);
    const QByteArray zeros(4000, '\0');
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"the end marker after the scan header", header + end},
        {"4000 zero bytes, then the end marker", header + zeros + end},
        {"4000 zero bytes, then the end of the file", header + zeros},
        {"a byte, 4000 zero bytes, then a frame marker", header + "\x5A" + zeros + "\xFF\xC9"},
        {"restart markers between zero bytes", header + zeros + "\xFF\xD0" + zeros + end},
    };
    ASSERT_LT(cases[0].bytes.size(), 260);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        expectRefusedAtASmallFilesCost(write(QStringLiteral("claiming.jpg"), c.bytes),
                                       Image::failureDamaged, small);
    }
    // Uniform pictures: 1024 rows of blocks from their few bytes load as
    // djpeg decodes them.
    JpegSpec flat;
    flat.width = 512;
    flat.height = 8192;
    flat.flat = true;
    flat.arithmetic = true;
    const QByteArray uniform = encodeJpeg(flat);
    const int data = jpegScanDataStart(uniform);
    ASSERT_GT(data, 0);
    ASSERT_GE(uniform.size() - 2 - data, 8);
    ASSERT_LT(uniform.size() - 2 - data, 40);
    const QString p = write(QStringLiteral("uniform.jpg"), uniform);
    if (haveDjpeg()) {
        expectAsDjpeg(p);
    } else {
        Image image;
        EXPECT_EQ(image.load(p), Image::loadDone);
    }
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
