/*
 * Tests the measurement text reader on hand-written files. It checks what each column kind puts
 * into the record and how the colour space, connection space and channel names are chosen. It also
 * checks how spectra are found, rescaled and resampled, and how Lab, XYZ and xyY values are
 * derived from each other. Each case writes its text to a temporary folder, reads it into a Record
 * and checks it with expectSaneRecord before any case check; malformed inputs must give one of the
 * allowed codes. Later tests cover the text helpers, the read time of a large chart, and the
 * cancel query and work observer.
 */
#include "MeasurementTestSupport.h"

#include "imagefiles/MeasurementText.h"

#include "../common/ThreadCpuTime.h"

#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iterator>
#include <string>

using namespace measurementtest;

namespace {

// Three CMYK patches with Lab values; the first data line ends in CR LF and the others in LF, so
// both line breaks occur in one file.
const char *const cmykLabText =
    "CGATS.17\n"
    "ORIGINATOR \"test\"\n"
    "NUMBER_OF_FIELDS 9\n"
    "BEGIN_DATA_FORMAT\n"
    "SAMPLE_ID SAMPLE_LOC CMYK_C CMYK_M CMYK_Y CMYK_K LAB_L LAB_A LAB_B\n"
    "END_DATA_FORMAT\n"
    "NUMBER_OF_SETS 3\n"
    "BEGIN_DATA\n"
    "1 A1 0 0 0 0 95.1 -0.5 2.25\r\n"
    "2 A2 100 0 0 0 55 -37 -50\n"
    "3 A3 0 0 0 100 16.5 0.1 -0.2\n"
    "END_DATA\n";

// suffix picks the file extension, result is the expected code, and check runs only when that code
// is 0 and a check is given.
struct ReaderCase
{
    const char *name;
    std::string text;
    const char *suffix;
    short result;
    std::function<void(const MeasurementData &)> check;
};

// Two patches: a flat white of 0.9 and a ramp of 0.1 + 0.01 per column. scale 1 writes fractions
// and 100 writes percent; both must read to the same stored spectrum.
std::string spectralText(int from, int to, int step, double scale)
{
    std::string t = "BEGIN_DATA_FORMAT\nSAMPLE_NAME ";
    for (int nm = from; nm <= to; nm += step)
        t += "R_" + std::to_string(nm) + " ";
    t += "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    for (const char *name : {"white", "ramp"}) {
        t += name;
        int i = 0;
        for (int nm = from; nm <= to; nm += step, ++i) {
            const double v = std::string(name) == "white" ? 0.9 : 0.1 + 0.01 * i;
            t += " " + std::to_string(v * scale);
        }
        t += "\n";
    }
    return t + "END_DATA\n";
}

