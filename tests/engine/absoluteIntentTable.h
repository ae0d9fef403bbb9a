#ifndef ABSOLUTEINTENTTABLE_H
#define ABSOLUTEINTENTTABLE_H

// One table of colour matches between real profiles whose stated media whites
// differ from D50 and from each other, under every intent, that both
// programs' back ends run against the colour-management module's own
// unoptimised transform of the same profiles and intent, the profiles read as the module
// reads them (under absolute colorimetric the media white of a version-2
// display profile is D50, that of any other profile the white it states):
// images of 8 and of 16 bits through a fresh match and through the shared
// match cache after a relative colorimetric match of the same pair was made,
// and the list conversion where the match has one for the pair. Differences are CIEDE2000 in the
// destination's L*a*b*; the first sample of every source is its white (an
// RGB source's full white, a press profile's paper, L* 100). A second table
// holds profiles made here whose version, class or media-white tag decide
// the white; further runs take a profile file rewritten in place, a camera
// source through the hub, device links and a monitor profile's bytes.

#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSharedProfiles.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/dcpTestBuilder.h"
#include "engine/syntheticProfiles.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <memory>
#include <vector>

namespace absoluteintent {

using Profile = std::unique_ptr<kVR_ColorProfileIF>;

inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using syntheticprofiles::saveProfile;

// The project's coated-offset press profile (version 2, paper white
// X 0.845 Y 0.876 Z 0.746).
inline QByteArray coatedPress()
{
    return readFile(
        QStringLiteral(TARVEL_SOURCE_DIR "/Resources/profiles/coated-offset-FOGRA39.icc"));
}

// Ghostscript's default CMYK press profile (Debian libgs-common; version 2,
// paper white X 0.708 Y 0.736 Z 0.571).
inline QByteArray packagePress()
{
    return readFile(QStringLiteral("/usr/share/color/icc/ghostscript/default_cmyk.icc"));
}

// The sRGB display profile of Debian's icc-profiles-free: version 2, its
// media white D65.
inline QByteArray v2Display()
{
    return readFile(QStringLiteral("/usr/share/color/icc/sRGB.icc"));
}

// The "sRGB IEC61966-2.1" display profile of Debian's argyll-ref, the one
// cameras embed: version 2, its media white D65.
inline QByteArray v2Iec61966()
{
    return readFile(QStringLiteral("/usr/share/color/argyll/ref/sRGB.icm"));
}

// The program's built-in "Adobe RGB (1998) compatible": version 2, its media
// white D65.
inline QByteArray builtinAdobe()
{
    return kVR_Color_builtinProfileData(2);
}

// Adobe RGB (1998) compatible of Debian's colord-data: version 4.
inline QByteArray v4Adobe()
{
    return readFile(QStringLiteral("/usr/share/color/icc/colord/AdobeRGB1998.icc"));
}

// ProPhoto RGB of Debian's argyll-ref: version 2, its stated media white a
// little off D50.
inline QByteArray proPhoto()
{
    return readFile(QStringLiteral("/usr/share/color/argyll/ref/ProPhoto.icm"));
}

// A version-4 display profile made here whose media white is that of a
// 7500 K monitor.
inline QByteArray v4Display()
{
    const cmsCIExyY d65 = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}};
    const cmsCIEXYZ white = {0.9497, 1.0, 1.2263};
    return syntheticprofiles::gammaRgbProfile(d65, primaries, cmsSigDisplayClass, white);
}

inline QByteArray labSpace()
{
    return kVR_Color_builtinProfileData(0);
}

enum class Space { Rgb, Cmyk, Lab };

inline int channelsOf(Space space)
{
    return space == Space::Cmyk ? 4 : 3;
}

inline std::uint32_t signatureOf(Space space)
{
    return space == Space::Rgb    ? kVR_Color_sigRgb
           : space == Space::Cmyk ? kVR_Color_sigCmyk
                                  : kVR_Color_sigLab;
}

// Bits per sample of the images' sides: L*a*b* always has 16.
struct Depth
{
    int rgb;
    int cmyk;
};

inline int bitsOf(Space space, Depth bits)
{
    return space == Space::Lab ? 16 : space == Space::Rgb ? bits.rgb : bits.cmyk;
}

inline cmsUInt32Number moduleFormat(Space space, Depth bits)
{
    if (space == Space::Lab)
        return TYPE_Lab_16;
    if (space == Space::Rgb)
        return bitsOf(space, bits) == 8 ? TYPE_RGB_8 : TYPE_RGB_16;
    return bitsOf(space, bits) == 8 ? TYPE_CMYK_8 : TYPE_CMYK_16;
}

// The list conversion a match offers for a pair.
enum class List { None, CmykToLab, LabToCmyk, RgbToRgb, RgbToLab, LabToRgb };

struct Case
{
    const char *name; // a test name: letters and digits
    std::function<QByteArray()> source;
    Space sourceSpace;
    std::function<QByteArray()> destination;
    Space destinationSpace;
    List list;
};

