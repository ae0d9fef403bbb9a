#include "ImageBmpCheck.h"

#include "ImageByteReader.h"

#include <algorithm>
#include <cstring>

#include <sys/stat.h>

namespace {

constexpr std::uint64_t fileHeaderBytes = 14;

std::uint32_t littleEndian16(const unsigned char *p)
{
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8);
}

std::uint32_t littleEndian32(const unsigned char *p)
{
    return littleEndian16(p) | (littleEndian16(p + 2) << 16);
}

// Walks run-length codes (RLE8, or RLE4 with two pixels a byte) from where
// in stands (the data's start): runs, absolute runs padded to whole words,
// ends of lines and jumps (kept within the picture). Qt's reader follows
// well-formed codes the same way; runs past a row's end it shortens, so on
// such damaged data it may stop elsewhere. True when they reach the end of
// the bitmap or step past its last row before the file ends; either way in
// stands where they stopped.
bool runLengthReachesItsEnd(ImageByteReader &in, const BmpLayout &layout)
{
    const bool fourBits = layout.compression == 2;
    const std::uint64_t height = layout.height;
    std::uint64_t y = 0;
    while (y < height) {
        const int count = in.next();
        if (count < 0)
            return false;
        if (count > 0) {
            // A run of one (or, in RLE4, two alternating) colours.
            if (in.next() < 0)
                return false;
            continue;
        }
        const int escape = in.next();
        if (escape < 0)
            return false;
        if (escape == 1)
            return true; // the end of the bitmap
        if (escape == 0) {
            ++y;
        } else if (escape == 2) {
            const int dx = in.next();
            const int dy = in.next();
            if (dx < 0 || dy < 0)
                return false;
            y = std::min(y + std::uint64_t(dy), height - 1);
        } else {
            // Absolute: that many pixels, their bytes padded to a word.
            const std::uint64_t bytes = fourBits ? (std::uint64_t(escape) + 1) / 2
                                                 : std::uint64_t(escape);
            if (!in.skip(bytes + (bytes & 1)))
                return false;
        }
    }
    return true;
}

} // namespace

