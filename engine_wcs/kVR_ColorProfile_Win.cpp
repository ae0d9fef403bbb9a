/*
 * Wraps a profile's bytes in a handle of the colour-system layer and answers the engine's profile
 * queries through that handle's header and element calls. Every constructor ends in openBytes,
 * which keeps the bytes in m_data, points a memory descriptor at them and opens the handle. When
 * the open is refused, data, descriptor and handle are all left empty, so isValid is false.
 * Readers fetch an element through element(), bounded by a limit, and check its type signature and
 * length before decoding its big-endian fields. Writers go through the handle only, so m_data
 * keeps the bytes as they were opened.
 */
#include "kVR_ColorProfile_Win.h"

#include "kVR_ColorWcsBytes.h"

#include "engine/kVR_ColorBackendEntryPoints.h"
#include "engine/kVR_ColorIccBytes.h"
#include "engine/kVR_ColorProfileCache.h"
#include "engine/kVR_ColorProfileFile.h"
#include "engine/kVR_ColorSignatures.h"

#include <QDir>

#include <algorithm>
#include <cstring>

using namespace kVR_Wcs;

namespace {

// The type signatures that the readers and writers compare against the first four bytes of an
// element.
constexpr std::uint32_t sigDesc = kVR_Color_sig('d', 'e', 's', 'c');
constexpr std::uint32_t sigMluc = kVR_Color_sig('m', 'l', 'u', 'c');
constexpr std::uint32_t sigText = kVR_Color_sig('t', 'e', 'x', 't');
constexpr std::uint32_t sigSf32 = kVR_Color_sig('s', 'f', '3', '2');

// A bigger element than any profile file may hold is never asked for.
constexpr std::uint32_t wholeElement = std::uint32_t(kVR_Color_maxProfileFileSize);

// Read-only while the engine's flag is positive; the layer then refuses every element write on a
// handle opened with this mode.
DWORD accessMode()
{
    return kVR_Color_readOnly() > 0 ? PROFILE_READ : PROFILE_READWRITE;
}

// The 32-bit big-endian value is taken as signed and divided by 65536, so 0x00018000 gives 1.5 and
// 0xFFFF0000 gives -1.0.
double s15Fixed16(const char *p)
{
    return double(std::int32_t(kVR_Wcs_be32(p))) / 65536.0;
}

// Latin-1 text from `from` up to the first zero byte, at most `length` bytes.
QString latin1Until0(const QByteArray &bytes, int from, int length)
{
    const char *start = bytes.constData() + from;
    // memchr is bounded by length, so a missing zero byte never reads past the range: "sRGB\0xx"
    // with length 7 gives "sRGB", and "abc" with length 3 gives "abc".
    const char *end = static_cast<const char *>(std::memchr(start, 0, std::size_t(length)));
    return QString::fromLatin1(start, end ? int(end - start) : length);
}

// Selectors for headerField; pcsField is reached through its default branch.
enum HeaderField { deviceClassField, colorSpaceField, pcsField };

} // namespace

// A linear search of the seventeen listed spaces returns the signature unchanged on a match, else
// kVR_Color_noSignature.
std::uint32_t kVR_Color_wcsColorSpace(std::uint32_t signature)
{
    static const std::uint32_t known[] = {
        kVR_Color_sig('3', 'C', 'L', 'R'), kVR_Color_sig('4', 'C', 'L', 'R'),
        kVR_Color_sig('5', 'C', 'L', 'R'), kVR_Color_sig('6', 'C', 'L', 'R'),
        kVR_Color_sig('7', 'C', 'L', 'R'), kVR_Color_sig('8', 'C', 'L', 'R'),
        kVR_Color_sigCmy,                  kVR_Color_sigCmyk,
        kVR_Color_sigGray,                 kVR_Color_sig('H', 'L', 'S', ' '),
        kVR_Color_sig('H', 'S', 'V', ' '), kVR_Color_sigLab,
        kVR_Color_sig('L', 'u', 'v', ' '), kVR_Color_sigRgb,
        kVR_Color_sigXyz,                  kVR_Color_sig('Y', 'C', 'b', 'r'),
        kVR_Color_sig('Y', 'x', 'y', ' '),
    };
    return std::find(std::begin(known), std::end(known), signature) != std::end(known)
               ? signature
               : kVR_Color_noSignature;
}

