/*
 * Checks the spectral colorimetry routines with GoogleTest: the built-in illuminant and observer
 * tables, their white points, and their agreement with the colord-data spectra wherever those
 * files can be read. The helpers flat and ramp build SpectrumData records, which the tests pass to
 * the interpolation, spline, resampling and extension routines and then compare value by value.
 * Further tests integrate spectra to XYZ under a table, a copied illuminant or D50. They check
 * that invalid spectra give zero, that table indices out of range leave the output untouched, and
 * they cover the Lab, xyY, u'v' and HSL conversions.
 */
#include "imagefiles/SpectralColorimetry.h"

#include "SplineReference.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Builds a spectrum with the same value in every slot, so slots past the spectrum's own count hold
// that value too; the tests use this as padding.
SpectrumData flat(int start, int end, int interval, double value)
{
    SpectrumData s;
    // Clears the whole record first, so any field not set below starts at zero.
    std::memset(&s, 0, sizeof(s));
    s.start = start;
    s.end = end;
    s.interval = interval;
    for (int i = 0; i < spectrumCapacity; ++i)
        s.values[i] = value;
    return s;
}

// Gives value 10 + 2i to the i-th wavelength and leaves zero in the slots past it; for example,
// ramp(400, 700, 10) holds 31 values from 10 to 70.
SpectrumData ramp(int start, int end, int interval)
{
    SpectrumData s = flat(start, end, interval, 0.0);
    const int n = (end - start) / interval + 1;
    for (int i = 0; i < n; ++i)
        s.values[i] = 10.0 + 2.0 * i;
    return s;
}

TEST(SpectralColorimetry, BuiltInTablesHaveTheirNamesRangesAndCounts)
{
    // The order here is the index order that the other tests rely on: 1 is A, 4 is D50, 6 is D65,
    // 9 is F2 and 11 is LED_B3.
    const struct { const char *name; int start, end; } expected[spectralIlluminantCount] = {
        {"SE", 300, 830},  {"A", 300, 830},   {"B", 320, 780},  {"C", 300, 830},
        {"D50", 300, 830}, {"D55", 300, 830}, {"D65", 300, 830}, {"D75", 320, 780},
        {"UV", 380, 750},  {"F2", 380, 780},  {"F11", 380, 780}, {"LED_B3", 380, 780},
    };
    for (int i = 0; i < spectralIlluminantCount; ++i) {
        const IlluminantTable *t = spectralIlluminants[i];
        ASSERT_NE(t, nullptr);
        EXPECT_STREQ(t->name, expected[i].name);
        EXPECT_EQ(t->start, expected[i].start) << t->name;
        EXPECT_EQ(t->end, expected[i].end) << t->name;
        EXPECT_EQ(t->interval, 5) << t->name;
        // The number of values at 5 nm steps; for example, 300 to 830 gives 530 / 5 + 1 = 107.
        const int n = (t->end - t->start) / 5 + 1;
        for (int k = 0; k < n; ++k) {
            EXPECT_TRUE(std::isfinite(t->values[k]));
            EXPECT_GE(t->values[k], 0.0f) << t->name << " " << t->start + 5 * k;
        }
    }
    for (int i = 0; i < spectralObserverCount; ++i) {
        const ObserverTable *o = spectralObservers[i];
        // Observer 0 is the 2 degree table and observer 1 is the 10 degree one.
        EXPECT_STREQ(o->name, i == 0 ? "2" : "10");
        EXPECT_EQ(o->start, 360);
        EXPECT_EQ(o->end, 780);
        EXPECT_EQ(o->interval, 5);
    }
}

