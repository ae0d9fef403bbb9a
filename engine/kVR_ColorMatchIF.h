#ifndef KVR_COLORMATCHIF_H
#define KVR_COLORMATCHIF_H

#include "kVR_ColorimetryIF.h"

#include <QString>

#include <cstdint>

class QImage;
class kVR_ColorImageIF;
class kVR_ColorProfileIF;

// The transform the application asks for: from a source profile to a
// destination profile with a rendering intent (0 perceptual, 1 relative
// colorimetric, 2 saturation, 3 absolute colorimetric, 4 relative
// colorimetric with black-point compensation). A match keeps its own copies
// of both profiles and builds its transforms when a conversion first needs
// them; every setter drops them again. Made by kVR_Color_createMatch
// (kVR_ColorMatch.h), owned by the caller, used by one thread at a time.
//
// List conversions take n colours: Lab colours as LabColor records, RGB and
// XYZ as three doubles each, CMYK as four. Device values lie in 0..1, XYZ
// values on the scale where the white's Y is 100. A list conversion returns
// false when an array is null, n is not above 0, or the profiles' colour
// spaces are not the ones its name says; the output is then unspecified.
class kVR_ColorMatchIF
{
public:
    virtual ~kVR_ColorMatchIF() = default;

    // The match's own copies (still owned by the match); null when missing.
    virtual kVR_ColorProfileIF *sourceProfile() const = 0;
    virtual kVR_ColorProfileIF *destinationProfile() const = 0;
    virtual int intent() const = 0;
    // Black-point luminance Y (percent) in use by intent 4; -1 until the
    // transforms of intent 4 have been built.
    virtual double sourceBlackPoint() const = 0;
    virtual double destinationBlackPoint() const = 0;

    virtual bool labToCmyk(const kVR_ColorimetryIF::LabColor *lab, double *cmyk, int n) = 0;
    virtual bool labToRgb(const kVR_ColorimetryIF::LabColor *lab, double *rgb, int n) = 0;
    virtual bool cmykToLab(const double *cmyk, kVR_ColorimetryIF::LabColor *lab, int n) = 0;
    virtual bool rgbToLab(const double *rgb, kVR_ColorimetryIF::LabColor *lab, int n) = 0;
    // With applyChad, the destination's 'chad' matrix is applied to each
    // input triple; with divideByLuminance, each triple is first divided by
    // the Y of the destination's 'lumi' tag (x 0.01). The input is not
    // changed. Neither option applies to intent 4.
    virtual bool xyzToRgb(const double *xyz, double *rgb, int n, bool applyChad,
                          bool divideByLuminance) = 0;
    // With applyInverseChad, the inverse of the source's 'chad' matrix is
    // applied to each output triple; with multiplyByLuminance, each triple
    // is then multiplied by the Y of the source's 'lumi' tag (x 0.01).
    // Neither option applies to intent 4.
    virtual bool rgbToXyz(const double *rgb, double *xyz, int n, bool applyInverseChad,
                          bool multiplyByLuminance) = 0;
    virtual bool rgbToRgb(const double *rgbIn, double *rgbOut, int n) = 0;
    virtual bool rgbToRgbInPlace(double *rgb, int n) = 0;

    // Converts the source image into the destination image of the same width
    // and height; their colour spaces must be those of the source and the
    // destination profile. whiteBalance (one multiplier per source channel,
    // or null) is handed to a camera profile's conversion and ignored
    // otherwise.
    virtual bool convertImage(const kVR_ColorImageIF *source, kVR_ColorImageIF *destination,
                              const double *whiteBalance) = 0;
    // Both images viewed as 8-bit 'RGB ' (32-bit RGB formats only), then
    // convertImage without white balance. The destination is detached from
    // any other QImage sharing its pixels before it is written.
    virtual bool convertQImage(const QImage &source, QImage &destination) = 0;

    // Replace a profile: a copy of the given one, or the profile opened from
    // the path. When that gives nothing (null, invalid, a path that does not
    // open) the match is unchanged.
    virtual void setSourceProfile(const kVR_ColorProfileIF *profile) = 0;
    virtual void setSourceFile(const QString &path) = 0;
    virtual void setDestinationProfile(const kVR_ColorProfileIF *profile) = 0;
    virtual void setDestinationFile(const QString &path) = 0;
    virtual void setIntent(int intent) = 0;

    // The colour temperature of a camera source (0 without a source).
    virtual double sourceTemperature() const = 0;
    virtual void setSourceTemperature(double kelvin) = 0;

    // An XYZ tag of the match's source copy; false without a source.
    virtual bool sourceXyzTag(std::uint32_t tag, double *xyz) const = 0;
    // Changes the tag in the match's source copy only (the caller's profile
    // keeps its own); false without a source.
    virtual bool setSourceXyzTag(std::uint32_t tag, const double *xyz) = 0;
    virtual bool destinationXyzTag(std::uint32_t tag, double *xyz) const = 0;

    // True when the match has a destination profile. The arguments have no
    // effect; callers may leave them out.
    virtual bool hasDestination(std::uint32_t tag = 0, const double *xyz = nullptr) const = 0;
};

#endif