inline std::vector<Case> cases()
{
    return {
        {"V2DisplayToCoatedPress", v2Display, Space::Rgb, coatedPress, Space::Cmyk, List::None},
        {"V2DisplayToLab", v2Display, Space::Rgb, labSpace, Space::Lab, List::RgbToLab},
        {"Iec61966ToLab", v2Iec61966, Space::Rgb, labSpace, Space::Lab, List::RgbToLab},
        {"Iec61966ToCoatedPress", v2Iec61966, Space::Rgb, coatedPress, Space::Cmyk,
         List::None},
        {"BuiltinAdobeToCoatedPress", builtinAdobe, Space::Rgb, coatedPress, Space::Cmyk,
         List::None},
        {"V4AdobeToV2Display", v4Adobe, Space::Rgb, v2Display, Space::Rgb, List::RgbToRgb},
        {"V4AdobeToCoatedPress", v4Adobe, Space::Rgb, coatedPress, Space::Cmyk, List::None},
        {"ProPhotoToCoatedPress", proPhoto, Space::Rgb, coatedPress, Space::Cmyk, List::None},
        {"ProPhotoToLab", proPhoto, Space::Rgb, labSpace, Space::Lab, List::RgbToLab},
        {"CoatedPressToLab", coatedPress, Space::Cmyk, labSpace, Space::Lab,
         List::CmykToLab},
        {"PackagePressToLab", packagePress, Space::Cmyk, labSpace, Space::Lab,
         List::CmykToLab},
        {"V2DisplayToV4Display", v2Display, Space::Rgb, v4Display, Space::Rgb,
         List::RgbToRgb},
        {"V4DisplayToCoatedPress", v4Display, Space::Rgb, coatedPress, Space::Cmyk,
         List::None},
        {"V4DisplayToLab", v4Display, Space::Rgb, labSpace, Space::Lab, List::RgbToLab},
        {"LabToPackagePress", labSpace, Space::Lab, packagePress, Space::Cmyk,
         List::LabToCmyk},
        {"LabToCoatedPress", labSpace, Space::Lab, coatedPress, Space::Cmyk, List::LabToCmyk},
        {"LabToV2Display", labSpace, Space::Lab, v2Display, Space::Rgb, List::LabToRgb},
        {"CoatedPressToV2Display", coatedPress, Space::Cmyk, v2Display, Space::Rgb,
         List::None},
        {"PackagePressToCoatedPress", packagePress, Space::Cmyk, coatedPress, Space::Cmyk,
         List::None},
    };
}

// How a made profile states its media white.
enum class WhiteTag {
    D65,       // an XYZ tag of D65
    D50,       // an XYZ tag of D50
    Missing,   // no tag
    Short,     // an XYZ type of 16 bytes: no number in it
    Long,      // an XYZ type of 32 bytes: D65, then D50
    WrongType, // a 'text' type
};

// A gamma-2.2 matrix-shaper RGB profile of the sRGB primaries (adapted from
// D65) whose header states the version (as its four bytes) and the class,
// with the media-white tag as given. The module reads such a profile alike
// in every version; under absolute colorimetric version and class decide
// whether the stated white counts.
inline QByteArray rgbVariant(std::uint32_t version, cmsProfileClassSignature deviceClass,
                             WhiteTag white)
{
    cmsHPROFILE profile = syntheticprofiles::openDisplayRgb();
    if (!profile)
        return QByteArray();
    const cmsCIEXYZ d65 = {0.95047, 1.0, 1.08883};
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, nullptr);
    const auto raw = [profile](std::initializer_list<std::uint32_t> words) {
        QByteArray body;
        for (std::uint32_t w : words)
            for (int shift = 24; shift >= 0; shift -= 8)
                body.append(char(w >> shift));
        cmsWriteRawTag(profile, cmsSigMediaWhitePointTag, body.constData(),
                       cmsUInt32Number(body.size()));
    };
    const auto fixed = [](double v) { return std::uint32_t(std::lround(v * 65536.0)); };
    switch (white) {
    case WhiteTag::D65:
        cmsWriteTag(profile, cmsSigMediaWhitePointTag, &d65);
        break;
    case WhiteTag::D50:
        cmsWriteTag(profile, cmsSigMediaWhitePointTag, cmsD50_XYZ());
        break;
    case WhiteTag::Missing:
        break;
    case WhiteTag::Short:
        raw({0x58595A20u, 0, fixed(d65.X), fixed(d65.Y)});
        break;
    case WhiteTag::Long:
        raw({0x58595A20u, 0, fixed(d65.X), fixed(d65.Y), fixed(d65.Z), fixed(0.9642),
             fixed(1.0), fixed(0.8249)});
        break;
    case WhiteTag::WrongType:
        raw({0x74657874u, 0, 0x44363500u});
        break;
    }
    QByteArray bytes = syntheticprofiles::saveProfile(profile);
    if (bytes.size() < 128)
        return QByteArray();
    for (int i = 0; i < 4; ++i) {
        bytes[8 + i] = char(version >> (24 - 8 * i));
        bytes[12 + i] = char(std::uint32_t(deviceClass) >> (24 - 8 * i));
    }
    return bytes;
}

// An abstract L*a*b* profile of version 2 that lightens a little and states
// D65 as its media white.
inline QByteArray v2Abstract()
{
    cmsHPROFILE profile = cmsCreateBCHSWabstractProfile(17, 3.0, 1.0, 0.0, 1.0, 5000, 5000);
    if (!profile)
        return QByteArray();
    const cmsCIEXYZ d65 = {0.95047, 1.0, 1.08883};
    cmsWriteTag(profile, cmsSigMediaWhitePointTag, &d65);
    cmsSetProfileVersion(profile, 2.1);
    return syntheticprofiles::saveProfile(profile);
}

