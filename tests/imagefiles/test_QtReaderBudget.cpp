// Data that Qt's readers decode, whatever the file's suffix says: what Qt
// will allocate is checked against the pixel budget and against the size its
// header reports before anything is decoded. Qt's GIF reader reports one size
// and allocates a canvas by another rule (the logical screen, or a frame's
// extent); a GIF whose screen or frames reach beyond the size reported, or
// whose canvas is over the budget, is refused at the cost of a small file,
// and data whose decode its header does not bound (an icon file whose image
// may be of any size) is not handed to Qt at all.

#include "ImageFixtures.h"
#include "LoadCost.h"
#include "MessageCapture.h"

#include "../common/ProcessMemory.h"
#include "../common/ThreadCpuTime.h"
#include "../common/Watchdog.h"

#include "imagefiles/Image.h"
#include "imagefiles/PixelBudget.h"

#include <QColor>
#include <QCoreApplication>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using namespace fixtures;
using tarvel_test::resetPeak;
using tarvel_test::statusKib;
using tarvel_test::threadCpuMs;

void put16(QByteArray &out, int value)
{
    out.append(char(value & 0xFF));
    out.append(char((value >> 8) & 0xFF));
}

struct GifFrame
{
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    // The frame's pixels are coded (checkered red and blue); otherwise its
    // data are only the codes that start and end them.
    bool coded = true;
    // A graphic control block before the frame asks that the canvas under
    // it be restored afterwards.
    bool restore = false;
};

// A GIF of two colours (red and blue), LZW codes of three bits: a clear code
// before every two pixels keeps the code size from growing.
QByteArray gif(int screenWidth, int screenHeight, const std::vector<GifFrame> &frames)
{
    QByteArray out("GIF89a");
    put16(out, screenWidth);
    put16(out, screenHeight);
    out.append(char(0x80)); // a global colour table of two entries
    out.append(char(0));
    out.append(char(0));
    out.append(QByteArray("\xFF\x00\x00\x00\x00\xFF", 6));
    for (const GifFrame &f : frames) {
        if (f.restore)
            out.append(QByteArray("\x21\xF9\x04\x0C\x00\x00\x00\x00", 8));
        out.append(char(0x2C));
        put16(out, f.left);
        put16(out, f.top);
        put16(out, f.width);
        put16(out, f.height);
        out.append(char(0));
        out.append(char(2)); // the least code size
        std::vector<int> codes;
        if (f.coded) {
            for (int y = 0; y < f.height; ++y)
                for (int x = 0; x < f.width; ++x) {
                    if ((y * f.width + x) % 2 == 0)
                        codes.push_back(4);
                    codes.push_back((x + y) % 2);
                }
        } else {
            codes.push_back(4);
        }
        codes.push_back(5);
        QByteArray data;
        std::uint32_t accumulator = 0;
        int bits = 0;
        for (const int code : codes) {
            accumulator |= std::uint32_t(code) << bits;
            bits += 3;
            while (bits >= 8) {
                data.append(char(accumulator & 0xFF));
                accumulator >>= 8;
                bits -= 8;
            }
        }
        if (bits > 0)
            data.append(char(accumulator & 0xFF));
        for (int at = 0; at < data.size(); at += 255) {
            const QByteArray block = data.mid(at, 255);
            out.append(char(block.size()));
            out.append(block);
        }
        out.append(char(0));
    }
    out.append(char(0x3B));
    return out;
}

// A picture of w x h pixels of noise (no two loads agree by chance).
QImage noisePicture(int w, int h)
{
    QImage picture(w, h, QImage::Format_RGB32);
    std::mt19937 noise(7);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            picture.setPixel(x, y, 0xFF000000u | (noise() & 0xFFFFFFu));
    return picture;
}

// An image's cancel query: the std::atomic<bool> its user pointer points at.
bool cancelFlagSet(void *flag)
{
    return static_cast<std::atomic<bool> *>(flag)->load();
}

