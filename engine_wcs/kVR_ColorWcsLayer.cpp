/*
 * Implements the colour-system layer's profile and transform calls over parsed ICC bytes and the
 * lcms2 module. OpenColorProfileW copies the descriptor's bytes and checks them. It then splits
 * them into a header and one TagEntry per tag-table entry, and entries that pointed at the same
 * bytes share one element. The element calls read and change those entries, and serialize rebuilds
 * a whole profile from them. CreateMultiProfileTransform serializes each handle, opens it in lcms2
 * and keeps the chain in a TransformObject, whose get() builds and caches one lcms2 transform per
 * input format, output format and use. The translate calls map record and bitmap types to lcms2
 * formats, fetch that transform and run it.
 */
#include "kVR_ColorWcsLayer.h"

#include "kVR_ColorWcsBytes.h"

#include "engine/kVR_ColorLinkProfiles.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorIccBytes.h"
#include "engine/kVR_ColorLcmsLog.h"
#include "engine/kVR_ColorProfileCache.h"
#include "engine/kVR_ColorProfileFile.h"
#include "engine/kVR_ColorTransformPolicy.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <lcms2.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <vector>

namespace kVR_Wcs {

namespace {

// The ICC layout: a 128-byte header, then a four-byte tag count and twelve bytes per entry
// (signature, offset, size). The 16-byte profile ID starts at byte 84 of the header.
constexpr std::uint64_t kHeaderSize = 128;
constexpr std::uint64_t kTagEntrySize = 12;
constexpr int kProfileIdOffset = 84;

// Rounds up to a multiple of 4: 13 gives 16, and 16 stays 16.
std::uint64_t alignedTo4(std::uint64_t n)
{
    return (n + 3) & ~std::uint64_t(3);
}

} // namespace

// One tag: its signature, its element and, when another entry stored the same
// element, the index of the first such entry (the element is kept there).
struct TagEntry
{
    DWORD signature = 0;
    QByteArray element;
    // When sharedWith is set, it names an earlier entry whose own sharedWith is -1, and the
    // sharing entry's element stays empty. parseProfile and unshare both keep this, and serialize
    // relies on the owner's index being lower.
    int sharedWith = -1;
};

struct ProfileObject
{
    // Decides whether the two element writers are allowed.
    DWORD access = PROFILE_READ;
    QByteArray header; // 128 bytes as read
    std::vector<TagEntry> tags;
    // Set by every successful write. It makes serialize clear the profile ID and makes
    // GetColorProfileHeader recompute the size.
    bool changed = false;

    // Returns the first entry with the signature; when signatures repeat, the later entries are
    // never found.
    int find(DWORD tag) const
    {
        for (std::size_t i = 0; i < tags.size(); ++i)
            if (tags[i].signature == tag)
                return int(i);
        return -1;
    }

    const QByteArray &element(int index) const
    {
        // One level of indirection is enough because an owner never shares another entry's
        // element.
        const int owner = tags[std::size_t(index)].sharedWith;
        return owner >= 0 ? tags[std::size_t(owner)].element : tags[std::size_t(index)].element;
    }

    // Makes the entry own its element (a copy of the shared one).
    void unshare(int index)
    {
        TagEntry &entry = tags[std::size_t(index)];
        if (entry.sharedWith >= 0) {
            entry.element = tags[std::size_t(entry.sharedWith)].element;
            entry.sharedWith = -1;
        }
        // Entries that shared this one's element keep it.
        for (std::size_t i = 0; i < tags.size(); ++i) {
            // The first sharer found takes a copy and becomes the new owner, and later sharers are
            // pointed at it, so each still shares with an earlier entry. For example, if entries 2
            // and 4 share 0, unshare(0) copies into 2 and points 4 at 2.
            if (tags[i].sharedWith == index) {
                tags[i].element = entry.element;
                tags[i].sharedWith = -1;
                for (std::size_t j = i + 1; j < tags.size(); ++j)
                    if (tags[j].sharedWith == index)
                        tags[j].sharedWith = int(i);
                break;
            }
        }
    }

