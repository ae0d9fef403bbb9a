#include "ImageTiffReader.h"

#include "Image.h"
#include "ImageJpegCheck.h"
#include "PixelBudget.h"
#include "ShortPathName.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "engine/kVR_ColorRegularFile.h"

#include <QDebug>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <unistd.h>
#include <utility>

#include <jpeglib.h>

#include <sys/stat.h>

namespace {

struct TiffCloser
{
    void operator()(TIFF *tif) const
    {
        if (tif)
            TIFFClose(tif);
    }
};

// What the reader makes of the directory.
struct Layout
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 1;
    std::uint16_t samplesPerPixel = 1;
    std::uint16_t sampleFormat = SAMPLEFORMAT_UINT;
    std::uint16_t photometric = 0;
    std::uint64_t rowSize = 0;

    bool spectral = false;
    bool rgbWithExtraSamples = false;
    bool reducedSeparated = false;
    bool separatedWithSpots = false;
    bool sampleBySample = false;
    std::uint16_t bufferBits = 8;
    std::uint16_t bufferChannels = 0;
};

std::uint64_t readUnsigned(const unsigned char *p, int bytes, bool bigEndian)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i) {
        const int shift = bigEndian ? 8 * (bytes - 1 - i) : 8 * i;
        v |= std::uint64_t(p[i]) << shift;
    }
    return v;
}

// The field type under which the current directory stores tag (0 when the
// entry cannot be found). libtiff does not tell how a tag was stored.
int storedTagType(TIFF *tif, std::uint32_t tag)
{
    thandle_t handle = TIFFClientdata(tif);
    TIFFReadWriteProc readProc = TIFFGetReadProc(tif);
    TIFFSeekProc seekProc = TIFFGetSeekProc(tif);
    if (!readProc || !seekProc)
        return 0;
    const bool bigTiff = TIFFIsBigTIFF(tif) != 0;
    const bool bigEndian = TIFFIsBigEndian(tif) != 0;
    const toff_t offset = TIFFCurrentDirOffset(tif);
    if (seekProc(handle, offset, SEEK_SET) != offset)
        return 0;

    const int countBytes = bigTiff ? 8 : 2;
    const int entryBytes = bigTiff ? 20 : 12;
    unsigned char buffer[20];
    if (readProc(handle, buffer, countBytes) != countBytes)
        return 0;
    const std::uint64_t entries = readUnsigned(buffer, countBytes, bigEndian);
    if (entries > 65535)
        return 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        if (readProc(handle, buffer, entryBytes) != entryBytes)
            return 0;
        if (readUnsigned(buffer, 2, bigEndian) == tag)
            return int(readUnsigned(buffer + 2, 2, bigEndian));
    }
    return 0;
}

bool readLayout(TIFF *tif, Layout &l)
{
    std::uint16_t planar = PLANARCONFIG_CONTIG;
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bitsPerSample);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samplesPerPixel);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &l.sampleFormat);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);

    if (planar != PLANARCONFIG_CONTIG) {
        qDebug("readTiffImage(): the channels are stored in separate planes; only images "
               "whose channels are stored together are read");
        return false;
    }
    if (TIFFIsTiled(tif)) {
        qDebug("readTiffImage(): the image is stored in tiles; only images stored in strips "
               "are read");
        return false;
    }
    if (l.width == 0 || l.height == 0 || l.samplesPerPixel == 0) {
        qDebug("readTiffImage(): empty image");
        return false;
    }
    switch (l.bitsPerSample) {
    case 1:
    case 2:
    case 4:
    case 8:
    case 16:
    case 32:
        break;
    default:
        qDebug("readTiffImage(): %d bits per sample are not read", int(l.bitsPerSample));
        return false;
    }
    if (l.sampleFormat == SAMPLEFORMAT_IEEEFP && l.bitsPerSample != 32) {
        qDebug("readTiffImage(): only 32-bit floating-point samples are read");
        return false;
    }
    if (l.bitsPerSample == 32 && l.sampleFormat != SAMPLEFORMAT_IEEEFP &&
        l.sampleFormat != SAMPLEFORMAT_UINT) {
        qDebug("readTiffImage(): 32-bit samples of sample format %d are not read",
               int(l.sampleFormat));
        return false;
    }

    if (l.photometric == PHOTOMETRIC_YCBCR) {
        if (compression == COMPRESSION_JPEG) {
            // libtiff decodes the JPEG strips and hands out RGB.
            TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            l.photometric = PHOTOMETRIC_RGB;
        } else {
            std::uint16_t h = 1, v = 1;
            TIFFGetFieldDefaulted(tif, TIFFTAG_YCBCRSUBSAMPLING, &h, &v);
            if (h != 1 || v != 1) {
                qDebug("readTiffImage(): subsampled YCbCr is not read");
                return false;
            }
        }
    }

    l.rowSize = (std::uint64_t(l.samplesPerPixel) * l.bitsPerSample * l.width + 7) / 8;
    if (l.rowSize != TIFFScanlineSize64(tif)) {
        qDebug("readTiffImage(): unexpected row layout");
        return false;
    }

    const std::uint16_t spp = l.samplesPerPixel;
    l.spectral = spp > 30;
    l.rgbWithExtraSamples = l.photometric == PHOTOMETRIC_RGB && spp >= 4 && spp <= 30;
    l.reducedSeparated = !l.rgbWithExtraSamples && l.photometric == PHOTOMETRIC_SEPARATED &&
                         l.bitsPerSample >= 9 && l.bitsPerSample <= 16;
    l.separatedWithSpots = l.photometric == PHOTOMETRIC_SEPARATED && spp > 4;
    l.sampleBySample =
        l.spectral || l.rgbWithExtraSamples || l.separatedWithSpots || l.reducedSeparated;

    if (l.sampleBySample && l.bitsPerSample < 8) {
        qDebug("readTiffImage(): samples of this width are not converted");
        return false;
    }

    if (l.spectral)
        l.bufferBits = 32;
    else if (l.reducedSeparated || l.bitsPerSample <= 8)
        l.bufferBits = 8;
    else if (l.bitsPerSample <= 16)
        l.bufferBits = 16;
    else
        l.bufferBits = 32;
    l.bufferChannels = l.rgbWithExtraSamples ? 3 : spp;
    return true;
}

