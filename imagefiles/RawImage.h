#ifndef RAWIMAGE_H
#define RAWIMAGE_H

#include "RawImageIF.h"

#include <string>

// The one implementation of RawImageIF: an owned sample block with its
// geometry, the camera make and model, the size of the camera image before
// reduction and 60 reserved header bytes.
//
// Copies are deep; swap exchanges everything without copying samples. The
// camera texts, the source size and the reserved header survive clear.
//
// Blob (the file format of the raw-conversion cache), numbers little-endian:
//   0 zero (8) | 8 "RawImage" | 16 version 1 (u32) | 20 zero (4)
//   24 sample type (u32) | 28 width (u32) | 32 height (u32) | 36 channels (u16)
//   38 zero (2) | 40 source width (f32) | 44 source height (f32)
//   48 camera make (64) | 112 camera model (64) | 176 reserved header (60)
//   236 zero (4) | 240 sample byte count (u64) | 248 samples | 7 zero bytes
class RawImage : public RawImageIF
{
public:
    static constexpr int cameraTextSize = 64;
    static constexpr int reservedHeaderSize = 60;
    static constexpr int blobHeaderSize = 248;
    static constexpr int blobTrailerSize = 7;
    // A blob is one QByteArray, whose size is a signed 32-bit count.
    static constexpr std::uint64_t maxBlobSampleBytes = 2147483392u;
    // A block from this size is a large one: backed by the system's large
    // pages where it has them free (asksForLargePages) and keeps its free
    // ones (freeLargePagesGoBack), and kept for the next buffer of its size
    // when freed (below).
    static constexpr std::uint64_t largeBlockBytes = 4 * 1024 * 1024;
    // The free memory in large pages that a large block leaves to others.
    static constexpr std::uint64_t largePageReserveBytes = 16 * 1024 * 1024;
    // Whether a fresh block of bytes asks for large pages (Linux's
    // transparent huge pages of largePageBytes) while the system states
    // freeLargePages of them free: only when they cover it twice over
    // besides the reserve, so that its first touch takes pages the system
    // has free. Where the system would first have to reclaim or compact
    // memory for them, the block's first touch would wait for it.
    static bool asksForLargePages(std::uint64_t bytes, std::uint64_t largePageBytes,
                                  std::uint64_t freeLargePages);
    // Whether the system hands its free blocks of largePageBytes back to
    // the machine it runs on, as a virtual machine that reports its free
    // pages does with every free block from the order that reportingOrder
    // (the text of /sys/module/page_reporting/parameters/page_reporting_order)
    // states: a large page taken from such blocks has lost its memory a
    // moment after it was freed, and its first touch waits for the host to
    // give every small page of it back, many times what small pages cost
    // (which the system keeps). No order, or a text of another form, hands
    // none back.
    static bool freeLargePagesGoBack(std::uint64_t largePageBytes,
                                     const std::string &reportingOrder);
    // The system's reporting order, the first line of
    // /sys/module/page_reporting/parameters/page_reporting_order (empty
    // where it states none).
    static std::string pageReportingOrder();
    // The free blocks of 2^order small pages that a text in the form of
    // /proc/buddyinfo states over all its zones (a larger free block counts
    // as the blocks it holds); 0 for a text of another form.
    static std::uint64_t freeBlocksOfOrder(const std::string &buddyinfo, int order);
    // A freed large block is kept this long for the next buffer of its
    // exact size (a photograph after one from the same camera, a copy after
    // a copy), which then needs no fresh memory; one block at most, given
    // back to the system when nothing took it in time, or at once when a
    // buffer of another large size is made. A block beyond
    // spareBlockMaxBytes goes back at once: it would hold more than the
    // images' memory budget allows for long.
    static constexpr int spareBlockHoldMs = 2000;
    static constexpr std::uint64_t spareBlockMaxBytes = 256 * 1024 * 1024;

    // Sets how long a freed large block is kept (0: none is kept) and gives
    // back the block kept now; the hold in force (spareBlockHoldMs, or 0
    // where the address sanitizer watches freed memory). Any thread.
    static void setSpareBlockHold(int milliseconds);
    static int spareBlockHold();
    // The size of the block kept now (0: none), and how many buffers took a
    // kept block so far.
    static std::uint64_t spareBlockBytes();
    static long spareBlockReuses();

    RawImage();
    RawImage(std::uint32_t width, std::uint32_t height, std::uint16_t channels, std::uint16_t bits,
             const char *make, const char *model, float sourceWidth, float sourceHeight);
    RawImage(const RawImageIF &source);
    RawImage(const RawImage &source);
    RawImage &operator=(const RawImageIF &source);
    RawImage &operator=(const RawImage &source);
    ~RawImage() override;

