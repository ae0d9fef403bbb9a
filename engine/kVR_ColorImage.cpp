/*
 * Implements kVR_ColorImage, a strided sample buffer that either owns zero-filled memory sized
 * from its strides or views memory supplied by a caller, plus factories for both kinds and for a
 * view of an 8-bit QImage. Every sample is addressed as m_origin plus row, pixel and sample
 * strides, any of which may be negative, so samples are accessed through memcpy without assuming
 * alignment. On top of this sit PSD export, grey-world white-balance factors, Lab re-encoding
 * between the TIFF and engine encodings, row copies with depth rescaling and channel padding, and
 * channel inversion. An attached profile is held as an owned copy.
 */
#include "kVR_ColorImage.h"

#include "kVR_ColorLabEncoding.h"
#include "kVR_ColorProfileFactory.h"
#include "kVR_ColorProfileIF.h"
#include "kVR_ColorSignatures.h"

#include <QImage>
#include <QSaveFile>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Samples may sit at any address the strides give: read and write them
// without assuming alignment.
inline std::uint16_t load16(const unsigned char *p)
{
    // 16-bit samples are in the machine's byte order; only PSD output converts them to big-endian.
    std::uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

inline void store16(unsigned char *p, std::uint16_t v)
{
    std::memcpy(p, &v, 2);
}

inline float loadFloat(const unsigned char *p)
{
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

inline void storeFloat(unsigned char *p, float v)
{
    std::memcpy(p, &v, 4);
}

// floor(v + 0.5) limited to 0..maximum.
inline unsigned roundLimited(double v, unsigned maximum)
{
    // NaN also fails the test and gives 0. With maximum 255, 254.6 gives 255 and 300 gives 255.
    if (!(v > 0.0))
        return 0;
    if (v >= double(maximum))
        return maximum;
    return unsigned(std::floor(v + 0.5));
}

// A product or sum of 64-bit byte offsets that cannot be represented fails.
bool mul64(qint64 a, qint64 b, qint64 &out)
{
    // The compiler builtin reports overflow instead of wrapping, so this returns false when a * b
    // does not fit.
    return !__builtin_mul_overflow(a, b, &out);
}

bool add64(qint64 a, qint64 b, qint64 &out)
{
    return !__builtin_add_overflow(a, b, &out);
}

// Smallest and largest offset that stride x (0 .. count - 1) can take.
bool strideExtent(qint64 stride, int count, qint64 &low, qint64 &high)
{
    // A negative stride gives a negative span, which becomes low. For example stride -2 with count
    // 3 gives low -4 and high 0, and a count of 0 or 1 gives 0 for both.
    qint64 span = 0;
    if (count > 1 && !mul64(stride, qint64(count) - 1, span))
        return false;
    low = span < 0 ? span : 0;
    high = span > 0 ? span : 0;
    return true;
}

int bytesOf(int bits)
{
    return (bits + 7) / 8;
}

// The pixel rectangle [from, to) of a fraction pair, as the image's own
// rounding gives it; values outside the image are limited to it first.
int fractionToPixel(double fraction, int size)
{
    // For example 0.25 of 10 pixels gives 2.5, which rounds to 3. Negative or NaN fractions give
    // 0, and fractions past 1 give size.
    const double v = double(size) * fraction;
    if (!(v > 0.0))
        return 0;
    if (v >= double(size))
        return size;
    return int(std::floor(v + 0.5));
}

// PSD numbers are big-endian.
void appendBe16(QByteArray &b, std::uint16_t v)
{
    b.append(char(v >> 8)).append(char(v & 0xFF));
}

void appendBe32(QByteArray &b, std::uint32_t v)
{
    appendBe16(b, std::uint16_t(v >> 16));
    appendBe16(b, std::uint16_t(v & 0xFFFF));
}

} // namespace

kVR_ColorImage::kVR_ColorImage(int width, int height, std::uint32_t colorSpace, int bitsPerSample,
                               int channels, qint64 rowStride, qint64 pixelStride,
                               qint64 sampleStride)
    : m_width(width), m_height(height), m_colorSpace(colorSpace), m_bitsPerSample(bitsPerSample),
      m_channelCount(channels), m_rowStride(rowStride), m_pixelStride(pixelStride),
      m_sampleStride(sampleStride)
{
    // The buffer must span from the smallest to the largest offset any sample can take, plus one
    // sample's bytes, and m_origin is placed -smallest bytes into it so negative strides stay
    // inside. For example two pixels of 3 8-bit samples with sample stride -1 and pixel stride 3
    // give smallest -2, largest 3, size 3 + 2 + 1 = 6 and origin at byte 2.
    qint64 smallest = 0;
    qint64 largest = 0;
    // With a zero width or height both extents stay 0, and the buffer holds a single sample's
    // bytes.
    if (width >= 1 && height >= 1) {
        qint64 lows[3], highs[3];
        if (!strideExtent(sampleStride, channels, lows[0], highs[0]) ||
            !strideExtent(pixelStride, width, lows[1], highs[1]) ||
            !strideExtent(rowStride, height, lows[2], highs[2]) ||
            !add64(lows[0], lows[1], smallest) || !add64(smallest, lows[2], smallest) ||
            !add64(highs[0], highs[1], largest) || !add64(largest, highs[2], largest)) {
            m_allocationFailed = true;
            return;
        }
    }
    qint64 size = 0;
    if (!add64(largest, -smallest, size) || !add64(size, bytesOf(bitsPerSample), size) ||
        quint64(size) > quint64(std::numeric_limits<std::ptrdiff_t>::max())) {
        m_allocationFailed = true;
        return;
    }
    // A size of 0, for example from bitsPerSample 0, leaves no buffer without setting the failure
    // flag.
    if (size <= 0)
        return;
    // calloc zero-fills, so a new image starts black in every channel.
    m_ownedBuffer = static_cast<unsigned char *>(std::calloc(std::size_t(size), 1));
    if (!m_ownedBuffer) {
        m_allocationFailed = true;
        return;
    }
    m_bufferSize = size;
    m_origin = m_ownedBuffer - smallest;
}

// A view borrows the caller's memory: nothing is allocated or range-checked here, and the caller's
// buffer must cover every offset the strides reach.
kVR_ColorImage::kVR_ColorImage(void *buffer, int width, int height, std::uint32_t colorSpace,
                               int bitsPerSample, int channels, qint64 rowStride,
                               qint64 pixelStride, qint64 sampleStride)
    : m_origin(static_cast<unsigned char *>(buffer)), m_width(width), m_height(height),
      m_colorSpace(colorSpace), m_bitsPerSample(bitsPerSample), m_channelCount(channels),
      m_rowStride(rowStride), m_pixelStride(pixelStride), m_sampleStride(sampleStride)
{
}

kVR_ColorImage::~kVR_ColorImage()
{
    // free and delete of null pointers do nothing, so views and images without a profile are
    // handled alike.
    std::free(m_ownedBuffer);
    delete m_attachedProfile;
}

// Views always answer true, as they never set the failure flag.
bool kVR_ColorImage::hasBuffer() const
{
    return !m_allocationFailed;
}

qint64 kVR_ColorImage::bufferSize() const
{
    return m_bufferSize;
}

unsigned char *kVR_ColorImage::samplePointer(int row, int column, int channel)
{
    // No bounds check is made; row, column and channel must lie inside the image.
    return m_origin + qint64(row) * m_rowStride + qint64(column) * m_pixelStride +
           qint64(channel) * m_sampleStride;
}

const unsigned char *kVR_ColorImage::samplePointer(int row, int column, int channel) const
{
    return m_origin + qint64(row) * m_rowStride + qint64(column) * m_pixelStride +
           qint64(channel) * m_sampleStride;
}

unsigned char *kVR_ColorImage::rowPointer(int row)
{
    return m_origin + qint64(row) * m_rowStride;
}

const unsigned char *kVR_ColorImage::rowPointer(int row) const
{
    return m_origin + qint64(row) * m_rowStride;
}

int kVR_ColorImage::width() const
{
    return m_width;
}

int kVR_ColorImage::height() const
{
    return m_height;
}

std::uint32_t kVR_ColorImage::colorSpace() const
{
    return m_colorSpace;
}

int kVR_ColorImage::bitsPerSample() const
{
    return m_bitsPerSample;
}

int kVR_ColorImage::bytesPerSample() const
{
    return bytesOf(m_bitsPerSample);
}

int kVR_ColorImage::bitsPerPixel() const
{
    // Counts only the image's channels; extra channels added by the factory widen the pixel stride
    // but are not included.
    return m_channelCount * m_bitsPerSample;
}

int kVR_ColorImage::bytesPerPixel() const
{
    return m_channelCount * bytesPerSample();
}

bool kVR_ColorImage::is8Bit() const
{
    // 32-bit float samples fall into neither range, so is8Bit and is16Bit are both false for them.
    return m_bitsPerSample >= 1 && m_bitsPerSample <= 8;
}

bool kVR_ColorImage::is16Bit() const
{
    return m_bitsPerSample >= 9 && m_bitsPerSample <= 16;
}

int kVR_ColorImage::channelCount() const
{
    return m_channelCount;
}

qint64 kVR_ColorImage::rowStride() const
{
    return m_rowStride;
}

qint64 kVR_ColorImage::pixelStride() const
{
    return m_pixelStride;
}

qint64 kVR_ColorImage::sampleStride() const
{
    return m_sampleStride;
}

kVR_ColorProfileIF *kVR_ColorImage::profile() const
{
    return m_attachedProfile;
}

void kVR_ColorImage::setProfile(const kVR_ColorProfileIF *profile)
{
    // Copied before the old one goes: the argument may be the attached copy.
    kVR_ColorProfileIF *copy = kVR_Color_copyProfile(profile);
    delete m_attachedProfile;
    m_attachedProfile = copy;
}

void kVR_ColorImage::saveAsPsd(const QString &path) const
{
    // Unsupported depths or sizes return without writing anything, and no failure is reported to
    // the caller.
    if (m_bitsPerSample < 1 || m_bitsPerSample > 16 || m_channelCount < 1 ||
        m_channelCount > 0xFFFF || m_width < 0 || m_height < 0)
        return;
    const bool wide = m_bitsPerSample > 8;
    // Samples of 9 to 16 bits are shifted up to fill 16 bits, so a 12-bit 4095 becomes 65520.
    const int shift = wide ? 16 - m_bitsPerSample : 0;

    // The PSD header is the signature, version 1, six reserved bytes, channel count, height,
    // width, depth and colour mode.
    QByteArray header("8BPS");
    appendBe16(header, 1);
    header.append(QByteArray(6, '\0'));
    appendBe16(header, std::uint16_t(m_channelCount));
    appendBe32(header, std::uint32_t(m_height));
    appendBe32(header, std::uint32_t(m_width));
    appendBe16(header, wide ? 16 : 8);
    // Greyscale, RGB and CMYK by channel count; any other count is written
    // as a multichannel document.
    std::uint16_t mode = 7;
    if (m_channelCount == 1)
        mode = 1;
    else if (m_channelCount == 3)
        mode = 3;
    else if (m_channelCount == 4)
        mode = 4;
    appendBe16(header, mode);
    // Three empty sections follow, and compression 0 marks the image data as raw.
    appendBe32(header, 0); // colour-mode data
    appendBe32(header, 0); // image resources
    appendBe32(header, 0); // layer and mask information
    appendBe16(header, 0); // raw image data

    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file untouched.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    bool ok = file.write(header) == header.size();
    // One plane per channel, channel 0 first, each in row order; written in
    // pieces of bounded size.
    const int piece = 1 << 20;
    QByteArray bytes;
    bytes.reserve(piece + 2);
    for (int c = 0; ok && c < m_channelCount; ++c) {
        for (int y = 0; ok && y < m_height; ++y) {
            for (int x = 0; ok && x < m_width; ++x) {
                const unsigned char *p = samplePointer(y, x, c);
                if (wide)
                    appendBe16(bytes, std::uint16_t(load16(p) << shift));
                else
                    bytes.append(char(*p));
                // The buffer is flushed at 1 MiB; the reserve of piece + 2 covers the one 16-bit
                // sample that can push it past that threshold.
                if (bytes.size() >= piece) {
                    ok = file.write(bytes) == bytes.size();
                    bytes.resize(0);
                }
            }
        }
    }
    // Writes the last partial piece; ok already false skips it.
    ok = ok && file.write(bytes) == bytes.size();
    if (!ok) {
        file.cancelWriting();
        return;
    }
    file.commit();
}

bool kVR_ColorImage::whiteBalanceInRect(double *factors, int left, int right, int top,
                                        int bottom) const
{
    // Only 8- or 16-bit RGB images qualify, and only their first three channels are summed.
    if (!factors || m_colorSpace != kVR_Color_sigRgb || m_channelCount < 3 ||
        !(is8Bit() || is16Bit()))
        return false;
    // The rectangle is clamped to the image; one left empty yields zero sums and false.
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, m_width);
    bottom = std::min(bottom, m_height);
    const double scale = is8Bit() ? 1.0 / 255.0 : 1.0 / 65535.0;
    double sums[3] = {0.0, 0.0, 0.0};
    for (int y = top; y < bottom; ++y) {
        for (int x = left; x < right; ++x) {
            for (int c = 0; c < 3; ++c) {
                const unsigned char *p = samplePointer(y, x, c);
                sums[c] += (is8Bit() ? double(*p) : double(load16(p))) * scale;
            }
        }
    }
    // A channel sum of 0 would divide by zero below, so it fails instead.
    if (!(sums[0] > 0.0) || !(sums[1] > 0.0) || !(sums[2] > 0.0))
        return false;
    // Grey-world factors scale each channel toward the mean of the three sums, and the sample
    // scale cancels in the ratio. For example sums 2, 4 and 6 give a mean of 4 and factors 2, 1
    // and 0.667.
    const double mean = (sums[0] + sums[1] + sums[2]) / 3.0;
    for (int c = 0; c < 3; ++c)
        factors[c] = mean / sums[c];
    return true;
}

