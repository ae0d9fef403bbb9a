#include "ImagePngCheck.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads exactly count bytes at offset; false on a short read or an error.
bool readAt(int fd, std::int64_t offset, unsigned char *out, size_t count)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, out + done, count - done, off_t(offset + std::int64_t(done)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

std::uint32_t bigEndian32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
           (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

} // namespace

bool pngChunksWithinFile(int fileDescriptor, QString *why)
{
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
    if (size < 8 || !readAt(fileDescriptor, 0, head, 8) || std::memcmp(head, signature, 8) != 0)
        return true;

    // Each chunk: length (4 bytes, at most 2^31 - 1), type (4), data, CRC (4).
    std::int64_t offset = 8;
    while (offset + 8 <= size) {
        unsigned char chunk[8];
        if (!readAt(fileDescriptor, offset, chunk, 8))
            return refused(QStringLiteral("the file cannot be read"));
        const std::uint32_t length = bigEndian32(chunk);
        const QString type = QString::fromLatin1(reinterpret_cast<const char *>(chunk + 4), 4);
        if (length > 0x7fffffffu || offset + 12 + std::int64_t(length) > size)
            return refused(QStringLiteral("the chunk %1 at byte %2 claims %3 bytes, more than "
                                          "the file holds")
                               .arg(type)
                               .arg(offset)
                               .arg(length));
        if (std::memcmp(chunk + 4, "IEND", 4) == 0)
            return true;
        offset += 12 + std::int64_t(length);
    }
    return true;
}
