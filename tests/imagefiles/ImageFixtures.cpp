/*
 * Builds image fixture files and byte blobs for tests: TIFF and DNG files through libtiff, PNG and
 * BMP encoded by hand, and JPEGs from Qt or libjpeg. The JPEGs can then have segments spliced in,
 * fields patched or their bytes cut short. A set of byte-level helpers reads and rewrites the
 * first TIFF directory, builds JPEG segments and ICC chunks, and wraps PNG chunks with their CRC.
 * `resolutionSources` pairs writers of each format with the horizontal and vertical resolution a
 * reader is expected to report. `writeRawCacheEntry` places a file in the raw conversion cache
 * folder, named by the SHA-1 of a source file's bytes.
 */
#include "ImageFixtures.h"

#include "imagefiles/kVR_Tarvel_RawConvCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>
#include <zlib.h>

namespace fixtures {

namespace {

// Packs one sample into a zeroed row buffer at sample position `index`. Sub-byte depths fill each
// byte from its high bits down; for 4 bits at index 3, bit is 12 and shift is 0, so the low nibble
// of byte 1 is set. 16- and 32-bit samples are copied in host byte order, and float samples are
// scaled so that 65535 becomes 1.0. Any other depth leaves the row untouched.
void putSample(std::vector<unsigned char> &row, const TiffLayout &s, std::uint64_t index,
               std::uint32_t v)
{
    switch (s.bitsPerSample) {
    case 1:
    case 2:
    case 4: {
        const std::uint64_t bit = index * s.bitsPerSample;
        // OR-ing into place relies on the caller clearing the row before each pass.
        const int shift = 8 - s.bitsPerSample - int(bit % 8);
        const unsigned mask = (1u << s.bitsPerSample) - 1;
        row[bit / 8] |= (v & mask) << shift;
        break;
    }
    case 8:
        row[index] = static_cast<unsigned char>(v);
        break;
    case 16: {
        const std::uint16_t w = static_cast<std::uint16_t>(v);
        std::memcpy(&row[index * 2], &w, 2);
        break;
    }
    case 32:
        if (s.sampleFormat == SAMPLEFORMAT_IEEEFP) {
            const float f = float(v) / 65535.0f;
            std::memcpy(&row[index * 4], &f, 4);
        } else {
            std::memcpy(&row[index * 4], &v, 4);
        }
        break;
    default:
        break;
    }
}

} // namespace

// Builds a ramp from 0 to 65535 over `entries` steps, then shifts each value right by `index` so
// that each channel's curve differs. With 4 entries and index 1, j=3 gives 65535 >> 1 = 32767.
std::vector<std::uint16_t> transferCurve(int index, int entries)
{
    std::vector<std::uint16_t> curve(static_cast<std::size_t>(entries));
    // With a single entry the divisor is 1, not 0, so the curve is just {0}.
    const std::uint64_t last = std::uint64_t(entries > 1 ? entries - 1 : 1);
    for (int j = 0; j < entries; ++j)
        curve[std::size_t(j)] = std::uint16_t((std::uint64_t(j) * 65535u / last) >> index);
    return curve;
}

// Writes a TIFF with the tags in `s`, then writes pixel data in one of three ways: blank 16x16
// tiles, separate planes, or interleaved scanlines. Pixel values come from `s.value(x, y, k)`.
// Returns false if the file cannot be opened or any write reports an error.
bool writeTiff(const QString &path, const TiffLayout &s)
{
    // "b" and "l" select big- or little-endian byte order for the file.
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), s.bigEndian ? "wb" : "wl");
    if (!t)
        return false;
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, s.width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, s.height);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, s.samplesPerPixel);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, s.bitsPerSample);
    TIFFSetField(t, TIFFTAG_SAMPLEFORMAT, s.sampleFormat);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, s.photometric);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, s.planar ? PLANARCONFIG_SEPARATE : PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, s.compression);
    // A zero X resolution omits all three resolution tags. The no-tags case in `resolutionSources`
    // depends on this.
    if (s.xResolution > 0.0f) {
        TIFFSetField(t, TIFFTAG_XRESOLUTION, s.xResolution);
        TIFFSetField(t, TIFFTAG_YRESOLUTION, s.yResolution);
        TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, s.resolutionUnit);
    }
    if (s.extraSamples > 0) {
        std::vector<std::uint16_t> types(s.extraSamples, EXTRASAMPLE_UNSPECIFIED);
        TIFFSetField(t, TIFFTAG_EXTRASAMPLES, s.extraSamples, types.data());
    }
    std::vector<std::uint16_t> colormap;
    if (s.photometric == PHOTOMETRIC_PALETTE && s.bitsPerSample <= 8) {
        // A grey ramp; the reader keeps the indices.
        const int entries = 1 << s.bitsPerSample;
        colormap.resize(std::size_t(entries));
        for (int i = 0; i < entries; ++i)
            colormap[std::size_t(i)] = std::uint16_t(i * 65535 / (entries - 1));
        TIFFSetField(t, TIFFTAG_COLORMAP, colormap.data(), colormap.data(), colormap.data());
    }
    if (s.compression == COMPRESSION_JPEG) {
        TIFFSetField(t, TIFFTAG_JPEGQUALITY, 100);
        // With RGB colour mode, libtiff accepts RGB scanlines and converts them to YCbCr when it
        // compresses.
        if (s.photometric == PHOTOMETRIC_YCBCR)
            TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    }
    if (s.tiled) {
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
    } else {
        // A rowsPerStrip of 0 puts the whole image in one strip.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, s.rowsPerStrip ? s.rowsPerStrip : s.height);
    }
    if (!s.icc.isEmpty())
        TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(s.icc.size()), s.icc.constData());
    if (!s.iptc.isEmpty())
        TIFFSetField(t, TIFFTAG_RICHTIFFIPTC, std::uint32_t(s.iptc.size()), s.iptc.constData());
    // The curves live outside the if block so their buffers outlast the TIFFSetField call.
    std::vector<std::uint16_t> curves[3];
    if (s.transferCurves > 0) {
        for (int i = 0; i < 3; ++i)
            curves[i] = transferCurve(i, 1 << s.bitsPerSample);
        TIFFSetField(t, TIFFTAG_TRANSFERFUNCTION, curves[0].data(), curves[1].data(),
                     curves[2].data());
    }

    const std::uint64_t rowBytes =
        (std::uint64_t(s.width) * s.samplesPerPixel * s.bitsPerSample + 7) / 8;
    bool ok = true;
    if (s.tiled) {
        // Every tile is written all zero, so tiled files carry no per-pixel pattern from
        // `s.value`.
        const std::uint64_t tileRow = (16u * s.samplesPerPixel * s.bitsPerSample + 7) / 8;
        std::vector<unsigned char> tile(tileRow * 16);
        for (std::uint32_t ty = 0; ty < s.height && ok; ty += 16)
            for (std::uint32_t tx = 0; tx < s.width && ok; tx += 16)
                ok = TIFFWriteTile(t, tile.data(), tx, ty, 0, 0) >= 0;
    } else if (s.planar) {
        // One plane of rows per sample.
        TiffLayout one = s;
        one.samplesPerPixel = 1;
        std::vector<unsigned char> row((std::uint64_t(s.width) * s.bitsPerSample + 7) / 8);
        for (int k = 0; k < s.samplesPerPixel && ok; ++k)
            for (std::uint32_t y = 0; y < s.height && ok; ++y) {
                std::fill(row.begin(), row.end(), 0);
                for (std::uint32_t x = 0; x < s.width; ++x)
                    putSample(row, one, x, s.value(x, y, k));
                // The last argument names the plane that this scanline belongs to.
                ok = TIFFWriteScanline(t, row.data(), y, std::uint16_t(k)) >= 0;
            }
    } else {
        std::vector<unsigned char> row(rowBytes);
        for (std::uint32_t y = 0; y < s.height && ok; ++y) {
            std::fill(row.begin(), row.end(), 0);
            for (std::uint32_t x = 0; x < s.width; ++x)
                for (int k = 0; k < s.samplesPerPixel; ++k)
                    putSample(row, s, std::uint64_t(x) * s.samplesPerPixel + k, s.value(x, y, k));
            ok = TIFFWriteScanline(t, row.data(), y, 0) >= 0;
        }
    }
    TIFFClose(t);
    return ok;
}

