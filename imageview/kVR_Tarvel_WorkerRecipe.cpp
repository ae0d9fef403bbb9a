/*
 * Fills a worker's own copy of what rendering needs. readRecipe takes the recipe's values, or a
 * default-constructed parameter set's values when there is no recipe, together with the channel
 * count and mask, the Lab profile's path and, for image type 7, the spectral setup. copyProfiles
 * then opens the Lab and XYZ profiles and takes owned copies of the five given profiles.
 * loadRecipe runs both steps in one call; a worker that copies in its own thread calls readRecipe
 * first and the ProfileShares overload later.
 */
#include "kVR_Tarvel_WorkerRecipe.h"

#include "kVR_Tarvel_ImageParameter.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"

namespace {

std::unique_ptr<kVR_ColorProfileIF> copyOf(const kVR_ColorProfileIF *profile)
{
    // A null profile stays null without calling the copy function; otherwise the unique_ptr owns
    // whatever kVR_Color_copyProfile returns.
    return std::unique_ptr<kVR_ColorProfileIF>(profile ? kVR_Color_copyProfile(profile)
                                                       : nullptr);
}

} // namespace

kVR_Tarvel_WorkerRecipe::kVR_Tarvel_WorkerRecipe() = default;

kVR_Tarvel_WorkerRecipe::~kVR_Tarvel_WorkerRecipe() = default;

void kVR_Tarvel_WorkerRecipe::loadRecipe(const RawImageIF &image, std::uint32_t imageColorSpace,
                                         const kVR_Tarvel_ImageParameter *recipe,
                                         const kVR_ColorProfileIF *sourceProfile,
                                         const kVR_ColorProfileIF *spectralProfile,
                                         const kVR_ColorProfileIF *imageProfile,
                                         const kVR_ColorProfileIF *workProfile,
                                         const kVR_ColorProfileIF *outputProfile)
{
    // The order matters: copyProfiles opens the Lab profile from labProfilePath, which readRecipe
    // sets.
    readRecipe(image, imageColorSpace, recipe);
    copyProfiles(sourceProfile, spectralProfile, imageProfile, workProfile, outputProfile);
}

void kVR_Tarvel_WorkerRecipe::readRecipe(const RawImageIF &image, std::uint32_t imageColorSpace,
                                         const kVR_Tarvel_ImageParameter *recipe)
{
    // The default set lives only for this call; every field below is read out of r by value, so
    // nothing refers to it afterwards.
    const kVR_Tarvel_ImageParameter defaults;
    const kVR_Tarvel_ImageParameter &r = recipe ? *recipe : defaults;
    // Worked out before the mask, because the mask is sized by it.
    channelCount = kVR_Tarvel_workerChannelCount(image, imageColorSpace, r.spotNameList().size());
    labProfilePath = kVR_Tarvel_Application::defaultProfilePath(kVR_Color_sigLab, false);
    imageType = r.imageType();
    imageColorTemp = r.imageColorTemp();
    imageIlluminant = r.imageIlluminant();
    imageIlluminantName = r.imageIlluminantName();
    workRenderIntent = r.workRenderIntent();
    useOutputProfile = r.useOutputProfile();
    outputType = r.outputType();
    outputRenderIntent = r.outputRenderIntent();
    monitorRenderIntent = r.monitorRenderIntent();
    // The mask has channelCount entries, so flags beyond it are ignored and missing flags count as
    // off.
    channelMask = kVR_Tarvel_channelMask(r.channelList(), channelCount);
    // Other types leave spectralSetup as it was before this call.
    if (imageType == 7) {
        // The settings and the illuminant file are read here, in the
        // owner's thread, not while the worker runs.
        spectralSetup = kVR_Tarvel_spectralSetup(
            imageIlluminant, kVR_Tarvel_Settings::instance()->defaultObserver(),
            imageIlluminantName);
    }
}

void kVR_Tarvel_WorkerRecipe::copyProfiles(const ProfileShares &shares)
{
    copyProfiles(shares.source.get(), shares.spectral.get(), shares.image.get(),
                 shares.work.get(), shares.output.get());
}

void kVR_Tarvel_WorkerRecipe::copyProfiles(const kVR_ColorProfileIF *sourceProfile,
                                           const kVR_ColorProfileIF *spectralProfile,
                                           const kVR_ColorProfileIF *imageProfile,
                                           const kVR_ColorProfileIF *workProfile,
                                           const kVR_ColorProfileIF *outputProfile)
{
    // This needs readRecipe to have run first; with an empty path, labProfile holds whatever
    // kVR_Color_profileFromFile returns for it.
    labProfile.reset(kVR_Color_profileFromFile(labProfilePath));
    xyzProfile.reset(kVR_Color_xyzProfile());
    this->sourceProfile = copyOf(sourceProfile);
    this->spectralProfile = copyOf(spectralProfile);
    this->imageProfile = copyOf(imageProfile);
    this->workProfile = copyOf(workProfile);
    this->outputProfile = copyOf(outputProfile);
}