bool kVR_ColorImage::whiteBalanceInArea(double *factors, double left, double right, double top,
                                        double bottom) const
{
    return whiteBalanceInRect(factors, fractionToPixel(left, m_width),
                              fractionToPixel(right, m_width), fractionToPixel(top, m_height),
                              fractionToPixel(bottom, m_height));
}

bool kVR_ColorImage::whiteBalance(double *factors) const
{
    return whiteBalanceInArea(factors, 0.0, 1.0, 0.0, 1.0);
}

bool kVR_ColorImage::fromTiffLab()
{
    return reencodeLab(true);
}

bool kVR_ColorImage::toTiffLab()
{
    return reencodeLab(false);
}

// TIFF CIELab: L* in 0..2^n - 1 for 0..100, a* and b* signed (8-bit: the
// value itself; 16-bit: 256 units per unit of a* and b*). The 8-bit engine
// encoding is the colour-management module's (a* + 128); the 16-bit one is
// that of kVR_ColorLabEncoding.h.
bool kVR_ColorImage::reencodeLab(bool fromTiff)
{
    // Only the first three channels are re-encoded; any further channels stay as they are.
    if (m_channelCount < 3 || !(is8Bit() || is16Bit()))
        return false;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            unsigned char *p[3] = {samplePointer(y, x, 0), samplePointer(y, x, 1),
                                   samplePointer(y, x, 2)};
            if (is8Bit()) {
                // Adding or subtracting 128 modulo 256 is the same thing.
                *p[1] = static_cast<unsigned char>(*p[1] ^ 0x80);
                *p[2] = static_cast<unsigned char>(*p[2] ^ 0x80);
                continue;
            }
            const std::uint16_t in[3] = {load16(p[0]), load16(p[1]), load16(p[2])};
            std::uint16_t out[3];
            if (fromTiff) {
                kVR_ColorimetryIF::LabColor lab;
                // TIFF stores a* and b* as signed 16-bit values, so 0xFF00 reads as -256 and gives
                // -1.0.
                lab.L = in[0] * 100.0 / 65535.0;
                lab.a = std::int16_t(in[1]) / 256.0;
                lab.b = std::int16_t(in[2]) / 256.0;
                kVR_Color_encodeLab16(lab, out);
            } else {
                const kVR_ColorimetryIF::LabColor lab = kVR_Color_decodeLab16(in);
                // a* and b* are clamped to the int16 range and stored in two's complement, so -1.0
                // gives -256, stored as 0xFF00.
                out[0] = std::uint16_t(roundLimited(lab.L * 65535.0 / 100.0, 65535));
                for (int c = 1; c < 3; ++c) {
                    const double v = (c == 1 ? lab.a : lab.b) * 256.0;
                    // Signed, stored in two's complement.
                    const long s = std::lround(std::min(32767.0, std::max(-32768.0, v)));
                    out[c] = std::uint16_t(s & 0xFFFF);
                }
            }
            for (int c = 0; c < 3; ++c)
                store16(p[c], out[c]);
        }
    }
    return true;
}