std::vector<ReaderCase> readerCases()
{
    std::vector<ReaderCase> cases;
    // Ids 1, 2, 3 in the file become 0, 1, 2, names come from SAMPLE_LOC, and colorimetric fields
    // the file lacks keep their presets (XYZ -1, spectrum start -1).
    cases.push_back({"cmyk_lab_ids", cmykLabText, ".txt", 0, [](const MeasurementData &d) {
                         ASSERT_EQ(d.patchCount, 3);
                         EXPECT_EQ(d.colorSpace, sig("CMYK"));
                         EXPECT_EQ(d.connectionSpace, sig("Lab "));
                         EXPECT_EQ(d.connectionChannels, 3);
                         EXPECT_EQ(d.channelCount, 4);
                         EXPECT_FALSE(d.isSpectral);
                         EXPECT_STREQ(d.channelNames[0], "CMYK_C");
                         EXPECT_STREQ(d.channelNames[3], "CMYK_K");
                         const char *names[3] = {"A1", "A2", "A3"};
                         for (int i = 0; i < 3; ++i) {
                             EXPECT_STREQ(d.patches[i].sampleName, names[i]);
                             EXPECT_EQ(d.patches[i].sampleId, i);
                             EXPECT_EQ(d.patches[i].xyz[0], -1.0f);
                             EXPECT_EQ(d.patches[i].spectrum.start, -1);
                         }
                         EXPECT_FLOAT_EQ(d.patches[0].lab[2], 2.25f);
                         EXPECT_FLOAT_EQ(d.patches[1].device[0], 100.0f);
                         EXPECT_FLOAT_EQ(d.patches[1].lab[1], -37.0f);
                         EXPECT_FLOAT_EQ(d.patches[2].device[3], 100.0f);
                     }});
    {
        std::string zeroBased = cmykLabText;
        // With an id of 0 among them, the ids stay as written: 1, 0, 3.
        zeroBased.replace(zeroBased.find("\n2 A2"), 5, "\n0 A2");
        cases.push_back({"zero_id_keeps_ids", zeroBased, ".txt", 0, [](const MeasurementData &d) {
                             EXPECT_EQ(d.patches[0].sampleId, 1);
                             EXPECT_EQ(d.patches[1].sampleId, 0);
                             EXPECT_EQ(d.patches[2].sampleId, 3);
                         }});
    }
    // Ids such as A01 are not numbers, so they become names and the id is the patch index. XYZ is
    // derived from Lab against D50: L 100 gives the white 96.422, 100, 82.521, and L 50 gives Y =
    // ((50 + 16)/116)³ × 100 = 18.42.
    cases.push_back({"lab_only",
                     "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                     "BEGIN_DATA\nA01 100 0 0\nA02 50 20 -30\nEND_DATA\n",
                     ".cie", 0, [](const MeasurementData &d) {
                         EXPECT_EQ(d.colorSpace, sig("Lab "));
                         EXPECT_EQ(d.connectionSpace, sig("    "));
                         EXPECT_EQ(d.connectionChannels, 0);
                         EXPECT_EQ(d.channelCount, 0);
                         EXPECT_STREQ(d.patches[0].sampleName, "A01");
                         EXPECT_EQ(d.patches[0].sampleId, 0); // index taken: ids stay
                         EXPECT_NEAR(d.patches[0].xyz[0], 96.422f, 1e-3);
                         EXPECT_NEAR(d.patches[0].xyz[1], 100.0f, 1e-3);
                         EXPECT_NEAR(d.patches[0].xyz[2], 82.521f, 1e-3);
                         EXPECT_NEAR(d.patches[1].xyz[1], 18.42f, 0.01);
                     }});
    // With Y above 100, the white becomes (140, 150, 120), so that patch maps to L 100, a 0, b 0.
    // Y 75 gives L = 116 × 0.5^(1/3) − 16 = 76.07.
    cases.push_back({"xyz_above_100",
                     "BEGIN_DATA_FORMAT\nSAMPLE_ID XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n"
                     "BEGIN_DATA\n1 20 21 22\n2 140 150 120\n3 70 75 60\nEND_DATA\n",
                     ".txt", 0, [](const MeasurementData &d) {
                         EXPECT_EQ(d.colorSpace, sig("XYZ "));
                         EXPECT_EQ(d.patches[0].sampleId, 0);
                         EXPECT_NEAR(d.patches[1].lab[0], 100.0f, 1e-3);
                         EXPECT_NEAR(d.patches[1].lab[1], 0.0f, 1e-3);
                         EXPECT_NEAR(d.patches[1].lab[2], 0.0f, 1e-3);
                         EXPECT_NEAR(d.patches[2].lab[0], 76.07f, 0.01); // Y/Yw = 0.5
                     }});
    // XYZ at or below 100 is taken against D50: Y 95 gives L = 116 × 0.95^(1/3) − 16 = 98.03, and
    // 0, 0, 0 gives L 0.
    cases.push_back({"xyz_below_100",
                     "BEGIN_DATA_FORMAT\nSAMPLE_ID XYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\n"
                     "BEGIN_DATA\n1 96.422 95 82.521\n2 0 0 0\nEND_DATA\n",
                     ".txt", 0, [](const MeasurementData &d) {
                         EXPECT_NEAR(d.patches[0].lab[0], 98.03f, 0.01); // against D50
                         EXPECT_NEAR(d.patches[1].lab[0], 0.0f, 1e-4);
                     }});
    // Fractions are stored ×100: 0.9 becomes 90, and the ramp's last column (index 35) is 0.1 +
    // 0.35 = 0.45, stored as 45.
    cases.push_back({"spectral_fractions", spectralText(380, 730, 10, 1.0), ".txt", 0,
                     [](const MeasurementData &d) {
                         EXPECT_TRUE(d.isSpectral);
                         EXPECT_EQ(d.colorSpace, sig("Lab "));
                         const SpectrumData &s = d.patches[0].spectrum;
                         EXPECT_EQ(s.start, 380);
                         EXPECT_EQ(s.end, 730);
                         EXPECT_EQ(s.interval, 10);
                         EXPECT_NEAR(s.values[0], 90.0, 1e-9);
                         EXPECT_NEAR(d.patches[1].spectrum.values[35], 45.0, 1e-9);
                         // D50-weighted sums over the observer: a 90 % white
                         // is Y 88.5 (the weights are not normalised to D50's Y).
                         EXPECT_NEAR(d.patches[0].lab[0], 95.36f, 0.05);
                         EXPECT_GT(d.patches[0].xyz[1], 80.0f);
                         EXPECT_LT(d.patches[0].xyz[1], 95.0f);
                     }});
    // The same curves written in percent give the same stored spectrum and L*, though the file
    // states no scale.
    cases.push_back({"spectral_percent", spectralText(380, 730, 10, 100.0), ".txt", 0,
                     [](const MeasurementData &d) {
                         EXPECT_NEAR(d.patches[0].spectrum.values[0], 90.0, 1e-9);
                         EXPECT_NEAR(d.patches[0].lab[0], 95.36f, 0.05);
                     }});
    // Data every 20 nm from 400 to 700 is stored on a 10 nm grid: (700 − 400)/10 + 1 = 31 values,
    // where each odd entry is the midpoint of its neighbours.
    cases.push_back({"spectral_20nm", spectralText(400, 700, 20, 100.0), ".txt", 0,
                     [](const MeasurementData &d) {
                         const SpectrumData &s = d.patches[1].spectrum;
                         EXPECT_EQ(s.interval, 10);
                         ASSERT_EQ(spectrumValueCount(&s), 31);
                         for (int i = 1; i < 31; i += 2)
                             EXPECT_DOUBLE_EQ(s.values[i], (s.values[i - 1] + s.values[i + 1]) / 2);
                         EXPECT_NEAR(d.patches[0].lab[0], 95.36f, 0.05);
                     }});
    // A second BEGIN_DATA block appends to the first; comment lines, a bare # among them, are
    // skipped.
    cases.push_back({"comments_and_two_blocks",
                     "BEGIN_DATA_FORMAT\nSAMPLE_NAME RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\n"
                     "BEGIN_DATA\n# first block\nr 255 0 0\ng 0 255 0\nEND_DATA\n"
                     "BEGIN_DATA\n#\nb 0 0 255\n# note\nEND_DATA\n",
                     ".txt", 0, [](const MeasurementData &d) {
                         ASSERT_EQ(d.patchCount, 3);
                         EXPECT_EQ(d.colorSpace, sig("RGB "));
                         EXPECT_EQ(d.channelCount, 3);
                         EXPECT_STREQ(d.patches[2].sampleName, "b");
                         EXPECT_FLOAT_EQ(d.patches[2].device[2], 255.0f);
                     }});
    // Columns 6CLR_1 to 6CLR_6 give the signature 6CLR and channel names CLR1 to CLR6.
    cases.push_back({"six_colours",
                     "BEGIN_DATA_FORMAT\nSAMPLE_ID 6CLR_1 6CLR_2 6CLR_3 6CLR_4 6CLR_5 6CLR_6\n"
                     "END_DATA_FORMAT\nBEGIN_DATA\n1 1 2 3 4 5 6\nEND_DATA\n",
                     ".txt", 0, [](const MeasurementData &d) {
                         EXPECT_EQ(d.colorSpace, sig("6CLR"));
                         EXPECT_EQ(d.channelCount, 6);
                         for (int i = 0; i < 6; ++i) {
                             EXPECT_EQ(std::string(d.channelNames[i]), "CLR" + std::to_string(i + 1));
                             EXPECT_FLOAT_EQ(d.patches[0].device[i], float(i + 1));
                         }
                     }});
    // The column named by KEYWORD counts as a fifth device channel: extraColumnCount 1, its name
    // in channelNames[4] and its value in device[4].
    cases.push_back({"tint_keyword",
                     "KEYWORD \"TINT\"\nBEGIN_DATA_FORMAT\n"
                     "SAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K TINT\nEND_DATA_FORMAT\n"
                     "BEGIN_DATA\n1 10 20 30 40 55.5\nEND_DATA\n",
                     ".txt", 0, [](const MeasurementData &d) {
                         EXPECT_EQ(d.colorSpace, sig("CMYK"));
                         EXPECT_EQ(d.channelCount, 5);
                         EXPECT_EQ(d.extraColumnCount, 1);
                         EXPECT_STREQ(d.channelNames[4], "TINT");
                         EXPECT_FLOAT_EQ(d.patches[0].device[4], 55.5f);
                     }});
    // xyY becomes XYZ: X = x/y × Y = 0.34567/0.35851 × 100 = 96.42, Z = (1 − x − y)/y × Y = 82.51.
    // With both Lab and LCh columns present, the connection space is Lch.
    cases.push_back({"xyY_and_lch",
                     "BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B xyY_x xyY_y xyY_Y LAB_L LAB_A "
                     "LAB_B LCH_L LCH_C LCH_H DE2000\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                     "1 1 2 3 0.34567 0.35851 100 100 0 0 100 0 0 1.5\nEND_DATA\n",
                     ".txt", 0, [](const MeasurementData &d) {
                         EXPECT_EQ(d.colorSpace, sig("RGB "));
                         EXPECT_EQ(d.connectionSpace, sig("Lch "));
                         EXPECT_NEAR(d.patches[0].xyz[0], 96.42f, 0.01);
                         EXPECT_NEAR(d.patches[0].xyz[2], 82.51f, 0.01);
                         EXPECT_FLOAT_EQ(d.patches[0].deltaE2000, 1.5f);
                         EXPECT_FLOAT_EQ(d.patches[0].lch[0], 100.0f);
                     }});
    // Without BEGIN_DATA_FORMAT, the SAMPLE_ID line itself serves as the format, and its nm
    // columns give a spectrum from 400 to 420.
    cases.push_back({"sample_id_line_form",
                     "SAMPLE_ID SAMPLE_NAME nm400 nm410 nm420\nBEGIN_DATA\n1 x 10 20 30\nEND_DATA\n",
                     ".txt", 0, [](const MeasurementData &d) {
                         const SpectrumData &s = d.patches[0].spectrum;
                         EXPECT_EQ(s.start, 400);
                         EXPECT_EQ(s.end, 420);
                         EXPECT_EQ(s.interval, 10);
                         EXPECT_DOUBLE_EQ(s.values[2], 30.0);
                         EXPECT_STREQ(d.patches[0].sampleName, "x");
                     }});
    // The block gives the range, 420.9 is read as 420, and the unnamed columns A, B, C hold the
    // spectrum.
    cases.push_back({"sequential_spectrum_block",
                     "BEGIN_SPECTRUM\nSPECTRUM_START 400.0\nSPECTRUM_END 420.9\nSPECTRUM_INC 10\n"
                     "END_SPECTRUM\nBEGIN_DATA_FORMAT\nSAMPLE_NAME A B C\nEND_DATA_FORMAT\n"
                     "BEGIN_DATA\nsp 0.5 0.6 0.7\nEND_DATA\n",
                     ".txt", 0, [](const MeasurementData &d) {
                         const SpectrumData &s = d.patches[0].spectrum;
                         EXPECT_EQ(s.start, 400);
                         EXPECT_EQ(s.end, 420);
                         EXPECT_EQ(s.interval, 10);
                         EXPECT_DOUBLE_EQ(s.values[0], 50.0); // fractions x 100
                     }});
    // Leading spaces and tabs, tab separators and CR LF breaks read like plain text; the second
    // patch's id 2 becomes 1.
    cases.push_back({"crlf_and_indent",
                     "  BEGIN_DATA_FORMAT\r\n\tSAMPLE_ID\tLAB_L\tLAB_A\tLAB_B\r\nEND_DATA_FORMAT\r\n"
                     "BEGIN_DATA\r\n  1\t50\t1\t2\r\n\t2\t60\t3\t4\r\nEND_DATA\r\n",
                     ".txt", 0, [](const MeasurementData &d) {
                         ASSERT_EQ(d.patchCount, 2);
                         EXPECT_EQ(d.patches[1].sampleId, 1);
                         EXPECT_FLOAT_EQ(d.patches[1].lab[2], 4.0f);
                     }});
    // A format without data gives measurementNoPatches, while an empty file gives
    // measurementFileError.
    cases.push_back({"no_data", "BEGIN_DATA_FORMAT\nLAB_L\nEND_DATA_FORMAT\n", ".txt",
                     measurementNoPatches, nullptr});
    cases.push_back({"empty", "", ".txt", measurementFileError, nullptr});
    return cases;
}

