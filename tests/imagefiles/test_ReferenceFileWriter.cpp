/*
 * Tests writeReferenceFile, which writes measurement patches as a tab-separated text file. The
 * file has a "Reference File" heading, keyword and PATCHES lines, an optional comment block, and a
 * BEGIN_DATA_FORMAT line whose columns are chosen by flag bits. One line per patch follows between
 * BEGIN_DATA and END_DATA. The round-trip tests read the written file back through Record::read
 * and compare each field. The failure tests check that nothing is created and that an existing
 * file keeps its old contents. The fixture writes into a temporary folder, and lineAfter finds an
 * exact marker line and returns the line a given offset below it.
 */
#include "MeasurementTestSupport.h"

#include "imagefiles/ReferenceFileWriter.h"

#include <QStringList>
#include <QTemporaryDir>

using namespace measurementtest;

namespace {

class ReferenceFileWriterTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const char *name) const { return dir.filePath(QString::fromUtf8(name)); }

    short write(const MeasurementData &d, const char *name, std::uint16_t flags, int comment = 0,
                const char *text = nullptr)
    {
        return writeReferenceFile(&d, local(path(name)).c_str(), flags, comment, text);
    }

    QStringList lines(const char *name) const
    {
        return QString::fromUtf8(readBytes(path(name))).split(QLatin1Char('\n'));
    }

    QString lineAfter(const char *name, const char *marker, int offset = 1) const
    {
        const QStringList l = lines(name);
        const int i = l.indexOf(QString::fromUtf8(marker));
        // An empty string is returned when the marker is missing or the offset runs past the end,
        // so a broken file fails the comparison instead of indexing out of range.
        return i >= 0 && i + offset < l.size() ? l[i + offset] : QString();
    }
};

// Each value is 10 * patch + 0.1234 * band, so patch 0 begins 0.0000, 0.1234, and every patch gets
// the same start, end and interval.
void fillSpectral(Record &r, int count, int start, int end, int interval)
{
    ASSERT_EQ(allocatePatches(&r.data, count), 0);
    r.data.isSpectral = true;
    r.data.colorSpace = sig("Lab ");
    for (int i = 0; i < count; ++i) {
        SpectrumData &s = r.data.patches[i].spectrum;
        s.start = start;
        s.end = end;
        s.interval = interval;
        for (int k = 0; k < spectrumCapacity; ++k)
            s.values[k] = 10.0 * i + 0.1234 * k;
    }
}

TEST_F(ReferenceFileWriterTest, SpectralReferenceFileAndRoundTrip)
{
    Record r;
    fillSpectral(r, 2, 400, 700, 10);
    std::strcpy(r.data.patches[0].sampleName, "A1");
    std::strcpy(r.data.patches[1].sampleName, "B1");
    ASSERT_EQ(write(r.data, "ref.txt", referenceSampleLoc | referenceSpectral), 0);

    QString format = QStringLiteral("SAMPLE_LOC\t");
    // 400 to 700 nm in steps of 10 gives 31 band columns; with SAMPLE_LOC that makes the 32
    // tab-terminated cells counted below.
    for (int nm = 400; nm <= 700; nm += 10)
        format += QStringLiteral("R_%1\t").arg(nm);
    EXPECT_EQ(lineAfter("ref.txt", "BEGIN_DATA_FORMAT"), format);
    EXPECT_EQ(lineAfter("ref.txt", "BEGIN_DATA").left(19), QStringLiteral("A1\t 0.0000\t 0.1234\t"));
    EXPECT_EQ(lineAfter("ref.txt", "BEGIN_DATA").count(QLatin1Char('\t')), 32);
    EXPECT_TRUE(lines("ref.txt").startsWith(QStringLiteral("Reference File")));
    EXPECT_TRUE(lines("ref.txt").contains(QStringLiteral("PATCHES 2")));

    Record back;
    ASSERT_EQ(back.read(path("ref.txt")), 0);
    ASSERT_EQ(back.data.patchCount, 2);
    EXPECT_TRUE(back.data.isSpectral);
    for (int i = 0; i < 2; ++i) {
        EXPECT_STREQ(back.patch(i).sampleName, r.patch(i).sampleName);
        const SpectrumData &s = back.patch(i).spectrum;
        EXPECT_EQ(s.start, 400);
        EXPECT_EQ(s.end, 700);
        EXPECT_EQ(s.interval, 10);
        for (int k = 0; k < 31; ++k)
            EXPECT_NEAR(s.values[k], r.patch(i).spectrum.values[k], 5e-5) << i << " " << k;
    }
}

