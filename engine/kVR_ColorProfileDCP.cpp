/*
 * Parses a camera profile in the DNG tag layout and converts camera RGB or grey images to encoded
 * XYZ. A profile is built from bytes or from a file path; the path is read through the profile
 * cache, and both routes end in read(), which walks the container's entries and fills the
 * matrices, illuminants, hue/saturation map, tone curve, name and private data. cameraToXyz blends
 * the two calibrations by a weight derived from the set temperature, then runs each pixel through
 * a matrix or a monochrome tone curve. The ICC-style queries all return false, and the factory
 * functions at the end delete any profile that is not valid.
 */
#include "kVR_ColorProfileDCP.h"

#include "kVR_ColorConversion.h"
#include "kVR_ColorDcpContainer.h"
#include "kVR_ColorDcpConversion.h"
#include "kVR_ColorIlluminants.h"
#include "kVR_ColorImageIF.h"
#include "kVR_ColorMatrix.h"
#include "kVR_ColorProfileCache.h"
#include "kVR_ColorRegularFile.h"
#include "kVR_ColorSignatures.h"

#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <memory>
#include <utility>

namespace {

// DNG tags read from a camera profile.
enum DcpTag : std::uint16_t {
    tagUniqueCameraModel = 50708,
    tagColorMatrix1 = 50721,
    tagColorMatrix2 = 50722,
    tagDngPrivateData = 50740,
    tagCalibrationIlluminant1 = 50778,
    tagCalibrationIlluminant2 = 50779,
    tagProfileName = 50936,
    tagProfileHueSatMapDims = 50937,
    tagProfileHueSatMapData1 = 50938,
    tagProfileHueSatMapData2 = 50939,
    tagProfileToneCurve = 50940,
    tagProfileHueSatMapEncoding = 51107
};

using Container = kVR_ColorDcpContainer;
using Entry = kVR_ColorDcpContainer::Entry;

// Latin-1 text of at most count bytes at offset, ending at the first zero.
QString latin1Text(const Container &c, std::uint64_t offset, std::uint32_t count)
{
    // Callers check that offset and count lie inside the bytes. The scan stops at count, so text
    // without a closing zero is cut there: for "ABC\0XY" and count 6, length is 3.
    const char *p = c.bytes().constData() + offset;
    int length = 0;
    while (std::uint32_t(length) < count && p[length] != '\0')
        ++length;
    return QString::fromLatin1(p, length);
}

bool valuesInside(const Container &c, const Entry &e, std::uint64_t valueSize)
{
    // The product is taken in 64 bits, so even a count of 0xFFFFFFFF times an 8-byte SRATIONAL
    // cannot wrap before the range check.
    return c.contains(e.valueField, std::uint64_t(e.count) * valueSize);
}

// A colour matrix of nine SRATIONALs. False (matrix untouched) unless every
// entry is finite and the matrix can be inverted. stored tells whether the
// entry held nine finite values that are not all zero, invertible or not.
bool readColorMatrix(const Container &c, const Entry &e, double *matrix, bool *stored = nullptr)
{
    // Needs exactly nine SRATIONALs, so 72 bytes must lie inside the data.
    if (e.type != Container::typeSRational || e.count != 9 || !valuesInside(c, e, 8))
        return false;
    double m[9];
    for (int i = 0; i < 9; ++i) {
        // Each SRATIONAL is two signed 32-bit values, the numerator followed by the denominator 4
        // bytes later.
        const std::uint64_t at = std::uint64_t(e.valueField) + 8 * std::uint64_t(i);
        const double numerator = c.s32(at);
        const double denominator = c.s32(at + 4);
        // One zero denominator rejects the whole matrix, leaving the caller's matrix as it was.
        if (denominator == 0.0)
            return false;
        m[i] = numerator / denominator;
    }
    // This is set before the inversion test, so a nonzero but singular matrix still counts as
    // stored. It is only ever set to true here, never reset.
    if (stored && !kVR_Color_isZeroMatrix(m))
        *stored = true;
    double inverse[9];
    if (!kVR_Color_invertMatrix(m, inverse))
        return false;
    // The inversion can report success and still give infinities for a nearly singular matrix;
    // such a matrix is rejected as well.
    for (double v : inverse)
        if (!std::isfinite(v))
            return false;
    // The values are copied only after every check has passed, so a rejected tag leaves any
    // earlier matrix in place.
    for (int i = 0; i < 9; ++i)
        matrix[i] = m[i];
    return true;
}

// HueSatMap data: 3 x hue x saturation x value divisions floats.
bool readHueSatMapData(const Container &c, const Entry &e, const QVector<int> &dims,
                       QVector<double> &data)
{
    if (e.type != Container::typeFloat || e.count == 0 || !valuesInside(c, e, 4) ||
        dims.size() != 3)
        return false;
    // Starts at 3 because each grid point holds three floats. The guard keeps the product within
    // 32 bits, the width of e.count. Example: dims 90, 30, 1 give 3 × 90 × 30 × 1 = 8100 floats.
    std::uint64_t expected = 3;
    for (int d : dims) {
        if (d <= 0 || expected > 0xFFFFFFFFull / std::uint64_t(d))
            return false;
        expected *= std::uint64_t(d);
    }
    // The data must match the dimensions exactly; a tag that is short or long by even one float is
    // dropped.
    if (expected != e.count)
        return false;
    data.resize(int(e.count));
    for (std::uint32_t i = 0; i < e.count; ++i)
        data[int(i)] = c.f32(std::uint64_t(e.valueField) + 4 * std::uint64_t(i));
    return true;
}

} // namespace

