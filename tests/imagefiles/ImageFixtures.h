#ifndef TARVEL_TESTS_IMAGEFIXTURES_H
#define TARVEL_TESTS_IMAGEFIXTURES_H

// Small image files written by the tests themselves: TIFFs and DNGs through
// libtiff, JPEG segments by hand, and helpers to damage a file on purpose.

#include "imagefiles/PixelBudget.h"

#include <QByteArray>
#include <QString>

#include <tiffio.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace fixtures {

// Sets the pixel budget for the life of the object (0: the default), and
// restores the default after it.
struct Budget
{
    explicit Budget(std::uint64_t bytes) { PixelBudget::setLimit(bytes); }
    ~Budget() { PixelBudget::setLimit(0); }
};

// A TIFF to write. Samples are given by value(x, y, channel); 8-bit fixtures
// take the low byte, float fixtures the value / 65535.
struct TiffLayout
{
    std::uint32_t width = 4;
    std::uint32_t height = 3;
    std::uint16_t samplesPerPixel = 3;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = PHOTOMETRIC_RGB;
    std::uint16_t compression = COMPRESSION_NONE;
    std::uint32_t rowsPerStrip = 0; // 0: one strip
    std::uint16_t extraSamples = 0; // samples beyond the colour ones, marked unspecified
    bool bigEndian = false;
    bool tiled = false;
    bool planar = false; // each sample in a plane of its own
    QByteArray icc;
    QByteArray iptc;
    int transferCurves = 0; // 0, 1 or 3 curves of 2^bits entries
    // Resolution tags when xResolution > 0: X, Y and the unit (RESUNIT_*).
    float xResolution = 0.0f;
    float yResolution = 0.0f;
    std::uint16_t resolutionUnit = RESUNIT_INCH;
    std::function<std::uint32_t(std::uint32_t x, std::uint32_t y, int channel)> value =
        [](std::uint32_t x, std::uint32_t y, int k) { return (x * 37 + y * 11 + k * 101) & 0xFFFF; };
};

bool writeTiff(const QString &path, const TiffLayout &layout);

// The transfer curve i that writeTiff stores (entries values).
std::vector<std::uint16_t> transferCurve(int index, int entries);

// A DNG as LibRaw reads it: 16-bit samples, one strip; CFA with an RGGB
// pattern, or one-sample LinearRaw.
enum class DngKind { CfaRggb, LinearRawMono };
bool writeDng(const QString &path, DngKind kind, std::uint32_t width, std::uint32_t height,
              const std::function<std::uint16_t(std::uint32_t x, std::uint32_t y)> &value);

QByteArray readFile(const QString &path);
bool writeFile(const QString &path, const QByteArray &bytes);
// Writes entry as the raw cache's conversion of a camera file of these bytes
// (named by their SHA-1 digest), making the cache's folder.
bool writeRawCacheEntry(const QByteArray &fileBytes, const QByteArray &entry);

// Classic TIFF directory surgery on the first directory: sets the type,
// count and (inline, left-justified) value of the entry of `tag`; false when
// the tag is not there.
bool patchTiffEntry(QByteArray &file, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                    std::uint32_t value);
// The offset of the value field of the entry of `tag` (-1 when absent).
int tiffEntryOffset(const QByteArray &file, std::uint16_t tag);

// The bytes as a zlib stream, compressed at the highest level; empty when
// zlib fails.
QByteArray deflated(const QByteArray &data);

// A JPEG marker segment: FF, code, big-endian length, payload.
QByteArray jpegSegment(unsigned char code, const QByteArray &payload);
// An APP2 "ICC_PROFILE" segment carrying one chunk.
QByteArray iccChunkSegment(int sequence, int count, const QByteArray &chunk);

// The profile in as many APP2 "ICC_PROFILE" segments as it takes (each
// chunk at most 65000 bytes), in order.
QByteArray iccSegments(const QByteArray &profile);

// Bytes of a fake ICC profile of `size` bytes whose header names the colour
// space (the reader copies profiles without opening them).
QByteArray fakeProfile(int size, const char colorSpace[4]);

