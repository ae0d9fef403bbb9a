#ifndef KVR_COLORWORLD_MAX_H
#define KVR_COLORWORLD_MAX_H

#include "kVR_ColorWorld.h"

#include <lcms2.h>

#include <memory>
#include <mutex>
#include <vector>

class kVR_ColorProfile_MAX;

// A colour world of the colour-management module. The transform is built
// from the two parsed profiles as they are at construction (so tags changed
// with setXyzTag before are seen) and works on 16-bit samples: every value
// the module produces lies in the encodable range, which limits device
// outputs to 0..1. Absolute colorimetric takes the media whites as the
// module does (kVR_ColorLinkProfiles.h): D50 for a version-2 display
// profile, the stated white of every other profile.
//
// Image rows pass through 16-bit buffers: 8-bit samples are widened by 257
// and rounded back. An image must supply at least as many channels as its
// side of the transform has: its channel count, limited to that of its
// colour space when it has one (kVR_Color_channelsOfColorSpace). Further
// source channels are not read; further destination channels are set to 0.
// Images of other depths than 8 and 16 bits are refused.
//
// The list conversions go through a transform of the profiles' complete
// pipeline, their values encoded in 16 bits (Lab as kVR_ColorLabEncoding.h,
// XYZ as kVR_ColorConversion.h's percent encoding, device values x 65535).
// Images go through transforms built on first use with the flags of
// kVR_ColorTransformPolicy.h (optimised for RGB and CMYK sources, not for
// XYZ or Lab ones nor through a black-point scaling from CMYK); an image
// whose samples lie in a layout the module reads itself (interleaved,
// possibly reversed, with padding) is handed to it as it is, any other
// through 16-bit row buffers.
//
// A world is immutable once built: any number of threads may convert
// through one world at the same time.
class kVR_ColorWorld_MAX : public kVR_ColorWorld
{
public:
    // Intent 1, 2 and 3 are kept, every other value is perceptual. Without
    // both profiles, or when the module cannot link them, the world is not
    // valid.
    kVR_ColorWorld_MAX(const kVR_ColorProfile_MAX *source,
                       const kVR_ColorProfile_MAX *destination, int intent);
    // Relative colorimetric through an abstract XYZ profile between the two,
    // which the world takes over (closes) in any case.
    kVR_ColorWorld_MAX(const kVR_ColorProfile_MAX *source, cmsHPROFILE between,
                       const kVR_ColorProfile_MAX *destination);
    ~kVR_ColorWorld_MAX() override;

    // The main program's kVR_Color_createWorld and
    // kVR_Color_createBlackScalingWorld (kVR_ColorWorld.h): a valid world of
    // this class, or null.
    static kVR_ColorWorldIF *create(const kVR_ColorProfileIF *source,
                                    const kVR_ColorProfileIF *destination, int intent);
    static kVR_ColorWorldIF *createBlackScaling(const kVR_ColorProfileIF *source,
                                                const kVR_ColorProfileIF *destination, double k,
                                                const double *white);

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

    // Channels per pixel of the transform's two sides (0 when not valid).
    int sourceChannels() const;
    int destinationChannels() const;

private:
    // Links source, the abstract profile between (taken over; may be null)
    // and destination with the intent.
    void build(const kVR_ColorProfile_MAX *source, cmsHPROFILE between,
               const kVR_ColorProfile_MAX *destination, int intent);

    enum class ListKind { Lab, Rgb, Cmyk, Xyz };
    bool convertList(const double *in, ListKind inKind, double *out, ListKind outKind,
                     int n) const;

    struct Link;
    struct ImageTransform
    {
        cmsUInt32Number input;
        cmsUInt32Number output;
        cmsHTRANSFORM transform;
    };
    // The transform for images of these formats, built on first use; null
    // when the module cannot build it.
    cmsHTRANSFORM imageTransform(cmsUInt32Number input, cmsUInt32Number output) const;

    std::unique_ptr<Link> m_link;
    cmsHTRANSFORM m_transform = nullptr; // lists: the complete pipeline
    cmsUInt32Number m_inputFormat = 0;
    cmsUInt32Number m_outputFormat = 0;
    mutable std::mutex m_imageMutex;
    mutable std::vector<ImageTransform> m_imageTransforms;
};

#endif
