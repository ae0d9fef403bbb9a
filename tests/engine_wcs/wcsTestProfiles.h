#ifndef WCSTESTPROFILES_H
#define WCSTESTPROFILES_H

// Hand-built ICC profiles for the colour-system layer's tests: a header with
// the given class, colour spaces and version, and the tags in the order
// given, each element at a 4-byte boundary.

#include "engine/kVR_ColorSignatures.h"
#include "engine/test_ColorProfileFixtures.h"

#include <QByteArray>
#include <QVector>

#include <cstdint>
#include <utility>

namespace wcstest {

using profilefixtures::appendBe16;
using profilefixtures::appendBe32;
using profilefixtures::readBe32;
using profilefixtures::writeBe32;

struct Tag
{
    std::uint32_t signature;
    QByteArray element;
    int sameAs = -1; // index of an earlier tag whose element this one shares
};

inline QByteArray buildProfile(std::uint32_t deviceClass, std::uint32_t colorSpace,
                               std::uint32_t pcs, std::uint32_t version,
                               const QVector<Tag> &tags)
{
    QByteArray header(128, '\0');
    writeBe32(header, 8, version);
    writeBe32(header, 12, deviceClass);
    writeBe32(header, 16, colorSpace);
    writeBe32(header, 20, pcs);
    header.replace(36, 4, "acsp");
    // A profile ID that a change must clear.
    for (int i = 84; i < 100; ++i)
        header[i] = char(0x5a);
    QByteArray table;
    appendBe32(table, std::uint32_t(tags.size()));
    std::uint32_t offset = std::uint32_t(128 + 4 + 12 * tags.size());
    QByteArray body;
    QVector<std::pair<std::uint32_t, std::uint32_t>> places;
    for (const Tag &tag : tags) {
        std::pair<std::uint32_t, std::uint32_t> place;
        if (tag.sameAs >= 0) {
            place = places.at(tag.sameAs);
        } else {
            place = {offset + std::uint32_t(body.size()), std::uint32_t(tag.element.size())};
            body += tag.element;
            while (body.size() % 4)
                body.append('\0');
        }
        places.append(place);
        appendBe32(table, tag.signature);
        appendBe32(table, place.first);
        appendBe32(table, place.second);
    }
    QByteArray profile = header + table + body;
    writeBe32(profile, 0, std::uint32_t(profile.size()));
    return profile;
}

constexpr std::uint32_t v2 = 0x02100000u;
constexpr std::uint32_t v4 = 0x04300000u;

inline QByteArray rgbDisplay(const QVector<Tag> &tags, std::uint32_t version = v2)
{
    return buildProfile(kVR_Color_sigDisplayClass, kVR_Color_sigRgb, kVR_Color_sigXyz, version,
                        tags);
}

} // namespace wcstest

#endif