// A load of path with a cancel query, in a thread of its own; going, it
// cancels the load and waits for it.
struct CancellableLoad
{
    explicit CancellableLoad(const QString &path)
        : thread([this, path] {
              Image image;
              image.cancelQuery = cancelFlagSet;
              image.userPointer = &cancel;
              const int r = image.load(path);
              if (r == Image::loadDone)
                  green = image.pixels.sample8(5, 7, 1);
              result = r;
          })
    {
    }
    ~CancellableLoad()
    {
        cancel = true;
        thread.join();
    }
    bool ended() const { return result.load() >= 0; }

    std::atomic<bool> cancel{false};
    std::atomic<int> result{-1};
    // The green of the pixel at (5, 7) of the image loaded.
    std::atomic<int> green{-1};
    std::thread thread;
};

class QtReaderBudgetTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(writeFile(p, bytes));
        return p;
    }

    QTemporaryDir dir;
};

// The GIF of 64 x 48 pixels, named as JPEG, PNG, BMP or TIFF data, loads as
// the GIF it is, pixel for pixel.
TEST_F(QtReaderBudgetTest, GifDataLoadsWhateverItsSuffix)
{
    const QByteArray bytes = gif(64, 48, {{0, 0, 64, 48}});
    for (const char *name : {"g.jpg", "g.png", "g.bmp", "g.tif"}) {
        SCOPED_TRACE(name);
        Image image;
        ASSERT_EQ(image.load(write(QString::fromLatin1(name), bytes)), Image::loadDone);
        EXPECT_EQ(image.colorKind, Image::kindRgb);
        ASSERT_EQ(image.pixels.width(), 64u);
        ASSERT_EQ(image.pixels.height(), 48u);
        int wrong = 0;
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool red = (x + y) % 2 == 0;
                wrong += image.pixels.sample8(x, y, 0) != (red ? 255 : 0) ||
                                 image.pixels.sample8(x, y, 1) != 0 ||
                                 image.pixels.sample8(x, y, 2) != (red ? 0 : 255)
                             ? 1
                             : 0;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Files whose screen or frames reach beyond the size Qt's reader reports
// from their header: each is refused at about the cost of loading the honest
// small GIF (it once decoded the 33-byte file's 15000 x 15000 canvas: 12.6 s
// of processor time and 1.5 GB, and loaded it).
TEST_F(QtReaderBudgetTest, GifCanvasBeyondItsHeaderIsRefusedAtASmallFilesCost)
{
    const QString honest = write(QStringLiteral("honest.jpg"), gif(64, 48, {{0, 0, 64, 48}}));
    loadCost(honest, Image::loadDone, 1);
    const LoadCost small = loadCost(honest, Image::loadDone);

    // A 15000 x 0 screen and a 256 x 14232 frame at top 768, its data cut.
    static const unsigned char issue[33] = {
        0x47, 0x49, 0x46, 0x38, 0x39, 0x61, 0x98, 0x3a, 0x00, 0x00, 0x00, 0x00, 0x00, 0x2c, 0x00, 0x00, 0x00,
        0x03, 0x00, 0x01, 0x98, 0x37, 0x00, 0x01, 0x4d, 0x43, 0x43, 0x50, 0x43, 0x00, 0xbe, 0xbe, 0x84};
    const struct
    {
        const char *name;
        QByteArray bytes;
        QSize reported; // by Qt's reader from the header
        int failure;
    } cases[] = {
        {"the issue's 33 bytes.jpg", QByteArray(reinterpret_cast<const char *>(issue), 33),
         QSize(256, 15000), Image::failureDamaged},
        {"a wide screen, a narrow frame.jpg", gif(15000, 16, {{0, 0, 256, 16}}), QSize(256, 16),
         Image::failureDamaged},
        {"the largest screen, a small frame.png", gif(65535, 65535, {{0, 0, 16, 16}}),
         QSize(16, 16), Image::failureTooLarge},
        {"a small first frame, a huge second.bmp",
         gif(16, 16, {{0, 0, 16, 16}, {0, 0, 20000, 20000, false}}), QSize(16, 16),
         Image::failureDamaged},
        {"a frame far off the screen.tif", gif(1000, 1000, {{60000, 60000, 16, 16, false}}),
         QSize(1000, 1000), Image::failureTooLarge},
        {"no screen, a frame beyond the first.jpg",
         gif(0, 0, {{0, 0, 16, 16}, {0, 0, 30000, 30000, false}}), QSize(16, 16),
         Image::failureTooLarge},
    };
    ASSERT_TRUE(resetPeak()) << "the peak resident size cannot be reset";
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = write(QString::fromLatin1(c.name), c.bytes);
        {
            QImageReader reader(p);
            EXPECT_EQ(reader.format(), QByteArray("gif"));
            EXPECT_EQ(reader.size(), c.reported);
        }
        const LoadCost cost = loadCost(p, Image::loadFailed);
        Image image;
        EXPECT_EQ(image.load(p), Image::loadFailed);
        EXPECT_EQ(image.loadFailure, c.failure);
        EXPECT_EQ(image.colorKind, Image::kindNothing);
        EXPECT_EQ(image.pixels.width(), 0u);
        EXPECT_LE(cost.cpuMs, 1.5 * small.cpuMs + 50.0)
            << "the small file takes " << small.cpuMs << " ms";
        EXPECT_LE(cost.peakGrowthKib, std::max(small.peakGrowthKib, 0L) + 4096)
            << "the small file grows the peak by " << small.peakGrowthKib << " KiB";
    }
}

// Qt's GIF reader keeps a copy of the canvas under a frame that is to be
// restored after it, and both are held while the pixel buffer (three bytes a
// pixel) is filled: all of them count in the budget. At the budget's edge
// the file loads; a byte less and it is too large.
TEST_F(QtReaderBudgetTest, GifCanvasCountsInTheBudget)
{
    GifFrame frame{0, 0, 64, 48};
    GifFrame restoring = frame;
    restoring.restore = true;
    const struct
    {
        const char *name;
        GifFrame frame;
        std::uint64_t bytes; // what the decode holds at once
    } cases[] = {
        {"plain.jpg", frame, 64 * 48 * 4 + 64 * 48 * 3},
        {"restoring.jpg", restoring, 2 * 64 * 48 * 4 + 64 * 48 * 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = write(QString::fromLatin1(c.name), gif(64, 48, {c.frame}));
        {
            const Budget edge(c.bytes);
            Image image;
            EXPECT_EQ(image.load(p), Image::loadDone);
        }
        const Budget under(c.bytes - 1);
        Image image;
        EXPECT_EQ(image.load(p), Image::loadFailed);
        EXPECT_EQ(image.loadFailure, Image::failureTooLarge);
    }
}

// Not run by itself: the fresh process the next test starts to measure one
// load's peak (a process that has loaded before may keep freed pages
// resident and reuse them). It loads the file TARVEL_PEAK_FILE under a
// budget of TARVEL_PEAK_BUDGET bytes, after a small load of the same kind,
// and prints "peak-growth-kib N".
TEST(QtReaderBudgetPeak, DISABLED_Child)
{
    const QString path = qEnvironmentVariable("TARVEL_PEAK_FILE");
    const std::uint64_t bytes = qEnvironmentVariable("TARVEL_PEAK_BUDGET").toULongLong();
    ASSERT_FALSE(path.isEmpty());
    ASSERT_GT(bytes, 0u);
    {
        // Qt's reader and its plug-in, loaded once.
        QTemporaryDir small;
        const QString warm = small.path() + QStringLiteral("/warm.png");
        ASSERT_TRUE(writeFile(warm, gif(16, 16, {{0, 0, 16, 16}})));
        Image image;
        ASSERT_EQ(image.load(warm), Image::loadDone);
    }
    const Budget budget(bytes);
    ASSERT_TRUE(resetPeak());
    const long before = statusKib("VmRSS");
    long peak = -1;
    {
        Image image;
        ASSERT_EQ(image.load(path), Image::loadDone);
        peak = statusKib("VmHWM");
    }
    std::printf("peak-growth-kib %ld\n", peak - before);
    std::fflush(stdout);
}

// What the budget counts for a GIF with a frame to restore is no less than
// what its load holds at its peak: Qt's canvas, its restore copy and the
// pixel buffer at once (the growth of a fresh process's peak resident size
// over the load, with the budget at the count's edge, against the count).
TEST_F(QtReaderBudgetTest, AGifWithARestoredFrameHoldsNoMoreThanTheBudgetCounts)
{
    constexpr int side = 2048;
    GifFrame restoring{0, 0, side, side, false, true};
    const QString p = write(QStringLiteral("restoring.png"), gif(side, side, {restoring}));
    const std::uint64_t counted = std::uint64_t(side) * side * (4 + 4 + 3);
    {
        const Budget under(counted - 1);
        Image image;
        EXPECT_EQ(image.load(p), Image::loadFailed);
        EXPECT_EQ(image.loadFailure, Image::failureTooLarge);
    }
    if (!resetPeak())
        GTEST_SKIP() << "the peak resident size cannot be reset";
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVEL_PEAK_FILE"), p);
    environment.insert(QStringLiteral("TARVEL_PEAK_BUDGET"), QString::number(counted));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=QtReaderBudgetPeak.DISABLED_Child"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForFinished(tarvel_test::watchdogMs));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    ASSERT_EQ(child.exitCode(), 0) << qPrintable(out);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("peak-growth-kib (-?\\d+)")).match(out);
    ASSERT_TRUE(m.hasMatch()) << qPrintable(out);
    const long growthKib = m.captured(1).toLong();
    const long countedKib = long(counted / 1024);
    // The load holds more than one whole image at its peak (the canvas and
    // the pixel buffer at least, each written whole): the measure is real.
    const long canvasKib = long(std::uint64_t(side) * side * 4 / 1024);
    const long pixelsKib = long(std::uint64_t(side) * side * 3 / 1024);
    EXPECT_GT(growthKib, canvasKib + pixelsKib);
    // Room for the allocator's own pages (and a sanitizer's shadow of the
    // blocks).
    EXPECT_LE(growthKib, countedKib + countedKib / 6 + 4096) << "the budget counts " << countedKib
                                                              << " KiB";
}

// A palette of one bit a pixel (Qt's Format_Mono, either bit order) loads
// as palettes of more bits do: each pixel its palette colour.
TEST_F(QtReaderBudgetTest, OneBitPalettePngsLoadAsTheirColours)
{
    const QRgb colours[2] = {qRgb(200, 30, 40), qRgb(20, 90, 210)};
    const struct
    {
        const char *name;
        QImage::Format format;
    } cases[] = {
        {"mono.png", QImage::Format_Mono},
        {"monolsb.png", QImage::Format_MonoLSB},
        {"indexed.png", QImage::Format_Indexed8},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(37, 11, c.format);
        picture.setColorCount(2);
        picture.setColor(0, colours[0]);
        picture.setColor(1, colours[1]);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, (x * 3 + y) % 5 == 0 ? 1 : 0);
        const QString p = dir.path() + QLatin1Char('/') + QString::fromLatin1(c.name);
        ASSERT_TRUE(picture.save(p, "PNG"));
        {
            QImageReader reader(p);
            const QImage back = reader.read();
            if (c.format != QImage::Format_Indexed8) {
                EXPECT_TRUE(back.format() == QImage::Format_Mono ||
                            back.format() == QImage::Format_MonoLSB)
                    << "Qt reads the file as " << int(back.format());
            }
        }
        Image image;
        ASSERT_EQ(image.load(p), Image::loadDone);
        EXPECT_EQ(image.colorKind, Image::kindRgb);
        ASSERT_EQ(image.pixels.width(), 37u);
        ASSERT_EQ(image.pixels.height(), 11u);
        int wrong = 0;
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 37; ++x) {
                const QRgb want = colours[(x * 3 + y) % 5 == 0 ? 1 : 0];
                wrong += image.pixels.sample8(x, y, 0) != qRed(want) ||
                                 image.pixels.sample8(x, y, 1) != qGreen(want) ||
                                 image.pixels.sample8(x, y, 2) != qBlue(want)
                             ? 1
                             : 0;
            }
        EXPECT_EQ(wrong, 0);
    }
}

