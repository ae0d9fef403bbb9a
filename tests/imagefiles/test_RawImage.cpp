/*
 * Tests RawImage, an interleaved buffer of width x height x channels samples stored as 8-bit or
 * 16-bit integers or 32-bit floats. The image also carries camera make and model texts, a source
 * size and a reserved header. Allocation accepts only those three depths and refuses any size
 * whose byte count overflows. Clearing frees the samples but keeps the other fields. The blob
 * tests fix a little-endian layout: a 248-byte header, then the samples, then seven zero bytes.
 * fromByteArray must leave an empty buffer whenever the input is malformed, even if the image held
 * data before.
 */
#include "imagefiles/RawImage.h"

#include <QtEndian>

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(RawImage, AllocateSetsGeometryAndDepth)
{
    const struct
    {
        std::uint16_t bits;
        int type;
        std::uint16_t bytes;
    } cases[] = {{8, 1, 1}, {16, 2, 2}, {32, 3, 4}};
    for (const auto &c : cases) {
        RawImage image;
        ASSERT_TRUE(image.allocate(3, 2, 4, c.bits, "Make", "Model", 30.0f, 20.0f));
        EXPECT_EQ(image.sampleType(), c.type);
        EXPECT_EQ(image.bitsPerSample(), c.bits);
        EXPECT_EQ(image.bytesPerSample(), c.bytes);
        // Rows have no padding, so the row stride is exactly width * channels * bytesPerSample.
        EXPECT_EQ(image.bytesPerRow(), 3u * 4u * c.bytes);
        EXPECT_EQ(image.row8(1) - image.row8(0), std::ptrdiff_t(3 * 4 * c.bytes));
        EXPECT_STREQ(image.cameraMake(), "Make");
        EXPECT_STREQ(image.cameraModel(), "Model");
        EXPECT_EQ(image.sourceWidth(), 30.0f);
        EXPECT_EQ(image.sourceHeight(), 20.0f);
    }
}

TEST(RawImage, OtherBitDepthsProduceNoBuffer)
{
    for (std::uint16_t bits : {0, 1, 12, 24, 64}) {
        // The image starts out with a valid buffer, which shows that a refused allocate also drops
        // what was there before.
        RawImage image(2, 2, 3, 8, nullptr, nullptr, 0, 0);
        EXPECT_FALSE(image.allocate(2, 2, 3, bits, nullptr, nullptr, 0, 0)) << bits;
        EXPECT_EQ(image.sampleType(), 0);
        EXPECT_EQ(image.width(), 0u);
        EXPECT_EQ(image.channels(), 0);
    }
}

TEST(RawImage, SizesThatDoNotFitAreRefused)
{
    RawImage image;
    // 0xFFFFFFFF squared times 0xFFFF channels times 4 bytes does not fit in 64 bits, so allocate
    // refuses before it tries to reserve memory.
    EXPECT_FALSE(image.allocate(0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFF, 32, nullptr, nullptr, 0, 0));
    EXPECT_EQ(image.sampleType(), 0);
    std::uint64_t bytes = 1;
    EXPECT_FALSE(RawImage::sampleBytes(0xFFFFFFFFu, 0xFFFFFFFFu, 2, 16, bytes));
    // 0xFFFFFFFF * 2 * 3 * 4 = 0xFFFFFFFF * 24 fits in 64 bits, so the call succeeds and stores
    // the product in bytes.
    EXPECT_TRUE(RawImage::sampleBytes(0xFFFFFFFFu, 2, 3, 32, bytes));
    EXPECT_EQ(bytes, 0xFFFFFFFFull * 24u);
}

TEST(RawImage, ClearReportsWhetherABufferWasReleased)
{
    RawImage image;
    EXPECT_FALSE(image.clear());
    image.allocate(2, 2, 1, 16, "M", "N", 4, 4);
    // The reserved header is filled first so the checks below can show that clear keeps it.
    std::memset(image.reservedHeader(), 0xAB, RawImage::reservedHeaderSize);
    EXPECT_TRUE(image.clear());
    EXPECT_FALSE(image.clear());
    EXPECT_EQ(image.sampleType(), 0);
    // A cleared image reports sample type 0 but 8 bits per sample, not 0.
    EXPECT_EQ(image.bitsPerSample(), 8);
    // Texts, source size and reserved header survive.
    EXPECT_STREQ(image.cameraMake(), "M");
    EXPECT_EQ(image.sourceWidth(), 4.0f);
    EXPECT_EQ(image.reservedHeader()[59], 0xAB);
}

TEST(RawImage, CameraTextsKeepAtMost63Characters)
{
    const std::string longText(100, 'x');
    RawImage image(1, 1, 1, 8, longText.c_str(), nullptr, 0, 0);
    // 63 characters plus the terminating zero fill the 64-byte text field that the blob layout
    // gives at offsets 48 and 112.
    EXPECT_EQ(std::strlen(image.cameraMake()), 63u);
    EXPECT_STREQ(image.cameraModel(), "");
}