// Uses the same pattern as the colour spaces, over the seven device classes.
std::uint32_t kVR_Color_wcsDeviceClass(std::uint32_t signature)
{
    static const std::uint32_t known[] = {
        kVR_Color_sigAbstractClass, kVR_Color_sigLinkClass,   kVR_Color_sigDisplayClass,
        kVR_Color_sigNamedColorClass, kVR_Color_sigOutputClass, kVR_Color_sigInputClass,
        kVR_Color_sigColorSpaceClass,
    };
    return std::find(std::begin(known), std::end(known), signature) != std::end(known)
               ? signature
               : kVR_Color_noSignature;
}

kVR_ColorProfile_Win::kVR_ColorProfile_Win(const QByteArray &bytes)
{
    // The path stays empty, so filePath() of a profile built from bytes is empty.
    openBytes(kVR_Color_keptProfileBytes(bytes), QString());
}

kVR_ColorProfile_Win::kVR_ColorProfile_Win(const QString &path)
{
    // The file is read here, once (one whole version of it, shared with the
    // profile cache), and the handle is opened from those bytes: data(),
    // copies and the handle are the same version whatever happens to the
    // file afterwards.
    QByteArray bytes;
    // An empty path or a failed read leaves every member at its default: no handle, no data and no
    // path.
    if (path.isEmpty() || !kVR_Color_readCachedProfileFile(path, bytes))
        return;
    openBytes(bytes, QDir::fromNativeSeparators(path));
}

kVR_ColorProfile_Win::kVR_ColorProfile_Win(const kVR_ColorProfileIF *other)
{
    const auto *source = dynamic_cast<const kVR_ColorProfile_Win *>(other);
    if (!source || !source->isValid())
        return;
    // The source's bytes (the same buffer), not its file again.
    openBytes(source->m_data, source->m_path);
}

void kVR_ColorProfile_Win::openBytes(const QByteArray &kept, const QString &path)
{
    // Empty bytes return before anything is set, and the descriptor stays zeroed.
    if (kept.isEmpty())
        return;
    // m_data is assigned before the descriptor takes its pointer, so the pointer refers to the
    // buffer this object keeps, not to the caller's.
    m_data = kept;
    // The layer only reads the descriptor's memory (the handle takes its own
    // copy), so the shared buffer is handed over as it is.
    m_descriptor.dwType = PROFILE_MEMBUFFER;
    m_descriptor.pProfileData = const_cast<char *>(m_data.constData());
    m_descriptor.cbDataSize = DWORD(m_data.size());
    // On a refused open, open() clears the descriptor itself; clearing m_data here as well keeps
    // data() empty for an invalid profile, and m_path is set only after success.
    open(0);
    if (!m_handle) {
        m_data.clear();
        return;
    }
    m_path = path;
}

kVR_ColorProfile_Win::~kVR_ColorProfile_Win()
{
    // Only a non-null handle is closed; the descriptor is reset afterwards.
    if (m_handle)
        CloseColorProfile(m_handle);
    clearDescriptor();
}

void kVR_ColorProfile_Win::open(DWORD shareMode)
{
    // The share mode is passed through; the layer ignores it and accepts only OPEN_EXISTING.
    m_handle = OpenColorProfileW(&m_descriptor, accessMode(), shareMode, OPEN_EXISTING);
    if (!m_handle)
        clearDescriptor();
}

void kVR_ColorProfile_Win::clearDescriptor()
{
    // A filename descriptor owns a char16_t array, which is freed here. A memory descriptor points
    // into m_data, which QByteArray frees, so only its pointer is dropped.
    if (m_descriptor.dwType == PROFILE_FILENAME)
        delete[] static_cast<char16_t *>(m_descriptor.pProfileData);
    m_descriptor = PROFILE{0, nullptr, 0};
}

bool kVR_ColorProfile_Win::isValid() const
{
    // Validity needs an open handle and a non-empty memory descriptor; openBytes is where both are
    // set.
    return m_handle && m_descriptor.dwType == PROFILE_MEMBUFFER && m_descriptor.pProfileData &&
           m_descriptor.cbDataSize > 0;
}