bool bmpDataWithinFile(int fileDescriptor, BmpLayout *layout, QString *why)
{
    const auto refused = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    struct stat info;
    if (fileDescriptor < 0 || ::fstat(fileDescriptor, &info) != 0)
        return refused(QStringLiteral("the file cannot be examined"));
    const std::uint64_t size = info.st_size > 0 ? std::uint64_t(info.st_size) : 0;

    BmpLayout found;
    // The headers are read as far as their fields need, no further: most
    // files checked here are of another kind, which the first two bytes
    // tell.
    ImageByteReader in(fileDescriptor);
    in.setExact(true);
    unsigned char head[fileHeaderBytes + 4];
    if (!in.read(head, 2) || std::memcmp(head, "BM", 2) != 0) {
        if (layout)
            *layout = found;
        return true;
    }
    found.isBmp = true;
    if (!in.read(head + 2, sizeof head - 2))
        return refused(QStringLiteral("the file of %1 bytes ends within its file header").arg(size));
    const std::uint64_t offset = littleEndian32(head + 10);
    const std::uint32_t headerBytes = littleEndian32(head + 14);
    if (headerBytes != 12 && headerBytes != 40 && headerBytes != 64 && headerBytes != 108 &&
        headerBytes != 124)
        return refused(QStringLiteral("an information header of %1 bytes, of no kind that is read")
                           .arg(headerBytes));
    // The header's fields after its size (at most 120 bytes).
    unsigned char h[124];
    if (!in.read(h + 4, headerBytes - 4))
        return refused(QStringLiteral("the file of %1 bytes ends within its information header of %2 bytes")
                           .arg(size)
                           .arg(headerBytes));
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t planes = 0;
    std::uint32_t colours = 0;
    if (headerBytes == 12) {
        // OS/2: 16-bit sizes, no compression, no colour count.
        width = std::int16_t(littleEndian16(h + 4));
        height = std::int16_t(littleEndian16(h + 6));
        planes = littleEndian16(h + 8);
        found.bits = int(littleEndian16(h + 10));
    } else {
        width = std::int32_t(littleEndian32(h + 4));
        height = std::int32_t(littleEndian32(h + 8));
        planes = littleEndian16(h + 12);
        found.bits = int(littleEndian16(h + 14));
        const std::uint32_t compression = littleEndian32(h + 16);
        found.compression = compression <= 3 ? int(compression) : -1;
        colours = littleEndian32(h + 32);
        if (found.compression < 0)
            return refused(QStringLiteral("the compression %1, of no kind that is read").arg(compression));
    }
    const int bits = found.bits;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return refused(QStringLiteral("%1 bits a pixel").arg(bits));
    if (planes != 1)
        return refused(QStringLiteral("%1 planes").arg(planes));
    const int c = found.compression;
    if (!(c == 0 || (c == 1 && bits == 8) || (c == 2 && bits == 4) ||
          (c == 3 && (bits == 16 || bits == 32))))
        return refused(QStringLiteral("the compression %1 with %2 bits a pixel").arg(c).arg(bits));
    if (width <= 0 || height == 0)
        return refused(QStringLiteral("a picture of %1 x %2 pixels").arg(width).arg(height));
    if (height < -std::int64_t(0x7fffffff))
        return refused(QStringLiteral("a picture of %1 rows").arg(height));
    found.width = std::uint32_t(width);
    found.topDown = height < 0;
    found.height = std::uint32_t(height < 0 ? -height : height);

    // The colour masks follow a header of 40 bytes (or 64) for bit fields;
    // the later headers hold them, the alpha mask among them.
    std::uint64_t after = fileHeaderBytes + headerBytes;
    if (headerBytes >= 108)
        found.alpha = c == 3 && littleEndian32(h + 52) != 0;
    else if (c == 3)
        after += 12;
    if (after >= size)
        return refused(QStringLiteral("the file of %1 bytes ends within its headers").arg(size));
    if (bits <= 8) {
        const std::uint64_t entries = colours != 0 ? colours : (std::uint64_t(1) << bits);
        if (entries > 256)
            return refused(QStringLiteral("a palette of %1 colours").arg(entries));
        found.paletteEntries = int(entries);
        after += entries * (headerBytes == 12 ? 3 : 4);
        // Qt's reader refuses a file that ends with its palette.
        if (after >= size)
            return refused(QStringLiteral("the file of %1 bytes ends within its palette of %2 colours")
                               .arg(size)
                               .arg(entries));
    }
    if (offset >= size)
        return refused(QStringLiteral("the pixel data start at byte %1, beyond the file's %2 bytes")
                           .arg(offset)
                           .arg(size));
    found.dataStart = std::max(offset, after);

    if (c == 1 || c == 2) {
        in.skipTo(found.dataStart);
        in.setExact(false);
        const bool whole = runLengthReachesItsEnd(in, found);
        found.dataEnd = in.position();
        if (!whole)
            return refused(QStringLiteral("the run-length data end at byte %1, before the end of "
                                          "the bitmap")
                               .arg(found.dataEnd));
    } else {
        // Rows padded to 32 bits (a width below 2^31 of at most 32 bits: no
        // overflow); all rows may still exceed 64 bits.
        const std::uint64_t rowBytes = (std::uint64_t(found.width) * std::uint64_t(bits) + 31) / 32 * 4;
        std::uint64_t needed = 0;
        if (__builtin_mul_overflow(rowBytes, std::uint64_t(found.height), &needed) ||
            __builtin_add_overflow(needed, found.dataStart, &needed))
            needed = UINT64_MAX;
        if (needed > size)
            return refused(QStringLiteral("%1 rows of %2 bytes from byte %3 need %4 bytes; the "
                                          "file holds %5")
                               .arg(found.height)
                               .arg(rowBytes)
                               .arg(found.dataStart)
                               .arg(needed)
                               .arg(size));
        found.dataEnd = needed;
    }
    if (layout)
        *layout = found;
    return true;
}

bool sameBmpLayout(const BmpLayout &a, const BmpLayout &b)
{
    return a.isBmp == b.isBmp && a.width == b.width && a.height == b.height &&
           a.topDown == b.topDown && a.bits == b.bits && a.compression == b.compression &&
           a.alpha == b.alpha && a.paletteEntries == b.paletteEntries &&
           a.dataStart == b.dataStart && a.dataEnd == b.dataEnd;
}