kVR_ColorProfileDCP::kVR_ColorProfileDCP() = default;

// detach() gives m_data a buffer of its own before parsing, so the profile shares no storage with
// the caller's array.
kVR_ColorProfileDCP::kVR_ColorProfileDCP(const QByteArray &bytes) : m_data(bytes)
{
    m_data.detach();
    read(m_data);
}

// The name starts as the file's base name, and a ProfileName tag replaces it. m_data stays empty
// for a profile built from a path, so data() returns nothing for it. If the read fails, no tags
// are set, but validity still depends only on the file.
kVR_ColorProfileDCP::kVR_ColorProfileDCP(const QString &path)
    : m_filePath(path), m_name(QFileInfo(path).completeBaseName())
{
    QByteArray bytes;
    if (kVR_Color_readCachedProfileFile(path, bytes))
        read(bytes);
}

// The temperature and private data are taken from any profile. Only a valid DCP source is parsed
// again: from its bytes when it has no path, otherwise from its file through the cache.
kVR_ColorProfileDCP::kVR_ColorProfileDCP(const kVR_ColorProfileIF *other)
{
    if (!other)
        return;
    m_temperature = other->temperature();
    m_privateData = other->privateData();
    const auto *source = dynamic_cast<const kVR_ColorProfileDCP *>(other);
    if (!source || !source->isValid())
        return;
    std::unique_ptr<kVR_ColorProfileDCP> reread(source->m_filePath.isEmpty()
                                                    ? new kVR_ColorProfileDCP(source->m_data)
                                                    : new kVR_ColorProfileDCP(source->m_filePath));
    // The swap also replaces m_privateData with what the re-read found, so a valid DCP source's
    // tag data wins over the value taken above.
    swap(*reread);
    // The re-read profile has the default temperature, so the source's temperature is set again
    // after the swap.
    m_temperature = source->m_temperature;
}

kVR_ColorProfileDCP::~kVR_ColorProfileDCP() = default;

