/*
 * Reads and rewrites ICC profile bytes directly, without parsing them into a profile. findTagEntry
 * walks the tag table that follows the 128-byte header, entries of 12 bytes holding signature,
 * offset and size, and every other function starts from the entry it finds.
 * kVR_Color_readLutCurves hands out pointers to the input curve tables of an 'mAB ' or 'mft2'
 * element inside the caller's bytes; kVR_Color_setIccDescription replaces the 'desc' element in
 * place or at the end, then fixes the header's size field and clears the profile ID. Each offset
 * taken from the bytes is checked with kVR_Wcs_inside before it is read.
 */
#include "kVR_ColorIccTagHelpers.h"

#include "kVR_ColorWcsBytes.h"

#include "engine/kVR_ColorBackendEntryPoints.h"
#include "engine/kVR_ColorSignatures.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr std::uint64_t kHeaderSize = 128;
constexpr std::uint64_t kTagEntrySize = 12;
constexpr int kProfileIdOffset = 84;
constexpr std::uint32_t sigCurv = kVR_Color_sig('c', 'u', 'r', 'v');
constexpr std::uint32_t sigMab = kVR_Color_sig('m', 'A', 'B', ' ');
constexpr std::uint32_t sigMft2 = kVR_Color_sig('m', 'f', 't', '2');
constexpr std::uint32_t sigDesc = kVR_Color_sig('d', 'e', 's', 'c');
constexpr std::uint32_t sigMluc = kVR_Color_sig('m', 'l', 'u', 'c');

// The position of the tag's entry in the tag table, or -1: the table must
// lie inside the bytes; entries past their end are not looked at.
std::int64_t findTagEntry(const QByteArray &bytes, std::uint32_t tag)
{
    const std::uint64_t size = std::uint64_t(bytes.size());
    // A profile needs at least the header and the four-byte tag count that follows it.
    if (size < kHeaderSize + 4)
        return -1;
    const std::uint64_t count = kVR_Wcs_be32(bytes.constData() + kHeaderSize);
    // The count comes from the bytes and may be anything; the bounds check on each entry ends the
    // walk at the first entry that does not fit, e.g. entry 2 lies at 128 + 4 + 24 = 156 and needs
    // bytes up to 168. The first entry with the signature wins.
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t entry = kHeaderSize + 4 + kTagEntrySize * i;
        if (!kVR_Wcs_inside(entry, kTagEntrySize, size))
            return -1;
        if (kVR_Wcs_be32(bytes.constData() + entry) == tag)
            return std::int64_t(entry);
    }
    return -1;
}

std::uint64_t alignedTo4(std::uint64_t n)
{
    // Rounds up to a multiple of 4: 13 gives 16, 16 stays 16.
    return (n + 3) & ~std::uint64_t(3);
}

} // namespace

