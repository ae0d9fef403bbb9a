#include "ImageGifCheck.h"

#include "ImageByteReader.h"

#include <algorithm>
#include <cstring>

namespace {

unsigned littleEndian16(const unsigned char *p)
{
    return unsigned(p[0]) | (unsigned(p[1]) << 8);
}

// Passes over a chain of data sub-blocks up to its empty one; false when
// the file ends first.
bool skipSubBlocks(ImageByteReader &in)
{
    for (;;) {
        const int length = in.next();
        if (length <= 0)
            return length == 0;
        if (!in.skip(std::size_t(length)))
            return false;
    }
}

} // namespace

bool gifExtent(int fileDescriptor, GifExtent *extent)
{
    if (fileDescriptor < 0)
        return false;
    ImageByteReader in(fileDescriptor);
    // Signature and version (6 bytes), then the logical screen (7 bytes).
    unsigned char head[13];
    if (!in.read(head, sizeof head) ||
        (std::memcmp(head, "GIF87a", 6) != 0 && std::memcmp(head, "GIF89a", 6) != 0))
        return false;
    GifExtent found;
    found.width = littleEndian16(head + 6);
    found.height = littleEndian16(head + 8);
    const auto done = [&]() {
        if (extent)
            *extent = found;
        return true;
    };
    if ((head[10] & 0x80) && !in.skip(3 * (std::size_t(2) << (head[10] & 7))))
        return done();
    // Whether the next frame restores what it covers afterwards.
    bool restoreNext = false;
    for (;;) {
        const int introducer = in.next();
        if (introducer == 0x2C) {
            // Image descriptor: left, top, width, height, flags.
            unsigned char d[9];
            if (!in.read(d, sizeof d))
                return done();
            ++found.frames;
            found.width = std::max<std::uint64_t>(found.width, littleEndian16(d) + littleEndian16(d + 4));
            found.height =
                std::max<std::uint64_t>(found.height, littleEndian16(d + 2) + littleEndian16(d + 6));
            found.restoresPrevious = found.restoresPrevious || restoreNext;
            restoreNext = false;
            if ((d[8] & 0x80) && !in.skip(3 * (std::size_t(2) << (d[8] & 7))))
                return done();
            // The code size, then the image data.
            if (in.next() < 0 || !skipSubBlocks(in))
                return done();
        } else if (introducer == 0x21) {
            const int label = in.next();
            if (label < 0)
                return done();
            if (label == 0xF9) {
                // Graphic control: its first sub-block holds the disposal.
                const int length = in.next();
                if (length < 0)
                    return done();
                if (length > 0) {
                    unsigned char flags = 0;
                    if (!in.read(&flags, 1) || !in.skip(std::size_t(length) - 1))
                        return done();
                    restoreNext = ((flags >> 2) & 7) == 3;
                    if (!skipSubBlocks(in))
                        return done();
                }
            } else if (!skipSubBlocks(in)) {
                return done();
            }
        } else {
            // The trailer, the end of the file or a byte that introduces no
            // block: Qt's reader stops there too.
            return done();
        }
    }
}
