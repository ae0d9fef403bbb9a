/*
 * Supplies the colour maths for DNG camera profiles: the fixed XYZ-to-ProPhoto matrix and its
 * inverse, the weight between two calibrations, the blended camera-to-XYZ matrix, tone-curve
 * lookup and the HueSatMap table. kVR_ColorDcpHueSatMap::build blends two tables with one weight
 * and records the divisions; apply then takes an XYZ triple to ProPhoto RGB and HSV, interpolates
 * a hue shift, saturation scale and value scale from the table, and takes the result back to XYZ.
 * apply does nothing until build has succeeded.
 */
#include "kVR_ColorDcpConversion.h"

#include "kVR_ColorCurves.h"
#include "kVR_ColorMatrix.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace {

const double xyzToProPhoto[9] = {1.3457530096, -0.25560312,  -0.0510246682,
                                 -0.5444259963, 1.5080962194, 0.0204718467,
                                 0.0,           0.0,          1.2119675456};

struct InverseProPhoto
{
    double m[9];
    InverseProPhoto()
    {
        // The identity is written first; the inverse of xyzToProPhoto is then written over it.
        kVR_Color_identityMatrix(m);
        kVR_Color_invertMatrix(xyzToProPhoto, m);
    }
};

// 0..1; NaN gives 0, so that nothing undefined reaches an index.
double clamp01(double v)
{
    return v > 0.0 ? (v < 1.0 ? v : 1.0) : 0.0;
}

bool isFiniteMatrix(const double *m)
{
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(m[i]))
            return false;
    return true;
}

// The inverse of a colour matrix that can be used for the conversion.
bool usableInverse(const double *matrix, double *inverse)
{
    // A zero matrix, or one with a NaN or infinite entry, counts as absent rather than as an
    // error.
    if (!isFiniteMatrix(matrix) || kVR_Color_isZeroMatrix(matrix))
        return false;
    double inv[9];
    if (!kVR_Color_invertMatrix(matrix, inv) || !isFiniteMatrix(inv))
        return false;
    std::copy(inv, inv + 9, inverse);
    return true;
}

double lerp(double a, double b, double f)
{
    return a + (b - a) * f;
}

} // namespace

const double *kVR_Color_xyzToProPhotoMatrix()
{
    return xyzToProPhoto;
}

const double *kVR_Color_proPhotoToXyzMatrix()
{
    // Built once, thread-safely, on first use.
    static const InverseProPhoto inverse;
    return inverse.m;
}

double kVR_Color_dcpCalibrationWeight(double temperature, double t1, double t2)
{
    // A missing (zero) or NaN temperature gives weight 0, which in a blend selects the second
    // calibration.
    if (temperature == 0.0 || t1 == 0.0 || t2 == 0.0 || std::isnan(temperature) ||
        std::isnan(t1) || std::isnan(t2))
        return 0.0;
    const double low = std::min(t1, t2);
    const double high = std::max(t1, t2);
    double f;
    // Between the two temperatures the weight is linear in inverse temperature. Example: 2850 and
    // 6500 with temperature 5000 give f = (1/5000 - 1/6500) / (1/2850 - 1/6500), about 0.234;
    // outside the range the nearer calibration gets the full weight.
    if (t1 == t2)
        f = 0.0;
    else if (temperature <= low)
        f = 1.0;
    else if (temperature >= high)
        f = 0.0;
    else
        f = (1.0 / temperature - 1.0 / high) / (1.0 / low - 1.0 / high);
    // The calibration with the lower temperature gets f.
    return t1 <= t2 ? f : 1.0 - f;
}

