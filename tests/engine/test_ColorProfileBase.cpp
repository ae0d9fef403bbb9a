// The composite operations of the common profile base, driven through a
// back-end whose tag answers the tests choose.
#include "engine/kVR_ColorProfile.h"
#include "engine/kVR_ColorSignatures.h"

#include <QMap>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// The parameter is a reference to a five-char array, so only a four-letter literal plus its
// terminator compiles.
constexpr std::uint32_t S(const char (&s)[5])
{
    return kVR_Color_sig(s[0], s[1], s[2], s[3]);
}

// An empty table together with a nonzero gamma is how the tests describe a pure gamma curve.
struct Curve
{
    QVector<int> table;
    double gamma = 0.0;
};

// Answers tag queries from maps the test fills and gives fixed header answers. It also records
// every colorant query, so tests can see which tags the base class asks for and in what order.
class ScriptedProfile : public kVR_ColorProfile
{
public:
    QMap<std::uint32_t, QString> texts;
    QMap<std::uint32_t, QVector<double>> xyz;
    QMap<std::uint32_t, Curve> curves;
    // Mutable because xyzTag is const yet must record each query.
    mutable QList<std::uint32_t> xyzAsked;

    bool isValid() const override { return true; }
    std::uint32_t colorSpace() const override { return S("RGB "); }
    std::uint32_t pcs() const override { return S("XYZ "); }
    std::uint32_t deviceClass() const override { return S("mntr"); }
    QString description() const override { return QString(); }
    QByteArray data() const override { return QByteArray(); }
    QString filePath() const override { return QString(); }

    bool textTag(std::uint32_t tag, QString &text) const override
    {
        if (!texts.contains(tag))
            return false;
        text = texts.value(tag);
        return true;
    }
    // The third argument is ignored. Each stored vector must hold at least three values, since
    // exactly three are copied.
    bool xyzTag(std::uint32_t tag, double *out, int *) const override
    {
        // The tag is recorded before the lookup, so failed queries appear in the log too.
        xyzAsked << tag;
        if (!xyz.contains(tag))
            return false;
        for (int k = 0; k < 3; ++k)
            out[k] = xyz.value(tag)[k];
        return true;
    }
    bool curveTag(std::uint32_t tag, QVector<int> &table, double &gamma) const override
    {
        if (!curves.contains(tag))
            return false;
        table = curves.value(tag).table;
        gamma = curves.value(tag).gamma;
        return true;
    }
};

// Entry i is (i/(n-1))^gamma scaled to 65535 and rounded half up; n must be at least 2. For n=256
// and gamma 1.8, entry 128 is (128/255)^1.8 ≈ 0.2892, which gives 18953.
QVector<int> powerTable(int n, double gamma)
{
    QVector<int> t(n);
    for (int i = 0; i < n; ++i)
        t[i] = int(std::floor(65535.0 * std::pow(double(i) / (n - 1), gamma) + 0.5));
    return t;
}

// Evenly spaced L* from 0 to 100, mapped back to luminance: a linear segment up to L=8, a cube
// above it. For n=3, entry 1 has L=50, so y=(66/116)^3 ≈ 0.18419, which gives 12071.
QVector<int> lStarTable(int n)
{
    QVector<int> t(n);
    for (int i = 0; i < n; ++i) {
        const double l = 100.0 * i / (n - 1);
        const double y = l <= 8.0 ? l / 903.2962962962963 : std::pow((l + 16.0) / 116.0, 3.0);
        t[i] = int(std::floor(65535.0 * y + 0.5));
    }
    return t;
}

TEST(ColorProfileBase, NeutralAnswers)
{
    ScriptedProfile p;
    EXPECT_FALSE(p.isDcp());
    EXPECT_FALSE(p.isDualIlluminant());
    EXPECT_EQ(p.calibrationIlluminant1(), 0);
    EXPECT_EQ(p.calibrationIlluminant2(), 0);
    // Setting a temperature has no effect on this profile; it still reports 0.
    p.setTemperature(6500.0);
    EXPECT_EQ(p.temperature(), 0.0);
    EXPECT_TRUE(p.cameraModel().isEmpty());
    double m[9];
    EXPECT_FALSE(p.matrixTag(S("chad"), m));
    EXPECT_FALSE(p.reservedOpA());
    EXPECT_FALSE(p.reservedOpB());
    std::uint32_t size = 0;
    int error = 7;
    EXPECT_FALSE(p.rawTag(S("desc"), size, nullptr, &error));
    EXPECT_FALSE(p.setRawTag(S("desc"), size, nullptr, &error));
    // Both raw-tag calls fail without touching the error output.
    EXPECT_EQ(error, 7);
    EXPECT_FALSE(p.saveAs(QStringLiteral("/nonexistent/never-written.icc"))); // no file, no data
    ScriptedProfile other;
    // Swapping two such profiles is refused.
    EXPECT_FALSE(p.swap(other));
}

TEST(ColorProfileBase, PrivateDataListsTheTextTags)
{
    ScriptedProfile p;
    EXPECT_TRUE(p.privateData().isEmpty());

    p.texts[S("targ")] = QStringLiteral("IT8.7/4");
    p.texts[S("Exif")] = QStringLiteral("Kamera Größe");
    // Text tags are listed in privateData, but the description tag is left out.
    p.texts[S("desc")] = QStringLiteral("not listed");
    // Layout: the prefix, then for each tag its four letters and its UTF-8 text, each preceded by
    // a NUL. Exif is expected before targ, although it was set after it.
    const QByteArray expected = QByteArray("Corvane") + '\0' + "Exif" + '\0' +
                                QStringLiteral("Kamera Größe").toUtf8() + '\0' + "targ" +
                                '\0' + "IT8.7/4";
    EXPECT_EQ(p.privateData(), expected);

    // A text tag that reads as empty still counts.
    ScriptedProfile q;
    q.texts[S("wofl")] = QString();
    EXPECT_EQ(q.privateData(), QByteArray("Corvane") + '\0' + "wofl" + '\0');
}

