// BMP data that Qt's reader decodes: its headers are read as untrusted bytes
// and its pixel data checked against the file before anything is decoded.
// Qt's reader leaves the rows it cannot read as they were in memory and
// reports success (a BMP cut to half showed half its pixels in the colours
// of the image loaded before it, and a 315-byte file loaded as an 805 MB
// picture): a file whose data end early is refused as damaged, and the
// pixels a run-length file leaves unset are its palette's first colour,
// never old memory.

#include "ImageFixtures.h"

#include "../common/ProcessMemory.h"
#include "../common/ThreadReads.h"

#include "imagefiles/Image.h"
#include "imagefiles/ImageBmpCheck.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using fixtures::readFile;
using fixtures::writeFile;

void put16(QByteArray &out, std::uint32_t v)
{
    out.append(char(v & 0xFF));
    out.append(char((v >> 8) & 0xFF));
}

void put32(QByteArray &out, std::uint32_t v)
{
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A BMP file as a writer lays it out: file header, information header of
// headerBytes, the colour masks of bit fields after a 40-byte header, the
// palette, then data (the pixel data as stored) at offset (-1: right after
// the palette).
struct BmpSpec
{
    int headerBytes = 40;
    int width = 8;
    int height = 6; // negative: top-down
    int bits = 24;
    int compression = 0;
    int planes = 1;
    std::vector<QRgb> palette;
    std::uint32_t masks[4] = {0, 0, 0, 0}; // red, green, blue, alpha
    QByteArray data;
    std::int64_t offset = -1;
};

QByteArray bmpFile(const BmpSpec &s)
{
    QByteArray info;
    if (s.headerBytes == 12) {
        put16(info, std::uint32_t(s.width));
        put16(info, std::uint32_t(s.height));
        put16(info, std::uint32_t(s.planes));
        put16(info, std::uint32_t(s.bits));
    } else {
        put32(info, std::uint32_t(s.width));
        put32(info, std::uint32_t(s.height));
        put16(info, std::uint32_t(s.planes));
        put16(info, std::uint32_t(s.bits));
        put32(info, std::uint32_t(s.compression));
        put32(info, std::uint32_t(s.data.size()));
        put32(info, 2835);
        put32(info, 2835);
        put32(info, std::uint32_t(s.palette.size()));
        put32(info, 0);
        if (s.headerBytes >= 108 || s.compression == 3)
            for (int i = 0; i < (s.headerBytes >= 108 ? 4 : 3); ++i)
                put32(info, s.masks[i]);
    }
    while (info.size() < s.headerBytes - 4)
        info.append('\0');
    for (const QRgb c : s.palette) {
        info.append(char(qBlue(c)));
        info.append(char(qGreen(c)));
        info.append(char(qRed(c)));
        if (s.headerBytes != 12)
            info.append('\0');
    }
    const std::uint32_t offset =
        s.offset >= 0 ? std::uint32_t(s.offset) : std::uint32_t(14 + 4 + info.size());
    QByteArray out("BM");
    put32(out, std::uint32_t(14 + 4 + info.size() + s.data.size()));
    put32(out, 0);
    put32(out, offset);
    put32(out, std::uint32_t(s.headerBytes));
    out.append(info);
    out.append(s.data);
    return out;
}

// The rows of an uncompressed picture as stored (bottom-up unless
// top-down), each pixel value(x, y) of bits packed from the high end of a
// byte (1, 4 and 8 bits) or little-endian (16, 24, 32), rows padded to 4
// bytes.
QByteArray storedRows(int width, int height, int bits, bool topDown,
                      const std::function<std::uint32_t(int x, int y)> &value)
{
    const int rowBytes = (width * bits + 31) / 32 * 4;
    QByteArray out;
    for (int i = 0; i < height; ++i) {
        const int y = topDown ? i : height - 1 - i;
        QByteArray row(rowBytes, '\0');
        for (int x = 0; x < width; ++x) {
            const std::uint32_t v = value(x, y);
            if (bits < 8) {
                const int bit = x * bits;
                row[bit / 8] = char(uchar(row[bit / 8]) | (v << (8 - bits - bit % 8)));
            } else {
                for (int b = 0; b < bits / 8; ++b)
                    row[x * bits / 8 + b] = char((v >> (8 * b)) & 0xFF);
            }
        }
        out.append(row);
    }
    return out;
}

std::vector<QRgb> paletteOf(int entries)
{
    std::vector<QRgb> p;
    for (int i = 0; i < entries; ++i)
        p.push_back(qRgb(10 + i * 13 % 240, 250 - i * 7 % 240, 40 + i * 29 % 200));
    return p;
}

// A picture and the colours it shows.
struct Picture
{
    const char *name;
    BmpSpec spec;
    std::function<QRgb(int x, int y)> colour;
};

std::uint32_t rgb24(int x, int y)
{
    return std::uint32_t((30 + 20 * x) & 0xFF) | (std::uint32_t((120 + 9 * y) & 0xFF) << 8) |
           (std::uint32_t((200 - 11 * x - 7 * y) & 0xFF) << 16);
}

Picture uncompressed(const char *name, int headerBytes, int bits, bool topDown)
{
    Picture p{name, BmpSpec(), nullptr};
    BmpSpec &s = p.spec;
    s.headerBytes = headerBytes;
    s.bits = bits;
    s.height = topDown ? -6 : 6;
    if (bits <= 8) {
        const int entries = 1 << bits;
        s.palette = paletteOf(entries);
        const std::vector<QRgb> palette = s.palette;
        auto index = [entries](int x, int y) { return std::uint32_t((x * 3 + y * 5) % entries); };
        s.data = storedRows(s.width, 6, bits, topDown, index);
        p.colour = [palette, index](int x, int y) { return palette[index(x, y)]; };
    } else {
        s.data = storedRows(s.width, 6, bits, topDown, rgb24);
        p.colour = [](int x, int y) { return QRgb(rgb24(x, y)) | 0xFF000000u; };
    }
    return p;
}

// 16-bit colour, five bits of red, six of green, five of blue.
Picture bitFields565()
{
    Picture p{"565 bit fields.bmp", BmpSpec(), nullptr};
    BmpSpec &s = p.spec;
    s.bits = 16;
    s.compression = 3;
    s.masks[0] = 0xF800;
    s.masks[1] = 0x07E0;
    s.masks[2] = 0x001F;
    auto value = [](int x, int y) { return std::uint32_t(((x * 3) << 11) | ((y * 9) << 5) | (31 - x)); };
    s.data = storedRows(s.width, 6, 16, false, value);
    p.colour = [value](int x, int y) {
        const std::uint32_t v = value(x, y);
        return qRgb(int((v >> 11) * 8), int(((v >> 5) & 63) * 4), int((v & 31) * 8));
    };
    return p;
}

// 32-bit colour with an alpha mask in a version-4 header.
Picture bitFieldsWithAlpha()
{
    Picture p{"alpha bit fields v4.bmp", BmpSpec(), nullptr};
    BmpSpec &s = p.spec;
    s.headerBytes = 108;
    s.bits = 32;
    s.compression = 3;
    s.masks[0] = 0x00FF0000;
    s.masks[1] = 0x0000FF00;
    s.masks[2] = 0x000000FF;
    s.masks[3] = 0xFF000000;
    s.data = storedRows(s.width, 6, 32, false, [](int x, int y) { return rgb24(x, y) | 0xFF000000u; });
    p.colour = [](int x, int y) { return QRgb(rgb24(x, y)) | 0xFF000000u; };
    return p;
}

// A run-length picture (RLE8 or RLE4) of those codes, and the palette
// indices it shows, rows from the top: 0 where no code sets a pixel.
Picture runLength(const char *name, int bits, const QByteArray &codes,
                  const std::vector<std::vector<int>> &rows)
{
    Picture p{name, BmpSpec(), nullptr};
    BmpSpec &s = p.spec;
    s.bits = bits;
    s.compression = bits == 8 ? 1 : 2;
    s.width = int(rows.front().size());
    s.height = int(rows.size());
    s.palette = paletteOf(1 << bits);
    s.data = codes;
    const std::vector<QRgb> palette = s.palette;
    p.colour = [palette, rows](int x, int y) { return palette[std::size_t(rows[y][x])]; };
    return p;
}

// RLE8 of 8 x 4 pixels: a run on the bottom row, an absolute run and a run
// on the next, then a jump over the third row and two pixels of the top row,
// a run to the top row's end and the end of the bitmap.
Picture rle8()
{
    return runLength("rle8.bmp", 8,
                     QByteArray("\x08\x01\x00\x00"                 // bottom row: eight of 1
                                "\x00\x03\x02\x03\x01\x00\x05\x02" // 2 3 1, then five of 2
                                "\x00\x00"                         // end of line
                                "\x00\x02\x02\x01"                 // jump: 2 right, 1 up
                                "\x06\x03\x00\x01",                // six of 3, end
                                22),
                     {{0, 0, 3, 3, 3, 3, 3, 3},
                      {0, 0, 0, 0, 0, 0, 0, 0},
                      {2, 3, 1, 2, 2, 2, 2, 2},
                      {1, 1, 1, 1, 1, 1, 1, 1}});
}

// RLE4 of 6 x 2 pixels: a run of two alternating colours, then three
// absolute pixels and the end of the bitmap.
Picture rle4()
{
    return runLength("rle4.bmp", 4,
                     QByteArray("\x06\x12\x00\x00"          // bottom row: 1 2 1 2 1 2
                                "\x00\x03\x34\x50\x00\x01", // 3 4 5, end
                                10),
                     {{3, 4, 5, 0, 0, 0}, {1, 2, 1, 2, 1, 2}});
}

// RLE8 of 600 x 400 pixels whose codes set the bottom row only (colour 2):
// every other pixel is the palette's first colour.
Picture sparseRunLength()
{
    Picture p = rle8();
    p.name = "sparse.bmp";
    p.spec.width = 600;
    p.spec.height = 400;
    p.spec.data = QByteArray("\xFF\x02\xFF\x02\x5A\x02\x00\x01", 8);
    const std::vector<QRgb> palette = p.spec.palette;
    p.colour = [palette](int, int y) { return palette[y == 399 ? 2 : 0]; };
    return p;
}

// Leaves freed memory of a 600 x 400 image of palette indices, all index, for
// the next image of that size to be made from.
void leaveFreedImageMemory(int index)
{
    QImage earlier(600, 400, QImage::Format_Indexed8);
    earlier.fill(uint(index));
}

std::vector<Picture> wholePictures()
{
    return {uncompressed("24 bits.bmp", 40, 24, false),
            uncompressed("24 bits top-down.bmp", 40, 24, true),
            uncompressed("32 bits.bmp", 40, 32, false),
            uncompressed("8 bits.bmp", 40, 8, false),
            uncompressed("8 bits top-down.bmp", 40, 8, true),
            uncompressed("4 bits.bmp", 40, 4, false),
            uncompressed("1 bit.bmp", 40, 1, false),
            uncompressed("os2 8 bits.bmp", 12, 8, false),
            uncompressed("os2 v2 24 bits.bmp", 64, 24, false),
            uncompressed("v5 24 bits.bmp", 124, 24, false),
            bitFields565(),
            bitFieldsWithAlpha(),
            rle8(),
            rle4()};
}

class BmpDataTest : public ::testing::Test
{
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        const QString p = dir.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(writeFile(p, bytes));
        return p;
    }
    // The pixels of the loaded image that are not the picture's colours.
    static int wrongPixels(const Image &image, const Picture &p)
    {
        const int w = p.spec.width;
        const int h = p.spec.height < 0 ? -p.spec.height : p.spec.height;
        if (image.pixels.width() != std::uint32_t(w) || image.pixels.height() != std::uint32_t(h))
            return w * h;
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const QRgb c = p.colour(x, y);
                wrong += image.pixels.sample8(x, y, 0) != qRed(c) ||
                                 image.pixels.sample8(x, y, 1) != qGreen(c) ||
                                 image.pixels.sample8(x, y, 2) != qBlue(c)
                             ? 1
                             : 0;
            }
        return wrong;
    }
    static void expectDamaged(const QString &path)
    {
        Image image;
        EXPECT_EQ(image.load(path), Image::loadFailed);
        EXPECT_EQ(image.loadFailure, Image::failureDamaged);
        EXPECT_EQ(image.colorKind, Image::kindNothing);
        EXPECT_EQ(image.pixels.width(), 0u);
    }

    QTemporaryDir dir;
};

