/*
 * Two in-place edits of DNG camera profile bytes built on kVR_ColorDcpContainer. Each function
 * parses a container in a scoped block to find and validate the entry, copies out only offsets and
 * counts, and lets the container go before writing, so the QByteArray is no longer shared with it
 * when data() is called. The array is changed only after every check has passed; put32 writes the
 * updated entry fields in the file's own byte order.
 */
#include "kVR_ColorDcpBytes.h"

#include "kVR_ColorDcpContainer.h"

#include <QtEndian>

#include <cstdint>
#include <cstring>
#include <limits>

namespace {

using Container = kVR_ColorDcpContainer;
using Entry = kVR_ColorDcpContainer::Entry;

const std::uint16_t tagProfileName = 50936;
const std::uint16_t tagProfileToneCurve = 50940;

// Largest byte array the rewrite produces (well below what QByteArray holds).
const std::uint64_t maxDataSize = std::uint64_t(std::numeric_limits<int>::max()) - 4096;

// The caller makes sure that offset + 4 lies inside bytes.
void put32(QByteArray &bytes, std::uint64_t offset, std::uint32_t value, bool bigEndian)
{
    uchar *p = reinterpret_cast<uchar *>(bytes.data()) + offset;
    if (bigEndian)
        qToBigEndian<quint32>(value, p);
    else
        qToLittleEndian<quint32>(value, p);
}

} // namespace

bool kVR_Color_readDcpToneCurve(QByteArray *bytes, int *channels, int *count, int *bits,
                                bool *byteSwap, char **table0, char **table1, char **table2)
{
    if (!bytes)
        return false;
    std::uint64_t offset = 0;
    std::uint32_t valueCount = 0;
    {
        const Container c(*bytes);
        if (!c.isValid() || c.isBigEndian())
            return false;
        Entry e;
        bool found = false;
        // Stops at the first ProfileToneCurve entry of type FLOAT whose 4-byte values all fit
        // inside the data; the size is computed in 64 bits so a huge count cannot wrap.
        for (int i = 0; !found && c.entryAt(i, e); ++i)
            found = e.tag == tagProfileToneCurve && e.type == Container::typeFloat &&
                    c.contains(e.valueField, 4 * std::uint64_t(e.count));
        if (!found)
            return false;
        offset = e.valueField;
        valueCount = e.count;
    }
    // The container's shared copy is gone: data() detaches only from others.
    char *first = bytes->data() + offset;
    if (channels)
        *channels = 1;
    if (count)
        *count = int(valueCount / 2);
    if (bits)
        *bits = 32;
    if (byteSwap)
        *byteSwap = false;
    if (table0)
        *table0 = first;
    if (table1)
        *table1 = nullptr;
    if (table2)
        *table2 = nullptr;
    return true;
}

bool kVR_Color_setDcpProfileName(QByteArray *bytes, const QString &name)
{
    if (!bytes)
        return false;
    const QByteArray latin1 = name.toLatin1();
    const std::uint64_t n = std::uint64_t(latin1.size());
    const std::uint64_t length = std::uint64_t(bytes->size());

    Entry entry;
    bool bigEndian = false;
    {
        const Container c(*bytes);
        if (!c.isValid())
            return false;
        bigEndian = c.isBigEndian();
        bool found = false;
        int reachable = 0;
        Entry e;
        // Walks every reachable entry so that reachable ends as the number of directory entries
        // that lie inside the data, used for the directory span below.
        for (int i = 0; c.entryAt(i, e); ++i) {
            reachable = i + 1;
            if (!found && e.tag == tagProfileName && e.type == Container::typeAscii &&
                c.contains(e.valueField, e.count)) {
                entry = e;
                found = true;
            }
        }
        if (!found)
            return false;
        // Zeroing or cutting the old value must not touch the header or the
        // directory, which a damaged file may place inside it.
        const std::uint64_t begin = entry.valueField;
        const std::uint64_t end = begin + entry.count;
        const std::uint64_t directoryBegin = c.directoryOffset();
        const std::uint64_t directoryEnd = directoryBegin + 2 + 12 * std::uint64_t(reachable);
        // An empty old value writes nothing there and is allowed anywhere; otherwise it must start
        // after the 8-byte header and not overlap the reachable directory.
        if (entry.count != 0 && (begin < 8 || (begin < directoryEnd && end > directoryBegin)))
            return false;
    }

    const std::uint64_t oldOffset = entry.valueField;
    const std::uint64_t oldCount = entry.count;
    std::uint64_t newOffset = oldOffset;
    std::uint64_t newLength = length;
    // A value at the very end is replaced in place and the bytes end with the new name. Example:
    // length 1000, old value at 990 with count 10 and a 4-byte name give newLength 994.
    if (oldOffset + oldCount == length) {
        newLength = oldOffset + n;
    } else if (n > oldCount) {
        newOffset = length;
        newLength = length + n;
    }
    // Checked before any write, so a failure leaves the bytes unchanged; the offset and count must
    // fit the 32-bit entry fields.
    if (newLength > maxDataSize || newOffset > 0xFFFFFFFFull || n > 0xFFFFFFFFull)
        return false;

    // From here on nothing fails.
    std::memset(bytes->data() + oldOffset, 0, size_t(oldCount));
    if (newLength != length)
        bytes->resize(int(newLength));
    // Bytes added by resize are not initialised, so the whole gap is zeroed before the name is
    // copied in.
    if (newLength > length)
        std::memset(bytes->data() + length, 0, size_t(newLength - length));
    if (n != 0)
        std::memcpy(bytes->data() + newOffset, latin1.constData(), size_t(n));
    // The count field is at position + 4 and the value field at position + 8 of the entry.
    put32(*bytes, entry.position + 4, std::uint32_t(n), bigEndian);
    put32(*bytes, entry.position + 8, std::uint32_t(newOffset), bigEndian);
    return true;
}