bool kVR_Color_dcpCameraToXyzMatrix(const double *colorMatrix1, const double *colorMatrix2,
                                    double w1, double *out)
{
    double inverse1[9];
    double inverse2[9];
    // When one matrix is unusable the other is used alone; the blend is of the inverses, with w1
    // weighting colorMatrix1.
    const bool has1 = usableInverse(colorMatrix1, inverse1);
    const bool has2 = usableInverse(colorMatrix2, inverse2);
    double m[9];
    if (has1 && has2)
        kVR_Color_blendMatrices(w1, inverse1, 1.0 - w1, inverse2, m);
    else if (has1)
        std::copy(inverse1, inverse1 + 9, m);
    else if (has2)
        std::copy(inverse2, inverse2 + 9, m);
    else
        return false;
    // The blend itself can overflow to infinity, so it is checked again.
    if (!isFiniteMatrix(m))
        return false;
    std::copy(m, m + 9, out);
    return true;
}

double kVR_Color_dcpToneCurveLookup(const QVector<kVR_ColorProfileDCP::TonePoint> &points,
                                    double x)
{
    const int n = points.size();
    if (n == 0)
        return x;
    // Outside the curve's x range the end values are held, not extrapolated.
    if (x <= points.first().x)
        return points.first().y;
    if (x >= points.last().x)
        return points.last().y;
    // Here points[lo].x < x < points[hi].x (or x is NaN, which ends anywhere).
    int lo = 0;
    int hi = n - 1;
    // Binary search keeping points[lo].x <= x < points[hi].x until the two are adjacent.
    while (hi - lo > 1) {
        const int mid = lo + (hi - lo) / 2;
        if (points[mid].x <= x)
            lo = mid;
        else
            hi = mid;
    }
    const auto &p = points[lo];
    const auto &q = points[hi];
    // Equal x at both ends would divide by zero, so the lower point's y is taken.
    if (p.x == q.x)
        return p.y;
    return p.y + (q.y - p.y) * (x - p.x) / (q.x - p.x);
}

bool kVR_ColorDcpHueSatMap::build(const QVector<int> &dims, const QVector<double> &data1,
                                  const QVector<double> &data2, double w1, int encoding)
{
    // Cleared first, so a failed build leaves apply doing nothing.
    m_table.clear();
    // At least two saturation divisions, because interpolate always reads sLo + 1.
    if (dims.size() != 3 || dims[0] < 1 || dims[1] < 2 || dims[2] < 1)
        return false;
    // 3 x hue x saturation x value, without overflow: larger than any array.
    std::uint64_t expected = 3;
    for (int d : dims) {
        // Checked before multiplying, so the product stays under INT_MAX. Example: dims 90, 30, 1
        // give 8100 expected values.
        if (expected > std::uint64_t(std::numeric_limits<int>::max()) / std::uint64_t(d))
            return false;
        expected *= std::uint64_t(d);
    }
    // A table of the wrong size is ignored; when only one fits, it is used alone.
    const bool has1 = !data1.isEmpty() && std::uint64_t(data1.size()) == expected;
    const bool has2 = !data2.isEmpty() && std::uint64_t(data2.size()) == expected;
    if (has1 && has2) {
        m_table.resize(data1.size());
        // w1 weights data1, as in the colour-matrix blend.
        for (int i = 0; i < data1.size(); ++i)
            m_table[i] = (1.0 - w1) * data2[i] + w1 * data1[i];
    } else if (has1) {
        m_table = data1;
    } else if (has2) {
        m_table = data2;
    } else {
        return false;
    }
    m_hueDivisions = dims[0];
    m_saturationDivisions = dims[1];
    m_valueDivisions = dims[2];
    m_encoding = encoding;
    return true;
}