    void swap(RawImage &other) noexcept;

    bool fromByteArray(const QByteArray &blob) override;
    QByteArray toByteArray() const override;
    bool allocate(std::uint32_t width, std::uint32_t height, std::uint16_t channels,
                  std::uint16_t bits, const char *make, const char *model, float sourceWidth,
                  float sourceHeight) override;
    bool clear() override;

    // As allocate, with a block of at least roomBytes: room for a reader
    // that fills the block in a wider layout first and packs it into the
    // samples' layout in place. shrinkToFit then gives the room beyond the
    // samples back (a buffer without room keeps its block).
    bool allocateWithRoom(std::uint32_t width, std::uint32_t height, std::uint16_t channels,
                          std::uint16_t bits, const char *make, const char *model,
                          float sourceWidth, float sourceHeight, std::uint64_t roomBytes);
    void shrinkToFit();

    // Maps in the pages of rows first to first + count - 1 (those beyond the
    // last row are left out) before a reader writes them: one call into the
    // system for a band of a fresh block instead of a fault per small page.
    // The samples stay as they are; no page is mapped in but those that hold
    // the rows, and a system that cannot do it lets the writes fault them in
    // as before.
    void mapRowsIn(std::uint32_t first, std::uint32_t count);
    // The rows of the band a reader maps in at a time, about 2 MB of the
    // buffer's rows (at least one).
    std::uint32_t rowsPerMappedBand() const;

    void setData(const std::uint8_t *source) override;
    void setData(const std::uint16_t *source) override;
    void setData(const float *source) override;

    std::uint8_t *pixel8(std::uint32_t x, std::uint32_t y) override;
    const std::uint8_t *pixel8(std::uint32_t x, std::uint32_t y) const override;
    std::uint8_t sample8(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const override;
    std::uint8_t sample8At(std::uint64_t index) const override;

    std::uint16_t *pixel16(std::uint32_t x, std::uint32_t y) override;
    const std::uint16_t *pixel16(std::uint32_t x, std::uint32_t y) const override;
    std::uint16_t sample16(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const override;
    std::uint16_t sample16At(std::uint64_t index) const override;

    float *pixel32(std::uint32_t x, std::uint32_t y) override;
    const float *pixel32(std::uint32_t x, std::uint32_t y) const override;
    float sampleFloat(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const override;
    float sampleFloatAt(std::uint64_t index) const override;

    std::uint8_t *row8(std::uint32_t y) override;
    const std::uint8_t *row8(std::uint32_t y) const override;
    std::uint16_t *row16(std::uint32_t y) override;
    const std::uint16_t *row16(std::uint32_t y) const override;
    float *row32(std::uint32_t y) override;
    const float *row32(std::uint32_t y) const override;

    std::uint8_t sample16High(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const override;

    void setSample32(std::uint32_t x, std::uint32_t y, std::uint32_t channel, float value) override;
    void setSample16(std::uint32_t x, std::uint32_t y, std::uint32_t channel, std::uint16_t value) override;
    void setSample8(std::uint32_t x, std::uint32_t y, std::uint32_t channel, std::uint8_t value) override;

    QString infoText() const override;

    int sampleType() const override;
    std::uint32_t width() const override;
    std::uint32_t height() const override;
    std::uint16_t channels() const override;
    std::uint16_t bitsPerSample() const override;
    std::uint16_t bytesPerSample() const override;
    std::uint64_t bytesPerRow() const override;

    const char *cameraMake() const override;
    const char *cameraModel() const override;
    float sourceWidth() const override;
    float sourceHeight() const override;
    std::uint8_t *reservedHeader() override;
    const std::uint8_t *reservedHeader() const override;

    bool channelRange(int minimum[3], int maximum[3], int required) const override;

    // bytes = width x height x channels x bytes per sample; false when the
    // bit depth is not 8, 16 or 32 or the product does not fit 63 bits.
    static bool sampleBytes(std::uint32_t width, std::uint32_t height, std::uint16_t channels,
                            std::uint16_t bits, std::uint64_t &bytes);

private:
    std::uint64_t sampleIndex(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const;
    std::uint64_t byteSize() const;

    std::uint8_t *m_data = nullptr;
    // The size of the block m_data points to (at least the samples').
    std::size_t m_blockBytes = 0;
    int m_sampleType = 0;
    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::uint16_t m_channels = 0;
    float m_sourceWidth = 0.0f;
    float m_sourceHeight = 0.0f;
    char m_cameraMake[cameraTextSize] = {};
    char m_cameraModel[cameraTextSize] = {};
    std::uint8_t m_reservedHeader[reservedHeaderSize] = {};
};

#endif
