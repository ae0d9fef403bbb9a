#ifndef KVR_COLORWORLD_WIN_H
#define KVR_COLORWORLD_WIN_H

#include "kVR_ColorWcsLayer.h"

#include "engine/kVR_ColorWorld.h"

#include <QByteArray>

#include <cstdint>

class kVR_ColorProfile_Win;

// A colour world of the second program: one transform of the colour-system
// layer from a source to a destination profile with one intent (0..3; any
// other value is perceptual).
//
// List conversions go through 16-bit colour records (device values x 65535,
// Lab in the engine's 16-bit encoding, XYZ with Y = 100 as 32768). Images are
// converted row by row through one row buffer per side in the layer's bitmap
// formats: 'RGB ' (8 and 16 bits, blue first in memory), 'XYZ ', 'Lab ' and
// 'GRAY' (16 bits; 8 bits except XYZ), 'CMYK' (8 bits, black first) and 5 to
// 8 channels (8 bits). An image with fewer channels than its format has, or
// with another colour space or depth, is refused; further image channels
// are not read (source) or set to 0 (destination). 16-bit XYZ to 16-bit Lab
// and back is computed here, relative to D50.
//
// Transforms are shared safely: any number of threads may convert through
// one world at the same time.
class kVR_ColorWorld_Win : public kVR_ColorWorld
{
public:
    kVR_ColorWorld_Win(const kVR_ColorProfile_Win *source, const kVR_ColorProfile_Win *destination,
                       int intent);
    // Relative colorimetric through an abstract XYZ profile between the two
    // (intent 4's black-point scaling as one transform).
    kVR_ColorWorld_Win(const kVR_ColorProfile_Win *source, kVR_Wcs::HPROFILE between,
                       const kVR_ColorProfile_Win *destination);
    ~kVR_ColorWorld_Win() override;

    bool isValid() const override;

    bool labToCmyk(const double *lab, double *cmyk, int n) const override;
    bool labToRgb(const double *lab, double *rgb, int n) const override;
    bool cmykToLab(const double *cmyk, double *lab, int n) const override;
    bool rgbToLab(const double *rgb, double *lab, int n) const override;
    bool xyzToCmyk(const double *xyz, double *cmyk, int n) const override;
    bool xyzToRgb(const double *xyz, double *rgb, int n) const override;
    bool cmykToXyz(const double *cmyk, double *xyz, int n) const override;
    bool rgbToXyz(const double *rgb, double *xyz, int n) const override;
    bool rgbToRgb(const double *rgbIn, double *rgbOut, int n) const override;
    bool rgbToRgbInPlace(double *rgb, int n) const override;

    bool convertImage(const kVR_ColorImageIF *source,
                      kVR_ColorImageIF *destination) const override;

    // The layer's bitmap format of a colour space at 1 or 2 bytes per sample,
    // 0 when there is none; and its channel count.
    static kVR_Wcs::DWORD bitmapFormat(std::uint32_t colorSpace, int bytesPerSample);
    static int channelsOfFormat(kVR_Wcs::DWORD format);
    // A 16-bit result written to an 8-bit row of the XYZ paths:
    // (v + 127) / 256, at most 255.
    static unsigned char wordToByte(kVR_Wcs::WORD v);

private:
    bool convertList(const double *in, kVR_Wcs::COLORTYPE inType, double *out,
                     kVR_Wcs::COLORTYPE outType, int n) const;
    bool convertRow(kVR_Wcs::DWORD sourceFormat, const unsigned char *in,
                    kVR_Wcs::DWORD destinationFormat, unsigned char *out, int width) const;

    kVR_Wcs::HTRANSFORM m_transform = nullptr;
};

// Intent 4's black-point scaling k v + (1 - k) white (white with Y = 100) as
// the bytes of the abstract XYZ profile this back end puts between source
// and destination; empty when it cannot be made.
QByteArray kVR_Color_wcsBlackScalingProfile(double k, const double *white);

#endif
