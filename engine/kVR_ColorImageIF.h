#ifndef KVR_COLORIMAGEIF_H
#define KVR_COLORIMAGEIF_H

#include <QString>
#include <QtGlobal>

#include <cstdint>

class kVR_ColorProfileIF;

// The engine's view of a block of pixels: an origin, width and height, a
// sample depth, a channel count, three byte strides and the colour space of
// the samples, with an optional attached profile. The address of a sample is
//   origin + row * rowStride + column * pixelStride + channel * sampleStride
// and every stride may be negative, so one type describes interleaved RGB,
// BGR read backwards, padded pixels and sub-rectangles of a larger buffer.
//
// Samples of 1 to 8 bits are stored as bytes ("8-bit"), of 9 to 16 bits as
// 16-bit words in native byte order ("16-bit"); 32 bits are single-precision
// floats. An image is used by one thread at a time.
class kVR_ColorImageIF
{
public:
    virtual ~kVR_ColorImageIF() = default;

    virtual unsigned char *samplePointer(int row, int column, int channel) = 0;
    virtual const unsigned char *samplePointer(int row, int column, int channel) const = 0;
    // The first sample (channel 0 of column 0) of a row.
    virtual unsigned char *rowPointer(int row) = 0;
    virtual const unsigned char *rowPointer(int row) const = 0;

    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual std::uint32_t colorSpace() const = 0;
    virtual int bitsPerSample() const = 0;
    // (bitsPerSample + 7) / 8
    virtual int bytesPerSample() const = 0;
    virtual int bitsPerPixel() const = 0;
    virtual int bytesPerPixel() const = 0;
    // bitsPerSample in 1..8, respectively 9..16.
    virtual bool is8Bit() const = 0;
    virtual bool is16Bit() const = 0;
    virtual int channelCount() const = 0;
    virtual qint64 rowStride() const = 0;
    virtual qint64 pixelStride() const = 0;
    virtual qint64 sampleStride() const = 0;

    // The attached copy, owned by the image; null when none.
    virtual kVR_ColorProfileIF *profile() const = 0;
    // Attaches a copy of the profile (replacing the one attached before); a
    // null or invalid profile leaves the image without one.
    virtual void setProfile(const kVR_ColorProfileIF *profile) = 0;

    // Writes the image as an uncompressed Photoshop file (1 to 16 bits per
    // sample; other depths and unwritable paths write nothing). An existing
    // file is replaced only when the whole file was written.
    virtual void saveAsPsd(const QString &path) const = 0;

    // Grey-world white-balance factors of an 8- or 16-bit 'RGB ' image over
    // the pixel rectangle [left, right) x [top, bottom), clamped to the image:
    // m / sumR, m / sumG, m / sumB with m the mean of the three channel sums.
    // False for another colour space or depth, fewer than three channels, or
    // when a channel sums to 0 (an empty rectangle too).
    virtual bool whiteBalanceInRect(double *factors, int left, int right, int top,
                                    int bottom) const = 0;
    // The same over a rectangle given as fractions 0..1 of width and height.
    virtual bool whiteBalanceInArea(double *factors, double left, double right, double top,
                                    double bottom) const = 0;
    // The same over the whole image.
    virtual bool whiteBalance(double *factors) const = 0;

    // In place, channels 0..2 of every pixel, between TIFF CIELab samples and
    // the engine's Lab encoding (8-bit: that of the colour-management module;
    // 16-bit: kVR_ColorLabEncoding.h). False for fewer than three channels or
    // a depth other than 8 or 16 bits.
    virtual bool fromTiffLab() = 0;
    virtual bool toTiffLab() = 0;

    // copyRow for count rows from firstSourceRow into rows from
    // firstDestinationRow on; stops at the first failure. Channels the
    // source lacks become 0. A count of 0 or less copies nothing (true).
    virtual bool copyRows(const kVR_ColorImageIF *source, int count, int firstSourceRow,
                          int firstDestinationRow) = 0;
    // copyRows of the whole image; false when the heights differ.
    virtual bool copyImage(const kVR_ColorImageIF *source) = 0;
    // As copyRows, but channels the source lacks repeat its last channel.
    virtual bool copyRowsExtend(const kVR_ColorImageIF *source, int count, int firstSourceRow,
                                int firstDestinationRow) = 0;
    virtual bool copyImageExtend(const kVR_ColorImageIF *source) = 0;
    // One row, each image in its own layout: destination channel j takes
    // source channel j, or for channels the source lacks 0 (with extend the
    // source's last channel), rescaled by (2^dstBits - 1) / (2^srcBits - 1)
    // and rounded half up when the depths differ. False when a row is out of
    // range, the widths differ or a side is neither 8- nor 16-bit.
    virtual bool copyRow(const kVR_ColorImageIF *source, int sourceRow, int destinationRow,
                         bool extend) = 0;
    // Inverts channels first..last (last < 0: the last channel) in place:
    // one's complement for 8- and 16-bit samples, 1 - x for 32-bit floats.
    // False for an empty or out-of-range channel range or another depth.
    virtual bool invertChannels(int first, int last) = 0;
};

#endif