TEST(SpectralColorimetry, TablesKeepThePublishedScale)
{
    // A and the D series are 100 at 560 nm; the others keep their own scale.
    const struct { int index; double at560; } cases[] = {
        {1, 100.0}, {2, 102.80}, {3, 105.30}, {4, 100.0}, {5, 100.0},
        {6, 100.0}, {7, 100.0},  {11, 15.08},
    };
    for (const auto &c : cases) {
        const IlluminantTable *t = spectralIlluminants[c.index];
        // The slot of 560 nm depends on each table's start; for B, which starts at 320, it is (560
        // - 320) / 5 = 48.
        EXPECT_NEAR(t->values[(560 - t->start) / 5], c.at560, 1e-4) << t->name;
    }
    const IlluminantTable *se = spectralIlluminants[0];
    // 107 slots cover SE's whole range from 300 to 830 nm.
    for (int k = 0; k < 107; ++k)
        EXPECT_EQ(se->values[k], 1.0f);
    const IlluminantTable *uv = spectralIlluminants[8];
    EXPECT_FLOAT_EQ(uv->values[0], 10.08f);
    EXPECT_FLOAT_EQ(uv->values[10], 20.44f);
    EXPECT_FLOAT_EQ(uv->values[74], 0.2f);
    // C is published up to 780 nm; the compiled table holds that value on.
    const IlluminantTable *c = spectralIlluminants[3];
    // The slots for 785 to 830 nm are 97 to 106, and each must equal slot 96 (780 nm).
    for (int nm = 785; nm <= 830; nm += 5)
        EXPECT_EQ(c->values[(nm - 300) / 5], c->values[(780 - 300) / 5]);
    // Observer peaks: y-bar(555) = 1 for 2 degrees, 0.99911 for 10 degrees.
    EXPECT_FLOAT_EQ(spectralObservers[0]->values[(555 - 360) / 5][1], 1.0f);
    // The second index picks the component, and component 1 is y-bar.
    EXPECT_NEAR(spectralObservers[1]->values[(555 - 360) / 5][1], 0.99911f, 1e-5);
}

TEST(SpectralColorimetry, WhitePointsOfTheTables)
{
    // Chromaticities of the CIE white points (CIE 15), 2 and 10 degrees.
    const struct { int illuminant, observer; double x, y; } cases[] = {
        {6, 0, 0.31272, 0.32903}, {4, 0, 0.34567, 0.35851}, {1, 0, 0.44757, 0.40745},
        {3, 0, 0.31006, 0.31616}, {5, 0, 0.33242, 0.34743}, {7, 0, 0.29902, 0.31485},
        {9, 0, 0.3721, 0.3751},   {10, 0, 0.3805, 0.3769},  {2, 0, 0.34842, 0.35161},
        {6, 1, 0.31382, 0.33100}, {4, 1, 0.34773, 0.35952},
    };
    for (const auto &c : cases) {
        SpectrumData light;
        // The illuminant is copied into a SpectrumData record and integrated as emitted light;
        // xyzToxyY then gives its chromaticity, which must lie within 3e-4 of the published point.
        copySpectralTable(spectralIlluminants[c.illuminant], &light);
        float xyz[3], xyY[3];
        emissionToXYZ(&light, xyz, spectralObservers, c.observer);
        xyzToxyY(xyz, xyY);
        EXPECT_NEAR(xyY[0], c.x, 3e-4) << spectralIlluminants[c.illuminant]->name;
        EXPECT_NEAR(xyY[1], c.y, 3e-4) << spectralIlluminants[c.illuminant]->name;
    }
}

// colord-data's spectra ("SPECTRAL_START_NM", "SPECTRAL_END_NM",
// "SPECTRAL_BANDS" and the values after BEGIN_DATA), one row per data line.
struct ColordSpectrum
{
    // These stay -1 when their keys are missing from the file.
    double start = 0, end = 0;
    int bands = 0;
    std::vector<std::vector<double>> rows;
};

// Returns false when the file cannot be opened, when BANDS is missing or below 2, when the data
// markers are absent, or when no data line has exactly BANDS numbers.
bool readColord(const QString &path, ColordSpectrum &out)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(f.readAll());
    const auto number = [&text](const char *key) {
        const QRegularExpressionMatch m =
            QRegularExpression(QString::fromUtf8(key) + QStringLiteral("\\s+([0-9.]+)")).match(text);
        // A missing key gives -1, which makes a missing SPECTRAL_BANDS fail the bands < 2 check
        // below.
        return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
    };
    out.start = number("SPECTRAL_START_NM");
    out.end = number("SPECTRAL_END_NM");
    out.bands = int(number("SPECTRAL_BANDS"));
    const int begin = text.indexOf(QStringLiteral("\nBEGIN_DATA\n"));
    const int stop = text.indexOf(QStringLiteral("END_DATA\n"), begin + 1);
    if (begin < 0 || stop < 0 || out.bands < 2)
        return false;
    // 12 is the length of "\nBEGIN_DATA\n", so the data start just after the marker line and end
    // before END_DATA.
    const QString data = text.mid(begin + 12, stop - begin - 12);
    for (const QString &line : data.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        std::vector<double> row;
        for (const QString &v : line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
            row.push_back(v.toDouble());
        // Lines with any other count of numbers are skipped rather than padded.
        if (int(row.size()) == out.bands)
            out.rows.push_back(row);
    }
    return !out.rows.empty();
}

