#ifndef TEST_COLORPROFILEFIXTURES_H
#define TEST_COLORPROFILEFIXTURES_H

// Small ICC profiles made by the colour-management module for the profile
// tests, and hand-built tag bodies for the description variants.

#include "engine/kVR_ColorSignatures.h"

#include "syntheticProfiles.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <lcms2.h>

#include <cstdint>
#include <functional>

namespace profilefixtures {

inline void appendBe32(QByteArray &b, std::uint32_t v)
{
    b.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

inline void appendBe16(QByteArray &b, std::uint16_t v)
{
    b.append(char(v >> 8)).append(char(v));
}

inline std::uint32_t readBe32(const QByteArray &b, int offset)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + offset;
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
           (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

inline void writeBe32(QByteArray &b, int offset, std::uint32_t v)
{
    b[offset] = char(v >> 24);
    b[offset + 1] = char(v >> 16);
    b[offset + 2] = char(v >> 8);
    b[offset + 3] = char(v);
}

// The profile's bytes with the header's version set to 4.3 (a version-2
// matrix-shaper reads the same as version 4): under absolute colorimetric
// the media white a display profile states then counts.
inline QByteArray asVersion4(QByteArray bytes)
{
    if (bytes.size() >= 12)
        writeBe32(bytes, 8, 0x04300000u);
    return bytes;
}

// Serialises and closes the profile.
inline QByteArray save(cmsHPROFILE profile)
{
    return syntheticprofiles::saveProfile(profile);
}

// Display RGB with the sRGB primaries, D65 white and gamma 2.2 curves; the
// module adapts the colorants to D50 and writes D50 as media white.
inline cmsHPROFILE openRgb(double version)
{
    cmsHPROFILE profile = syntheticprofiles::openDisplayRgb();
    cmsSetProfileVersion(profile, version);
    return profile;
}

inline QByteArray rgbProfile(double version)
{
    return save(openRgb(version));
}

inline QByteArray grayProfile()
{
    cmsToneCurve *gamma = cmsBuildGamma(nullptr, 2.2);
    cmsHPROFILE profile = cmsCreateGrayProfile(cmsD50_xyY(), gamma);
    cmsFreeToneCurve(gamma);
    return save(profile);
}

inline QByteArray labProfile(int version)
{
    return save(version >= 4 ? cmsCreateLab4Profile(nullptr) : cmsCreateLab2Profile(nullptr));
}

// An RGB profile after an edit of the open profile (raw tags, deleted tags).
inline QByteArray editedRgbProfile(double version, const std::function<void(cmsHPROFILE)> &edit)
{
    cmsHPROFILE profile = openRgb(version);
    edit(profile);
    return save(profile);
}

inline QByteArray rgbWithRawTag(std::uint32_t tag, const QByteArray &body)
{
    return editedRgbProfile(4.3, [&](cmsHPROFILE p) {
        // The module cannot replace a tag it holds as a value by raw bytes
        // (it would free the bytes as that value): delete the tag first.
        cmsWriteTag(p, cmsTagSignature(tag), nullptr);
        cmsWriteRawTag(p, cmsTagSignature(tag), body.constData(), cmsUInt32Number(body.size()));
    });
}

struct MlucRecord
{
    const char *language;
    const char *country;
    QString text;
};

// A 'mluc' tag body with the records in the given order.
inline QByteArray mlucTag(const QVector<MlucRecord> &records)
{
    QByteArray b;
    appendBe32(b, kVR_Color_sig('m', 'l', 'u', 'c'));
    appendBe32(b, 0);
    appendBe32(b, std::uint32_t(records.size()));
    appendBe32(b, 12);
    std::uint32_t offset = 16 + 12 * std::uint32_t(records.size());
    QByteArray strings;
    for (const MlucRecord &r : records) {
        appendBe16(b, std::uint16_t((r.language[0] << 8) | r.language[1]));
        appendBe16(b, std::uint16_t((r.country[0] << 8) | r.country[1]));
        appendBe32(b, std::uint32_t(2 * r.text.size()));
        appendBe32(b, offset + std::uint32_t(strings.size()));
        for (QChar c : r.text)
            appendBe16(strings, c.unicode());
    }
    return b + strings;
}

// A version-2 text description: ASCII part with its NUL, empty Unicode and
// ScriptCode parts.
inline QByteArray textDescriptionTag(const QByteArray &ascii)
{
    QByteArray b;
    appendBe32(b, kVR_Color_sig('d', 'e', 's', 'c'));
    appendBe32(b, 0);
    appendBe32(b, std::uint32_t(ascii.size() + 1));
    b += ascii;
    b.append('\0');
    appendBe32(b, 0); // Unicode language
    appendBe32(b, 0); // Unicode count
    appendBe16(b, 0); // ScriptCode code
    b.append('\0');   // ScriptCode count
    b += QByteArray(67, '\0');
    return b;
}

inline QByteArray textTag(const QByteArray &text)
{
    QByteArray b;
    appendBe32(b, kVR_Color_sig('t', 'e', 'x', 't'));
    appendBe32(b, 0);
    return b + text + QByteArray(1, '\0');
}

inline QByteArray xyzTagBody(std::int32_t x, std::int32_t y, std::int32_t z)
{
    QByteArray b;
    appendBe32(b, kVR_Color_sigXyz);
    appendBe32(b, 0);
    appendBe32(b, std::uint32_t(x));
    appendBe32(b, std::uint32_t(y));
    appendBe32(b, std::uint32_t(z));
    return b;
}

// Index of the tag-table entry of tag, or -1.
inline int tagEntry(const QByteArray &profile, std::uint32_t tag)
{
    const std::uint32_t count = readBe32(profile, 128);
    for (std::uint32_t i = 0; i < count; ++i)
        if (readBe32(profile, 132 + 12 * int(i)) == tag)
            return int(i);
    return -1;
}

inline int tagOffsetField(int entry)
{
    return 132 + 12 * entry + 4;
}

inline int tagSizeField(int entry)
{
    return 132 + 12 * entry + 8;
}

} // namespace profilefixtures

#endif