// If the container is invalid, every field keeps its previous value. Entries are handled in
// container order, and a repeated tag overwrites the earlier one, except tone curve points, which
// accumulate.
void kVR_ColorProfileDCP::read(const QByteArray &bytes)
{
    const Container c(bytes);
    if (!c.isValid())
        return;

    Entry e;
    for (int i = 0; c.entryAt(i, e); ++i) {
        switch (e.tag) {
        case tagUniqueCameraModel:
            // The text must end before the last byte of the data.
            if (e.type == Container::typeAscii &&
                std::uint64_t(e.valueField) + e.count < std::uint64_t(bytes.size()))
                m_cameraModel = latin1Text(c, e.valueField, e.count);
            break;
        case tagColorMatrix1:
            readColorMatrix(c, e, m_colorMatrix1, &m_colorMatrix1Stored);
            break;
        case tagColorMatrix2:
            readColorMatrix(c, e, m_colorMatrix2);
            break;
        case tagDngPrivateData:
            // Cleared first, so a malformed later tag leaves no private data rather than an
            // earlier value.
            m_privateData.clear();
            if (e.type == Container::typeByte && valuesInside(c, e, 1))
                m_privateData = bytes.mid(int(e.valueField), int(e.count));
            break;
        case tagCalibrationIlluminant1:
            if (e.type == Container::typeShort && e.count == 1)
                m_calibrationIlluminant1 = c.inlineShort(e);
            break;
        case tagCalibrationIlluminant2:
            if (e.type == Container::typeShort && e.count == 1)
                m_calibrationIlluminant2 = c.inlineShort(e);
            break;
        case tagProfileName:
            if ((e.type == Container::typeByte || e.type == Container::typeAscii) &&
                valuesInside(c, e, 1))
                m_name = latin1Text(c, e.valueField, e.count);
            break;
        case tagProfileHueSatMapDims:
            // New dimensions drop any map data read under the old ones. Because data is checked
            // against m_hueSatMapDims, a data tag that comes before the dims tag is rejected.
            m_hueSatMapData1.clear();
            m_hueSatMapData2.clear();
            if (e.type == Container::typeLong && e.count == 3 && valuesInside(c, e, 4)) {
                // The dimensions are stored without a range check here; readHueSatMapData rejects
                // any that are not positive.
                m_hueSatMapDims.resize(3);
                for (int d = 0; d < 3; ++d)
                    m_hueSatMapDims[d] =
                        int(c.u32(std::uint64_t(e.valueField) + 4 * std::uint64_t(d)));
            }
            break;
        case tagProfileHueSatMapData1:
            m_hueSatMapData1.clear();
            readHueSatMapData(c, e, m_hueSatMapDims, m_hueSatMapData1);
            break;
        case tagProfileHueSatMapData2:
            m_hueSatMapData2.clear();
            readHueSatMapData(c, e, m_hueSatMapDims, m_hueSatMapData2);
            break;
        case tagProfileToneCurve:
            // Points from every tone curve tag are merged into one curve; see insertTonePoints.
            if (e.type == Container::typeFloat && valuesInside(c, e, 4))
                insertTonePoints(c, e.valueField, e.count);
            break;
        case tagProfileHueSatMapEncoding:
            if (e.type == Container::typeLong && e.count == 1)
                m_hueSatMapEncoding = e.valueField < 2 ? int(e.valueField) : 0;
            break;
        default:
            break;
        }
    }
}

// Values are read as (x, y) pairs, and an odd trailing value is ignored: for count 5, pairs start
// at indices 0 and 2, and index 4 is skipped. m_tonePoints is rebuilt from m_toneCurve's iteration
// order each time.
void kVR_ColorProfileDCP::insertTonePoints(const kVR_ColorDcpContainer &c, std::uint64_t offset,
                                           std::uint32_t count)
{
    for (std::uint32_t i = 0; i + 1 < count; i += 2) {
        const double x = c.f32(offset + 4 * std::uint64_t(i));
        const double y = c.f32(offset + 4 * std::uint64_t(i) + 4);
        // A NaN has no place in an ordered curve.
        if (std::isnan(x))
            continue;
        // A repeated x keeps the last y read.
        m_toneCurve[x] = y;
    }
    m_tonePoints.clear();
    m_tonePoints.reserve(int(m_toneCurve.size()));
    for (const auto &point : m_toneCurve)
        m_tonePoints.append({point.first, point.second});
}