TEST(SpectralColorimetry, IlluminantsAgreeWithColordOverTheCommonRange)
{
    const struct { int index; const char *file; double tolerance; } cases[] = {
        {1, "CIE-A.sp", 0.003},    {2, "CIE-B.sp", 0.006},   {3, "CIE-C.sp", 0.006},
        {4, "CIE-D50.sp", 0.1},    {5, "CIE-D55.sp", 0.006}, {6, "CIE-D65.sp", 0.001},
        {9, "CIE-F2.sp", 0.006},   {10, "CIE-F11.sp", 0.006},
    };
    int compared = 0;
    for (const auto &c : cases) {
        ColordSpectrum ref;
        if (!readColord(QStringLiteral("/usr/share/colord/illuminant/") + QString::fromUtf8(c.file), ref))
            continue;
        const IlluminantTable *t = spectralIlluminants[c.index];
        // The reference spacing is derived from its range; for 300 to 830 nm in 107 bands, step is
        // 5, and 560 nm lands at pos 52.
        const double step = (ref.end - ref.start) / (ref.bands - 1);
        for (int nm = t->start; nm <= t->end; nm += 5) {
            const double pos = (nm - ref.start) / step;
            // Only wavelengths that fall exactly on a reference band inside its range are
            // compared; nothing is interpolated.
            if (pos < 0 || pos > ref.bands - 1 || std::fabs(pos - std::round(pos)) > 1e-9)
                continue;
            // The reference row is scaled by 100 before comparing; only its first row is used.
            EXPECT_NEAR(t->values[(nm - t->start) / 5], 100.0 * ref.rows[0][size_t(std::lround(pos))],
                        c.tolerance)
                << t->name << " at " << nm << " nm";
            ++compared;
        }
    }
    // If no file could be read, nothing was compared and the test is skipped rather than passed.
    if (compared == 0)
        GTEST_SKIP() << "colord-data is not installed";
}

TEST(SpectralColorimetry, ObserversAgreeWithColord)
{
    const char *files[2] = {"/usr/share/colord/cmf/CIE1931-2deg-XYZ.cmf",
                            "/usr/share/colord/cmf/CIE1964-10deg-XYZ.cmf"};
    int compared = 0;
    for (int o = 0; o < 2; ++o) {
        ColordSpectrum ref;
        // A colour matching function file must hold exactly three rows, one each for x-bar, y-bar
        // and z-bar.
        if (!readColord(QString::fromUtf8(files[o]), ref) || ref.rows.size() != 3)
            continue;
        for (int nm = 360; nm <= 780; nm += 5) {
            // Assumes the reference is on a 5 nm grid; the position is rounded from its start, and
            // bands outside the reference range are skipped.
            const int pos = int(std::lround((nm - ref.start) / 5.0));
            if (pos < 0 || pos >= ref.bands)
                continue;
            for (int k = 0; k < 3; ++k) {
                const double ours = spectralObservers[o]->values[(nm - 360) / 5][k];
                // The tolerance is 1e-6 absolute plus 1e-6 relative, so values near zero are still
                // held to a fixed bound.
                EXPECT_NEAR(ours, ref.rows[size_t(k)][size_t(pos)], 1e-6 + 1e-6 * std::fabs(ours))
                    << "observer " << o << " component " << k << " at " << nm;
                ++compared;
            }
        }
    }
    if (compared == 0)
        GTEST_SKIP() << "colord-data is not installed";
}

TEST(SpectralColorimetry, InterpolationDoublesTheDensity)
{
    const struct { int interval; void (*fn)(SpectrumData *); int expectedInterval; } cases[] = {
        {10, interpolateSpectrum10To5, 5},
        {20, interpolateSpectrum20To10, 10},
    };
    for (const auto &c : cases) {
        // 31 values at the given interval; after doubling there are 61, and the value inserted
        // between 10 + 2j and 12 + 2j is their mean 11 + 2j, so slot i holds 10 + i.
        SpectrumData s = ramp(400, 400 + 30 * c.interval, c.interval);
        c.fn(&s);
        EXPECT_EQ(s.start, 400);
        EXPECT_EQ(s.end, 400 + 30 * c.interval);
        EXPECT_EQ(s.interval, c.expectedInterval);
        ASSERT_EQ(spectrumValueCount(&s), 61);
        for (int i = 0; i < 61; ++i)
            EXPECT_DOUBLE_EQ(s.values[i], 10.0 + i) << i;

        // Another interval is left alone.
        SpectrumData other = ramp(400, 700, 5);
        // Each routine only accepts its own source interval, so a 5 nm spectrum passes through
        // unchanged.
        c.fn(&other);
        EXPECT_EQ(other.interval, 5);
        // 61 values would need 121 after doubling: the record cannot hold them.
        SpectrumData wide = ramp(300, 300 + 60 * c.interval, c.interval);
        c.fn(&wide);
        EXPECT_EQ(wide.interval, c.interval);
        // Slot 1 still holding 12 rather than 11 shows nothing was inserted.
        EXPECT_DOUBLE_EQ(wide.values[1], 12.0);
    }
}