// Profiles whose header and media-white tag decide the white absolute
// colorimetric scales by, from and into a press and L*a*b*: the module's
// own reading is the reference. A display profile of a version before 4
// counts as D50 whatever it states; every other profile counts with the
// white it states, a missing or unreadable tag as D50.
inline std::vector<Case> whiteCases()
{
    const auto rgb = [](std::uint32_t version, cmsProfileClassSignature deviceClass,
                        WhiteTag white) {
        return [=] { return rgbVariant(version, deviceClass, white); };
    };
    const cmsProfileClassSignature display = cmsSigDisplayClass;
    return {
        {"V20DisplayD65ToPress", rgb(0x02000000u, display, WhiteTag::D65), Space::Rgb,
         coatedPress, Space::Cmyk, List::None},
        {"V243DisplayD65ToPress", rgb(0x02430000u, display, WhiteTag::D65), Space::Rgb,
         coatedPress, Space::Cmyk, List::None},
        {"V2DisplayMissingWhiteToPress", rgb(0x02100000u, display, WhiteTag::Missing),
         Space::Rgb, coatedPress, Space::Cmyk, List::None},
        {"V2DisplayD50ToLab", rgb(0x02100000u, display, WhiteTag::D50), Space::Rgb, labSpace,
         Space::Lab, List::RgbToLab},
        {"V2DisplayLongWhiteToLab", rgb(0x02200000u, display, WhiteTag::Long), Space::Rgb,
         labSpace, Space::Lab, List::RgbToLab},
        {"V40DisplayD65ToPress", rgb(0x04000000u, display, WhiteTag::D65), Space::Rgb,
         coatedPress, Space::Cmyk, List::None},
        {"V44DisplayD65ToLab", rgb(0x04400000u, display, WhiteTag::D65), Space::Rgb, labSpace,
         Space::Lab, List::RgbToLab},
        {"V4DisplayShortWhiteToLab", rgb(0x04300000u, display, WhiteTag::Short), Space::Rgb,
         labSpace, Space::Lab, List::RgbToLab},
        {"V4DisplayLongWhiteToLab", rgb(0x04300000u, display, WhiteTag::Long), Space::Rgb,
         labSpace, Space::Lab, List::RgbToLab},
        {"V4DisplayWrongTypeWhiteToPress", rgb(0x04300000u, display, WhiteTag::WrongType),
         Space::Rgb, coatedPress, Space::Cmyk, List::None},
        {"V2PrinterRgbD65ToPress", rgb(0x02100000u, cmsSigOutputClass, WhiteTag::D65),
         Space::Rgb, coatedPress, Space::Cmyk, List::None},
        {"V2ScannerD65ToLab", rgb(0x02100000u, cmsSigInputClass, WhiteTag::D65), Space::Rgb,
         labSpace, Space::Lab, List::RgbToLab},
        {"V2ColorSpaceD65ToPress", rgb(0x02100000u, cmsSigColorSpaceClass, WhiteTag::D65),
         Space::Rgb, coatedPress, Space::Cmyk, List::None},
        {"PressToV2DisplayMissingWhite", coatedPress, Space::Cmyk,
         rgb(0x02100000u, display, WhiteTag::Missing), Space::Rgb, List::None},
        {"PressToV2PrinterRgbD65", coatedPress, Space::Cmyk,
         rgb(0x02100000u, cmsSigOutputClass, WhiteTag::D65), Space::Rgb, List::None},
        {"LabToV40DisplayD65", labSpace, Space::Lab,
         rgb(0x04000000u, display, WhiteTag::D65), Space::Rgb, List::LabToRgb},
        {"LabToV2ScannerD65", labSpace, Space::Lab,
         rgb(0x02100000u, cmsSigInputClass, WhiteTag::D65), Space::Rgb, List::LabToRgb},
        {"LabToV243DisplayD65", labSpace, Space::Lab, rgb(0x02430000u, display, WhiteTag::D65),
         Space::Rgb, List::LabToRgb},
        {"V2AbstractToPress", v2Abstract, Space::Lab, coatedPress, Space::Cmyk, List::LabToCmyk},
        {"LabToV2Abstract", labSpace, Space::Lab, v2Abstract, Space::Lab, List::None},
    };
}

// Colours of a space, device values 0..1 and L*a*b* as such: the white
// first, then black, the solids, a grey ramp and pseudo-random colours.
inline std::vector<double> samples(Space space)
{
    const int n = channelsOf(space);
    std::vector<double> v;
    auto add = [&v](std::initializer_list<double> colour) { v.insert(v.end(), colour); };
    std::uint32_t seed = 1234567;
    auto random = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) / double(1u << 24);
    };
    if (space == Space::Lab) {
        add({100.0, 0.0, 0.0});
        add({0.0, 0.0, 0.0});
        for (int i = 1; i < 10; ++i)
            add({i * 10.0, 0.0, 0.0});
        for (int i = 0; i < 150; ++i)
            add({5.0 + 95.0 * random(), -60.0 + 120.0 * random(), -60.0 + 120.0 * random()});
        return v;
    }
    const double white = space == Space::Rgb ? 1.0 : 0.0;
    for (int c = 0; c < n; ++c)
        v.push_back(white);
    for (int c = 0; c < n; ++c)
        v.push_back(1.0 - white);
    for (int solid = 0; solid < n; ++solid)
        for (int c = 0; c < n; ++c)
            v.push_back(c == solid ? 1.0 - white : white);
    for (int i = 1; i < 10; ++i)
        for (int c = 0; c < n; ++c)
            v.push_back(space == Space::Cmyk && c < 3 ? 0.0 : i / 10.0);
    for (int i = 0; i < 150; ++i)
        for (int c = 0; c < n; ++c)
            v.push_back(random());
    return v;
}

// Samples in the module's encoding of the format, and back.
inline std::vector<unsigned char> encode(const std::vector<double> &values, Space space, Depth bits)
{
    const int n = channelsOf(space);
    const std::size_t count = values.size() / std::size_t(n);
    std::vector<unsigned char> bytes(values.size() * std::size_t(bitsOf(space, bits) / 8));
    for (std::size_t i = 0; i < count; ++i) {
        const double *v = &values[i * std::size_t(n)];
        if (space == Space::Lab) {
            const cmsCIELab lab = {v[0], v[1], v[2]};
            cmsUInt16Number words[3];
            cmsFloat2LabEncoded(words, &lab);
            std::memcpy(&bytes[i * 6], words, 6);
        } else if (bitsOf(space, bits) == 8) {
            for (int c = 0; c < n; ++c)
                bytes[i * std::size_t(n) + std::size_t(c)] =
                    static_cast<unsigned char>(std::lround(v[c] * 255.0));
        } else {
            for (int c = 0; c < n; ++c) {
                const auto word = static_cast<std::uint16_t>(std::lround(v[c] * 65535.0));
                std::memcpy(&bytes[(i * std::size_t(n) + std::size_t(c)) * 2], &word, 2);
            }
        }
    }
    return bytes;
}

