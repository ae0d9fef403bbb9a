// Damaged measurement and QTX files through every consumer of the module:
// the reader, the reference-file writer, the chart converter and the QTX
// converter must give a result code, never a crash, hang or overrun.

#include "MeasurementTestSupport.h"

#include "imagefiles/ChartConverters.h"
#include "imagefiles/ReferenceFileWriter.h"

#include <QTemporaryDir>

#include <random>
#include <string>
#include <vector>

using namespace measurementtest;

namespace {

// Builds a spectral CGATS text with 36 reflectance columns from 380 to 730 nm and four patches.
// Each value is written as a fraction from 0.10 to 0.89.
std::string spectralSeed()
{
    std::string t = "CGATS.17\nKEYWORD \"SAMPLE_LOC\"\nKEYWORD \"CONTROL\"\nBEGIN_DATA_FORMAT\n"
                    "SAMPLE_ID SAMPLE_LOC CONTROL";
    for (int nm = 380; nm <= 730; nm += 10)
        t += " R_" + std::to_string(nm);
    t += "\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    for (int i = 1; i <= 4; ++i) {
        t += std::to_string(i) + " A" + std::to_string(i) + " M";
        for (int nm = 380; nm <= 730; nm += 10)
            t += " 0." + std::to_string(10 + (nm + 7 * i) % 80);
        t += "\n";
    }
    return t + "END_DATA\n";
}

// The device seed is CMYK with a TINT column declared by KEYWORD, tab-separated settings, a
// comment block, a comment line among the data rows and many colorimetric columns.
const char *const deviceSeed =
    "CGATS.17\nDataRange=255\tCameraMake=Acme\t\nLGOROWLENGTH TOP_LEFT BY_COLUMNS\n"
    "KEYWORD \"TINT\"\nBEGIN_COMMENT\n2\nEND_COMMENT\nBEGIN_DATA_FORMAT\n"
    "SAMPLE_ID SAMPLE_LOC CMYK_C CMYK_M CMYK_Y CMYK_K TINT XYZ_X XYZ_Y XYZ_Z LAB_L LAB_A LAB_B "
    "LCH_L LCH_C LCH_H DE2000\nEND_DATA_FORMAT\nBEGIN_DATA\n"
    "1 A1 0 0 0 0 5 80 85 70 95 0 1 95 1 90 0.5\n"
    "2 A2 100 0 0 0 5 20 25 60 55 -37 -50 55 62 233 1\n"
    "# a comment\n"
    "3 A3 0 100 0 0 5 30 15 10 48 74 -3 48 74 357 2\n"
    "4 A4 0 0 100 0 5 70 80 10 89 -5 93 89 93 93 3\n"
    "END_DATA\n";

// A sequential spectrum block from 400 to 440 step 10, matching its five nm columns, plus XYZ_X
// and xyY columns.
const char *const sequentialSeed =
    "BEGIN_SPECTRUM\nSPECTRUM_START 400\nSPECTRUM_END 440\nSPECTRUM_INC 10\nEND_SPECTRUM\n"
    "SAMPLE_ID SAMPLE_NAME nm400 nm410 nm420 nm430 nm440 XYZ_X xyY_x xyY_y xyY_Y\n"
    "BEGIN_DATA\n1 a 1 2 3 4 5 6 0.3 0.3 50\n2 b 5 4 3 2 1 0 0 0 0\nEND_DATA\n";

// The QTX seed has a standard and a batch, with reflectance lists separated by commas and by
// spaces.
const char *const qtxSeed =
    "[Sample]\nSTD_NAME=Standard\nSTD_REFLPOINTS=5\nSTD_REFLINTERVAL=10\nSTD_REFLLOW=400\n"
    "STD_R=1,2,3,4,5\nBAT_NAME=Batch\nBAT_REFLPOINTS=4\nBAT_R=6 7 8 9\n";

// Fragments that mutate inserts: structure keywords, extreme and invalid numbers, zero or negative
// settings and a lone NUL. "R_400 " is listed twice, so it is drawn twice as often.
const char *const pieces[] = {
    "\n", "\r", " ", "\t", "#", ",", "\"", "BEGIN_DATA\n", "END_DATA\n", "BEGIN_DATA_FORMAT\n",
    "END_DATA_FORMAT\n", "KEYWORD \"", "SAMPLE_ID ", "SAMPLE_LOC ", "R_400 ", "R_400 ", "nm20 ",
    "SPECTRUM_INC 0\n", "BEGIN_SPECTRUM\n", "1e999 ", "-1e38 ", "0 ", "nan ", "99999999999 ",
    "BEGIN_COMMENT\n0\n", "BEGIN_COMMENT\n-7\n", "DataRange=0\t", "MaxValue=-1\t",
    "TOP_LEFT BY_COLUMNS ", "8CLR_8 ", "MCH4 ", "RGB_R ", "LAB_L ", "xyY_y ", "STD_R=",
    "BAT_REFLLOW=-1\n", "STD_REFLPOINTS=999\n", "STD_REFLINTERVAL=0\n", "\0",
};