// A 32-bit unsigned integer sample in the float range 0 to 1.
float unsignedToFloat(std::uint32_t v)
{
    return float(double(v) / 4294967295.0);
}

// 32-bit unsigned integer samples into the float buffer row.
void convertUnsignedRow(const Layout &l, const unsigned char *source, float *out)
{
    const std::uint64_t count = std::uint64_t(l.width) * l.samplesPerPixel;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::uint32_t v;
        std::memcpy(&v, source + 4 * i, 4);
        out[i] = unsignedToFloat(v);
    }
}

// Samples of 1, 2 or 4 bits, packed from the high bits of each byte on and
// each row starting on a byte, unpacked to one byte each. Palette indices
// keep their values; bilevel and grey images read as 0 black to 255 white
// whichever way the photometric interpretation counts (the grey sample only:
// extra samples such as alpha keep their count); other samples are scaled
// to 0 to 255.
void unpackRow(const Layout &l, const unsigned char *source, std::uint8_t *out)
{
    const unsigned bits = l.bitsPerSample;
    const unsigned maximum = (1u << bits) - 1u;
    const std::uint16_t spp = l.samplesPerPixel;
    const bool palette = l.photometric == PHOTOMETRIC_PALETTE;
    const bool whiteIsZero = l.photometric == PHOTOMETRIC_MINISWHITE;
    // What each of the at most 16 values reads as: in the first sample of a
    // pixel, and in the others.
    std::uint8_t first[16];
    std::uint8_t other[16];
    for (unsigned v = 0; v <= maximum; ++v) {
        other[v] = std::uint8_t(palette ? v : v * 255u / maximum);
        first[v] = std::uint8_t(palette ? v : (whiteIsZero ? maximum - v : v) * 255u / maximum);
    }
    int shift = 8 - int(bits);
    for (std::uint32_t x = 0; x < l.width; ++x) {
        for (std::uint16_t k = 0; k < spp; ++k) {
            const unsigned v = (unsigned(*source) >> shift) & maximum;
            *out++ = k == 0 ? first[v] : other[v];
            shift -= int(bits);
            if (shift < 0) {
                shift += 8;
                ++source;
            }
        }
    }
}

