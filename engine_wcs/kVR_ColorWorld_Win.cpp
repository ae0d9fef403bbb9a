/*
 * Converts colour lists and images through a module transform built from two or three profile
 * handles. List calls encode each caller value into a 16-bit COLOR record, run TranslateColors
 * over the whole list and decode the results back to doubles. Image calls map each image to a
 * bitmap format, copy one row at a time from the image's strided samples into a packed buffer in
 * that format's memory order, convert it with convertRow and write it back with scatterRow.
 * convertRow computes 16-bit XYZ to or from 16-bit Lab itself, sends other 16-bit XYZ pairs
 * through colour records and leaves every other pair to TranslateBitmapBits. convertList and
 * convertImage return false while m_transform is null.
 */
#include "kVR_ColorWorld_Win.h"

#include "kVR_ColorProfile_Win.h"

#include "engine/kVR_ColorConversion.h"
#include "engine/kVR_ColorImageIF.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "engine/kVR_ColorSignatures.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

using namespace kVR_Wcs;

namespace {

// D50 white in XYZ with Y = 1; it is used only by the XYZ/Lab paths of convertRow, which do not
// run the transform.
const double whiteD50[3] = {0.96422, 1.0, 0.82521};

int mapIntent(int intent)
{
    // Intents outside 0..3 become 0, the header's perceptual fallback: 7 gives 0, 2 stays 2.
    return intent >= 0 && intent <= 3 ? intent : 0;
}

WORD encodeDevice(double v)
{
    // Maps 0..1 to 0..65535. The negated test also sends NaN to 0, and values of 1 or more give
    // 65535. For example 0.5 gives 32767.5, and floor(32768.0) is 32768.
    const double scaled = v * 65535.0;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 65535.0)
        return 65535;
    return WORD(std::floor(scaled + 0.5));
}

int channelsOfType(COLORTYPE type)
{
    // Only the four types used by the list methods have counts; any other type gives 0, the stride
    // in doubles between records.
    switch (type) {
    case COLOR_CMYK:
        return 4;
    case COLOR_RGB:
    case COLOR_XYZ:
    case COLOR_Lab:
        return 3;
    default:
        return 0;
    }
}

void encodeRecord(const double *v, COLORTYPE type, COLOR &c)
{
    // Zero-filling first makes the union's unused bytes 0 whatever member is written below.
    c = COLOR();
    if (type == COLOR_Lab) {
        kVR_ColorimetryIF::LabColor lab;
        lab.L = v[0];
        lab.a = v[1];
        lab.b = v[2];
        std::uint16_t e[3];
        kVR_Color_encodeLab16(lab, e);
        c.Lab = LabCOLOR{e[0], e[1], e[2]};
    } else if (type == COLOR_XYZ) {
        kVR_Color_encodeXyz100(v, &c.XYZ.X, &c.XYZ.Y, &c.XYZ.Z);
    } else if (type == COLOR_RGB) {
        c.rgb = RGBCOLOR{encodeDevice(v[0]), encodeDevice(v[1]), encodeDevice(v[2])};
    } else {
        c.cmyk = CMYKCOLOR{encodeDevice(v[0]), encodeDevice(v[1]), encodeDevice(v[2]),
                           encodeDevice(v[3])};
    }
}

void decodeRecord(const COLOR &c, COLORTYPE type, double *v)
{
    if (type == COLOR_Lab) {
        const std::uint16_t e[3] = {c.Lab.L, c.Lab.a, c.Lab.b};
        const kVR_ColorimetryIF::LabColor lab = kVR_Color_decodeLab16(e);
        v[0] = lab.L;
        v[1] = lab.a;
        v[2] = lab.b;
    } else if (type == COLOR_XYZ) {
        // 0x8000 (32768) / 327.68 gives 100, so list XYZ values use a scale where 100 stands for
        // the header's 1.0.
        v[0] = c.XYZ.X / 327.68;
        v[1] = c.XYZ.Y / 327.68;
        v[2] = c.XYZ.Z / 327.68;
    } else if (type == COLOR_RGB) {
        v[0] = c.rgb.red / 65535.0;
        v[1] = c.rgb.green / 65535.0;
        v[2] = c.rgb.blue / 65535.0;
    } else {
        v[0] = c.cmyk.cyan / 65535.0;
        v[1] = c.cmyk.magenta / 65535.0;
        v[2] = c.cmyk.yellow / 65535.0;
        v[3] = c.cmyk.black / 65535.0;
    }
}

