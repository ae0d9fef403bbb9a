#ifndef SPECTRALCOLORIMETRY_H
#define SPECTRALCOLORIMETRY_H

#include <cstdint>

// Spectral colorimetry: the built-in illuminant and observer tables, the
// interpolation and resampling of spectra, XYZ under an illuminant and the
// small conversions between XYZ, Lab, xyY and u'v'.
//
// Plain functions over plain records. Nothing allocates except
// splineSpectrum20To10. XYZ, Lab, xyY and u'v' values are single precision.
//
// Every function that takes a spectrum checks it first: start >= 0,
// interval > 0, end >= start and at most spectrumCapacity values. An invalid
// spectrum gives XYZ (0, 0, 0) (and Lab (0, 0, 0)); functions that rewrite a
// spectrum leave an invalid one, or one whose result would not fit, unchanged.

constexpr int spectrumCapacity = 120;

// One spectrum. Value i belongs to start + i * interval;
// (end - start) / interval + 1 values are valid. start is -1 when a
// measurement patch has no spectrum.
struct SpectrumData
{
    std::int32_t start;
    std::int32_t end;
    std::int32_t interval;
    double values[spectrumCapacity];
};

// A built-in illuminant: (end - start) / interval + 1 values.
struct IlluminantTable
{
    const char *name;
    int start;
    int end;
    int interval;
    const float *values;
};

// A built-in standard observer: (end - start) / interval + 1 triples
// (x-bar, y-bar, z-bar).
struct ObserverTable
{
    const char *name;
    int start;
    int end;
    int interval;
    const float (*values)[3];
};

// The built-in tables, addressed by index:
// 0 SE, 1 A, 2 B, 3 C, 4 D50, 5 D55, 6 D65, 7 D75, 8 UV, 9 F2, 10 F11, 11 LED_B3;
// observers 0 CIE 1931 2 degree, 1 CIE 1964 10 degree.
// Functions that take table arrays expect arrays of these lengths; an index
// outside them computes nothing and leaves the output unchanged.
constexpr int spectralIlluminantCount = 12;
constexpr int spectralObserverCount = 2;
constexpr int spectralIlluminantD50 = 4;
extern const IlluminantTable *const spectralIlluminants[spectralIlluminantCount];
extern const ObserverTable *const spectralObservers[spectralObserverCount];

// Number of valid values of a spectrum, 0 when it is invalid.
int spectrumValueCount(const SpectrumData *spectrum);

void copySpectralTable(const IlluminantTable *table, SpectrumData *spectrum);

// Interval 10 (20) becomes 5 (10): the means of neighbours are inserted.
void interpolateSpectrum10To5(SpectrumData *spectrum);
void interpolateSpectrum20To10(SpectrumData *spectrum);
// Interval 20 becomes 10 through a spline curve (values limited to 0..200).
// 0 (the result code stays for callers that test for -108, out of memory,
// which no longer arises: the curve is evaluated without a table of its own).
short splineSpectrum20To10(SpectrumData *spectrum);
// Keeps every k-th value, k = newInterval / interval, when the new grid lies
// on the old one; otherwise (an interval that does not divide the new one, or
// shifted grids) each new wavelength is interpolated linearly between its old
// neighbours. Wavelengths of the new range outside the old one get 0. A new
// interval below the old one leaves the spectrum unchanged.
void resampleSpectrum(SpectrumData *spectrum, int newStart, int newEnd, int newInterval);
// Widens the range to include start..end at the same interval, repeating the
// first and last values.
void extendSpectrum(SpectrumData *spectrum, int start, int end);

// XYZ of a reflectance spectrum under a built-in illuminant. With a table of
// 100 everywhere a perfect white of 1 gives X = Y = Z = 1.
void spectrumToXYZ(const SpectrumData *spectrum, float xyz[3],
                   const IlluminantTable *const *illuminants, int illuminant,
                   const ObserverTable *const *observers, int observer);
void spectrumToXYZD50(const SpectrumData *spectrum, float xyz[3]);
// With subsample set, a 10 nm spectrum is summed at 10 nm against every
// second value of the 5 nm tables.
void spectrumToXYZSubsampled(const SpectrumData *spectrum, float xyz[3],
                             const IlluminantTable *const *illuminants, int illuminant,
                             const ObserverTable *const *observers, int observer,
                             bool subsample);
void spectrumToXYZD50Subsampled(const SpectrumData *spectrum, float xyz[3], bool subsample);
// XYZ of a light source (weights 1).
void emissionToXYZ(const SpectrumData *light, float xyz[3],
                   const ObserverTable *const *observers, int observer);
// XYZ of a reflectance spectrum under an illuminant spectrum normalised to
// its own Y: a perfect white of 100 gives Y = 100.
void spectrumToXYZUnderIlluminant(const SpectrumData *spectrum, float xyz[3],
                                  const SpectrumData *illuminant,
                                  const ObserverTable *const *observers, int observer);
void spectrumToXYZLabObserver(const SpectrumData *spectrum, float xyz[3], float lab[3],
                              const SpectrumData *illuminant,
                              const ObserverTable *const *observers, int observer);
void spectrumToXYZLab(const SpectrumData *spectrum, float xyz[3], float lab[3],
                      const SpectrumData *illuminant);
void spectrumToXYZLabD50(const SpectrumData *spectrum, float xyz[3], float lab[3]);

// L limited to 0..100, a and b to -128..127.996.
void xyzToLabWhite(const float xyz[3], float lab[3], const float white[3]);
void xyzToLabD50(const float xyz[3], float lab[3]);
// Only L is limited.
void xyzToLabWhiteClampL(const float xyz[3], float lab[3], const float white[3]);
// X, Y, Z in percent, each limited to 0..200.
void labToXYZD50(const float lab[3], float xyz[3]);
// A black (X + Y + Z = 0) gives x = y = 0.
void xyzToxyY(const float xyz[3], float xyY[3]);
// y = 0 gives X = Z = 0.
void xyYToXYZ(const float xyY[3], float xyz[3]);
// Negative components count as 0; a black gives (0, 0).
void xyzToUvPrime(const float xyz[3], float uv[2]);
void rgb16ToHsl16(const std::uint16_t rgb[3], std::uint16_t hsl[3]);

#endif
