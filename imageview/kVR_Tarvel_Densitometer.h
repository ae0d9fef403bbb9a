#ifndef KVR_TARVEL_DENSITOMETER_H
#define KVR_TARVEL_DENSITOMETER_H

#include "kVR_Tarvel_ImageParameter.h"

#include "engine/kVR_ColorimetryIF.h"

#include <QObject>
#include <QPoint>
#include <QVector>

#include <cstdint>
#include <memory>
#include <vector>

class kVR_ColorImage;
class kVR_ColorImageIF;
class kVR_ColorMatch;
class kVR_ColorProfileIF;
struct SpectrumData;

// Turns one picked pixel into colour readings along the image's profile
// chain: the original device values and their L*a*b* through the image
// profile, the working-space values and L*a*b* (when the recipe uses a
// working profile), the output values and L*a*b* (when it uses an output
// profile), and three CIEDE2000 differences: working against original,
// output against working (or original), and a custom reference against the
// last valid reading of the chain. Spectral pixels are integrated to XYZ
// under the recipe's illuminant and the observer of the settings.
//
// Invalid values are L* = -1 (written (-1, 0, 0)), wrkRGB (-1, -1, -1), an
// empty output pixel and differences of -1. Everything runs synchronously in
// the GUI thread; the object has no parent.
//
// A repeated pixel is not computed again (the memo). The recipe's profiles
// and the colour matches between them are taken once per recipe and kept
// until the recipe or the embedded profile changes; they are shared with
// every other densitometer and view of the same profiles and chain
// (kVR_ColorSharedProfiles.h, kVR_ColorMatchCache.h), so a profile file is
// parsed and a chain built once however many points use them.
class kVR_Tarvel_Densitometer : public QObject
{
    Q_OBJECT

public:
    // Spectral pixels of more bands than this give an invalid reading.
    static constexpr int maxSpectralBands = 120;

    kVR_Tarvel_Densitometer();
    ~kVR_Tarvel_Densitometer() override;

    // rawPixel: device values 0..1, one per channel (reflectances per band
    // for spectral pixels, encoded L*a*b* for 'Lab '); rgbFactor: the
    // image's white-balance multipliers. Computes (unless the memo holds the
    // pixel) and emits all signals.
    void setImagePixel(const QPoint &imagePos, int colorSpace, const QVector<double> &rawPixel,
                       const QVector<double> &rgbFactor);
    // Nothing for a recipe equal to the held one; otherwise takes it,
    // recomputes and emits.
    void setImageParameter(const kVR_Tarvel_ImageParameter &imageParameter);
    // Keeps a copy (null clears), recomputes and emits.
    void setEmbeddedProfile(const kVR_ColorProfileIF *profile);
    // Shares the profile, which nobody changes any more (null clears),
    // recomputes and emits.
    void shareEmbeddedProfile(std::shared_ptr<const kVR_ColorProfileIF> profile);
    // Nothing when all three equal the held ones; otherwise stores them and
    // emits the three colour differences.
    void setCustomLab(double lab_L, double lab_a, double lab_b);
    // Invalidates the reading and emits all signals.
    void reset();
    // Appends the colour matches its readings have taken so far (so that
    // another owner can keep them alive).
    void appendMatches(std::vector<std::shared_ptr<const kVR_ColorMatch>> &matches) const;

signals:
    void customDeltaE(double deltaE);
    void outputDeltaE(double deltaE);
    void workDeltaE(double deltaE);
    void imagePixel(const QPoint &imagePos, int orgSpace, const QVector<double> &orgPixel,
                    const kVR_ColorimetryIF::LabColor &orgLab, int workSpace,
                    const kVR_ColorimetryIF::rgbColor &wrkRGB,
                    const kVR_ColorimetryIF::LabColor &wrkLab, int outSpace,
                    const QVector<double> &outPixel,
                    const kVR_ColorimetryIF::LabColor &outLab);

private:
    struct Chain;
    struct SpectralReading;

    void emitAll();
    void recompute();
    bool computeWithoutOutput();
    bool computeWithOutput();
    SpectralReading spectralReading(bool withWhiteAndWeights) const;
    void loadUserIlluminant();

    const kVR_ColorProfileIF *imageProfile();
    const kVR_ColorProfileIF *workProfile();
    const kVR_ColorProfileIF *outputProfile();
    std::uint32_t inputSpace(const kVR_ColorProfileIF *image) const;
    std::unique_ptr<kVR_ColorImage> inputImage(const kVR_ColorProfileIF *image) const;
    QVector<double> whiteBalanceFor(int channels) const;

    double workDifference() const;
    double outputDifference() const;
    double customDifference() const;

    typedef std::shared_ptr<const kVR_ColorProfileIF> SharedProfile;
    SharedProfile xyzProfile;
    SharedProfile defaultRgbProfile;
    SharedProfile defaultCmykProfile;
    SharedProfile embeddedProfile;
    int channelCount;
    kVR_Tarvel_ImageParameter imageParameter;
    QVector<double> rgbFactor;
    std::unique_ptr<SpectrumData> userIlluminant;
    std::unique_ptr<Chain> chain;

    QPoint imagePos;
    std::uint32_t orgSpace;
    // The pixel as it came; spectral readings report a weighted copy in
    // orgPixel and always compute from this one.
    QVector<double> inputPixel;
    QVector<double> orgPixel;
    kVR_ColorimetryIF::LabColor orgLab;
    std::uint32_t workSpace;
    kVR_ColorimetryIF::rgbColor wrkRGB;
    kVR_ColorimetryIF::LabColor wrkLab;
    std::uint32_t outSpace;
    QVector<double> outPixel;
    kVR_ColorimetryIF::LabColor outLab;
    // The memo: the input pixel of the last computation, while valid.
    QVector<double> lastPixel;
    bool lastPixelValid;
    kVR_ColorimetryIF::LabColor customLab;
};

#endif