WORD load16(const unsigned char *p)
{
    // memcpy lets rows be read at any offset without 2-byte alignment; values stay in host byte
    // order.
    WORD v;
    std::memcpy(&v, p, 2);
    return v;
}

void store16(unsigned char *p, WORD v)
{
    std::memcpy(p, &v, 2);
}

bool isReversed(DWORD format)
{
    // These three formats hold their channels in reverse colour-space order in memory: RGB as
    // blue, green, red, and CMYK as black, yellow, magenta, cyan.
    return format == BM_RGBTRIPLETS || format == BM_16b_RGB || format == BM_CMYKQUADS;
}

bool isChannelFormat(DWORD format)
{
    // Relies on the four n-channel codes being consecutive (517..520).
    return format >= BM_5CHANNEL && format <= BM_8CHANNEL;
}

// A packed row buffer of a bitmap format: channels per pixel, bytes per
// sample and whether the channels lie in reverse order (channel 0 last).
struct RowLayout
{
    int channels;
    // 1 or 2; gatherRow and scatterRow use the 2-byte path for any value other than 1.
    int bytes;
    bool reversed;
};

template <int Bytes>
void gather(const kVR_ColorImageIF *image, int y, const RowLayout &layout, unsigned char *row)
{
    // pixelStride and sampleStride are byte distances, so interleaved and planar-like layouts are
    // both read through the general loop below.
    const unsigned char *pixel = image->rowPointer(y);
    const qint64 pixelStride = image->pixelStride();
    const qint64 sampleStride = image->sampleStride();
    const int channels = layout.channels;
    const int width = image->width();
    if (sampleStride == Bytes && pixelStride == qint64(channels) * Bytes) {
        // Packed pixels of exactly the row's channels: copied whole, or
        // turned around pixel by pixel.
        if (!layout.reversed) {
            std::memcpy(row, pixel, std::size_t(width) * std::size_t(channels) * Bytes);
            return;
        }
        // Only three-channel rows have an unrolled swap; reversed CMYK quads fall through to the
        // general loop.
        if (channels == 3) {
            for (int x = 0; x < width; ++x, pixel += 3 * Bytes, row += 3 * Bytes) {
                std::memcpy(row, pixel + 2 * Bytes, Bytes);
                std::memcpy(row + Bytes, pixel + Bytes, Bytes);
                std::memcpy(row + 2 * Bytes, pixel, Bytes);
            }
            return;
        }
    }
    // With reversal, channel c goes to slot channels-1-c. For 8-bit RGB, red at sample 0 lands in
    // byte 2, which gives the blue, green, red triplet.
    for (int x = 0; x < width; ++x, pixel += pixelStride, row += channels * Bytes) {
        const unsigned char *sample = pixel;
        for (int c = 0; c < channels; ++c, sample += sampleStride)
            std::memcpy(row + (layout.reversed ? channels - 1 - c : c) * Bytes, sample, Bytes);
    }
}