inline std::vector<double> decode(const std::vector<unsigned char> &bytes, Space space, Depth bits)
{
    const int n = channelsOf(space);
    const int size = bitsOf(space, bits) / 8;
    const std::size_t count = bytes.size() / std::size_t(n * size);
    std::vector<double> values(count * std::size_t(n));
    for (std::size_t i = 0; i < count; ++i) {
        double *v = &values[i * std::size_t(n)];
        if (space == Space::Lab) {
            cmsUInt16Number words[3];
            std::memcpy(words, &bytes[i * 6], 6);
            cmsCIELab lab;
            cmsLabEncoded2Float(&lab, words);
            v[0] = lab.L;
            v[1] = lab.a;
            v[2] = lab.b;
        } else if (size == 1) {
            for (int c = 0; c < n; ++c)
                v[c] = bytes[i * std::size_t(n) + std::size_t(c)] / 255.0;
        } else {
            for (int c = 0; c < n; ++c) {
                std::uint16_t word;
                std::memcpy(&word, &bytes[(i * std::size_t(n) + std::size_t(c)) * 2], 2);
                v[c] = word / 65535.0;
            }
        }
    }
    return values;
}

inline cmsHPROFILE referenceProfile(const QByteArray &bytes)
{
    return cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
}

// The module's unoptimised transform for the intent (the profiles' complete
// pipeline, as the module's command-line converter of colours takes it):
// intent 4 is relative colorimetric with black-point compensation.
inline std::vector<double> reference(const Case &c, int intent, const std::vector<double> &values,
                                     Depth bits)
{
    cmsHPROFILE from = referenceProfile(c.source());
    cmsHPROFILE to = referenceProfile(c.destination());
    const cmsUInt32Number moduleIntent =
        intent == 4 ? INTENT_RELATIVE_COLORIMETRIC : cmsUInt32Number(intent);
    const cmsUInt32Number flags =
        cmsFLAGS_NOOPTIMIZE | (intent == 4 ? cmsFLAGS_BLACKPOINTCOMPENSATION : 0u);
    cmsHTRANSFORM t = from && to ? cmsCreateTransform(from, moduleFormat(c.sourceSpace, bits), to,
                                                      moduleFormat(c.destinationSpace, bits),
                                                      moduleIntent, flags)
                                 : nullptr;
    std::vector<double> result;
    if (t) {
        const std::vector<unsigned char> in = encode(values, c.sourceSpace, bits);
        const std::size_t count = values.size() / std::size_t(channelsOf(c.sourceSpace));
        std::vector<unsigned char> out(count * std::size_t(channelsOf(c.destinationSpace)) *
                                       std::size_t(bitsOf(c.destinationSpace, bits) / 8));
        cmsDoTransform(t, in.data(), out.data(), cmsUInt32Number(count));
        cmsDeleteTransform(t);
        result = decode(out, c.destinationSpace, bits);
    }
    if (from)
        cmsCloseProfile(from);
    if (to)
        cmsCloseProfile(to);
    return result;
}

// Destination values as L*a*b* (D50): device values through the
// destination profile, relative colorimetric.
inline std::vector<cmsCIELab> measured(const Case &c, const std::vector<double> &values)
{
    const std::size_t n = std::size_t(channelsOf(c.destinationSpace));
    const std::size_t count = values.size() / n;
    std::vector<cmsCIELab> lab(count);
    if (c.destinationSpace == Space::Lab) {
        for (std::size_t i = 0; i < count; ++i)
            lab[i] = {values[i * 3], values[i * 3 + 1], values[i * 3 + 2]};
        return lab;
    }
    const QByteArray bytes = c.destination();
    cmsHPROFILE device = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
    cmsHPROFILE pcs = cmsCreateLab4Profile(nullptr);
    const bool cmyk = c.destinationSpace == Space::Cmyk;
    cmsHTRANSFORM t =
        device && pcs ? cmsCreateTransform(device, cmyk ? TYPE_CMYK_DBL : TYPE_RGB_DBL, pcs,
                                           TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC,
                                           cmsFLAGS_NOOPTIMIZE)
                      : nullptr;
    if (t) {
        std::vector<double> in(values);
        if (cmyk) // the module's CMYK in doubles is in percent
            for (double &v : in)
                v *= 100.0;
        cmsDoTransform(t, in.data(), lab.data(), cmsUInt32Number(count));
        cmsDeleteTransform(t);
    } else {
        lab.clear();
    }
    if (device)
        cmsCloseProfile(device);
    if (pcs)
        cmsCloseProfile(pcs);
    return lab;
}

struct Difference
{
    double worst = -1.0; // -1: not comparable
    double white = -1.0;
};

// CIEDE2000 between two sets of destination values. Device values of 8 bits
// that differ by no more than one step in every channel count as equal: in
// the darks of a display space one step alone is up to 0.9.
inline Difference difference(const Case &c, const std::vector<double> &a,
                             const std::vector<double> &b, int destinationBits)
{
    Difference d;
    const std::vector<cmsCIELab> la = measured(c, a), lb = measured(c, b);
    if (la.empty() || la.size() != lb.size())
        return d;
    const std::size_t n = std::size_t(channelsOf(c.destinationSpace));
    const double step =
        c.destinationSpace != Space::Lab && destinationBits == 8 ? 1.0 / 255.0 : 0.0;
    d.worst = 0.0;
    for (std::size_t i = 0; i < la.size(); ++i) {
        double largest = 0.0;
        for (std::size_t k = 0; k < n; ++k)
            largest = std::max(largest, std::fabs(a[i * n + k] - b[i * n + k]));
        const double e = largest <= step * 1.001 ? 0.0
                                                 : cmsCIE2000DeltaE(&la[i], &lb[i], 1.0, 1.0, 1.0);
        d.worst = std::max(d.worst, e);
        if (i == 0)
            d.white = e;
    }
    return d;
}