class MeasurementReaderTest : public ::testing::Test
{
protected:
    QTemporaryDir dir;
    QString path(const QString &name) const { return dir.filePath(name); }
};

TEST_F(MeasurementReaderTest, HandWrittenFiles)
{
    for (const ReaderCase &c : readerCases()) {
        SCOPED_TRACE(c.name);
        // The file name comes from the case name plus its suffix, so each case has its own file
        // and the extension (.cie) is part of the input.
        const QString file = path(QString::fromUtf8(c.name) + QString::fromUtf8(c.suffix));
        ASSERT_TRUE(writeBytes(file, QByteArray::fromStdString(c.text)));
        Record r;
        EXPECT_EQ(r.read(file), c.result);
        // The bounds check runs after every read, failed ones included.
        expectSaneRecord(r.data);
        if (c.result == 0 && c.check)
            c.check(r.data);
    }
}

// Every byte is complemented. With the .CIEX extension in either letter case, the reader undoes
// that and reads cmykLabText; the same bytes named .txt give measurementNoPatches.
TEST_F(MeasurementReaderTest, ComplementedCiexReadsLikePlainText)
{
    QByteArray bytes(cmykLabText);
    for (char &b : bytes)
        b = char(~static_cast<unsigned char>(b));
    for (const char *name : {"chart.CIEX", "chart.ciex"}) {
        ASSERT_TRUE(writeBytes(path(QString::fromUtf8(name)), bytes));
        Record r;
        ASSERT_EQ(r.read(path(QString::fromUtf8(name))), 0) << name;
        ASSERT_EQ(r.data.patchCount, 3);
        EXPECT_STREQ(r.patch(1).sampleName, "A2");
        EXPECT_FLOAT_EQ(r.patch(1).lab[2], -50.0f);
    }
    ASSERT_TRUE(writeBytes(path(QStringLiteral("chart.txt")), bytes));
    Record plain;
    EXPECT_EQ(plain.read(path(QStringLiteral("chart.txt"))), measurementNoPatches);
}

