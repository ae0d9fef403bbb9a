#ifndef KVR_COLORMATCH_H
#define KVR_COLORMATCH_H

#include "kVR_ColorMatchIF.h"

#include <functional>

class kVR_ColorImage;
class kVR_ColorWorldIF;

// The engine's colour match over the back-end's colour worlds.
//
// Intents 0 to 3 use one world from the effective source to the destination.
// Intent 4 goes through the built-in XYZ profile (the hub): source to hub and
// hub to destination, both relative colorimetric, and between them every XYZ
// value v (Y of the white = 100) becomes k v + (1 - k) W with W the D50 white
// and k = (1 - Bd / 100) / (1 - Bs / 100), so that the white stays and a
// colour at the source's black-point luminance Bs lands on the destination's
// Bd. Black points not given at creation are detected by a round trip of
// XYZ (0, 0, 0) through the profile; only RGB, CMYK, Lab and XYZ profiles
// have one, so intent 4 fails for any other.
//
// A DNG camera source converts through the camera profile's own camera-to-
// XYZ conversion; its effective source (the side the worlds start from) is
// the hub. With intent 4 the camera image is turned into XYZ first and then
// scaled; a camera's black point, unless given, is that of the hub (0).
class kVR_ColorMatch : public kVR_ColorMatchIF
{
public:
    // Copies both profiles (a copy that fails leaves that side empty) and
    // loads the hub. Negative black points are to be detected.
    kVR_ColorMatch(const kVR_ColorProfileIF *source, const kVR_ColorProfileIF *destination,
                   int intent, double sourceBlackPoint, double destinationBlackPoint);
    ~kVR_ColorMatch() override;

    kVR_ColorMatch(const kVR_ColorMatch &) = delete;
    kVR_ColorMatch &operator=(const kVR_ColorMatch &) = delete;

    kVR_ColorProfileIF *sourceProfile() const override;
    kVR_ColorProfileIF *destinationProfile() const override;
    int intent() const override;
    double sourceBlackPoint() const override;
    double destinationBlackPoint() const override;

    bool labToCmyk(const kVR_ColorimetryIF::LabColor *lab, double *cmyk, int n) override;
    bool labToRgb(const kVR_ColorimetryIF::LabColor *lab, double *rgb, int n) override;
    bool cmykToLab(const double *cmyk, kVR_ColorimetryIF::LabColor *lab, int n) override;
    bool rgbToLab(const double *rgb, kVR_ColorimetryIF::LabColor *lab, int n) override;
    bool xyzToRgb(const double *xyz, double *rgb, int n, bool applyChad,
                  bool divideByLuminance) override;
    bool rgbToXyz(const double *rgb, double *xyz, int n, bool applyInverseChad,
                  bool multiplyByLuminance) override;
    bool rgbToRgb(const double *rgbIn, double *rgbOut, int n) override;
    bool rgbToRgbInPlace(double *rgb, int n) override;

    bool convertImage(const kVR_ColorImageIF *source, kVR_ColorImageIF *destination,
                      const double *whiteBalance) override;
    bool convertQImage(const QImage &source, QImage &destination) override;

    void setSourceProfile(const kVR_ColorProfileIF *profile) override;
    void setSourceFile(const QString &path) override;
    void setDestinationProfile(const kVR_ColorProfileIF *profile) override;
    void setDestinationFile(const QString &path) override;
    void setIntent(int intent) override;

    double sourceTemperature() const override;
    void setSourceTemperature(double kelvin) override;

    bool sourceXyzTag(std::uint32_t tag, double *xyz) const override;
    bool setSourceXyzTag(std::uint32_t tag, const double *xyz) override;
    bool destinationXyzTag(std::uint32_t tag, double *xyz) const override;

    bool hasDestination(std::uint32_t tag = 0, const double *xyz = nullptr) const override;

    // True while the transforms of the current state are built (for
    // inspection; conversions build them when needed).
    bool hasWorlds() const;

