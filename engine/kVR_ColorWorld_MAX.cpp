#include "kVR_ColorWorld_MAX.h"

#include "kVR_ColorLinkProfiles.h"
#include "kVR_ColorBuiltinProfiles.h"
#include "kVR_ColorConversion.h"
#include "kVR_ColorImageIF.h"
#include "kVR_ColorLabEncoding.h"
#include "kVR_ColorLcmsLog.h"
#include "kVR_ColorProfile_MAX.h"
#include "kVR_ColorSignatures.h"
#include "kVR_ColorTransformPolicy.h"
#include "kVR_ColorVectorState.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Pixels handed to the module per call: a whole row of any usual image, while
// the row buffers of absurdly wide images stay bounded.
constexpr int maxPixelsPerCall = 65536;

int mapIntent(int intent)
{
    return intent == 1 || intent == 2 || intent == 3 ? intent : 0;
}

// The media white that absolute colorimetric scales by, as the module takes
// it: D50 for a version-2 display profile (the white such a profile states is
// that of the display, not of a medium: the common version-2 sRGB profile
// states D65, which would turn its neutrals blue) and for a profile that
// states none; the white the profile states for every other one, so that a
// paper's white is still simulated.
cmsCIEXYZ mediaWhite(cmsHPROFILE profile)
{
    if (cmsGetEncodedICCversion(profile) < 0x4000000 &&
        cmsGetDeviceClass(profile) == cmsSigDisplayClass)
        return *cmsD50_XYZ();
    const auto *white = static_cast<const cmsCIEXYZ *>(cmsReadTag(profile, cmsSigMediaWhitePointTag));
    return white ? *white : *cmsD50_XYZ();
}

bool usableWhite(const cmsCIEXYZ &w)
{
    return std::isfinite(w.X) && std::isfinite(w.Y) && std::isfinite(w.Z) && w.X > 0.0 &&
           w.Y > 0.0 && w.Z > 0.0;
}

// An abstract XYZ profile whose one stage maps v to matrix v + offset, in
// the module's pipeline encoding of XYZ (divided by its largest encodable
// value, 1 + 32767/32768).
cmsHPROFILE xyzMatrixProfile(const cmsFloat64Number *matrix, const cmsFloat64Number *offset)
{
    cmsHPROFILE profile = cmsCreateProfilePlaceholder(nullptr);
    if (!profile)
        return nullptr;
    cmsSetProfileVersion(profile, 4.3);
    cmsSetDeviceClass(profile, cmsSigAbstractClass);
    cmsSetColorSpace(profile, cmsSigXYZData);
    cmsSetPCS(profile, cmsSigXYZData);
    cmsPipeline *lut = cmsPipelineAlloc(nullptr, 3, 3);
    cmsStage *stage = cmsStageAllocMatrix(nullptr, 3, 3, matrix, offset);
    bool ok = lut && stage && cmsPipelineInsertStage(lut, cmsAT_END, stage);
    if (!ok && stage)
        cmsStageFree(stage);
    ok = ok && cmsWriteTag(profile, cmsSigAToB0Tag, lut);
    if (lut)
        cmsPipelineFree(lut);
    if (!ok) {
        cmsCloseProfile(profile);
        return nullptr;
    }
    return profile;
}

// An abstract XYZ profile that scales X, Y and Z by the ratios of the two
// whites: between two relative colorimetric links it turns the source's
// relative colorimetry into absolute and that into the destination's
// relative colorimetry (X_dst = X_src x white_src / white_dst, per component).
cmsHPROFILE whiteScalingProfile(const cmsCIEXYZ &from, const cmsCIEXYZ &to)
{
    const cmsFloat64Number matrix[9] = {from.X / to.X, 0, 0, 0, from.Y / to.Y, 0,
                                        0, 0, from.Z / to.Z};
    return xyzMatrixProfile(matrix, nullptr);
}

// An abstract XYZ profile that maps v to k v + (1 - k) white (white with
// Y = 1).
cmsHPROFILE blackScalingProfile(double k, const double *white)
{
    const double encodable = 1.0 + 32767.0 / 32768.0;
    const cmsFloat64Number matrix[9] = {k, 0, 0, 0, k, 0, 0, 0, k};
    const cmsFloat64Number offset[3] = {(1.0 - k) * white[0] / encodable,
                                        (1.0 - k) * white[1] / encodable,
                                        (1.0 - k) * white[2] / encodable};
    return xyzMatrixProfile(matrix, offset);
}

