#ifndef KVR_COLORDCPCONTAINER_H
#define KVR_COLORDCPCONTAINER_H

#include <QByteArray>

#include <cstdint>

// Read access to the container of a DNG camera profile: an 8-byte header
// ("IIRC" little-endian or "MMRC" big-endian, then the 32-bit offset of the
// directory), one directory of 12-byte entries (tag, type, count, value
// field). Every offset and size from the data is checked in 64 bits before
// anything is read; nothing here reads outside the bytes.
class kVR_ColorDcpContainer
{
public:
    enum Type : std::uint16_t {
        typeByte = 1,
        typeAscii = 2,
        typeShort = 3,
        typeLong = 4,
        typeSRational = 10,
        typeFloat = 11
    };

    struct Entry
    {
        std::uint16_t tag = 0;
        std::uint16_t type = 0;
        std::uint32_t count = 0;
        std::uint32_t valueField = 0; // offset of the values, or a one-value SHORT/LONG
        std::uint64_t position = 0;   // byte position of the entry itself
    };

    // Keeps a shallow (implicitly shared) copy of the bytes.
    explicit kVR_ColorDcpContainer(const QByteArray &bytes);

    // The mark is "IIRC" or "MMRC" and the directory count plus one entry fit.
    bool isValid() const { return m_valid; }
    bool isBigEndian() const { return m_bigEndian; }
    std::uint32_t directoryOffset() const { return m_directoryOffset; }
    // The count stored in the directory; entries past the end of the data
    // are not reachable through entryAt.
    int entryCount() const { return m_entryCount; }
    // Entry i, false when it would reach past the end of the data.
    bool entryAt(int index, Entry &entry) const;

    // True when [offset, offset + size) lies inside the data.
    bool contains(std::uint64_t offset, std::uint64_t size) const;

    // Values in the data's byte order; the caller checks the range first.
    std::uint16_t u16(std::uint64_t offset) const;
    std::uint32_t u32(std::uint64_t offset) const;
    std::int32_t s32(std::uint64_t offset) const { return std::int32_t(u32(offset)); }
    float f32(std::uint64_t offset) const;
    // A one-value SHORT stands in the first two bytes of the value field.
    std::uint16_t inlineShort(const Entry &entry) const { return u16(entry.position + 8); }

    const QByteArray &bytes() const { return m_bytes; }

private:
    const QByteArray m_bytes;
    bool m_valid = false;
    bool m_bigEndian = false;
    std::uint32_t m_directoryOffset = 0;
    int m_entryCount = 0;
};

#endif