TEST(SpectralColorimetry, SplineInsertsTheCurveBetweenKnots)
{
    SpectrumData s = ramp(400, 700, 20); // 16 values on a straight line
    // 16 knots at 20 nm become 31 values at 10 nm; a return value of 0 means success.
    ASSERT_EQ(splineSpectrum20To10(&s), 0);
    EXPECT_EQ(s.interval, 10);
    ASSERT_EQ(spectrumValueCount(&s), 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_NEAR(s.values[i], 10.0 + i, 0.02) << i; // a line stays a line

    // Six knots from 400 to 500 nm: the first is 50 and the rest are 250, and the padding slots
    // beyond them are 250 as well.
    SpectrumData high = flat(400, 500, 20, 250.0);
    high.values[0] = 50.0;
    ASSERT_EQ(splineSpectrum20To10(&high), 0);
    // Odd slots are the values inserted between knots; the test requires them to stay at or below
    // 200 here even though the knots reach 250, with the middle one at 200.
    for (int i = 1; i < 11; i += 2)
        EXPECT_LE(high.values[i], 200.0) << i;
    EXPECT_NEAR(high.values[5], 200.0, 0.01);
    EXPECT_EQ(high.values[2], 250.0); // the knots themselves are kept

    SpectrumData single = flat(400, 400, 20, 5.0);
    // A spectrum of one knot has no interval to fill, so it keeps 20 nm.
    splineSpectrum20To10(&single);
    EXPECT_EQ(single.interval, 20);
}

TEST(SpectralColorimetry, SplineGivesTheValuesOfTheWholeCurveSweep)
{
    // Spectra of 2 to 60 knots: lines, plateaus, steps, clipping heights and
    // noise; every value within 1e-5 (relative) of the full sweep's.
    std::vector<SpectrumData> spectra;
    spectra.push_back(ramp(400, 700, 20));
    spectra.push_back(flat(400, 420, 20, 37.5));
    // 60 knots from 380 to 1560 nm; doubling them needs 119 values, which the test requires to
    // fit.
    spectra.push_back(flat(380, 380 + 59 * 20, 20, 0.0));
    SpectrumData high = flat(400, 500, 20, 250.0);
    high.values[0] = 50.0;
    spectra.push_back(high);
    // Slots 10 to 20 (580 to 780 nm) jump from 2 to 95, giving a step inside the range.
    SpectrumData step = flat(380, 780, 20, 2.0);
    for (int i = 10; i < 21; ++i)
        step.values[i] = 95.0;
    spectra.push_back(step);
    unsigned seed = 12345;
    auto next = [&seed] {
        // A fixed linear congruential generator keeps the random spectra the same on every run;
        // next returns 16 bits of the seed scaled to 0 to 1.
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) & 0xffff) / 65535.0;
    };
    for (int n : {2, 3, 5, 16, 21, 31, 36, 60}) {
        for (int round = 0; round < 12; ++round) {
            SpectrumData s = flat(380, 380 + (n - 1) * 20, 20, 0.0);
            for (int i = 0; i < n; ++i)
                s.values[i] = round % 3 == 0 ? 100.0 * next() : round % 3 == 1 ? 1.0 + next() : 180.0 * next() + 10.0;
            spectra.push_back(s);
        }
    }
    for (size_t c = 0; c < spectra.size(); ++c) {
        SCOPED_TRACE(c);
        SpectrumData fast = spectra[c];
        SpectrumData swept = spectra[c];
        ASSERT_EQ(splineSpectrum20To10(&fast), 0);
        tarvel_test::sweptSpline20To10(&swept);
        ASSERT_EQ(fast.interval, 10);
        const int count = spectrumValueCount(&fast);
        ASSERT_EQ(count, spectrumValueCount(&swept));
        for (int i = 0; i < count; ++i)
            EXPECT_NEAR(fast.values[i], swept.values[i], 1e-5 * std::fabs(swept.values[i])) << i;
    }
}