TEST(ColorProfileBase, ColorantsAndMatrices)
{
    ScriptedProfile p;
    p.xyz[S("rXYZ")] = {0.1, 0.2, 0.3};
    p.xyz[S("gXYZ")] = {0.4, 0.5, 0.6};
    p.xyz[S("bXYZ")] = {0.7, 0.8, 0.9};

    double rows[9], m[9];
    // colorantRows gives red, green and blue as rows; rgbToXyzMatrix gives the same values
    // transposed, with the colorants as columns.
    ASSERT_TRUE(p.colorantRows(rows));
    ASSERT_TRUE(p.rgbToXyzMatrix(m));
    const double expectedRows[9] = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    const double expectedMatrix[9] = {0.1, 0.4, 0.7, 0.2, 0.5, 0.8, 0.3, 0.6, 0.9};
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(rows[i], expectedRows[i]) << i;
        EXPECT_EQ(m[i], expectedMatrix[i]) << i;
    }

    p.xyzAsked.clear();
    double g[3];
    // Null outputs are skipped rather than queried, so only green is asked for.
    EXPECT_TRUE(p.colorants(nullptr, g, nullptr));
    EXPECT_EQ(p.xyzAsked, QList<std::uint32_t>{S("gXYZ")});

    // Stops at the first failure; a failed matrix leaves its output alone.
    p.xyz.remove(S("rXYZ"));
    p.xyzAsked.clear();
    double r[3];
    EXPECT_FALSE(p.colorants(r, g, nullptr));
    EXPECT_EQ(p.xyzAsked, QList<std::uint32_t>{S("rXYZ")});
    for (double &v : m)
        v = -7.0;
    EXPECT_FALSE(p.rgbToXyzMatrix(m));
    for (double v : m)
        EXPECT_EQ(v, -7.0);
}

TEST(ColorProfileBase, ToneCurves)
{
    ScriptedProfile p;
    p.curves[S("rTRC")] = {QVector<int>(), 2.2};                 // pure gamma
    p.curves[S("gTRC")] = {powerTable(256, 1.8), 0.0};           // sampled power curve
    p.curves[S("bTRC")] = {lStarTable(1024), 0.0};               // L* curve

    QVector<int> tables[3];
    double gammas[3];
    bool pure[3], lStar[3];
    // The null checks below also cover the pure and L* flag outputs, not only the tables.
    ASSERT_TRUE(p.toneCurves(tables, gammas, pure, lStar));
    EXPECT_EQ(gammas[0], 2.2);
    EXPECT_TRUE(pure[0]);
    EXPECT_TRUE(tables[0].isEmpty());
    EXPECT_FALSE(lStar[0]);

    // For a sampled curve the gamma is estimated from the table, and the table itself is returned
    // unchanged.
    EXPECT_NEAR(gammas[1], 1.8, 0.01);
    EXPECT_FALSE(pure[1]);
    EXPECT_EQ(tables[1], powerTable(256, 1.8));
    EXPECT_FALSE(lStar[1]);

    EXPECT_FALSE(pure[2]);
    EXPECT_TRUE(lStar[2]);
    EXPECT_EQ(tables[2].size(), 1024);

    // A missing curve fails the whole call; nulls are refused.
    p.curves.remove(S("bTRC"));
    EXPECT_FALSE(p.toneCurves(tables, gammas, pure, lStar));
    EXPECT_FALSE(p.toneCurves(nullptr, gammas, pure, lStar));
    EXPECT_FALSE(p.toneCurves(tables, gammas, nullptr, lStar));
}

TEST(ColorProfileBase, LStarTableRecognition)
{
    for (int n : {2, 3, 17, 256, 4096})
        EXPECT_TRUE(kVR_Color_isLStarTable(lStarTable(n))) << n;
    QVector<int> offByOne = lStarTable(256);
    // A single entry one unit off is rejected, so recognition needs an exact match after rounding.
    offByOne[100] += 1;
    EXPECT_FALSE(kVR_Color_isLStarTable(offByOne));
    EXPECT_FALSE(kVR_Color_isLStarTable(QVector<int>{}));
    // A table must have at least two entries to be recognised.
    EXPECT_FALSE(kVR_Color_isLStarTable(QVector<int>{0}));
    EXPECT_FALSE(kVR_Color_isLStarTable(powerTable(256, 2.2)));
}

TEST(ColorProfileBase, GammaEstimate)
{
    const struct
    {
        QVector<int> table;
        double gamma;
        double tolerance;
    } cases[] = {
        {powerTable(1024, 2.2), 2.2, 0.005},
        {powerTable(256, 1.0), 1.0, 0.005},
        {powerTable(16, 0.45), 0.45, 0.01},
        {QVector<int>{0, 65535}, 1.0, 0.0},        // nothing between the ends
        {QVector<int>{}, 1.0, 0.0},
        {QVector<int>{0, 0, 0, 65535}, 1.0, 0.0},  // no usable entries
    };
    for (const auto &c : cases)
        EXPECT_NEAR(kVR_Color_estimateGamma(c.table), c.gamma, c.tolerance) << c.table.size();
}

} // namespace