void transferSamples(const Layout &l, const unsigned char *source, RawImage &pixels,
                     std::uint32_t y)
{
    const std::uint16_t spp = l.samplesPerPixel;
    const std::uint16_t outChannels = l.bufferChannels;
    if (l.bitsPerSample == 32) {
        float *out = pixels.row32(y);
        for (std::uint32_t x = 0; x < l.width; ++x) {
            const unsigned char *in = source + std::uint64_t(x) * spp * 4;
            if (l.sampleFormat == SAMPLEFORMAT_IEEEFP) {
                std::memcpy(out + std::uint64_t(x) * outChannels, in, std::size_t(outChannels) * 4);
                continue;
            }
            for (std::uint16_t k = 0; k < outChannels; ++k) {
                std::uint32_t v;
                std::memcpy(&v, in + 4 * k, 4);
                out[std::uint64_t(x) * outChannels + k] = unsignedToFloat(v);
            }
        }
        return;
    }
    if (l.bitsPerSample == 8) {
        for (std::uint32_t x = 0; x < l.width; ++x) {
            const unsigned char *in = source + std::uint64_t(x) * spp;
            for (std::uint16_t k = 0; k < outChannels; ++k) {
                const unsigned char v = in[k];
                if (l.spectral)
                    pixels.setSample32(x, y, k, v / 255.0f);
                else if (l.separatedWithSpots && k > 3)
                    pixels.setSample8(x, y, k, std::uint8_t(255 - v));
                else
                    pixels.setSample8(x, y, k, v);
            }
        }
        return;
    }
    // 16-bit samples, in host order after libtiff's decoding.
    for (std::uint32_t x = 0; x < l.width; ++x) {
        const unsigned char *in = source + std::uint64_t(x) * spp * 2;
        for (std::uint16_t k = 0; k < outChannels; ++k) {
            std::uint16_t v;
            std::memcpy(&v, in + 2 * k, 2);
            if (l.spectral) {
                pixels.setSample32(x, y, k, v / 65535.0f);
            } else if (l.reducedSeparated) {
                const std::uint8_t high = std::uint8_t(v >> 8);
                pixels.setSample8(x, y, k, k < 4 ? high : std::uint8_t(255 - high));
            } else {
                pixels.setSample16(x, y, k, v);
            }
        }
    }
}

// Grey counted from white (MinIsWhite) to the buffer's count from black, as
// samples of fewer than 8 bits are unpacked: the first sample of each pixel
// of 8 or 16 bits, or of 32-bit integers held as floats from 0 to 1; extra
// samples (alpha) stay. Floating-point samples, which state no white, stay
// as they are.
void countGreyFromBlack(const Layout &l, RawImage &pixels, std::uint32_t y)
{
    const std::uint16_t channels = pixels.channels();
    const std::uint32_t width = pixels.width();
    if (pixels.sampleType() == 1) {
        std::uint8_t *row = pixels.row8(y);
        for (std::uint32_t x = 0; x < width; ++x)
            row[std::uint64_t(x) * channels] = std::uint8_t(255 - row[std::uint64_t(x) * channels]);
    } else if (pixels.sampleType() == 2) {
        std::uint16_t *row = pixels.row16(y);
        for (std::uint32_t x = 0; x < width; ++x)
            row[std::uint64_t(x) * channels] = std::uint16_t(65535 - row[std::uint64_t(x) * channels]);
    } else if (l.sampleFormat == SAMPLEFORMAT_UINT) {
        float *row = pixels.row32(y);
        for (std::uint32_t x = 0; x < width; ++x)
            row[std::uint64_t(x) * channels] = 1.0f - row[std::uint64_t(x) * channels];
    }
}

// TIFF CIELab (L* unsigned, a* and b* signed) to the engine's Lab encoding:
// 8-bit a*, b* + 128; 16-bit through the engine's one 16-bit Lab encoding.
// Other depths stay as they are.
void convertCieLabRow(RawImage &pixels, std::uint32_t y)
{
    const std::uint16_t channels = pixels.channels();
    if (channels < 3)
        return;
    const std::uint32_t width = pixels.width();
    if (pixels.sampleType() == 1) {
        std::uint8_t *row = pixels.row8(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint8_t *p = row + std::uint64_t(x) * channels;
            p[1] = std::uint8_t(p[1] + 128);
            p[2] = std::uint8_t(p[2] + 128);
        }
    } else if (pixels.sampleType() == 2) {
        std::uint16_t *row = pixels.row16(y);
        for (std::uint32_t x = 0; x < width; ++x) {
            std::uint16_t *p = row + std::uint64_t(x) * channels;
            kVR_ColorimetryIF::LabColor lab;
            lab.L = p[0] * 100.0 / 65535.0;
            lab.a = std::int16_t(p[1]) / 256.0;
            lab.b = std::int16_t(p[2]) / 256.0;
            kVR_Color_encodeLab16(lab, p);
        }
    }
}

