#include "kVR_ColorProfile_MAX.h"

#include "kVR_ColorIccBytes.h"
#include "kVR_ColorLcmsLog.h"
#include "kVR_ColorProfileCache.h"
#include "kVR_ColorProfileFile.h"
#include "kVR_ColorSignatures.h"

#include <utility>

namespace {

// Tags the module keeps as XYZ values of its own; other tags holding an XYZ
// number are changed as raw bytes.
bool isCookedXyzTag(std::uint32_t tag)
{
    switch (tag) {
    case kVR_Color_tagMediaWhite:
    case kVR_Color_sig('b', 'k', 'p', 't'):
    case kVR_Color_tagRedColorant:
    case kVR_Color_tagGreenColorant:
    case kVR_Color_tagBlueColorant:
    case kVR_Color_tagLuminance:
        return true;
    default:
        return false;
    }
}

} // namespace

void kVR_ColorProfile_MAX::ProfileCloser::operator()(void *profile) const
{
    if (profile)
        cmsCloseProfile(profile);
}

kVR_ColorProfile_MAX::ProfileHandle kVR_ColorProfile_MAX::parse(const QByteArray &bytes)
{
    kVR_Color_installLcmsLogHandler();
    // The module accepts some damage (tags outside the data are dropped, a
    // declared size beyond the data is cut); such bytes are refused here.
    if (!kVR_Color_isWellFormedIcc(bytes))
        return ProfileHandle();
    // The module copies the bytes: nothing here needs to outlive the call.
    return ProfileHandle(cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size())));
}

kVR_ColorProfile_MAX::kVR_ColorProfile_MAX(const QByteArray &bytes)
    : kVR_ColorProfile_MAX(kVR_Color_keptProfileBytes(bytes), QString())
{
}

kVR_ColorProfile_MAX::kVR_ColorProfile_MAX(const QString &path)
{
    if (path.isEmpty())
        return;
    QByteArray bytes;
    if (!kVR_Color_readCachedProfileFile(path, bytes) || bytes.isEmpty())
        return;
    kVR_ColorProfile_MAX parsed(bytes, path);
    swap(parsed);
}

kVR_ColorProfile_MAX::kVR_ColorProfile_MAX(const QByteArray &kept, const QString &path)
{
    if (kept.isEmpty())
        return;
    m_iccProfile = parse(kept);
    if (!m_iccProfile)
        return;
    m_data = kept;
    m_path = path;
}

kVR_ColorProfile_MAX::kVR_ColorProfile_MAX(const kVR_ColorProfileIF &other)
{
    copyFrom(other);
}

kVR_ColorProfile_MAX::kVR_ColorProfile_MAX(const kVR_ColorProfile_MAX &other)
    : kVR_ColorProfile()
{
    copyFrom(other);
}

kVR_ColorProfile_MAX::~kVR_ColorProfile_MAX() = default;

void kVR_ColorProfile_MAX::copyFrom(const kVR_ColorProfileIF &other)
{
    const auto *source = dynamic_cast<const kVR_ColorProfile_MAX *>(&other);
    if (!source || !source->isValid())
        return;
    // The bytes the source was parsed from, not its file again: the file may
    // have been rewritten or removed since. The buffer is shared.
    kVR_ColorProfile_MAX parsed(source->m_data, source->m_path);
    swap(parsed);
}

bool kVR_ColorProfile_MAX::isValid() const
{
    return !m_data.isEmpty();
}

std::uint32_t kVR_ColorProfile_MAX::colorSpace() const
{
    return m_iccProfile ? std::uint32_t(cmsGetColorSpace(m_iccProfile.get()))
                        : kVR_Color_noSignature;
}

std::uint32_t kVR_ColorProfile_MAX::pcs() const
{
    return m_iccProfile ? std::uint32_t(cmsGetPCS(m_iccProfile.get())) : kVR_Color_noSignature;
}

std::uint32_t kVR_ColorProfile_MAX::deviceClass() const
{
    return m_iccProfile ? std::uint32_t(cmsGetDeviceClass(m_iccProfile.get()))
                        : kVR_Color_noSignature;
}

QByteArray kVR_ColorProfile_MAX::rawTagBytes(std::uint32_t tag) const
{
    cmsHPROFILE profile = m_iccProfile.get();
    const auto sig = cmsTagSignature(tag);
    if (!profile || tag == 0 || !cmsIsTag(profile, sig))
        return QByteArray();
    // Tags read from the profile are bounded by its (checked) size; tags the
    // module serialises are bounded the same way, but stay careful.
    const cmsUInt32Number size = cmsReadRawTag(profile, sig, nullptr, 0);
    if (size == 0 || qint64(size) > kVR_Color_maxProfileFileSize)
        return QByteArray();
    QByteArray bytes(int(size), '\0');
    const cmsUInt32Number read = cmsReadRawTag(profile, sig, bytes.data(), size);
    if (read == 0 || read > size)
        return QByteArray();
    bytes.resize(int(read));
    return bytes;
}

QString kVR_ColorProfile_MAX::description() const
{
    return kVR_Color_descriptionOfTag(rawTagBytes(kVR_Color_tagDescription));
}

QByteArray kVR_ColorProfile_MAX::data() const
{
    return m_data;
}

QString kVR_ColorProfile_MAX::filePath() const
{
    return m_path;
}

bool kVR_ColorProfile_MAX::xyzTag(std::uint32_t tag, double *xyz, int *) const
{
    return kVR_Color_xyzOfTag(rawTagBytes(kVR_Color_normalizeTagSignature(tag)), xyz);
}

bool kVR_ColorProfile_MAX::setXyzTag(std::uint32_t tag, const double *xyz, int *)
{
    if (!xyz)
        return false;
    const std::uint32_t sig = kVR_Color_normalizeTagSignature(tag);
    QByteArray bytes = rawTagBytes(sig);
    double old[3];
    if (!kVR_Color_xyzOfTag(bytes, old))
        return false;
    const std::int32_t fixed[3] = {kVR_Color_toS15Fixed16(xyz[0]), kVR_Color_toS15Fixed16(xyz[1]),
                                   kVR_Color_toS15Fixed16(xyz[2])};
    if (isCookedXyzTag(sig)) {
        // Written as a value, so that transforms read it like any other tag.
        const cmsCIEXYZ value = {fixed[0] / 65536.0, fixed[1] / 65536.0, fixed[2] / 65536.0};
        return cmsWriteTag(m_iccProfile.get(), cmsTagSignature(sig), &value) != 0;
    }
    if (!kVR_Color_setXyzOfTag(bytes, fixed))
        return false;
    return cmsWriteRawTag(m_iccProfile.get(), cmsTagSignature(sig), bytes.constData(),
                          cmsUInt32Number(bytes.size())) != 0;
}

bool kVR_ColorProfile_MAX::swap(kVR_ColorProfile &other)
{
    auto *that = dynamic_cast<kVR_ColorProfile_MAX *>(&other);
    if (!that)
        return false;
    std::swap(m_data, that->m_data);
    std::swap(m_path, that->m_path);
    std::swap(m_iccProfile, that->m_iccProfile);
    return true;
}

cmsHPROFILE kVR_ColorProfile_MAX::iccProfile() const
{
    return m_iccProfile.get();
}
