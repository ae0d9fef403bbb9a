#ifndef KVR_TARVEL_WORKERRECIPE_H
#define KVR_TARVEL_WORKERRECIPE_H

#include "kVR_Tarvel_WorkerSource.h"

#include <QString>
#include <QVector>

#include <cstdint>
#include <memory>

class RawImageIF;
class kVR_ColorProfileIF;
class kVR_Tarvel_ImageParameter;

// What the result and export workers copy for themselves: the recipe's
// values, copies of the profiles, the Lab and XYZ profiles, the channel count
// and mask and, for a spectral image, the user illuminant and the spectral
// setup. The recipe and the settings are read in the owner's thread, not
// while the worker runs; the profiles are copied there too, or by the worker
// from shares of them (readRecipe, copyProfiles).
struct kVR_Tarvel_WorkerRecipe
{
    kVR_Tarvel_WorkerRecipe();
    ~kVR_Tarvel_WorkerRecipe();

    // Reads the recipe (the defaults when null) for the worker's copy of the
    // image; the profiles may be null and are copied.
    void loadRecipe(const RawImageIF &image, std::uint32_t imageColorSpace,
                    const kVR_Tarvel_ImageParameter *recipe,
                    const kVR_ColorProfileIF *sourceProfile,
                    const kVR_ColorProfileIF *spectralProfile,
                    const kVR_ColorProfileIF *imageProfile,
                    const kVR_ColorProfileIF *workProfile,
                    const kVR_ColorProfileIF *outputProfile);

    // The same in two steps, for a worker that copies its profiles in its
    // own thread: readRecipe in the owner's thread (the recipe's values, the
    // settings, the Lab profile's path), copyProfiles in the worker's. The
    // shares keep the profiles alive meanwhile; they are profiles nobody
    // changes (the engine's shared ones), so they may be copied while their
    // owner goes on using them.
    struct ProfileShares
    {
        std::shared_ptr<const kVR_ColorProfileIF> source;
        std::shared_ptr<const kVR_ColorProfileIF> spectral;
        std::shared_ptr<const kVR_ColorProfileIF> image;
        std::shared_ptr<const kVR_ColorProfileIF> work;
        std::shared_ptr<const kVR_ColorProfileIF> output;
    };
    void readRecipe(const RawImageIF &image, std::uint32_t imageColorSpace,
                    const kVR_Tarvel_ImageParameter *recipe);
    void copyProfiles(const ProfileShares &shares);

    int channelCount = 0;
    QString labProfilePath;
    std::unique_ptr<kVR_ColorProfileIF> labProfile;
    std::unique_ptr<kVR_ColorProfileIF> xyzProfile;
    std::unique_ptr<kVR_ColorProfileIF> sourceProfile;
    std::unique_ptr<kVR_ColorProfileIF> spectralProfile;
    int imageType = 0;
    double imageColorTemp = 5000.0;
    int imageIlluminant = 1;
    QString imageIlluminantName;
    std::unique_ptr<kVR_ColorProfileIF> imageProfile;
    std::unique_ptr<kVR_ColorProfileIF> workProfile;
    int workRenderIntent = 1;
    bool useOutputProfile = false;
    int outputType = 1;
    std::unique_ptr<kVR_ColorProfileIF> outputProfile;
    int outputRenderIntent = 3;
    int monitorRenderIntent = 1;
    QVector<unsigned char> channelMask;
    kVR_Tarvel_SpectralSetup spectralSetup;

private:
    void copyProfiles(const kVR_ColorProfileIF *sourceProfile,
                      const kVR_ColorProfileIF *spectralProfile,
                      const kVR_ColorProfileIF *imageProfile,
                      const kVR_ColorProfileIF *workProfile,
                      const kVR_ColorProfileIF *outputProfile);
};

#endif