bool kVR_Color_readLutCurves(QByteArray *bytes, std::uint32_t tag, int *channels, int *count,
                             int *bits, bool *byteSwap, char **table0, char **table1,
                             char **table2)
{
    if (!bytes || bytes->isEmpty())
        return false;
    const std::int64_t entry = findTagEntry(*bytes, tag);
    if (entry < 0)
        return false;
    const std::uint64_t size = std::uint64_t(bytes->size());
    const char *b = bytes->constData();
    // The entry's second word is the element's offset from the start of the profile.
    const std::uint64_t offset = kVR_Wcs_be32(b + entry + 4);
    if (!kVR_Wcs_inside(offset, 4, size))
        return false;
    const std::uint32_t type = kVR_Wcs_be32(b + offset);
    int n = 0;
    int inputs = 0;
    std::uint64_t tables[3] = {0, 0, 0};
    if (type == sigMab) {
        if (!kVR_Wcs_inside(offset, 32, size))
            return false;
        // Byte 8 of both element types holds the number of input channels; only the first three
        // get tables.
        inputs = static_cast<unsigned char>(b[offset + 8]);
        // The word at byte 28 of an 'mAB ' element is the offset, from the element's start, of its
        // A curves, which lie one after another.
        std::uint64_t curve = offset + kVR_Wcs_be32(b + offset + 28);
        for (int c = 0; c < std::min(inputs, 3); ++c) {
            if (!kVR_Wcs_inside(curve, 12, size) || kVR_Wcs_be32(b + curve) != sigCurv)
                return false;
            // Each 'curv' has a 12-byte head (type, reserved word, entry count) followed by 16-bit
            // entries; every curve must have as many entries as the first.
            const std::uint32_t entries = kVR_Wcs_be32(b + curve + 8);
            if (c == 0)
                n = int(std::min<std::uint32_t>(entries, 0x7fffffff));
            else if (int(entries) != n)
                return false;
            tables[c] = curve + 12;
            // The next curve starts on the 4-byte boundary after this one: 3 entries take 12 + 6 =
            // 18 bytes, so the next begins 20 bytes on.
            curve += (12 + 2 * std::uint64_t(entries) + 3) & ~std::uint64_t(3);
        }
    } else if (type == sigMft2) {
        if (!kVR_Wcs_inside(offset, 52, size))
            return false;
        inputs = static_cast<unsigned char>(b[offset + 8]);
        // The 16-bit number at byte 48 is the entry count of each input table; the tables follow
        // the 52-byte head back to back, so with 256 entries channel c's table starts at 52 + 512
        // c.
        n = kVR_Wcs_be16(b + offset + 48);
        for (int c = 0; c < std::min(inputs, 3); ++c)
            tables[c] = offset + 52 + 2 * std::uint64_t(n) * std::uint64_t(c);
    } else {
        return false;
    }
    if (inputs < 1)
        return false;
    // The tables are checked only now, once their count and positions are known from either
    // layout.
    for (int c = 0; c < std::min(inputs, 3); ++c)
        if (!kVR_Wcs_inside(tables[c], 2 * std::uint64_t(n), size))
            return false;

    // The positions belong to these bytes alone.
    char *data = bytes->data();
    if (channels)
        *channels = inputs;
    if (count)
        *count = n;
    // Entries are 16-bit in both layouts and stored big-endian, so they are always reported with
    // 16 bits and flagged for swapping.
    if (bits)
        *bits = 16;
    if (byteSwap)
        *byteSwap = true;
    char **outputs[3] = {table0, table1, table2};
    // Pointers are handed out only for channels the element has; the others are left as they were.
    // They point into bytes and stay usable only while bytes is neither changed nor freed.
    for (int c = 0; c < 3; ++c)
        if (outputs[c] && c < inputs)
            *outputs[c] = data + tables[c];
    return true;
}

bool kVR_Color_hasA2B0Tag(const QByteArray &bytes)
{
    // Only the presence of an entry is checked, not the element it points to.
    return findTagEntry(bytes, kVR_Color_tagA2B0) >= 0;
}