bool kVR_ColorImage::copyRows(const kVR_ColorImageIF *source, int count, int firstSourceRow,
                              int firstDestinationRow)
{
    return copyRowsImpl(source, count, firstSourceRow, firstDestinationRow, false);
}

bool kVR_ColorImage::copyImage(const kVR_ColorImageIF *source)
{
    // Whole-image copies need equal heights; copyRow then checks the width for each row.
    if (!source || source->height() != m_height)
        return false;
    return copyRowsImpl(source, m_height, 0, 0, false);
}

bool kVR_ColorImage::copyRowsExtend(const kVR_ColorImageIF *source, int count, int firstSourceRow,
                                    int firstDestinationRow)
{
    return copyRowsImpl(source, count, firstSourceRow, firstDestinationRow, true);
}

bool kVR_ColorImage::copyImageExtend(const kVR_ColorImageIF *source)
{
    if (!source || source->height() != m_height)
        return false;
    return copyRowsImpl(source, m_height, 0, 0, true);
}

bool kVR_ColorImage::copyRowsImpl(const kVR_ColorImageIF *source, int count, int firstSourceRow,
                                  int firstDestinationRow, bool extend)
{
    for (int i = 0; i < count; ++i) {
        // Stops at the first row that fails; rows copied before it stay in the destination.
        if (!copyRow(source, firstSourceRow + i, firstDestinationRow + i, extend))
            return false;
    }
    return true;
}