bool kVR_ColorProfileDCP::isDcp() const
{
    return true;
}

bool kVR_ColorProfileDCP::isDualIlluminant() const
{
    // Both matrices must be nonzero and both illuminants set; a single missing part makes the
    // profile single-illuminant.
    return !kVR_Color_isZeroMatrix(m_colorMatrix1) && !kVR_Color_isZeroMatrix(m_colorMatrix2) &&
           m_calibrationIlluminant1 != 0 && m_calibrationIlluminant2 != 0;
}

int kVR_ColorProfileDCP::calibrationIlluminant1() const
{
    return m_calibrationIlluminant1;
}

int kVR_ColorProfileDCP::calibrationIlluminant2() const
{
    return m_calibrationIlluminant2;
}

QByteArray kVR_ColorProfileDCP::privateData() const
{
    return m_privateData;
}

double kVR_ColorProfileDCP::temperature() const
{
    return m_temperature;
}

void kVR_ColorProfileDCP::setTemperature(double kelvin)
{
    m_temperature = kelvin;
}

QString kVR_ColorProfileDCP::cameraModel() const
{
    return m_cameraModel;
}

bool kVR_ColorProfileDCP::isValid() const
{
    // A profile built from bytes is valid whenever it has bytes, even if no tag parsed. A file
    // profile is checked again on each call, so it turns invalid once its file is gone.
    if (m_filePath.isEmpty())
        return !m_data.isEmpty();
    // Only a regular file holds a profile: a pipe, device or folder of that
    // name is not one, and asking it must not wait.
    return kVR_Color_isReadableRegularFile(m_filePath);
}

std::uint32_t kVR_ColorProfileDCP::colorSpace() const
{
    // A camera matrix that was stored but cannot be inverted still describes
    // a three-channel camera; it is only unusable for conversions.
    return kVR_Color_isZeroMatrix(m_colorMatrix1) && !m_colorMatrix1Stored ? kVR_Color_sig1Clr
                                                                          : kVR_Color_sigRgb;
}

std::uint32_t kVR_ColorProfileDCP::pcs() const
{
    return kVR_Color_sigXyz;
}

std::uint32_t kVR_ColorProfileDCP::deviceClass() const
{
    return kVR_Color_sigInputClass;
}

QString kVR_ColorProfileDCP::description() const
{
    return m_name;
}

QByteArray kVR_ColorProfileDCP::data() const
{
    return m_data;
}

QString kVR_ColorProfileDCP::filePath() const
{
    return m_filePath;
}

// The ICC operations have no meaning for a camera profile.

bool kVR_ColorProfileDCP::saveAs(const QString &)
{
    return false;
}

bool kVR_ColorProfileDCP::colorants(double *, double *, double *) const
{
    return false;
}

bool kVR_ColorProfileDCP::colorantRows(double *) const
{
    return false;
}

bool kVR_ColorProfileDCP::rgbToXyzMatrix(double *) const
{
    return false;
}

bool kVR_ColorProfileDCP::toneCurves(QVector<int> *, double *, bool *, bool *) const
{
    return false;
}

bool kVR_ColorProfileDCP::matrixTag(std::uint32_t, double *) const
{
    return false;
}

bool kVR_ColorProfileDCP::textTag(std::uint32_t, QString &) const
{
    return false;
}

bool kVR_ColorProfileDCP::xyzTag(std::uint32_t, double *, int *) const
{
    return false;
}

bool kVR_ColorProfileDCP::setXyzTag(std::uint32_t, const double *, int *)
{
    return false;
}

bool kVR_ColorProfileDCP::curveTag(std::uint32_t, QVector<int> &, double &) const
{
    return false;
}