// Whether the profile is the built-in XYZ hub: an identity from device XYZ
// to connection-space XYZ stored as a 16-bit table.
bool isBuiltinXyzHub(const kVR_ColorProfile_MAX *profile)
{
    static const QByteArray hub = kVR_Color_builtinProfileData(1);
    return !hub.isEmpty() && profile->data() == hub;
}

// The hub's table is the identity, but the module evaluates it point by point
// (with optimisation off) at a cost above a whole RGB conversion; the
// module's own XYZ identity does the same in no time. Gives the handle to
// use for the profile, and in `owned` the one to close afterwards.
cmsHPROFILE moduleHandle(const kVR_ColorProfile_MAX *profile, cmsHPROFILE &owned)
{
    owned = nullptr;
    if (isBuiltinXyzHub(profile)) {
        owned = cmsCreateXYZProfileTHR(cmsGetProfileContextID(profile->iccProfile()));
        if (owned) {
            // Of the built-in's version, so that no perceptual black-point
            // adjustment between profile versions comes in.
            cmsSetProfileVersion(owned, cmsGetProfileVersion(profile->iccProfile()));
            return owned;
        }
    }
    return profile->iccProfile();
}

// Channels an image supplies to the transform: its channel count, limited to
// that of its colour space when it has one.
int usableChannels(const kVR_ColorImageIF *image)
{
    const int count = image->channelCount();
    if (image->colorSpace() == kVR_Color_noSignature)
        return count;
    return std::min(count, kVR_Color_channelsOfColorSpace(image->colorSpace()));
}

// A copy of a profile handle that the world owns, as the profile is now
// (tags set on it before included): the world builds further transforms
// after the profile object it was made from may be gone.
cmsHPROFILE duplicateProfile(cmsHPROFILE profile)
{
    cmsUInt32Number size = 0;
    if (!cmsSaveProfileToMem(profile, nullptr, &size) || size == 0)
        return nullptr;
    std::vector<char> bytes(size);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &size))
        return nullptr;
    return cmsOpenProfileFromMemTHR(cmsGetProfileContextID(profile), bytes.data(), size);
}

// The module's format for the samples of an image as they lie in memory,
// with the byte offset from the image's first sample to where the module
// starts reading a pixel; 0 when the module cannot read or write them
// directly. `base` is the transform side's 16-bit format (colour space and
// channels). Channels of a destination beyond the transform's are set to 0
// by the row-buffer path, so such destinations have no direct format.
cmsUInt32Number directFormat(const kVR_ColorImageIF *image, cmsUInt32Number base,
                             bool destination, qint64 &offset)
{
    offset = 0;
    const int bytes = image->is8Bit() ? 1 : 2;
    const int channels = int(T_CHANNELS(base));
    const int count = image->channelCount();
    const qint64 pixel = image->pixelStride();
    const qint64 sample = image->sampleStride();
    // The module has no 8-bit XYZ; its 16-bit XYZ is the engine's encoding.
    if (bytes == 1 && T_COLORSPACE(base) == PT_XYZ)
        return 0;
    if (pixel <= 0 || pixel % bytes != 0 || count < channels || (destination && count > channels))
        return 0;
    const qint64 extra = pixel / bytes - channels;
    if (extra < 0 || extra > 7)
        return 0;
    cmsUInt32Number format = COLORSPACE_SH(T_COLORSPACE(base)) | CHANNELS_SH(channels) |
                             BYTES_SH(bytes) | EXTRA_SH(cmsUInt32Number(extra));
    if (sample == bytes)
        return format;
    // Channels in reverse order (blue first), any padding after them.
    if (sample == -bytes && count == channels) {
        offset = -qint64(channels - 1) * bytes;
        return format | DOSWAP_SH(1) | (extra > 0 ? SWAPFIRST_SH(1) : 0);
    }
    return 0;
}

std::uint16_t encodeDevice(double v)
{
    const double scaled = v * 65535.0;
    if (!(scaled > 0.0))
        return 0;
    if (scaled >= 65535.0)
        return 65535;
    return std::uint16_t(std::floor(scaled + 0.5));
}

} // namespace