TEST_F(MeasurementReaderTest, MissingOrUnreadableFiles)
{
    Record missing;
    EXPECT_EQ(missing.read(path(QStringLiteral("nothing.txt"))), measurementFileError);
    Record folder;
    // A folder path also gives measurementFileError.
    EXPECT_EQ(folder.read(dir.path()), measurementFileError);
    MeasurementData *none = nullptr;
    // A null record pointer with a path that does not exist returns measurementFileError as well.
    EXPECT_EQ(readMeasurementFile("x", &none), measurementFileError);
}

// Inputs no writer would produce: each gives a defined result and a record
// within its bounds.
TEST_F(MeasurementReaderTest, MalformedFiles)
{
    // 200 fields and two data rows of 200 values each.
    std::string manyFields = "BEGIN_DATA_FORMAT\n";
    std::string manyValues;
    for (int i = 0; i < 200; ++i) {
        manyFields += "F" + std::to_string(i) + " ";
        manyValues += std::to_string(i) + " ";
    }
    manyFields += "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + manyValues + "\n" + manyValues + "\nEND_DATA\n";
    std::string manyKeywords;
    // 130 keywords, of which the format uses the last and the first.
    for (int i = 0; i < 130; ++i)
        manyKeywords += "KEYWORD \"K" + std::to_string(i) + "\"\n";
    manyKeywords += "BEGIN_DATA_FORMAT\nSAMPLE_ID K129 K0\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2 3\nEND_DATA\n";
    // The block claims 300 to 2000 nm by 1, or 1701 values, while only 119 columns follow.
    std::string longSequence = "BEGIN_SPECTRUM\nSPECTRUM_START 300\nSPECTRUM_END 2000\n"
                               "SPECTRUM_INC 1\nEND\nBEGIN_DATA_FORMAT\n";
    std::string longValues;
    for (int i = 0; i < 119; ++i) {
        longSequence += "V" + std::to_string(i) + " ";
        longValues += "0.5 ";
    }
    longSequence += "\nEND_DATA_FORMAT\nBEGIN_DATA\n" + longValues + "\nEND_DATA\n";
    const std::string longName(300, 'N');
    std::string sequentialNm = "SAMPLE_ID";
    std::string sequentialValues = "1";
    // 118 nm columns from 380 by 5, so they reach 965 nm.
    for (int i = 0; i < 118; ++i) {
        sequentialNm += " nm" + std::to_string(380 + 5 * i);
        sequentialValues += " 50";
    }
    sequentialNm += "\nBEGIN_DATA\n" + sequentialValues + "\nEND_DATA\n";

    // allowed lists every acceptable code; embedded_nul allows two, since a NUL may end the text
    // early. Whatever the code, the record must stay within its bounds.
    const struct { const char *name; std::string text; std::vector<short> allowed; } cases[] = {
        {"format_runs_out", "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L", {measurementFileError}},
        {"format_empty", "BEGIN_DATA_FORMAT", {measurementFileError}},
        {"comment_at_end", "BEGIN_DATA_FORMAT\nLAB_L\nEND_DATA_FORMAT\nBEGIN_DATA\n1\n# x\n",
         {measurementFileError}},
        {"begin_data_at_end", "BEGIN_DATA", {measurementNoPatches}},
        {"many_fields", manyFields, {0}},
        {"many_keywords", manyKeywords, {0}},
        {"single_spectral_column",
         "BEGIN_DATA_FORMAT\nSAMPLE_ID R_500\nEND_DATA_FORMAT\nBEGIN_DATA\n1 50\nEND_DATA\n", {0}},
        {"duplicate_wavelengths",
         "BEGIN_DATA_FORMAT\nR_500 R_500 R_510\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2 3\nEND_DATA\n", {0}},
        {"irregular_wavelengths",
         "BEGIN_DATA_FORMAT\nR_400 R_401 R_700\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2 3\nEND_DATA\n", {0}},
        {"wide_wavelengths",
         "BEGIN_DATA_FORMAT\nR_0 R_1 R_99999 NM_7 SPECTRAL_ R_-5 nm\nEND_DATA_FORMAT\n"
         "BEGIN_DATA\n1 2 3 4 5 6 7\nEND_DATA\n", {0}},
        {"increment_zero",
         "BEGIN_SPECTRUM\nSPECTRUM_START 400\nSPECTRUM_END 700\nSPECTRUM_INC 0\nX\n"
         "BEGIN_DATA_FORMAT\nA B\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2\nEND_DATA\n", {0}},
        {"negative_sequence",
         "BEGIN_SPECTRUM\nSPECTRUM_START -400\nSPECTRUM_END 1e300\nSPECTRUM_INC -5\nX\n"
         "BEGIN_DATA_FORMAT\nA B\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2\nEND_DATA\n", {0}},
        {"huge_increment",
         "BEGIN_SPECTRUM\nSPECTRUM_START 0\nSPECTRUM_END 9e9\nSPECTRUM_INC 3e9\nX\n"
         "BEGIN_DATA_FORMAT\nA\nEND_DATA_FORMAT\nBEGIN_DATA\n50\nEND_DATA\n", {0}},
        {"spectrum_block_cut", "BEGIN_SPECTRUM\nSPECTRUM_START 400\n", {measurementNoPatches}},
        {"long_sequence", longSequence, {0}},
        {"sequential_nm_columns", sequentialNm, {0}},
        {"sample_id_line_reversed", "SAMPLE_ID nm500 nm400\nBEGIN_DATA\n1 2 3\nEND_DATA\n", {0}},
        {"long_names",
         "BEGIN_DATA_FORMAT\nSAMPLE_NAME CONTROL " + longName + "\nEND_DATA_FORMAT\nKEYWORD " +
             longName + "\nKEYWORD CONTROL\nBEGIN_DATA\n" + longName + " " + longName + " " +
             longName + "\nEND_DATA\n",
         {0}},
        {"huge_numbers",
         "BEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC XYZ_X XYZ_Y XYZ_Z DE2000\nEND_DATA_FORMAT\n"
         "BEGIN_DATA\n1e300 a 1e39 -1e300 nan inf\n-5e20 b 1e400 0x10 -inf 1.\nEND_DATA\n", {0}},
        {"short_lines",
         "BEGIN_DATA_FORMAT\nSAMPLE_ID CMYK_C CMYK_M CMYK_Y CMYK_K R_400 R_410\nEND_DATA_FORMAT\n"
         "BEGIN_DATA\n1 5\n2\n\n\n\n3 1 2 3 4 5 6 7 8 9\nEND_DATA\n", {0}},
        {"too_many_channels",
         "BEGIN_DATA_FORMAT\nA B C D E F G H I J K L RGB_R RGB_G RGB_B 8CLR_8 MCH8\nEND_DATA_FORMAT\n"
         "BEGIN_DATA\n1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17\nEND_DATA\n", {0}},
        {"one_letter_names",
         "BEGIN_DATA_FORMAT\nC M Y K X\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2 3 4 5\nEND_DATA\n", {0}},
        {"empty_keyword", "KEYWORD\nKEYWORD \"\"\nBEGIN_DATA_FORMAT\nLAB_L\nEND_DATA_FORMAT\n"
                          "BEGIN_DATA\n5\nEND_DATA\n", {0}},
        {"only_line_breaks", std::string(5000, '\r') + std::string(5000, '\n'), {measurementNoPatches}},
        {"embedded_nul", std::string("BEGIN_DATA_FORMAT\nLAB_L\0X\nEND_DATA_FORMAT\nBEGIN_DATA\n5\0 6\nEND_DATA\n", 67),
         {0, measurementFileError}},
        {"nul_in_data", std::string("BEGIN_DATA_FORMAT\nLAB_L X\nEND_DATA_FORMAT\nBEGIN_DATA\n5\0 6\n\0\nEND_DATA\n", 69),
         {0}},
        {"nul_in_format", std::string("BEGIN_DATA_FORMAT\n\0\0\0", 21), {measurementFileError}},
        {"unterminated_quote", "KEYWORD \"abc\nBEGIN_DATA\n1\n", {0}},
        {"keyword_at_end", "KEYWORD", {measurementNoPatches}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name) + QStringLiteral(".txt"));
        ASSERT_TRUE(writeBytes(file, QByteArray(c.text.data(), int(c.text.size()))));
        Record r;
        const short result = r.read(file);
        // The result must be one of the case's allowed codes, and the message prints it when it is
        // not.
        EXPECT_NE(std::find(c.allowed.begin(), c.allowed.end(), result), c.allowed.end()) << result;
        expectSaneRecord(r.data);
    }
}