// TIFF ICCLab 16-bit (the ICC version-2 Lab encoding: L* x 65280 / 100,
// a* and b* x 256 + 32768) to the engine's Lab encoding. 8-bit ICCLab is
// the engine's own.
void convertIccLabRow(RawImage &pixels, std::uint32_t y)
{
    const std::uint16_t channels = pixels.channels();
    if (channels < 3 || pixels.sampleType() != 2)
        return;
    const std::uint32_t width = pixels.width();
    std::uint16_t *row = pixels.row16(y);
    for (std::uint32_t x = 0; x < width; ++x) {
        std::uint16_t *p = row + std::uint64_t(x) * channels;
        kVR_ColorimetryIF::LabColor lab;
        lab.L = p[0] * 100.0 / 65280.0;
        lab.a = p[1] / 256.0 - 128.0;
        lab.b = p[2] / 256.0 - 128.0;
        kVR_Color_encodeLab16(lab, p);
    }
}

void readMetadata(TIFF *tif, const Layout &l, Image &image)
{
    // Resolution in dots per inch; a file without a unit states none.
    float xRes = 0.0f;
    float yRes = 0.0f;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xRes) &&
        TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yRes) && std::isfinite(xRes) &&
        std::isfinite(yRes) && xRes > 0.0f && yRes > 0.0f &&
        (unit == RESUNIT_INCH || unit == RESUNIT_CENTIMETER)) {
        const double perInch = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
        image.xResolution = xRes * perInch;
        image.yResolution = yRes * perInch;
    }

    std::uint32_t count = 0;
    void *data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_ICCPROFILE, &count, &data) && data && count > 0 &&
        count <= std::uint32_t(std::numeric_limits<int>::max()))
        image.iccProfile = QByteArray(static_cast<const char *>(data), int(count));

    // libtiff keeps 2^BitsPerSample entries per curve.
    if (l.bitsPerSample <= 16) {
        std::uint16_t *curves[3] = {nullptr, nullptr, nullptr};
        if (TIFFGetField(tif, TIFFTAG_TRANSFERFUNCTION, &curves[0], &curves[1], &curves[2]))
            image.transferFunction =
                TransferFunction(1 << l.bitsPerSample, curves[0], curves[1], curves[2]);
    }

    // libtiff hands out the IPTC block with its count in bytes. A block that
    // the file stores as LONG has had its words swapped into host order; they
    // are swapped back so that the block holds the bytes as they lie in the
    // file.
    count = 0;
    data = nullptr;
    if (TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &count, &data) && data && count > 0 &&
        count <= std::uint32_t(std::numeric_limits<int>::max())) {
        QByteArray iptc(static_cast<const char *>(data), int(count));
        if (TIFFIsByteSwapped(tif) && storedTagType(tif, TIFFTAG_RICHTIFFIPTC) == TIFF_LONG) {
            char *bytes = iptc.data();
            for (int i = 0; i + 4 <= iptc.size(); i += 4) {
                std::swap(bytes[i], bytes[i + 3]);
                std::swap(bytes[i + 1], bytes[i + 2]);
            }
        }
        image.iptcData = iptc;
    }
}

// Set when libtiff refused an allocation beyond the limit its handle was
// opened with (see openTiffFile), on the thread that reads it.
thread_local bool allocationRefused = false;
// Whether libtiff still stands on the last allocation it refused: it warns
// where it goes on without what it was refused (a tag it ignores).
thread_local bool refusalStands = false;
// Set when libtiff could not read the strips' or tiles' offsets or byte
// counts of a directory, which it cannot open without, for an allocation it
// was refused.
thread_local bool strileArraysRefused = false;

int noteRefusedAllocation(TIFF *, void *, const char *module, const char *, va_list)
{
    if (module && (std::strcmp(module, "_TIFFmallocExt") == 0 ||
                   std::strcmp(module, "_TIFFcallocExt") == 0 ||
                   std::strcmp(module, "_TIFFreallocExt") == 0)) {
        allocationRefused = true;
        refusalStands = true;
    } else if (refusalStands && module && std::strcmp(module, "TIFFFetchStripThing") == 0) {
        strileArraysRefused = true;
    }
    return 0; // the message goes on to libtiff's own handler
}

int notePassedOver(TIFF *, void *, const char *, const char *, va_list)
{
    refusalStands = false;
    return 0; // the message goes on to libtiff's own handler
}

struct JpegHeaderError
{
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

[[noreturn]] void jpegHeaderFailed(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegHeaderError *>(info->err)->jump, 1);
}

void jpegHeaderQuiet(j_common_ptr) {}

// Hands libjpeg the bytes of a strip's JPEG data from the file, a small piece
// at a time, from `next` up to `end` (offsets in the file), and passes over
// what it skips (the application and comment segments, of any size) without
// reading it: reading the header costs the bytes of its markers, not of the
// strip. Where the data end (or the file ends before them) libjpeg is given
// the end of an image, as it is from memory.
struct StripSource
{
    jpeg_source_mgr manager;
    int fileDescriptor = -1;
    std::uint64_t next = 0;
    std::uint64_t end = 0;
    JOCTET buffer[512];
};

