#ifndef KVR_COLORPROFILE_MAX_H
#define KVR_COLORPROFILE_MAX_H

#include "kVR_ColorProfile.h"

#include <lcms2.h>

#include <memory>

// An ICC profile parsed by the colour-management module. It is made from
// profile bytes or from a file path; the file is read whole and closed at
// once. The profile is valid exactly when it keeps its bytes or its path,
// and a valid profile always has a parsed profile: whatever fails to parse
// (malformed bytes, unreadable files, files above 64 MiB) leaves an invalid,
// empty object.
class kVR_ColorProfile_MAX : public kVR_ColorProfile
{
public:
    // A deep copy of the bytes is kept; empty bytes give an invalid profile.
    explicit kVR_ColorProfile_MAX(const QByteArray &bytes);
    // Keeps the path; data() takes the file's bytes again on every call
    // (through kVR_ColorProfileCache.h: an unchanged file is not read again).
    explicit kVR_ColorProfile_MAX(const QString &path);
    // A new parse of a valid kVR_ColorProfile_MAX's bytes, else of its file;
    // invalid for any other profile. Changes made with setXyzTag to the other
    // profile are not copied.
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

    static ProfileHandle parse(const QByteArray &bytes);
    QByteArray rawTagBytes(std::uint32_t tag) const;
    void copyFrom(const kVR_ColorProfileIF &other);

    QByteArray m_data;
    QString m_path;
    ProfileHandle m_iccProfile;
};

#endif