// Images decoded in another layout than 8-bit RGBA (a palette, 16-bit
// colour) are converted a strip at a time: the count holds the decoded
// image, a strip and the pixel buffer, and the load fits in it.
TEST_F(QtReaderBudgetTest, ConvertedLayoutsCountTheDecodedImageAndAStrip)
{
    const struct
    {
        const char *name;
        QImage::Format format;
        std::uint64_t bytesPerPixel; // of the decoded image
    } cases[] = {
        {"palette.png", QImage::Format_Indexed8, 1},
        {"deep.png", QImage::Format_RGBA64, 8},
    };
    constexpr int w = 300;
    constexpr int h = 200;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(w, h, c.format);
        if (c.format == QImage::Format_Indexed8) {
            picture.setColorCount(3);
            picture.setColor(0, qRgb(200, 30, 40));
            picture.setColor(1, qRgb(20, 90, 210));
            picture.setColor(2, qRgb(250, 240, 10));
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (c.format == QImage::Format_Indexed8)
                    picture.setPixel(x, y, uint((x + y) % 3));
                else
                    picture.setPixelColor(x, y, QColor::fromRgba64(qRgba64(x * 200, y * 300, 4000, 65535)));
            }
        const QString p = dir.path() + QLatin1Char('/') + QString::fromLatin1(c.name);
        ASSERT_TRUE(picture.save(p, "PNG"));
        // The whole decoded image (rows padded to 4 bytes), a strip of 64
        // rows in its layout and converted, and the pixel buffer.
        const std::uint64_t row = (std::uint64_t(w) * c.bytesPerPixel + 3) / 4 * 4;
        const std::uint64_t counted = row * h + 64 * row + 64 * std::uint64_t(w) * 4 +
                                      std::uint64_t(w) * h * 3;
        {
            const Budget edge(counted);
            Image image;
            EXPECT_EQ(image.load(p), Image::loadDone);
        }
        const Budget under(counted - 1);
        Image image;
        EXPECT_EQ(image.load(p), Image::loadFailed);
        EXPECT_EQ(image.loadFailure, Image::failureTooLarge);
    }
}