TEST_F(MeasurementReaderTest, SpectralEdgeCasesLeaveNoSpectrum)
{
    // 120 wavelengths whose increment (237 / 119 = 1) would need 238 values.
    std::string tooWide = "BEGIN_DATA_FORMAT\n";
    std::string values;
    for (int nm = 0; nm <= 118; ++nm) {
        tooWide += "R_" + std::to_string(nm) + " ";
        values += "1 ";
    }
    tooWide += "R_237\nEND_DATA_FORMAT\nBEGIN_DATA\n" + values + "1\nEND_DATA\n";
    // One wavelength, a repeated wavelength, increment 0 and too_wide all leave the record without
    // a spectrum. Irregular steps (300, 301, 1000) and just two wavelengths still count as
    // spectral.
    const struct { const char *name; std::string text; bool spectral; } cases[] = {
        {"single", "BEGIN_DATA_FORMAT\nSAMPLE_ID R_500\nEND_DATA_FORMAT\nBEGIN_DATA\n1 50\nEND_DATA\n",
         false},
        {"duplicate", "BEGIN_DATA_FORMAT\nR_500 R_500\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2\nEND_DATA\n",
         false},
        {"increment_zero",
         "BEGIN_SPECTRUM\nSPECTRUM_START 400\nSPECTRUM_END 700\nSPECTRUM_INC 0\nX\n"
         "BEGIN_DATA_FORMAT\nA B\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2\nEND_DATA\n",
         false},
        {"too_wide", tooWide, false},
        {"irregular_kept_on_grid",
         "BEGIN_DATA_FORMAT\nR_300 R_301 R_1000\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2 3\nEND_DATA\n", true},
        {"two", "BEGIN_DATA_FORMAT\nR_400 R_700\nEND_DATA_FORMAT\nBEGIN_DATA\n1 2\nEND_DATA\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QString::fromUtf8(c.name) + QStringLiteral(".txt"));
        ASSERT_TRUE(writeBytes(file, QByteArray::fromStdString(c.text)));
        Record r;
        // Every case reads with 0; only the spectral flag and patch 0's spectrum start depend on
        // the case.
        ASSERT_EQ(r.read(file), 0);
        EXPECT_EQ(r.data.isSpectral, c.spectral);
        EXPECT_EQ(r.patch(0).spectrum.start >= 0, c.spectral);
    }
}

// Patch 0's line has only the id, location and C = 10. Its other device and Lab fields keep the
// presets -1 and -999, while patch 1 reads normally.
TEST_F(MeasurementReaderTest, ShortDataLineKeepsPresets)
{
    const QString file = path(QStringLiteral("short.txt"));
    ASSERT_TRUE(writeBytes(file, "BEGIN_DATA_FORMAT\nSAMPLE_ID SAMPLE_LOC CMYK_C CMYK_M CMYK_Y CMYK_K "
                                 "LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n1 A 10\n2 B 1 2 3 4 50 "
                                 "5 6\nEND_DATA\n"));
    Record r;
    ASSERT_EQ(r.read(file), 0);
    ASSERT_EQ(r.data.patchCount, 2);
    EXPECT_FLOAT_EQ(r.patch(0).device[0], 10.0f);
    EXPECT_EQ(r.patch(0).device[1], -1.0f);
    EXPECT_EQ(r.patch(0).lab[0], -1.0f);
    EXPECT_EQ(r.patch(0).lab[1], -999.0f);
    EXPECT_STREQ(r.patch(1).sampleName, "B");
    EXPECT_FLOAT_EQ(r.patch(1).lab[0], 50.0f);
}

TEST(MeasurementText, Scanning)
{
    // A match means the first name is a prefix of the second: SAMPLE matches SAMPLE_NAME,
    // SAMPLE_LOC does not, an empty name matches anything, and null matches nothing.
    EXPECT_EQ(namesMatch("SAMPLE", "SAMPLE_NAME"), 1);
    EXPECT_EQ(namesMatch("SAMPLE_LOC", "SAMPLE_NAME"), 0);
    EXPECT_EQ(namesMatch("", "ANY"), 1);
    EXPECT_EQ(namesMatch(nullptr, "ANY"), 0);

    // skipToNextLine steps over the line break, following blank lines and leading spaces and tabs.
    // Three LF in a row are consumed but a fourth is left ("a\n\n\n\nb" leaves "\nb"), and text
    // without a break runs to its end.
    const struct { const char *text; const char *next; } breaks[] = {
        {"a\r\nb", "b"}, {"a\nb", "b"}, {"a\r\n\r\nb", "b"}, {"a\n\n\nb", "b"},
        {"a\n\n\n\nb", "\nb"}, {"a\n  \tb", "b"}, {"abc", ""},
    };
    for (const auto &b : breaks) {
        std::string copy = b.text;
        char *c = &copy[0];
        int remaining = int(copy.size());
        const bool done = skipToNextLine(&c, &remaining);
        EXPECT_EQ(std::string(c, size_t(remaining)), b.next) << b.text;
        // The return value is true exactly when nothing remains.
        EXPECT_EQ(done, remaining == 0);
    }

    // One byte more than measurementTextLength, for the terminator.
    char value[measurementTextLength + 1];
    // Quotes are removed and spaces and tabs around the value are trimmed. A space ends the value,
    // but a tab inside it stays ("a\tb"). A keyword with nothing after it is found with an empty
    // value, and another keyword is not found.
    const struct { const char *line; const char *keyword; int found; const char *value; } kv[] = {
        {"KEYWORD \"SAMPLE_LOC\"\n", "KEYWORD", 1, "SAMPLE_LOC"},
        {"SPECTRUM_START\t 380.0 \t\r\n", "SPECTRUM_START", 1, "380.0"},
        {"DESCRIPTOR two words\n", "DESCRIPTOR", 1, "two"},
        {"DESCRIPTOR a\tb \n", "DESCRIPTOR", 1, "a\tb"},
        {"KEYWORD", "KEYWORD", 1, ""},
        {"OTHER x", "KEYWORD", 0, ""},
    };
    for (const auto &k : kv) {
        value[0] = '\0';
        EXPECT_EQ(readKeywordValue(k.line, k.keyword, value), k.found) << k.line;
        if (k.found) {
            EXPECT_STREQ(value, k.value) << k.line;
        }
    }
    const std::string longValue = "KEYWORD " + std::string(200, 'v');
    // A 200-character value is cut to exactly measurementTextLength characters.
    ASSERT_EQ(readKeywordValue(longValue.c_str(), "KEYWORD", value), 1);
    EXPECT_EQ(std::strlen(value), size_t(measurementTextLength));
}

} // namespace