TEST_F(ReferenceFileWriterTest, DeviceAndColorimetricRoundTrip)
{
    Record r;
    ASSERT_EQ(allocatePatches(&r.data, 3), 0);
    r.data.colorSpace = sig("CMYK");
    r.data.connectionSpace = sig("Lab ");
    r.data.channelCount = 4;
    for (int i = 0; i < 3; ++i) {
        MeasurementPatch &p = r.data.patches[i];
        p.sampleId = i + 1;
        std::snprintf(p.sampleName, sizeof(p.sampleName), "P%d", i);
        for (int c = 0; c < 4; ++c)
            p.device[c] = 12.5f * float(c + i);
        p.lab[0] = 40.0f + i;
        p.lab[1] = -20.125f;
        p.lab[2] = 33.5f;
        p.xyz[0] = p.xyz[1] = p.xyz[2] = 11.0f;
    }
    const std::uint16_t flags = referenceSampleId | referenceSampleLoc | referenceControl |
                                referenceCMYK | referenceXYZ | referenceLab;
    ASSERT_EQ(write(r.data, "cmyk.txt", flags), 0);
    EXPECT_EQ(lineAfter("cmyk.txt", "BEGIN_DATA_FORMAT"),
              QStringLiteral("SAMPLE_ID\tSAMPLE_LOC\tCONTROL\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\t"
                             "XYZ_X\tXYZ_Y\tXYZ_Z\tLAB_L\tLAB_A\tLAB_B\t"));
    // The sample id is written one-based and padded to four digits. An empty control text is
    // written as "N". Device values use two decimals, and XYZ and Lab use three.
    EXPECT_EQ(lineAfter("cmyk.txt", "BEGIN_DATA"),
              QStringLiteral("0001\tP0\tN\t 0.00\t12.50\t25.00\t37.50\t11.000\t11.000\t11.000\t"
                             "40.000\t-20.125\t33.500\t"));

    Record back;
    ASSERT_EQ(back.read(path("cmyk.txt")), 0);
    ASSERT_EQ(back.data.patchCount, 3);
    EXPECT_EQ(back.data.colorSpace, sig("CMYK"));
    EXPECT_EQ(back.data.connectionSpace, sig("Lab "));
    EXPECT_EQ(back.data.channelCount, 4);
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(back.patch(i).sampleName, r.patch(i).sampleName);
        EXPECT_STREQ(back.patch(i).controlText, "N");
        EXPECT_EQ(back.patch(i).sampleId, i); // one-based ids read back zero-based
        for (int c = 0; c < 4; ++c)
            EXPECT_FLOAT_EQ(back.patch(i).device[c], r.patch(i).device[c]);
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(back.patch(i).lab[c], r.patch(i).lab[c]);
            EXPECT_FLOAT_EQ(back.patch(i).xyz[c], r.patch(i).xyz[c]);
        }
    }
}