// GIF data cut anywhere, and blocks whose lengths run past the end of the
// file, never load beyond what their header reports and never crash.
TEST_F(QtReaderBudgetTest, CutGifDataStaysWithinItsHeader)
{
    const QByteArray whole = gif(40, 30, {{0, 0, 40, 30}, {4, 4, 20, 10, true, true}});
    for (int keep = 0; keep < whole.size(); keep += 7) {
        SCOPED_TRACE(keep);
        Image image;
        if (image.load(write(QStringLiteral("cut.png"), whole.left(keep))) == Image::loadDone) {
            EXPECT_EQ(image.pixels.width(), 40u);
            EXPECT_EQ(image.pixels.height(), 30u);
        }
    }
    QByteArray longBlock = gif(40, 30, {{0, 0, 40, 30}});
    longBlock.insert(longBlock.size() - 1, QByteArray("\x21\xFE\xFF", 3));
    Image image;
    image.load(write(QStringLiteral("long block.jpg"), longBlock));
}

// An icon file names its image's size in its directory, but Qt's reader
// decodes the image stored in it (a PNG here) at whatever size that image
// has: such data are not handed to Qt, whatever the suffix.
TEST_F(QtReaderBudgetTest, DataWhoseHeaderDoesNotBoundItsDecodeIsNotDecoded)
{
    if (!QImageReader::supportedImageFormats().contains("ico"))
        GTEST_SKIP() << "Qt reads no icon files here";
    QImage picture(16, 16, QImage::Format_ARGB32);
    picture.fill(qRgba(200, 100, 50, 255));
    const QString pngPath = write(QStringLiteral("icon-image.png"), QByteArray());
    ASSERT_TRUE(picture.save(pngPath, "PNG"));
    QByteArray png = readFile(pngPath);
    // The stored image claims 20000 x 20000 pixels; the directory 16 x 16.
    png.replace(16, 8, QByteArray("\x00\x00\x4E\x20\x00\x00\x4E\x20", 8));
    QByteArray ico("\x00\x00\x01\x00\x01\x00", 6);
    ico.append(QByteArray("\x10\x10\x00\x00\x01\x00\x20\x00", 8));
    const std::uint32_t size = std::uint32_t(png.size());
    const std::uint32_t offset = 22;
    for (const std::uint32_t v : {size, offset})
        for (int i = 0; i < 4; ++i)
            ico.append(char((v >> (8 * i)) & 0xFF));
    ico.append(png);
    const QString p = write(QStringLiteral("icon.png"), ico);
    {
        QImageReader reader(p);
        EXPECT_EQ(reader.format(), QByteArray("ico"));
    }
    const double start = threadCpuMs();
    Image image;
    EXPECT_EQ(image.load(p), Image::loadFailed);
    EXPECT_LT(threadCpuMs() - start, 100.0);
    EXPECT_EQ(image.colorKind, Image::kindNothing);
}