// Writes a single-strip, uncompressed 16-bit DNG with one sample per pixel. The photometric tag
// and the 2x2 CFA tags depend on `kind`, and each pixel comes from `value(x, y)`.
bool writeDng(const QString &path, DngKind kind, std::uint32_t width, std::uint32_t height,
              const std::function<std::uint16_t(std::uint32_t, std::uint32_t)> &value)
{
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "wl");
    if (!t)
        return false;
    const bool cfa = kind == DngKind::CfaRggb;
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 16);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, cfa ? 32803 : 34892); // CFA : LinearRaw
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(t, TIFFTAG_MAKE, "Testmaker");
    TIFFSetField(t, TIFFTAG_MODEL, "Bench One");
    static const std::uint8_t version[4] = {1, 4, 0, 0};
    static const std::uint8_t backward[4] = {1, 1, 0, 0};
    TIFFSetField(t, TIFFTAG_DNGVERSION, version);
    TIFFSetField(t, TIFFTAG_DNGBACKWARDVERSION, backward);
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Testmaker Bench One");
    if (cfa) {
        std::uint16_t dim[2] = {2, 2};
        TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, dim);
        std::uint8_t pattern[4] = {0, 1, 1, 2};
        TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern);
    }
    // An identity colour matrix, so a reader applies no colour mixing.
    float matrix[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);
    std::uint32_t white = 65535;
    // A white level of 65535 is the full 16-bit range.
    TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);
    std::vector<std::uint16_t> row(width);
    bool ok = true;
    for (std::uint32_t y = 0; y < height && ok; ++y) {
        for (std::uint32_t x = 0; x < width; ++x)
            row[x] = value(x, y);
        ok = TIFFWriteScanline(t, row.data(), y, 0) >= 0;
    }
    TIFFClose(t);
    return ok;
}