template <int Bytes>
void scatter(const unsigned char *row, const RowLayout &layout, kVR_ColorImageIF *image, int y)
{
    unsigned char *pixel = image->rowPointer(y);
    const qint64 pixelStride = image->pixelStride();
    const qint64 sampleStride = image->sampleStride();
    const int channels = layout.channels;
    const int imageChannels = image->channelCount();
    const int width = image->width();
    // Unlike gather, the fast path also needs the image to have exactly the row's channels, since
    // extra image channels must be cleared.
    if (imageChannels == channels && sampleStride == Bytes &&
        pixelStride == qint64(channels) * Bytes) {
        if (!layout.reversed) {
            std::memcpy(pixel, row, std::size_t(width) * std::size_t(channels) * Bytes);
            return;
        }
        if (channels == 3) {
            for (int x = 0; x < width; ++x, pixel += 3 * Bytes, row += 3 * Bytes) {
                std::memcpy(pixel, row + 2 * Bytes, Bytes);
                std::memcpy(pixel + Bytes, row + Bytes, Bytes);
                std::memcpy(pixel + 2 * Bytes, row, Bytes);
            }
            return;
        }
    }
    for (int x = 0; x < width; ++x, pixel += pixelStride, row += channels * Bytes) {
        unsigned char *sample = pixel;
        // Image channels beyond the row's are zeroed; an RGBA destination fed three-channel rows
        // gets alpha 0.
        for (int c = 0; c < imageChannels; ++c, sample += sampleStride) {
            if (c < channels)
                std::memcpy(sample, row + (layout.reversed ? channels - 1 - c : c) * Bytes, Bytes);
            else
                std::memset(sample, 0, Bytes);
        }
    }
}

// Row y of the image into the packed row (the image has at least the
// row's channels; further ones are not read).
void gatherRow(const kVR_ColorImageIF *image, int y, const RowLayout &layout, unsigned char *row)
{
    // convertImage builds layouts only from depths that bitmapFormat accepted, so bytes here is 1
    // or 2.
    if (layout.bytes == 1)
        gather<1>(image, y, layout, row);
    else
        gather<2>(image, y, layout, row);
}

// The packed row into row y of the image; channels the row lacks become 0.
void scatterRow(const unsigned char *row, const RowLayout &layout, kVR_ColorImageIF *image, int y)
{
    if (layout.bytes == 1)
        scatter<1>(row, layout, image, y);
    else
        scatter<2>(row, layout, image, y);
}

} // namespace

kVR_ColorWorld_Win::kVR_ColorWorld_Win(const kVR_ColorProfile_Win *source,
                                       const kVR_ColorProfile_Win *destination, int intent)
{
    // With a missing profile or handle, the constructor returns before any transform is created.
    if (!source || !destination || !source->profileHandle() || !destination->profileHandle())
        return;
    const HPROFILE profiles[2] = {source->profileHandle(), destination->profileHandle()};
    // The same mapped intent is used for both profiles.
    const DWORD i = DWORD(mapIntent(intent));
    const DWORD intents[2] = {i, i};
    m_transform = CreateMultiProfileTransform(profiles, 2, intents, 2, BEST_MODE, INDEX_DONT_CARE);
}

kVR_ColorWorld_Win::kVR_ColorWorld_Win(const kVR_ColorProfile_Win *source, HPROFILE between,
                                       const kVR_ColorProfile_Win *destination)
{
    // Returns before creating a transform if any of the three handles is missing.
    if (!source || !destination || !between || !source->profileHandle() ||
        !destination->profileHandle())
        return;
    const HPROFILE profiles[3] = {source->profileHandle(), between, destination->profileHandle()};
    // Intent 1 is fixed for all three profiles, because this constructor takes no intent argument.
    const DWORD intents[3] = {1, 1, 1};
    m_transform = CreateMultiProfileTransform(profiles, 3, intents, 3, BEST_MODE, INDEX_DONT_CARE);
}

kVR_ColorWorld_Win::~kVR_ColorWorld_Win()
{
    // Only the transform is released. The profile handles, including `between`, are not closed
    // here.
    if (m_transform)
        DeleteColorTransform(m_transform);
}

bool kVR_ColorWorld_Win::isValid() const
{
    return m_transform != nullptr;
}

