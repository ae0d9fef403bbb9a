#ifndef KVR_TARVEL_SPECTRALPIXEL_H
#define KVR_TARVEL_SPECTRALPIXEL_H

#include "imagefiles/SpectralColorimetry.h"

#include <array>
#include <vector>

// How one pixel of a spectral image becomes XYZ: the same for the rendering,
// the export, the view's Lab samples and the densitometer.
//
// Band i of n lies at 400 + i * 300 / (n - 1) nm, the last at 700 nm. The
// reflectances (1 = a perfect reflector) are interpolated linearly onto a
// 5 nm grid from 400 to 700 nm and weighted there with the light and the
// observer. XYZ is relative to a perfect reflector under the same light,
// observer and bands: a reflectance of 1 in every band gives Y = 100 and
// the light's white, whatever the light's own scale.
//
// The weights are computed once (3 x n values); a pixel costs 3 n products.
class kVR_Tarvel_SpectralPixel
{
public:
    static constexpr int minBands = 2;
    static constexpr int maxBands = spectrumCapacity;

    // Not valid: every pixel gives black.
    kVR_Tarvel_SpectralPixel() = default;
    // n bands under the light spectrum (values at any spacing; wavelengths
    // outside its range take its first or last value) and observer table
    // 0 (2 degree) or 1 (10 degree).
    kVR_Tarvel_SpectralPixel(int bands, const SpectrumData &light, int observerTable);

    // The light of a recipe: the user illuminant when there is one, else the
    // built-in table of the illuminant code (D50 for a code without a
    // table); an observer code without a table is the 2 degree observer.
    static kVR_Tarvel_SpectralPixel forRecipe(int bands, int illuminantCode,
                                              const SpectrumData *userIlluminant, int observer);

    // The built-in table of an illuminant code (the equal-energy table for
    // "CIE E"); -1 for a code without one.
    static int tableOf(int illuminantCode);
    // The built-in table whose light a recipe without a user illuminant
    // renders under: the code's own table, D50 for a code without one.
    static int lightTableOf(int illuminantCode);

    bool isValid() const { return m_bands != 0; }
    int bands() const { return m_bands; }

    // XYZ (white Y = 100) of the n reflectances; values that are not finite
    // count as 0.
    template <class Sample>
    void toXyz(const Sample *samples, double scale, double xyz[3]) const
    {
        double sum[3] = {0.0, 0.0, 0.0};
        for (int i = 0; i < m_bands; ++i) {
            double r = double(samples[i]) * scale;
            if (!(r == r) || r > 1e30 || r < -1e30)
                r = 0.0;
            const double *w = &m_weights[std::size_t(3 * i)];
            sum[0] += r * w[0];
            sum[1] += r * w[1];
            sum[2] += r * w[2];
        }
        xyz[0] = sum[0];
        xyz[1] = sum[1];
        xyz[2] = sum[2];
    }

    // The light's white: XYZ of a perfect reflector (Y = 100).
    const std::array<double, 3> &white() const { return m_white; }

private:
    int m_bands = 0;
    std::vector<double> m_weights; // x, y, z weight of each band
    std::array<double, 3> m_white{{0.0, 0.0, 0.0}};
};

// The D50 white (Y = 100) of the L*a*b* that the proof, the export and the
// view's samples use: the connection space's.
constexpr double kVR_Tarvel_d50White[3] = {96.422, 100.0, 82.521};

#endif
