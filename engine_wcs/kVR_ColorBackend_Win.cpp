// The second program's back end: the engine functions whose work depends on
// the colour-management back end, answered with the colour-system layer.

#include "kVR_ColorProfile_Win.h"
#include "kVR_ColorWcsLayer.h"
#include "kVR_ColorWorld_Win.h"

#include "engine/kVR_ColorBackendEntryPoints.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorInstalledProfiles.h"
#include "engine/kVR_ColorLinkProfiles.h"
#include "engine/kVR_ColorMonitorProfile.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileFolders.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/kVR_ColorWorld.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>

namespace {

// Same rule as in the other back end: an empty set accepts every value.
bool accepts(const kVR_ColorSignatureSet &set, std::uint32_t value)
{
    return set.empty() || set.count(value) != 0;
}

} // namespace

kVR_ColorProfile *kVR_Color_newProfileFromFile(const QString &path)
{
    return kVR_Color_validProfileOrNull(new kVR_ColorProfile_Win(path));
}

kVR_ColorProfile *kVR_Color_newProfileFromData(const QByteArray &bytes)
{
    return kVR_Color_validProfileOrNull(new kVR_ColorProfile_Win(bytes));
}

kVR_ColorProfile *kVR_Color_newProfileCopy(const kVR_ColorProfileIF *profile)
{
    if (!profile)
        return nullptr;
    // This constructor takes the source by pointer rather than by reference; the result is
    // filtered for validity like the file and data cases.
    return kVR_Color_validProfileOrNull(new kVR_ColorProfile_Win(profile));
}

kVR_ColorProfile *kVR_Color_builtinProfile(int index)
{
    return kVR_Color_newProfileFromData(kVR_Color_builtinProfileData(index));
}

kVR_ColorWorldIF *kVR_Color_createWorld(const kVR_ColorProfileIF *source,
                                        const kVR_ColorProfileIF *destination, int intent)
{
    // The colour match does intent 4's black-point work itself.
    if (intent == kVR_Color_intentRelativeBpc)
        return nullptr;
    // A profile of another class casts to null; the world is still built and its isValid decides
    // whether anything is returned.
    const auto *from = dynamic_cast<const kVR_ColorProfile_Win *>(source);
    const auto *to = dynamic_cast<const kVR_ColorProfile_Win *>(destination);
    auto *world = new kVR_ColorWorld_Win(from, to, intent);
    // An invalid world is deleted here, so callers get a usable world or null.
    if (!world->isValid()) {
        delete world;
        return nullptr;
    }
    return world;
}

QByteArray kVR_Color_wcsBlackScalingProfile(double k, const double *white)
{
    // k must be a finite positive number (a NaN fails the first test) and white must be given; any
    // other input yields empty bytes.
    if (!(k > 0.0) || !std::isfinite(k) || !white)
        return QByteArray();
    // White comes in on the 0..100 scale and is brought to the unit scale the profile is built on,
    // e.g. 96.42, 100, 82.49 becomes 0.9642, 1, 0.8249.
    const double unit[3] = {white[0] / 100.0, white[1] / 100.0, white[2] / 100.0};
    // The scaling goes into the chain as a profile in memory like any other;
    // stored, its matrix needs curves on both sides (the 'mAB ' layout).
    cmsHPROFILE scaling = kVR_Color_newBlackScalingProfile(k, unit);
    if (!scaling)
        return QByteArray();
    // The tag's pipeline belongs to the profile, so a duplicate is made before stages are added to
    // it.
    const auto *matrix = static_cast<const cmsPipeline *>(cmsReadTag(scaling, cmsSigAToB0Tag));
    cmsPipeline *lut = matrix ? cmsPipelineDup(matrix) : nullptr;
    cmsToneCurve *identity = cmsBuildGamma(nullptr, 1.0);
    bool ok = lut && identity;
    if (ok) {
        // One identity curve serves all three channels; the stage allocations copy the curves,
        // which is why that one curve is freed below on every path.
        cmsToneCurve *curves[3] = {identity, identity, identity};
        ok = cmsPipelineInsertStage(lut, cmsAT_BEGIN, cmsStageAllocToneCurves(nullptr, 3, curves)) &&
             cmsPipelineInsertStage(lut, cmsAT_END, cmsStageAllocToneCurves(nullptr, 3, curves)) &&
             cmsWriteTag(scaling, cmsSigAToB0Tag, lut);
    }
    // cmsWriteTag stores its own copy of the pipeline, so both the curve and the duplicate are
    // released whether or not the write succeeded.
    if (identity)
        cmsFreeToneCurve(identity);
    if (lut)
        cmsPipelineFree(lut);
    cmsUInt32Number size = 0;
    QByteArray bytes;
    // Two passes over cmsSaveProfileToMem: with a null buffer it only reports the size, then it
    // writes into bytes sized to match; a failed second pass leaves bytes empty.
    if (ok && cmsSaveProfileToMem(scaling, nullptr, &size) && size > 0) {
        bytes.resize(int(size));
        if (!cmsSaveProfileToMem(scaling, bytes.data(), &size))
            bytes.clear();
    }
    // The scaling profile is closed on every path; only its serialised bytes leave the function.
    cmsCloseProfile(scaling);
    return bytes;
}