bool kVR_ColorProfileDCP::reservedOpA()
{
    return false;
}

bool kVR_ColorProfileDCP::rawTag(std::uint32_t, std::uint32_t &, char *, int *) const
{
    return false;
}

bool kVR_ColorProfileDCP::setRawTag(std::uint32_t, std::uint32_t &, const char *, int *)
{
    return false;
}

bool kVR_ColorProfileDCP::reservedOpB()
{
    return false;
}

bool kVR_ColorProfileDCP::cameraToXyz(const kVR_ColorImageIF *source,
                                      kVR_ColorImageIF *destination,
                                      const double *whiteBalance) const
{
    // The multipliers describe a balance that the camera RGB handed in
    // already carries (the raw decoder applies it); the conversion itself
    // does not depend on them.
    Q_UNUSED(whiteBalance);

    if (!source || !destination || !isValid())
        return false;
    const int width = source->width();
    const int height = source->height();
    if (width != destination->width() || height != destination->height() || width < 0 ||
        height < 0)
        return false;
    // The source must match the profile's colour space, and the destination must be XYZ.
    if (source->colorSpace() != colorSpace() || destination->colorSpace() != pcs())
        return false;

    // Every pixel would fail on these; refusing here writes nothing.
    const int channels = source->channelCount();
    const bool source8 = source->is8Bit();
    if (channels < 1 || !(source8 || source->is16Bit()))
        return false;
    if (!destination->is16Bit() || destination->channelCount() < 3)
        return false;

    // w1 weights the first calibration against the second for the current temperature; the same
    // weight blends both the matrices and the hue/saturation maps.
    const double w1 = kVR_Color_dcpCalibrationWeight(
        m_temperature, kVR_Color_illuminantTemperature(m_calibrationIlluminant1),
        kVR_Color_illuminantTemperature(m_calibrationIlluminant2));
    double matrix[9];
    bool matrixPath = false;
    // The matrix path applies only to three-channel input. The monochrome path needs one channel
    // and a tone curve, so a grey image with no curve is refused.
    if (channels == 3)
        matrixPath = kVR_Color_dcpCameraToXyzMatrix(m_colorMatrix1, m_colorMatrix2, w1, matrix);
    const bool monochromePath = !matrixPath && channels == 1 && !m_tonePoints.isEmpty();
    if (!matrixPath && !monochromePath)
        return false;
    // An empty image succeeds without touching any sample pointer.
    if (width == 0 || height == 0)
        return true;

    const unsigned char *sourceOrigin = source->samplePointer(0, 0, 0);
    unsigned char *destinationOrigin = destination->samplePointer(0, 0, 0);
    if (!sourceOrigin || !destinationOrigin)
        return false;

    kVR_ColorDcpHueSatMap hueSatMap;
    if (matrixPath)
        hueSatMap.build(m_hueSatMapDims, m_hueSatMapData1, m_hueSatMapData2, w1,
                        m_hueSatMapEncoding);
    const bool toneCurve = !m_tonePoints.isEmpty();
    // This is the D50 white point used to turn neutral Lab into XYZ on the monochrome path.
    static const double d50[3] = {0.96422, 1.0, 0.82521};

    const qint64 sourcePixel = source->pixelStride();
    const qint64 sourceSample = source->sampleStride();
    const qint64 destinationPixel = destination->pixelStride();
    const qint64 destinationSample = destination->sampleStride();

    for (int y = 0; y < height; ++y) {
        const unsigned char *sourceRow = source->rowPointer(y);
        unsigned char *destinationRow = destination->rowPointer(y);
        for (int x = 0; x < width; ++x) {
            const unsigned char *in = sourceRow + qint64(x) * sourcePixel;
            double samples[3];
            // Channels beyond the third are ignored. Samples are scaled to 0..1: 255 in 8 bits and
            // 65535 in 16 bits both give 1.0.
            for (int c = 0; c < channels && c < 3; ++c) {
                const unsigned char *p = in + qint64(c) * sourceSample;
                if (source8) {
                    samples[c] = *p / 255.0;
                } else {
                    std::uint16_t v;
                    // memcpy reads the 16-bit sample whatever the alignment of the stride.
                    std::memcpy(&v, p, sizeof v);
                    samples[c] = v / 65535.0;
                }
            }

            double xyz[3];
            if (matrixPath) {
                kVR_Color_applyMatrix(matrix, samples, xyz);
                if (toneCurve)
                    for (double &v : xyz)
                        v = kVR_Color_dcpToneCurveLookup(m_tonePoints, v);
                hueSatMap.apply(xyz);
            } else {
                // The tone curve maps the grey sample to lightness 0..100 with a and b set to
                // zero. With an identity curve, sample 0.5 becomes L 50.
                kVR_ColorimetryIF::LabColor lab;
                lab.L = 100.0 * kVR_Color_dcpToneCurveLookup(m_tonePoints, samples[0]);
                lab.a = 0.0;
                lab.b = 0.0;
                kVR_Color_labToXyz(lab, d50, xyz);
            }

            std::uint16_t encoded[3];
            kVR_Color_encodeXyz(xyz, &encoded[0], &encoded[1], &encoded[2]);
            unsigned char *out = destinationRow + qint64(x) * destinationPixel;
            // Only three samples are written, each at its own sample stride, so a fourth
            // destination channel is left as it was.
            for (int c = 0; c < 3; ++c)
                std::memcpy(out + qint64(c) * destinationSample, &encoded[c], sizeof encoded[c]);
        }
    }
    return true;
}