// Every kind of BMP Qt reads loads pixel for pixel: the information headers
// of 12, 40, 64, 108 and 124 bytes, 1 to 32 bits, bit fields, top-down rows
// and run-length data (whose pixels no code sets are the palette's first
// colour); by a load that can be cancelled too (its decode runs in a thread
// of its own, reading through a file that stops at a cancel).
TEST_F(BmpDataTest, WholePicturesLoadPixelForPixel)
{
    for (const Picture &p : wholePictures()) {
        const QString path = write(QString::fromLatin1(p.name), bmpFile(p.spec));
        for (const bool cancellable : {false, true}) {
            SCOPED_TRACE(std::string(p.name) + (cancellable ? ", cancellable" : ""));
            Image image;
            if (cancellable)
                image.cancelQuery = [](void *) { return false; };
            ASSERT_EQ(image.load(path), Image::loadDone);
            EXPECT_EQ(image.colorKind, Image::kindRgb);
            EXPECT_EQ(wrongPixels(image, p), 0);
        }
    }
}

// Every picture cut short - within its file header, its information header,
// its masks or palette, its first row, halfway and a byte before its end -
// is refused as damaged: never a picture of which some rows are whatever
// the memory held.
TEST_F(BmpDataTest, PicturesCutShortAreRefused)
{
    for (const Picture &p : wholePictures()) {
        const QByteArray whole = bmpFile(p.spec);
        const int dataStart = whole.size() - p.spec.data.size();
        for (const int keep : {10, 20, dataStart - 1, dataStart, dataStart + 1,
                               dataStart + p.spec.data.size() / 2, int(whole.size()) - 1}) {
            SCOPED_TRACE(std::string(p.name) + " cut to " + std::to_string(keep) + " of " +
                         std::to_string(whole.size()) + " bytes");
            expectDamaged(write(QStringLiteral("cut.bmp"), whole.left(keep)));
        }
    }
}