inline std::unique_ptr<kVR_ColorImage> imageView(std::vector<unsigned char> &bytes, Space space,
                                                 Depth bits, int width)
{
    return std::unique_ptr<kVR_ColorImage>(
        kVR_Color_createImageView(bytes.data(), width, 1, signatureOf(space),
                                  bitsOf(space, bits), channelsOf(space), 0, false));
}

using Convert = std::function<bool(const kVR_ColorImageIF *, kVR_ColorImageIF *)>;

// The values as an image of one row through a match's image conversion.
inline std::vector<double> throughImage(const Convert &convert, const Case &c,
                                        const std::vector<double> &values, Depth bits)
{
    const int width = int(values.size()) / channelsOf(c.sourceSpace);
    std::vector<unsigned char> in = encode(values, c.sourceSpace, bits);
    std::vector<unsigned char> out(std::size_t(width) *
                                   std::size_t(channelsOf(c.destinationSpace)) *
                                   std::size_t(bitsOf(c.destinationSpace, bits) / 8));
    const auto source = imageView(in, c.sourceSpace, bits, width);
    const auto destination = imageView(out, c.destinationSpace, bits, width);
    if (!source || !destination || !convert(source.get(), destination.get()))
        return {};
    return decode(out, c.destinationSpace, bits);
}

inline std::vector<double> throughList(kVR_ColorMatch &match, const Case &c,
                                       const std::vector<double> &values)
{
    const int count = int(values.size()) / channelsOf(c.sourceSpace);
    std::vector<double> out(std::size_t(count) * std::size_t(channelsOf(c.destinationSpace)));
    std::vector<kVR_ColorimetryIF::LabColor> lab(static_cast<std::size_t>(count));
    bool ok = false;
    switch (c.list) {
    case List::CmykToLab:
        ok = match.cmykToLab(values.data(), lab.data(), count);
        break;
    case List::RgbToLab:
        ok = match.rgbToLab(values.data(), lab.data(), count);
        break;
    case List::RgbToRgb:
        ok = match.rgbToRgb(values.data(), out.data(), count);
        break;
    case List::LabToCmyk:
    case List::LabToRgb:
        for (int i = 0; i < count; ++i)
            lab[std::size_t(i)] = {values[std::size_t(i) * 3], values[std::size_t(i) * 3 + 1],
                                   values[std::size_t(i) * 3 + 2]};
        ok = c.list == List::LabToCmyk ? match.labToCmyk(lab.data(), out.data(), count)
                                       : match.labToRgb(lab.data(), out.data(), count);
        break;
    case List::None:
        break;
    }
    if (!ok)
        return {};
    if (c.destinationSpace == Space::Lab)
        for (int i = 0; i < count; ++i) {
            const kVR_ColorimetryIF::LabColor &l = lab[std::size_t(i)];
            out[std::size_t(i) * 3] = l.L;
            out[std::size_t(i) * 3 + 1] = l.a;
            out[std::size_t(i) * 3 + 2] = l.b;
        }
    return out;
}

constexpr double tolerance = 0.5; // CIEDE2000

inline void check(const char *path, int intent, Depth bits, const Difference &d)
{
    SCOPED_TRACE(testing::Message() << path << ", intent " << intent << ", RGB " << bits.rgb
                                    << " bits, CMYK " << bits.cmyk << " bits");
    EXPECT_GE(d.worst, 0.0) << "no result";
    EXPECT_LE(d.worst, tolerance);
    EXPECT_LE(d.white, tolerance) << "the white";
}

// Runs a case through the linked back end under every intent. cmyk16: the
// back end converts CMYK images of 16 bits (else their CMYK sides have 8).
inline void runCase(const Case &c, bool cmyk16)
{
    const std::vector<Depth> depths = {{8, 8}, {16, cmyk16 ? 16 : 8}};
    const QByteArray sourceBytes = c.source(), destinationBytes = c.destination();
    ASSERT_FALSE(sourceBytes.isEmpty());
    ASSERT_FALSE(destinationBytes.isEmpty());
    const Profile source(kVR_Color_profileFromData(sourceBytes));
    const Profile destination(kVR_Color_profileFromData(destinationBytes));
    ASSERT_TRUE(source && destination);
    const std::vector<double> values = samples(c.sourceSpace);

    // The relative colorimetric match of the pair is in the cache first.
    kVR_ColorMatchRequest relative;
    relative.source = source.get();
    relative.destination = destination.get();
    relative.intent = 1;
    const std::shared_ptr<const kVR_ColorMatch> relativeMatch = kVR_Color_sharedMatch(relative);
    ASSERT_TRUE(relativeMatch);

    for (int intent = 0; intent <= 4; ++intent) {
        double worst = 0.0, white = 0.0;
        auto note = [&](const char *path, Depth bits, const Difference &d) {
            check(path, intent, bits, d);
            worst = std::max(worst, d.worst);
            white = std::max(white, d.white);
        };
        std::unique_ptr<kVR_ColorMatch> fresh(
            kVR_Color_createMatch(source.get(), destination.get(), intent, -2.0, -2.0));
        ASSERT_TRUE(fresh);
        const Convert convertFresh = [&fresh](const kVR_ColorImageIF *from, kVR_ColorImageIF *to) {
            return fresh->convertImage(from, to, nullptr);
        };
        // Images are held to the module's unoptimised transform as lists are.
        const auto image = [&](const Convert &convert, Depth bits) {
            return difference(c, throughImage(convert, c, values, bits),
                              reference(c, intent, values, bits), bitsOf(c.destinationSpace, bits));
        };
        for (const Depth &bits : depths)
            note("fresh match", bits, image(convertFresh, bits));

        kVR_ColorMatchRequest request = relative;
        request.intent = intent;
        const std::shared_ptr<const kVR_ColorMatch> shared = kVR_Color_sharedMatch(request);
        ASSERT_TRUE(shared);
        if (intent != 1) {
            EXPECT_NE(shared, relativeMatch) << "intent " << intent;
        }
        const Convert convertShared = [&shared](const kVR_ColorImageIF *from,
                                                kVR_ColorImageIF *to) {
            return shared->convertPrepared(from, to, nullptr);
        };
        note("shared match", depths.back(), image(convertShared, depths.back()));

        if (c.list != List::None)
            note("list", Depth{16, 16},
                 difference(c, throughList(*fresh, c, values),
                            reference(c, intent, values, Depth{16, 16}), 16));
        std::printf("[ absolute ] %-26s intent %d: largest CIEDE2000 %.3f, white %.3f\n", c.name,
                    intent, worst, white);
    }
}