TEST(SpectralColorimetry, ResampleKeepsEveryKthValue)
{
    // 71 values from 380 nm; 400 nm is old slot 4, and every second slot after it is kept, so new
    // slot 0 holds 10 + 2 * 4 = 18.
    SpectrumData s = ramp(380, 730, 5);
    resampleSpectrum(&s, 400, 700, 10);
    EXPECT_EQ(s.start, 400);
    EXPECT_EQ(s.end, 700);
    EXPECT_EQ(s.interval, 10);
    for (int i = 0; i < 31; ++i)
        EXPECT_DOUBLE_EQ(s.values[i], 10.0 + 2.0 * (4 + 2 * i)) << i; // the 400, 410, ... values

    SpectrumData late = ramp(420, 700, 10);
    // Slots for 400 and 410 nm lie before the old start and become 0; 420 nm takes old slot 0
    // (10), and 700 nm takes old slot 28.
    resampleSpectrum(&late, 400, 700, 10);
    EXPECT_EQ(late.values[0], 0.0);
    EXPECT_EQ(late.values[1], 0.0);
    EXPECT_DOUBLE_EQ(late.values[2], 10.0);
    EXPECT_DOUBLE_EQ(late.values[30], 10.0 + 2.0 * 28);

    SpectrumData coarse = ramp(400, 700, 20);
    resampleSpectrum(&coarse, 400, 700, 10); // k = 0: unchanged
    EXPECT_EQ(coarse.interval, 20);
    SpectrumData tooLong = ramp(400, 700, 5);
    // 0 to 1300 nm at 10 nm would need 131 values, so the record is left as it was, still starting
    // at 400.
    resampleSpectrum(&tooLong, 0, 1300, 10); // 131 values do not fit
    EXPECT_EQ(tooLong.start, 400);
}

// Spacings that do not divide the new one, and grids that are shifted
// against it, are interpolated: every value is the one of its wavelength.
TEST(SpectralColorimetry, ResampleInterpolatesBetweenForeignGrids)
{
    const struct
    {
        int start;
        int end;
        int interval;
    } cases[] = {{380, 730, 3}, {381, 730, 10}, {400, 700, 7}, {395, 705, 4}, {402, 698, 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << "-" << c.end << " by " << c.interval);
        // The value of each wavelength is a line in the wavelength, which
        // linear interpolation reproduces.
        SpectrumData s;
        s.start = c.start;
        s.interval = c.interval;
        // The end is set to the last grid point; for example, 381 to 730 by 10 gives n = 35 and an
        // end of 721, so 730 lies outside.
        const int n = (c.end - c.start) / c.interval + 1;
        ASSERT_LE(n, spectrumCapacity);
        s.end = c.start + (n - 1) * c.interval;
        for (int i = 0; i < n; ++i)
            s.values[i] = 0.1 * (c.start + i * c.interval) - 20.0;
        const int last = s.end;
        resampleSpectrum(&s, 400, 700, 10);
        EXPECT_EQ(s.start, 400);
        EXPECT_EQ(s.end, 700);
        EXPECT_EQ(s.interval, 10);
        for (int i = 0; i < 31; ++i) {
            const int nm = 400 + 10 * i;
            // Target wavelengths outside the source grid must be 0; those inside must equal the
            // line at that wavelength.
            const double expected = nm < c.start || nm > last ? 0.0 : 0.1 * nm - 20.0;
            EXPECT_NEAR(s.values[i], expected, 1e-9) << nm;
        }
    }

    // A coarser grid that starts below the old one, off its steps: each value
    // still belongs to its own wavelength.
    SpectrumData s;
    s.start = 400;
    s.end = 700;
    s.interval = 10;
    for (int i = 0; i < 31; ++i)
        s.values[i] = 0.1 * (400 + 10 * i) - 20.0;
    // The new grid of 17 values from 390 to 710 nm at 20 nm starts and ends one step outside the
    // source's 400 to 700 nm.
    resampleSpectrum(&s, 390, 710, 20);
    EXPECT_EQ(s.start, 390);
    EXPECT_EQ(s.end, 710);
    EXPECT_EQ(s.interval, 20);
    EXPECT_EQ(s.values[0], 0.0); // 390 nm lies before the old range
    for (int i = 1; i < 16; ++i) {
        const int nm = 390 + 20 * i;
        EXPECT_NEAR(s.values[i], 0.1 * nm - 20.0, 1e-9) << nm;
    }
    EXPECT_EQ(s.values[16], 0.0); // 710 nm lies after it
}