namespace {

// A chart of `patches` spectral patches measured every 20 nm from 380 to
// 780 nm, in percent.
QByteArray twentyNanometreChart(int patches)
{
    // 21 columns from 380 to 780 nm by 20; each value lies between 5 and 95, from a sine whose
    // phase and frequency vary with the patch.
    std::string t = "CGATS.17\nNUMBER_OF_FIELDS 22\nBEGIN_DATA_FORMAT\nSAMPLE_ID";
    for (int nm = 380; nm <= 780; nm += 20)
        t += " SPECTRAL_" + std::to_string(nm);
    t += "\nEND_DATA_FORMAT\nNUMBER_OF_SETS " + std::to_string(patches) + "\nBEGIN_DATA\n";
    for (int p = 0; p < patches; ++p) {
        t += std::to_string(p + 1);
        for (int i = 0; i < 21; ++i) {
            const double v = 5.0 + 90.0 * (0.5 + 0.5 * std::sin(0.37 * p + 0.29 * i * (1 + p % 7)));
            t += " " + std::to_string(v);
        }
        t += "\n";
    }
    return QByteArray::fromStdString(t + "END_DATA\n");
}

// The query returns true from its cancelAt-th call on, and with cancelAt 0 it never cancels; asked
// counts every call.
struct CancelCounter
{
    int asked = 0;
    int cancelAt = 0; // 0: never