// An 8 x 8 JPEG written by Qt with `segments` inserted after its first
// (JFIF) segment; with exifFirst the JFIF segment is replaced by an Exif
// APP1 segment.
QByteArray jpegWith(const QByteArray &segments, bool exifFirst = false);

// An 8 x 8 JPEG written by Qt whose JFIF segment states the density unit
// (0 none: an aspect ratio, 1 dots per inch, 2 dots per centimetre) and the
// densities x and y; empty when Qt writes no JFIF segment first.
QByteArray jpegWithDensity(std::uint8_t unit, std::uint16_t x, std::uint16_t y);

// An Exif block (from its "Exif" tag on) whose first directory states
// XResolution and YResolution as rationals and, unless unit is 0,
// ResolutionUnit (1 none, 2 inch, 3 centimetre).
struct ExifResolution
{
    std::uint32_t xNumerator, xDenominator, yNumerator, yDenominator;
    std::uint16_t unit;
    bool bigEndian;
};
QByteArray exifResolutionPayload(const ExifResolution &resolution);

// The 8 x 8 JPEG of jpegWith with its JFIF segment replaced by an Exif APP1
// segment of that payload, as cameras write.
QByteArray jpegWithExifFirst(const QByteArray &exifPayload);

// An 8-bit RGB PNG written by hand: its chunks IHDR, then sRGB, iCCP (the
// profile deflated) and pHYs when asked for, one IDAT and IEND.
struct PngSpec
{
    int width = 8;
    int height = 8;
    bool srgb = false;
    QByteArray iccProfile;
    int physUnit = -1; // -1: no pHYs; 0 aspect ratio, 1 metre
    std::uint32_t physX = 0;
    std::uint32_t physY = 0;
    std::function<int(int x, int y, int channel)> sample = [](int x, int y, int c) {
        return (x * 20 + y * 7 + c * 60) & 0xFF;
    };
};
QByteArray encodePng(const PngSpec &spec);

// A 24-bit BMP (BITMAPINFOHEADER) stating those pixels per metre.
QByteArray encodeBmp(int width, int height, std::int32_t pixelsPerMetreX,
                     std::int32_t pixelsPerMetreY);

// An image file that states a resolution in one of the ways the readers
// know, or states none: its name (with the suffix), how to write it, and
// the resolution in dots per inch it states (0 by 0 for none).
struct ResolutionSource
{
    const char *name;
    std::function<bool(const QString &path)> write;
    double dpiX, dpiY;
};
// JPEGs with a JFIF density in dots per inch, per centimetre and without a
// unit, and TIFFs with resolution tags in either unit, without one and
// without tags.
std::vector<ResolutionSource> resolutionSources();


// A JPEG to write with libjpeg.
struct JpegSpec
{
    int width = 480;
    int height = 360;
    int components = 3; // 1 grey, 3 RGB (stored as YCbCr), 4 CMYK
    // Three components stored as RGB, with the Adobe segment first.
    bool rgbColorSpace = false;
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
    // Four components: stored as YCCK, and whether the Adobe segment is
    // written (libjpeg writes it for CMYK and YCCK).
    bool ycck = false;
    bool adobeSegment = true;
    // When set, the samples as stored (in the order of components).
    std::function<unsigned char(int x, int y, int component)> sample;
};

// A noisy picture (so that the file spans many read portions), or a flat
// one, written by libjpeg.
QByteArray encodeJpeg(const JpegSpec &spec);

// The JPEG with `segments` put in after its first segment (after its start
// of image with afterStart).
QByteArray jpegInserting(const QByteArray &jpeg, const QByteArray &segments, bool afterStart = false);

// A JPEG whose 20 KB profile segment comes right after its start of image,
// cut at `percent` of its bytes (inside that segment up to about 90).
QByteArray jpegCutInItsProfile(int percent = 60);

// The JPEG with the frame header (of any coding) claiming
// width x height; an empty array when it has no frame header.
QByteArray jpegClaiming(QByteArray jpeg, std::uint16_t width, std::uint16_t height);

// Where the entropy-coded data of the JPEG's first scan begins (-1 when it
// has no scan header).
int jpegScanDataStart(const QByteArray &jpeg);

} // namespace fixtures

#endif