cmsHPROFILE kVR_Color_newBlackScalingProfile(double k, const double *white)
{
    return blackScalingProfile(k, white);
}

int kVR_Color_absoluteIntentLink(cmsHPROFILE source, cmsHPROFILE destination,
                                 cmsHPROFILE *scaling, cmsUInt32Number *flags)
{
    *scaling = nullptr;
    *flags = cmsFLAGS_NOWHITEONWHITEFIXUP;
    const cmsCIEXYZ white = mediaWhite(source);
    const cmsCIEXYZ otherWhite = mediaWhite(destination);
    if (!usableWhite(white) || !usableWhite(otherWhite))
        return INTENT_ABSOLUTE_COLORIMETRIC;
    if (white.X != otherWhite.X || white.Y != otherWhite.Y || white.Z != otherWhite.Z) {
        *scaling = whiteScalingProfile(white, otherWhite);
        if (!*scaling)
            return -1;
    }
    return INTENT_RELATIVE_COLORIMETRIC;
}

// The profiles a world links, owned by it, and how: one to three profiles
// (an abstract white scaling between the two for absolute colorimetric).
struct kVR_ColorWorld_MAX::Link
{
    std::vector<cmsHPROFILE> profiles;
    std::vector<cmsUInt32Number> intents;
    kVR_ColorTransformLink ends;
    // Flags the link needs besides the transform policy's.
    cmsUInt32Number linkFlags = 0;

    ~Link()
    {
        for (cmsHPROFILE profile : profiles)
            if (profile)
                cmsCloseProfile(profile);
    }

    bool complete() const
    {
        return !profiles.empty() &&
               std::all_of(profiles.begin(), profiles.end(), [](cmsHPROFILE p) { return p; });
    }

    cmsHTRANSFORM create(cmsUInt32Number input, cmsUInt32Number output,
                         kVR_ColorTransformUse use) const
    {
        if (!complete())
            return nullptr;
        const cmsUInt32Number count = cmsUInt32Number(profiles.size());
        std::vector<cmsHPROFILE> chain(profiles);
        std::vector<cmsUInt32Number> chainIntents(intents);
        std::vector<cmsBool> bpc(count, FALSE);
        std::vector<cmsFloat64Number> adaptation(count, cmsSetAdaptationState(-1));
        // A world may be shared by the threads of a rendering.
        const cmsUInt32Number flags = kVR_Color_transformFlags(ends, use, true) | linkFlags;
        return cmsCreateExtendedTransform(cmsGetProfileContextID(profiles.front()), count,
                                          chain.data(), bpc.data(), chainIntents.data(),
                                          adaptation.data(), nullptr, 0, input, output, flags);
    }
};

kVR_ColorWorld_MAX::kVR_ColorWorld_MAX(const kVR_ColorProfile_MAX *source,
                                       const kVR_ColorProfile_MAX *destination, int intent)
{
    build(source, nullptr, destination, intent);
}

kVR_ColorWorld_MAX::kVR_ColorWorld_MAX(const kVR_ColorProfile_MAX *source, cmsHPROFILE between,
                                       const kVR_ColorProfile_MAX *destination)
{
    if (between)
        build(source, between, destination, INTENT_RELATIVE_COLORIMETRIC);
}

