#ifndef TARVEL_TESTS_ICCTESTBYTES_H
#define TARVEL_TESTS_ICCTESTBYTES_H

// Byte-level inspection of ICC profiles for the engine tests: the header and
// tag-table layout, independent of any colour-management module.

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace icctest {

// The signature of four characters.
inline std::uint32_t sig(const char *s)
{
    return (std::uint32_t(std::uint8_t(s[0])) << 24) | (std::uint32_t(std::uint8_t(s[1])) << 16)
         | (std::uint32_t(std::uint8_t(s[2])) << 8) | std::uint32_t(std::uint8_t(s[3]));
}

inline std::uint32_t be32(const QByteArray &b, std::uint64_t at)
{
    if (at + 4 > std::uint64_t(b.size()))
        return 0;
    const auto *p = reinterpret_cast<const std::uint8_t *>(b.constData()) + at;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8)
         | std::uint32_t(p[3]);
}

inline std::uint16_t be16(const QByteArray &b, std::uint64_t at)
{
    if (at + 2 > std::uint64_t(b.size()))
        return 0;
    const auto *p = reinterpret_cast<const std::uint8_t *>(b.constData()) + at;
    return std::uint16_t((p[0] << 8) | p[1]);
}

struct TagEntry
{
    std::uint32_t signature, offset, size;
};

// The tag table; empty when the header is too short to hold one.
inline std::vector<TagEntry> tagTable(const QByteArray &b)
{
    std::vector<TagEntry> tags;
    if (b.size() < 132)
        return tags;
    const std::uint64_t count = be32(b, 128);
    if (132 + 12 * count > std::uint64_t(b.size()))
        return tags;
    for (std::uint64_t i = 0; i < count; ++i)
        tags.push_back({be32(b, 132 + 12 * i), be32(b, 136 + 12 * i), be32(b, 140 + 12 * i)});
    return tags;
}

// Empty when the layout is sound: the header size equals the file size, which
// is a multiple of 4; 'acsp' is in place; the profile ID is zero; every tag
// starts 4-byte aligned after the tag table, ends inside the file and
// overlaps no other tag; no signature repeats. Otherwise the first fault.
inline std::string layoutFault(const QByteArray &b)
{
    if (b.size() < 132)
        return "shorter than header and tag count";
    if (be32(b, 0) != std::uint32_t(b.size()))
        return "header size " + std::to_string(be32(b, 0)) + " differs from file size "
             + std::to_string(b.size());
    if (b.size() % 4)
        return "file size not a multiple of 4";
    if (be32(b, 36) != sig("acsp"))
        return "no 'acsp' signature";
    for (int i = 84; i < 100; ++i)
        if (b.at(i) != 0)
            return "profile ID not zero";
    const std::uint64_t count = be32(b, 128);
    const std::uint64_t tableEnd = 132 + 12 * count;
    if (count == 0 || tableEnd > std::uint64_t(b.size()))
        return "tag table empty or past the end";
    std::vector<TagEntry> tags = tagTable(b);
    for (const TagEntry &t : tags) {
        if (t.offset % 4)
            return "tag offset not aligned";
        if (t.offset < tableEnd || std::uint64_t(t.offset) + t.size > std::uint64_t(b.size()) || t.size < 8)
            return "tag outside the file";
    }
    std::sort(tags.begin(), tags.end(),
              [](const TagEntry &x, const TagEntry &y) { return x.offset < y.offset; });
    for (std::size_t i = 1; i < tags.size(); ++i)
        if (std::uint64_t(tags[i - 1].offset) + tags[i - 1].size > tags[i].offset)
            return "tags overlap";
    std::sort(tags.begin(), tags.end(),
              [](const TagEntry &x, const TagEntry &y) { return x.signature < y.signature; });
    for (std::size_t i = 1; i < tags.size(); ++i)
        if (tags[i - 1].signature == tags[i].signature)
            return "tag signature repeated";
    return std::string();
}

// The bytes of one tag; empty when the profile has no such tag.
inline QByteArray rawTag(const QByteArray &b, std::uint32_t signature)
{
    for (const TagEntry &t : tagTable(b))
        if (t.signature == signature && std::uint64_t(t.offset) + t.size <= std::uint64_t(b.size()))
            return b.mid(int(t.offset), int(t.size));
    return QByteArray();
}

// The ASCII text of a textDescriptionType tag; empty for any other type.
inline std::string descriptionText(const QByteArray &b)
{
    const QByteArray tag = rawTag(b, sig("desc"));
    if (be32(tag, 0) != sig("desc"))
        return std::string();
    const std::uint64_t count = be32(tag, 8);
    if (count == 0 || 12 + count > std::uint64_t(tag.size()) || tag.at(int(11 + count)) != 0)
        return std::string();
    return std::string(tag.constData() + 12, std::size_t(count - 1));
}

} // namespace icctest

#endif
