#include "SpectralColorimetry.h"

#include "SpectralTables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

// Equal energy, 300-830 nm.
const float equalEnergyValues[107] = {
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
    1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f,
};

// The program's violet light source, 380-750 nm.
const float violetValues[75] = {
    10.08f, 7.72f, 6.16f, 5.9f,  7.31f, 9.5f,  12.13f, 15.29f, 17.9f, 19.6f, 20.44f, 20.41f,
    19.62f, 18.03f, 15.45f, 12.82f, 10.6f, 8.83f, 7.82f, 7.15f, 6.46f, 5.62f, 4.89f, 4.3f,
    3.78f, 3.16f, 2.86f, 2.36f, 2.01f, 1.63f, 1.35f, 1.17f, 0.99f, 0.79f, 0.74f, 0.62f,
    0.5f,  0.44f, 0.39f, 0.28f, 0.31f, 0.21f, 0.21f, 0.22f, 0.21f, 0.15f, 0.17f, 0.11f,
    0.13f, 0.1f,  0.12f, 0.13f, 0.16f, 0.21f, 0.15f, 0.16f, 0.16f, 0.12f, 0.14f, 0.16f,
    0.13f, 0.11f, 0.13f, 0.17f, 0.15f, 0.07f, 0.09f, 0.05f, 0.21f, 0.22f, 0.16f, 0.11f,
    0.23f, 0.34f, 0.2f,
};

const IlluminantTable spectralTableSE = {"SE", 300, 830, 5, equalEnergyValues};
const IlluminantTable spectralTableUV = {"UV", 380, 750, 5, violetValues};

const float d50White[3] = {96.422f, 100.0f, 82.521f};

} // namespace

const IlluminantTable *const spectralIlluminants[spectralIlluminantCount] = {
    &spectralTableSE,  &spectralTableA,   &spectralTableB,  &spectralTableC,
    &spectralTableD50, &spectralTableD55, &spectralTableD65, &spectralTableD75,
    &spectralTableUV,  &spectralTableF2,  &spectralTableF11, &spectralTableLEDB3,
};

const ObserverTable *const spectralObservers[spectralObserverCount] = {
    &spectralTableObserver2,
    &spectralTableObserver10,
};

namespace {

long long rangeCount(long long start, long long end, long long interval)
{
    if (start < 0 || interval <= 0 || end < start)
        return 0;
    return (end - start) / interval + 1;
}

// a is twice b (in 64 bits: intervals come from files).
bool twice(long long a, long long b)
{
    return a == 2 * b;
}

int tableCount(int start, int end, int interval)
{
    const long long n = rangeCount(start, end, interval);
    return n > 100000 ? 0 : int(n);
}

const IlluminantTable *illuminantAt(const IlluminantTable *const *tables, int index)
{
    if (!tables || index < 0 || index >= spectralIlluminantCount)
        return nullptr;
    const IlluminantTable *t = tables[index];
    return t && t->values && tableCount(t->start, t->end, t->interval) > 0 ? t : nullptr;
}

const ObserverTable *observerAt(const ObserverTable *const *tables, int index)
{
    if (!tables || index < 0 || index >= spectralObserverCount)
        return nullptr;
    const ObserverTable *t = tables[index];
    return t && t->values && tableCount(t->start, t->end, t->interval) > 0 ? t : nullptr;
}

// Doubles the density of a spectrum from `from` to from / 2 nm by inserting
// the means of neighbours.
void interpolateHalving(SpectrumData *s, int from)
{
    const int n = spectrumValueCount(s);
    if (n == 0 || s->interval != from || 2 * n - 1 > spectrumCapacity)
        return;
    double out[spectrumCapacity];
    for (int i = 0; i < n; ++i) {
        out[2 * i] = s->values[i];
        if (i + 1 < n)
            out[2 * i + 1] = (s->values[i] + s->values[i + 1]) / 2.0;
    }
    std::memcpy(s->values, out, sizeof(double) * size_t(2 * n - 1));
    s->interval = from / 2;
}

// Brings a spectrum onto a 5 nm grid: 20 nm through the spline, then 10 nm
// by interpolation. False when a step cannot be done (the doubled values
// would not fit the record, or no memory): such a spectrum is invalid.
bool bringTo5nm(SpectrumData *s)
{
    if (s->interval == 20 && (splineSpectrum20To10(s) != 0 || s->interval == 20))
        return false;
    if (s->interval == 10) {
        interpolateSpectrum10To5(s);
        if (s->interval == 10)
            return false;
    }
    return true;
}

// One participant of a weighted sum.
struct Series
{
    long long start = 0;
    long long end = -1;
    int count = 0;
    int stride = 1;
    int index = 0;
    const float *floats = nullptr;
    const double *doubles = nullptr;
    double scale = 1.0;

