/*
 * Reads the first directory of a classic TIFF into a Layout, checking every offset and count
 * against the file size, and turns a Layout into a small carrier file and back. readDirectory does
 * the reading in two modes: strict for readLayout and lenient for readPicture. samePicture and
 * sameStrips compare two layouts and their strip bytes. carrierOf writes a file with the same tags
 * but one-byte strips and a marked Compression. placeStrips then patches what a tool wrote from
 * that carrier, so that its directory points at strips to be appended after its end. The byte
 * order found in the header travels in Layout::bigEndian and drives every get and put helper.
 */
#include "kVR_Tarvel_TiffStrips.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

namespace kVR_Tarvel_TiffStrips {

namespace {

constexpr std::uint16_t tagCompression = 259;
constexpr std::uint16_t tagStripOffsets = 273;
constexpr std::uint16_t tagStripByteCounts = 279;
constexpr std::uint16_t typeShort = 3;
constexpr std::uint16_t typeLong = 4;
// Classic TIFF offsets are 32 bits, so a file, and every offset patched into one, must stay below
// 2^32 bytes.
constexpr std::uint64_t classicLimit = std::uint64_t(1) << 32;
// More entries than any file of strips needs.
constexpr std::uint32_t maxEntries = 1024;

// Bytes of one value of a TIFF type (1 to 12); 0 for any other type (an
// IFD offset, BigTIFF's types).
unsigned typeSize(std::uint16_t type)
{
    // Per the TIFF standard: BYTE, ASCII, SBYTE and UNDEFINED take one byte; SHORT and SSHORT two;
    // LONG, SLONG and FLOAT four; RATIONAL, SRATIONAL and DOUBLE eight.
    switch (type) {
    case 1: case 2: case 6: case 7:
        return 1;
    case 3: case 8:
        return 2;
    case 4: case 9: case 11:
        return 4;
    case 5: case 10: case 12:
        return 8;
    default:
        return 0;
    }
}

// The tags whose values are self-contained (no offset into the file among
// them), besides the strips' own: the baseline and extension tags a file of
// strips has, and the descriptive records (IPTC, XMP, Photoshop, ICC).
bool selfContained(std::uint16_t tag)
{
    // binary_search needs this table in ascending order; a tag inserted out of order would
    // silently stop being found.
    static const std::uint16_t tags[] = {
        254, 255, 256, 257, 258, 259, 262, 263, 264, 265, 266, 269, 270, 271, 272, 274,
        277, 278, 280, 281, 282, 283, 284, 285, 286, 287, 290, 291, 296, 297, 305, 306,
        315, 316, 317, 318, 319, 320, 321, 332, 333, 334, 336, 337, 338, 339, 340, 341,
        700, 33432, 33723, 34377, 34675};
    return std::binary_search(std::begin(tags), std::end(tags), tag);
}

std::uint16_t get16(const char *p, bool big)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    // Example: the bytes 2A 00 give 42 in little-endian order ('II') and 0x2A00 in big-endian
    // order.
    return big ? std::uint16_t(u[0] << 8 | u[1]) : std::uint16_t(u[1] << 8 | u[0]);
}

std::uint32_t get32(const char *p, bool big)
{
    const auto *u = reinterpret_cast<const unsigned char *>(p);
    return big ? std::uint32_t(u[0]) << 24 | std::uint32_t(u[1]) << 16 |
                     std::uint32_t(u[2]) << 8 | std::uint32_t(u[3])
               : std::uint32_t(u[3]) << 24 | std::uint32_t(u[2]) << 16 |
                     std::uint32_t(u[1]) << 8 | std::uint32_t(u[0]);
}

void put16(char *p, std::uint16_t v, bool big)
{
    // The high byte goes first in big-endian order, second in little-endian order.
    p[big ? 0 : 1] = char(v >> 8);
    p[big ? 1 : 0] = char(v & 0xFF);
}

void put32(char *p, std::uint32_t v, bool big)
{
    // Byte i of v, least significant first, goes to p[i] in little-endian order or to p[3 - i] in
    // big-endian order; 8 in big-endian order is written as 00 00 00 08.
    for (int i = 0; i < 4; ++i)
        p[big ? 3 - i : i] = char((v >> (8 * i)) & 0xFF);
}

bool readAt(int fd, char *into, std::size_t bytes, std::uint64_t at)
{
    while (bytes > 0) {
        // pread reads at an absolute offset and leaves the descriptor's position alone. An
        // interrupted call is retried, a short read continues from where it stopped, and end of
        // file or an error fails.
        const ssize_t got = ::pread(fd, into, bytes, off_t(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        into += got;
        at += std::uint64_t(got);
        bytes -= std::size_t(got);
    }
    return true;
}

// The numbers of a SHORT or LONG value.
bool numbers(const Entry &e, bool big, QVector<std::uint32_t> *out)
{
    // Only SHORT and LONG are taken, and the value must be exactly count times the unit, so a
    // short value fails instead of being read past.
    const unsigned size = e.type == typeShort ? 2 : e.type == typeLong ? 4 : 0;
    if (size == 0 || std::uint64_t(e.value.size()) != std::uint64_t(e.count) * size)
        return false;
    out->resize(int(e.count));
    for (std::uint32_t i = 0; i < e.count; ++i)
        (*out)[int(i)] = size == 2 ? get16(e.value.constData() + 2 * i, big)
                                   : get32(e.value.constData() + 4 * i, big);
    return true;
}

// Where an entry of a directory at ifd keeps its value in file: the
// entry's own four bytes, or the offset they hold; -1 when the value does
// not lie whole in file.
qint64 valueAt(const QByteArray &file, std::uint64_t entry, std::uint16_t type,
               std::uint32_t count, bool big)
{
    // A value of four bytes or fewer sits in the entry's last four bytes, at entry + 8. Otherwise
    // those bytes hold an offset, and the value must end inside file. For example, three SHORTs
    // make 6 bytes, so the offset is used. The caller must ensure that entry + 12 lies within
    // file.
    const std::uint64_t bytes = std::uint64_t(typeSize(type)) * count;
    if (typeSize(type) == 0)
        return -1;
    if (bytes <= 4)
        return qint64(entry + 8);
    const std::uint64_t at = get32(file.constData() + entry + 8, big);
    if (at + bytes > std::uint64_t(file.size()))
        return -1;
    return qint64(at);
}

// readLayout, or with strict false readPicture.
bool readDirectory(int fd, Layout *layout, bool strict)
{
    *layout = Layout();
    struct stat st;
    // Only regular files that hold the 8-byte header and lie below 4 GiB pass. With both at and
    // bytes below 2^32, the sums checked later cannot overflow 64 bits.
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 8 ||
        std::uint64_t(st.st_size) >= classicLimit)
        return false;
    const std::uint64_t size = std::uint64_t(st.st_size);
    char header[8];
    if (!readAt(fd, header, sizeof header, 0))
        return false;
    bool big = false;
    // 'MM' marks big-endian and 'II' little-endian; 42 is classic TIFF's magic number, so BigTIFF
    // (43) fails.
    if (header[0] == 'M' && header[1] == 'M')
        big = true;
    else if (header[0] != 'I' || header[1] != 'I')
        return false;
    if (get16(header + 2, big) != 42)
        return false;
    const std::uint64_t ifd = get32(header + 4, big);
    char countBytes[2];
    // An offset below 8 would put the directory inside the header.
    if (ifd < 8 || ifd + 2 > size || !readAt(fd, countBytes, 2, ifd))
        return false;
    const std::uint32_t n = get16(countBytes, big);
    // A directory is a 2-byte count, 12 bytes per entry and a 4-byte offset to the next directory.
    // Ten entries make 2 + 120 + 4 = 126 bytes; maxEntries keeps this small.
    const std::uint64_t directoryBytes = 2 + 12 * std::uint64_t(n) + 4;
    if (n == 0 || n > maxEntries || ifd + directoryBytes > size)
        return false;
    QByteArray directory(int(directoryBytes), Qt::Uninitialized);
    if (!readAt(fd, directory.data(), std::size_t(directory.size()), ifd))
        return false;
    // One directory only: a second one (a page, a thumbnail) would not be
    // in the carrier.
    if (strict && get32(directory.constData() + 2 + 12 * n, big) != 0)
        return false;

    std::uint64_t valueBytes = 0;
    const Entry *offsets = nullptr;
    const Entry *counts = nullptr;
    const Entry *compression = nullptr;
    layout->entries.reserve(int(n));
    for (std::uint32_t i = 0; i < n; ++i) {
        const char *p = directory.constData() + 2 + 12 * i;
        Entry e;
        e.tag = get16(p, big);
        e.type = get16(p + 2, big);
        e.count = get32(p + 4, big);
        // Tags must strictly ascend. This rejects duplicates and keeps entries sorted, so each tag
        // is found at most once later.
        if (!layout->entries.isEmpty() && e.tag <= layout->entries.constLast().tag)
            return false;
        const bool strips = e.tag == tagStripOffsets || e.tag == tagStripByteCounts;
        if (strict && !strips && !selfContained(e.tag))
            return false;
        const unsigned unit = typeSize(e.type);
        const std::uint64_t bytes = std::uint64_t(unit) * e.count;
        // In lenient mode an entry of unknown type, zero count or a tag outside the list keeps
        // only its tag, type and count, with an empty value. The strip tags are always read.
        if (!strict && (unit == 0 || e.count == 0 || !selfContained(e.tag)) && !strips) {
            // Read past: its value tells nothing of the picture.
            layout->entries.append(e);
            continue;
        }
        if (unit == 0 || e.count == 0)
            return false;
        // Only the value's own bytes are copied, not the rest of the four, so value.size() is
        // always count times the unit.
        if (bytes <= 4) {
            e.value = QByteArray(p + 8, int(bytes));
        } else {
            const std::uint64_t at = get32(p + 8, big);
            // The total across all entries is capped at maxValueBytes before any buffer is made.
            // This bounds memory and keeps the int conversion below in range.
            valueBytes += bytes;
            if (at + bytes > size || valueBytes > maxValueBytes)
                return false;
            e.value = QByteArray(int(bytes), Qt::Uninitialized);
            if (!readAt(fd, e.value.data(), std::size_t(bytes), at))
                return false;
        }
        layout->entries.append(e);
    }
    // The pointers are taken only once entries has stopped growing, so no append can move what
    // they point to.
    for (const Entry &e : layout->entries) {
        if (e.tag == tagStripOffsets)
            offsets = &e;
        else if (e.tag == tagStripByteCounts)
            counts = &e;
        else if (e.tag == tagCompression)
            compression = &e;
    }
    // Both strip tags must list the same number of strips, and Compression must be one SHORT. A
    // file without strip tags, such as a tiled one, fails here.
    if (!offsets || !counts || !compression || offsets->count != counts->count ||
        compression->type != typeShort || compression->count != 1)
        return false;
    layout->compression = get16(compression->value.constData(), big);
    // A file already marked as a carrier is refused, so a carrier is never read as an original.
    if (layout->compression == carrierCompression)
        return false;
    if (!numbers(*offsets, big, &layout->offsets) || !numbers(*counts, big, &layout->byteCounts))
        return false;
    for (int i = 0; i < layout->offsets.size(); ++i) {
        const std::uint64_t at = layout->offsets.at(i);
        const std::uint64_t bytes = layout->byteCounts.at(i);
        // Every strip must be non-empty and end within the file.
        if (bytes == 0 || at + bytes > size)
            return false;
    }
    layout->bigEndian = big;
    layout->fileSize = size;
    return true;
}

} // namespace

// Strict mode: one directory, only the listed tags, and every value read.
bool readLayout(int fd, Layout *layout)
{
    return readDirectory(fd, layout, true);
}

// Lenient mode: further directories and unlisted tags are allowed, and only self-contained values
// are read.
bool readPicture(int fd, Layout *layout)
{
    return readDirectory(fd, layout, false);
}

bool samePicture(const Layout &a, const Layout &b)
{
    // Geometry, samples and their meaning, compression, resolution, ink set
    // and colour profile.
    static const std::uint16_t tags[] = {256, 257, 258, 259, 262, 277, 278, 282,
                                         283, 284, 296, 332, 338, 339, 34675};
    // Renders one tag independently of byte order, so big- and little-endian files compare equal.
    // SHORTs 8, 8, 8 give "8,8,8,", a RATIONAL 72/1 gives "72/1/", and a missing tag gives "none".
    const auto canonical = [](const Layout &l, std::uint16_t tag) {
        for (const Entry &e : l.entries) {
            if (e.tag != tag)
                continue;
            QVector<std::uint32_t> values;
            QByteArray text;
            if (numbers(e, l.bigEndian, &values)) {
                for (const std::uint32_t v : values)
                    text += QByteArray::number(v) + ',';
                return text;
            }
            // Rationals in the file's byte order: as numbers, each half.
            if (e.type == 5 && std::uint64_t(e.value.size()) == 8 * std::uint64_t(e.count)) {
                for (int i = 0; i < e.value.size(); i += 4)
                    text += QByteArray::number(get32(e.value.constData() + i, l.bigEndian)) + '/';
                return text;
            }
            // Any other type compares as type number plus raw bytes, which match only between
            // files of the same byte order.
            return QByteArray::number(e.type) + ':' + e.value;
        }
        return QByteArray("none");
    };
    for (const std::uint16_t tag : tags) {
        if (canonical(a, tag) != canonical(b, tag))
            return false;
    }
    // Strip byte counts are compared but offsets are not, since the same strips may lie anywhere
    // in each file.
    return a.byteCounts == b.byteCounts;
}

bool sameStrips(int a, const Layout &layout, int b, const Layout &got,
                const std::atomic<bool> *cancel)
{
    constexpr std::size_t part = std::size_t(1) << 20;
    // Equal byte counts guarantee that the reads from b stay within got's strips, even though only
    // layout's counts drive the loop.
    if (layout.byteCounts != got.byteCounts || layout.offsets.size() != got.offsets.size())
        return false;
    // Two 1 MiB buffers bound memory whatever the strip sizes; if either cannot be allocated, the
    // result is false.
    std::unique_ptr<char[]> one(new (std::nothrow) char[part]);
    std::unique_ptr<char[]> other(new (std::nothrow) char[part]);
    if (!one || !other)
        return false;
    for (int s = 0; s < layout.offsets.size(); ++s) {
        for (std::uint64_t done = 0; done < layout.byteCounts.at(s);) {
            if (cancel && cancel->load())
                return false;
            const std::size_t step =
                std::size_t(std::min<std::uint64_t>(part, layout.byteCounts.at(s) - done));
            if (!readAt(a, one.get(), step, layout.offsets.at(s) + done) ||
                !readAt(b, other.get(), step, got.offsets.at(s) + done) ||
                std::memcmp(one.get(), other.get(), step) != 0)
                return false;
            done += step;
        }
    }
    return true;
}

std::uint64_t stripBytes(const Layout &layout)
{
    // The sum is 64-bit because many 32-bit counts can add up past 2^32.
    std::uint64_t total = 0;
    for (const std::uint32_t bytes : layout.byteCounts)
        total += bytes;
    return total;
}

QByteArray carrierOf(const Layout &layout)
{
    const bool big = layout.bigEndian;
    const int n = layout.entries.size();
    const std::uint32_t strips = std::uint32_t(layout.offsets.size());
    if (n == 0 || strips == 0)
        return QByteArray();
    // Header, directory, the values that do not fit an entry (each at an
    // even offset), then one byte per strip.
    const std::uint64_t directoryAt = 8;
    // The directory starts right after the header, at 8, and out-of-line values follow it.
    std::uint64_t end = directoryAt + 2 + 12 * std::uint64_t(n) + 4;
    QVector<std::uint64_t> valueAt(n, 0);
    for (int i = 0; i < n; ++i) {
        const Entry &e = layout.entries.at(i);
        if (e.value.size() > 4) {
            valueAt[i] = end;
            end += std::uint64_t(e.value.size());
            // Pads to an even offset. With 12 entries the directory ends at 158; a 5-byte value
            // placed there ends at 163, so the next value starts at 164.
            end += end & 1;
        }
    }
    const std::uint64_t stripsAt = end;
    end += strips;
    // The bound also keeps int(end) in range for the buffer below.
    if (end >= classicLimit || end > maxValueBytes + (std::uint64_t(1) << 20) + strips)
        return QByteArray();
    // Zero fill makes each strip's byte 0, pads with zeros and sets the next-directory offset to
    // 0, so the file has a single directory.
    QByteArray file(int(end), '\0');
    char *p = file.data();
    p[0] = p[1] = big ? 'M' : 'I';
    put16(p + 2, 42, big);
    put32(p + 4, std::uint32_t(directoryAt), big);
    put16(p + directoryAt, std::uint16_t(n), big);
    for (int i = 0; i < n; ++i) {
        const Entry &e = layout.entries.at(i);
        // Works on a copy so the strip and Compression values can be rewritten without touching
        // layout. readDirectory ensured both strip values hold exactly strips units.
        QByteArray value = e.value;
        const unsigned unit = typeSize(e.type);
        if (e.tag == tagStripOffsets || e.tag == tagStripByteCounts) {
            for (std::uint32_t s = 0; s < strips; ++s) {
                // Strips are consecutive, one byte each: with stripsAt = 300, three strips get
                // offsets 300, 301 and 302, and each count is 1.
                const std::uint64_t v = e.tag == tagStripOffsets ? stripsAt + s : 1;
                if (unit == 2 && v > 0xFFFF)
                    return QByteArray();
                if (unit == 2)
                    put16(value.data() + 2 * s, std::uint16_t(v), big);
                else
                    put32(value.data() + 4 * s, std::uint32_t(v), big);
            }
        } else if (e.tag == tagCompression) {
            // readDirectory checked that Compression is a single SHORT, so its two bytes are here.
            put16(value.data(), carrierCompression, big);
        }
        char *entry = p + directoryAt + 2 + 12 * i;
        put16(entry, e.tag, big);
        put16(entry + 2, e.type, big);
        put32(entry + 4, e.count, big);
        // Short values fill the entry's last four bytes, and the unused bytes stay zero.
        if (value.size() <= 4) {
            std::copy(value.constBegin(), value.constEnd(), entry + 8);
        } else {
            put32(entry + 8, std::uint32_t(valueAt.at(i)), big);
            std::copy(value.constBegin(), value.constEnd(), p + valueAt.at(i));
        }
    }
    return file;
}

bool placeStrips(QByteArray *file, const Layout &layout)
{
    const QByteArray &f = *file;
    const std::uint64_t size = std::uint64_t(f.size());
    if (size < 8 || layout.offsets.isEmpty())
        return false;
    bool big = false;
    if (f.at(0) == 'M' && f.at(1) == 'M')
        big = true;
    else if (f.at(0) != 'I' || f.at(1) != 'I')
        return false;
    if (get16(f.constData() + 2, big) != 42)
        return false;
    const std::uint64_t ifd = get32(f.constData() + 4, big);
    if (ifd < 8 || ifd + 2 > size)
        return false;
    const std::uint32_t n = get16(f.constData() + ifd, big);
    if (n == 0 || ifd + 2 + 12 * std::uint64_t(n) + 4 > size)
        return false;

    const std::uint32_t strips = std::uint32_t(layout.offsets.size());
    qint64 offsetsAt = -1, countsAt = -1, compressionAt = -1;
    std::uint16_t offsetsType = 0, countsType = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint64_t entry = ifd + 2 + 12 * std::uint64_t(i);
        const std::uint16_t tag = get16(f.constData() + entry, big);
        const std::uint16_t type = get16(f.constData() + entry + 2, big);
        const std::uint32_t count = get32(f.constData() + entry + 4, big);
        qint64 *at = tag == tagStripOffsets      ? &offsetsAt
                     : tag == tagStripByteCounts ? &countsAt
                     : tag == tagCompression     ? &compressionAt
                                                 : nullptr;
        // Every value of a known type lies in the file: a file cut short
        // is no carrier the tool wrote whole.
        if (typeSize(type) != 0 && valueAt(f, entry, type, count, big) < 0)
            return false;
        if (!at)
            continue;
        // Each once, of the kind and number a carrier's.
        if (*at >= 0 || (type != typeShort && type != typeLong))
            return false;
        // Compression must be one SHORT, and each strip tag must hold exactly layout's number of
        // strips.
        if (tag == tagCompression ? type != typeShort || count != 1 : count != strips)
            return false;
        *at = valueAt(f, entry, type, count, big);
        if (*at < 0)
            return false;
        if (tag == tagStripOffsets)
            offsetsType = type;
        else if (tag == tagStripByteCounts)
            countsType = type;
    }
    // Compression must still read carrierCompression, which shows the file came from a carrier.
    if (offsetsAt < 0 || countsAt < 0 || compressionAt < 0 ||
        get16(f.constData() + compressionAt, big) != carrierCompression)
        return false;
    const unsigned countUnit = countsType == typeShort ? 2 : 4;
    const unsigned offsetUnit = offsetsType == typeShort ? 2 : 4;
    // The three values patched lie apart.
    const auto apart = [](qint64 a, qint64 aBytes, qint64 b, qint64 bBytes) {
        // Ranges are half-open: offsets at 200 holding three LONGs cover [200, 212), so counts
        // starting at 212 are apart. Overlapping values would overwrite each other while being
        // patched.
        return a + aBytes <= b || b + bBytes <= a;
    };
    if (!apart(offsetsAt, offsetUnit * qint64(strips), countsAt, countUnit * qint64(strips)) ||
        !apart(offsetsAt, offsetUnit * qint64(strips), compressionAt, 2) ||
        !apart(countsAt, countUnit * qint64(strips), compressionAt, 2))
        return false;
    // Every strip the tool wrote is the carrier's one byte.
    for (std::uint32_t s = 0; s < strips; ++s) {
        const char *p = f.constData() + countsAt + countUnit * s;
        if ((countUnit == 2 ? get16(p, big) : get32(p, big)) != 1)
            return false;
    }
    // The strips follow the file's end, in their order.
    std::uint64_t at = size;
    QVector<std::uint32_t> placed(static_cast<int>(strips));
    for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint32_t bytes = layout.byteCounts.at(int(s));
        // A SHORT cannot hold an offset or a count above 65535.
        if ((offsetUnit == 2 && at > 0xFFFF) || (countUnit == 2 && bytes > 0xFFFF))
            return false;
        placed[int(s)] = std::uint32_t(at);
        at += bytes;
        if (at >= classicLimit)
            return false;
    }
    // Every check and offset is settled before this first write, so any false result leaves file
    // unchanged.
    char *p = file->data();
    for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint32_t bytes = layout.byteCounts.at(int(s));
        if (offsetUnit == 2)
            put16(p + offsetsAt + 2 * s, std::uint16_t(placed.at(int(s))), big);
        else
            put32(p + offsetsAt + 4 * s, placed.at(int(s)), big);
        if (countUnit == 2)
            put16(p + countsAt + 2 * s, std::uint16_t(bytes), big);
        else
            put32(p + countsAt + 4 * s, bytes, big);
    }
    // Restores the original Compression so the patched directory describes the real strips.
    put16(p + compressionAt, layout.compression, big);
    return true;
}

} // namespace kVR_Tarvel_TiffStrips