void stripSourceStart(j_decompress_ptr) {}

boolean stripSourceFill(j_decompress_ptr info)
{
    auto *source = reinterpret_cast<StripSource *>(info->src);
    ssize_t got = 0;
    if (source->next < source->end) {
        const std::size_t want =
            std::size_t(std::min<std::uint64_t>(sizeof source->buffer, source->end - source->next));
        do
            got = ::pread(source->fileDescriptor, source->buffer, want, off_t(source->next));
        while (got < 0 && errno == EINTR);
    }
    if (got <= 0) {
        source->next = source->end;
        source->buffer[0] = 0xFF;
        source->buffer[1] = JPEG_EOI;
        got = 2;
    } else {
        source->next += std::uint64_t(got);
    }
    source->manager.next_input_byte = source->buffer;
    source->manager.bytes_in_buffer = std::size_t(got);
    return TRUE;
}

void stripSourceSkip(j_decompress_ptr info, long count)
{
    auto *source = reinterpret_cast<StripSource *>(info->src);
    if (count <= 0)
        return;
    const std::uint64_t skip = std::uint64_t(count);
    if (skip <= source->manager.bytes_in_buffer) {
        source->manager.next_input_byte += skip;
        source->manager.bytes_in_buffer -= std::size_t(skip);
        return;
    }
    const std::uint64_t beyond = skip - source->manager.bytes_in_buffer;
    source->manager.bytes_in_buffer = 0;
    source->next += std::min(beyond, source->end - source->next);
}

void stripSourceTerm(j_decompress_ptr) {}

// What the header of a strip's JPEG data (its frame and first scan) says.
struct JpegStripHeader
{
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    // The coefficient buffer libjpeg takes for the whole of the data (see
    // jpegCoefficientBytes: none for data of one interleaved scan).
    std::uint64_t coefficientBytes = 0;
    // Whether the data from the start of the first scan's to the strip's
    // end can hold that scan (see jpegDataCanHoldFrame); why not, if not.
    bool dataCanHoldFrame = true;
    QString why;
};

// The header of the JPEG data of strip s, read from the file of fileSize
// bytes (open as fileDescriptor) within the strip's byte count. False when
// the strip's data hold no frame and scan header.
bool readJpegStripHeader(TIFF *tif, std::uint32_t s, int fileDescriptor, std::uint64_t fileSize,
                         JpegStripHeader &header)
{
    const std::uint64_t offset = TIFFGetStrileOffset(tif, s);
    const std::uint64_t count = TIFFGetStrileByteCount(tif, s);
    if (offset >= fileSize || count == 0)
        return false;
    // On the heap: the library changes them and then jumps, and locals
    // changed after setjmp hold no known value after the jump.
    struct Reading
    {
        jpeg_decompress_struct info;
        JpegHeaderError error;
        StripSource source;
    };
    const auto reading = std::make_unique<Reading>();
    jpeg_decompress_struct &info = reading->info;
    JpegHeaderError &error = reading->error;
    StripSource &source = reading->source;
    source.fileDescriptor = fileDescriptor;
    source.next = offset;
    source.end = offset + std::min(count, fileSize - offset);
    source.manager.init_source = stripSourceStart;
    source.manager.fill_input_buffer = stripSourceFill;
    source.manager.skip_input_data = stripSourceSkip;
    source.manager.resync_to_restart = jpeg_resync_to_restart;
    source.manager.term_source = stripSourceTerm;
    source.manager.next_input_byte = nullptr;
    source.manager.bytes_in_buffer = 0;
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = jpegHeaderFailed;
    error.manager.output_message = jpegHeaderQuiet;
    // The jump point is set before the library is first called: creating
    // the decompressor may fail too. Made zeroed, the structure may be
    // destroyed whether or not it was created.
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&reading->info);
        return false;
    }
    jpeg_create_decompress(&info);
    info.src = &source.manager;
    jpeg_read_header(&info, TRUE);
    header.width = info.image_width;
    header.height = info.image_height;
    header.coefficientBytes = jpegCoefficientBytes(info);
    // The first scan's data start where libjpeg stands in the strip.
    const std::uint64_t dataStart =
        source.next - std::min<std::uint64_t>(source.manager.bytes_in_buffer, source.next);
    header.dataCanHoldFrame = jpegDataCanHoldFrame(
        info, source.end > dataStart ? source.end - dataStart : 0, &header.why);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