bool kVR_ColorImage::copyRow(const kVR_ColorImageIF *source, int sourceRow, int destinationRow,
                             bool extend)
{
    if (!source || sourceRow < 0 || sourceRow >= source->height() || destinationRow < 0 ||
        destinationRow >= m_height || source->width() != m_width)
        return false;
    const bool source8 = source->is8Bit();
    const bool dest8 = is8Bit();
    if (!(source8 || source->is16Bit()) || !(dest8 || is16Bit()))
        return false;

    const int sourceBits = source->bitsPerSample();
    // Maps the source's full range onto the destination's: 8 to 16 bits gives 65535 / 255 = 257,
    // so 255 becomes 65535.
    const double scale = double((std::uint32_t(1) << m_bitsPerSample) - 1) /
                         double((std::uint32_t(1) << sourceBits) - 1);
    // Equal depths copy values unchanged except for the clamp to the destination maximum.
    const bool rescale = sourceBits != m_bitsPerSample;
    const unsigned maximum = dest8 ? 255u : 65535u;
    const int sourceChannels = source->channelCount();
    const int common = std::min(sourceChannels, m_channelCount);
    const qint64 sourcePixel = source->pixelStride();
    const qint64 sourceSample = source->sampleStride();

    const unsigned char *in = source->rowPointer(sourceRow);
    unsigned char *out = rowPointer(destinationRow);
    // Walks by pixel stride from each row pointer, so negative strides on either side work.
    for (int x = 0; x < m_width; ++x, in += sourcePixel, out += m_pixelStride) {
        for (int j = 0; j < m_channelCount; ++j) {
            unsigned value = 0;
            int from = j;
            // Channels the source lacks repeat its last channel when extend is set, otherwise they
            // become 0. Copying grey to RGB with extend therefore yields three equal channels.
            if (j >= common)
                from = extend && sourceChannels > 0 ? sourceChannels - 1 : -1;
            if (from >= 0) {
                const unsigned char *s = in + qint64(from) * sourceSample;
                value = source8 ? *s : load16(s);
                value = rescale ? roundLimited(value * scale, maximum)
                                : std::min(value, maximum);
            }
            unsigned char *d = out + qint64(j) * m_sampleStride;
            if (dest8)
                *d = static_cast<unsigned char>(value);
            else
                store16(d, std::uint16_t(value));
        }
    }
    return true;
}