bool kVR_Color_setIccDescription(QByteArray *bytes, const QString &name)
{
    if (!bytes || bytes->isEmpty())
        return false;
    const std::int64_t entry = findTagEntry(*bytes, sigDesc);
    if (entry < 0)
        return false;
    const std::uint64_t dataEnd = std::uint64_t(bytes->size());
    const std::uint64_t off = kVR_Wcs_be32(bytes->constData() + entry + 4);
    const std::uint64_t sz = kVR_Wcs_be32(bytes->constData() + entry + 8);
    // The element must lie inside the bytes and be long enough to hold its type signature.
    if (!kVR_Wcs_inside(off, sz, dataEnd) || sz < 4)
        return false;

    // The new element.
    const std::uint32_t type = kVR_Wcs_be32(bytes->constData() + off);
    QByteArray element;
    if (type == sigDesc) {
        const QByteArray latin = name.toLatin1(); // '?' for what Latin-1 lacks
        // The ICC version-2 text description layout: type and reserved word, ASCII count including
        // its terminating zero, the text, then an empty Unicode part and an empty ScriptCode part
        // whose 67-byte string stays zero; "Screen" gives 6 + 91 = 97 bytes with a count of 7.
        element = QByteArray(latin.size() + 91, '\0');
        kVR_Wcs_putBe32(element.data(), sigDesc);
        kVR_Wcs_putBe32(element.data() + 8, std::uint32_t(latin.size() + 1));
        std::memcpy(element.data() + 12, latin.constData(), std::size_t(latin.size()));
    } else if (type == sigMluc) {
        const int units = name.size();
        // A single record: a 16-byte head with record count 1 and record size 12, the record's
        // language and country, byte length and offset 28, then the text as big-endian UTF-16 code
        // units; "Screen" gives 28 + 12 = 40 bytes.
        element = QByteArray(2 * units + 28, '\0');
        kVR_Wcs_putBe32(element.data(), sigMluc);
        kVR_Wcs_putBe32(element.data() + 8, 1);
        kVR_Wcs_putBe32(element.data() + 12, 12);
        std::memcpy(element.data() + 16, "enUS", 4);
        kVR_Wcs_putBe32(element.data() + 20, std::uint32_t(2 * units));
        kVR_Wcs_putBe32(element.data() + 24, 28);
        for (int i = 0; i < units; ++i)
            kVR_Wcs_putBe16(element.data() + 28 + 2 * i, name.at(i).unicode());
    } else {
        return false;
    }
    const std::uint64_t newSize = std::uint64_t(element.size());

    // An element that another entry names as well stays for that entry.
    bool shared = false;
    // Only another entry with the same offset and the same size counts as sharing the element.
    const std::uint64_t count = kVR_Wcs_be32(bytes->constData() + kHeaderSize);
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t other = kHeaderSize + 4 + kTagEntrySize * i;
        if (!kVR_Wcs_inside(other, kTagEntrySize, dataEnd))
            break;
        if (std::int64_t(other) != entry &&
            kVR_Wcs_be32(bytes->constData() + other + 4) == off &&
            kVR_Wcs_be32(bytes->constData() + other + 8) == sz)
            shared = true;
    }

    // Tag data start on 4-byte boundaries and are followed by zeros up to the
    // next one; the entry's size counts the element without them. A moved or
    // appended element therefore leaves the profile a multiple of 4 long.
    std::uint64_t place;
    // The old element is zeroed only when no other entry uses it.
    if (!shared)
        std::fill(bytes->begin() + qint64(off), bytes->begin() + qint64(off + sz), '\0');
    // The last element, followed by no more than its padding, is cut or
    // grown where it stands.
    if (!shared && alignedTo4(off + sz) >= dataEnd) {
        // E.g. off 400 and sz 50 in a 452-byte profile: 450 rounds to 452, so the bytes are cut
        // back to 400 and grown to hold the new element with its padding, 97 bytes becoming 100,
        // for a profile of 500 bytes.
        place = alignedTo4(off);
        bytes->resize(int(off));
        bytes->append(QByteArray(int(place + alignedTo4(newSize) - off), '\0'));
    } else if (shared || newSize > sz) {
        // A shared element, or a new one larger than the old, goes after the profile's end on the
        // next 4-byte boundary; the old space stays where it was.
        place = alignedTo4(dataEnd);
        bytes->append(QByteArray(int(place + alignedTo4(newSize) - dataEnd), '\0'));
    } else {
        // A new element no larger than the old one is written where the old one stood; the zeroed
        // rest remains as padding.
        place = off;
    }
    std::memcpy(bytes->data() + place, element.constData(), std::size_t(newSize));
    // The entry records the element's size without its padding.
    kVR_Wcs_putBe32(bytes->data() + entry + 4, std::uint32_t(place));
    kVR_Wcs_putBe32(bytes->data() + entry + 8, std::uint32_t(newSize));
    // The header's first word is the profile size and must match the new length.
    kVR_Wcs_putBe32(bytes->data(), std::uint32_t(bytes->size()));
    // The 16-byte profile ID at byte 84 is a checksum over the profile's bytes, which no longer
    // match; all zeros marks it as not computed.
    if (bytes->size() >= kProfileIdOffset + 16)
        std::fill(bytes->begin() + kProfileIdOffset, bytes->begin() + kProfileIdOffset + 16, '\0');
    return true;
}

bool kVR_Color_setIccProfileName(QByteArray *bytes, const QString &name)
{
    // The profile name is the description tag; this only forwards.
    return kVR_Color_setIccDescription(bytes, name);
}