TIFF *openTiffFile(const QString &path, bool *tooLarge)
{
    if (tooLarge)
        *tooLarge = false;
    const QByteArray name = nativeFileName(path);
    const int fd = kVR_Color_openRegularFile(name);
    if (fd < 0) {
        qDebug("readTiffImage(): %s is not a regular file that opens", name.constData());
        return nullptr;
    }
    // Read, not memory-mapped: a mapped file counts in the process's resident
    // memory beside the pixels copied out of it. The strips are checked
    // against the file's size before they are read (see readTiffImage).
    // What libtiff allocates at once for its own (the compressed data of a
    // strip, a codec's buffers, which follow the strip's or a row's size)
    // is at most the pixel budget in each allocation, whatever the file
    // claims (not in their sum beside the pixels); allocations
    // that follow no claim of the file (LZW's code table of 80 KB, the first
    // piece of 1 MB a strip's data are read in) are allowed below 2 MB.
    std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions *)> options(TIFFOpenOptionsAlloc(),
                                                                           TIFFOpenOptionsFree);
    if (!options) {
        ::close(fd);
        return nullptr;
    }
    constexpr std::uint64_t fixedAllocations = std::uint64_t(2) << 20;
    const std::uint64_t limit =
        std::min<std::uint64_t>(std::max(PixelBudget::limit(), fixedAllocations),
                                std::uint64_t(std::numeric_limits<tmsize_t>::max()));
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), tmsize_t(limit));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), noteRefusedAllocation, nullptr);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), notePassedOver, nullptr);
    // Only a refusal that fails the open makes the file too large: libtiff
    // passes over a tag it may not allocate, and may then fail for another
    // reason.
    refusalStands = false;
    strileArraysRefused = false;
    TIFF *tif = TIFFFdOpenExt(fd, name.constData(), "rm", options.get());
    if (!tif) {
        ::close(fd);
        if (tooLarge)
            *tooLarge = strileArraysRefused;
    }
    return tif;
}