TEST(RawImage, AccessorsAddressInterleavedRows)
{
    RawImage image(3, 2, 2, 16, nullptr, nullptr, 0, 0);
    for (std::uint32_t y = 0; y < 2; ++y)
        for (std::uint32_t x = 0; x < 3; ++x)
            for (std::uint32_t k = 0; k < 2; ++k)
                image.setSample16(x, y, k, std::uint16_t(0x1000 * (y + 1) + 0x10 * x + k));
    EXPECT_EQ(image.sample16(2, 1, 1), 0x2021);
    // The flat index is (x + y * width) * channels + k, here (2 + 1 * 3) * 2 + 1 = 11.
    EXPECT_EQ(image.sample16At((2 + 1 * 3) * 2 + 1), 0x2021);
    EXPECT_EQ(image.pixel16(1, 1), image.row16(1) + 2);
    // sample16High returns the top byte of the 16-bit sample: 0x2021 gives 0x20.
    EXPECT_EQ(image.sample16High(2, 1, 1), 0x20);
    image.setSample16(0, 0, 0, 0x1234);
    EXPECT_EQ(image.sample16High(0, 0, 0), 0x12);

    RawImage f(2, 1, 1, 32, nullptr, nullptr, 0, 0);
    f.setSample32(1, 0, 0, 0.25f);
    EXPECT_EQ(f.sampleFloat(1, 0, 0), 0.25f);
    EXPECT_EQ(f.sampleFloatAt(1), 0.25f);
    EXPECT_EQ(f.row32(0) + 1, f.pixel32(1, 0));

    RawImage b(2, 2, 3, 8, nullptr, nullptr, 0, 0);
    const std::uint8_t source[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // setData copies a whole buffer's worth of samples from source; then sample8(1, 1, 2) reads
    // index (1 + 1 * 2) * 3 + 2 = 11, which holds 12.
    b.setData(source);
    EXPECT_EQ(b.sample8(1, 1, 2), 12);
    EXPECT_EQ(b.sample8At(4), 5);
    EXPECT_EQ(*b.pixel8(0, 1), 7);
    b.setSample8(0, 0, 0, 99);
    EXPECT_EQ(b.row8(0)[0], 99);
}

TEST(RawImage, InfoText)
{
    RawImage image(7, 5, 4, 16, nullptr, nullptr, 0, 0);
    EXPECT_EQ(image.infoText(), QStringLiteral("image width=7, height=5, channels=4, bits=16\n"));
}

TEST(RawImage, CopiesAreDeepAndSwapExchangesEverything)
{
    RawImage source(2, 2, 3, 16, "Make", "Model", 8, 6);
    // Writing all 12 samples through row 0 works only because rows follow each other with no gap.
    for (std::uint64_t i = 0; i < 12; ++i)
        reinterpret_cast<std::uint16_t *>(source.row8(0))[i] = std::uint16_t(i * 1000);
    source.reservedHeader()[0] = 42;
    RawImage copy(source);
    // A copy owns a separate sample buffer, so writing to it leaves the source unchanged.
    EXPECT_NE(copy.row8(0), source.row8(0));
    EXPECT_EQ(std::memcmp(copy.row8(0), source.row8(0), 24), 0);
    EXPECT_EQ(copy.reservedHeader()[0], 42);
    EXPECT_EQ(copy.sourceWidth(), 8.0f);
    copy.setSample16(0, 0, 0, 7);
    EXPECT_EQ(source.sample16(0, 0, 0), 0);

    RawImage assigned;
    assigned = source;
    EXPECT_EQ(assigned.sample16(1, 1, 2), 11000);

    RawImage empty;
    empty.reservedHeader()[1] = 9;
    // Copying an image with no samples still carries its reserved header across.
    RawImage emptyCopy(empty);
    EXPECT_EQ(emptyCopy.sampleType(), 0);
    EXPECT_EQ(emptyCopy.reservedHeader()[1], 9);

    const std::uint8_t *samples = source.row8(0);
    // swap exchanges the buffer pointer itself, along with the texts, sample type and reserved
    // header.
    empty.swap(source);
    EXPECT_EQ(empty.row8(0), samples);
    EXPECT_EQ(source.sampleType(), 0);
    EXPECT_EQ(source.reservedHeader()[1], 9);
    EXPECT_STREQ(empty.cameraModel(), "Model");
}

TEST(RawImage, ChannelRange)
{
    RawImage image(2, 1, 4, 8, nullptr, nullptr, 0, 0);
    // With 4 interleaved channels, pixel 0 is 10, 200, 3, 0 and pixel 1 is 20, 100, 3, 255; asking
    // for 3 channels gives channel 0 the range 10 to 20 and channel 1 the range 100 to 200.
    const std::uint8_t s[8] = {10, 200, 3, 0, 20, 100, 3, 255};
    image.setData(s);
    int lo[3] = {-1, -1, -1};
    int hi[3] = {-1, -1, -1};
    ASSERT_TRUE(image.channelRange(lo, hi, 3));
    EXPECT_EQ(lo[0], 10);
    EXPECT_EQ(hi[0], 20);
    EXPECT_EQ(lo[1], 100);
    EXPECT_EQ(hi[1], 200);
    EXPECT_EQ(lo[2], 3);
    EXPECT_EQ(hi[2], 3);
    // Asking for more channels than the image has returns false.
    EXPECT_FALSE(image.channelRange(lo, hi, 5));

    RawImage grey(1, 2, 1, 16, nullptr, nullptr, 0, 0);
    const std::uint16_t g[2] = {500, 60000};
    grey.setData(g);
    ASSERT_TRUE(grey.channelRange(lo, hi, 1));
    EXPECT_EQ(lo[0], 500);
    EXPECT_EQ(hi[0], 60000);
    // Although only one channel was asked for, entries 1 and 2 of the arrays are also overwritten,
    // with 65535 as low and 0 as high.
    EXPECT_EQ(lo[1], 65535); // channels the buffer lacks
    EXPECT_EQ(hi[2], 0);

    RawImage rgb(1, 1, 3, 8, nullptr, nullptr, 0, 0);
    EXPECT_FALSE(rgb.channelRange(lo, hi, 4));
}

// A reader maps in about 2 MB of the buffer's rows at a time, whatever the
// file's rows took (a bit-packed row widens eightfold in an 8-bit buffer).
TEST(RawImage, TheMappedBandIsTwoMegabytesOfTheBuffersRows)
{
    struct Case
    {
        std::uint32_t width;
        std::uint16_t channels;
        std::uint16_t bits;
        std::uint32_t rows;
    };
    // Rows per band are 2097152 divided by the row's byte size, rounded down, and never less than
    // one. For example, 1000 * 3 * 1 = 3000 bytes gives 699 rows, and a 12582912-byte row still
    // gives 1 row.
    const Case cases[] = {
        {1024, 1, 8, 2048},
        {1024, 4, 16, 256},
        {1000, 3, 8, 699},
        {1 << 20, 3, 32, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.width);
        RawImage image;
        ASSERT_TRUE(image.allocate(c.width, 2, c.channels, c.bits, nullptr, nullptr, 0.0f, 0.0f));
        EXPECT_EQ(image.rowsPerMappedBand(), c.rows);
    }
}

TEST(RawImageBlob, LayoutOfAOnePixelBlob)
{
    RawImage image(1, 1, 3, 8, "Cam", "Era", 0, 0);
    const std::uint8_t s[3] = {11, 22, 33};
    image.setData(s);
    const QByteArray blob = image.toByteArray();
    // The size is 248 header bytes, plus 3 sample bytes, plus 7 zero bytes.
    ASSERT_EQ(blob.size(), 258);
    const uchar *p = reinterpret_cast<const uchar *>(blob.constData());
    EXPECT_EQ(std::memcmp(p + 8, "RawImage", 8), 0);
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 16), 1u);
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 24), 1u);
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 28), 1u);
    EXPECT_EQ(qFromLittleEndian<quint32>(p + 32), 1u);
    EXPECT_EQ(qFromLittleEndian<quint16>(p + 36), 3u);
    EXPECT_EQ(std::memcmp(p + 48, "Cam", 4), 0);
    EXPECT_EQ(std::memcmp(p + 112, "Era", 4), 0);
    // The 64-bit field at offset 240 holds the byte count of the samples, here 3.
    EXPECT_EQ(qFromLittleEndian<quint64>(p + 240), 3u);
    EXPECT_EQ(p[248], 11);
    EXPECT_EQ(p[250], 33);
    // These bytes are reserved or padding, and every one of them is written as zero.
    for (int i : {0, 7, 20, 23, 38, 39, 236, 239, 251, 257})
        EXPECT_EQ(p[i], 0) << "byte " << i;
}