// A flat grey, a skin tone and a pure blue of a version-2 sRGB profile (its
// media white D65 as stated) through the press with absolute colorimetric
// and back into L*a*b*, as 8-bit images as the soft proof takes them and as
// lists: every step within the tolerance of the module's unoptimised
// transform, and the round trip (source to L*a*b* against source to press to
// L*a*b*, all absolute colorimetric) brings the grey and the skin back within
// 1 (the press prints them as measured, under its paper's white) and the blue
// not (it lies outside the press's gamut).
inline void runFlatColours()
{
    struct Flat
    {
        const char *name;
        double rgb[3];
        bool printable;
    };
    const Flat flats[] = {{"grey", {128 / 255.0, 128 / 255.0, 128 / 255.0}, true},
                          {"skin", {224 / 255.0, 172 / 255.0, 138 / 255.0}, true},
                          {"blue", {0.0, 0.0, 1.0}, false}};
    std::vector<double> values;
    for (const Flat &f : flats)
        values.insert(values.end(), f.rgb, f.rgb + 3);
    const Depth bits{8, 8};
    const int intent = INTENT_ABSOLUTE_COLORIMETRIC;
    const std::vector<std::function<QByteArray()>> sources = {v2Display, v2Iec61966};
    for (const auto &sourceBytes : sources) {
        const Case toPress{"toPress", sourceBytes, Space::Rgb, coatedPress, Space::Cmyk,
                           List::None};
        const Case toLab{"toLab", sourceBytes, Space::Rgb, labSpace, Space::Lab, List::RgbToLab};
        const Case pressToLab{"pressToLab", coatedPress, Space::Cmyk, labSpace, Space::Lab,
                              List::CmykToLab};
        const Profile source(kVR_Color_profileFromData(sourceBytes()));
        const Profile press(kVR_Color_profileFromData(coatedPress()));
        const Profile lab(kVR_Color_profileFromData(labSpace()));
        ASSERT_TRUE(source && press && lab);
        using MatchPtr = std::unique_ptr<kVR_ColorMatch>;
        MatchPtr sourcePress(kVR_Color_createMatch(source.get(), press.get(), intent, -2, -2));
        MatchPtr sourceLab(kVR_Color_createMatch(source.get(), lab.get(), intent, -2, -2));
        MatchPtr pressLab(kVR_Color_createMatch(press.get(), lab.get(), intent, -2, -2));
        ASSERT_TRUE(sourcePress && sourceLab && pressLab);
        const auto through = [](kVR_ColorMatch &m) {
            return Convert([&m](const kVR_ColorImageIF *from, kVR_ColorImageIF *to) {
                return m.convertImage(from, to, nullptr);
            });
        };

        const std::vector<double> cmyk = throughImage(through(*sourcePress), toPress, values, bits);
        const std::vector<double> original = throughImage(through(*sourceLab), toLab, values, bits);
        const std::vector<double> back = throughImage(through(*pressLab), pressToLab, cmyk, bits);
        const std::vector<double> originalList = throughList(*sourceLab, toLab, values);
        const std::vector<double> backList = throughList(*pressLab, pressToLab, cmyk);
        ASSERT_EQ(cmyk.size(), 12u);
        ASSERT_EQ(original.size(), 9u);
        ASSERT_EQ(back.size(), 9u);
        ASSERT_EQ(originalList.size(), 9u);
        ASSERT_EQ(backList.size(), 9u);
        const auto unoptimised = [&](const Case &c, const std::vector<double> &in) {
            return reference(c, intent, in, bits);
        };
        check("to the press", intent, bits, difference(toPress, cmyk, unoptimised(toPress, values), 8));
        check("to L*a*b*", intent, bits, difference(toLab, original, unoptimised(toLab, values), 16));
        check("press to L*a*b*", intent, bits,
              difference(pressToLab, back, unoptimised(pressToLab, cmyk), 16));
        check("list to L*a*b*", intent, bits,
              difference(toLab, originalList, unoptimised(toLab, values), 16));
        check("press list to L*a*b*", intent, bits,
              difference(pressToLab, backList, unoptimised(pressToLab, cmyk), 16));

        // A neutral of the source reads as neutral.
        EXPECT_LT(std::hypot(original[1], original[2]), 0.5) << "grey a* " << original[1]
                                                             << " b* " << original[2];
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(flats[i].name);
            const cmsCIELab a = {original[i * 3], original[i * 3 + 1], original[i * 3 + 2]};
            const cmsCIELab b = {back[i * 3], back[i * 3 + 1], back[i * 3 + 2]};
            const double roundTrip = cmsCIE2000DeltaE(&a, &b, 1.0, 1.0, 1.0);
            std::printf("[ absolute ] %-5s L*a*b* %.2f %.2f %.2f, round trip %.2f\n",
                        flats[i].name, a.L, a.a, a.b, roundTrip);
            if (flats[i].printable) {
                EXPECT_LE(roundTrip, 1.0);
            } else {
                EXPECT_GT(roundTrip, 5.0);
            }
        }
    }
}