std::uint32_t kVR_ColorProfile_Win::headerField(int which) const
{
    PROFILEHEADER header;
    // A missing handle or an unreadable header gives kVR_Color_noSignature, the same value an
    // unknown signature maps to.
    if (!m_handle || !GetColorProfileHeader(m_handle, &header))
        return kVR_Color_noSignature;
    switch (which) {
    case deviceClassField:
        return kVR_Color_wcsDeviceClass(header.phClass);
    case colorSpaceField:
        return kVR_Color_wcsColorSpace(header.phDataColorSpace);
    default:
        return kVR_Color_wcsColorSpace(header.phConnectionSpace);
    }
}

std::uint32_t kVR_ColorProfile_Win::colorSpace() const
{
    return headerField(colorSpaceField);
}

std::uint32_t kVR_ColorProfile_Win::pcs() const
{
    return headerField(pcsField);
}

std::uint32_t kVR_ColorProfile_Win::deviceClass() const
{
    return headerField(deviceClassField);
}

// Up to `limit` bytes of the element, empty when it is missing.
QByteArray kVR_ColorProfile_Win::element(std::uint32_t tag, std::uint32_t limit) const
{
    if (!m_handle)
        return QByteArray();
    DWORD size = 0;
    // With a null buffer, this call only reports the element's size, and the layer returns false,
    // so the result is ignored. A missing tag leaves size at 0 and gives empty bytes.
    GetColorProfileElement(m_handle, tag, 0, &size, nullptr, nullptr);
    // Capping at limit fetches only a prefix: matrixTag asks for 44 bytes of a longer element and
    // gets its first 44.
    size = std::min(size, limit);
    if (size == 0)
        return QByteArray();
    QByteArray bytes(int(size), '\0');
    if (!GetColorProfileElement(m_handle, tag, 0, &size, bytes.data(), nullptr))
        return QByteArray();
    // The second call reports how many bytes it copied, and the array is trimmed to that.
    bytes.truncate(int(size));
    return bytes;
}

QString kVR_ColorProfile_Win::description() const
{
    const QByteArray e = element(sigDesc, wholeElement);
    if (e.size() < 12)
        return QString();
    const std::uint64_t size = std::uint64_t(e.size());
    const std::uint32_t type = kVR_Wcs_be32(e.constData());
    if (type == sigDesc) {
        // A 'desc' element holds its ASCII count at bytes 8..11 and the text from byte 12.
        // latin1Until0 stops at the first zero inside those n bytes: n = 5 over "sRGB\0" gives
        // "sRGB".
        const std::uint32_t n = kVR_Wcs_be32(e.constData() + 8);
        if (n == 0 || !kVR_Wcs_inside(12, n, size))
            return QString();
        return latin1Until0(e, 12, int(n));
    }
    if (type == sigMluc) {
        // The first record's length and offset lie at bytes 20..27.
        if (size < 28 || kVR_Wcs_be32(e.constData() + 8) == 0)
            return QString();
        const std::uint32_t length = kVR_Wcs_be32(e.constData() + 20);
        const std::uint32_t offset = kVR_Wcs_be32(e.constData() + 24);
        // The offset is measured from the element's start. For example, length 8 at offset 28 in a
        // 36-byte element is inside, while offset 30 is not.
        if (!kVR_Wcs_inside(offset, length, size))
            return QString();
        QString text;
        text.reserve(int(length / 2));
        // Each UTF-16BE code unit becomes one QChar, and an odd final byte is dropped, so length 7
        // gives three characters.
        for (std::uint32_t i = 0; i + 1 < length; i += 2)
            text.append(QChar(kVR_Wcs_be16(e.constData() + offset + i)));
        return text;
    }
    return QString();
}

QByteArray kVR_ColorProfile_Win::data() const
{
    return m_data;
}

QString kVR_ColorProfile_Win::filePath() const
{
    return m_path;
}

bool kVR_ColorProfile_Win::matrixTag(std::uint32_t tag, double *matrix) const
{
    // The element is 44 bytes: an 8-byte type header, then nine s15Fixed16 values at 8..43, copied
    // in stored order.
    const QByteArray e = element(tag, 44);
    if (e.size() < 44 || kVR_Wcs_be32(e.constData()) != sigSf32)
        return false;
    // A null matrix only checks the tag's presence and type.
    if (matrix)
        for (int i = 0; i < 9; ++i)
            matrix[i] = s15Fixed16(e.constData() + 8 + 4 * i);
    return true;
}