bool kVR_ColorImage::invertChannels(int first, int last)
{
    // A negative last means up to the final channel.
    if (last < 0)
        last = m_channelCount - 1;
    if (first < 0 || last < first || last >= m_channelCount)
        return false;
    // 32-bit samples are treated as floats and become 1 - v; 8- and 16-bit samples are inverted
    // bitwise, which gives maximum - v.
    const bool isFloat = m_bitsPerSample == 32;
    if (!(is8Bit() || is16Bit() || isFloat))
        return false;
    for (int y = 0; y < m_height; ++y) {
        for (int x = 0; x < m_width; ++x) {
            for (int c = first; c <= last; ++c) {
                unsigned char *p = samplePointer(y, x, c);
                if (is8Bit())
                    *p = static_cast<unsigned char>(~*p);
                else if (isFloat)
                    storeFloat(p, 1.0f - loadFloat(p));
                else
                    store16(p, std::uint16_t(~load16(p)));
            }
        }
    }
    return true;
}

namespace {

struct Strides
{
    qint64 row, pixel, sample;
};

// Builds a packed layout: extra channels widen the pixel stride without being image channels, rows
// have no padding, and reversed makes the sample stride negative. For example 3 channels plus 1
// extra at 8 bits give pixel stride 4 and row stride 4 * width.
bool factoryStrides(int width, int height, int bits, int channels, int extraChannels,
                    bool reversed, Strides &s)
{
    if (bits < 1 || bits > 32 || channels < 1 || extraChannels < 0 || width < 0 || height < 0)
        return false;
    const qint64 bytes = bytesOf(bits);
    s.sample = reversed ? -bytes : bytes;
    return mul64(bytes, qint64(channels) + qint64(extraChannels), s.pixel) &&
           mul64(qint64(width), s.pixel, s.row);
}

} // namespace