TEST(SpectralColorimetry, ExtendRepeatsTheEndValues)
{
    SpectrumData s = ramp(400, 700, 10);
    // Four steps are added before 400 nm and eight after 700 nm, giving 43 values; slots 0 to 4
    // repeat the first value 10, and slots 34 to 42 repeat the last value 70.
    extendSpectrum(&s, 360, 780);
    EXPECT_EQ(s.start, 360);
    EXPECT_EQ(s.end, 780);
    ASSERT_EQ(spectrumValueCount(&s), 43);
    for (int i = 0; i <= 4; ++i)
        EXPECT_DOUBLE_EQ(s.values[i], 10.0);
    EXPECT_DOUBLE_EQ(s.values[5], 12.0);
    EXPECT_DOUBLE_EQ(s.values[34], 70.0);
    EXPECT_DOUBLE_EQ(s.values[42], 70.0);

    // A 20 nm grid from 390 nm stays on its grid: 350, 370, 390, ...
    SpectrumData odd = ramp(390, 710, 20);
    // The start moves down on the 20 nm grid to 350, the first point at or below 360; the end
    // stays at 710 because it already reaches past 700, and 390 nm is now slot 2.
    extendSpectrum(&odd, 360, 700);
    EXPECT_EQ(odd.start, 350);
    EXPECT_EQ(odd.end, 710);
    EXPECT_DOUBLE_EQ(odd.values[2], 10.0);
}

TEST(SpectralColorimetry, PerfectWhiteUnderATableOf100)
{
    // 107 values of 100 cover 300 to 830 nm at 5 nm, matching the table's range.
    static const std::vector<float> hundred(107, 100.0f);
    const IlluminantTable table = {"100", 300, 830, 5, hundred.data()};
    // Only slot 0 is filled, and the call below picks index 0.
    const IlluminantTable *tables[spectralIlluminantCount] = {&table};
    for (int interval : {5, 10, 20}) {
        SpectrumData white = flat(380, 740, interval, 1.0);
        float xyz[3] = {-1, -1, -1};
        // A reflectance of 1 under this table must give 1 for X, Y and Z alike at each of the
        // three intervals.
        spectrumToXYZ(&white, xyz, tables, 0, spectralObservers, 0);
        for (float v : xyz)
            EXPECT_NEAR(v, 1.0f, interval == 20 ? 2e-3 : 1e-4) << interval; // 20 nm: spline steps of 200/65535
    }
}

TEST(SpectralColorimetry, UnsupportedOrInvalidSpectraGiveZero)
{
    const SpectrumData cases[] = {
        flat(400, 700, 2, 50.0),     // 2 nm: no supported combination
        flat(-1, 700, 10, 50.0),     // no spectrum
        flat(400, 700, 0, 50.0),     // no interval
        flat(400, 300, 10, 50.0),    // end before start
        flat(300, 900, 5, 50.0),     // 121 values
        flat(300, 900, 10, 50.0),    // 61 values: 121 after interpolation
    };
    SpectrumData d65;
    copySpectralTable(spectralIlluminants[6], &d65);
    for (const SpectrumData &s : cases) {
        // The outputs start at 7, so zeros show that the calls wrote them.
        float xyz[3] = {7, 7, 7}, lab[3] = {7, 7, 7};
        spectrumToXYZ(&s, xyz, spectralIlluminants, 6, spectralObservers, 0);
        EXPECT_EQ(xyz[0], 0.0f);
        EXPECT_EQ(xyz[1], 0.0f);
        EXPECT_EQ(xyz[2], 0.0f);
        // Each call gets Y reset to 7, so it has to write its own zero.
        xyz[1] = 7;
        spectrumToXYZUnderIlluminant(&s, xyz, &d65, spectralObservers, 0);
        EXPECT_EQ(xyz[1], 0.0f);
        xyz[1] = 7;
        spectrumToXYZLabD50(&s, xyz, lab);
        EXPECT_EQ(xyz[1], 0.0f);
        EXPECT_EQ(lab[0], 0.0f);
        xyz[1] = 7;
        emissionToXYZ(&s, xyz, spectralObservers, 0);
        EXPECT_EQ(xyz[1], 0.0f);
    }
}

TEST(SpectralColorimetry, IndexOutsideTheTablesLeavesTheOutput)
{
    const SpectrumData s = flat(380, 780, 5, 50.0);
    // Indices -1 and 12 lie outside the 12 illuminants, and -1 and 2 outside the two observers.
    const struct { int illuminant, observer; } cases[] = {{-1, 0}, {12, 0}, {4, -1}, {4, 2}};
    for (const auto &c : cases) {
        float xyz[3] = {7, 8, 9};
        spectrumToXYZ(&s, xyz, spectralIlluminants, c.illuminant, spectralObservers, c.observer);
        // Unlike an invalid spectrum, which gives zeros, a bad index leaves the earlier contents
        // in place.
        EXPECT_EQ(xyz[0], 7.0f);
        EXPECT_EQ(xyz[2], 9.0f);
    }
    float xyz[3] = {7, 8, 9};
    emissionToXYZ(&s, xyz, spectralObservers, 5);
    EXPECT_EQ(xyz[1], 8.0f);
}