    static bool query(void *context)
    {
        CancelCounter *c = static_cast<CancelCounter *>(context);
        ++c->asked;
        return c->cancelAt > 0 && c->asked >= c->cancelAt;
    }
};

} // namespace

TEST_F(MeasurementReaderTest, ATwentyNanometreChartReadsQuickly)
{
    const QString file = path(QStringLiteral("chart20.txt"));
    ASSERT_TRUE(writeBytes(file, twentyNanometreChart(1000)));
    Record r;
    // The limit covers the read of all 1000 patches, including resampling each to 10 nm.
    const double start = tarvel_test::threadCpuMs();
    ASSERT_EQ(r.read(file), measurementOk);
    // The spline of every patch once cost 7 ms.
    EXPECT_LT(tarvel_test::threadCpuMs() - start, 500.0);
    ASSERT_EQ(r.data.patchCount, 1000);
    EXPECT_TRUE(r.data.isSpectral);
    for (int p = 0; p < r.data.patchCount; ++p) {
        const MeasurementPatch &patch = r.patch(p);
        // Every patch is resampled to a 10 nm grid and ends with L* in (0, 100].
        ASSERT_EQ(patch.spectrum.interval, 10) << p;
        EXPECT_GT(patch.lab[0], 0.0f) << p;
        EXPECT_LE(patch.lab[0], 100.0f) << p;
    }
}

