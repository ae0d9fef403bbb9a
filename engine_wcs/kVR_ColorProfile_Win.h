#ifndef KVR_COLORPROFILE_WIN_H
#define KVR_COLORPROFILE_WIN_H

#include "kVR_ColorWcsLayer.h"

#include "engine/kVR_ColorProfile.h"

// An ICC profile of the second program, opened through the colour-system
// layer (kVR_ColorWcsLayer.h) from bytes or from a file. Access is read-only
// while the engine's read-only flag (kVR_Color_setReadOnly) is above 0, so
// the tag writers fail then; otherwise their changes stay in the open handle
// (data() keeps returning the bytes as they were). A profile from a file
// keeps the bytes it was opened from: its handle, data(), copies and saveAs
// are one version of the file whatever happens to the file afterwards.
//
// Header values pass the second program's signature maps
// (kVR_Color_wcsColorSpace, kVR_Color_wcsDeviceClass). Tag readers never
// read outside an element and answer false or empty for missing, short or
// mistyped ones.
class kVR_ColorProfile_Win : public kVR_ColorProfile
{
public:
    // Keeps the bytes (their buffer shared, copy on write; bytes that only
    // point at the caller's memory are copied); empty bytes give no handle.
    explicit kVR_ColorProfile_Win(const QByteArray &bytes);
    // Reads the file whole once (kVR_ColorProfileCache.h) and opens its
    // bytes; the path is kept with "/".
    explicit kVR_ColorProfile_Win(const QString &path);
    // Opens the source's bytes again (the same buffer) and keeps its path when
    // it is a valid profile of this class; otherwise an empty, invalid
    // profile.
    explicit kVR_ColorProfile_Win(const kVR_ColorProfileIF *other);
    ~kVR_ColorProfile_Win() override;

    bool isValid() const override;
    std::uint32_t colorSpace() const override;
    std::uint32_t pcs() const override;
    std::uint32_t deviceClass() const override;
    // The 'desc' text: the ASCII part of a text description, or the first
    // record of a multi-localised text (whatever its language).
    QString description() const override;
    QByteArray data() const override;
    QString filePath() const override;

    bool matrixTag(std::uint32_t tag, double *matrix) const override;
    bool textTag(std::uint32_t tag, QString &text) const override;
    bool xyzTag(std::uint32_t tag, double *xyz, int *error) const override;
    // Values are stored as s15Fixed16, clamped to its range.
    bool setXyzTag(std::uint32_t tag, const double *xyz, int *error) override;
    bool rawTag(std::uint32_t tag, std::uint32_t &size, char *buffer, int *error) const override;
    bool setRawTag(std::uint32_t tag, std::uint32_t &size, const char *bytes,
                   int *error) override;

    bool swap(kVR_ColorProfile &other) override;

    // The open handle (null when not open), for the colour world.
    kVR_Wcs::HPROFILE profileHandle() const { return m_handle; }

private:
    void open(kVR_Wcs::DWORD shareMode);
    void openBytes(const QByteArray &kept, const QString &path);
    void clearDescriptor();
    QByteArray element(std::uint32_t tag, std::uint32_t limit) const;
    std::uint32_t headerField(int which) const;

    QByteArray m_data;
    QString m_path;
    kVR_Wcs::PROFILE m_descriptor{0, nullptr, 0};
    kVR_Wcs::HPROFILE m_handle = nullptr;
};

// The second program's signature maps: the listed signatures pass unchanged,
// every other value becomes 0x20202020. Colour spaces: '3CLR'..'8CLR', 'CMY ',
// 'CMYK', 'GRAY', 'HLS ', 'HSV ', 'Lab ', 'Luv ', 'RGB ', 'XYZ ', 'YCbr',
// 'Yxy '; classes: 'abst', 'link', 'mntr', 'nmcl', 'prtr', 'scnr', 'spac'.
std::uint32_t kVR_Color_wcsColorSpace(std::uint32_t signature);
std::uint32_t kVR_Color_wcsDeviceClass(std::uint32_t signature);

#endif
