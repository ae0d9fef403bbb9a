#ifndef TARVEL_TESTS_DCPTESTBUILDER_H
#define TARVEL_TESTS_DCPTESTBUILDER_H

#include <QByteArray>
#include <QVector>

#include <cstdint>
#include <cstring>
#include <utility>

// Writes DNG camera profile bytes for the tests: the 8-byte header, the
// directory right after it, then the values of the entries in the order they
// were added (so the value of the last entry ends the data). Every number is
// written in the chosen byte order. Entries can be given raw (any type, count
// and value field) to build malformed profiles.
class DcpTestBuilder
{
public:
    explicit DcpTestBuilder(bool bigEndian = false) : m_bigEndian(bigEndian) {}

    // Values stored at an offset in the value area.
    DcpTestBuilder &values(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                           const QByteArray &valueBytes)
    {
        m_entries.append({tag, type, count, 0, true, valueBytes});
        return *this;
    }
    // An entry whose value field is given as is (inline values or a chosen offset).
    DcpTestBuilder &raw(std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                        std::uint32_t valueField)
    {
        m_entries.append({tag, type, count, valueField, false, QByteArray()});
        return *this;
    }
    DcpTestBuilder &inlineShort(std::uint16_t tag, std::uint16_t value)
    {
        // A SHORT in the first two bytes of the value field, in file order.
        m_entries.append({tag, 3, 1, 0, false, u16(value) + QByteArray(2, '\0'), true});
        return *this;
    }
    DcpTestBuilder &inlineLong(std::uint16_t tag, std::uint32_t value)
    {
        return raw(tag, 4, 1, value);
    }
    DcpTestBuilder &ascii(std::uint16_t tag, const QByteArray &text, bool terminate = true)
    {
        QByteArray bytes = text;
        if (terminate)
            bytes.append('\0');
        return values(tag, 2, std::uint32_t(bytes.size()), bytes);
    }
    DcpTestBuilder &bytes(std::uint16_t tag, const QByteArray &data)
    {
        return values(tag, 1, std::uint32_t(data.size()), data);
    }
    DcpTestBuilder &srationals(std::uint16_t tag, const QVector<std::pair<std::int32_t, std::int32_t>> &r)
    {
        QByteArray b;
        for (const auto &v : r)
            b += u32(std::uint32_t(v.first)) + u32(std::uint32_t(v.second));
        return values(tag, 10, std::uint32_t(r.size()), b);
    }
    // A matrix of nine doubles written as rationals with denominator 10000.
    DcpTestBuilder &matrix(std::uint16_t tag, const double *m)
    {
        QVector<std::pair<std::int32_t, std::int32_t>> r;
        for (int i = 0; i < 9; ++i)
            r.append({std::int32_t(m[i] * 10000.0 + (m[i] < 0 ? -0.5 : 0.5)), 10000});
        return srationals(tag, r);
    }
    DcpTestBuilder &floats(std::uint16_t tag, const QVector<float> &f)
    {
        QByteArray b;
        for (float v : f) {
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            b += u32(bits);
        }
        return values(tag, 11, std::uint32_t(f.size()), b);
    }
    DcpTestBuilder &longs(std::uint16_t tag, const QVector<std::uint32_t> &l)
    {
        QByteArray b;
        for (std::uint32_t v : l)
            b += u32(v);
        return values(tag, 4, std::uint32_t(l.size()), b);
    }

    // Overrides for malformed data.
    DcpTestBuilder &directoryOffset(std::uint32_t offset)
    {
        m_directoryOffset = offset;
        m_hasDirectoryOffset = true;
        return *this;
    }
    DcpTestBuilder &entryCount(std::uint16_t count)
    {
        m_entryCount = count;
        m_hasEntryCount = true;
        return *this;
    }

    // Offset at which the values of entry i will be written.
    std::uint32_t valueOffset(int index) const
    {
        std::uint32_t at = 8 + 2 + 12 * std::uint32_t(m_entries.size());
        for (int i = 0; i < index; ++i)
            if (m_entries[i].stored)
                at += std::uint32_t(m_entries[i].valueBytes.size());
        return at;
    }

    QByteArray build() const
    {
        QByteArray out = m_bigEndian ? QByteArray("MMRC") : QByteArray("IIRC");
        out += u32(m_hasDirectoryOffset ? m_directoryOffset : 8);
        out += u16(m_hasEntryCount ? m_entryCount : std::uint16_t(m_entries.size()));
        QByteArray valueArea;
        for (int i = 0; i < m_entries.size(); ++i) {
            const Entry &e = m_entries[i];
            out += u16(e.tag) + u16(e.type) + u32(e.count);
            if (e.stored)
                out += u32(valueOffset(i));
            else if (e.inlineBytes)
                out += e.valueBytes;
            else
                out += u32(e.valueField);
            if (e.stored)
                valueArea += e.valueBytes;
        }
        return out + valueArea;
    }

    QByteArray u16(std::uint16_t v) const
    {
        const char b[2] = {char(v & 0xFF), char(v >> 8)};
        return m_bigEndian ? QByteArray() + b[1] + b[0] : QByteArray(b, 2);
    }
    QByteArray u32(std::uint32_t v) const
    {
        const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF),
                           char(v >> 24)};
        return m_bigEndian ? QByteArray() + b[3] + b[2] + b[1] + b[0] : QByteArray(b, 4);
    }

private:
    struct Entry
    {
        std::uint16_t tag;
        std::uint16_t type;
        std::uint32_t count;
        std::uint32_t valueField;
        bool stored;
        QByteArray valueBytes;
        bool inlineBytes = false;
    };

    bool m_bigEndian;
    QVector<Entry> m_entries;
    std::uint32_t m_directoryOffset = 0;
    bool m_hasDirectoryOffset = false;
    std::uint16_t m_entryCount = 0;
    bool m_hasEntryCount = false;
};

// The tags of the camera profile entries the tests write.
namespace DcpTag {
enum : std::uint16_t {
    UniqueCameraModel = 50708,
    ColorMatrix1 = 50721,
    ColorMatrix2 = 50722,
    DNGPrivateData = 50740,
    CalibrationIlluminant1 = 50778,
    CalibrationIlluminant2 = 50779,
    ProfileName = 50936,
    HueSatMapDims = 50937,
    HueSatMapData1 = 50938,
    HueSatMapData2 = 50939,
    ProfileToneCurve = 50940,
    ForwardMatrix1 = 50964,
    HueSatMapEncoding = 51107,
};
} // namespace DcpTag

// Two camera matrices for the profiles of the reader tests.
namespace DcpSample {
const double matrix1[9] = {0.6722, -0.0635, -0.0963, -0.4287, 1.246, 0.2028, -0.0908, 0.2162, 0.5668};
const double matrix2[9] = {0.8, -0.2, -0.05, -0.35, 1.2, 0.15, -0.05, 0.15, 0.7};
} // namespace DcpSample

#endif