// A cut picture is refused whatever the image loaded before it (which
// showed through the rows the file did not hold), and so is a 315-byte
// file that claims a 14000 x 14000 picture.
TEST_F(BmpDataTest, NoCutPictureShowsTheImageBefore)
{
    Picture big = uncompressed("big.bmp", 40, 24, false);
    big.spec.width = 1000;
    big.spec.height = 400;
    big.spec.data = storedRows(1000, 400, 24, false, [](int, int) { return 0x2040C0u; });
    const QByteArray whole = bmpFile(big.spec);
    const QString earlier = write(QStringLiteral("earlier.bmp"), whole);
    for (int round = 0; round < 3; ++round) {
        {
            Image image;
            ASSERT_EQ(image.load(earlier), Image::loadDone);
        }
        expectDamaged(write(QStringLiteral("half.bmp"), whole.left(whole.size() / 2)));
    }
    BmpSpec huge;
    huge.width = 14000;
    huge.height = 14000;
    huge.data = QByteArray(315 - 54, '\x55');
    expectDamaged(write(QStringLiteral("huge.bmp"), bmpFile(huge)));
}

// Headers Qt's reader refuses, or whose numbers do not fit the file, are
// refused as damaged: sizes, bit counts, planes, compressions, palettes and
// data offsets.
TEST_F(BmpDataTest, MalformedHeadersAreRefused)
{
    const BmpSpec good = uncompressed("", 40, 8, false).spec;
    const struct
    {
        const char *what;
        std::function<void(BmpSpec &)> change;
    } cases[] = {
        {"a 52-byte header", [](BmpSpec &s) { s.headerBytes = 52; }},
        {"a 20-byte header", [](BmpSpec &s) { s.headerBytes = 20; }},
        {"2 bits a pixel", [](BmpSpec &s) { s.bits = 2; }},
        {"two planes", [](BmpSpec &s) { s.planes = 2; }},
        {"compression 5", [](BmpSpec &s) { s.compression = 5; }},
        {"RLE4 with 8 bits", [](BmpSpec &s) { s.compression = 2; }},
        {"bit fields with 8 bits", [](BmpSpec &s) { s.compression = 3; }},
        {"a palette of 300 colours", [](BmpSpec &s) { s.palette = paletteOf(300); }},
        {"no width", [](BmpSpec &s) { s.width = 0; }},
        {"a negative width", [](BmpSpec &s) { s.width = -8; }},
        {"no height", [](BmpSpec &s) { s.height = 0; }},
        {"the data beyond the file", [](BmpSpec &s) { s.offset = 1 << 20; }},
        {"the data at 2^31", [](BmpSpec &s) { s.offset = std::int64_t(1) << 31; }},
        {"the data at 2^32 - 1", [](BmpSpec &s) { s.offset = 0xFFFFFFFF; }},
        {"the data a row late", [](BmpSpec &s) { s.offset = 14 + 40 + 1024 + 8; }},
        {"the lowest height", [](BmpSpec &s) { s.height = std::numeric_limits<std::int32_t>::min(); }},
        {"the largest picture of 32 bits",
         [](BmpSpec &s) {
             s.width = s.height = std::numeric_limits<std::int32_t>::max();
             s.bits = 32;
             s.palette.clear();
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        BmpSpec s = good;
        c.change(s);
        expectDamaged(write(QStringLiteral("malformed.bmp"), bmpFile(s)));
    }
    // An offset inside the palette: Qt's reader reads on after the palette,
    // and so does the check.
    Picture early = uncompressed("early.bmp", 40, 8, false);
    early.spec.offset = 20;
    Image image;
    ASSERT_EQ(image.load(write(QStringLiteral("early.bmp"), bmpFile(early.spec))), Image::loadDone);
    EXPECT_EQ(wrongPixels(image, early), 0);
}

// Run-length data: codes that stop before the end of the bitmap (at any
// byte, or by a jump or absolute run that reaches past the file's end) are
// refused; a jump that leaves most of a large picture unset leaves it the
// palette's first colour, whatever the memory held before.
TEST_F(BmpDataTest, RunLengthDataIsWholeAndWhatItLeavesIsDefined)
{
    const struct
    {
        const char *what;
        QByteArray data;
    } cut[] = {
        {"no end of bitmap", QByteArray("\x08\x01\x00\x00", 4)},
        {"a run without its colour", QByteArray("\x08", 1)},
        {"an escape without its code", QByteArray("\x08\x01\x00", 3)},
        {"a jump without its rows", QByteArray("\x00\x02\x01", 3)},
        {"an absolute run past the end", QByteArray("\x00\x20\x01\x02", 4)},
    };
    for (const auto &c : cut) {
        SCOPED_TRACE(c.what);
        BmpSpec s = rle8().spec;
        s.data = c.data;
        expectDamaged(write(QStringLiteral("rle.bmp"), bmpFile(s)));
    }

    // A picture of 600 x 400 whose codes set its bottom row only.
    const Picture sparse = sparseRunLength();
    const QString path = write(QStringLiteral("sparse.bmp"), bmpFile(sparse.spec));
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        leaveFreedImageMemory(3);
        Image image;
        ASSERT_EQ(image.load(path), Image::loadDone);
        EXPECT_EQ(wrongPixels(image, sparse), 0);
    }
}

// Run-length codes that step outside the picture, as Qt's reader follows
// them: a jump past the right edge or the top stops at the last column or
// row; an absolute run past the end of the bottom row (the first decoded) is
// cut there, and the rest of its bytes read as codes; one past the end of
// an upper row goes on into the row below it; top-down codes are turned
// upright. Every pixel is what the codes set or the palette's first colour,
// whatever the memory held before; the check finds each whole.
TEST_F(BmpDataTest, RunLengthCodesOutsideThePictureLeaveNoOldMemory)
{
    const auto bytes = [](std::initializer_list<int> codes) {
        QByteArray out;
        for (const int c : codes)
            out.append(char(c));
        return out;
    };
    QByteArray absoluteRun = bytes({0xFF, 1, 0xFF, 1, 0x00, 100});
    absoluteRun.append(QByteArray(100, '\x07'));
    absoluteRun.append(bytes({0, 0, 0, 1}));
    QByteArray intoTheRowBelow = bytes({0xFF, 1, 0xFF, 1, 0x5A, 1, 0, 0, 0xFF, 2, 0xFF, 2, 0x50, 2, 0x00, 20});
    intoTheRowBelow.append(QByteArray(20, '\x09'));
    intoTheRowBelow.append(bytes({0, 0, 0, 1}));
    const struct
    {
        const char *what;
        int bits;
        bool topDown;
        QByteArray codes;
        // The palette index at (x, y), rows from the top of 400.
        std::function<int(int x, int y)> index;
    } cases[] = {
        {"jumps past the top and the right edge", 8, false,
         bytes({4, 1, 0, 2, 0xFF, 0xFF, 1, 3, 0, 2, 0xFF, 0xFF, 1, 5, 0, 2, 0xFF, 0, 1, 6, 0, 1}),
         [](int x, int y) {
             return y == 399 && x < 4 ? 1
                    : y == 144 && x == 259 ? 3
                    : y == 0 && x == 515   ? 5
                    : y == 0 && x == 599   ? 6
                                           : 0;
         }},
        {"an absolute run past the end of the bottom row", 8, false, absoluteRun,
         [](int x, int y) { return y != 399 ? 0 : x < 510 ? 1 : 7; }},
        {"an absolute run past the end of an upper row", 8, false, intoTheRowBelow,
         [](int x, int y) {
             return y == 398 ? (x < 590 ? 2 : 9) : y == 399 ? (x < 10 ? 9 : 1) : 0;
         }},
        {"top-down codes", 8, true, bytes({0xFF, 2, 0xFF, 2, 0x5A, 2, 0, 1}),
         [](int, int y) { return y == 0 ? 2 : 0; }},
        {"RLE4 with a jump", 4, false, bytes({4, 0x12, 0, 2, 5, 1, 3, 0x34, 0, 1}),
         [](int x, int y) {
             return y == 399 && x < 4 ? (x % 2 ? 2 : 1)
                    : y == 398 && x >= 9 && x <= 11 ? (x == 10 ? 4 : 3)
                                                    : 0;
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Picture p = rle8();
        p.spec.bits = c.bits;
        p.spec.compression = c.bits == 8 ? 1 : 2;
        p.spec.palette = paletteOf(1 << c.bits);
        p.spec.width = 600;
        p.spec.height = c.topDown ? -400 : 400;
        p.spec.data = c.codes;
        const std::vector<QRgb> palette = p.spec.palette;
        const auto index = c.index;
        p.colour = [palette, index](int x, int y) { return palette[std::size_t(index(x, y))]; };
        const QString path = write(QStringLiteral("outside.bmp"), bmpFile(p.spec));
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            // In a colour no code sets.
            leaveFreedImageMemory(c.bits == 8 ? 200 : 13);
            Image image;
            ASSERT_EQ(image.load(path), Image::loadDone);
            EXPECT_EQ(wrongPixels(image, p), 0);
        }
    }
}

// The check itself: a file that is no BMP passes it untouched; a whole one
// tells its layout as Qt's reader takes it.
TEST_F(BmpDataTest, TheCheckTellsTheLayout)
{
    const struct
    {
        const char *name;
        QByteArray bytes;
        bool isBmp;
        std::uint32_t width, height;
        bool topDown;
        int bits;
        bool alpha;
        std::uint64_t dataStart;
    } cases[] = {
        {"png.bmp", QByteArray("\x89PNG\r\n\x1a\n", 8), false, 0, 0, false, 0, false, 0},
        {"empty.bmp", QByteArray(), false, 0, 0, false, 0, false, 0},
        {"top-down.bmp", bmpFile(uncompressed("", 40, 24, true).spec), true, 8, 6, true, 24, false,
         54},
        {"palette.bmp", bmpFile(uncompressed("", 40, 4, false).spec), true, 8, 6, false, 4, false,
         54 + 64},
        {"alpha.bmp", bmpFile(bitFieldsWithAlpha().spec), true, 8, 6, false, 32, true, 122},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = write(QString::fromLatin1(c.name), c.bytes);
        const int fd = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        BmpLayout layout;
        QString why;
        EXPECT_TRUE(bmpDataWithinFile(fd, &layout, &why)) << qPrintable(why);
        ::close(fd);
        EXPECT_EQ(layout.isBmp, c.isBmp);
        EXPECT_EQ(layout.width, c.width);
        EXPECT_EQ(layout.height, c.height);
        EXPECT_EQ(layout.topDown, c.topDown);
        EXPECT_EQ(layout.bits, c.bits);
        EXPECT_EQ(layout.alpha, c.alpha);
        EXPECT_EQ(layout.dataStart, c.dataStart);
    }
}

// What the check reads: the bytes its decision needs, each once - two for
// data of another kind, the file and information headers of an
// uncompressed picture, and from the data's start on for run-length data
// (the check once read 64 KiB to tell a PNG from a BMP, and the run-length
// data again behind what it had read of the headers), the reads of the calling
// thread counted by the kernel.
TEST_F(BmpDataTest, TheCheckReadsWhatItNeedsOnce)
{
    tarvel_test::ThreadReadCounter counter;
    if (!counter.valid())
        GTEST_SKIP() << "the kernel does not count this thread's reads";
    // A PNG of noise, far larger than what the check reads at a time.
    QImage noise(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, 0xFF000000u | std::uint32_t((x * 2654435761u) ^ (y * 40503u)));
    const QString pngPath = write(QStringLiteral("noise.png"), QByteArray());
    ASSERT_TRUE(noise.save(pngPath, "PNG"));

    BmpSpec wide = uncompressed("", 40, 24, false).spec;
    wide.width = 400;
    wide.height = 300;
    wide.data = storedRows(400, 300, 24, false, rgb24);
    BmpSpec v5 = wide;
    v5.headerBytes = 124;
    // Run-length rows of 512 pixels: two absolute runs of 255 and a run of
    // two, about 256 KiB in all.
    BmpSpec runs = rle8().spec;
    runs.width = 512;
    runs.height = 512;
    runs.data.clear();
    for (int y = 0; y < runs.height; ++y) {
        for (int half = 0; half < 2; ++half) {
            runs.data.append(QByteArray("\x00\xFF", 2));
            for (int x = 0; x < 255; ++x)
                runs.data.append(char((x + y) & 0xFF));
            runs.data.append('\0');
        }
        runs.data.append(QByteArray("\x02\x05\x00\x00", 4));
    }
    runs.data.append(QByteArray("\x00\x01", 2));
    const QByteArray runsFile = bmpFile(runs);
    const std::uint64_t runsHeaders = 14 + 40;

    const struct
    {
        const char *name;
        QByteArray bytes;
        bool isBmp;
        std::uint64_t bytesRead;
        std::uint64_t mostCalls;
    } cases[] = {
        {"png data.bmp", readFile(pngPath), false, 2, 1},
        {"24 bits.bmp", bmpFile(wide), true, 14 + 40, 3},
        {"v5 24 bits.bmp", bmpFile(v5), true, 14 + 124, 3},
        {"rle8.bmp", runsFile, true,
         runsHeaders + std::uint64_t(runs.data.size()),
         3 + (std::uint64_t(runs.data.size()) + 65535) / 65536},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.bytes.size(), 128 * 1024);
        const QString p = write(QString::fromLatin1(c.name), c.bytes);
        const int fd = ::open(QFile::encodeName(p).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        BmpLayout layout;
        QString why;
        counter.restart();
        const bool whole = bmpDataWithinFile(fd, &layout, &why);
        const tarvel_test::ThreadReads reads = counter.since();
        ::close(fd);
        EXPECT_TRUE(whole) << qPrintable(why);
        EXPECT_EQ(layout.isBmp, c.isBmp);
        EXPECT_EQ(reads.bytes, c.bytesRead);
        EXPECT_LE(reads.calls, c.mostCalls);
    }
}

// A picture cut while it is read - after the check found it whole, before
// Qt's reader reads its rows - is refused as damaged as well: never a
// picture of which some rows are the palette's first colour or black (it
// loaded so, Qt's reader meeting the file's end and reporting success).
TEST_F(BmpDataTest, APictureCutWhileItIsReadIsRefused)
{
    Picture wide = uncompressed("wide.bmp", 40, 24, false);
    wide.spec.width = 1000;
    wide.spec.height = 400;
    wide.spec.data = storedRows(1000, 400, 24, false, rgb24);
    Picture runs = rle8();
    runs.spec.width = 300;
    runs.spec.height = 200;
    runs.spec.data.clear();
    for (int y = 0; y < 200; ++y) {
        runs.spec.data.append(QByteArray("\x00\xFF", 2));
        for (int x = 0; x < 255; ++x)
            runs.spec.data.append(char(x));
        runs.spec.data.append(QByteArray("\0\x2D\x04\x00\x00", 5));
    }
    runs.spec.data.append(QByteArray("\x00\x01", 2));
    const std::vector<QRgb> palette = runs.spec.palette;
    runs.colour = [palette](int x, int) { return palette[std::size_t(x < 255 ? x : 4)]; };
    for (const Picture *p : {&wide, &runs}) {
        const QByteArray whole = bmpFile(p->spec);
        const int dataStart = whole.size() - p->spec.data.size();
        for (const int keep : {dataStart, dataStart + 1, dataStart + p->spec.data.size() / 2,
                               int(whole.size()) - 3}) {
            SCOPED_TRACE(std::string(p->name) + " cut to " + std::to_string(keep) + " of " +
                         std::to_string(whole.size()) + " bytes");
            const QString path = write(QString::fromLatin1(p->name), whole);
            // Cut in the decode's thread, before the decode reads.
            Image::setQtDecodeHook([path, keep] { QFile::resize(path, keep); });
            Image image;
            image.cancelQuery = [](void *) { return false; };
            const int result = image.load(path);
            Image::setQtDecodeHook(nullptr);
            EXPECT_EQ(QFileInfo(path).size(), keep);
            EXPECT_EQ(result, Image::loadFailed);
            EXPECT_EQ(image.loadFailure, Image::failureDamaged);
            EXPECT_EQ(image.pixels.width(), 0u);
        }
    }
    // Whole, the same pictures load.
    for (const Picture *p : {&wide, &runs}) {
        SCOPED_TRACE(p->name);
        Image image;
        image.cancelQuery = [](void *) { return false; };
        const QString path = write(QString::fromLatin1(p->name), bmpFile(p->spec));
        ASSERT_EQ(image.load(path), Image::loadDone);
        EXPECT_EQ(wrongPixels(image, *p), 0);
    }
}

// An uncompressed 600 x 400 picture all of palette index 1, and the sparse
// run-length picture in a file as long as the first's, to write over it:
// nothing of it is cut.
struct WrittenOver
{
    Picture plain;
    QByteArray whole;
    Picture runs;
    QByteArray over;
};

WrittenOver writtenOver()
{
    WrittenOver w{uncompressed("plain.bmp", 40, 8, false), QByteArray(), sparseRunLength(), QByteArray()};
    Picture &plain = w.plain;
    plain.spec.width = 600;
    plain.spec.height = 400;
    plain.spec.palette = paletteOf(256);
    plain.spec.data = storedRows(600, 400, 8, false, [](int, int) { return 1u; });
    const std::vector<QRgb> palette = plain.spec.palette;
    plain.colour = [palette](int, int) { return palette[1]; };
    w.whole = bmpFile(plain.spec);
    w.over = bmpFile(w.runs.spec);
    EXPECT_LT(w.over.size(), w.whole.size());
    w.over.append(QByteArray(std::max(0, w.whole.size() - w.over.size()), '\0'));
    return w;
}

// Loads the file at path into image, made from freed image memory, with
// change run in the decode's thread before Qt's reader reads.
int loadChangedWhileRead(Image &image, const QString &path, const std::function<void()> &change)
{
    Image::setQtDecodeHook(change);
    leaveFreedImageMemory(3);
    image.cancelQuery = [](void *) { return false; };
    const int result = image.load(path);
    Image::setQtDecodeHook(nullptr);
    return result;
}

// A picture written over in place while it is read - after the check took
// it for an uncompressed one, before Qt's reader reads its headers - by a
// run-length one of the same size whose codes set its bottom row only: the
// image an uncompressed picture is decoded into is not cleared, and the rows
// the codes leave unset showed whatever the memory held. It is refused as
// damaged, as a picture cut while it is read is.
TEST_F(BmpDataTest, APictureWrittenOverWhileItIsReadIsRefused)
{
    const WrittenOver pictures = writtenOver();
    const QByteArray &whole = pictures.whole;
    const QByteArray &over = pictures.over;
    const Picture &runs = pictures.runs;

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        const QString path = write(QStringLiteral("written over.bmp"), whole);
        {
            // Written long ago: the write over it is a change of the file
            // however soon it follows.
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC),
                                      QFileDevice::FileModificationTime));
        }
        Image image;
        const int result = loadChangedWhileRead(image, path, [path, over] {
            QFile f(path);
            if (f.open(QIODevice::ReadWrite))
                f.write(over);
        });
        EXPECT_EQ(readFile(path), over);
        EXPECT_EQ(result, Image::loadFailed);
        EXPECT_EQ(image.loadFailure, Image::failureDamaged);
        if (result == Image::loadDone) {
            // What it showed instead.
            EXPECT_EQ(wrongPixels(image, runs), 0);
        }
    }
}