// Returns an empty array when the file cannot be opened, which callers cannot tell apart from an
// empty file.
QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Succeeds only if every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Creates the cache folder if needed, then writes `entry` under the hex SHA-1 of `fileBytes`. The
// cache looks up entries by the content of the source file, not by its path.
bool writeRawCacheEntry(const QByteArray &fileBytes, const QByteArray &entry)
{
    const QString folder = kVR_Tarvel_RawConvCache::instance()->folderPath();
    return QDir().mkpath(folder) &&
           writeFile(folder + QLatin1Char('/') +
                         QString::fromLatin1(
                             QCryptographicHash::hash(fileBytes, QCryptographicHash::Sha1).toHex()),
                     entry);
}

namespace {

// TIFF files start with "MM" for big-endian or "II" for little-endian, and one byte is enough to
// tell them apart.
bool bigEndianFile(const QByteArray &file)
{
    return file.size() >= 2 && file[0] == 'M';
}

// Reads an unsigned value of 1 to 4 bytes in the file's own byte order. It does no bounds checks;
// callers check the size first.
std::uint32_t getU(const QByteArray &file, int offset, int bytes)
{
    const bool be = bigEndianFile(file);
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        const std::uint32_t b = static_cast<unsigned char>(file[offset + i]);
        v |= be ? b << (8 * (bytes - 1 - i)) : b << (8 * i);
    }
    return v;
}

// Writes `v` back in the file's own byte order, as the mirror of `getU`.
void putU(QByteArray &file, int offset, int bytes, std::uint32_t v)
{
    const bool be = bigEndianFile(file);
    for (int i = 0; i < bytes; ++i) {
        const int shift = be ? 8 * (bytes - 1 - i) : 8 * i;
        file[offset + i] = char((v >> shift) & 0xFF);
    }
}

} // namespace

// Scans only the first IFD, whose offset is at byte 4, for `tag`. It returns the offset of that
// entry's 4-byte value field, which is the entry's start plus 8, after tag, type and count. It
// returns -1 for a file shorter than a header, an IFD past the end, a truncated entry, or a
// missing tag.
int tiffEntryOffset(const QByteArray &file, std::uint16_t tag)
{
    if (file.size() < 8)
        return -1;
    const std::uint32_t ifd = getU(file, 4, 4);
    if (ifd + 2 > std::uint32_t(file.size()))
        return -1;
    const std::uint32_t count = getU(file, int(ifd), 2);
    for (std::uint32_t i = 0; i < count; ++i) {
        const int entry = int(ifd + 2 + 12 * i);
        if (entry + 12 > file.size())
            return -1;
        if (getU(file, entry, 2) == tag)
            return entry + 8;
    }
    return -1;
}

