#ifndef RAWIMAGEIF_H
#define RAWIMAGEIF_H

#include <QByteArray>
#include <QString>

#include <cstdint>

// A pixel buffer: interleaved samples of 8-bit, 16-bit or 32-bit float
// depth, rows packed top to bottom without gaps, multi-byte samples in host
// byte order. The sample of channel k at (x, y) lies at sample index
// (x + y * width) * channels + k.
//
// Sample types: 0 empty, 1 8-bit, 2 16-bit, 3 32-bit float.
//
// The pixel and sample accessors check nothing: callers keep within width,
// height and channels and use the family that matches sampleType. Sizes and
// sample indices are 64-bit.
class RawImageIF
{
public:
    virtual ~RawImageIF() = default;

    // Restores the buffer from a blob; false (and an empty buffer) when the
    // blob is refused.
    virtual bool fromByteArray(const QByteArray &blob) = 0;
    // The blob of the buffer; empty for an empty buffer.
    virtual QByteArray toByteArray() const = 0;

    // Releases the old samples, then reserves width x height x channels
    // samples of 8, 16 or 32 bits (not initialised). Make and model may be
    // null; at most 63 characters of each are kept. False (and an empty
    // buffer) for other bit depths or when the memory cannot be reserved.
    virtual bool allocate(std::uint32_t width, std::uint32_t height, std::uint16_t channels,
                          std::uint16_t bits, const char *make, const char *model,
                          float sourceWidth, float sourceHeight) = 0;
    // Releases the samples; true when a buffer was released.
    virtual bool clear() = 0;

    // Copies height * bytesPerRow bytes from the source.
    virtual void setData(const std::uint8_t *source) = 0;
    virtual void setData(const std::uint16_t *source) = 0;
    virtual void setData(const float *source) = 0;

    virtual std::uint8_t *pixel8(std::uint32_t x, std::uint32_t y) = 0;
    virtual const std::uint8_t *pixel8(std::uint32_t x, std::uint32_t y) const = 0;
    virtual std::uint8_t sample8(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const = 0;
    virtual std::uint8_t sample8At(std::uint64_t index) const = 0;

    virtual std::uint16_t *pixel16(std::uint32_t x, std::uint32_t y) = 0;
    virtual const std::uint16_t *pixel16(std::uint32_t x, std::uint32_t y) const = 0;
    virtual std::uint16_t sample16(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const = 0;
    virtual std::uint16_t sample16At(std::uint64_t index) const = 0;

    virtual float *pixel32(std::uint32_t x, std::uint32_t y) = 0;
    virtual const float *pixel32(std::uint32_t x, std::uint32_t y) const = 0;
    virtual float sampleFloat(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const = 0;
    virtual float sampleFloatAt(std::uint64_t index) const = 0;

    virtual std::uint8_t *row8(std::uint32_t y) = 0;
    virtual const std::uint8_t *row8(std::uint32_t y) const = 0;
    virtual std::uint16_t *row16(std::uint32_t y) = 0;
    virtual const std::uint16_t *row16(std::uint32_t y) const = 0;
    virtual float *row32(std::uint32_t y) = 0;
    virtual const float *row32(std::uint32_t y) const = 0;

    // The high byte of a 16-bit sample.
    virtual std::uint8_t sample16High(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const = 0;

    virtual void setSample32(std::uint32_t x, std::uint32_t y, std::uint32_t channel, float value) = 0;
    virtual void setSample16(std::uint32_t x, std::uint32_t y, std::uint32_t channel, std::uint16_t value) = 0;
    virtual void setSample8(std::uint32_t x, std::uint32_t y, std::uint32_t channel, std::uint8_t value) = 0;

    // "image width=%d, height=%d, channels=%d, bits=%d\n"
    virtual QString infoText() const = 0;

    virtual int sampleType() const = 0;
    virtual std::uint32_t width() const = 0;
    virtual std::uint32_t height() const = 0;
    virtual std::uint16_t channels() const = 0;
    // 32 for float, 16 for 16-bit, 8 otherwise (also when empty).
    virtual std::uint16_t bitsPerSample() const = 0;
    virtual std::uint16_t bytesPerSample() const = 0;
    virtual std::uint64_t bytesPerRow() const = 0;

    // NUL-terminated, Latin-1; empty when absent.
    virtual const char *cameraMake() const = 0;
    virtual const char *cameraModel() const = 0;

    // Size of a decoded camera image before its reduction; 0 for every other
    // source.
    virtual float sourceWidth() const = 0;
    virtual float sourceHeight() const = 0;

    // The 60 header bytes that travel with the buffer through copies, swaps
    // and blobs (their meaning belongs to the buffer's owners).
    virtual std::uint8_t *reservedHeader() = 0;
    virtual const std::uint8_t *reservedHeader() const = 0;

    // Minimum and maximum of channels 0, 1, 2 over all pixels of an 8- or
    // 16-bit buffer (a missing channel reports 65535 and 0; a float buffer is
    // not scanned). False, writing nothing, when the buffer has fewer than
    // required channels.
    virtual bool channelRange(int minimum[3], int maximum[3], int required) const = 0;
};

#endif