DWORD kVR_ColorWorld_Win::bitmapFormat(std::uint32_t colorSpace, int bytesPerSample)
{
    // A return of 0 means no supported bitmap format; convertImage refuses the image then.
    const bool one = bytesPerSample == 1;
    if (bytesPerSample != 1 && bytesPerSample != 2)
        return 0;
    switch (colorSpace) {
    case kVR_Color_sigRgb:
        return one ? BM_RGBTRIPLETS : BM_16b_RGB;
    case kVR_Color_sigXyz:
        return one ? BM_XYZTRIPLETS : BM_16b_XYZ;
    case kVR_Color_sigLab:
        return one ? BM_LabTRIPLETS : BM_16b_Lab;
    case kVR_Color_sigGray:
        return one ? BM_GRAY : BM_16b_GRAY;
    case kVR_Color_sigCmyk:
        // CMYK has only an 8-bit quad format, so 16-bit CMYK gives 0.
        return one ? DWORD(BM_CMYKQUADS) : DWORD(0);
    default:
        break;
    }
    const int n = kVR_Color_channelsOfColorSpace(colorSpace);
    // Only 8-bit multichannel spaces of 5 to 8 channels qualify. For example, 6 channels gives 517
    // + 1 = 518, BM_6CHANNEL.
    if (one && n >= 5 && n <= 8 && kVR_Color_isMultiChannel(colorSpace))
        return DWORD(BM_5CHANNEL + (n - 5));
    return 0;
}

unsigned char kVR_ColorWorld_Win::wordToByte(WORD v)
{
    // Rounds 16 bits to 8. 32768 gives 32895 / 256 = 128. 65535 gives 65662 / 256 = 256, capped to
    // 255.
    return static_cast<unsigned char>(std::min<unsigned>((unsigned(v) + 127u) / 256u, 255u));
}

int kVR_ColorWorld_Win::channelsOfFormat(DWORD format)
{
    switch (format) {
    case BM_GRAY:
    case BM_16b_GRAY:
        return 1;
    case BM_CMYKQUADS:
        return 4;
    case BM_5CHANNEL:
    case BM_6CHANNEL:
    case BM_7CHANNEL:
    case BM_8CHANNEL:
        return int(format - BM_5CHANNEL) + 5;
    case 0:
        return 0;
    default:
        // The default of 3 covers RGB, XYZ and Lab at both depths, and also any other nonzero
        // code.
        return 3;
    }
}

bool kVR_ColorWorld_Win::convertList(const double *in, COLORTYPE inType, double *out,
                                     COLORTYPE outType, int n) const
{
    // `in` holds n × inChannels doubles and `out` receives n × outChannels doubles.
    if (!m_transform || !in || !out || n <= 0)
        return false;
    const int inChannels = channelsOfType(inType);
    const int outChannels = channelsOfType(outType);
    std::vector<COLOR> input(static_cast<std::size_t>(n));
    std::vector<COLOR> output(static_cast<std::size_t>(n));
    // All input is encoded into a separate vector before any output is written, so `in` and `out`
    // may be the same buffer.
    for (int i = 0; i < n; ++i)
        encodeRecord(in + std::size_t(i) * std::size_t(inChannels), inType, input[std::size_t(i)]);
    // On failure, `out` is left as it was, since decoding runs only after success.
    if (!TranslateColors(m_transform, input.data(), DWORD(n), inType, output.data(), outType))
        return false;
    for (int i = 0; i < n; ++i)
        decodeRecord(output[std::size_t(i)], outType,
                     out + std::size_t(i) * std::size_t(outChannels));
    return true;
}

bool kVR_ColorWorld_Win::labToCmyk(const double *lab, double *cmyk, int n) const
{
    return convertList(lab, COLOR_Lab, cmyk, COLOR_CMYK, n);
}