// Rewrites an existing entry's type, count and value in place, and returns false if the tag is
// absent.
bool patchTiffEntry(QByteArray &file, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                    std::uint32_t value)
{
    const int valueOffset = tiffEntryOffset(file, tag);
    if (valueOffset < 0)
        return false;
    const int entry = valueOffset - 8;
    putU(file, entry + 2, 2, type);
    putU(file, entry + 4, 4, count);
    // A single SHORT sits in the first two bytes of the value field, and the other two are
    // cleared.
    if (type == TIFF_SHORT && count == 1) {
        putU(file, valueOffset, 2, value);
        putU(file, valueOffset + 2, 2, 0);
    } else {
        putU(file, valueOffset, 4, value);
    }
    return true;
}

// Builds a marker segment: FF, code, a big-endian length that counts its own two bytes, then the
// payload. A 10-byte payload gets length 12.
QByteArray jpegSegment(unsigned char code, const QByteArray &payload)
{
    QByteArray s;
    const int length = payload.size() + 2;
    s.append(char(0xFF)).append(char(code));
    s.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
    s.append(payload);
    return s;
}

QByteArray iccChunkSegment(int sequence, int count, const QByteArray &chunk)
{
    // The size 12 keeps the NUL after "ICC_PROFILE" as part of the identifier.
    QByteArray payload("ICC_PROFILE", 12);
    payload.append(char(sequence)).append(char(count)).append(chunk);
    return jpegSegment(0xE2, payload);
}

// Splits a profile into 65000-byte chunks with sequence numbers starting at 1. A profile of 130001
// bytes gives three segments of 65000, 65000 and 1 bytes. An empty profile gives no segments.
QByteArray iccSegments(const QByteArray &profile)
{
    constexpr int chunk = 65000;
    const int count = (profile.size() + chunk - 1) / chunk;
    QByteArray segments;
    for (int i = 0; i < count; ++i)
        segments += iccChunkSegment(i + 1, count, profile.mid(i * chunk, chunk));
    return segments;
}

// Fills `size` bytes with a repeating pattern, then sets the big-endian size at offset 0 and
// `colorSpace` at offset 16. "acsp" goes at offset 36 only if the profile is at least 40 bytes
// long.
QByteArray fakeProfile(int size, const char colorSpace[4])
{
    QByteArray p(size, '\0');
    for (int i = 0; i < size; ++i)
        p[i] = char((i * 7 + 3) & 0xFF);
    p[0] = char((size >> 24) & 0xFF);
    p[1] = char((size >> 16) & 0xFF);
    p[2] = char((size >> 8) & 0xFF);
    p[3] = char(size & 0xFF);
    std::memcpy(p.data() + 16, colorSpace, 4);
    if (size >= 40)
        std::memcpy(p.data() + 36, "acsp", 4);
    return p;
}

namespace {

// Where the first segment after the start of image ends.
int firstSegmentEnd(const QByteArray &jpeg)
{
    // The first segment starts at offset 2, and its length at bytes 4-5 includes the length field
    // itself. A length of 16 therefore ends the segment at offset 20.
    return 4 + ((static_cast<unsigned char>(jpeg[4]) << 8) | static_cast<unsigned char>(jpeg[5]));
}

// Orientation 6 (turned a quarter clockwise) in a big-endian Exif block.
QByteArray exifOrientationPayload()
{
    static const unsigned char tiff[] = {'M', 'M', 0, 42, 0, 0, 0, 8,           // header
                                         0, 1,                                  // one entry
                                         0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, // orientation
                                         0, 0, 0, 0};                           // no next IFD
    return QByteArray("Exif\0\0", 6) + QByteArray(reinterpret_cast<const char *>(tiff), sizeof tiff);
}

} // namespace

// Saves an 8x8 solid-colour image as a JPEG through Qt, then inserts `segments` after its first
// segment. Returns empty if encoding fails.
QByteArray jpegWith(const QByteArray &segments, bool exifFirst)
{
    QImage image(8, 8, QImage::Format_RGB32);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            image.setPixel(x, y, qRgb(200, 100, 50));
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "JPG", 95) || jpeg.size() < 6)
        return QByteArray();
    // Qt writes the JFIF segment first.
    if (exifFirst)
        jpeg = jpeg.left(2) +
               jpegSegment(0xE1, QByteArray("Exif\0\0II*\0\x08\0\0\0\0\0\0\0\0\0", 20)) +
               jpeg.mid(firstSegmentEnd(jpeg));
    return jpegInserting(jpeg, segments);
}