// Applies 1 to 6 random edits. Every draw comes from the caller's generator, so a fixed seed gives
// the same texts on every run.
std::string mutate(std::string text, std::mt19937 &random)
{
    const int steps = 1 + int(random() % 6);
    for (int s = 0; s < steps; ++s) {
        // at runs from 0 to size inclusive, so inserts can also append at the very end.
        const size_t at = text.empty() ? 0 : random() % (text.size() + 1);
        switch (random() % 5) {
        case 0: { // insert a piece of structure
            const char *piece = pieces[random() % (sizeof(pieces) / sizeof(pieces[0]))];
            // The NUL fragment has strlen 0, so its length is forced to 1; otherwise nothing would
            // be inserted.
            text.insert(at, piece, piece[0] ? std::strlen(piece) : 1);
            break;
        }
        case 1: // drop a range
            // erase clamps the count at the end of the text, so a range past the end just removes
            // the tail.
            text.erase(at, random() % 40);
            break;
        case 2: // repeat a range
            // substr also clamps, so near the end the repeated range comes out shorter.
            text.insert(at, text.substr(at, random() % 200));
            break;
        case 3: // overwrite a byte
            // at may equal size, where there is no byte to overwrite.
            if (at < text.size())
                text[at] = char(random() % 256);
            break;
        default: // cut the text
            text.resize(at);
            break;
        }
    }
    return text;
}

TEST(MeasurementMalformed, DamagedFilesThroughEveryConsumer)
{
    QTemporaryDir dir;
    const std::string measurement = local(dir.filePath(QStringLiteral("damaged.txt")));
    const std::string qtx = local(dir.filePath(QStringLiteral("damaged.qtx")));
    const std::string reference = local(dir.filePath(QStringLiteral("reference.txt")));
    const std::string chart = local(dir.filePath(QStringLiteral("chart.tif")));
    // 4 seeds × 150 mutations = 600 damaged texts, each fed to every consumer.
    const std::vector<std::string> seeds = {spectralSeed(), deviceSeed, sequentialSeed, qtxSeed};
    // A fixed seed makes any failing mutation repeat on the next run, and SCOPED_TRACE names it.
    std::mt19937 random(20240601u);
    int readable = 0;
    for (size_t s = 0; s < seeds.size(); ++s) {
        for (int i = 0; i < 150; ++i) {
            const std::string text = mutate(seeds[s], random);
            SCOPED_TRACE("seed " + std::to_string(s) + " mutation " + std::to_string(i));
            // The same bytes go to both paths, so the measurement consumers and the QTX converter
            // all see each mutation.
            ASSERT_TRUE(writeBytes(QString::fromStdString(measurement),
                                   QByteArray(text.data(), int(text.size()))));
            ASSERT_TRUE(writeBytes(QString::fromStdString(qtx), QByteArray(text.data(), int(text.size()))));

            Record r;
            MeasurementData *p = &r.data;
            const short result = readMeasurementFile(measurement.c_str(), &p);
            // The reader may refuse damaged text, but only with one of these three codes.
            EXPECT_TRUE(result == 0 || result == measurementFileError || result == measurementNoPatches)
                << result;
            // The record must stay within its bounds on failure as well as success.
            expectSaneRecord(r.data);
            if (result == 0) {
                ++readable;
                const short written =
                    writeReferenceFile(&r.data, reference.c_str(), 0xffff, 4, "damaged");
                // A readable file may still be refused by the writer when it holds too many bands.
                EXPECT_TRUE(written == 0 || written == measurementTooManyBands) << written;
                // The results of the grid build and the copy are not checked; these calls only
                // have to return.
                buildSaturationGrid(&r.data);
                Record copy;
                copyMeasurementData(&r.data, &copy.data);
            }
            const short charted = writeChartTiff(measurement.c_str(), chart.c_str(), -1, -1, 3);
            // The chart conversion must succeed exactly when the reader did, and the chart file
            // must exist exactly then.
            EXPECT_EQ(charted == 0, result == 0) << charted;
            EXPECT_EQ(QFile::exists(QString::fromStdString(chart)), charted == 0);
            // A second call with other arguments only has to return; its result is ignored.
            writeChartTiff(measurement.c_str(), chart.c_str(), 2, 3, 1);
            const short converted = convertQtxFile(qtx.c_str(), reference.c_str());
            // The QTX converter returns 0 or a negative code.
            EXPECT_LE(converted, 0);
            // readFirstSpectrum may return null; a spectrum it returns with a start set must hold
            // at least one value.
            std::unique_ptr<SpectrumData> first(readFirstSpectrum(measurement.c_str()));
            if (first && first->start >= 0) {
                EXPECT_GT(spectrumValueCount(first.get()), 0);
            }
        }
    }
    // The test fails if 100 or fewer of the 600 texts read, so the damage keeps reaching the
    // consumers past the reader.
    EXPECT_GT(readable, 100); // the damage leaves many files readable
}

} // namespace