void kVR_ColorWorld_MAX::build(const kVR_ColorProfile_MAX *source, cmsHPROFILE between,
                               const kVR_ColorProfile_MAX *destination, int intent)
{
    kVR_Color_installLcmsLogHandler();
    if (!source || !destination || !source->iccProfile() || !destination->iccProfile()) {
        if (between)
            cmsCloseProfile(between);
        return;
    }
    cmsHPROFILE ownedFrom = nullptr, ownedTo = nullptr;
    cmsHPROFILE from = moduleHandle(source, ownedFrom);
    cmsHPROFILE to = moduleHandle(destination, ownedTo);
    m_inputFormat = cmsFormatterForColorspaceOfProfile(from, 2, FALSE);
    m_outputFormat = cmsFormatterForColorspaceOfProfile(to, 2, FALSE);

    auto link = std::make_unique<Link>();
    const cmsColorSpaceSignature space = cmsGetColorSpace(from);
    link->ends = kVR_Color_transformLinkOf(space, cmsGetColorSpace(to), between != nullptr);
    const int mapped = mapIntent(intent);
    cmsUInt32Number linkIntent = cmsUInt32Number(mapped);
    bool ok = true;
    if (!between && mapped == INTENT_ABSOLUTE_COLORIMETRIC) {
        const int absolute = kVR_Color_absoluteIntentLink(from, to, &between, &link->linkFlags);
        ok = absolute >= 0;
        if (ok)
            linkIntent = cmsUInt32Number(absolute);
    }
    if (ok) {
        link->profiles.push_back(duplicateProfile(from));
        if (between)
            link->profiles.push_back(between);
        link->profiles.push_back(duplicateProfile(to));
        link->intents.assign(link->profiles.size(), linkIntent);
        m_transform = link->create(m_inputFormat, m_outputFormat, kVR_ColorTransformUse::List);
    }
    if (ownedFrom)
        cmsCloseProfile(ownedFrom);
    if (ownedTo)
        cmsCloseProfile(ownedTo);
    if (!m_transform) {
        m_inputFormat = 0;
        m_outputFormat = 0;
        return;
    }
    m_link = std::move(link);
}

kVR_ColorWorld_MAX::~kVR_ColorWorld_MAX()
{
    for (const ImageTransform &entry : m_imageTransforms)
        if (entry.transform)
            cmsDeleteTransform(entry.transform);
    if (m_transform)
        cmsDeleteTransform(m_transform);
}

cmsHTRANSFORM kVR_ColorWorld_MAX::imageTransform(cmsUInt32Number input,
                                                 cmsUInt32Number output) const
{
    if (!m_link)
        return nullptr;
    std::lock_guard<std::mutex> lock(m_imageMutex);
    for (const ImageTransform &entry : m_imageTransforms)
        if (entry.input == input && entry.output == output)
            return entry.transform;
    cmsHTRANSFORM transform = m_link->create(input, output, kVR_ColorTransformUse::Image);
    m_imageTransforms.push_back({input, output, transform});
    return transform;
}

bool kVR_ColorWorld_MAX::isValid() const
{
    return m_transform != nullptr;
}

int kVR_ColorWorld_MAX::sourceChannels() const
{
    return m_transform ? int(T_CHANNELS(m_inputFormat)) : 0;
}

int kVR_ColorWorld_MAX::destinationChannels() const
{
    return m_transform ? int(T_CHANNELS(m_outputFormat)) : 0;
}

bool kVR_ColorWorld_MAX::convertList(const double *in, ListKind inKind, double *out,
                                     ListKind outKind, int n) const
{
    struct KindInfo
    {
        cmsUInt32Number space;
        int channels;
    };
    auto info = [](ListKind kind) -> KindInfo {
        switch (kind) {
        case ListKind::Lab:
            return {PT_Lab, 3};
        case ListKind::Rgb:
            return {PT_RGB, 3};
        case ListKind::Cmyk:
            return {PT_CMYK, 4};
        case ListKind::Xyz:
            return {PT_XYZ, 3};
        }
        return {0, 0};
    };
    kVR_Color_clearVectorState();
    const KindInfo from = info(inKind);
    const KindInfo to = info(outKind);
    if (!m_transform || !in || !out || n <= 0 || T_COLORSPACE(m_inputFormat) != from.space ||
        int(T_CHANNELS(m_inputFormat)) != from.channels ||
        T_COLORSPACE(m_outputFormat) != to.space || int(T_CHANNELS(m_outputFormat)) != to.channels)
        return false;

    const int chunk = std::min(n, maxPixelsPerCall);
    std::vector<std::uint16_t> encoded(std::size_t(chunk) * std::size_t(from.channels));
    std::vector<std::uint16_t> converted(std::size_t(chunk) * std::size_t(to.channels));
    for (int done = 0; done < n; done += chunk) {
        const int count = std::min(chunk, n - done);
        const double *src = in + std::size_t(done) * std::size_t(from.channels);
        for (int i = 0; i < count; ++i) {
            const double *v = src + std::size_t(i) * std::size_t(from.channels);
            std::uint16_t *e = encoded.data() + std::size_t(i) * std::size_t(from.channels);
            if (inKind == ListKind::Lab) {
                kVR_ColorimetryIF::LabColor lab;
                lab.L = v[0];
                lab.a = v[1];
                lab.b = v[2];
                kVR_Color_encodeLab16(lab, e);
            } else if (inKind == ListKind::Xyz) {
                kVR_Color_encodeXyz100(v, &e[0], &e[1], &e[2]);
            } else {
                for (int c = 0; c < from.channels; ++c)
                    e[c] = encodeDevice(v[c]);
            }
        }
        // The inputs of this chunk are all read before its outputs are written,
        // so the output may be the input array.
        cmsDoTransform(m_transform, encoded.data(), converted.data(), cmsUInt32Number(count));
        double *dst = out + std::size_t(done) * std::size_t(to.channels);
        for (int i = 0; i < count; ++i) {
            const std::uint16_t *e = converted.data() + std::size_t(i) * std::size_t(to.channels);
            double *v = dst + std::size_t(i) * std::size_t(to.channels);
            if (outKind == ListKind::Lab) {
                const kVR_ColorimetryIF::LabColor lab = kVR_Color_decodeLab16(e);
                v[0] = lab.L;
                v[1] = lab.a;
                v[2] = lab.b;
            } else if (outKind == ListKind::Xyz) {
                for (int c = 0; c < 3; ++c)
                    v[c] = e[c] / 327.68;
            } else {
                for (int c = 0; c < to.channels; ++c)
                    v[c] = e[c] / 65535.0;
            }
        }
    }
    return true;
}

