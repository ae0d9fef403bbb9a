/*
 * Reads facts from raster files through a descriptor using positioned reads, so the descriptor's
 * position is never relied on or moved: a BMP's or PNG's stated density, a PNG's colour chunks,
 * and whether a PNG's chunks fit the file. The PNG functions first match the eight-byte signature,
 * then step from byte 8 chunk by chunk. Each chunk is a 4-byte big-endian length, a 4-byte type,
 * the data and a 4-byte CRC, so the next chunk starts 12 + length bytes on. walkPngHead stops at
 * the first IDAT or IEND, so its callers see only chunks ahead of the image data, while
 * pngChunksWithinFile walks on through IDAT to IEND.
 */
#include "ImagePngCheck.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <zlib.h>

#include <vector>

namespace {

// Reads exactly count bytes at offset; false on a short read or an error.
bool readAt(int fd, std::int64_t offset, unsigned char *out, size_t count)
{
    size_t done = 0;
    while (done < count) {
        // A partial read advances done, and the next pass asks for the rest at the correspondingly
        // later offset.
        const ssize_t n = ::pread(fd, out + done, count - done, off_t(offset + std::int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        // A return of 0 means the file ended before count bytes arrived; without failing here the
        // loop would never end.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Example: bytes 00 00 0B 13 give 2835.
std::uint32_t bigEndian32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
           (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

// Example: bytes 28 00 00 00 give 40.
std::uint32_t littleEndian32(const unsigned char *p)
{
    return (std::uint32_t(p[3]) << 24) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[1]) << 8) | std::uint32_t(p[0]);
}

const unsigned char pngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

// -1 for a negative descriptor or a failed fstat; callers treat any negative size as failure.
std::int64_t fileSize(int fd)
{
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0)
        return -1;
    return info.st_size;
}

bool isPng(int fd, std::int64_t size)
{
    unsigned char head[8];
    // The size test comes first, so a file shorter than the signature is refused without a read.
    return size >= 8 && readAt(fd, 0, head, 8) && std::memcmp(head, pngSignature, 8) == 0;
}

// Calls visit(type, dataOffset, length) for every chunk before the image
// data (or the image end) whose data lies within the file, until visit
// returns false.
template <typename Visit>
void walkPngHead(int fd, std::int64_t size, Visit visit)
{
    std::int64_t offset = 8;
    // A trailing fragment too short for a length and type ends the walk quietly.
    while (offset + 8 <= size) {
        unsigned char chunk[8];
        if (!readAt(fd, offset, chunk, 8))
            return;
        const std::uint32_t length = bigEndian32(chunk);
        // Lengths above 2^31 - 1 break the PNG limit; a chunk whose data and CRC run past the file
        // ends the walk, so visit only receives ranges that lie in the file.
        if (length > 0x7fffffffu || offset + 12 + std::int64_t(length) > size)
            return;
        if (std::memcmp(chunk + 4, "IDAT", 4) == 0 || std::memcmp(chunk + 4, "IEND", 4) == 0)
            return;
        if (!visit(chunk + 4, offset + 8, length))
            return;
        // Skips length, type, data and CRC together.
        offset += 12 + std::int64_t(length);
    }
}

// The ICC profile of an iCCP chunk's data: a name of 1 to 79 bytes, its
// terminating zero, the compression method (0, deflate) and the zlib
// stream. Empty when the data are malformed or inflate to more than the
// limit.
QByteArray inflateProfile(const std::vector<unsigned char> &data)
{
    std::size_t nameEnd = 0;
    while (nameEnd < data.size() && nameEnd < 80 && data[nameEnd] != 0)
        ++nameEnd;
    // An empty name, or no terminator within 80 bytes, is refused; data[nameEnd + 1] is the
    // compression method, which must be 0.
    if (nameEnd == 0 || nameEnd >= 80 || nameEnd + 2 > data.size() || data[nameEnd + 1] != 0)
        return QByteArray();
    z_stream stream;
    std::memset(&stream, 0, sizeof stream);
    if (inflateInit(&stream) != Z_OK)
        return QByteArray();
    // The zlib stream begins after the name's terminator and the method byte.
    stream.next_in = const_cast<Bytef *>(data.data() + nameEnd + 2);
    stream.avail_in = uInt(data.size() - nameEnd - 2);
    QByteArray profile;
    unsigned char out[65536];
    int result = Z_OK;
    while (result == Z_OK) {
        stream.next_out = out;
        stream.avail_out = sizeof out;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result != Z_OK && result != Z_STREAM_END)
            break;
        const int produced = int(sizeof out - stream.avail_out);
        // The size is checked before appending, so profile never exceeds pngProfileLimit; the
        // overrun is recorded as an error so the check below discards it.
        if (profile.size() + std::int64_t(produced) > pngProfileLimit) {
            result = Z_MEM_ERROR;
            break;
        }
        profile.append(reinterpret_cast<const char *>(out), produced);
        if (result == Z_OK && produced == 0 && stream.avail_in == 0) {
            result = Z_BUF_ERROR; // the stream ends before its end
            break;
        }
    }
    // Reached on every path after a successful inflateInit, including the overrun and truncation
    // breaks.
    inflateEnd(&stream);
    // A profile's header alone is 128 bytes.
    if (result != Z_STREAM_END || profile.size() < 128)
        return QByteArray();
    return profile;
}

} // namespace

bool rasterStatedResolution(int fileDescriptor, double *x, double *y)
{
    const std::int64_t size = fileSize(fileDescriptor);
    if (size < 0)
        return false;
    // Pixels per metre times 0.0254 metres per inch gives dots per inch.
    constexpr double inchesPerMetre = 0.0254;
    unsigned char head[46];
    // One 46-byte read covers the 14-byte file header and the information header up to its
    // vertical density at byte 42; a shorter file goes on to the PNG test.
    if (size >= 46 && readAt(fileDescriptor, 0, head, 46) && head[0] == 'B' && head[1] == 'M') {
        // BITMAPINFOHEADER and its successors (40 bytes and more) hold the
        // density, signed, at bytes 24 and 28 of the information header.
        if (littleEndian32(head + 14) < 40)
            return false;
        const std::int32_t px = std::int32_t(littleEndian32(head + 38));
        const std::int32_t py = std::int32_t(littleEndian32(head + 42));
        // Read as signed, so zero or negative densities count as not stated. Example: 2835 pixels
        // per metre gives about 72.01 dpi.
        if (px <= 0 || py <= 0)
            return false;
        *x = px * inchesPerMetre;
        *y = py * inchesPerMetre;
        return true;
    }
    if (!isPng(fileDescriptor, size))
        return false;
    bool stated = false;
    // Only the first pHYs is examined, usable or not, because visit then returns false; x and y
    // are written only for unit 1 with both densities from 1 to 2^31 - 1.
    walkPngHead(fileDescriptor, size,
                [&](const unsigned char *type, std::int64_t at, std::uint32_t length) {
                    if (std::memcmp(type, "pHYs", 4) != 0)
                        return true;
                    unsigned char p[9];
                    // Unit 1: metre; 0 states only the pixels' aspect ratio.
                    if (length == 9 && readAt(fileDescriptor, at, p, 9) && p[8] == 1) {
                        const std::uint32_t px = bigEndian32(p);
                        const std::uint32_t py = bigEndian32(p + 4);
                        if (px > 0 && py > 0 && px <= 0x7fffffffu && py <= 0x7fffffffu) {
                            *x = px * inchesPerMetre;
                            *y = py * inchesPerMetre;
                            stated = true;
                        }
                    }
                    return false;
                });
    return stated;
}

PngColourChunks pngColourChunks(int fileDescriptor)
{
    PngColourChunks found;
    const std::int64_t size = fileSize(fileDescriptor);
    if (size < 0 || !isPng(fileDescriptor, size))
        return found;
    // Only the first iCCP chunk is inflated and later ones are ignored, while any sRGB chunk ahead
    // of the image data sets srgb.
    bool profileSeen = false;
    walkPngHead(fileDescriptor, size,
                [&](const unsigned char *type, std::int64_t at, std::uint32_t length) {
                    if (std::memcmp(type, "sRGB", 4) == 0) {
                        found.srgb = true;
                    } else if (std::memcmp(type, "iCCP", 4) == 0 && !profileSeen) {
                        profileSeen = true;
                        // The compressed profile is never larger than its
                        // limit allows for (deflate expands no data by more
                        // than a small fraction).
                        if (length <= std::uint32_t(pngProfileLimit)) {
                            std::vector<unsigned char> data(length);
                            // A failed read leaves profile empty.
                            if (readAt(fileDescriptor, at, data.data(), length))
                                found.profile = inflateProfile(data);
                        }
                    }
                    // Always continues, so every chunk up to the image data is seen.
                    return true;
                });
    return found;
}

bool pngChunksWithinFile(int fileDescriptor, QString *why)
{
    // Stores the reason only when why is non-null and yields false, so each failure is a single
    // return.
    auto refused = [why](const QString &reason) {
        if (why)
            *why = reason;
        return false;
    };
    struct stat info;
    if (fileDescriptor < 0 || ::fstat(fileDescriptor, &info) != 0)
        return refused(QStringLiteral("the file cannot be examined"));
    const std::int64_t size = info.st_size;

    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    unsigned char head[8];
    // A file without the PNG signature, including one too short for it, passes: only PNG chunk
    // lengths are judged here.
    if (size < 8 || !readAt(fileDescriptor, 0, head, 8) || std::memcmp(head, signature, 8) != 0)
        return true;

    // Each chunk: length (4 bytes, at most 2^31 - 1), type (4), data, CRC (4).
    std::int64_t offset = 8;
    // A trailing fragment under 8 bytes, or reaching the end without IEND, is accepted.
    while (offset + 8 <= size) {
        unsigned char chunk[8];
        if (!readAt(fileDescriptor, offset, chunk, 8))
            return refused(QStringLiteral("the file cannot be read"));
        const std::uint32_t length = bigEndian32(chunk);
        const QString type = QString::fromLatin1(reinterpret_cast<const char *>(chunk + 4), 4);
        // Example: a chunk at byte 8 claiming 100 bytes needs a file of at least 120 bytes.
        if (length > 0x7fffffffu || offset + 12 + std::int64_t(length) > size)
            return refused(QStringLiteral("the chunk %1 at byte %2 claims %3 bytes, more than "
                                          "the file holds")
                               .arg(type)
                               .arg(offset)
                               .arg(length));
        // Bytes after IEND are not examined.
        if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            return true;
        offset += 12 + std::int64_t(length);
    }
    return true;
}