// Inserts `segments` right after SOI at offset 2 when `afterStart` is set, and otherwise after the
// first segment.
QByteArray jpegInserting(const QByteArray &jpeg, const QByteArray &segments, bool afterStart)
{
    if (jpeg.size() < 6)
        return QByteArray();
    const int at = afterStart ? 2 : firstSegmentEnd(jpeg);
    QByteArray out = jpeg;
    out.insert(at, segments);
    return out;
}

// Builds an Exif payload whose TIFF block holds one IFD with X and Y resolution rationals and, if
// `unit` is nonzero, a resolution unit SHORT. Byte order follows `bigEndian`.
QByteArray exifResolutionPayload(const ExifResolution &r)
{
    QByteArray tiff;
    auto put16 = [&](std::uint32_t v) {
        if (r.bigEndian)
            tiff += char(v >> 8), tiff += char(v & 0xFF);
        else
            tiff += char(v & 0xFF), tiff += char(v >> 8);
    };
    auto put32 = [&](std::uint32_t v) {
        if (r.bigEndian) {
            put16(v >> 16);
            put16(v & 0xFFFF);
        } else {
            put16(v & 0xFFFF);
            put16(v >> 16);
        }
    };
    tiff += r.bigEndian ? "MM" : "II";
    put16(42);
    put32(8);
    const int entries = 2 + (r.unit ? 1 : 0);
    put16(std::uint32_t(entries));
    // The two rationals follow the directory (its entries and next-IFD link).
    const std::uint32_t values = 8 + 2 + 12 * std::uint32_t(entries) + 4;
    put16(0x011A); put16(5); put32(1); put32(values);
    put16(0x011B); put16(5); put32(1); put32(values + 8);
    if (r.unit) {
        put16(0x0128); put16(3); put32(1); put16(r.unit); put16(0);
    }
    // A zero next-IFD link ends the chain before the rational values.
    put32(0);
    put32(r.xNumerator); put32(r.xDenominator);
    put32(r.yNumerator); put32(r.yDenominator);
    return QByteArray("Exif\0\0", 6) + tiff;
}

// Like `jpegWith` with `exifFirst`, but uses the caller's Exif payload in place of the minimal
// one.
QByteArray jpegWithExifFirst(const QByteArray &exifPayload)
{
    const QByteArray jpeg = jpegWith(QByteArray());
    if (jpeg.size() < 6)
        return QByteArray();
    return jpeg.left(2) + jpegSegment(0xE1, exifPayload) + jpeg.mid(firstSegmentEnd(jpeg));
}

namespace {

// Wraps data as a PNG chunk: a big-endian length of the data alone, then the type and data, then a
// CRC-32 over type and data.
QByteArray pngChunk(const char type[4], const QByteArray &data)
{
    QByteArray chunk;
    const std::uint32_t n = std::uint32_t(data.size());
    chunk += char(n >> 24);
    chunk += char((n >> 16) & 0xFF);
    chunk += char((n >> 8) & 0xFF);
    chunk += char(n & 0xFF);
    const QByteArray body = QByteArray(type, 4) + data;
    chunk += body;
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()));
    chunk += char((crc >> 24) & 0xFF);
    chunk += char((crc >> 16) & 0xFF);
    chunk += char((crc >> 8) & 0xFF);
    chunk += char(crc & 0xFF);
    return chunk;
}

QByteArray bigEndian32Bytes(std::uint32_t v)
{
    QByteArray b(4, '\0');
    b[0] = char(v >> 24);
    b[1] = char((v >> 16) & 0xFF);
    b[2] = char((v >> 8) & 0xFF);
    b[3] = char(v & 0xFF);
    return b;
}

} // namespace

// Uses zlib level 9 in a buffer sized by `compressBound`, then trims it to the real size. Returns
// empty on failure.
QByteArray deflated(const QByteArray &data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(int(size), '\0');
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                  reinterpret_cast<const Bytef *>(data.constData()), uLong(data.size()), 9) != Z_OK)
        return QByteArray();
    out.resize(int(size));
    return out;
}

