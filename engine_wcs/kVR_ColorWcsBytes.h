#ifndef KVR_COLORWCSBYTES_H
#define KVR_COLORWCSBYTES_H

#include <QByteArray>

#include <cstdint>

// Big-endian numbers inside profile bytes. The callers check the range first.
inline std::uint32_t kVR_Wcs_be32(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return (std::uint32_t(u[0]) << 24) | (std::uint32_t(u[1]) << 16) |
           (std::uint32_t(u[2]) << 8) | std::uint32_t(u[3]);
}

inline std::uint16_t kVR_Wcs_be16(const char *p)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return std::uint16_t((u[0] << 8) | u[1]);
}

inline void kVR_Wcs_putBe32(char *p, std::uint32_t v)
{
    p[0] = char(v >> 24);
    p[1] = char(v >> 16);
    p[2] = char(v >> 8);
    p[3] = char(v);
}

inline void kVR_Wcs_putBe16(char *p, std::uint16_t v)
{
    p[0] = char(v >> 8);
    p[1] = char(v);
}

// Whether [offset, offset + length) lies inside `size` bytes (64-bit sums).
inline bool kVR_Wcs_inside(std::uint64_t offset, std::uint64_t length, std::uint64_t size)
{
    return offset <= size && length <= size - offset;
}

#endif