bool kVR_ColorWorld_Win::labToRgb(const double *lab, double *rgb, int n) const
{
    return convertList(lab, COLOR_Lab, rgb, COLOR_RGB, n);
}

bool kVR_ColorWorld_Win::cmykToLab(const double *cmyk, double *lab, int n) const
{
    return convertList(cmyk, COLOR_CMYK, lab, COLOR_Lab, n);
}

bool kVR_ColorWorld_Win::rgbToLab(const double *rgb, double *lab, int n) const
{
    return convertList(rgb, COLOR_RGB, lab, COLOR_Lab, n);
}

bool kVR_ColorWorld_Win::xyzToCmyk(const double *xyz, double *cmyk, int n) const
{
    return convertList(xyz, COLOR_XYZ, cmyk, COLOR_CMYK, n);
}

bool kVR_ColorWorld_Win::xyzToRgb(const double *xyz, double *rgb, int n) const
{
    return convertList(xyz, COLOR_XYZ, rgb, COLOR_RGB, n);
}

bool kVR_ColorWorld_Win::cmykToXyz(const double *cmyk, double *xyz, int n) const
{
    return convertList(cmyk, COLOR_CMYK, xyz, COLOR_XYZ, n);
}

bool kVR_ColorWorld_Win::rgbToXyz(const double *rgb, double *xyz, int n) const
{
    return convertList(rgb, COLOR_RGB, xyz, COLOR_XYZ, n);
}

bool kVR_ColorWorld_Win::rgbToRgb(const double *rgbIn, double *rgbOut, int n) const
{
    return convertList(rgbIn, COLOR_RGB, rgbOut, COLOR_RGB, n);
}

bool kVR_ColorWorld_Win::rgbToRgbInPlace(double *rgb, int n) const
{
    // Passing one buffer for both sides works because convertList copies all input into records
    // first.
    return rgbToRgb(rgb, rgb, n);
}