// The same picture changed while it is read, as a user's disk may show it:
// written over in place on a disk whose times are coarse (the write keeps
// the time the file had), it is refused as damaged; replaced by another file
// renamed onto its name, the load reads the file it opened, pixel for pixel.
TEST_F(BmpDataTest, APictureChangedWhileItIsReadOnAUsersDisk)
{
    const WrittenOver pictures = writtenOver();
    const Picture &plain = pictures.plain;
    const QByteArray &whole = pictures.whole;
    const QByteArray &over = pictures.over;
    const Picture &runs = pictures.runs;
    const QDateTime written(QDate(2001, 2, 3), QTime(4, 5, 6), Qt::UTC);

    const struct
    {
        const char *name;
        bool renamed;
        int result;
    } cases[] = {
        {"written over, the time kept", false, Image::loadFailed},
        {"replaced by a file renamed onto its name", true, Image::loadDone},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = write(QStringLiteral("changed.bmp"), whole);
        const QString other = write(QStringLiteral("other.bmp"), over);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            ASSERT_TRUE(f.setFileTime(written, QFileDevice::FileModificationTime));
        }
        const bool renamed = c.renamed;
        Image image;
        const int result = loadChangedWhileRead(image, path, [path, other, over, written, renamed] {
            if (renamed) {
                ::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData());
                return;
            }
            QFile f(path);
            if (f.open(QIODevice::ReadWrite)) {
                f.write(over);
                f.flush();
                f.setFileTime(written, QFileDevice::FileModificationTime);
            }
        });
        EXPECT_EQ(readFile(path), over);
        if (!renamed)
            EXPECT_EQ(QFileInfo(path).lastModified().toUTC(), written);
        EXPECT_EQ(result, c.result);
        if (result == Image::loadDone)
            EXPECT_EQ(wrongPixels(image, c.renamed ? plain : runs), 0);
        else
            EXPECT_EQ(image.loadFailure, Image::failureDamaged);
    }
}