    // The profile as bytes: header, tag table and elements (4-byte aligned;
    // shared elements stored once). The profile ID is cleared once anything
    // changed, since it no longer matches.
    QByteArray serialize() const
    {
        // With two tags this gives 128 + 4 + 24 = 156, already aligned, so the first element
        // starts at offset 156. A 13-byte element is padded to 16, and the next one starts at 172.
        const std::uint64_t tableEnd = kHeaderSize + 4 + kTagEntrySize * tags.size();
        QByteArray out = header;
        // Every byte past the header is overwritten below with the count and the entries.
        out.resize(int(tableEnd));
        std::vector<std::uint32_t> offsets(tags.size(), 0);
        std::uint64_t end = alignedTo4(tableEnd);
        QByteArray body;
        for (std::size_t i = 0; i < tags.size(); ++i) {
            if (tags[i].sharedWith >= 0) {
                // The owner's index is lower, so its offset is already set.
                offsets[i] = offsets[std::size_t(tags[i].sharedWith)];
                continue;
            }
            offsets[i] = std::uint32_t(end);
            QByteArray padded = tags[i].element;
            padded.append(QByteArray(int(alignedTo4(std::uint64_t(padded.size())) -
                                         std::uint64_t(padded.size())),
                                     '\0'));
            body.append(padded);
            end += std::uint64_t(padded.size());
        }
        out.append(QByteArray(int(alignedTo4(tableEnd) - tableEnd), '\0'));
        out.append(body);
        // The total size written at byte 0 includes the padding after the last element.
        kVR_Wcs_putBe32(out.data(), std::uint32_t(out.size()));
        kVR_Wcs_putBe32(out.data() + kHeaderSize, std::uint32_t(tags.size()));
        for (std::size_t i = 0; i < tags.size(); ++i) {
            char *entry = out.data() + kHeaderSize + 4 + kTagEntrySize * i;
            kVR_Wcs_putBe32(entry, tags[i].signature);
            kVR_Wcs_putBe32(entry + 4, offsets[i]);
            // The table records each element's unpadded size; a sharer's size is taken from its
            // owner.
            kVR_Wcs_putBe32(entry + 8, std::uint32_t(element(int(i)).size()));
        }
        if (changed)
            std::fill(out.begin() + kProfileIdOffset, out.begin() + kProfileIdOffset + 16, '\0');
        return out;
    }
};

namespace {

HPROFILE parseProfile(const QByteArray &bytes, DWORD access)
{
    // Bytes that fail the well-formedness check give a null handle.
    if (!kVR_Color_isWellFormedIcc(bytes))
        return nullptr;
    // The checks above hold every tag inside the declared size.
    const std::uint64_t declared = kVR_Wcs_be32(bytes.constData());
    const std::uint32_t count = kVR_Wcs_be32(bytes.constData() + kHeaderSize);
    auto *profile = new ProfileObject;
    profile->access = access;
    profile->header = bytes.left(int(kHeaderSize));
    profile->tags.reserve(count);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> places;
    for (std::uint32_t i = 0; i < count; ++i) {
        const char *entry = bytes.constData() + kHeaderSize + 4 + kTagEntrySize * i;
        const std::uint32_t offset = kVR_Wcs_be32(entry + 4);
        const std::uint32_t size = kVR_Wcs_be32(entry + 8);
        // Each entry is checked against the declared size, and any out-of-range entry discards the
        // whole profile.
        if (!kVR_Wcs_inside(offset, size, declared)) {
            delete profile;
            return nullptr;
        }
        TagEntry tag;
        tag.signature = kVR_Wcs_be32(entry);
        // Only an exact match of offset and size counts as shared; entries over overlapping but
        // different ranges get separate copies. places holds one pair per entry, so j is also a
        // tag index, and its first match is always an owner.
        for (std::size_t j = 0; j < places.size(); ++j) {
            if (places[j].first == offset && places[j].second == size) {
                tag.sharedWith = int(j);
                break;
            }
        }
        if (tag.sharedWith < 0)
            tag.element = bytes.mid(int(offset), int(size));
        places.emplace_back(offset, size);
        profile->tags.push_back(tag);
    }
    // The caller owns the object, and CloseColorProfile deletes it.
    return profile;
}

QByteArray readDescriptor(const PROFILE *profile)
{
    if (!profile || !profile->pProfileData || profile->cbDataSize == 0)
        return QByteArray();
    // The memory is copied into the array (at most INT32_MAX bytes), so the handle does not depend
    // on the caller's buffer once the open returns.
    if (profile->dwType == PROFILE_MEMBUFFER)
        return QByteArray(static_cast<const char *>(profile->pProfileData),
                          int(std::min<DWORD>(profile->cbDataSize, DWORD(INT32_MAX))));
    if (profile->dwType != PROFILE_FILENAME)
        return QByteArray();
    // UTF-16 up to the terminating zero, never beyond the stated size.
    const auto *text = static_cast<const char16_t *>(profile->pProfileData);
    // cbDataSize 10 allows at most 5 code units, and a zero at unit 3 gives a 3-unit path.
    const std::size_t units = profile->cbDataSize / 2;
    std::size_t length = 0;
    while (length < units && text[length] != 0)
        ++length;
    const QString path = QString::fromUtf16(text, int(length));
    QByteArray bytes;
    // The file is read through the profile cache. A failed read yields empty bytes, which
    // parseProfile rejects.
    if (!kVR_Color_readCachedProfileFile(path, bytes))
        return QByteArray();
    return bytes;
}

// Bytes per sample of a profile's own format: 8 for CMYK and n-channel
// spaces (their bitmap formats are 8-bit), 16 for the others.
cmsUInt32Number ownFormat(cmsHPROFILE profile)
{
    const cmsColorSpaceSignature space = cmsGetColorSpace(profile);
    const int channels = int(cmsChannelsOf(space));
    const bool eightBit = space == cmsSigCmykData || channels > 4;
    // An RGB profile gets a 16-bit RGB format, while a CMYK or six-colour profile gets an 8-bit
    // one.
    return cmsFormatterForColorspaceOfProfile(profile, eightBit ? 1 : 2, kFalse);
}

// Whether the bytes are the built-in XYZ hub (an identity stored as a table).
bool isBuiltinXyzHub(const QByteArray &bytes)
{
    // The reference bytes are fetched once and compared byte for byte; an empty reference never
    // matches.
    static const QByteArray hub = kVR_Color_builtinProfileData(1);
    return !hub.isEmpty() && bytes == hub;
}

} // namespace

struct TransformObject
{
    // Owned lcms2 profiles, closed in the destructor; null entries are skipped there.
    std::vector<cmsHPROFILE> profiles;
    std::vector<cmsUInt32Number> intents;
    kVR_ColorTransformLink ends;
    // Flags the link needs besides the transform policy's.
    cmsUInt32Number linkFlags = 0;
    std::mutex mutex;
    // Null transforms are cached as well, so a pair of formats that failed is not tried again.
    std::map<std::tuple<cmsUInt32Number, cmsUInt32Number, int>, cmsHTRANSFORM> cache;