TEST(SpectralColorimetry, WhiteUnderAnIlluminantGivesY100)
{
    const int illuminants[] = {1, 4, 6, 9, 11};
    for (int i : illuminants) {
        SpectrumData light;
        copySpectralTable(spectralIlluminants[i], &light);
        // A perfect white of 100 under any of these illuminants must give Y = 100, so the
        // normalisation follows the illuminant.
        SpectrumData white = flat(360, 780, 5, 100.0);
        float xyz[3];
        spectrumToXYZUnderIlluminant(&white, xyz, &light, spectralObservers, 0);
        EXPECT_NEAR(xyz[1], 100.0f, 0.01f) << spectralIlluminants[i]->name;
    }
    // D65 by name: X and Z of its white point.
    SpectrumData d65;
    copySpectralTable(spectralIlluminants[6], &d65);
    SpectrumData white = flat(360, 780, 5, 100.0);
    float xyz[3];
    spectrumToXYZUnderIlluminant(&white, xyz, &d65, spectralObservers, 0);
    // These are D65's white point X and Z for the 2 degree observer.
    EXPECT_NEAR(xyz[0], 95.04f, 0.05f);
    EXPECT_NEAR(xyz[2], 108.88f, 0.05f);
}

TEST(SpectralColorimetry, LabOfWhiteUnderD50)
{
    for (int interval : {5, 10, 20}) {
        SpectrumData white = flat(380, 780, interval, 100.0);
        float xyz[3], lab[3];
        // White under D50 must give L* 100 with a* and b* 0 at every supported interval.
        spectrumToXYZLabD50(&white, xyz, lab);
        EXPECT_NEAR(lab[0], 100.0f, 0.01f) << interval;
        EXPECT_NEAR(lab[1], 0.0f, 0.01f) << interval;
        EXPECT_NEAR(lab[2], 0.0f, 0.01f) << interval;
    }
    // A grey of 18 % is L* 49.5 under any illuminant.
    SpectrumData grey = flat(400, 700, 10, 18.0);
    SpectrumData a;
    copySpectralTable(spectralIlluminants[1], &a);
    float xyz[3], lab[3];
    // Y/Yn = 0.18, and 0.18 to the power 1/3 is 0.5646; 116 * 0.5646 - 16 gives 49.49.
    spectrumToXYZLab(&grey, xyz, lab, &a);
    EXPECT_NEAR(lab[0], 49.50f, 0.02f);
    EXPECT_NEAR(lab[1], 0.0f, 0.01f);
}

TEST(SpectralColorimetry, SubsampledSumsAgreeForSmoothSpectra)
{
    SpectrumData s = ramp(380, 730, 10);
    float full[3], sub[3];
    // The last argument chooses between the subsampled and the full sum; on this smooth ramp they
    // must agree within 2 %.
    spectrumToXYZD50Subsampled(&s, full, false);
    spectrumToXYZD50Subsampled(&s, sub, true);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(sub[i], full[i], 0.02f * full[i]) << i;
    float plain[3];
    spectrumToXYZD50(&s, plain);
    // The plain D50 routine must give exactly the same Y as the full sum.
    EXPECT_EQ(plain[1], full[1]);
}