TEST_F(ReferenceFileWriterTest, ColumnRules)
{
    Record r;
    ASSERT_EQ(allocatePatches(&r.data, 3), 0);
    r.data.colorSpace = sig("RGB ");
    r.data.channelCount = 4;
    for (int i = 0; i < 3; ++i)
        for (int c = 0; c < 4; ++c)
            r.data.patches[i].device[c] = float(c);
    std::strcpy(r.data.patches[0].sampleName, "first");
    std::strcpy(r.data.patches[0].controlText, "Ignore");
    std::strcpy(r.data.patches[1].controlText, "M");

    // The comment number 11 and the free text both go into the comment block. The patch marked
    // "Ignore" is dropped because of referenceSkipIgnored.
    ASSERT_EQ(write(r.data, "rgb.txt", referenceSampleLoc | referenceRGB | referenceMultiChannel |
                                           referenceSkipIgnored, 11, "free text"),
              0);
    const QStringList l = lines("rgb.txt");
    // PATCHES still counts all three patches, even though the skipped one gets no data line.
    EXPECT_TRUE(l.contains(QStringLiteral("PATCHES 3")));
    EXPECT_EQ(lineAfter("rgb.txt", "BEGIN_COMMENT"), QStringLiteral("11"));
    EXPECT_TRUE(l.contains(QStringLiteral("free text")));
    // Channels past the colour space's own are named MCH followed by the channel index minus
    // three: the fourth RGB channel (index 3) is MCH0.
    EXPECT_EQ(lineAfter("rgb.txt", "BEGIN_DATA_FORMAT"),
              QStringLiteral("SAMPLE_LOC\tRGB_R\tRGB_G\tRGB_B\tMCH0\t"));
    // The ignored first patch has no line; the third is named by its position.
    EXPECT_EQ(lineAfter("rgb.txt", "BEGIN_DATA"), QStringLiteral("2\t 0.00\t 1.00\t 2.00\t 3.00\t"));
    EXPECT_EQ(lineAfter("rgb.txt", "BEGIN_DATA", 2), QStringLiteral("3\t 0.00\t 1.00\t 2.00\t 3.00\t"));
    EXPECT_EQ(lineAfter("rgb.txt", "BEGIN_DATA", 3), QStringLiteral("END_DATA"));

    r.data.colorSpace = sig("CMYK");
    r.data.channelCount = 6;
    for (int c = 0; c < 6; ++c)
        r.data.patches[0].device[c] = float(10 * c);
    // Without referenceSkipIgnored the "Ignore" patch is written, and its control text fills the
    // CONTROL cell. Here the fifth and sixth CMYK channels become MCH1 and MCH2.
    ASSERT_EQ(write(r.data, "cmyk6.txt", referenceCMYK | referenceMultiChannel | referenceControl), 0);
    EXPECT_EQ(lineAfter("cmyk6.txt", "BEGIN_DATA_FORMAT"),
              QStringLiteral("CONTROL\tCMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\tMCH1\tMCH2\t"));
    EXPECT_EQ(lineAfter("cmyk6.txt", "BEGIN_DATA"),
              QStringLiteral("Ignore\t 0.00\t10.00\t20.00\t30.00\t40.00\t50.00\t"));
}

TEST_F(ReferenceFileWriterTest, ExtraColumnsAndDerivedValues)
{
    Record r;
    ASSERT_EQ(allocatePatches(&r.data, 2), 0);
    r.data.channelCount = 5;
    r.data.extraColumnCount = 1;
    std::strcpy(r.data.channelNames[4], "TINT");
    r.data.patches[0].device[4] = 55.5f;
    // A black XYZ makes the chromaticity sums zero, yet xyY and u'v'Y are written as zeros.
    const float black[3] = {0, 0, 0};
    std::memcpy(r.data.patches[0].xyz, black, sizeof(black));
    // For the D50 white point, x = 96.422 / 278.943 = 0.3457 and u' = 4X / (X + 15Y + 3Z) =
    // 385.688 / 1843.985 = 0.2092, as the second data line expects. Values that are not set here
    // are written as -1.00.
    const float d50[3] = {96.422f, 100.0f, 82.521f};
    std::memcpy(r.data.patches[1].xyz, d50, sizeof(d50));
    r.data.patches[1].deltaE2000 = 1.25f;
    ASSERT_EQ(write(r.data, "extra.txt", referenceExtraColumns | referenceXyY | referenceUvY |
                                             referenceDeltaE2000),
              0);
    const QStringList l = lines("extra.txt");
    // The name of each extra column is declared on a KEYWORD line in the header.
    EXPECT_EQ(l[4], QStringLiteral("KEYWORD\tTINT"));
    EXPECT_EQ(lineAfter("extra.txt", "BEGIN_DATA_FORMAT"),
              QStringLiteral("DE2000\tTINT\tXYY_X\tXYY_Y\tXYY_CAPY\tUVY_U\tUVY_V\tUVY_Y\t"));
    EXPECT_EQ(lineAfter("extra.txt", "BEGIN_DATA"),
              QStringLiteral("-1.00\t55.50\t0.0000\t0.0000\t 0.000\t0.0000\t0.0000\t 0.000\t"));
    EXPECT_EQ(lineAfter("extra.txt", "BEGIN_DATA", 2),
              QStringLiteral(" 1.25\t-1.00\t0.3457\t0.3585\t100.000\t0.2092\t0.4881\t100.000\t"));

    // More declared extra columns than channels: only existing channels.
    r.data.extraColumnCount = 40;
    r.data.channelCount = 30;
    ASSERT_EQ(write(r.data, "bounded.txt", referenceExtraColumns | referenceMultiChannel), 0);
    EXPECT_EQ(lineAfter("bounded.txt", "BEGIN_DATA").count(QLatin1Char('\t')), 8 + 4);
}