// Every field is exchanged, and the copy constructor depends on this. A field added to the class
// but not here would keep its default after a copy.
void kVR_ColorProfileDCP::swap(kVR_ColorProfileDCP &other)
{
    using std::swap;
    swap(m_data, other.m_data);
    swap(m_filePath, other.m_filePath);
    swap(m_name, other.m_name);
    swap(m_toneCurve, other.m_toneCurve);
    swap(m_tonePoints, other.m_tonePoints);
    swap(m_hueSatMapEncoding, other.m_hueSatMapEncoding);
    swap(m_hueSatMapDims, other.m_hueSatMapDims);
    swap(m_hueSatMapData1, other.m_hueSatMapData1);
    swap(m_hueSatMapData2, other.m_hueSatMapData2);
    swap(m_colorMatrix1, other.m_colorMatrix1);
    swap(m_colorMatrix1Stored, other.m_colorMatrix1Stored);
    swap(m_colorMatrix2, other.m_colorMatrix2);
    swap(m_calibrationIlluminant1, other.m_calibrationIlluminant1);
    swap(m_calibrationIlluminant2, other.m_calibrationIlluminant2);
    swap(m_temperature, other.m_temperature);
    swap(m_privateData, other.m_privateData);
    swap(m_cameraModel, other.m_cameraModel);
}

namespace {

// Takes ownership: an invalid profile is deleted, and a valid one is returned for the caller to
// own.
kVR_ColorProfileDCP *validOrNull(kVR_ColorProfileDCP *profile)
{
    if (!profile->isValid()) {
        delete profile;
        return nullptr;
    }
    return profile;
}

} // namespace

kVR_ColorProfileDCP *kVR_Color_newDcpFromData(const QByteArray &bytes)
{
    return validOrNull(new kVR_ColorProfileDCP(bytes));
}

kVR_ColorProfileDCP *kVR_Color_newDcpFromFile(const QString &path)
{
    return validOrNull(new kVR_ColorProfileDCP(path));
}

// A null profile gives null. Any other profile is rebuilt through the copying constructor and kept
// only if the result is valid.
kVR_ColorProfileDCP *kVR_Color_newDcpCopy(const kVR_ColorProfileIF *profile)
{
    if (!profile)
        return nullptr;
    return validOrNull(new kVR_ColorProfileDCP(profile));
}