TEST(RawImageBlob, RoundTripKeepsEverything)
{
    for (std::uint16_t bits : {8, 16, 32}) {
        RawImage image(5, 3, 2, bits, "Maker", "Model X", 5000.0f, 3000.0f);
        // The bytes are filled through row8 at every depth, so float samples carry arbitrary bit
        // patterns and the round trip is checked byte for byte.
        for (std::uint64_t i = 0; i < image.bytesPerRow() * 3; ++i)
            image.row8(0)[i] = std::uint8_t(i * 13);
        for (int i = 0; i < RawImage::reservedHeaderSize; ++i)
            image.reservedHeader()[i] = std::uint8_t(i + 1);

        RawImage back;
        ASSERT_TRUE(back.fromByteArray(image.toByteArray())) << bits;
        EXPECT_EQ(back.sampleType(), image.sampleType());
        EXPECT_EQ(back.width(), 5u);
        EXPECT_EQ(back.height(), 3u);
        EXPECT_EQ(back.channels(), 2);
        EXPECT_EQ(back.sourceWidth(), 5000.0f);
        EXPECT_EQ(back.sourceHeight(), 3000.0f);
        EXPECT_STREQ(back.cameraModel(), "Model X");
        EXPECT_EQ(std::memcmp(back.reservedHeader(), image.reservedHeader(), 60), 0);
        EXPECT_EQ(std::memcmp(back.row8(0), image.row8(0), image.bytesPerRow() * 3), 0);
    }
}