bool kVR_ColorWorld_MAX::labToCmyk(const double *lab, double *cmyk, int n) const
{
    return convertList(lab, ListKind::Lab, cmyk, ListKind::Cmyk, n);
}

bool kVR_ColorWorld_MAX::labToRgb(const double *lab, double *rgb, int n) const
{
    return convertList(lab, ListKind::Lab, rgb, ListKind::Rgb, n);
}

bool kVR_ColorWorld_MAX::cmykToLab(const double *cmyk, double *lab, int n) const
{
    return convertList(cmyk, ListKind::Cmyk, lab, ListKind::Lab, n);
}

bool kVR_ColorWorld_MAX::rgbToLab(const double *rgb, double *lab, int n) const
{
    return convertList(rgb, ListKind::Rgb, lab, ListKind::Lab, n);
}

bool kVR_ColorWorld_MAX::xyzToCmyk(const double *xyz, double *cmyk, int n) const
{
    return convertList(xyz, ListKind::Xyz, cmyk, ListKind::Cmyk, n);
}

bool kVR_ColorWorld_MAX::xyzToRgb(const double *xyz, double *rgb, int n) const
{
    return convertList(xyz, ListKind::Xyz, rgb, ListKind::Rgb, n);
}

bool kVR_ColorWorld_MAX::cmykToXyz(const double *cmyk, double *xyz, int n) const
{
    return convertList(cmyk, ListKind::Cmyk, xyz, ListKind::Xyz, n);
}

bool kVR_ColorWorld_MAX::rgbToXyz(const double *rgb, double *xyz, int n) const
{
    return convertList(rgb, ListKind::Rgb, xyz, ListKind::Xyz, n);
}

bool kVR_ColorWorld_MAX::rgbToRgb(const double *rgbIn, double *rgbOut, int n) const
{
    return convertList(rgbIn, ListKind::Rgb, rgbOut, ListKind::Rgb, n);
}

bool kVR_ColorWorld_MAX::rgbToRgbInPlace(double *rgb, int n) const
{
    return rgbToRgb(rgb, rgb, n);
}

