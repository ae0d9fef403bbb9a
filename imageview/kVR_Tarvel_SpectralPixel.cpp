/*
 * Builds the per-band XYZ weights that toXyz multiplies reflectances by. For each grid wavelength
 * from 400 to 700 nm in 5 nm steps, the light's power times the observer's three values is split
 * between the two bands around that wavelength. Everything is then scaled so that the summed white
 * has Y = 100. forRecipe picks the light (the user spectrum, or a built-in table through
 * lightTableOf) and the observer table. The constructor returns early on any unusable input, which
 * leaves m_bands at 0 and the object invalid.
 */
#include "kVR_Tarvel_SpectralPixel.h"

#include "engine/kVR_ColorIlluminants.h"

#include <cmath>

namespace {

constexpr int gridStart = 400;
constexpr int gridEnd = 700;
constexpr int gridStep = 5;

// The light at wavelength nm, linear between its values; outside its range
// its first or last value.
double lightAt(const SpectrumData &light, int count, double nm)
{
    // Position in the light's own samples. For example, with start 380, interval 10 and nm 405,
    // the position is 2.5, so the result is half of values[2] plus half of values[3].
    const double position = (nm - light.start) / light.interval;
    if (position <= 0.0)
        return light.values[0];
    // Clamping at count - 1 also keeps k + 1 below count in the interpolation below.
    if (position >= count - 1)
        return light.values[count - 1];
    const int k = int(position);
    const double t = position - k;
    return light.values[k] * (1.0 - t) + light.values[k + 1] * t;
}

} // namespace

kVR_Tarvel_SpectralPixel::kVR_Tarvel_SpectralPixel(int bands, const SpectrumData &light,
                                                   int observerTable)
{
    const int lightCount = spectrumValueCount(&light);
    // Any early return leaves m_bands at 0, so isValid() is false and every pixel gives black.
    if (bands < minBands || bands > maxBands || lightCount < 1 || observerTable < 0
        || observerTable >= spectralObserverCount)
        return;
    const ObserverTable &observer = *spectralObservers[observerTable];
    // The observer must cover the whole grid at exactly 5 nm, so that each grid wavelength lands
    // on one of its rows.
    if (observer.start > gridStart || observer.end < gridEnd || observer.interval != gridStep)
        return;

    std::vector<double> weights(std::size_t(3 * bands), 0.0);
    double white[3] = {0.0, 0.0, 0.0};
    // 300 is the grid's span. For example, with 7 bands the bands lie 50 nm apart, and 425 nm
    // gives position 0.5: half of its weight to band 0, half to band 1.
    const double spacing = 300.0 / (bands - 1);
    for (int nm = gridStart; nm <= gridEnd; nm += gridStep) {
        const double power = lightAt(light, lightCount, nm);
        if (!std::isfinite(power))
            return;
        const float *cmf = observer.values[(nm - observer.start) / observer.interval];
        const double w[3] = {power * cmf[0], power * cmf[1], power * cmf[2]};
        // The reflectance here is (1 - t) of band k and t of band k + 1.
        const double position = (nm - gridStart) / spacing;
        int k = int(position);
        double t = position - k;
        // At 700 nm the position equals bands - 1; this moves all of its weight onto the last band
        // without indexing past the vector.
        if (k >= bands - 1) {
            k = bands - 2;
            t = 1.0;
        }
        for (int c = 0; c < 3; ++c) {
            weights[std::size_t(3 * k + c)] += (1.0 - t) * w[c];
            weights[std::size_t(3 * (k + 1) + c)] += t * w[c];
            white[c] += w[c];
        }
    }
    // The negated comparison also rejects a NaN sum.
    if (!(white[1] > 0.0) || !std::isfinite(white[1]))
        return;
    // Dividing by the white's Y makes the result independent of the light's own scale.
    const double scale = 100.0 / white[1];
    for (double &w : weights)
        w *= scale;
    m_weights = std::move(weights);
    for (int c = 0; c < 3; ++c)
        m_white[std::size_t(c)] = white[c] * scale;
    m_bands = bands;
}

kVR_Tarvel_SpectralPixel kVR_Tarvel_SpectralPixel::forRecipe(int bands, int illuminantCode,
                                                             const SpectrumData *userIlluminant,
                                                             int observer)
{
    // An observer code without a table falls back to table 0.
    int observerTable = kVR_Color_spectralObserver(observer);
    if (observerTable < 0 || observerTable >= spectralObserverCount)
        observerTable = 0;
    // A user illuminant with no values counts as absent.
    if (userIlluminant && spectrumValueCount(userIlluminant) > 0)
        return kVR_Tarvel_SpectralPixel(bands, *userIlluminant, observerTable);
    SpectrumData light{};
    copySpectralTable(spectralIlluminants[lightTableOf(illuminantCode)], &light);
    return kVR_Tarvel_SpectralPixel(bands, light, observerTable);
}

int kVR_Tarvel_SpectralPixel::tableOf(int illuminantCode)
{
    const int table = kVR_Color_spectralIlluminant(illuminantCode);
    return table >= 0 && table < spectralIlluminantCount ? table : -1;
}

int kVR_Tarvel_SpectralPixel::lightTableOf(int illuminantCode)
{
    const int table = tableOf(illuminantCode);
    return table >= 0 ? table : spectralIlluminantD50;
}