    // Builds the transforms of the current state now; true when they are
    // usable. Until the state changes, convertPrepared may then run in any
    // number of threads at once.
    bool prepare();
    // convertImage of a prepared match (false when it is not prepared);
    // writes nothing of the match.
    bool convertPrepared(const kVR_ColorImageIF *source, kVR_ColorImageIF *destination,
                         const double *whiteBalance) const;

private:
    const kVR_ColorProfileIF *effectiveSource() const;
    bool fitsImages(const kVR_ColorImageIF *source, const kVR_ColorImageIF *destination) const;
    bool isCameraSource() const;
    void dropWorlds();
    void buildWorlds();
    // Builds the worlds unless the direct world or both hub worlds exist;
    // true when a usable set exists afterwards.
    bool ensureWorlds();
    bool hubWorldsReady() const;
    double detectBlackPoint(const kVR_ColorProfileIF *profile) const;
    // The black-point scaling factor k; false when the black points are not
    // both in 0 <= Y < 100 or k is not above 0.
    bool scaleFactor(double &k) const;
    bool scaleList(const double *in, double *out, int n) const;
    bool scaleImage(kVR_ColorImageIF *xyzImage) const;
    typedef std::function<bool(kVR_ColorImageIF *, kVR_ColorImageIF *)> BandStepOut;
    typedef std::function<bool(const kVR_ColorImageIF *, kVR_ColorImageIF *)> BandStep;
    bool convertInBands(const kVR_ColorImageIF *source, kVR_ColorImageIF *destination,
                        const BandStep &toXyz, const BandStepOut &fromXyz) const;
    bool convertThroughHub(const kVR_ColorImageIF *source, kVR_ColorImageIF *destination,
                           const double *whiteBalance) const;
    bool convertFromCamera(const kVR_ColorImageIF *source, kVR_ColorImageIF *destination,
                           const double *whiteBalance) const;
    bool hubListFromDevice(const double *in, bool cmyk, double *xyz, int n);
    bool hubListToDevice(const double *xyz, bool cmyk, double *out, int n);
    bool labListToDevice(const kVR_ColorimetryIF::LabColor *lab, bool cmyk, double *out, int n);
    bool deviceListToLab(const double *in, bool cmyk, kVR_ColorimetryIF::LabColor *lab, int n);
    void replaceSource(kVR_ColorProfileIF *profile);
    void replaceDestination(kVR_ColorProfileIF *profile);

    kVR_ColorWorldIF *m_directWorld = nullptr;
    kVR_ColorWorldIF *m_toHubWorld = nullptr;
    kVR_ColorWorldIF *m_fromHubWorld = nullptr;
    kVR_ColorProfileIF *m_source = nullptr;
    kVR_ColorProfileIF *m_destination = nullptr;
    kVR_ColorProfileIF *m_xyzHub = nullptr;
    int m_intent = 0;
    double m_sourceBlackPointArg = -1.0;
    double m_destinationBlackPointArg = -1.0;
    double m_sourceBlackPoint = -1.0;
    double m_destinationBlackPoint = -1.0;
    std::uint32_t m_sourceSpace = 0x20202020u;
    std::uint32_t m_destinationSpace = 0x20202020u;
    double m_sourceChad[9];
    double m_sourceChadInverse[9];
    double m_destinationChad[9];
    double m_destinationChadInverse[9];
    double m_sourceLumi[3];
    double m_destinationLumi[3];
};

// A new match from source to destination with the intent (0 to 4) and the
// black-point luminances Y in percent (negative: detect them), owned by the
// caller; null when either profile is null.
kVR_ColorMatch *kVR_Color_createMatch(const kVR_ColorProfileIF *source,
                                      const kVR_ColorProfileIF *destination, int intent,
                                      double sourceBlackPoint, double destinationBlackPoint);

// A new image holding the image converted from its attached profile to the
// target profile with the intent (black points detected), with the target
// attached; null when the image has no profile, the target is null or the
// conversion fails. The result has the target's colour space and channel
// count, 8 bits for multichannel spaces and spaces of more than three
// channels, else the image's depth. The white point has no effect. The
// caller owns the result.
kVR_ColorImage *kVR_Color_convertImage(const kVR_ColorImageIF *image,
                                       const kVR_ColorProfileIF *target, int intent,
                                       const double *whitePoint = nullptr);

#endif