bool readTiffImage(Image &image, TIFF *handle)
{
    std::unique_ptr<TIFF, TiffCloser> tif(handle);
    if (!tif)
        return false;

    Layout l;
    if (!readLayout(tif.get(), l)) {
        std::uint16_t planar = PLANARCONFIG_CONTIG;
        TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
        if (planar != PLANARCONFIG_CONTIG)
            image.loadFailure = Image::failurePlanar;
        else if (TIFFIsTiled(tif.get()))
            image.loadFailure = Image::failureTiled;
        else if (l.width == 0 || l.height == 0 || l.samplesPerPixel == 0)
            image.loadFailure = Image::failureDamaged;
        return false;
    }

    QString why;
    if (!PixelBudget::fits(l.width, l.height, l.bufferChannels, l.bufferBits / 8, &why)) {
        qDebug("readTiffImage(): image too large: %s", qPrintable(why));
        image.loadFailure = Image::failureTooLarge;
        return false;
    }

    std::uint32_t rowsPerStrip = 0;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // The rows the file's strips hold, whatever the image has left for the
    // last one; a file without the tag holds all of its rows in one strip.
    std::uint32_t taggedRowsPerStrip = 0;
    const std::uint32_t filedRowsPerStrip =
        TIFFGetField(tif.get(), TIFFTAG_ROWSPERSTRIP, &taggedRowsPerStrip) == 1 ? taggedRowsPerStrip
                                                                               : l.height;
    if (rowsPerStrip == 0 || rowsPerStrip > l.height)
        rowsPerStrip = l.height;
    const std::uint32_t strips = TIFFNumberOfStrips(tif.get());
    const std::uint32_t neededStrips = l.height / rowsPerStrip + (l.height % rowsPerStrip ? 1 : 0);
    if (strips < neededStrips) {
        qDebug("readTiffImage(): %u strips cannot hold %u rows", strips, l.height);
        image.loadFailure = Image::failureDamaged;
        return false;
    }

    // Rows that the pixel buffer holds as the file does (whole samples of 8,
    // 16 or 32 bits, every one kept, floats as they are) are read straight
    // into it; others pass through a strip of the file's layout.
    const bool straight = !l.sampleBySample && l.bitsPerSample >= 8 &&
                          !(l.bitsPerSample == 32 && l.sampleFormat != SAMPLEFORMAT_IEEEFP);
    Q_ASSERT(!straight || std::uint64_t(l.width) * l.bufferChannels * (l.bufferBits / 8) == l.rowSize);
    const std::uint64_t stripBytes = std::uint64_t(rowsPerStrip) * l.rowSize;
    if (stripBytes > std::uint64_t(std::numeric_limits<tmsize_t>::max())) {
        qDebug("readTiffImage(): a strip of %llu bytes cannot be read", (unsigned long long)stripBytes);
        return false;
    }
    // A strip in the file's layout is held beside the pixel buffer: all of
    // the image where the file stores it in one strip.
    const std::uint64_t pixelBytes =
        std::uint64_t(l.width) * l.height * l.bufferChannels * (l.bufferBits / 8);
    const std::uint64_t heldBytes = pixelBytes + (straight ? 0 : stripBytes);
    if (!straight && !PixelBudget::fitsBytes(heldBytes, &why)) {
        qDebug("readTiffImage(): image too large with a strip of %llu bytes: %s",
               (unsigned long long)stripBytes, qPrintable(why));
        image.loadFailure = Image::failureTooLarge;
        return false;
    }
    // Grey samples of at least 8 bits counted from white are turned as their
    // rows are read.
    const bool whiteIsZero = l.photometric == PHOTOMETRIC_MINISWHITE && l.bitsPerSample >= 8 &&
                             !l.spectral;
    std::unique_ptr<unsigned char[]> strip;
    if (!straight)
        strip.reset(new (std::nothrow) unsigned char[stripBytes]);
    if (!straight && !strip) {
        qDebug("allocation of strip memory failed (%lld bytes)\n", (long long)stripBytes);
        return false;
    }

    if (!image.pixels.allocate(l.width, l.height, l.bufferChannels, l.bufferBits, nullptr, nullptr,
                               0.0f, 0.0f) ||
        !image.pixels.row8(0)) {
        qDebug("readTiffImage(): no memory for %s", qPrintable(QString::asprintf(
            "%u x %u x %u samples", l.width, l.height, unsigned(l.bufferChannels))));
        return false;
    }

    // Uncompressed strips must lie inside the file and hold their rows:
    // unmapped, libtiff would hand out rows that the file does not hold.
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_COMPRESSION, &compression);
    struct stat fileStat;
    const bool sized = fstat(TIFFFileno(tif.get()), &fileStat) == 0 && fileStat.st_size >= 0;
    const std::uint64_t fileSize = sized ? std::uint64_t(fileStat.st_size) : 0;

    // The rows' pages are mapped in a band of about 2 MB at a time just
    // before a strip's rows are read: those of an uncompressed strip, whose
    // data lie in the file, all; of a compressed one, whose data may end
    // early, the first band.
    const std::uint32_t band = image.pixels.rowsPerMappedBand();
    std::uint64_t mappedEnd = 0;
    bool inflatedByZlib = false;
    std::uint32_t y = 0;
    for (std::uint32_t s = 0; s < neededStrips; ++s) {
        const std::uint32_t rows = qMin(rowsPerStrip, l.height - y);
        const tmsize_t wanted = tmsize_t(std::uint64_t(rows) * l.rowSize);
        if (compression == COMPRESSION_NONE) {
            const std::uint64_t offset = TIFFGetStrileOffset(tif.get(), s);
            const std::uint64_t count = TIFFGetStrileByteCount(tif.get(), s);
            if (!sized || count < std::uint64_t(wanted) || offset > fileSize
                || count > fileSize - offset) {
                qDebug("readTiffImage(): strip %u does not lie inside the file", s);
                image.loadFailure = Image::failureDamaged;
                return false;
            }
        }
        // A Deflate strip of fewer rows than the file's strips hold (the last
        // one, or the only one of an image of fewer rows) may hold data for
        // all of them, as some writers store it. libtiff gives such a strip
        // to libdeflate where it has it and takes that decoder's "no room
        // left" for success, though it may have written few of the rows or
        // none: they would keep what the memory held. zlib fills the rows
        // asked for whatever follows them.
        if (rows < filedRowsPerStrip && !inflatedByZlib &&
            (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE))
            inflatedByZlib = TIFFSetField(tif.get(), TIFFTAG_DEFLATE_SUBCODEC, DEFLATE_SUBCODEC_ZLIB) == 1;
        const std::uint64_t reach = compression == COMPRESSION_NONE ? rows : qMin(rows, band);
        for (mappedEnd = std::max(mappedEnd, std::uint64_t(y)); mappedEnd - y < reach; mappedEnd += band)
            image.pixels.mapRowsIn(std::uint32_t(mappedEnd), band);
        unsigned char *const target = straight ? image.pixels.row8(y) : strip.get();
        // libdeflate, which libtiff hands any other Deflate strip to whole,
        // stops where the next piece of the strip's data does not fit in
        // what is left of it (data that run past the strip's rows), and
        // libtiff counts that as success. What it has not written then is
        // less than a block stored without compression (at most 65535
        // bytes) or a match (258 bytes): that end of the strip is cleared
        // first, so that it reads as zeros, never as what the memory held.
        if (!inflatedByZlib &&
            (compression == COMPRESSION_ADOBE_DEFLATE || compression == COMPRESSION_DEFLATE)) {
            const std::uint64_t unwritten = std::min<std::uint64_t>(std::uint64_t(wanted), 65535);
            std::memset(target + (wanted - tmsize_t(unwritten)), 0, std::size_t(unwritten));
        }
        // libjpeg holds the coefficients of all of a strip's pixels where
        // its JPEG data are progressive or keep components in scans of their
        // own, beside the pixels: up to twice their bytes. Those of a frame
        // wider than the image or of more rows than the file's strips hold
        // are not the strip's: where they do not fit, the data are damaged,
        // not the image too large. Data too short for the first scan of a
        // frame of the strip's size are damaged: libjpeg would make its rows
        // out of nothing. Those of a larger frame are left to libtiff, which
        // decodes the strip's rows of a last strip's frame of more rows.
        if (compression == COMPRESSION_JPEG) {
            JpegStripHeader header;
            if (!sized ||
                !readJpegStripHeader(tif.get(), s, TIFFFileno(tif.get()), fileSize, header)) {
                qDebug("readTiffImage(): strip %u holds no JPEG frame", s);
                image.loadFailure = Image::failureDamaged;
                return false;
            }
            const bool largerThanStrip = header.width > l.width || header.height > rowsPerStrip;
            if (!PixelBudget::fitsBytes(heldBytes + header.coefficientBytes, &why)) {
                if (largerThanStrip) {
                    qDebug("readTiffImage(): the JPEG frame of strip %u (%u x %u) is larger than "
                           "the strip (%u x %u)", s, header.width, header.height, l.width,
                           rowsPerStrip);
                    image.loadFailure = Image::failureDamaged;
                } else {
                    qDebug("readTiffImage(): image too large with the coefficients of strip %u: %s",
                           s, qPrintable(why));
                    image.loadFailure = Image::failureTooLarge;
                }
                return false;
            }
            if (!largerThanStrip && !header.dataCanHoldFrame) {
                qDebug("readTiffImage(): the JPEG data of strip %u are damaged: %s", s,
                       qPrintable(header.why));
                image.loadFailure = Image::failureDamaged;
                return false;
            }
        }
        allocationRefused = false;
        const tmsize_t got = TIFFReadEncodedStrip(tif.get(), s, target, wanted);
        if (got < wanted && allocationRefused) {
            qDebug("readTiffImage(): decoding strip %u takes more memory than the pixel budget", s);
            image.loadFailure = Image::failureTooLarge;
            return false;
        }
        if (got < wanted) {
            qDebug("readTiffImage(): strip %u could not be read", s);
            image.loadFailure = Image::failureDamaged;
            return false;
        }
        for (std::uint32_t r = 0; r < rows; ++r, ++y) {
            const unsigned char *source = target + std::uint64_t(r) * l.rowSize;
            if (!straight) {
                if (l.sampleBySample)
                    transferSamples(l, source, image.pixels, y);
                else if (l.bitsPerSample < 8)
                    unpackRow(l, source, image.pixels.row8(y));
                else
                    convertUnsignedRow(l, source, image.pixels.row32(y));
            }
            if (whiteIsZero)
                countGreyFromBlack(l, image.pixels, y);
            else if (l.photometric == PHOTOMETRIC_CIELAB)
                convertCieLabRow(image.pixels, y);
            else if (l.photometric == PHOTOMETRIC_ICCLAB)
                convertIccLabRow(image.pixels, y);
        }
        image.reportProgress((s + 1) * image.progressScale / neededStrips);
        if (image.cancelRequested())
            return false;
    }

    readMetadata(tif.get(), l, image);

    if (l.spectral)
        image.colorKind = Image::kindSpectral;
    else if (l.photometric == PHOTOMETRIC_RGB)
        image.colorKind = Image::kindRgb;
    else if (l.photometric == PHOTOMETRIC_SEPARATED)
        image.colorKind = Image::kindCmyk;
    else if (l.photometric == PHOTOMETRIC_CIELAB || l.photometric == PHOTOMETRIC_ICCLAB)
        image.colorKind = Image::kindLab;
    else
        image.colorKind = Image::kindOther;
    return true;
}