kVR_ColorImage *kVR_Color_createImage(int width, int height, std::uint32_t colorSpace, int bits,
                                      int channels, int extraChannels, bool reversed)
{
    Strides s;
    if (!factoryStrides(width, height, bits, channels, extraChannels, reversed, s))
        return nullptr;
    auto *image = new kVR_ColorImage(width, height, colorSpace, bits, channels, s.row, s.pixel,
                                     s.sample);
    // An image whose allocation failed is deleted, so callers get either null or a usable image,
    // which they then own.
    if (!image->hasBuffer()) {
        delete image;
        return nullptr;
    }
    return image;
}

kVR_ColorImage *kVR_Color_createImageView(void *buffer, int width, int height,
                                          std::uint32_t colorSpace, int bits, int channels,
                                          int extraChannels, bool reversed)
{
    Strides s;
    if (!buffer || !factoryStrides(width, height, bits, channels, extraChannels, reversed, s))
        return nullptr;
    return new kVR_ColorImage(buffer, width, height, colorSpace, bits, channels, s.row, s.pixel,
                              s.sample);
}

kVR_ColorImage *kVR_Color_createImageFromQImage(const QImage &image, std::uint32_t colorSpace)
{
    if (image.isNull())
        return nullptr;
    // Offset of red and the step from one channel to the next in memory.
    int redOffset = 0;
    int step = 1;
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
        // 0xAARRGGBB words: blue first in memory on little-endian machines.
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
        redOffset = 2;
        step = -1;
#else
        redOffset = 1;
#endif
        break;
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied:
        break;
    // Any other format returns null.
    default:
        return nullptr;
    }
    // The view writes into memory the QImage may share with other copies;
    // the caller guarantees it holds the only one (see the header).
    auto *bits = const_cast<uchar *>(image.constBits());
    // Alpha is never a channel of the view: three 8-bit channels with pixel stride 4, and
    // bytesPerLine as the row stride so that any row padding is skipped.
    return new kVR_ColorImage(bits + redOffset, image.width(), image.height(), colorSpace, 8, 3,
                              image.bytesPerLine(), 4, step);
}