void kVR_ColorDcpHueSatMap::interpolate(double hScaled, double sScaled, double vScaled,
                                        double *out) const
{
    // All scaled coordinates are finite and not negative here.
    const int hFloor = int(hScaled);
    // Hue wraps: the last division interpolates towards division 0. Example: 6 divisions and
    // hScaled 5.5 give hLo 5, hHi 0, hF 0.5.
    const int hLo = std::min(hFloor, m_hueDivisions - 1);
    const int hHi = hFloor < m_hueDivisions - 1 ? hFloor + 1 : 0;
    const double hF = hScaled - hLo;

    // Clamped so that full saturation (sScaled = divisions - 1) uses the last pair with sF = 1.
    const int sLo = std::min(int(sScaled), m_saturationDivisions - 2);
    const int sHi = sLo + 1;
    const double sF = sScaled - sLo;

    int vLo = 0;
    int vHi = 0;
    double vF = 0.0;
    // With a single value division the table is one plane and vScaled is not used.
    if (m_valueDivisions >= 2) {
        vLo = std::min(int(vScaled), m_valueDivisions - 2);
        vHi = vLo + 1;
        vF = vScaled - vLo;
    }

    auto entry = [this](int k, int i, int j) {
        // Layout: value outermost, then hue, then saturation, with three doubles per entry.
        const qint64 at =
            3 * ((qint64(k) * m_hueDivisions + i) * m_saturationDivisions + j);
        return m_table.constData() + at;
    };
    auto plane = [&](int k, double *result) {
        const double *a = entry(k, hLo, sLo);
        const double *b = entry(k, hHi, sLo);
        const double *c = entry(k, hLo, sHi);
        const double *d = entry(k, hHi, sHi);
        for (int n = 0; n < 3; ++n)
            result[n] = lerp(lerp(a[n], b[n], hF), lerp(c[n], d[n], hF), sF);
    };

    double low[3];
    plane(vLo, low);
    if (m_valueDivisions < 2) {
        std::copy(low, low + 3, out);
        return;
    }
    double high[3];
    plane(vHi, high);
    for (int n = 0; n < 3; ++n)
        out[n] = lerp(low[n], high[n], vF);
}

void kVR_ColorDcpHueSatMap::apply(double *xyz) const
{
    if (m_table.isEmpty())
        return;

    double rgb[3];
    // ProPhoto RGB is clamped to 0..1 before HSV, so colours outside it are pushed onto its edges.
    kVR_Color_applyMatrix(xyzToProPhoto, xyz, rgb);
    for (double &c : rgb)
        c = clamp01(c);
    double h;
    double s;
    double v;
    kVR_Color_rgbToHsv(rgb[0], rgb[1], rgb[2], &h, &s, &v);

    // Hue 0..6 maps onto 0..divisions; with one hue division every hue reads the same entries.
    const double hScaled = m_hueDivisions >= 2 ? h * m_hueDivisions / 6.0 : 0.0;
    const double sScaled = s * (m_saturationDivisions - 1);
    double vScaled = 0.0;
    if (m_valueDivisions >= 2) {
        // With encoding 1 the value is looked up on the sRGB curve; the result is decoded back
        // below.
        if (m_encoding == 1)
            v = kVR_Color_srgbEncode(clamp01(v));
        vScaled = v * (m_valueDivisions - 1);
    }

    double modify[3];
    interpolate(hScaled, sScaled, vScaled, modify);

    // modify[0] is a hue shift in degrees; 60 degrees make one sextant.
    double h2 = h + modify[0] / 60.0;
    if (h2 >= 6.0)
        h2 -= 6.0;
    else if (h2 < 0.0)
        h2 += 6.0;
    // modify[1] and modify[2] scale saturation and value, each limited to at most 1.
    const double s2 = std::fmin(s * modify[1], 1.0);
    double v2 = clamp01(v * modify[2]);
    if (m_encoding == 1)
        v2 = kVR_Color_srgbDecode(v2);

    kVR_Color_hsvToRgb(h2, s2, v2, &rgb[0], &rgb[1], &rgb[2]);
    kVR_Color_applyMatrix(kVR_Color_proPhotoToXyzMatrix(), rgb, xyz);
    // Each XYZ component of the result is clamped to 0..1.
    for (int n = 0; n < 3; ++n)
        xyz[n] = clamp01(xyz[n]);
}