TEST_F(ReferenceFileWriterTest, SpectralBandLimits)
{
    // The band count is (end - start) / interval + 1. With an interval of 5, a range of 118 steps
    // gives 119 bands and is written; 119 steps gives 120 bands and is refused. A zero interval
    // and a negative start are refused too.
    const struct { int start, end, interval; short result; int columns; } cases[] = {
        {300, 300 + 118 * 5, 5, 0, 119},
        {300, 300 + 119 * 5, 5, measurementTooManyBands, 0},
        {400, 700, 0, measurementTooManyBands, 0},  // no band count without an interval
        {-20, 700, 10, measurementTooManyBands, 0},
        {400, 0, 10, 0, 0},                         // end not above 0: no spectral columns
    };
    for (const auto &c : cases) {
        Record r;
        fillSpectral(r, 2, c.start, c.end, c.interval);
        // The file is seeded first, which shows that a refused write leaves an existing file
        // untouched.
        ASSERT_TRUE(writeBytes(path("bands.txt"), "old contents"));
        EXPECT_EQ(write(r.data, "bands.txt", referenceSpectral), c.result) << c.end;
        if (c.result != 0) {
            EXPECT_EQ(readBytes(path("bands.txt")), QByteArray("old contents")); // kept whole
            continue;
        }
        EXPECT_EQ(lineAfter("bands.txt", "BEGIN_DATA_FORMAT").count(QLatin1Char('\t')), c.columns);
        EXPECT_EQ(lineAfter("bands.txt", "BEGIN_DATA").count(QLatin1Char('\t')), c.columns);
    }

    // Every patch gets the first patch's band count, whatever its own range.
    Record mixed;
    fillSpectral(mixed, 2, 400, 700, 10);
    mixed.data.patches[1].spectrum.end = 1500;
    mixed.data.patches[1].spectrum.interval = 5;
    ASSERT_EQ(write(mixed.data, "mixed.txt", referenceSpectral), 0);
    // Patch 1 covers 400 to 1500 nm in steps of 5, yet it writes the 31 cells taken from patch 0.
    EXPECT_EQ(lineAfter("mixed.txt", "BEGIN_DATA", 2).count(QLatin1Char('\t')), 31);
}

TEST_F(ReferenceFileWriterTest, FailuresCreateNothing)
{
    Record empty;
    // A record with no patches returns measurementNoPatches before any file is opened.
    EXPECT_EQ(write(empty.data, "none.txt", referenceLab), measurementNoPatches);
    EXPECT_FALSE(QFile::exists(path("none.txt")));
    EXPECT_EQ(writeReferenceFile(nullptr, "x", 0, 0, nullptr), measurementNoPatches);

    Record r;
    ASSERT_EQ(allocatePatches(&r.data, 1), 0);
    // A path inside a folder that does not exist fails with measurementFileError, as does a null
    // path.
    EXPECT_EQ(write(r.data, "missing/folder.txt", referenceLab), measurementFileError);
    EXPECT_EQ(writeReferenceFile(&r.data, nullptr, referenceLab, 0, nullptr), measurementFileError);
    EXPECT_EQ(dir.path().isEmpty(), false);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 0); // no temporary file left
}

} // namespace