    double at(int i) const { return (floats ? double(floats[i]) : doubles[i]) * scale; }
    bool covers(long long lambda) const
    {
        return lambda >= start && lambda <= end && index >= 0 && index < count;
    }
};

Series seriesOf(const SpectrumData &s)
{
    Series r;
    r.count = spectrumValueCount(&s);
    r.start = s.start;
    r.end = r.count > 0 ? s.start + (long long)(r.count - 1) * s.interval : -1;
    r.doubles = s.values;
    return r;
}

Series seriesOf(const IlluminantTable &t)
{
    Series r;
    r.count = tableCount(t.start, t.end, t.interval);
    r.start = t.start;
    r.end = r.count > 0 ? t.start + (long long)(r.count - 1) * t.interval : -1;
    r.floats = t.values;
    return r;
}

// The common core of the XYZ functions: sums x-bar * w * R over the
// wavelengths that every participant covers and divides each sum by the sum
// of its observer function over the same wavelengths. A missing reflectance
// or weight counts as 1.
void weightedSum(const ObserverTable &o, int observerStride, Series *reflectance, Series *weight,
                 long long step, float xyz[3])
{
    Series obs;
    obs.count = tableCount(o.start, o.end, o.interval);
    obs.start = o.start;
    obs.end = o.start + (long long)(obs.count - 1) * o.interval;
    obs.stride = observerStride;

    long long lo = obs.start, hi = obs.end;
    for (const Series *s : {reflectance, weight}) {
        if (s) {
            lo = std::min(lo, s->start);
            hi = std::max(hi, s->end);
        }
    }
    float X = 0, Y = 0, Z = 0, sx = 0, sy = 0, sz = 0;
    if (step > 0) {
        for (long long lambda = lo; lambda <= hi; lambda += step) {
            const bool inside = obs.covers(lambda) && (!reflectance || reflectance->covers(lambda)) &&
                                (!weight || weight->covers(lambda));
            if (inside) {
                const float *cmf = o.values[obs.index];
                const double r = reflectance ? reflectance->at(reflectance->index) : 1.0;
                const double w = weight ? weight->at(weight->index) : 1.0;
                X += float(double(cmf[0]) * w * r);
                Y += float(double(cmf[1]) * w * r);
                Z += float(double(cmf[2]) * w * r);
                sx += cmf[0];
                sy += cmf[1];
                sz += cmf[2];
            }
            for (Series *s : {&obs, reflectance, weight}) {
                if (s && lambda >= s->start)
                    s->index += s->stride;
            }
        }
    }
    xyz[0] = sx != 0.0f ? X / sx : 0.0f;
    xyz[1] = sy != 0.0f ? Y / sy : 0.0f;
    xyz[2] = sz != 0.0f ? Z / sz : 0.0f;
}

void setZero(float v[3])
{
    v[0] = v[1] = v[2] = 0.0f;
}

void reflectanceXYZ(const SpectrumData *spectrum, float xyz[3],
                    const IlluminantTable *const *illuminants, int illuminant,
                    const ObserverTable *const *observers, int observer, bool subsample)
{
    if (!xyz)
        return;
    if (!spectrum || spectrumValueCount(spectrum) == 0) {
        setZero(xyz);
        return;
    }
    const IlluminantTable *ill = illuminantAt(illuminants, illuminant);
    const ObserverTable *obs = observerAt(observers, observer);
    if (!ill || !obs)
        return;

    SpectrumData s = *spectrum;
    bool ok = true;
    if (!subsample)
        ok = bringTo5nm(&s);
    else if (s.interval == 20)
        ok = splineSpectrum20To10(&s) == 0 && s.interval == 10;
    if (!ok || spectrumValueCount(&s) == 0) {
        setZero(xyz);
        return;
    }

    Series refl = seriesOf(s);
    Series weight = seriesOf(*ill);
    weight.scale = 0.01;
    int observerStride = 1;
    long long step = obs->interval;
    if (subsample && twice(s.interval, obs->interval)) {
        step = s.interval;
        observerStride = 2;
        weight.stride = 2;
    } else {
        if (s.interval == obs->interval)
            refl.stride = 1;
        else if (twice(obs->interval, s.interval))
            refl.stride = 2;
        else {
            setZero(xyz);
            return;
        }
        weight.stride = twice(obs->interval, ill->interval) ? 2 : 1;
    }
    weightedSum(*obs, observerStride, &refl, &weight, step, xyz);
}

// XYZ of a spectrum already on its final grid, with weights 1.
void emissionCore(const SpectrumData &s, float xyz[3], const ObserverTable &obs)
{
    Series light = seriesOf(s);
    int observerStride;
    if (twice(obs.interval, s.interval)) {
        observerStride = 1;
        light.stride = 2;
    } else if (twice(s.interval, obs.interval)) {
        observerStride = 2;
        light.stride = 1;
    } else if (s.interval == obs.interval) {
        observerStride = 1;
        light.stride = 1;
    } else {
        setZero(xyz);
        return;
    }
    weightedSum(obs, observerStride, &light, nullptr, std::max(obs.interval, s.interval), xyz);
}

// XYZ under an illuminant spectrum, both already checked and on their grids;
// also gives the illuminant's own XYZ (weights 1). False when nothing could
// be computed.
bool underIlluminantCore(const SpectrumData &s, const SpectrumData &light, const ObserverTable &obs,
                         float xyz[3], float lightXYZ[3])
{
    emissionCore(light, lightXYZ, obs);
    const float lightY = lightXYZ[1];
    if (!(lightY > 0.0f) || !std::isfinite(lightY))
        return false;

    Series refl = seriesOf(s);
    Series weight = seriesOf(light);
    weight.scale = 1.0 / double(lightY);
    int observerStride = 1;
    if (twice(obs.interval, s.interval))
        refl.stride = 2;
    else if (twice(s.interval, obs.interval))
        observerStride = 2;
    else if (s.interval != obs.interval)
        return false;
    weight.stride = twice(obs.interval, light.interval) ? 2 : 1;
    const long long step = std::max({obs.interval, s.interval, light.interval});
    weightedSum(obs, observerStride, &refl, &weight, step, xyz);
    return true;
}

bool validSpectra(const SpectrumData *spectrum, const SpectrumData *illuminant)
{
    return spectrum && illuminant && spectrumValueCount(spectrum) > 0 &&
           spectrumValueCount(illuminant) > 0;
}

// Prepares the reflectance and the illuminant spectrum of the functions that
// take an illuminant spectrum (both already checked). False when either
// cannot be brought onto its grid.
bool prepareUnderIlluminant(const SpectrumData &spectrum, const SpectrumData &illuminant,
                            const ObserverTable &obs, bool extendToObserver, SpectrumData &s,
                            SpectrumData &light)
{
    s = spectrum;
    light = illuminant;
    if (extendToObserver && obs.start < s.start)
        extendSpectrum(&s, obs.start, obs.end);
    if (!bringTo5nm(&s))
        return false;
    if (light.interval == 10) {
        interpolateSpectrum10To5(&light);
        if (light.interval == 10)
            return false;
    }
    return spectrumValueCount(&s) > 0 && spectrumValueCount(&light) > 0;
}

enum class Outcome { computed, zero, unchanged };

// The XYZ of a reflectance under an illuminant spectrum and the
// illuminant's own XYZ: zero for invalid spectra, unchanged for an observer
// index outside the tables.
Outcome xyzUnderIlluminant(const SpectrumData *spectrum, const SpectrumData *illuminant,
                           const ObserverTable *const *observers, int observer,
                           bool extendToObserver, float xyz[3], float lightXYZ[3])
{
    if (!validSpectra(spectrum, illuminant))
        return Outcome::zero;
    const ObserverTable *obs = observerAt(observers, observer);
    if (!obs)
        return Outcome::unchanged;
    SpectrumData s, light;
    if (!prepareUnderIlluminant(*spectrum, *illuminant, *obs, extendToObserver, s, light) ||
        !underIlluminantCore(s, light, *obs, xyz, lightXYZ))
        return Outcome::zero;
    return Outcome::computed;
}

float clampf(float v, float lo, float hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

float labF(float t)
{
    return t > 0.008856f ? std::cbrt(t) : 7.787f * t + 16.0f / 116.0f;
}

void xyzToLabCore(const float xyz[3], float lab[3], const float white[3], bool clampAB)
{
    float f[3];
    for (int i = 0; i < 3; ++i) {
        // A white without a positive component cannot scale; that component
        // counts as black.
        const float t = white[i] > 0.0f ? xyz[i] / white[i] : 0.0f;
        f[i] = labF(std::isfinite(t) ? t : 0.0f);
    }
    lab[0] = clampf(116.0f * f[1] - 16.0f, 0.0f, 100.0f);
    const float a = 500.0f * (f[0] - f[1]);
    const float b = 200.0f * (f[1] - f[2]);
    lab[1] = clampAB ? clampf(a, -128.0f, 127.996f) : a;
    lab[2] = clampAB ? clampf(b, -128.0f, 127.996f) : b;
}

// The spline of a 20 nm spectrum is a curve table of 65,536 entries over the
// knots (0..100 on both axes, output 0..65535), sampled by sweeping each
// segment's Bezier curve at t steps of 0.00001: an entry is the mean of the
// samples that fall into it, together with the mean of the entry before it.
// Only the entries halfway between knots are ever looked at, and an entry
// owes next to nothing to samples long before it (each entry's mean passes
// on at most half its weight to the next, and far less where an entry holds
// many samples), so the sweep is run only over a stretch of samples before
// each of them.
constexpr int curveEntries = 65536;
constexpr float curveStep = 0.00001f;

// Samples swept before the entry wanted, for segments of `n` knots: enough
// entries that the weight of what lies before them ends far below single
// precision (an entry of k samples passes on about 1/k of its weight; where
// entries hold only one or two samples, a few hundred samples).
long curveLeadSamples(int n)
{
    const double perEntry = 101000.0 * (n - 1) / (curveEntries - 1);
    if (perEntry < 2.5)
        return 300;
    const double entries = std::ceil(10.0 / std::log10(perEntry - 1.0)) + 1.0;
    return long(entries * std::ceil(perEntry));
}

// The sweep's t values, accumulated in single precision as the sweep does.
const std::vector<float> &curveSteps()
{
    static const std::vector<float> steps = [] {
        std::vector<float> t;
        t.reserve(101002);
        for (float v = 0.0f; v <= 1.01f; v += curveStep)
            t.push_back(v);
        return t;
    }();
    return steps;
}

float controlSlope(const float *X, const float *Y, int lo, int hi)
{
    const float dx = X[hi] - X[lo];
    return dx != 0.0f ? (Y[hi] - Y[lo]) / dx : 0.0f;
}

// The control points of segment k (knots k and k + 1) of n knots.
struct CurveSegment
{
    float x0, x1, x2, x3, y0, y1, y2, y3;

    CurveSegment(const float *X, const float *Y, int n, int k)
        : x0(X[k]), x3(X[k + 1]), y0(Y[k]), y3(Y[k + 1])
    {
        const float sk = controlSlope(X, Y, std::max(k - 1, 0), k + 1);
        const float sk1 = controlSlope(X, Y, k, std::min(k + 2, n - 1));
        x1 = x0 + (x3 - x0) / 4.0f;
        x2 = x0 + 3.0f * (x3 - x0) / 4.0f;
        y1 = x1 != x0 ? y0 + (x1 - x0) * sk : y0;
        y2 = x3 != x2 ? y3 - (x3 - x2) * sk1 : y3;
    }

    float x(float t) const
    {
        const float u = 1.0f - t;
        const float b0 = u * u * u, b1 = 3.0f * t * u * u, b2 = 3.0f * t * t * u, b3 = t * t * t;
        return b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3;
    }

    void point(float t, float &x, float &y) const
    {
        const float u = 1.0f - t;
        const float b0 = u * u * u, b1 = 3.0f * t * u * u, b2 = 3.0f * t * t * u, b3 = t * t * t;
        x = b0 * x0 + b1 * x1 + b2 * x2 + b3 * x3;
        y = b0 * y0 + b1 * y1 + b2 * y2 + b3 * y3;
    }
};

// Entry `entry` of the curve table, which segment `segment` fills.
std::uint16_t curveEntry(const CurveSegment &segment, long long entry, long lead)
{
    const std::vector<float> &steps = curveSteps();
    // The first sample past the start of the entry (x grows with t along a
    // segment), and the lead before it.
    const float from = float(entry) - 0.5f;
    const auto inEntry = std::partition_point(steps.begin(), steps.end(),
                                              [&](float t) { return !(segment.x(t) > from); });
    const auto begin = inEntry - std::min<long>(lead, inEntry - steps.begin());
    // The sweep starts in the entry its first sample falls into.
    const float x0 = segment.x(*begin);
    long long index = std::max(0LL, (long long)std::floor(x0));
    while (index > 0 && !(x0 > float(index - 1) + 0.5f))
        --index;
    while (x0 > float(index) + 0.5f)
        ++index;
    double sum = 0.0;
    int collected = 0;
    float value = 0.0f;
    bool found = false;
    for (auto it = begin; it != steps.end() && !found; ++it) {
        float x, y;
        segment.point(*it, x, y);
        if (x > float(index) + 0.5f) {
            const float mean = collected > 0 ? float(sum / collected) : y;
            while (x > float(index) + 0.5f && index < curveEntries) {
                if (index == entry) {
                    value = mean;
                    found = true;
                }
                ++index;
            }
            sum = mean;
            collected = 1;
        } else {
            sum += y;
            ++collected;
        }
    }
    return std::uint16_t(std::lround(clampf(value, 0.0f, 65535.0f)));
}

} // namespace

int spectrumValueCount(const SpectrumData *spectrum)
{
    if (!spectrum)
        return 0;
    const long long n = rangeCount(spectrum->start, spectrum->end, spectrum->interval);
    return n <= spectrumCapacity ? int(n) : 0;
}

void copySpectralTable(const IlluminantTable *table, SpectrumData *spectrum)
{
    if (!table || !spectrum || !table->values)
        return;
    const int n = tableCount(table->start, table->end, table->interval);
    if (n == 0 || n > spectrumCapacity)
        return;
    spectrum->start = table->start;
    spectrum->end = table->end;
    spectrum->interval = table->interval;
    for (int i = 0; i < n; ++i)
        spectrum->values[i] = table->values[i];
}

void interpolateSpectrum10To5(SpectrumData *spectrum)
{
    interpolateHalving(spectrum, 10);
}

void interpolateSpectrum20To10(SpectrumData *spectrum)
{
    interpolateHalving(spectrum, 20);
}

short splineSpectrum20To10(SpectrumData *spectrum)
{
    const int n = spectrumValueCount(spectrum);
    if (n < 2 || spectrum->interval != 20 || 2 * n - 1 > spectrumCapacity)
        return 0;

    // The knots on the table's axes.
    const int N = curveEntries;
    float X[spectrumCapacity], Y[spectrumCapacity];
    for (int i = 0; i < n; ++i) {
        const float knotX = 100.0f * float(i) / float(n - 1);
        const float knotY = float(spectrum->values[i] / 2.0);
        X[i] = float(N - 1) * knotX / 100.0f;
        Y[i] = knotY * 65535.0f / 100.0f;
    }

    const long lead = curveLeadSamples(n);
    double out[spectrumCapacity];
    for (int i = 0; i < n; ++i) {
        out[2 * i] = spectrum->values[i];
        if (i + 1 < n) {
            const long long a = (long long)i * 65535 / (n - 1);
            const long long b = (long long)(i + 1) * 65535 / (n - 1);
            const std::uint16_t entry = curveEntry(CurveSegment(X, Y, n, i), (a + b) / 2, lead);
            out[2 * i + 1] = double(entry) / 655.35 * 2.0;
        }
    }
    std::memcpy(spectrum->values, out, sizeof(double) * size_t(2 * n - 1));
    spectrum->interval = 10;
    return 0;
}

void resampleSpectrum(SpectrumData *spectrum, int newStart, int newEnd, int newInterval)
{
    const int n = spectrumValueCount(spectrum);
    if (n == 0 || newStart < 0 || newInterval <= 0 || newEnd < newStart)
        return;
    const int k = newInterval / spectrum->interval;
    const long long newCount = rangeCount(newStart, newEnd, newInterval);
    if (k == 0 || newCount > spectrumCapacity)
        return;

    const long long oldStart = spectrum->start;
    const long long oldEnd = oldStart + (long long)(n - 1) * spectrum->interval;
    double out[spectrumCapacity] = {};
    // Each new wavelength takes the value stored for it, or the linear
    // interpolation of its neighbours when it falls between the old ones, so
    // that every value belongs to the wavelength it is stored for.
    const double step = spectrum->interval;
    for (long long i = 0; i < newCount; ++i) {
        const long long lambda = newStart + i * newInterval;
        if (lambda < oldStart || lambda > oldEnd)
            continue;
        const double position = double(lambda - oldStart) / step;
        const int below = std::min(int(position), n - 1);
        const double t = position - below;
        out[i] = below + 1 < n && t > 0.0
                     ? spectrum->values[below] * (1.0 - t) + spectrum->values[below + 1] * t
                     : spectrum->values[below];
    }
    std::memcpy(spectrum->values, out, sizeof(out));
    spectrum->start = newStart;
    spectrum->end = newEnd;
    spectrum->interval = newInterval;
}

void extendSpectrum(SpectrumData *spectrum, int start, int end)
{
    const int n = spectrumValueCount(spectrum);
    if (n == 0)
        return;
    const long long step = spectrum->interval;
    const long long oldStart = spectrum->start;
    const long long oldEnd = oldStart + (long long)(n - 1) * step;
    // The spectrum's own grid is kept: the range grows by whole steps until it
    // reaches the requested wavelengths (without going below 0 nm).
    long long before = start < oldStart ? (oldStart - start + step - 1) / step : 0;
    while (before > 0 && oldStart - before * step < 0)
        --before;
    const long long after = end > oldEnd ? ((long long)end - oldEnd + step - 1) / step : 0;
    const long long total = before + n + after;
    if ((before == 0 && after == 0) || total > spectrumCapacity)
        return;

    double out[spectrumCapacity];
    for (long long i = 0; i < total; ++i) {
        const long long j = std::clamp<long long>(i - before, 0, n - 1);
        out[i] = spectrum->values[j];
    }
    std::memcpy(spectrum->values, out, sizeof(double) * size_t(total));
    spectrum->start = int(oldStart - before * step);
    spectrum->end = int(oldEnd + after * step);
}

void spectrumToXYZ(const SpectrumData *spectrum, float xyz[3],
                   const IlluminantTable *const *illuminants, int illuminant,
                   const ObserverTable *const *observers, int observer)
{
    reflectanceXYZ(spectrum, xyz, illuminants, illuminant, observers, observer, false);
}

void spectrumToXYZD50(const SpectrumData *spectrum, float xyz[3])
{
    spectrumToXYZ(spectrum, xyz, spectralIlluminants, spectralIlluminantD50, spectralObservers, 0);
}

void spectrumToXYZSubsampled(const SpectrumData *spectrum, float xyz[3],
                             const IlluminantTable *const *illuminants, int illuminant,
                             const ObserverTable *const *observers, int observer,
                             bool subsample)
{
    reflectanceXYZ(spectrum, xyz, illuminants, illuminant, observers, observer, subsample);
}

void spectrumToXYZD50Subsampled(const SpectrumData *spectrum, float xyz[3], bool subsample)
{
    spectrumToXYZSubsampled(spectrum, xyz, spectralIlluminants, spectralIlluminantD50,
                            spectralObservers, 0, subsample);
}

void emissionToXYZ(const SpectrumData *light, float xyz[3],
                   const ObserverTable *const *observers, int observer)
{
    if (!xyz)
        return;
    if (!light || spectrumValueCount(light) == 0) {
        setZero(xyz);
        return;
    }
    const ObserverTable *obs = observerAt(observers, observer);
    if (!obs)
        return;
    SpectrumData s = *light;
    if (!bringTo5nm(&s) || spectrumValueCount(&s) == 0) {
        setZero(xyz);
        return;
    }
    emissionCore(s, xyz, *obs);
}

void spectrumToXYZUnderIlluminant(const SpectrumData *spectrum, float xyz[3],
                                  const SpectrumData *illuminant,
                                  const ObserverTable *const *observers, int observer)
{
    float lightXYZ[3];
    if (xyz && xyzUnderIlluminant(spectrum, illuminant, observers, observer, false, xyz, lightXYZ) ==
                   Outcome::zero)
        setZero(xyz);
}

void spectrumToXYZLabObserver(const SpectrumData *spectrum, float xyz[3], float lab[3],
                              const SpectrumData *illuminant,
                              const ObserverTable *const *observers, int observer)
{
    if (!xyz || !lab)
        return;
    float lightXYZ[3];
    switch (xyzUnderIlluminant(spectrum, illuminant, observers, observer, true, xyz, lightXYZ)) {
    case Outcome::unchanged:
        return;
    case Outcome::zero:
        setZero(xyz);
        setZero(lab);
        return;
    case Outcome::computed:
        break;
    }
    const float white[3] = {lightXYZ[0] * 100.0f / lightXYZ[1], 100.0f,
                            lightXYZ[2] * 100.0f / lightXYZ[1]};
    xyzToLabWhite(xyz, lab, white);
}

void spectrumToXYZLab(const SpectrumData *spectrum, float xyz[3], float lab[3],
                      const SpectrumData *illuminant)
{
    spectrumToXYZLabObserver(spectrum, xyz, lab, illuminant, spectralObservers, 0);
}

void spectrumToXYZLabD50(const SpectrumData *spectrum, float xyz[3], float lab[3])
{
    SpectrumData d50;
    copySpectralTable(spectralIlluminants[spectralIlluminantD50], &d50);
    spectrumToXYZLabObserver(spectrum, xyz, lab, &d50, spectralObservers, 0);
}

void xyzToLabWhite(const float xyz[3], float lab[3], const float white[3])
{
    if (xyz && lab && white)
        xyzToLabCore(xyz, lab, white, true);
}

void xyzToLabD50(const float xyz[3], float lab[3])
{
    xyzToLabWhite(xyz, lab, d50White);
}

void xyzToLabWhiteClampL(const float xyz[3], float lab[3], const float white[3])
{
    if (xyz && lab && white)
        xyzToLabCore(xyz, lab, white, false);
}

void labToXYZD50(const float lab[3], float xyz[3])
{
    if (!lab || !xyz)
        return;
    const float fy = (lab[0] + 16.0f) / 116.0f;
    const float f[3] = {fy + lab[1] / 500.0f, fy, fy - lab[2] / 200.0f};
    for (int i = 0; i < 3; ++i) {
        const float r = f[i] >= 0.20689656f ? f[i] * f[i] * f[i] : (f[i] - 4.0f / 29.0f) / 7.787f;
        xyz[i] = clampf(r * d50White[i], 0.0f, 200.0f);
    }
}

void xyzToxyY(const float xyz[3], float xyY[3])
{
    if (!xyz || !xyY)
        return;
    const float X = xyz[0], Y = xyz[1], Z = xyz[2];
    const float sum = X + Y + Z;
    if (sum == 0.0f) {
        xyY[0] = xyY[1] = 0.0f;
    } else {
        xyY[0] = X / sum;
        xyY[1] = Y / sum;
    }
    xyY[2] = Y;
}

void xyYToXYZ(const float xyY[3], float xyz[3])
{
    if (!xyY || !xyz)
        return;
    const float x = xyY[0], y = xyY[1], Y = xyY[2];
    if (y == 0.0f) {
        xyz[0] = xyz[2] = 0.0f;
    } else {
        xyz[0] = x * Y / y;
        xyz[2] = (1.0f - x - y) * Y / y;
    }
    xyz[1] = Y;
}

void xyzToUvPrime(const float xyz[3], float uv[2])
{
    if (!xyz || !uv)
        return;
    const float X = std::max(xyz[0], 0.0f), Y = std::max(xyz[1], 0.0f), Z = std::max(xyz[2], 0.0f);
    const float d = X + 15.0f * Y + 3.0f * Z;
    if (d == 0.0f) {
        uv[0] = uv[1] = 0.0f;
        return;
    }
    uv[0] = 4.0f * X / d;
    uv[1] = 9.0f * Y / d;
}

void rgb16ToHsl16(const std::uint16_t rgb[3], std::uint16_t hsl[3])
{
    if (!rgb || !hsl)
        return;
    const int r = rgb[0] / 257, g = rgb[1] / 257, b = rgb[2] / 257;
    const int mx = std::max({r, g, b});
    const int mn = std::min({r, g, b});
    const int l = (mx + mn) / 2;
    int h = 0, s = 0;
    if (mx != mn) {
        const int d = mx - mn;
        s = l < 128 ? 255 * d / (mx + mn) : 255 * d / (510 - mx - mn);
        if (r == mx)
            h = ((g - b) * 85 + 1) / (2 * d);
        else if (g == mx)
            h = ((b - r) * 85 + 1) / (2 * d) + 85;
        else
            h = ((r - g) * 85 + 1) / (2 * d) + 170;
        if (h < 0)
            h += 255;
    }
    hsl[0] = std::uint16_t(h * 257);
    hsl[1] = std::uint16_t(s * 257);
    hsl[2] = std::uint16_t(l * 257);
}
