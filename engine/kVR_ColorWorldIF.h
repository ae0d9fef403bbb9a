#ifndef KVR_COLORWORLDIF_H
#define KVR_COLORWORLDIF_H

class kVR_ColorImageIF;

// One ready-made transform from a source to a destination profile with a
// rendering intent, held by a back-end's colour-management module. Colour
// matches create worlds through kVR_Color_createWorld (kVR_ColorWorld.h),
// convert through them and delete them. A world is used by one thread at a
// time.
//
// List conversions take n colours as consecutive groups of doubles: three
// for Lab (L*, a*, b*), RGB and XYZ, four for CMYK. Device values lie in
// 0..1; XYZ values are on the scale where the white's Y is 100. A conversion
// whose colour spaces are not those of the world, or that fails, returns
// false and leaves its output untouched.
class kVR_ColorWorldIF
{
public:
    virtual ~kVR_ColorWorldIF() = default;

    virtual bool isValid() const = 0;

    virtual bool labToCmyk(const double *lab, double *cmyk, int n) const = 0;
    virtual bool labToRgb(const double *lab, double *rgb, int n) const = 0;
    virtual bool cmykToLab(const double *cmyk, double *lab, int n) const = 0;
    virtual bool rgbToLab(const double *rgb, double *lab, int n) const = 0;
    virtual bool xyzToCmyk(const double *xyz, double *cmyk, int n) const = 0;
    virtual bool xyzToRgb(const double *xyz, double *rgb, int n) const = 0;
    virtual bool cmykToXyz(const double *cmyk, double *xyz, int n) const = 0;
    virtual bool rgbToXyz(const double *rgb, double *xyz, int n) const = 0;
    virtual bool rgbToRgb(const double *rgbIn, double *rgbOut, int n) const = 0;
    // rgbToRgb with the same array as input and output.
    virtual bool rgbToRgbInPlace(double *rgb, int n) const = 0;

    // Converts the source image into the destination image of the same width
    // and height, row by row. Samples of 8-bit images are read as byte / 255,
    // of 16-bit images as word / 65535, and written back the same way; a
    // 16-bit XYZ image holds Y = 100 as 32768. The images' colour spaces are
    // not compared with the profiles (the colour match does that).
    virtual bool convertImage(const kVR_ColorImageIF *source,
                              kVR_ColorImageIF *destination) const = 0;
};

#endif