// Writes an 8-bit truecolour PNG. The three zero header bytes select deflate, the basic filter
// method and no interlace. Optional sRGB, iCCP and pHYs chunks come before IDAT, as PNG requires.
QByteArray encodePng(const PngSpec &spec)
{
    QByteArray header = bigEndian32Bytes(std::uint32_t(spec.width)) +
                        bigEndian32Bytes(std::uint32_t(spec.height));
    header += char(8); // bits
    header += char(2); // truecolour
    header += QByteArray(3, '\0');
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    png += pngChunk("IHDR", header);
    if (spec.srgb)
        png += pngChunk("sRGB", QByteArray(1, '\0'));
    if (!spec.iccProfile.isEmpty())
        png += pngChunk("iCCP", QByteArray("embedded\0\0", 10) + deflated(spec.iccProfile));
    // A negative `physUnit` leaves out pHYs entirely. 0 writes an aspect-only chunk and 1 writes
    // pixels per metre.
    if (spec.physUnit >= 0)
        png += pngChunk("pHYs", bigEndian32Bytes(spec.physX) + bigEndian32Bytes(spec.physY) +
                                    QByteArray(1, char(spec.physUnit)));
    QByteArray raw;
    for (int y = 0; y < spec.height; ++y) {
        // Each scanline starts with filter type 0, so the raw samples follow unchanged.
        raw += char(0); // no filter
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < 3; ++c)
                raw += char(spec.sample(x, y, c));
    }
    png += pngChunk("IDAT", deflated(raw));
    png += pngChunk("IEND", QByteArray());
    return png;
}

// Writes an uncompressed 24-bit BMP. The positive height makes rows bottom-up, and each row is
// padded to a multiple of 4 bytes. For width 8, a row is 24 bytes and the file is 14+40+24*8 = 246
// bytes.
QByteArray encodeBmp(int width, int height, std::int32_t pixelsPerMetreX,
                     std::int32_t pixelsPerMetreY)
{
    const int rowBytes = (width * 3 + 3) / 4 * 4;
    QByteArray bmp;
    auto put16 = [&](std::uint32_t v) { bmp += char(v & 0xFF); bmp += char((v >> 8) & 0xFF); };
    auto put32 = [&](std::uint32_t v) { put16(v & 0xFFFF); put16(v >> 16); };
    bmp += "BM";
    put32(std::uint32_t(14 + 40 + rowBytes * height));
    put32(0);
    put32(14 + 40);
    put32(40);
    put32(std::uint32_t(width));
    put32(std::uint32_t(height));
    put16(1);
    put16(24);
    put32(0); // no compression
    put32(std::uint32_t(rowBytes * height));
    put32(std::uint32_t(pixelsPerMetreX));
    put32(std::uint32_t(pixelsPerMetreY));
    put32(0);
    put32(0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Bytes go in blue, green, red order, and the x and y offsets make each pixel's colour
            // depend on its position.
            bmp += char(30 + x);  // blue
            bmp += char(120 + y); // green
            bmp += char(200);     // red
        }
        bmp += QByteArray(rowBytes - width * 3, '\0');
    }
    return bmp;
}

// Overwrites the density fields of the JFIF APP0 segment that Qt writes first. It returns empty if
// the layout is not SOI followed by that segment.
QByteArray jpegWithDensity(std::uint8_t unit, std::uint16_t x, std::uint16_t y)
{
    QByteArray jpeg = jpegWith(QByteArray());
    // SOI, then APP0: length, "JFIF\0", version, unit, X and Y density.
    if (jpeg.size() < 18 || jpeg.mid(2, 2) != QByteArray("\xFF\xE0", 2) ||
        jpeg.mid(6, 5) != QByteArray("JFIF\0", 5))
        return QByteArray();
    jpeg[13] = char(unit);
    jpeg[14] = char(x >> 8);
    jpeg[15] = char(x & 0xFF);
    jpeg[16] = char(y >> 8);
    jpeg[17] = char(y & 0xFF);
    return jpeg;
}