bool kVR_ColorWorld_MAX::convertImage(const kVR_ColorImageIF *source,
                                      kVR_ColorImageIF *destination) const
{
    if (!m_transform || !source || !destination || source->width() != destination->width() ||
        source->height() != destination->height())
        return false;
    const bool source8 = source->is8Bit();
    const bool destination8 = destination->is8Bit();
    if (!(source8 || source->is16Bit()) || !(destination8 || destination->is16Bit()))
        return false;
    const int inChannels = int(T_CHANNELS(m_inputFormat));
    const int outChannels = int(T_CHANNELS(m_outputFormat));
    if (usableChannels(source) < inChannels || usableChannels(destination) < outChannels)
        return false;

    kVR_Color_clearVectorState();
    const int width = source->width();
    const int height = source->height();
    if (width <= 0 || height <= 0)
        return true;

    qint64 inOffset = 0, outOffset = 0;
    const cmsUInt32Number inDirect = directFormat(source, m_inputFormat, false, inOffset);
    const cmsUInt32Number outDirect = directFormat(destination, m_outputFormat, true, outOffset);
    if (inDirect && outDirect) {
        cmsHTRANSFORM direct = imageTransform(inDirect, outDirect);
        if (!direct)
            return false;
        for (int y = 0; y < height; ++y)
            cmsDoTransform(direct, source->rowPointer(y) + inOffset,
                           destination->rowPointer(y) + outOffset, cmsUInt32Number(width));
        return true;
    }
    cmsHTRANSFORM transform = imageTransform(m_inputFormat, m_outputFormat);
    if (!transform)
        return false;
    const int chunk = std::min(width, maxPixelsPerCall);
    std::vector<std::uint16_t> inRow(std::size_t(chunk) * std::size_t(inChannels));
    std::vector<std::uint16_t> outRow(std::size_t(chunk) * std::size_t(outChannels));

    const qint64 inPixel = source->pixelStride();
    const qint64 inSample = source->sampleStride();
    const qint64 outPixel = destination->pixelStride();
    const qint64 outSample = destination->sampleStride();
    const int destinationChannels = destination->channelCount();

    for (int y = 0; y < height; ++y) {
        const unsigned char *inPixelPtr = source->rowPointer(y);
        unsigned char *outPixelPtr = destination->rowPointer(y);
        for (int x0 = 0; x0 < width; x0 += chunk) {
            const int count = std::min(chunk, width - x0);
            std::uint16_t *w = inRow.data();
            for (int x = 0; x < count; ++x, inPixelPtr += inPixel) {
                const unsigned char *s = inPixelPtr;
                for (int c = 0; c < inChannels; ++c, s += inSample) {
                    if (source8) {
                        *w++ = std::uint16_t(*s * 257u);
                    } else {
                        std::memcpy(w++, s, 2);
                    }
                }
            }
            cmsDoTransform(transform, inRow.data(), outRow.data(), cmsUInt32Number(count));
            const std::uint16_t *r = outRow.data();
            for (int x = 0; x < count; ++x, outPixelPtr += outPixel) {
                unsigned char *d = outPixelPtr;
                for (int c = 0; c < destinationChannels; ++c, d += outSample) {
                    const std::uint16_t v = c < outChannels ? *r++ : 0;
                    if (destination8)
                        *d = static_cast<unsigned char>((v + 128u) / 257u);
                    else
                        std::memcpy(d, &v, 2);
                }
            }
        }
    }
    return true;
}

kVR_ColorWorldIF *kVR_ColorWorld_MAX::create(const kVR_ColorProfileIF *source,
                                             const kVR_ColorProfileIF *destination, int intent)
{
    if (intent == kVR_Color_intentRelativeBpc)
        return nullptr;
    const auto *from = dynamic_cast<const kVR_ColorProfile_MAX *>(source);
    const auto *to = dynamic_cast<const kVR_ColorProfile_MAX *>(destination);
    auto *world = new kVR_ColorWorld_MAX(from, to, intent);
    if (!world->isValid()) {
        delete world;
        return nullptr;
    }
    return world;
}

kVR_ColorWorldIF *kVR_ColorWorld_MAX::createBlackScaling(const kVR_ColorProfileIF *source,
                                                         const kVR_ColorProfileIF *destination,
                                                         double k, const double *white)
{
    if (!(k > 0.0) || !std::isfinite(k) || !white)
        return nullptr;
    const double unit[3] = {white[0] / 100.0, white[1] / 100.0, white[2] / 100.0};
    const auto *from = dynamic_cast<const kVR_ColorProfile_MAX *>(source);
    const auto *to = dynamic_cast<const kVR_ColorProfile_MAX *>(destination);
    auto *world = new kVR_ColorWorld_MAX(from, blackScalingProfile(k, unit), to);
    if (!world->isValid()) {
        delete world;
        return nullptr;
    }
    return world;
}