    ~TransformObject()
    {
        for (auto &entry : cache)
            if (entry.second)
                cmsDeleteTransform(entry.second);
        for (cmsHPROFILE profile : profiles)
            if (profile)
                cmsCloseProfile(profile);
    }

    // The module's transform for a pair of formats, made on first use; null
    // when the formats do not fit the ends (remembered as well).
    cmsHTRANSFORM get(cmsUInt32Number input, cmsUInt32Number output, kVR_ColorTransformUse use)
    {
        const auto key = std::make_tuple(input, output, int(use));
        // The lock covers both the lookup and the creation, so two threads asking for the same key
        // build one transform.
        std::lock_guard<std::mutex> lock(mutex);
        const auto found = cache.find(key);
        if (found != cache.end())
            return found->second;
        const cmsUInt32Number count = cmsUInt32Number(profiles.size());
        // Black-point compensation is off for every profile. cmsSetAdaptationState with a negative
        // value returns the current global state without changing it, and every profile gets that
        // value.
        std::vector<cmsBool> bpc(count, kFalse);
        std::vector<cmsFloat64Number> adaptation(count, cmsSetAdaptationState(-1));
        // A transform may be shared by the threads of a rendering.
        const cmsUInt32Number flags = kVR_Color_transformFlags(ends, use, true) | linkFlags;
        std::vector<cmsHPROFILE> chain(profiles);
        std::vector<cmsUInt32Number> chainIntents(intents);
        // Uses the first profile's context; a null result is cached like any other.
        cmsHTRANSFORM transform = cmsCreateExtendedTransform(
            cmsGetProfileContextID(profiles.front()), count, chain.data(), bpc.data(),
            chainIntents.data(), adaptation.data(), nullptr, 0, input, output, flags);
        cache.emplace(key, transform);
        return transform;
    }
};

HPROFILE OpenColorProfileW(const PROFILE *profile, DWORD desiredAccess, DWORD, DWORD creationMode)
{
    // Only OPEN_EXISTING is accepted and the share mode is ignored, so no new profile can be
    // created here.
    if (creationMode != OPEN_EXISTING)
        return nullptr;
    if (desiredAccess != PROFILE_READ && desiredAccess != PROFILE_READWRITE)
        return nullptr;
    // readDescriptor copies the bytes, so the descriptor's memory may change or be freed once this
    // returns.
    return parseProfile(readDescriptor(profile), desiredAccess);
}

BOOL CloseColorProfile(HPROFILE profile)
{
    if (!profile)
        return kFalse;
    delete profile;
    return kTrue;
}

BOOL GetColorProfileHeader(HPROFILE profile, PROFILEHEADER *header)
{
    if (!profile || !header || profile->header.size() < int(kHeaderSize))
        return kFalse;
    const char *h = profile->header.constData();
    // A changed profile's size is found by serializing it, since the stored value no longer holds.
    // Every other field comes from the header as read, at its ICC offset.
    header->phSize = profile->changed ? DWORD(profile->serialize().size()) : kVR_Wcs_be32(h);
    header->phCMMType = kVR_Wcs_be32(h + 4);
    header->phVersion = kVR_Wcs_be32(h + 8);
    header->phClass = kVR_Wcs_be32(h + 12);
    header->phDataColorSpace = kVR_Wcs_be32(h + 16);
    header->phConnectionSpace = kVR_Wcs_be32(h + 20);
    header->phSignature = kVR_Wcs_be32(h + 36);
    header->phPlatform = kVR_Wcs_be32(h + 40);
    header->phProfileFlags = kVR_Wcs_be32(h + 44);
    header->phManufacturer = kVR_Wcs_be32(h + 48);
    header->phModel = kVR_Wcs_be32(h + 52);
    header->phRenderingIntent = kVR_Wcs_be32(h + 64);
    header->phCreator = kVR_Wcs_be32(h + 80);
    return kTrue;
}

BOOL GetColorProfileElement(HPROFILE profile, DWORD tag, DWORD offset, DWORD *size, void *buffer,
                            BOOL *reference)
{
    // Always reported false, because elements are copied out.
    if (reference)
        *reference = kFalse;
    if (!profile || !size)
        return kFalse;
    const int index = profile->find(tag);
    if (index < 0)
        return kFalse;
    const QByteArray &element = profile->element(index);
    const DWORD elementSize = DWORD(element.size());
    // A null buffer only reports the size and returns false, which size-querying callers ignore.
    if (!buffer) {
        *size = elementSize;
        return kFalse;
    }
    if (offset > elementSize)
        return kFalse;
    // The copy is clipped to what lies after offset: a 20-byte element at offset 8 with *size 100
    // copies and reports 12.
    const DWORD count = std::min(*size, elementSize - offset);
    std::copy(element.constData() + offset, element.constData() + offset + count,
              static_cast<char *>(buffer));
    *size = count;
    return kTrue;
}

BOOL IsColorProfileTagPresent(HPROFILE profile, DWORD tag, BOOL *present)
{
    if (!profile || !present)
        return kFalse;
    *present = profile->find(tag) >= 0 ? kTrue : kFalse;
    return kTrue;
}

BOOL SetColorProfileElementSize(HPROFILE profile, DWORD tag, DWORD size)
{
    // Refused for read-only handles and for sizes above the largest profile file.
    if (!profile || profile->access != PROFILE_READWRITE ||
        size > DWORD(kVR_Color_maxProfileFileSize))
        return kFalse;
    int index = profile->find(tag);
    // A missing tag is appended with an empty element, so this call also creates tags.
    if (index < 0) {
        TagEntry entry;
        entry.signature = tag;
        profile->tags.push_back(entry);
        index = int(profile->tags.size()) - 1;
    }
    // Unsharing first keeps the resize from changing entries that shared this element.
    profile->unshare(index);
    profile->tags[std::size_t(index)].element.resize(int(size));
    profile->changed = true;
    return kTrue;
}

BOOL SetColorProfileElement(HPROFILE profile, DWORD tag, DWORD offset, DWORD *size,
                            const void *buffer)
{
    if (!profile || !size || !buffer || profile->access != PROFILE_READWRITE)
        return kFalse;
    const int index = profile->find(tag);
    if (index < 0)
        return kFalse;
    // Unsharing before writing leaves other entries that pointed at the same bytes unchanged.
    profile->unshare(index);
    QByteArray &element = profile->tags[std::size_t(index)].element;
    // The write must fit inside the element as it is; growing an element takes
    // SetColorProfileElementSize first. With a 20-byte element and offset 8, size 12 fits and size
    // 13 is refused.
    if (!kVR_Wcs_inside(offset, *size, std::uint64_t(element.size())))
        return kFalse;
    const char *bytes = static_cast<const char *>(buffer);
    std::copy(bytes, bytes + *size, element.data() + offset);
    profile->changed = true;
    return kTrue;
}

HTRANSFORM CreateMultiProfileTransform(const HPROFILE *profiles, DWORD count, const DWORD *intents,
                                       DWORD intentCount, DWORD, DWORD)
{
    // The log handler is installed before any lcms2 call that could report an error.
    kVR_Color_installLcmsLogHandler();
    // Takes 2 to 255 profiles and at least one intent; the two flag arguments are ignored.
    if (!profiles || count < 2 || count > 255 || !intents || intentCount == 0)
        return nullptr;
    auto *transform = new TransformObject;
    for (DWORD i = 0; i < count; ++i) {
        if (!profiles[i]) {
            delete transform;
            return nullptr;
        }
        // Each handle is serialized, so element writes made through it reach lcms2.
        const QByteArray bytes = profiles[i]->serialize();
        cmsHPROFILE module = cmsOpenProfileFromMem(bytes.constData(), cmsUInt32Number(bytes.size()));
        // The hub's table is the identity; the module's own XYZ identity does
        // the same without evaluating a table point by point.
        if (module && isBuiltinXyzHub(bytes)) {
            // The identity is given the hub's version number.
            cmsHPROFILE identity = cmsCreateXYZProfileTHR(cmsGetProfileContextID(module));
            if (identity) {
                cmsSetProfileVersion(identity, cmsGetProfileVersion(module));
                cmsCloseProfile(module);
                module = identity;
            }
        }
        // The module is pushed before the null check, so the destructor closes every module opened
        // so far.
        transform->profiles.push_back(module);
        if (!module) {
            delete transform;
            return nullptr;
        }
        // Missing intents repeat the last one: intents {1} with three profiles gives 1, 1, 1.
        // Values above 3 become 0.
        const DWORD intent = intents[std::min(i, intentCount - 1)];
        transform->intents.push_back(intent <= 3 ? cmsUInt32Number(intent) : 0);
    }
    // Intent 4's black-point scaling is a chain of three whose middle is an
    // abstract profile from XYZ to XYZ, linked relative colorimetrically
    // (kVR_Color_createBlackScalingWorld); any other chain of three, through
    // an L*a*b* profile say, gets the transform policy of its ends. Chains of
    // four or more (a press proofed on another) are taken like the scaling:
    // from a press, the optimiser's table over such a chain strays up to 1.4
    // CIEDE2000 from the complete pipeline.
    const cmsHPROFILE middle = count == 3 ? transform->profiles[1] : nullptr;
    const bool completePipeline =
        count > 3 ||
        (middle && cmsGetDeviceClass(middle) == cmsSigAbstractClass &&
         cmsGetColorSpace(middle) == cmsSigXYZData && cmsGetPCS(middle) == cmsSigXYZData &&
         std::all_of(transform->intents.begin(), transform->intents.end(),
                     [](cmsUInt32Number i) { return i == INTENT_RELATIVE_COLORIMETRIC; }));
    // Absolute colorimetric between two profiles takes the media whites as
    // the main program's worlds do (kVR_ColorLinkProfiles.h).
    if (count == 2 && transform->intents[0] == INTENT_ABSOLUTE_COLORIMETRIC &&
        transform->intents[1] == INTENT_ABSOLUTE_COLORIMETRIC) {
        cmsHPROFILE scaling = nullptr;
        // kVR_Color_absoluteIntentLink picks the intent used for every link. It may return a
        // scaling profile to place between the two and may add link flags, and a negative result
        // fails the whole call.
        const int link = kVR_Color_absoluteIntentLink(
            transform->profiles[0], transform->profiles[1], &scaling, &transform->linkFlags);
        if (link < 0) {
            delete transform;
            return nullptr;
        }
        transform->intents.assign(scaling ? 3 : 2, cmsUInt32Number(link));
        // The scaling profile becomes part of the chain, so the destructor closes it.
        if (scaling)
            transform->profiles.insert(transform->profiles.begin() + 1, scaling);
    }
    // The ends are taken after any insertion, from the colour spaces of the first and last
    // profiles.
    transform->ends = kVR_Color_transformLinkOf(cmsGetColorSpace(transform->profiles.front()),
                                                cmsGetColorSpace(transform->profiles.back()),
                                                completePipeline);
    // A pair the module cannot link gives no transform at all.
    if (!transform->get(ownFormat(transform->profiles.front()),
                        ownFormat(transform->profiles.back()), kVR_ColorTransformUse::List)) {
        delete transform;
        return nullptr;
    }
    return transform;
}

BOOL DeleteColorTransform(HTRANSFORM transform)
{
    if (!transform)
        return kFalse;
    delete transform;
    return kTrue;
}

namespace {

// The module's 16-bit (8-bit for n channels) format of a record type.
cmsUInt32Number recordFormat(COLORTYPE type, int &channels)
{
    // Records of up to four channels use 16-bit formats; 5 to 8 channels use one byte per channel
    // in lcms2's n-channel spaces.
    switch (type) {
    case COLOR_GRAY:
        channels = 1;
        return TYPE_GRAY_16;
    case COLOR_RGB:
        channels = 3;
        return TYPE_RGB_16;
    case COLOR_XYZ:
        channels = 3;
        return TYPE_XYZ_16;
    case COLOR_Lab:
        channels = 3;
        return TYPE_Lab_16;
    case COLOR_CMYK:
        channels = 4;
        return TYPE_CMYK_16;
    case COLOR_5_CHANNEL:
    case COLOR_6_CHANNEL:
    case COLOR_7_CHANNEL:
    case COLOR_8_CHANNEL:
        // The count follows from the type's distance to COLOR_5_CHANNEL, so COLOR_7_CHANNEL gives
        // 7.
        channels = int(type) - int(COLOR_5_CHANNEL) + 5;
        return COLORSPACE_SH(PT_MCH5 + cmsUInt32Number(channels - 5)) |
               CHANNELS_SH(cmsUInt32Number(channels)) | BYTES_SH(1);
    }
    // Any other type gives 0, which translate treats as unsupported.
    channels = 0;
    return 0;
}

BOOL translate(HTRANSFORM transform, const COLOR *input, DWORD count, COLORTYPE inputType,
               COLOR *output, COLORTYPE outputType, kVR_ColorTransformUse use)
{
    if (!transform || !input || !output)
        return kFalse;
    int inChannels = 0, outChannels = 0;
    const cmsUInt32Number inFormat = recordFormat(inputType, inChannels);
    const cmsUInt32Number outFormat = recordFormat(outputType, outChannels);
    // Formats and transform are checked before the count, so an unsupported pair fails even for
    // zero records.
    if (!inFormat || !outFormat)
        return kFalse;
    cmsHTRANSFORM module = transform->get(inFormat, outFormat, use);
    if (!module)
        return kFalse;
    if (count == 0)
        return kTrue;
    const bool inBytes = T_BYTES(inFormat) == 1;
    const bool outBytes = T_BYTES(outFormat) == 1;
    // The buffers hold 16-bit words. For 8-bit formats the bytes are packed from the start, and
    // the word-sized buffer has room for them.
    std::vector<std::uint16_t> in(std::size_t(count) * std::size_t(inChannels));
    std::vector<std::uint16_t> out(std::size_t(count) * std::size_t(outChannels));
    auto *inBytePtr = reinterpret_cast<unsigned char *>(in.data());
    for (DWORD i = 0; i < count; ++i) {
        const COLOR &c = input[i];
        const std::size_t base = std::size_t(i) * std::size_t(inChannels);
        if (inBytes) {
            for (int k = 0; k < inChannels; ++k)
                inBytePtr[base + std::size_t(k)] = c.hifi.channel[k];
            continue;
        }
        // 16-bit records take their channels from the first inChannels of cyan, magenta, yellow
        // and black, in that order.
        const WORD words[4] = {c.cmyk.cyan, c.cmyk.magenta, c.cmyk.yellow, c.cmyk.black};
        for (int k = 0; k < inChannels; ++k)
            in[base + std::size_t(k)] = words[k];
    }
    cmsDoTransform(module, in.data(), out.data(), count);
    const auto *outBytePtr = reinterpret_cast<const unsigned char *>(out.data());
    for (DWORD i = 0; i < count; ++i) {
        COLOR &c = output[i];
        // Each output record is zeroed first, so fields beyond the output's channels read 0.
        c = COLOR();
        const std::size_t base = std::size_t(i) * std::size_t(outChannels);
        if (outBytes) {
            for (int k = 0; k < outChannels; ++k)
                c.hifi.channel[k] = outBytePtr[base + std::size_t(k)];
            continue;
        }
        WORD *words[4] = {&c.cmyk.cyan, &c.cmyk.magenta, &c.cmyk.yellow, &c.cmyk.black};
        for (int k = 0; k < outChannels; ++k)
            *words[k] = out[base + std::size_t(k)];
    }
    return kTrue;
}

cmsUInt32Number bitmapFormat(BMFORMAT format)
{
    switch (format) {
    // The formats follow the bitmap's byte order: RGB triplets map to BGR, and CMYK quads map to
    // KYMC.
    case BM_RGBTRIPLETS:
        return TYPE_BGR_8;
    case BM_16b_RGB:
        return TYPE_BGR_16;
    case BM_CMYKQUADS:
        return TYPE_KYMC_8;
    case BM_LabTRIPLETS:
        return TYPE_Lab_8;
    case BM_GRAY:
        return TYPE_GRAY_8;
    case BM_16b_XYZ:
        return TYPE_XYZ_16;
    case BM_16b_Lab:
        return TYPE_Lab_16;
    case BM_16b_GRAY:
        return TYPE_GRAY_16;
    case BM_5CHANNEL:
    case BM_6CHANNEL:
    case BM_7CHANNEL:
    case BM_8CHANNEL: {
        const cmsUInt32Number n = cmsUInt32Number(format) - BM_5CHANNEL + 5;
        return COLORSPACE_SH(PT_MCH5 + n - 5) | CHANNELS_SH(n) | BYTES_SH(1);
    }
    // 8-bit XYZ triplets have no format here and return 0, like unknown values.
    case BM_XYZTRIPLETS:
        break;
    }
    return 0;
}

} // namespace

BOOL TranslateColors(HTRANSFORM transform, const COLOR *input, DWORD count, COLORTYPE inputType,
                     COLOR *output, COLORTYPE outputType)
{
    // This and TranslateColorsOfImage differ only in the use passed, which selects its own cached
    // transform and flags.
    return translate(transform, input, count, inputType, output, outputType,
                     kVR_ColorTransformUse::List);
}

BOOL TranslateColorsOfImage(HTRANSFORM transform, const COLOR *input, DWORD count,
                            COLORTYPE inputType, COLOR *output, COLORTYPE outputType)
{
    return translate(transform, input, count, inputType, output, outputType,
                     kVR_ColorTransformUse::Image);
}

BOOL TranslateBitmapBits(HTRANSFORM transform, const void *source, BMFORMAT sourceFormat,
                         DWORD width, DWORD height, DWORD sourceStride, void *destination,
                         BMFORMAT destinationFormat, DWORD destinationStride, void *callback,
                         std::uintptr_t)
{
    // Any non-null callback fails the call, and the final argument is ignored.
    if (!transform || !source || !destination || callback)
        return kFalse;
    const cmsUInt32Number inFormat = bitmapFormat(sourceFormat);
    const cmsUInt32Number outFormat = bitmapFormat(destinationFormat);
    if (!inFormat || !outFormat)
        return kFalse;
    cmsHTRANSFORM module = transform->get(inFormat, outFormat, kVR_ColorTransformUse::Image);
    if (!module)
        return kFalse;
    // Formats and transform are checked first, so an empty image still reports an unsupported
    // pair.
    if (width == 0 || height == 0)
        return kTrue;
    const std::uint64_t inPixel = std::uint64_t(T_CHANNELS(inFormat)) * T_BYTES(inFormat);
    const std::uint64_t outPixel = std::uint64_t(T_CHANNELS(outFormat)) * T_BYTES(outFormat);
    // A zero stride means rows packed without gaps.
    const std::uint64_t inRow = sourceStride ? sourceStride : inPixel * width;
    const std::uint64_t outRow = destinationStride ? destinationStride : outPixel * width;
    // Width 10 of RGB triplets needs 30-byte rows, so a stride of 32 is accepted and one of 28 is
    // refused.
    if (inRow < inPixel * width || outRow < outPixel * width)
        return kFalse;
    const auto *in = static_cast<const unsigned char *>(source);
    auto *out = static_cast<unsigned char *>(destination);
    for (DWORD y = 0; y < height; ++y)
        cmsDoTransform(module, in + inRow * y, out + outRow * y, width);
    return kTrue;
}

} // namespace kVR_Wcs