// A load cancelled while its decode through Qt runs lets the decode go: the
// decode's reads fail from then on, so it stops at its next one, and until
// it has ended it counts apart, by the image its thread decodes into, beside
// the decodes after it. Eight loads of a picture, each cancelled while its
// decode runs (the decode held at its start until the next load is on its
// way), never hold more than the budget in either count: one decode of a
// running load at a time, each stopped at its first read (they once ran up
// to six decodes at once, far beyond the budget).
TEST_F(QtReaderBudgetTest, CancelledDecodesStopAndStayWithinTheBudget)
{
    constexpr int w = 640, h = 480;
    const QImage picture = noisePicture(w, h);
    const QString p = dir.path() + QStringLiteral("/noise.png");
    ASSERT_TRUE(picture.save(p, "PNG"));
    // What one decode holds: the decoded image and the pixel buffer.
    const std::uint64_t one = std::uint64_t(w) * h * (4 + 3);
    const Budget budget(one + one / 2);

    struct Gate
    {
        std::mutex mutex;
        std::condition_variable changed;
        int entered = 0;
        int released = 0;
    };
    const auto gate = std::make_shared<Gate>();
    Image::setQtDecodeHook([gate] {
        std::unique_lock<std::mutex> lock(gate->mutex);
        const int mine = ++gate->entered;
        gate->changed.notify_all();
        gate->changed.wait(lock, [&] { return gate->released >= mine; });
    });
    const auto releaseUpTo = [&](int n) {
        {
            std::lock_guard<std::mutex> lock(gate->mutex);
            gate->released = n;
        }
        gate->changed.notify_all();
    };
    const int running = Image::qtDecodesRunning();
    const int abandoned = Image::qtDecodesAbandoned();
    const int stopped = Image::qtDecodesStopped();
    Image::resetQtDecodePeaks();
    constexpr int loads = 8;
    for (int i = 1; i <= loads; ++i) {
        SCOPED_TRACE(i);
        std::atomic<bool> cancel{false};
        std::atomic<int> result{-1};
        std::thread load([&] {
            Image image;
            image.cancelQuery = cancelFlagSet;
            image.userPointer = &cancel;
            result = image.load(p);
        });
        // The decode the last load left goes on only now.
        releaseUpTo(i - 1);
        bool entered = false;
        {
            std::unique_lock<std::mutex> lock(gate->mutex);
            entered = gate->changed.wait_for(lock, std::chrono::milliseconds(tarvel_test::watchdogMs),
                                             [&] { return gate->entered == i; });
        }
        if (!entered) {
            // Every decode let go and the hook taken down before failing, so
            // that no thread outlives the test and no later test meets the gate.
            cancel = true;
            releaseUpTo(loads);
            load.join();
            Image::setQtDecodeHook(nullptr);
            FAIL() << "the decode of load " << i << " was never entered";
        }
        const Image::QtDecodeHoldings now = Image::qtDecodeHoldings();
        EXPECT_EQ(now.decodes, 1);
        EXPECT_EQ(now.bytes, one);
        cancel = true;
        load.join();
        EXPECT_EQ(result.load(), int(Image::loadFailed));
    }
    releaseUpTo(loads);
    EXPECT_TRUE(tarvel_test::waitUntil([&] {
        return Image::qtDecodesRunning() == running && Image::qtDecodeHoldings().decodes == 0;
    }));
    Image::setQtDecodeHook(nullptr);
    const Image::QtDecodeHoldings after = Image::qtDecodeHoldings();
    EXPECT_EQ(after.peakDecodes, 1);
    EXPECT_LE(after.peakBytes, PixelBudget::limit());
    EXPECT_LE(after.peakLeftBytes, PixelBudget::limit());
    EXPECT_EQ(after.bytes, 0u);
    EXPECT_EQ(after.leftBytes, 0u);
    EXPECT_EQ(Image::qtDecodesAbandoned(), abandoned + loads);
    EXPECT_EQ(Image::qtDecodesStopped(), stopped + loads);

    // A load after them decodes as ever.
    Image image;
    ASSERT_EQ(image.load(p), Image::loadDone);
    EXPECT_EQ(image.pixels.sample8(5, 7, 1), qGreen(picture.pixel(5, 7)));
}