// Only run-length data may leave pixels unset: the image any other BMP is
// decoded into is written by the decode alone, never cleared first (a pass
// over all of a large picture's memory for nothing). When the decode
// starts, the image of an uncompressed picture is still untouched (none of
// it resident), that of a run-length one cleared (all of it resident: the
// pixels no code sets are the palette's first colour); both load pixel for
// pixel. The images are larger than any block the C library would take
// from freed memory.
TEST_F(BmpDataTest, OnlyRunLengthPicturesAreClearedBeforeTheirDecode)
{
    Picture plain = uncompressed("large 24 bits.bmp", 40, 24, false);
    plain.spec.width = 3072;
    plain.spec.height = 3072;
    plain.spec.data = storedRows(3072, 3072, 24, false, rgb24);
    Picture runs = rle8();
    runs.spec.width = 6144;
    runs.spec.height = 6144;
    // The bottom row in colour 2, then the end of the bitmap.
    runs.spec.data.clear();
    for (int i = 0; i < 24; ++i)
        runs.spec.data.append(QByteArray("\xFF\x02", 2));
    runs.spec.data.append(QByteArray("\x18\x02\x00\x01", 4));
    const std::vector<QRgb> palette = runs.spec.palette;
    runs.colour = [palette](int, int y) { return palette[y == 6143 ? 2 : 0]; };

    const struct
    {
        const Picture *picture;
        // The image Qt decodes into: four bytes a pixel of colour, one of
        // palette indices.
        long imageKib;
        bool cleared;
    } cases[] = {
        {&plain, 3072L * 3072 * 4 / 1024, false},
        {&runs, 6144L * 6144 / 1024, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.picture->name);
        const QString path = write(QString::fromLatin1(c.picture->name), bmpFile(c.picture->spec));
        const auto atDecode = std::make_shared<std::atomic<long>>(-1);
        Image::setQtDecodeHook([atDecode] { *atDecode = tarvel_test::statusKib("RssAnon"); });
        const long before = tarvel_test::statusKib("RssAnon");
        ASSERT_GE(before, 0);
        Image image;
        image.cancelQuery = [](void *) { return false; };
        const int result = image.load(path);
        Image::setQtDecodeHook(nullptr);
        ASSERT_EQ(result, Image::loadDone);
        ASSERT_GE(atDecode->load(), 0);
        const long grown = atDecode->load() - before;
        if (c.cleared)
            EXPECT_GE(grown, c.imageKib * 3 / 4);
        else
            EXPECT_LT(grown, c.imageKib / 4);
        // Every row of the plain picture, every 97th of the run-length one
        // and its last.
        const Picture &p = *c.picture;
        const int h = p.spec.height;
        ASSERT_EQ(image.pixels.width(), std::uint32_t(p.spec.width));
        ASSERT_EQ(image.pixels.height(), std::uint32_t(h));
        int wrong = 0;
        for (int y = 0; y < h; ++y) {
            if (c.cleared && y % 97 != 0 && y != h - 1)
                continue;
            const std::uint8_t *row = image.pixels.row8(std::uint32_t(y));
            for (int x = 0; x < p.spec.width; ++x) {
                const QRgb colour = p.colour(x, y);
                wrong += row[3 * x] != qRed(colour) || row[3 * x + 1] != qGreen(colour) ||
                                 row[3 * x + 2] != qBlue(colour)
                             ? 1
                             : 0;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
