#ifndef KVR_COLORIMAGE_H
#define KVR_COLORIMAGE_H

#include "kVR_ColorImageIF.h"

class QImage;

// The colour image: either owns its (zeroed) buffer or looks at memory that
// belongs to someone else, which must outlive it.
class kVR_ColorImage : public kVR_ColorImageIF
{
public:
    // Own buffer: allocates exactly the bytes that the strides can address,
    // from the smallest to the largest sample offset (both 0 for an image
    // without pixels), and places the origin so that negative strides stay
    // inside the allocation. When the size cannot be represented or the
    // allocation fails the image has no buffer (hasBuffer() is false).
    kVR_ColorImage(int width, int height, std::uint32_t colorSpace, int bitsPerSample,
                   int channels, qint64 rowStride, qint64 pixelStride, qint64 sampleStride);
    // View: the origin is buffer; nothing is owned or copied.
    kVR_ColorImage(void *buffer, int width, int height, std::uint32_t colorSpace,
                   int bitsPerSample, int channels, qint64 rowStride, qint64 pixelStride,
                   qint64 sampleStride);
    ~kVR_ColorImage() override;

    kVR_ColorImage(const kVR_ColorImage &) = delete;
    kVR_ColorImage &operator=(const kVR_ColorImage &) = delete;

    unsigned char *samplePointer(int row, int column, int channel) override;
    const unsigned char *samplePointer(int row, int column, int channel) const override;
    unsigned char *rowPointer(int row) override;
    const unsigned char *rowPointer(int row) const override;

    int width() const override;
    int height() const override;
    std::uint32_t colorSpace() const override;
    int bitsPerSample() const override;
    int bytesPerSample() const override;
    int bitsPerPixel() const override;
    int bytesPerPixel() const override;
    bool is8Bit() const override;
    bool is16Bit() const override;
    int channelCount() const override;
    qint64 rowStride() const override;
    qint64 pixelStride() const override;
    qint64 sampleStride() const override;

    kVR_ColorProfileIF *profile() const override;
    void setProfile(const kVR_ColorProfileIF *profile) override;

    void saveAsPsd(const QString &path) const override;

    bool whiteBalanceInRect(double *factors, int left, int right, int top,
                            int bottom) const override;
    bool whiteBalanceInArea(double *factors, double left, double right, double top,
                            double bottom) const override;
    bool whiteBalance(double *factors) const override;

    bool fromTiffLab() override;
    bool toTiffLab() override;

    bool copyRows(const kVR_ColorImageIF *source, int count, int firstSourceRow,
                  int firstDestinationRow) override;
    bool copyImage(const kVR_ColorImageIF *source) override;
    bool copyRowsExtend(const kVR_ColorImageIF *source, int count, int firstSourceRow,
                        int firstDestinationRow) override;
    bool copyImageExtend(const kVR_ColorImageIF *source) override;
    bool copyRow(const kVR_ColorImageIF *source, int sourceRow, int destinationRow,
                 bool extend) override;
    bool invertChannels(int first, int last) override;

    // False only for an own-buffer image whose allocation failed.
    bool hasBuffer() const;
    // Bytes allocated by the image itself; 0 for a view.
    qint64 bufferSize() const;

private:
    bool copyRowsImpl(const kVR_ColorImageIF *source, int count, int firstSourceRow,
                      int firstDestinationRow, bool extend);
    bool reencodeLab(bool fromTiff);

    unsigned char *m_ownedBuffer = nullptr;
    qint64 m_bufferSize = 0;
    bool m_allocationFailed = false;
    unsigned char *m_origin = nullptr;
    int m_width = 0;
    int m_height = 0;
    std::uint32_t m_colorSpace = 0x20202020u;
    int m_bitsPerSample = 0;
    int m_channelCount = 0;
    qint64 m_rowStride = 0;
    qint64 m_pixelStride = 0;
    qint64 m_sampleStride = 0;
    kVR_ColorProfileIF *m_attachedProfile = nullptr;
};

// Factories; the caller owns the result and deletes it through the virtual
// destructor. With s = (bits + 7) / 8 bytes per sample: pixelStride =
// s x (channels + extraChannels), rowStride = width x pixelStride,
// sampleStride = s, or -s when reversed (channel 0 last in memory). Extra
// channels are padding inside each pixel that no operation touches.
// Null for bits outside 1..32, channels below 1, extra channels below 0, a
// negative width or height, or (own buffer) a failed allocation.

// A new image with its own zeroed buffer.
kVR_ColorImage *kVR_Color_createImage(int width, int height, std::uint32_t colorSpace, int bits,
                                      int channels, int extraChannels, bool reversed);

// A view over the caller's buffer with the same strides; null for a null
// buffer. With reversed, buffer is the address of channel 0, which is the
// last sample of the first pixel.
kVR_ColorImage *kVR_Color_createImageView(void *buffer, int width, int height,
                                          std::uint32_t colorSpace, int bits, int channels,
                                          int extraChannels, bool reversed);

// An 8-bit, three-channel view onto a 32-bit QImage whose channels 0, 1, 2
// read red, green and blue; the alpha or padding byte is never touched. The
// view uses the QImage's memory without detaching it: a caller that writes
// through the view passes a QImage it alone holds. Null for a null image or
// a format other than the 8-bit-per-channel 32-bit RGB formats.
kVR_ColorImage *kVR_Color_createImageFromQImage(const QImage &image, std::uint32_t colorSpace);

#endif