TEST(SpectralColorimetry, Conversions)
{
    // The a* limits are 127.996 and -128; L* stops at 100 even for five times the D50 white.
    const struct { float xyz[3]; float lab[3]; } labCases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{96.422f, 100, 82.521f}, {100, 0, 0}},
        {{300, 100, 82.521f}, {100, 127.996f, 0}},   // a would be about 150
        {{0, 100, 82.521f}, {100, -128, 0}},
        {{482.11f, 500, 412.605f}, {100, 0.0f, 0.0f}}, // L limited to 100
    };
    for (const auto &c : labCases) {
        float lab[3];
        xyzToLabD50(c.xyz, lab);
        EXPECT_NEAR(lab[0], c.lab[0], 1e-3);
        EXPECT_NEAR(lab[1], c.lab[1], 0.05);
        EXPECT_NEAR(lab[2], c.lab[2], 0.05);
    }
    const float far[3] = {300, 100, 82.521f};
    const float d50[3] = {96.422f, 100, 82.521f};
    float lab[3];
    xyzToLabWhiteClampL(far, lab, d50);
    // This variant limits only L*, so a* can exceed the limit that xyzToLabD50 applies.
    EXPECT_GT(lab[1], 127.996f); // a and b unclamped
    const float zeroWhite[3] = {0, 0, 0};
    xyzToLabWhite(far, lab, zeroWhite);
    // With an all-zero white, the outputs must still be finite numbers.
    EXPECT_TRUE(std::isfinite(lab[0]) && std::isfinite(lab[1]) && std::isfinite(lab[2]));

    const float labIn[3] = {100, 0, 0};
    float xyz[3];
    labToXYZD50(labIn, xyz);
    EXPECT_NEAR(xyz[0], 96.422f, 1e-3);
    EXPECT_NEAR(xyz[1], 100.0f, 1e-3);
    EXPECT_NEAR(xyz[2], 82.521f, 1e-3);
    const float bright[3] = {200, 0, 0};
    labToXYZD50(bright, xyz);
    // On the way back, L* 200 is not limited and gives Y = 200.
    EXPECT_EQ(xyz[1], 200.0f);

    const float black[3] = {0, 0, 0};
    float xyY[3] = {7, 7, 7};
    xyzToxyY(black, xyY);
    EXPECT_EQ(xyY[0], 0.0f);
    EXPECT_EQ(xyY[1], 0.0f);
    EXPECT_EQ(xyY[2], 0.0f);
    const float noY[3] = {0.3f, 0.0f, 5.0f};
    // When y is 0, X and Z come out as 0 and Y is passed through.
    xyYToXYZ(noY, xyz);
    EXPECT_EQ(xyz[0], 0.0f);
    EXPECT_EQ(xyz[1], 5.0f);
    EXPECT_EQ(xyz[2], 0.0f);
    const float xyYIn[3] = {0.34567f, 0.35851f, 100.0f};
    // X = x / y * Y = 0.34567 / 0.35851 * 100 = 96.42, and Z = (1 - x - y) / y * Y = 82.51.
    xyYToXYZ(xyYIn, xyz);
    EXPECT_NEAR(xyz[0], 96.42f, 0.01f);
    EXPECT_NEAR(xyz[2], 82.51f, 0.01f);

    float uv[2] = {7, 7};
    xyzToUvPrime(black, uv);
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_EQ(uv[1], 0.0f);
    const float negative[3] = {-5, 100, 0};
    // The expected values are those for X = 0: u' is 0, and v' = 9Y / (15Y) = 900 / 1500 = 0.6.
    xyzToUvPrime(negative, uv);
    EXPECT_EQ(uv[0], 0.0f);
    EXPECT_NEAR(uv[1], 0.6f, 1e-6);
    // The denominator is 96.422 + 1500 + 3 * 82.521 = 1843.985, so u' = 4 * 96.422 / 1843.985 =
    // 0.2092 and v' = 900 / 1843.985 = 0.4881.
    xyzToUvPrime(d50, uv);
    EXPECT_NEAR(uv[0], 0.2092f, 1e-4);
    EXPECT_NEAR(uv[1], 0.4881f, 1e-4);
}

TEST(SpectralColorimetry, Rgb16ToHsl16)
{
    // Each expected component is a whole 8-bit step times 257; blue's hue of 240 degrees is 170 on
    // the 0 to 255 scale, and red's lightness is 127 rather than 127.5.
    const struct { std::uint16_t rgb[3]; std::uint16_t hsl[3]; } cases[] = {
        {{65535, 0, 0}, {0, 65535, 127 * 257}},
        {{0, 0, 65535}, {170 * 257, 65535, 127 * 257}},
        {{0, 65535, 0}, {85 * 257, 65535, 127 * 257}},
        {{32896, 32896, 32896}, {0, 0, 128 * 257}},
        {{65535, 65535, 65535}, {0, 0, 65535}},
        {{65535, 0, 32896}, {234 * 257, 65535, 127 * 257}},    // a negative hue wraps round
        {{65535, 65535, 32896}, {42 * 257, 65535, 191 * 257}},  // lightness above one half
    };
    for (const auto &c : cases) {
        std::uint16_t hsl[3];
        // For 65535, 65535, 32896 the lightness is the mean of the maximum and minimum, (255 +
        // 128) / 2, which becomes 191; the hue of 60 degrees becomes 42.
        rgb16ToHsl16(c.rgb, hsl);
        EXPECT_EQ(hsl[0], c.hsl[0]) << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];
        EXPECT_EQ(hsl[1], c.hsl[1]) << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];
        EXPECT_EQ(hsl[2], c.hsl[2]) << c.rgb[0] << " " << c.rgb[1] << " " << c.rgb[2];
    }
}

} // namespace
