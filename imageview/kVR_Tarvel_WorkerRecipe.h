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

// What the result and export workers copy when they are made, in the
// owner's thread: the recipe's values, copies of the profiles, the Lab and
// XYZ profiles, the channel count and mask and, for a spectral image, the
// user illuminant and the spectral setup (read from the settings here, not
// while the worker runs).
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

    int channelCount = 0;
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
};

#endif