// A display profile file rewritten in place under the same path, size and
// modification time, only its header's version changed (version 2, whose
// white counts as D50, to version 4, whose stated D65 counts, and back):
// the shared profile, the shared match and a fresh match of the file each
// follow the module's reading of the bytes now in the file, never the white
// of the bytes read before. cmyk16 as for runCase.
inline void runRewrittenProfile(bool cmyk16)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("display.icc"));
    const QByteArray versions[] = {
        rgbVariant(0x02100000u, cmsSigDisplayClass, WhiteTag::D65),
        rgbVariant(0x04300000u, cmsSigDisplayClass, WhiteTag::D65),
        rgbVariant(0x02100000u, cmsSigDisplayClass, WhiteTag::D65),
    };
    ASSERT_EQ(versions[0].size(), versions[1].size());
    // Settled long ago, so that every cache may keep what it read.
    const QDateTime modified = QDateTime::currentDateTime().addSecs(-3600);
    const Profile press(kVR_Color_profileFromData(coatedPress()));
    ASSERT_TRUE(press);
    const Depth bits{16, cmyk16 ? 16 : 8};
    const std::vector<double> values = samples(Space::Rgb);
    std::vector<std::shared_ptr<const kVR_ColorProfileIF>> held;
    std::vector<std::shared_ptr<const kVR_ColorMatch>> matches;
    for (std::size_t v = 0; v < sizeof versions / sizeof versions[0]; ++v) {
        SCOPED_TRACE(testing::Message() << "file version " << v);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_EQ(file.write(versions[v]), versions[v].size());
            file.close();
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        const QByteArray bytes = versions[v];
        const Case c{"rewritten", [bytes] { return bytes; }, Space::Rgb, coatedPress, Space::Cmyk,
                     List::None};
        const std::vector<double> want = reference(c, INTENT_ABSOLUTE_COLORIMETRIC, values, bits);

        const std::shared_ptr<const kVR_ColorProfileIF> shared =
            kVR_Color_sharedProfileFromFile(path);
        ASSERT_TRUE(shared);
        EXPECT_EQ(shared->data(), bytes);
        held.push_back(shared); // the earlier versions stay in use
        kVR_ColorMatchRequest request;
        request.source = shared.get();
        request.destination = press.get();
        request.intent = INTENT_ABSOLUTE_COLORIMETRIC;
        const std::shared_ptr<const kVR_ColorMatch> match = kVR_Color_sharedMatch(request);
        ASSERT_TRUE(match);
        matches.push_back(match);
        const Convert convertShared = [&match](const kVR_ColorImageIF *from, kVR_ColorImageIF *to) {
            return match->convertPrepared(from, to, nullptr);
        };
        check("shared match of the file", INTENT_ABSOLUTE_COLORIMETRIC, bits,
              difference(c, throughImage(convertShared, c, values, bits), want, bits.cmyk));

        const Profile opened(kVR_Color_profileFromFile(path));
        ASSERT_TRUE(opened);
        std::unique_ptr<kVR_ColorMatch> fresh(kVR_Color_createMatch(
            opened.get(), press.get(), INTENT_ABSOLUTE_COLORIMETRIC, -2.0, -2.0));
        ASSERT_TRUE(fresh);
        const Convert convertFresh = [&fresh](const kVR_ColorImageIF *from, kVR_ColorImageIF *to) {
            return fresh->convertImage(from, to, nullptr);
        };
        check("fresh match of the file", INTENT_ABSOLUTE_COLORIMETRIC, bits,
              difference(c, throughImage(convertFresh, c, values, bits), want, bits.cmyk));
    }
    EXPECT_NE(matches[0], matches[1]);
    EXPECT_NE(held[0], held[1]);
}

// A camera (DNG) profile's images go to the XYZ hub first and from there
// into the destination: under absolute colorimetric that last step takes
// the hub's white (D50) and the destination's as the module does. The
// camera's XYZ (the camera to the hub, relative colorimetric) through the
// module's own XYZ identity into each destination is the reference.
// cmyk16 as for runCase.
inline void runCameraSource(bool cmyk16)
{
    DcpTestBuilder builder;
    const double xyzToCamera[9] = {0.7, -0.1, -0.05, -0.4, 1.2, 0.2, -0.1, 0.2, 0.6};
    builder.matrix(50721, xyzToCamera);
    const Profile camera(kVR_Color_profileFromData(builder.build()));
    const Profile hub(kVR_Color_builtinProfile(1));
    ASSERT_TRUE(camera && camera->isDcp() && hub);

    // Camera colours of 16 bits, kept inside what the hub encodes.
    std::vector<double> values = samples(Space::Rgb);
    for (double &v : values)
        v *= 0.8;
    const int width = int(values.size() / 3);
    std::vector<unsigned char> cameraBytes = encode(values, Space::Rgb, Depth{16, 16});
    const auto cameraImage = imageView(cameraBytes, Space::Rgb, Depth{16, 16}, width);
    std::vector<unsigned char> xyzBytes(std::size_t(width) * 6);
    const std::unique_ptr<kVR_ColorImage> xyzImage(kVR_Color_createImageView(
        xyzBytes.data(), width, 1, kVR_Color_sigXyz, 16, 3, 0, false));
    std::unique_ptr<kVR_ColorMatch> toHub(
        kVR_Color_createMatch(camera.get(), hub.get(), INTENT_RELATIVE_COLORIMETRIC, -2, -2));
    ASSERT_TRUE(cameraImage && xyzImage && toHub);
    ASSERT_TRUE(toHub->convertImage(cameraImage.get(), xyzImage.get(), nullptr));

    struct Destination
    {
        const char *name;
        std::function<QByteArray()> bytes;
        Space space;
    };
    const Destination destinations[] = {
        {"coated press", coatedPress, Space::Cmyk},
        {"version-2 display", v2Display, Space::Rgb},
        {"version-4 display", v4Display, Space::Rgb},
        {"RGB printer", [] { return rgbVariant(0x02100000u, cmsSigOutputClass, WhiteTag::D65); },
         Space::Rgb},
        {"L*a*b*", labSpace, Space::Lab},
    };
    const Depth bits{16, cmyk16 ? 16 : 8};
    for (const Destination &d : destinations) {
        SCOPED_TRACE(d.name);
        const QByteArray bytes = d.bytes();
        const Profile destination(kVR_Color_profileFromData(bytes));
        ASSERT_TRUE(destination);
        const Case c{"camera", [] { return QByteArray(); }, Space::Rgb, d.bytes, d.space,
                     List::None};
        std::unique_ptr<kVR_ColorMatch> match(kVR_Color_createMatch(
            camera.get(), destination.get(), INTENT_ABSOLUTE_COLORIMETRIC, -2, -2));
        ASSERT_TRUE(match);
        const Convert convert = [&match](const kVR_ColorImageIF *from, kVR_ColorImageIF *to) {
            return match->convertImage(from, to, nullptr);
        };
        const std::vector<double> got = throughImage(convert, c, values, bits);

        cmsHPROFILE xyz = cmsCreateXYZProfile();
        cmsHPROFILE to = referenceProfile(bytes);
        cmsHTRANSFORM t = xyz && to ? cmsCreateTransform(xyz, TYPE_XYZ_16, to,
                                                         moduleFormat(d.space, bits),
                                                         INTENT_ABSOLUTE_COLORIMETRIC,
                                                         cmsFLAGS_NOOPTIMIZE)
                                    : nullptr;
        std::vector<unsigned char> out(std::size_t(width) *
                                       std::size_t(channelsOf(d.space)) *
                                       std::size_t(bitsOf(d.space, bits) / 8));
        if (t) {
            cmsDoTransform(t, xyzBytes.data(), out.data(), cmsUInt32Number(width));
            cmsDeleteTransform(t);
        }
        if (xyz)
            cmsCloseProfile(xyz);
        if (to)
            cmsCloseProfile(to);
        ASSERT_TRUE(t);
        const Difference diff = difference(c, got, decode(out, d.space, bits),
                                           bitsOf(d.space, bits));
        std::printf("[ absolute ] camera to %-18s largest CIEDE2000 %.3f\n", d.name, diff.worst);
        check("camera source", INTENT_ABSOLUTE_COLORIMETRIC, bits, diff);
    }
}