kVR_ColorWorldIF *kVR_Color_createBlackScalingWorld(const kVR_ColorProfileIF *source,
                                                    const kVR_ColorProfileIF *destination,
                                                    double k, const double *white)
{
    // The scaling step travels as serialised profile bytes and is reopened through the layer as an
    // ordinary memory profile.
    const QByteArray bytes = kVR_Color_wcsBlackScalingProfile(k, white);
    if (bytes.isEmpty())
        return nullptr;
    // between is destroyed when this function returns; the world receives its handle while it is
    // being constructed.
    const kVR_ColorProfile_Win between(bytes);
    const auto *from = dynamic_cast<const kVR_ColorProfile_Win *>(source);
    const auto *to = dynamic_cast<const kVR_ColorProfile_Win *>(destination);
    // Profiles of another class reach the world as null, and its isValid decides as in
    // kVR_Color_createWorld.
    auto *world = new kVR_ColorWorld_Win(from, between.profileHandle(), to);
    if (!world->isValid()) {
        delete world;
        return nullptr;
    }
    return world;
}

kVR_ColorProfile *kVR_Color_monitorProfileAt(const QPoint &point)
{
    const int screenIndex = kVR_Color_screenIndexAt(point);
    const QString path = kVR_Color_monitorProfilePath(screenIndex);
    if (!path.isEmpty())
        return new kVR_ColorProfile_Win(path);
    // Without a path, the X11 property's bytes as a memory profile.
    const QByteArray bytes = kVR_Color_monitorProfileProperty(screenIndex);
    if (bytes.isEmpty())
        return nullptr;
    return new kVR_ColorProfile_Win(bytes);
}

QStringList kVR_Color_findInstalledProfiles(const kVR_ColorSignatureSet &deviceClasses,
                                            const kVR_ColorSignatureSet &colorSpaces)
{
    using namespace kVR_Wcs;
    QStringList found;
    const QStringList files = kVR_Color_scanSystemColorFolders();
    for (const QString &path : files) {
        // Each file is opened through the layer and its header read with GetColorProfileHeader; a
        // file the layer cannot open, or whose header cannot be read, is skipped.
        const kVR_ColorProfile_Win profile(path);
        PROFILEHEADER header;
        if (!profile.profileHandle() || !GetColorProfileHeader(profile.profileHandle(), &header))
            continue;
        // Header values as stored.
        if (!accepts(deviceClasses, header.phClass) ||
            !accepts(colorSpaces, header.phDataColorSpace))
            continue;
        // Sorted insertion as in the other back end: the list stays ordered by QString comparison
        // whatever order the scan returns.
        found.insert(std::lower_bound(found.begin(), found.end(), path), path);
    }
    return found;
}

kVR_ColorSignatureSet kVR_Color_colorSpaceSet(const kVR_ColorSignatureSet &colorSpaces)
{
    return kVR_Color_mapSignatureSet(colorSpaces, kVR_Color_wcsColorSpace);
}

kVR_ColorSignatureSet kVR_Color_deviceClassSet(const kVR_ColorSignatureSet &deviceClasses)
{
    return kVR_Color_mapSignatureSet(deviceClasses, kVR_Color_wcsDeviceClass);
}

// There is no registry of colour-management modules here: the one module
// behind the layer is reported.
int kVR_Color_installedCmms(QStringList *ids, QStringList *names)
{
    // Both lists are cleared first, so each given list ends with exactly the one entry added
    // below.
    if (ids)
        ids->clear();
    if (names)
        names->clear();
    // The encoded version splits as major = version / 1000 and minor = (version / 10) % 100: the
    // thousands digit, then the hundreds and tens digits, with the last digit dropped.
    const int version = cmsGetEncodedCMMversion();
    if (ids)
        ids->append(QStringLiteral("lcms"));
    if (names)
        names->append(QStringLiteral("Little CMS %1.%2").arg(version / 1000).arg((version / 10) % 100));
    // The count of modules reported is always 1 here.
    return 1;
}
