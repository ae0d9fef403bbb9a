/*
 * Reads and patches ICC profile bytes held in QByteArrays without a colour-management library. The
 * big-endian readers be32 and be16 and the writer putBe32 do no bounds checks of their own; the
 * public functions and the text helpers compare every size and offset taken from the data against
 * the byte count before reading. kVR_Color_isWellFormedIcc walks the header and the tag table. The
 * tag functions decode description text and the first XYZ number of a tag, and
 * kVR_Color_toS15Fixed16 prepares values for kVR_Color_setXyzOfTag.
 */
#include "kVR_ColorIccBytes.h"

#include "kVR_ColorSignatures.h"

#include <cmath>
#include <limits>

namespace {

// The tag count sits right after the 128-byte header, followed by 12-byte entries of signature,
// offset and size.
constexpr std::uint64_t headerSize = 128;
constexpr std::uint64_t tagEntrySize = 12;

// Callers check that offset + 4 (or + 2) lies inside the bytes.
std::uint32_t be32(const QByteArray &b, std::uint64_t offset)
{
    // The bytes are read as unsigned so that high bytes do not sign-extend into the result.
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + offset;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
           (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

std::uint16_t be16(const QByteArray &b, std::uint64_t offset)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + offset;
    return std::uint16_t((p[0] << 8) | p[1]);
}

void putBe32(QByteArray &b, std::uint64_t offset, std::uint32_t v)
{
    b[int(offset)] = char(v >> 24);
    b[int(offset + 1)] = char(v >> 16);
    b[int(offset + 2)] = char(v >> 8);
    b[int(offset + 3)] = char(v);
}

// Sizes are widened to 64 bits, so sums and products of 32-bit fields from the data, such as
// offset + size or records * recordSize, cannot wrap before they are compared.
std::uint64_t sizeOf(const QByteArray &b)
{
    return std::uint64_t(b.size());
}

// Bytes [begin, end) up to the first NUL, as UTF-8.
QString utf8Text(const QByteArray &b, std::uint64_t begin, std::uint64_t end)
{
    const char *p = b.constData() + begin;
    std::uint64_t n = 0;
    // Stops at end or at the first NUL, whichever comes first; no terminator is required.
    while (begin + n < end && p[n] != '\0')
        ++n;
    return QString::fromUtf8(p, int(n));
}

// count UTF-16BE code units at offset, up to the first U+0000.
QString utf16BeText(const QByteArray &b, std::uint64_t offset, std::uint64_t count)
{
    QString text;
    text.reserve(int(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint16_t unit = be16(b, offset + 2 * i);
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    return text;
}

QString textDescription(const QByteArray &tag)
{
    const std::uint64_t size = sizeOf(tag);
    // The ASCII count sits at offset 8 and the text starts at 12; the count may include the NUL,
    // at which utf8Text stops.
    if (size < 12)
        return QString();
    const std::uint64_t count = be32(tag, 8);
    if (12 + count > size)
        return QString();
    return utf8Text(tag, 12, 12 + count);
}

QString multiLocalizedEnUs(const QByteArray &tag)
{
    const std::uint64_t size = sizeOf(tag);
    if (size < 16)
        return QString();
    // Each record holds language and country at 0 and 2, byte length at 4 and offset at 8, counted
    // from the start of the tag. A record size below 12 could not hold these fields; larger sizes
    // are accepted and their extra bytes skipped.
    const std::uint64_t records = be32(tag, 8);
    const std::uint64_t recordSize = be32(tag, 12);
    if (recordSize < 12 || 16 + records * recordSize > size)
        return QString();
    for (std::uint64_t i = 0; i < records; ++i) {
        const std::uint64_t record = 16 + i * recordSize;
        if (be16(tag, record) != 0x656E || be16(tag, record + 2) != 0x5553) // 'en', 'US'
            continue;
        const std::uint64_t length = be32(tag, record + 4);
        const std::uint64_t offset = be32(tag, record + 8);
        // Only the first en-US record is used: if its bytes leave the tag, the result is empty and
        // later records are not tried. length / 2 drops an odd trailing byte.
        if (offset + length > size)
            return QString();
        return utf16BeText(tag, offset, length / 2);
    }
    return QString();
}

} // namespace

bool kVR_Color_isWellFormedIcc(const QByteArray &profile)
{
    const std::uint64_t available = sizeOf(profile);
    // There must be room for the header and the tag count before the declared size at offset 0 is
    // read.
    if (available < headerSize + 4)
        return false;
    const std::uint64_t declared = be32(profile, 0);
    // Later checks are made against the declared size, not the buffer, so trailing bytes beyond it
    // are ignored.
    if (declared < headerSize + 4 || declared > available)
        return false;
    if (be32(profile, 36) != kVR_Color_sig('a', 'c', 's', 'p'))
        return false;
    const std::uint64_t tags = be32(profile, headerSize);
    // The whole tag table must fit before its entries are read.
    if (headerSize + 4 + tags * tagEntrySize > declared)
        return false;
    for (std::uint64_t i = 0; i < tags; ++i) {
        const std::uint64_t entry = headerSize + 4 + i * tagEntrySize;
        const std::uint64_t offset = be32(profile, entry + 4);
        const std::uint64_t size = be32(profile, entry + 8);
        // A tag of size 0 that starts exactly at the declared end still passes.
        if (offset + size > declared)
            return false;
    }
    return true;
}

QString kVR_Color_descriptionOfTag(const QByteArray &tag)
{
    if (sizeOf(tag) < 8)
        return QString();
    switch (be32(tag, 0)) {
    case kVR_Color_sig('d', 'e', 's', 'c'):
        return textDescription(tag);
    case kVR_Color_sig('m', 'l', 'u', 'c'):
        return multiLocalizedEnUs(tag);
    case kVR_Color_sig('t', 'e', 'x', 't'):
        // The body of a 'text' tag runs from offset 8 to the end of the tag.
        return utf8Text(tag, 8, sizeOf(tag));
    default:
        return QString();
    }
}

bool kVR_Color_xyzOfTag(const QByteArray &tag, double *xyz)
{
    if (!xyz || sizeOf(tag) < 20 || be32(tag, 0) != kVR_Color_sigXyz)
        return false;
    for (int k = 0; k < 3; ++k)
        xyz[k] = double(std::int32_t(be32(tag, 8 + 4 * k))) / 65536.0;
    return true;
}

bool kVR_Color_setXyzOfTag(QByteArray &tag, const std::int32_t *fixed)
{
    if (!fixed || sizeOf(tag) < 20 || be32(tag, 0) != kVR_Color_sigXyz)
        return false;
    for (int k = 0; k < 3; ++k)
        putBe32(tag, 8 + 4 * k, std::uint32_t(fixed[k]));
    return true;
}

std::int32_t kVR_Color_toS15Fixed16(double value)
{
    if (std::isnan(value))
        return 0;
    // Rounds half up, so -1.5 gives floor(-98304 + 0.5) = -98304. Comparing in double before the
    // cast keeps out-of-range values from reaching an int32 conversion.
    const double v = std::floor(value * 65536.0 + 0.5);
    if (v <= double(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (v >= double(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    return std::int32_t(v);
}
