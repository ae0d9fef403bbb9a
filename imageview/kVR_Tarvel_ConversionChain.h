#ifndef KVR_TARVEL_CONVERSIONCHAIN_H
#define KVR_TARVEL_CONVERSIONCHAIN_H

#include "engine/kVR_ColorMatchCache.h"

#include <QImage>
#include <QVector>

#include <memory>
#include <vector>

class QThreadPool;
class kVR_ColorImageIF;
class kVR_ColorMatch;
class kVR_ColorProfileIF;

// A chain of colour conversions, image 0 to image 1 to ... image k, one
// colour match per step, optionally followed by the gamut-warning map
// between one device image of the chain and the image its step converted.
//
// The images are converted in horizontal bands that run in parallel, all
// through the same prepared matches (kVR_ColorMatchCache.h: those not cached
// yet are built at the same time when the chain first needs them, in
// isComplete or run, from the given profiles, which are only read in that
// call's thread and must live until then; later chains of the same profiles
// and settings reuse them). With one band everything runs in the calling
// thread. The bands' threads start with the first run and serve every later
// one (a file converted strip by strip starts them once); they end with the
// chain.
class kVR_Tarvel_ConversionChain
{
public:
    struct Step
    {
        const kVR_ColorProfileIF *source = nullptr;
        const kVR_ColorProfileIF *destination = nullptr;
        int intent = 0;
        // The source's media white reads as D50 in this step.
        bool sourceWhiteAsD50 = false;
    };

    // A camera (DNG) source of the first step gets the colour temperature.
    // All black points are detected (-2).
    kVR_Tarvel_ConversionChain(const QVector<Step> &steps, double cameraTemperature, int bands);
    ~kVR_Tarvel_ConversionChain();

    kVR_Tarvel_ConversionChain(const kVR_Tarvel_ConversionChain &) = delete;
    kVR_Tarvel_ConversionChain &operator=(const kVR_Tarvel_ConversionChain &) = delete;

    // Also build the gamut-warning map: image deviceIndex - 1 through the
    // source profile of the step into image deviceIndex, and image
    // deviceIndex through deviceProfile, into labProfile, both with
    // kVR_Tarvel_gamutWarningIntent of that step. Directly after the source
    // (deviceIndex 1) the source image goes through sourceProfile, with the
    // camera's temperature and the first factors; after a working space the
    // working image goes through the working profile. Without labProfile no
    // map is built.
    void addGamutWarning(const kVR_ColorProfileIF *labProfile,
                         const kVR_ColorProfileIF *sourceProfile, int deviceIndex,
                         const kVR_ColorProfileIF *deviceProfile);

    // Every match of the chain exists.
    bool isComplete() const;

    // Runs the chain over images (one more than steps, all of one width and
    // height). firstFactors (one per source channel, or null) go to the
    // first step. True when every conversion of every band succeeded.
    bool run(const QVector<kVR_ColorImageIF *> &images, const double *firstFactors);

    // After a successful run with a gamut warning: the map, or null when it
    // could not be built.
    QImage gamutWarningMap() const { return m_map; }

    int bandCount() const { return m_bands; }

private:
    struct Band;
    using Match = std::shared_ptr<const kVR_ColorMatch>;

    // Gets the matches of every request, on first need.
    void ensureMatches() const;

    QVector<Step> m_steps;
    double m_temperature;
    int m_bands;
    std::vector<kVR_ColorMatchRequest> m_requests;
    kVR_ColorMatchRequest m_gamutRequests[2];
    mutable bool m_matchesMade = false;
    mutable std::vector<Match> m_matches;
    mutable Match m_sourceToLab;
    mutable Match m_deviceToLab;
    std::vector<std::unique_ptr<Band>> m_bandData;
    int m_deviceIndex = -1;
    bool m_gamut = false;
    QImage m_map;
    // The threads of the bands after the first; made on the first run.
    std::unique_ptr<QThreadPool> m_pool;
};

// The gamut-warning map of one source and device image through two prepared
// matches into Lab (source match first, with the factors). Null when a
// conversion fails.
QImage kVR_Tarvel_gamutWarningThrough(const kVR_ColorMatch *sourceToLab,
                                      const kVR_ColorImageIF *source,
                                      const double *sourceFactors,
                                      const kVR_ColorMatch *deviceToLab,
                                      const kVR_ColorImageIF *device);

#endif