TEST(RawImageBlob, EmptyBufferWritesNoBlob)
{
    RawImage image;
    EXPECT_TRUE(image.toByteArray().isEmpty());
}

// Blobs that must leave an empty buffer, even over a filled one.
TEST(RawImageBlob, MalformedBlobsAreRefused)
{
    RawImage good(2, 2, 3, 16, "A", "B", 0, 0);
    std::memset(good.row8(0), 0x5A, good.bytesPerRow() * 2);
    const QByteArray valid = good.toByteArray();
    // 2 * 2 * 3 * 2 = 24 sample bytes, plus 248 header bytes and 7 trailing bytes, makes 24 + 255.
    ASSERT_EQ(valid.size(), 24 + 255);

    // Each malformed case is the valid blob with a few bytes overwritten at one offset.
    auto patched = [&](int offset, const QByteArray &bytes) {
        QByteArray b = valid;
        b.replace(offset, bytes.size(), bytes);
        return b;
    };
    auto u32 = [](quint32 v) {
        QByteArray b(4, '\0');
        qToLittleEndian<quint32>(v, b.data());
        return b;
    };
    auto u64 = [](quint64 v) {
        QByteArray b(8, '\0');
        qToLittleEndian<quint64>(v, b.data());
        return b;
    };
    const struct
    {
        const char *name;
        QByteArray blob;
    } cases[] = {
        {"empty", QByteArray()},
        {"header only, 247 bytes", valid.left(247)},
        {"tag ends in another letter", patched(8, "RawImagf")},
        {"version 2", patched(16, u32(2))},
        {"version 0", patched(16, u32(0))},
        {"sample type 0", patched(24, u32(0))},
        {"sample type 4", patched(24, u32(4))},
        {"samples cut short", valid.left(248 + 23)},
        {"width grown beyond the samples", patched(28, u32(3))},
        {"height grown beyond the samples", patched(32, u32(1000000))},
        {"channels grown", patched(36, QByteArray("\x04\x00", 2))},
        {"length field disagrees", patched(240, u64(23))},
        {"length field too large", patched(240, u64(0xFFFFFFFFFFFFull))},
        {"size overflows 64 bits",
         patched(28, u32(0xFFFFFFFFu) + u32(0xFFFFFFFFu) + QByteArray("\xFF\xFF", 2))},
        {"zero width", patched(28, u32(0)) },
        {"zero channels", patched(36, QByteArray("\x00\x00", 2))},
    };
    for (const auto &c : cases) {
        // The image starts with a 4 x 4 buffer, which shows that a refused blob also empties an
        // image that held data.
        RawImage image(4, 4, 1, 8, nullptr, nullptr, 0, 0);
        EXPECT_FALSE(image.fromByteArray(c.blob)) << c.name;
        EXPECT_EQ(image.sampleType(), 0) << c.name;
        EXPECT_EQ(image.width(), 0u) << c.name;
    }
}

TEST(RawImageBlob, AcceptedVariants)
{
    RawImage good(2, 1, 1, 8, nullptr, nullptr, 0, 0);
    good.row8(0)[0] = 1;
    good.row8(0)[1] = 2;
    QByteArray blob = good.toByteArray();
    // Without the trailing zeros the samples are still all there.
    RawImage a;
    // 250 bytes is the 248-byte header plus the 2 samples, so the trailing zero bytes are
    // optional.
    EXPECT_TRUE(a.fromByteArray(blob.left(250)));
    EXPECT_EQ(a.sample8(1, 0, 0), 2);
    // Camera texts without their terminating zero are cut to 63 characters.
    blob.replace(48, 64, QByteArray(64, 'M'));
    RawImage b;
    ASSERT_TRUE(b.fromByteArray(blob));
    EXPECT_EQ(std::strlen(b.cameraMake()), 63u);
}

} // namespace