// A decode whose read waits in the kernel for ever (a file whose source never
// answers: here a pipe that never delivers, read at the decode's start) and
// whose load was cancelled leaves room for the loads after it: the next load
// decodes as ever. Decodes left so count apart by what their threads hold,
// within the budget: once those left leave no room for another, a load says
// that it waits, and can be cancelled while it waits. Once the reads return,
// everything is given back. (A load after one such decode once waited for as
// long as the read did, without a word.)
TEST_F(QtReaderBudgetTest, AHungCancelledDecodeDoesNotHoldUpTheLoadsAfterIt)
{
    constexpr int w = 640, h = 480;
    const QImage picture = noisePicture(w, h);
    const QString p = dir.path() + QStringLiteral("/noise.png");
    ASSERT_TRUE(picture.save(p, "PNG"));
    // What one decode holds (the decoded image and the pixel buffer), and
    // what its thread holds alone (the decoded image): two left fit the
    // budget, three do not, and no two decodes of running loads fit.
    const std::uint64_t one = std::uint64_t(w) * h * (4 + 3);
    const std::uint64_t own = std::uint64_t(w) * h * 4;
    const Budget budget(one + one / 2);

    // The first and the third decode read, at their start, a pipe that never
    // delivers, until its writing end closes.
    struct NeverDelivers
    {
        NeverDelivers()
        {
            if (::pipe2(ends, O_CLOEXEC) != 0)
                ends[0] = ends[1] = -1;
        }
        void closeWritingEnd()
        {
            if (ends[1] >= 0)
                ::close(ends[1]);
            ends[1] = -1;
        }
        // The hung reads return, their decodes end; the hook goes.
        ~NeverDelivers()
        {
            closeWritingEnd();
            const bool ended =
                tarvel_test::waitUntil([this] { return Image::qtDecodesRunning() == running; });
            Image::setQtDecodeHook(nullptr);
            if (ended && ends[0] >= 0)
                ::close(ends[0]);
        }
        int ends[2] = {-1, -1};
        const int running = Image::qtDecodesRunning();
    } never;
    ASSERT_GE(never.ends[0], 0);
    const auto entered = std::make_shared<std::atomic<int>>(0);
    const int readEnd = never.ends[0];
    Image::setQtDecodeHook([entered, readEnd] {
        const int mine = ++*entered;
        if (mine == 1 || mine == 3) {
            char c = 0;
            while (::read(readEnd, &c, 1) < 0 && errno == EINTR) {
            }
        }
    });
    Image::resetQtDecodePeaks();
    const auto decoding = [&](int n) {
        return tarvel_test::waitUntil(
            [&] { return entered->load() == n && Image::qtDecodeHoldings().decodes == 1; });
    };

    CancellableLoad first(p);
    ASSERT_TRUE(decoding(1)) << "the first decode was never entered";
    first.cancel = true;
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return first.ended(); }));
    EXPECT_EQ(first.result.load(), int(Image::loadFailed));
    Image::QtDecodeHoldings now = Image::qtDecodeHoldings();
    EXPECT_EQ(now.decodes, 0);
    EXPECT_EQ(now.bytes, 0u);
    EXPECT_EQ(now.leftDecodes, 1);
    EXPECT_EQ(now.leftBytes, own);

    {
        CancellableLoad second(p);
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return second.ended(); }))
            << "the load after a hung cancelled decode never ended";
        EXPECT_EQ(second.result.load(), int(Image::loadDone));
        EXPECT_EQ(second.green.load(), qGreen(picture.pixel(5, 7)));
    }

    CancellableLoad third(p);
    ASSERT_TRUE(decoding(3)) << "the third decode was never entered";
    third.cancel = true;
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return third.ended(); }));
    now = Image::qtDecodeHoldings();
    EXPECT_EQ(now.leftDecodes, 2);
    EXPECT_EQ(now.leftBytes, 2 * own);

    {
        const MessageCapture messages;
        CancellableLoad fourth(p);
        ASSERT_TRUE(tarvel_test::waitUntil([] { return Image::qtDecodeHoldings().waiting == 1; }))
            << "the fourth load did not wait for room";
        EXPECT_TRUE(messages.all().contains(QStringLiteral("waiting for room in the pixel budget")))
            << qPrintable(messages.all());
        fourth.cancel = true;
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return fourth.ended(); }))
            << "the load waiting for room was not cancelled";
        EXPECT_EQ(fourth.result.load(), int(Image::loadFailed));
        EXPECT_EQ(entered->load(), 3);
        EXPECT_EQ(Image::qtDecodeHoldings().waiting, 0);
    }

    never.closeWritingEnd();
    EXPECT_TRUE(tarvel_test::waitUntil([&] {
        const Image::QtDecodeHoldings held = Image::qtDecodeHoldings();
        return Image::qtDecodesRunning() == never.running && held.decodes == 0 &&
               held.leftDecodes == 0;
    }));
    const Image::QtDecodeHoldings after = Image::qtDecodeHoldings();
    EXPECT_EQ(after.bytes, 0u);
    EXPECT_EQ(after.leftBytes, 0u);
    EXPECT_EQ(after.peakDecodes, 1);
    EXPECT_LE(after.peakBytes, PixelBudget::limit());
    EXPECT_EQ(after.peakLeftBytes, 2 * own);

    Image image;
    ASSERT_EQ(image.load(p), Image::loadDone);
    EXPECT_EQ(image.pixels.sample8(5, 7, 1), qGreen(picture.pixel(5, 7)));
}

} // namespace
