/*
 * Wraps one stdio stream together with the file size recorded when it opened. Every read and skip
 * is bounded by bytesLeft, the recorded size minus the stream position, so counts taken from the
 * file are checked against that size before the stream is touched.
 */
#include "CBinaryFile.h"

#include "engine/kVR_ColorRegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

CBinaryFile::CBinaryFile() = default;

CBinaryFile::~CBinaryFile()
{
    close();
}

bool CBinaryFile::openRead(const char *path)
{
    close();
    if (!path)
        return false;
    // Opened without waiting, so that a named pipe or device in place of a
    // file cannot block the load; only regular files are read.
    const int fd = kVR_Color_openRegularFile(QByteArray(path));
    if (fd < 0)
        return false;
    // The size comes from the open descriptor, so it is the size of the file actually read; a
    // negative st_size fails the open.
    struct stat info;
    if (fstat(fd, &info) != 0 || info.st_size < 0) {
        ::close(fd);
        return false;
    }
    // On success the FILE owns fd and close() releases it through fclose; on failure fd is closed
    // here, as nothing else holds it.
    file = fdopen(fd, "rb");
    if (!file) {
        ::close(fd);
        return false;
    }
    size = std::uint64_t(info.st_size);
    return true;
}

bool CBinaryFile::openWrite(const char *path)
{
    close();
    if (!path)
        return false;
    file = std::fopen(path, "wb");
    // A file opened for writing has size 0, so seek accepts only offset 0 and every nonzero read
    // fails.
    size = 0;
    return file != nullptr;
}

void CBinaryFile::close()
{
    if (file)
        std::fclose(file);
    file = nullptr;
    size = 0;
}

bool CBinaryFile::seek(std::int64_t offset)
{
    if (!file || offset < 0 || std::uint64_t(offset) > size ||
        offset > std::int64_t(std::numeric_limits<off_t>::max()))
        return false;
    return fseeko(file, off_t(offset), SEEK_SET) == 0;
}

std::uint64_t CBinaryFile::position() const
{
    if (!file)
        return 0;
    const off_t at = ftello(file);
    // When ftello fails, the position reads as the size, so bytesLeft becomes 0 and further reads
    // and skips are refused.
    return at < 0 ? size : std::uint64_t(at);
}

std::uint64_t CBinaryFile::bytesLeft() const
{
    const std::uint64_t at = position();
    return at < size ? size - at : 0;
}

bool CBinaryFile::readBytes(void *destination, std::uint64_t count)
{
    if (!file)
        return false;
    // A count of 0 succeeds before destination is checked, so a null destination is accepted for
    // it.
    if (count == 0)
        return true;
    if (!destination || count > bytesLeft() ||
        count > std::uint64_t(std::numeric_limits<std::size_t>::max()))
        return false;
    return std::fread(destination, 1, std::size_t(count), file) == std::size_t(count);
}

bool CBinaryFile::skip(std::uint64_t count)
{
    if (!file || count > bytesLeft())
        return false;
    return count == 0 || fseeko(file, off_t(count), SEEK_CUR) == 0;
}

bool CBinaryFile::readSwapped(void *destination, std::uint64_t count, unsigned width)
{
    std::uint64_t bytes = 0;
    // Example: count 2^62 with width 8 overflows 64 bits and is refused, where plain
    // multiplication would wrap to a small byte count.
    if (__builtin_mul_overflow(count, std::uint64_t(width), &bytes))
        return false;
    if (!readBytes(destination, bytes))
        return false;
    // Values are reversed in place one width at a time: bytes 12 34 56 78 of a 32-bit value become
    // 78 56 34 12.
    if (bigEndian && bytes > 0) {
        unsigned char *p = static_cast<unsigned char *>(destination);
        for (std::uint64_t i = 0; i < count; ++i, p += width)
            std::reverse(p, p + width);
    }
    return true;
}

bool CBinaryFile::read16(void *destination, std::uint64_t count)
{
    return readSwapped(destination, count, 2);
}

bool CBinaryFile::read32(void *destination, std::uint64_t count)
{
    return readSwapped(destination, count, 4);
}

bool CBinaryFile::read64(void *destination, std::uint64_t count)
{
    return readSwapped(destination, count, 8);
}

bool CBinaryFile::cancelled() const
{
    // Without a hook the load is not cancelled.
    return cancelHook && cancelHook(hookContext);
}

void CBinaryFile::progress(double fraction) const
{
    if (progressHook)
        progressHook(hookContext, fraction);
}