// Each entry names a file, a writer for that path, and the expected horizontal and vertical
// resolution in dots per inch, with 0 meaning none. Centimetre values multiply by 2.54, so 118
// becomes 299.72, and per-metre values by 0.0254.
std::vector<ResolutionSource> resolutionSources()
{
    const auto jpeg = [](std::uint8_t unit, std::uint16_t x, std::uint16_t y) {
        return [=](const QString &path) {
            const QByteArray bytes = jpegWithDensity(unit, x, y);
            return !bytes.isEmpty() && writeFile(path, bytes);
        };
    };
    const auto tiff = [](float x, float y, std::uint16_t unit) {
        return [=](const QString &path) {
            TiffLayout l;
            l.width = 8;
            l.height = 8;
            l.xResolution = x;
            l.yResolution = y;
            l.resolutionUnit = unit;
            return writeTiff(path, l);
        };
    };
    const auto png = [](std::uint32_t x, std::uint32_t y, int unit) {
        return [=](const QString &path) {
            PngSpec spec;
            spec.physX = x;
            spec.physY = y;
            spec.physUnit = unit;
            return writeFile(path, encodePng(spec));
        };
    };
    const auto bmp = [](std::int32_t x, std::int32_t y) {
        return [=](const QString &path) { return writeFile(path, encodeBmp(8, 8, x, y)); };
    };
    const auto exif = [](const ExifResolution &r) {
        return [=](const QString &path) {
            const QByteArray bytes = jpegWithExifFirst(exifResolutionPayload(r));
            return !bytes.isEmpty() && writeFile(path, bytes);
        };
    };
    return {
        {"jfif-inch.jpg", jpeg(1, 300, 150), 300.0, 150.0},
        {"jfif-centimetre.jpg", jpeg(2, 118, 59), 299.72, 149.86},
        // A density without a unit is the pixels' aspect ratio.
        {"jfif-aspect-1-1.jpg", jpeg(0, 1, 1), 0.0, 0.0},
        {"jfif-aspect-2-3.jpg", jpeg(0, 2, 3), 0.0, 0.0},
        {"jfif-aspect-300-300.jpg", jpeg(0, 300, 300), 0.0, 0.0},
        {"jfif-inch-no-vertical.jpg", jpeg(1, 300, 0), 0.0, 0.0},
        {"tiff-inch.tif", tiff(300.0f, 150.0f, RESUNIT_INCH), 300.0, 150.0},
        {"tiff-centimetre.tif", tiff(118.0f, 59.0f, RESUNIT_CENTIMETER), 299.72, 149.86},
        {"tiff-no-unit.tif", tiff(300.0f, 300.0f, RESUNIT_NONE), 0.0, 0.0},
        {"tiff-no-tags.tif", tiff(0.0f, 0.0f, RESUNIT_INCH), 0.0, 0.0},
        // PNG's pHYs counts in metres; without it, or without its unit, a
        // PNG states none.
        {"png-phys-metre.png", png(11811, 5906, 1), 11811 * 0.0254, 5906 * 0.0254},
        {"png-phys-aspect.png", png(1, 1, 0), 0.0, 0.0},
        {"png-no-phys.png", png(0, 0, -1), 0.0, 0.0},
        // A BMP counts in pixels per metre, 0 for none.
        {"bmp-metre.bmp", bmp(11811, 11811), 11811 * 0.0254, 11811 * 0.0254},
        {"bmp-zero.bmp", bmp(0, 0), 0.0, 0.0},
        // Without a JFIF density, cameras' Exif resolution counts.
        {"exif-only-inch.jpg", exif({300, 1, 300, 1, 2, true}), 300.0, 300.0},
        {"exif-only-centimetre.jpg", exif({236, 2, 59, 1, 3, false}), 299.72, 149.86},
        {"exif-only-without-unit-tag.jpg", exif({720, 2, 720, 2, 0, false}), 360.0, 360.0},
        {"exif-only-unit-none.jpg", exif({300, 1, 300, 1, 1, true}), 0.0, 0.0},
        {"jfif-aspect-and-exif.jpg",
         [](const QString &path) {
             const QByteArray bytes =
                 jpegInserting(jpegWithDensity(0, 1, 1),
                               jpegSegment(0xE1, exifResolutionPayload({240, 1, 240, 1, 2, true})));
             return !bytes.isEmpty() && writeFile(path, bytes);
         },
         240.0, 240.0},
    };
}

