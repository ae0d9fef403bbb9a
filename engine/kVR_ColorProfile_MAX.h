#ifndef KVR_COLORPROFILE_MAX_H
#define KVR_COLORPROFILE_MAX_H

#include "kVR_ColorProfile.h"

#include <lcms2.h>

#include <memory>

// An ICC profile parsed by the colour-management module. It is made from
// profile bytes or from a file path; the file is read whole and closed at
// once. A valid profile keeps the bytes it was parsed from (and its path when
// it came from a file) and always has a parsed profile: whatever fails to
// parse (malformed bytes, unreadable files, files above 64 MiB) leaves an
// invalid, empty object. The object is one version of the profile
// throughout: its description, data(), copies and saveAs all come from the
// same bytes, whatever happens to the file afterwards.
class kVR_ColorProfile_MAX : public kVR_ColorProfile
{
public:
    // Keeps the bytes (their buffer shared, copy on write; bytes that only
    // point at the caller's memory are copied); empty bytes give an invalid
    // profile.
    explicit kVR_ColorProfile_MAX(const QByteArray &bytes);
    // Reads the file once (through kVR_ColorProfileCache.h: one whole version
    // of it, shared with the cache) and keeps its bytes and the path.
    explicit kVR_ColorProfile_MAX(const QString &path);
    // A new parse of a valid kVR_ColorProfile_MAX's bytes (the same buffer),
    // keeping its path; invalid for any other profile. Changes made with
    // setXyzTag to the other profile are not copied.
    explicit kVR_ColorProfile_MAX(const kVR_ColorProfileIF &other);
    kVR_ColorProfile_MAX(const kVR_ColorProfile_MAX &other);
    kVR_ColorProfile_MAX &operator=(const kVR_ColorProfile_MAX &) = delete;
    ~kVR_ColorProfile_MAX() override;

    bool isValid() const override;
    std::uint32_t colorSpace() const override;
    std::uint32_t pcs() const override;
    std::uint32_t deviceClass() const override;
    // The 'desc' text: ASCII of a text description, the exact en-US record of
    // a multi-localised text, or a plain text tag; empty otherwise.
    QString description() const override;
    QByteArray data() const override;
    QString filePath() const override;

    // The first XYZ number of the tag named by the normalised signature; false
    // when the signature is not a known tag, the tag is absent or not of type
    // 'XYZ '. Error codes are not written.
    bool xyzTag(std::uint32_t tag, double *xyz, int *error) const override;
    // Stores the values, rounded to s15Fixed16, as the tag's first XYZ number,
    // in the parsed profile only: data(), the file, saveAs and copies keep the
    // old numbers; colour transforms built from this object afterwards see the
    // new ones. Same lookup and failures as xyzTag.
    bool setXyzTag(std::uint32_t tag, const double *xyz, int *error) override;

    bool swap(kVR_ColorProfile &other) override;

    // The parsed profile, owned by this object; null when not parsed. For the
    // colour-world code, which builds transforms from it.
    cmsHPROFILE iccProfile() const;

private:
    struct ProfileCloser
    {
        void operator()(void *profile) const;
    };
    typedef std::unique_ptr<void, ProfileCloser> ProfileHandle;

    // Parses bytes already kept (shared as they are) and keeps the path.
    kVR_ColorProfile_MAX(const QByteArray &kept, const QString &path);

    static ProfileHandle parse(const QByteArray &bytes);
    QByteArray rawTagBytes(std::uint32_t tag) const;
    void copyFrom(const kVR_ColorProfileIF &other);

    QByteArray m_data;
    QString m_path;
    ProfileHandle m_iccProfile;
};

#endif
