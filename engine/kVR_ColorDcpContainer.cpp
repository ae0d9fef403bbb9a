/*
 * Parses the header once in the constructor and answers later reads from its shared copy of the
 * bytes. m_valid is set only after the byte-order mark and the room for the directory count plus
 * one entry have been checked; entryAt depends on that flag and rechecks each entry's position,
 * while u16, u32 and f32 read without checks, so callers test contains first.
 */
#include "kVR_ColorDcpContainer.h"

#include <QtEndian>

#include <cstring>

kVR_ColorDcpContainer::kVR_ColorDcpContainer(const QByteArray &bytes) : m_bytes(bytes)
{
    // The header itself needs 8 bytes.
    if (bytes.size() < 8)
        return;
    const char *p = bytes.constData();
    if (p[2] != 'R' || p[3] != 'C')
        return;
    if (p[0] == 'I' && p[1] == 'I')
        m_bigEndian = false;
    else if (p[0] == 'M' && p[1] == 'M')
        m_bigEndian = true;
    else
        return;
    // Read only after m_bigEndian is set, because u32 decodes in that order.
    m_directoryOffset = u32(4);
    // Room for the entry count and at least one entry.
    if (!contains(m_directoryOffset, 14))
        return;
    m_entryCount = u16(m_directoryOffset);
    m_valid = true;
}

bool kVR_ColorDcpContainer::contains(std::uint64_t offset, std::uint64_t size) const
{
    const std::uint64_t length = std::uint64_t(m_bytes.size());
    // Written as size <= length - offset, with offset <= length tested first, so neither a sum nor
    // the subtraction can wrap.
    return offset <= length && size <= length - offset;
}

bool kVR_ColorDcpContainer::entryAt(int index, Entry &entry) const
{
    if (!m_valid || index < 0 || index >= m_entryCount)
        return false;
    // 2 bytes of count, then 12 bytes per entry; computed in 64 bits since the directory offset
    // can lie near 2^32.
    const std::uint64_t position = std::uint64_t(m_directoryOffset) + 2 + 12 * std::uint64_t(index);
    if (!contains(position, 12))
        return false;
    entry.tag = u16(position);
    entry.type = u16(position + 2);
    entry.count = u32(position + 4);
    entry.valueField = u32(position + 8);
    entry.position = position;
    return true;
}

std::uint16_t kVR_ColorDcpContainer::u16(std::uint64_t offset) const
{
    const uchar *p = reinterpret_cast<const uchar *>(m_bytes.constData()) + offset;
    return m_bigEndian ? qFromBigEndian<quint16>(p) : qFromLittleEndian<quint16>(p);
}

std::uint32_t kVR_ColorDcpContainer::u32(std::uint64_t offset) const
{
    const uchar *p = reinterpret_cast<const uchar *>(m_bytes.constData()) + offset;
    return m_bigEndian ? qFromBigEndian<quint32>(p) : qFromLittleEndian<quint32>(p);
}

float kVR_ColorDcpContainer::f32(std::uint64_t offset) const
{
    const std::uint32_t bits = u32(offset);
    float value;
    // memcpy reinterprets the 32 bits as a float without casting pointers.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