bool kVR_ColorProfile_Win::textTag(std::uint32_t tag, QString &text) const
{
    const QByteArray e = element(tag, wholeElement);
    if (e.size() < 12 || kVR_Wcs_be32(e.constData()) != sigText)
        return false;
    // Takes the text from byte 8 up to the first zero or the element's end.
    text = latin1Until0(e, 8, e.size() - 8);
    return true;
}

bool kVR_ColorProfile_Win::xyzTag(std::uint32_t tag, double *xyz, int *error) const
{
    // 20 bytes cover a type header and one XYZ triple. kVR_Color_xyzOfTag does the decoding, and
    // error becomes 0 on success and -1 otherwise.
    const bool ok = kVR_Color_xyzOfTag(element(tag, 20), xyz);
    if (error)
        *error = ok ? 0 : -1;
    return ok;
}

bool kVR_ColorProfile_Win::setXyzTag(std::uint32_t tag, const double *xyz, int *error)
{
    // The current element is read first so kVR_Color_setXyzOfTag can rewrite its numbers. The
    // write then covers it from offset 0 with the same size, which the layer allows only for an
    // existing tag at least that long.
    QByteArray e = element(tag, 20);
    bool ok = xyz != nullptr;
    if (ok) {
        const std::int32_t fixed[3] = {kVR_Color_toS15Fixed16(xyz[0]),
                                       kVR_Color_toS15Fixed16(xyz[1]),
                                       kVR_Color_toS15Fixed16(xyz[2])};
        ok = kVR_Color_setXyzOfTag(e, fixed);
    }
    if (ok) {
        DWORD size = DWORD(e.size());
        // m_handle may be null here, and the layer answers false for it.
        ok = SetColorProfileElement(m_handle, tag, 0, &size, e.constData()) == kTrue;
    }
    if (error)
        *error = ok ? 0 : -1;
    return ok;
}

bool kVR_ColorProfile_Win::rawTag(std::uint32_t tag, std::uint32_t &size, char *buffer,
                                  int *error) const
{
    bool ok = false;
    BOOL present = kFalse;
    if (m_handle && IsColorProfileTagPresent(m_handle, tag, &present) && present) {
        DWORD elementSize = 0;
        GetColorProfileElement(m_handle, tag, 0, &elementSize, nullptr, nullptr);
        // A null buffer turns this into a size query. Otherwise the copy happens only when the
        // caller's size is at least the element's: a 200-byte element with size 100 returns false
        // and leaves size at 100.
        if (!buffer) {
            size = elementSize;
            ok = true;
        } else if (elementSize <= size) {
            DWORD copied = elementSize;
            ok = GetColorProfileElement(m_handle, tag, 0, &copied, buffer, nullptr) == kTrue;
            if (ok)
                size = copied;
        }
    }
    if (error)
        *error = ok ? 0 : -1;
    return ok;
}

bool kVR_ColorProfile_Win::setRawTag(std::uint32_t tag, std::uint32_t &size, const char *bytes,
                                     int *error)
{
    DWORD written = size;
    // Resizing comes first because it creates a missing tag and makes the element exactly size
    // bytes, so the write at offset 0 fits. size itself is never changed, and both steps are
    // refused under read-only access.
    const bool ok = m_handle && bytes && SetColorProfileElementSize(m_handle, tag, size) &&
                    SetColorProfileElement(m_handle, tag, 0, &written, bytes);
    if (error)
        *error = ok ? 0 : -1;
    return ok;
}

bool kVR_ColorProfile_Win::swap(kVR_ColorProfile &other)
{
    auto *that = dynamic_cast<kVR_ColorProfile_Win *>(&other);
    if (!that)
        return false;
    // The memory descriptor points into data: it moves with it (QByteArray's
    // swap keeps the buffers where they are).
    m_data.swap(that->m_data);
    m_path.swap(that->m_path);
    std::swap(m_descriptor, that->m_descriptor);
    // The handles are exchanged as they are; neither one is closed or reopened.
    std::swap(m_handle, that->m_handle);
    return true;
}
