#ifndef IMAGEBYTEREADER_H
#define IMAGEBYTEREADER_H

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <unistd.h>

// An open file (given by its descriptor, whose position is neither used nor
// moved) read forwards from a start offset through a fixed buffer: the
// checks of image data walk a file whose lengths are untrusted with it,
// reading every byte at most once and allocating nothing of a size the file
// gives.
class ImageByteReader
{
public:
    explicit ImageByteReader(int fd, std::uint64_t start = 0) : fd_(fd), offset_(start) {}

    // The next byte, or -1 at the end of the file or on an error.
    int next()
    {
        if (at_ == filled_ && !refill())
            return -1;
        return buffer_[at_++];
    }

    // Reads count bytes into out; false when the file ends first.
    bool read(unsigned char *out, std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            const int b = next();
            if (b < 0)
                return false;
            out[i] = static_cast<unsigned char>(b);
        }
        return true;
    }

    // Passes over count bytes; false when the file ends first.
    bool skip(std::uint64_t count)
    {
        while (count > 0) {
            if (at_ == filled_ && !refill())
                return false;
            const std::size_t step = std::size_t(std::min<std::uint64_t>(count, filled_ - at_));
            at_ += step;
            count -= step;
        }
        return true;
    }

    // The offset in the file of the next byte.
    std::uint64_t position() const { return offset_ - (filled_ - at_); }

private:
    bool refill()
    {
        for (;;) {
            const ssize_t n = ::pread(fd_, buffer_, sizeof buffer_, off_t(offset_));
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
    unsigned char buffer_[64 * 1024];
    std::size_t at_ = 0;
    std::size_t filled_ = 0;
};

#endif
