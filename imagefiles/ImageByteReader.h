#ifndef IMAGEBYTEREADER_H
#define IMAGEBYTEREADER_H

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <unistd.h>

// An open file (given by its descriptor, whose position is neither used nor
// moved) read forwards from a start offset through a fixed buffer: the
// checks of image data walk a file whose lengths are untrusted with it,
// reading every byte at most once and allocating nothing of a size the file
// gives. It reads a buffer's worth ahead at a time, or, while it reads
// exactly (headers, whose fields tell whether and where to read on), only
// the bytes asked for.
class ImageByteReader
{
public:
    explicit ImageByteReader(int fd, std::uint64_t start = 0) : fd_(fd), offset_(start) {}

    // Whether the reader reads from the file only the bytes asked for, from
    // the next read on.
    void setExact(bool exact) { exact_ = exact; }

    // The next byte, or -1 at the end of the file or on an error.
    int next()
    {
        if (at_ == filled_ && !refill(1))
            return -1;
        return buffer_[at_++];
    }

    // Reads count bytes into out; false when the file ends first.
    bool read(unsigned char *out, std::size_t count)
    {
        while (count > 0) {
            if (at_ == filled_ && !refill(count))
                return false;
            const std::size_t step = std::min(count, filled_ - at_);
            std::memcpy(out, buffer_ + at_, step);
            at_ += step;
            out += step;
            count -= step;
        }
        return true;
    }

    // Passes over count bytes; false when the file ends first.
    bool skip(std::uint64_t count)
    {
        while (count > 0) {
            if (at_ == filled_ && !refill(count))
                return false;
            const std::size_t step = std::size_t(std::min<std::uint64_t>(count, filled_ - at_));
            at_ += step;
            count -= step;
        }
        return true;
    }

    // Goes on from offset at or after position(), from what was read ahead
    // or else from the file, without reading the bytes passed over.
    void skipTo(std::uint64_t offset)
    {
        if (offset <= position())
            return;
        if (offset - position() <= filled_ - at_) {
            at_ += std::size_t(offset - position());
        } else {
            offset_ = offset;
            at_ = filled_ = 0;
        }
    }

    // The offset in the file of the next byte.
    std::uint64_t position() const { return offset_ - (filled_ - at_); }

private:
    // Reads into the empty buffer: wanted bytes when reading exactly (a
    // buffer's worth at most), else a buffer's worth.
    bool refill(std::uint64_t wanted)
    {
        const std::size_t size =
            exact_ ? std::size_t(std::min<std::uint64_t>(wanted, sizeof buffer_)) : sizeof buffer_;
        for (;;) {
            const ssize_t n = ::pread(fd_, buffer_, size, off_t(offset_));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            offset_ += std::uint64_t(n);
            at_ = 0;
            filled_ = std::size_t(n);
            return true;
        }
    }

    int fd_;
    std::uint64_t offset_;
    bool exact_ = false;
    unsigned char buffer_[64 * 1024];
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
};

#endif