// Encodes a JPEG in memory with libjpeg. The colour space, sampling, progression, coding, restart
// interval and density all come from `spec`. Pixels come from `spec.sample` if it is set,
// otherwise from flat per-channel values, otherwise from a smooth gradient with added noise.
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
    // `in_color_space` must be set before `jpeg_set_defaults`, which reads it.
    info.in_color_space = spec.components == 1 ? JCS_GRAYSCALE
                          : spec.components == 4 ? JCS_CMYK
                                                 : JCS_RGB;
    jpeg_set_defaults(&info);
    if (spec.rgbColorSpace && spec.components == 3)
        jpeg_set_colorspace(&info, JCS_RGB);
    if (spec.components == 4) {
        // `jpeg_set_colorspace` sets its own Adobe marker choice, so the spec's choice has to be
        // assigned after it.
        jpeg_set_colorspace(&info, spec.ycck ? JCS_YCCK : JCS_CMYK);
        info.write_Adobe_marker = spec.adobeSegment ? TRUE : FALSE;
    }
    // TRUE forces baseline quantisation tables.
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
    // The flag assignments must stay after the colour space setup above, or that setup would turn
    // the Adobe marker back on.
    if (spec.exifOrientation) {
        // The Exif segment comes first (for CMYK without the Adobe segment).
        info.write_JFIF_header = FALSE;
        info.write_Adobe_marker = FALSE;
    }
    jpeg_start_compress(&info, TRUE);
    if (spec.exifOrientation) {
        const QByteArray exif = exifOrientationPayload();
        // The APP1 segment has to be written after `jpeg_start_compress` and before any scanline.
        jpeg_write_marker(&info, JPEG_APP0 + 1, reinterpret_cast<const JOCTET *>(exif.constData()),
                          unsigned(exif.size()));
    }
    std::vector<unsigned char> row(std::size_t(spec.width) * std::size_t(spec.components));
    // A fixed seed makes the noise, and so the output bytes, repeat from run to run. `seed >> 27`
    // adds 0 to 31 to the gradient.
    unsigned seed = 99u;
    while (info.next_scanline < info.image_height) {
        const int y = int(info.next_scanline);
        for (int x = 0; x < spec.width; ++x)
            for (int c = 0; c < spec.components; ++c) {
                seed = seed * 1664525u + 1013904223u;
                const int smooth = (x * (3 + c) + y * (5 - c) + 40 * c) % 256;
                row[std::size_t(x) * spec.components + c] =
                    spec.sample ? spec.sample(x, y, c)
                    : spec.flat ? static_cast<unsigned char>(60 + 50 * c)
                                : static_cast<unsigned char>((smooth + int(seed >> 27)) & 0xFF);
            }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    // `jpeg_mem_dest` allocated this buffer, so it is released with `std::free` once copied.
    const QByteArray bytes(reinterpret_cast<const char *>(out), int(outSize));
    std::free(out);
    return bytes;
}

// Encodes a 32x24 JPEG, inserts a 20000-byte fake ICC chunk right after SOI, and keeps only the
// first `percent` of the bytes. The 64-bit product keeps the multiply from overflowing.
QByteArray jpegCutInItsProfile(int percent)
{
    JpegSpec spec;
    spec.width = 32;
    spec.height = 24;
    const QByteArray whole =
        jpegInserting(encodeJpeg(spec), iccChunkSegment(1, 1, fakeProfile(20000, "RGB ")), true);
    return whole.left(int(qint64(whole.size()) * percent / 100));
}

// Rewrites the height and width in the first frame header found. From the marker, the bytes are
// marker (2), length (2), precision (1), height (2) and width (2). Returns empty if no frame
// header is found.
QByteArray jpegClaiming(QByteArray jpeg, std::uint16_t width, std::uint16_t height)
{
    // `i + 9 < size` keeps the write to `i + 8` in range.
    for (int i = 2; i + 9 < jpeg.size(); ++i) {
        const auto marker = std::uint8_t(jpeg[i + 1]);
        // Every frame header: C0 to CF but C4 (Huffman tables), C8 and CC
        // (arithmetic conditioning).
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 &&
                           marker != 0xC8 && marker != 0xCC;
        if (std::uint8_t(jpeg[i]) == 0xFF && frame) {
            jpeg[i + 5] = char(height >> 8);
            jpeg[i + 6] = char(height & 0xFF);
            jpeg[i + 7] = char(width >> 8);
            jpeg[i + 8] = char(width & 0xFF);
            return jpeg;
        }
    }
    return QByteArray();
}

// Finds the first start-of-scan marker and skips the marker and its length-counted header. A
// header length of 12 puts the entropy data at sos+14. Returns -1 if there is no marker or no room
// for its length field.
int jpegScanDataStart(const QByteArray &jpeg)
{
    const int sos = jpeg.indexOf(QByteArray("\xFF\xDA", 2));
    if (sos < 0 || sos + 4 > jpeg.size())
        return -1;
    const int length = (uchar(jpeg[sos + 2]) << 8) | uchar(jpeg[sos + 3]);
    return sos + 2 + length;
}

} // namespace fixtures