// One packed row from `in` (sourceFormat) into `out` (destinationFormat).
bool kVR_ColorWorld_Win::convertRow(DWORD sourceFormat, const unsigned char *in,
                                    DWORD destinationFormat, unsigned char *out, int width) const
{
    // Rows are packed: 6 bytes per 16-bit triplet, and width samples per channel.
    const std::size_t n = std::size_t(width);
    // This pair is computed here with the D50 white, not through m_transform. XYZ samples read
    // 0x8000 as 1.0 (32768 / 32768).
    if (sourceFormat == BM_16b_XYZ && destinationFormat == BM_16b_Lab) {
        for (std::size_t x = 0; x < n; ++x) {
            const unsigned char *s = in + 6 * x;
            const double xyz[3] = {load16(s) / 32768.0, load16(s + 2) / 32768.0,
                                   load16(s + 4) / 32768.0};
            std::uint16_t e[3];
            kVR_Color_encodeLab16(kVR_Color_xyzToLab(xyz, whiteD50), e);
            for (int c = 0; c < 3; ++c)
                store16(out + 6 * x + 2 * std::size_t(c), e[c]);
        }
        return true;
    }
    // The inverse path decodes 16-bit Lab, converts it to XYZ against D50 and stores it with the
    // module's XYZ encoding.
    if (destinationFormat == BM_16b_XYZ && sourceFormat == BM_16b_Lab) {
        for (std::size_t x = 0; x < n; ++x) {
            const unsigned char *s = in + 6 * x;
            const std::uint16_t e[3] = {load16(s), load16(s + 2), load16(s + 4)};
            double xyz[3];
            kVR_Color_labToXyz(kVR_Color_decodeLab16(e), whiteD50, xyz);
            std::uint16_t w[3];
            kVR_Color_encodeXyz(xyz, &w[0], &w[1], &w[2]);
            for (int c = 0; c < 3; ++c)
                store16(out + 6 * x + 2 * std::size_t(c), w[c]);
        }
        return true;
    }
    // From 16-bit XYZ, RGB, CMYK and n-channel destinations go through colour records. Any other
    // destination is left to TranslateBitmapBits as a single packed row.
    if (sourceFormat == BM_16b_XYZ) {
        COLORTYPE type;
        if (destinationFormat == BM_RGBTRIPLETS || destinationFormat == BM_16b_RGB)
            type = COLOR_RGB;
        else if (destinationFormat == BM_CMYKQUADS)
            type = COLOR_CMYK;
        else if (isChannelFormat(destinationFormat))
            type = COLORTYPE(COLOR_5_CHANNEL + (destinationFormat - BM_5CHANNEL));
        else
            return TranslateBitmapBits(m_transform, in, BM_16b_XYZ, DWORD(width), 1, 0, out,
                                       BMFORMAT(destinationFormat), 0, nullptr, 0);
        // The n-channel type follows the format's offset: BM_7CHANNEL (519) gives 8 + 2 = 10,
        // COLOR_7_CHANNEL.
        std::vector<COLOR> records(n), converted(n);
        for (std::size_t x = 0; x < n; ++x)
            records[x].XYZ = XYZCOLOR{load16(in + 6 * x), load16(in + 6 * x + 2),
                                      load16(in + 6 * x + 4)};
        if (!TranslateColorsOfImage(m_transform, records.data(), DWORD(n), COLOR_XYZ,
                                    converted.data(), type))
            return false;
        // Records are written back in each format's memory order (blue first for RGB, black first
        // for CMYK). 8-bit formats are rounded through wordToByte, and n-channel records are
        // already one byte per channel.
        for (std::size_t x = 0; x < n; ++x) {
            const COLOR &c = converted[x];
            if (destinationFormat == BM_RGBTRIPLETS) {
                out[3 * x] = wordToByte(c.rgb.blue);
                out[3 * x + 1] = wordToByte(c.rgb.green);
                out[3 * x + 2] = wordToByte(c.rgb.red);
            } else if (destinationFormat == BM_16b_RGB) {
                store16(out + 6 * x, c.rgb.blue);
                store16(out + 6 * x + 2, c.rgb.green);
                store16(out + 6 * x + 4, c.rgb.red);
            } else if (destinationFormat == BM_CMYKQUADS) {
                out[4 * x] = wordToByte(c.cmyk.black);
                out[4 * x + 1] = wordToByte(c.cmyk.yellow);
                out[4 * x + 2] = wordToByte(c.cmyk.magenta);
                out[4 * x + 3] = wordToByte(c.cmyk.cyan);
            } else {
                const int channels = channelsOfFormat(destinationFormat);
                std::memcpy(out + std::size_t(channels) * x, c.hifi.channel, std::size_t(channels));
            }
        }
        return true;
    }
    // This mirrors the path above for conversions into 16-bit XYZ.
    if (destinationFormat == BM_16b_XYZ) {
        COLORTYPE type;
        if (sourceFormat == BM_RGBTRIPLETS || sourceFormat == BM_16b_RGB)
            type = COLOR_RGB;
        else if (sourceFormat == BM_CMYKQUADS)
            type = COLOR_CMYK;
        else if (isChannelFormat(sourceFormat))
            type = COLORTYPE(COLOR_5_CHANNEL + (sourceFormat - BM_5CHANNEL));
        else
            return TranslateBitmapBits(m_transform, in, BMFORMAT(sourceFormat), DWORD(width), 1,
                                       0, out, BM_16b_XYZ, 0, nullptr, 0);
        std::vector<COLOR> records(n), converted(n);
        for (std::size_t x = 0; x < n; ++x) {
            COLOR &c = records[x];
            if (sourceFormat == BM_RGBTRIPLETS) {
                // 8-bit samples are widened by 257, so 255 becomes 65535 and 0 stays 0, and they
                // are read back from reversed order.
                c.rgb = RGBCOLOR{WORD(in[3 * x + 2] * 257u), WORD(in[3 * x + 1] * 257u),
                                 WORD(in[3 * x] * 257u)};
            } else if (sourceFormat == BM_16b_RGB) {
                c.rgb = RGBCOLOR{load16(in + 6 * x + 4), load16(in + 6 * x + 2),
                                 load16(in + 6 * x)};
            } else if (sourceFormat == BM_CMYKQUADS) {
                c.cmyk = CMYKCOLOR{WORD(in[4 * x + 3] * 257u), WORD(in[4 * x + 2] * 257u),
                                   WORD(in[4 * x + 1] * 257u), WORD(in[4 * x] * 257u)};
            } else {
                const int channels = channelsOfFormat(sourceFormat);
                std::memcpy(c.hifi.channel, in + std::size_t(channels) * x, std::size_t(channels));
            }
        }
        if (!TranslateColorsOfImage(m_transform, records.data(), DWORD(n), type,
                                    converted.data(), COLOR_XYZ))
            return false;
        for (std::size_t x = 0; x < n; ++x) {
            store16(out + 6 * x, converted[x].XYZ.X);
            store16(out + 6 * x + 2, converted[x].XYZ.Y);
            store16(out + 6 * x + 4, converted[x].XYZ.Z);
        }
        return true;
    }
    // Every other pair converts one packed row with strides 0 and no callback.
    return TranslateBitmapBits(m_transform, in, BMFORMAT(sourceFormat), DWORD(width), 1, 0, out,
                               BMFORMAT(destinationFormat), 0, nullptr, 0);
}