// The units of work the reader begins, counted through its observer.
struct UnitCount
{
    // The counters are static because workObserver is a plain function taking only the unit. The
    // constructor zeroes them and installs observe, and the destructor removes it, so only one
    // UnitCount may be alive at a time.
    static int begun[int(measurementtext::WorkUnit::chartRow) + 1];
    static int total;
    static void observe(measurementtext::WorkUnit unit)
    {
        ++begun[int(unit)];
        ++total;
    }
    UnitCount()
    {
        std::fill(std::begin(begun), std::end(begun), 0);
        total = 0;
        measurementtext::workObserver = &UnitCount::observe;
    }
    ~UnitCount() { measurementtext::workObserver = nullptr; }
};
int UnitCount::begun[int(measurementtext::WorkUnit::chartRow) + 1];
int UnitCount::total = 0;

// A chart of `patches` patches measured as Lab values, without device values.
QByteArray labChart(int patches)
{
    // L* is (7p) mod 90, from 0 to 89, while a* and b* are (7p + 13i) mod 90 − 40, from −40 to 49.
    std::string t = "CGATS.17\nNUMBER_OF_FIELDS 4\nBEGIN_DATA_FORMAT\n"
                    "SAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\n"
                    "NUMBER_OF_SETS " + std::to_string(patches) + "\nBEGIN_DATA\n";
    for (int p = 0; p < patches; ++p) {
        t += std::to_string(p + 1);
        for (int i = 0; i < 3; ++i)
            t += " " + std::to_string((p * 7 + i * 13) % 90 - (i > 0 ? 40 : 0));
        t += "\n";
    }
    return QByteArray::fromStdString(t + "END_DATA\n");
}

TEST_F(MeasurementReaderTest, AReadAsksTheCancelQueryBeforeEveryLineAndPatch)
{
    using measurementtext::WorkUnit;
    const struct
    {
        const char *name;
        QByteArray text;
    } files[] = {{"spectral.txt", twentyNanometreChart(50)}, {"lab.txt", labChart(50)}};
    for (const auto &f : files) {
        SCOPED_TRACE(f.name);
        const QString file = path(QString::fromLatin1(f.name));
        ASSERT_TRUE(writeBytes(file, f.text));
        Record plain;
        // A read without a query, as the reference the cancelled and uncancelled reads are held
        // to.
        ASSERT_EQ(plain.read(file), measurementOk);

        // Never cancelled: asked once before each unit of work, the record as
        // without a query.
        int begun[int(WorkUnit::chartRow) + 1] = {};
        int units = 0;
        {
            Record r;
            UnitCount count;
            CancelCounter counter;
            MeasurementData *p = &r.data;
            ASSERT_EQ(readMeasurementFile(local(file).c_str(), &p, &CancelCounter::query, &counter),
                      measurementOk);
            units = UnitCount::total;
            std::copy(std::begin(UnitCount::begun), std::end(UnitCount::begun), begun);
            // The query is asked exactly once per unit the observer saw.
            EXPECT_EQ(counter.asked, units);
            ASSERT_EQ(r.data.patchCount, plain.data.patchCount);
            // A query that never cancels must leave the patches byte for byte as the plain read
            // made them.
            EXPECT_EQ(std::memcmp(r.data.patches, plain.data.patches,
                                  sizeof(MeasurementPatch) * size_t(plain.data.patchCount)),
                      0);
        }
        // Each pass: the 50 data lines and the 8 lines around them; each
        // patch preset and converted.
        const int structure = begun[int(WorkUnit::structureLine)];
        const int preset = begun[int(WorkUnit::newPatch)];
        const int values = begun[int(WorkUnit::valueLine)];
        const int converted = begun[int(WorkUnit::conversion)];
        EXPECT_EQ(structure, 50 + 8);
        EXPECT_EQ(preset, 50);
        EXPECT_EQ(values, 50 + 8);
        EXPECT_EQ(converted, 50);
        EXPECT_EQ(units, structure + preset + values + converted);

        // Cancelled at the first line, in the middle of each phase, at the
        // last patch: the reader stops at once.
        for (const int cancelAt : {1, structure / 2, structure + preset / 2,
                                   structure + preset + values / 2,
                                   structure + preset + values + converted / 2, units}) {
            // With 50 patches there are 58 + 50 + 58 + 50 = 216 units, so the cancel points are 1,
            // 29, 83, 137, 191 and 216.
            SCOPED_TRACE(cancelAt);
            Record r;
            UnitCount count;
            CancelCounter counter;
            counter.cancelAt = cancelAt;
            MeasurementData *p = &r.data;
            EXPECT_EQ(readMeasurementFile(local(file).c_str(), &p, &CancelCounter::query, &counter),
                      measurementCancelled);
            // The query is asked exactly cancelAt times, and the unit it refused never begins, so
            // the observer counts cancelAt − 1 units.
            EXPECT_EQ(counter.asked, cancelAt);
            EXPECT_EQ(UnitCount::total, cancelAt - 1);
        }
    }
}