// A version-2 device link (RGB to RGB curves) at either end of a match:
// the module links it with a press or a display under no intent (the link's
// RGB meets a profile's connection space), absolute colorimetric included,
// and neither do the back ends (no white scaling makes a link of them).
inline void runDeviceLink(bool cmyk16)
{
    const auto link = [] {
        cmsToneCurve *gamma = cmsBuildGamma(nullptr, 1.8);
        cmsToneCurve *curves[3] = {gamma, gamma, gamma};
        cmsHPROFILE profile = cmsCreateLinearizationDeviceLink(cmsSigRgbData, curves);
        cmsFreeToneCurve(gamma);
        if (profile)
            cmsSetProfileVersion(profile, 2.1);
        return syntheticprofiles::saveProfile(profile);
    };
    const Case cases[] = {
        {"LinkToPress", link, Space::Rgb, coatedPress, Space::Cmyk, List::None},
        {"DisplayToLink", v2Display, Space::Rgb, link, Space::Rgb, List::None},
        {"LinkToDisplay", link, Space::Rgb, v2Display, Space::Rgb, List::None},
    };
    const Depth bits{16, cmyk16 ? 16 : 8};
    const std::vector<double> values = samples(Space::Rgb);
    for (const Case &c : cases) {
        const Profile source(kVR_Color_profileFromData(c.source()));
        const Profile destination(kVR_Color_profileFromData(c.destination()));
        ASSERT_TRUE(source && destination) << c.name;
        for (int intent = 0; intent <= 3; ++intent) {
            SCOPED_TRACE(testing::Message() << c.name << ", intent " << intent);
            std::unique_ptr<kVR_ColorMatch> match(
                kVR_Color_createMatch(source.get(), destination.get(), intent, -2, -2));
            ASSERT_TRUE(match);
            const Convert convert = [&match](const kVR_ColorImageIF *from, kVR_ColorImageIF *to) {
                return match->convertImage(from, to, nullptr);
            };
            const std::vector<double> got = throughImage(convert, c, values, bits);
            const std::vector<double> want = reference(c, intent, values, bits);
            std::printf("[ absolute ] %-14s intent %d: module %s, back end %s\n", c.name, intent,
                        want.empty() ? "no transform" : "a transform",
                        got.empty() ? "no transform" : "a transform");
            EXPECT_EQ(got.empty(), want.empty());
            if (!got.empty() && !want.empty())
                check("device link", intent, bits, difference(c, got, want, 16));
        }
    }
}

// The press shown on a monitor of these profile bytes with absolute
// colorimetric, as 8-bit images, against the module.
inline void runPressOnMonitor(const QByteArray &monitor)
{
    const Profile press(kVR_Color_profileFromData(coatedPress()));
    const Profile screen(kVR_Color_profileFromData(monitor));
    ASSERT_TRUE(press && screen);
    std::unique_ptr<kVR_ColorMatch> match(kVR_Color_createMatch(
        press.get(), screen.get(), INTENT_ABSOLUTE_COLORIMETRIC, -2.0, -2.0));
    ASSERT_TRUE(match);
    const Case c{"monitor", coatedPress, Space::Cmyk, [monitor] { return monitor; }, Space::Rgb,
                 List::None};
    const Convert convert = [&match](const kVR_ColorImageIF *from, kVR_ColorImageIF *to) {
        return match->convertImage(from, to, nullptr);
    };
    const std::vector<double> values = samples(Space::Cmyk);
    const Depth bits{8, 8};
    check("press on the monitor", INTENT_ABSOLUTE_COLORIMETRIC, bits,
          difference(c, throughImage(convert, c, values, bits),
                     reference(c, INTENT_ABSOLUTE_COLORIMETRIC, values, bits), 8));
}

inline std::string caseName(const testing::TestParamInfo<Case> &info)
{
    return info.param.name;
}

inline void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

} // namespace absoluteintent

#endif