bool kVR_ColorWorld_Win::convertImage(const kVR_ColorImageIF *source,
                                      kVR_ColorImageIF *destination) const
{
    // Source and destination must have equal sizes, since rows are converted one for one.
    if (!m_transform || !source || !destination || source->width() != destination->width() ||
        source->height() != destination->height())
        return false;
    const DWORD sourceFormat = bitmapFormat(source->colorSpace(), source->bytesPerSample());
    const DWORD destinationFormat =
        bitmapFormat(destination->colorSpace(), destination->bytesPerSample());
    // 8-bit XYZ has no defined encoding, so it is refused on either side.
    if (!sourceFormat || !destinationFormat || sourceFormat == BM_XYZTRIPLETS ||
        destinationFormat == BM_XYZTRIPLETS)
        return false;
    // Row buffers are sized by the formats; an image must fill them.
    const int sourceChannels = channelsOfFormat(sourceFormat);
    const int destinationChannels = channelsOfFormat(destinationFormat);
    // The row buffers are sized by the format's channels, so an image with fewer channels could
    // not fill them.
    if (source->channelCount() < sourceChannels ||
        destination->channelCount() < destinationChannels)
        return false;
    const int width = source->width();
    const int height = source->height();
    // An empty image succeeds and nothing is written.
    if (height <= 0 || width <= 0)
        return true;

    const int sourceBytes = source->bytesPerSample();
    const int destinationBytes = destination->bytesPerSample();
    std::vector<unsigned char> inRow(std::size_t(width) * std::size_t(sourceChannels) *
                                     std::size_t(sourceBytes));
    std::vector<unsigned char> outRow(std::size_t(width) * std::size_t(destinationChannels) *
                                      std::size_t(destinationBytes));
    const RowLayout in{sourceChannels, sourceBytes, isReversed(sourceFormat)};
    const RowLayout out{destinationChannels, destinationBytes, isReversed(destinationFormat)};
    bool ok = true;
    // The loop stops at the first failing row. Earlier rows stay written in the destination; the
    // failing row and later rows are not written.
    for (int y = 0; y < height && ok; ++y) {
        gatherRow(source, y, in, inRow.data());
        ok = convertRow(sourceFormat, inRow.data(), destinationFormat, outRow.data(), width);
        if (ok)
            scatterRow(outRow.data(), out, destination, y);
    }
    return ok;
}
