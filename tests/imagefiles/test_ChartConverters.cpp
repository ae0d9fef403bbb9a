/*
 * Checks the chart and measurement converters by writing text measurement files into a temporary
 * directory, running writeChartTiff, convertQtxFile and the reference writer on them, and reading
 * the results back. Charts are decoded through libtiff into a Chart. Its cell helper finds a patch
 * centre from the 20-pixel border and 25-pixel patches, so each test can check the layout size and
 * the 16-bit samples of each patch. labFile and rgbFile generate patches whose values follow from
 * their index, so expected samples are computed in the tests. The fixture always writes the
 * measurement to m.txt and the chart to chart.tif, so each conversion overwrites the previous one.
 */
#include "MeasurementTestSupport.h"

#include "imagefiles/ChartConverters.h"
#include "imagefiles/ReferenceFileWriter.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <string>
#include <vector>

using namespace measurementtest;

namespace {

// A chart TIFF as read back through libtiff.
struct Chart
{
    // Set only when the file opened, its scanlines are exactly width × samples 16-bit values, and
    // every row read back.
    bool ok = false;
    uint32_t width = 0, height = 0;
    uint16_t bits = 0, samples = 0, photometric = 0, compression = 0;
    std::string make, model, uniqueModel;
    // rows[y] holds width × samples values with the samples of each pixel interleaved.
    std::vector<std::vector<std::uint16_t>> rows;

    // Interleaving puts pixel x at element x × samples; with 3 samples, pixel 5 starts at element
    // 15.
    const std::uint16_t *pixel(uint32_t x, uint32_t y) const { return &rows[y][size_t(x) * samples]; }
    // The first sample of the centre of cell (column, row), patch size 25.
    const std::uint16_t *cell(int column, int row) const
    {
        // 20 pixels of border, 25 per cell and 12 more reach the cell centre: cell (1, 2) is pixel
        // (57, 82).
        return pixel(uint32_t(20 + 25 * column + 12), uint32_t(20 + 25 * row + 12));
    }
};

// Returns a Chart with ok false when the file cannot be opened; numeric tags that are absent keep
// their zero defaults.
Chart readChart(const QString &path)
{
    Chart c;
    TIFF *tif = TIFFOpen(local(path).c_str(), "r");
    if (!tif)
        return c;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &c.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &c.height);
    TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &c.bits);
    TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &c.samples);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &c.photometric);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &c.compression);
    char *text = nullptr;
    // TIFFGetField hands back libtiff's own string for ASCII tags, so it is copied into
    // std::string before text is reused.
    if (TIFFGetField(tif, TIFFTAG_MAKE, &text) && text)
        c.make = text;
    if (TIFFGetField(tif, TIFFTAG_MODEL, &text) && text)
        c.model = text;
    if (TIFFGetField(tif, TIFFTAG_UNIQUECAMERAMODEL, &text) && text)
        c.uniqueModel = text;
    const tmsize_t lineSize = TIFFScanlineSize(tif);
    // Requires packed 16-bit pixels, which the uint16 rows assume; an 8-bit 24 × 3 file would
    // report 72 bytes per line instead of 144 and fail here.
    c.ok = lineSize == tmsize_t(c.width) * c.samples * 2;
    for (uint32_t y = 0; c.ok && y < c.height; ++y) {
        std::vector<std::uint16_t> row(size_t(c.width) * c.samples);
        // A failed read clears ok and ends the loop, though the partly read row is still appended.
        c.ok = TIFFReadScanline(tif, row.data(), y, 0) == 1;
        c.rows.push_back(std::move(row));
    }
    TIFFClose(tif);
    return c;
}

// Patch i (sample ID i + 1) gets L* i % 100, a* as the text of i % 7 − 3 followed by .5 (so −1
// becomes −1.5), and b* −(i % 11); extra goes before the data format block, for header or comment
// lines.
std::string labFile(int patches, const char *extra = "")
{
    std::string t = std::string(extra) + "BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    for (int i = 0; i < patches; ++i)
        t += std::to_string(i + 1) + " " + std::to_string(i % 100) + " " + std::to_string(i % 7 - 3) +
             ".5 -" + std::to_string(i % 11) + "\n";
    return t + "END_DATA\n";
}

// Red ramps from 0 to 255 by integer division, so with 24 patches patch 1 has 255 / 23 = 11. Green
// is 0. Blue is 300 on the first patch and −5 on the rest, to reach both clamps. max(patches − 1,
// 1) keeps one patch from dividing by zero.
std::string rgbFile(int patches, const char *header = "")
{
    std::string t = std::string(header) + "BEGIN_DATA_FORMAT\nSAMPLE_ID RGB_R RGB_G RGB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n";
    for (int i = 0; i < patches; ++i)
        t += std::to_string(i + 1) + " " + std::to_string(i * 255 / std::max(patches - 1, 1)) + " 0 " +
             (i == 0 ? "300" : "-5") + "\n";
    return t + "END_DATA\n";
}

class ChartConvertersTest : public ::testing::Test
{
protected:
    // A fresh directory per test, removed when the fixture is destroyed.
    QTemporaryDir dir;
    QString path(const std::string &name) const { return dir.filePath(QString::fromStdString(name)); }

    // Returns 1 if the measurement could not be written, otherwise writeChartTiff's result with
    // 25-pixel patches; −1 for columns or rows leaves the layout to the converter.
    short chart(const std::string &text, int columns = -1, int rows = -1, const char *name = "m.txt")
    {
        if (!writeBytes(path(name), QByteArray::fromStdString(text)))
            return 1;
        return writeChartTiff(local(path(name)).c_str(), local(path("chart.tif")).c_str(), columns,
                              rows, 25);
    }
    // Always reads chart.tif, the output of the latest conversion.
    Chart result() const { return readChart(path("chart.tif")); }
};

TEST_F(ChartConvertersTest, LayoutsByPatchCount)
{
    // Each case gives a patch count and the grid chosen for it; sizes are 25 pixels per cell plus
    // 20 pixels of border on both sides, e.g. 864 patches give 36 × 25 + 40 = 940 pixels across.
    const struct { int patches; uint32_t columns, rows; } cases[] = {
        {864, 36, 24}, {24, 6, 4}, {100, 10, 10}, {7, 2, 4}, {1, 1, 1}, {12, 4, 3},
    };
    for (const auto &c : cases) {
        ASSERT_EQ(chart(labFile(c.patches)), 0) << c.patches;
        const Chart t = result();
        ASSERT_TRUE(t.ok) << c.patches;
        EXPECT_EQ(t.width, 25 * c.columns + 40) << c.patches;
        EXPECT_EQ(t.height, 25 * c.rows + 40) << c.patches;
        EXPECT_EQ(t.bits, 16);
        EXPECT_EQ(t.samples, 3);
        EXPECT_EQ(t.photometric, PHOTOMETRIC_CIELAB);
        EXPECT_EQ(t.compression, COMPRESSION_LZW);
    }
    // 7 patches on 2 x 4 cells: the eighth cell is black.
    ASSERT_EQ(chart(labFile(7)), 0);
    const Chart seven = result();
    // Cells run in row order, so (1, 3) is index 3 × 2 + 1 = 7, one past the last of patches 0 to
    // 6.
    EXPECT_EQ(seven.cell(1, 3)[0], 0);
    // (1, 2) is index 2 × 2 + 1 = 5, stored as 5 × 65535 / 100 = 3276.
    EXPECT_EQ(seven.cell(1, 2)[0], std::uint16_t(5 * 65535 / 100)); // patch 5 has L* 5
    // Pixel (5, 5) lies inside the 20-pixel border.
    EXPECT_EQ(seven.pixel(5, 5)[0], 0);                              // border
}

TEST_F(ChartConvertersTest, LabPixelValues)
{
    ASSERT_EQ(chart("BEGIN_DATA_FORMAT\nSAMPLE_ID LAB_L LAB_A LAB_B\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                    "1 100 -20.5 10\n2 50 200 -300\nEND_DATA\n"),
              0);
    const Chart t = result();
    ASSERT_TRUE(t.ok);
    // L* maps as L* × 65535 / 100, so 100 is 65535; a* and b* are signed and scaled by 256: −20.5
    // gives −5248 and 10 gives 2560.
    EXPECT_EQ(t.cell(0, 0)[0], 65535);
    EXPECT_EQ(std::int16_t(t.cell(0, 0)[1]), -5248);
    EXPECT_EQ(std::int16_t(t.cell(0, 0)[2]), 2560);
    // Lab values are kept as read; beyond the 16-bit range they are clamped.
    EXPECT_EQ(std::int16_t(t.cell(0, 1)[1]), 32767); // two patches: 1 x 3 cells
    EXPECT_EQ(std::int16_t(t.cell(0, 1)[2]), -32768);
}

TEST_F(ChartConvertersTest, The288PatchChartIsPadded)
{
    // 640 × 440 is a 24 × 16 grid, (640 − 40) / 25 by (440 − 40) / 25: a neutral frame around 22 ×
    // 12 = 264 patches, then two rows of 24 for the rest.
    ASSERT_EQ(chart(labFile(288)), 0);
    const Chart t = result();
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.width, 640u);
    EXPECT_EQ(t.height, 440u);
    // The frame is L* 50 with a* 0, stored as 32767.
    const std::uint16_t neutral = std::uint16_t(50.0 * 65535 / 100);
    for (int k = 0; k < 24; ++k) {
        EXPECT_EQ(t.cell(k, 0)[0], neutral);
        // Row 13 closes the frame beneath patch rows 1 to 12.
        EXPECT_EQ(t.cell(k, 13)[0], neutral);
        EXPECT_EQ(std::int16_t(t.cell(k, 0)[1]), 0);
        // Both bottom rows show patches 264 to 287.
        const std::uint16_t expected = std::uint16_t(((264 + k) % 100) * 65535 / 100);
        EXPECT_EQ(t.cell(k, 14)[0], expected) << k;
        EXPECT_EQ(t.cell(k, 15)[0], expected) << k;
    }
    for (int row = 1; row <= 12; ++row) {
        EXPECT_EQ(t.cell(0, row)[0], neutral);
        EXPECT_EQ(t.cell(23, row)[0], neutral);
        // Each inner row holds 22 patches, so row r begins with patch index (r − 1) × 22; row 12
        // begins with 242.
        const int source = (row - 1) * 22;
        EXPECT_EQ(t.cell(1, row)[0], std::uint16_t((source % 100) * 65535 / 100)) << row;
    }
}

TEST_F(ChartConvertersTest, DevicePixelValuesAndMaxValue)
{
    // A MaxValue below 255 is raised to 255, while a positive DataRange is taken as the full scale
    // as given, so 100 means 255 in one key and 100 in the other.
    const struct { const char *header; double maxValue; } cases[] = {
        {"", 255.0},
        {"MaxValue=100\t\n", 255.0},    // raised to 255
        {"MaxValue=1000\t\n", 1000.0},
        {"DataRange=100\t\n", 100.0},
        {"DataRange=0\t\n", 255.0},     // ignored
        {"DataRange=-4\t\n", 255.0},    // ignored
        {"DataRange=\t\n", 255.0},      // ignored
    };
    for (const auto &c : cases) {
        ASSERT_EQ(chart(rgbFile(24, c.header)), 0) << c.header;
        const Chart t = result();
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.width, 6u * 25 + 40);
        EXPECT_EQ(t.photometric, PHOTOMETRIC_RGB);
        // Mirrors the conversion: value × 65535 / full scale, clamped to 0..65535 and truncated;
        // 11 at scale 1000 gives 720.
        const auto expected = [&c](double v) {
            return std::uint16_t(std::min(65535.0, std::max(0.0, v * 65535.0 / c.maxValue)));
        };
        // (5, 3) is index 23 of the 6 × 4 grid, the last patch, with red 255.
        EXPECT_EQ(t.cell(5, 3)[0], expected(255.0)) << c.header;
        EXPECT_EQ(t.cell(1, 0)[0], expected(11.0)) << c.header;
        EXPECT_EQ(t.cell(0, 0)[2], expected(300.0)) << c.header; // clamped when above full scale
        EXPECT_EQ(t.cell(1, 0)[2], 0) << c.header;               // negative values are 0
    }
}

TEST_F(ChartConvertersTest, CmykSpectralAndXyzCharts)
{
    // Tab-separated CameraMake, CameraModel and UniqueCameraModel header values end up in the TIFF
    // make, model and unique camera model tags.
    ASSERT_EQ(chart("CameraMake=Acme\tCameraModel=M1\tUniqueCameraModel=Acme M1\t\n"
                    "BEGIN_DATA_FORMAT\nCMYK_C CMYK_M CMYK_Y CMYK_K\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                    "100 50 0 255\nEND_DATA\n"),
              0);
    Chart t = result();
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.photometric, PHOTOMETRIC_SEPARATED);
    EXPECT_EQ(t.samples, 4);
    // CMYK uses a full scale of 255 as RGB does: 100 gives 100 × 65535 / 255 = 25700.
    EXPECT_EQ(t.cell(0, 0)[0], std::uint16_t(100 * 65535 / 255));
    EXPECT_EQ(t.cell(0, 0)[3], 65535);
    EXPECT_EQ(t.make, "Acme");
    EXPECT_EQ(t.model, "M1");
    EXPECT_EQ(t.uniqueModel, "Acme M1");

    // 71 reflectance columns from 380 to 730 nm every 5 nm, each holding (nm − 300) / 10 percent.
    std::string spectral = "BEGIN_DATA_FORMAT\nSAMPLE_NAME";
    for (int nm = 380; nm <= 730; nm += 5)
        spectral += " R_" + std::to_string(nm);
    spectral += "\nEND_DATA_FORMAT\nBEGIN_DATA\ns";
    for (int nm = 380; nm <= 730; nm += 5)
        spectral += " " + std::to_string(double(nm - 300) / 10.0);
    spectral += "\nEND_DATA\n";
    ASSERT_EQ(chart(spectral), 0);
    t = result();
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.photometric, PHOTOMETRIC_RGB);
    // The chart keeps 31 bands from 400 to 700 nm every 10 nm, with 100 % as 65535; band 0 is 10
    // %, i.e. 6553.
    EXPECT_EQ(t.samples, 31);
    for (int i = 0; i < 31; ++i)
        EXPECT_EQ(t.cell(0, 0)[i], std::uint16_t((100.0 + 10.0 * i) / 10.0 * 655.35)) << i;
    // The rewritten chart.tif has no camera header, so no make from the CMYK chart remains.
    EXPECT_EQ(t.make, "");

    // The first XYZ patch serves as the white; the second is exactly half of it, so L* = 116 ×
    // 0.5^(1/3) − 16 ≈ 76.07, and the zero patch gives L* 0.
    ASSERT_EQ(chart("BEGIN_DATA_FORMAT\nXYZ_X XYZ_Y XYZ_Z\nEND_DATA_FORMAT\nBEGIN_DATA\n"
                    "80 85 70\n40 42.5 35\n0 0 0\nEND_DATA\n"),
              0);
    t = result();
    ASSERT_TRUE(t.ok);
    EXPECT_EQ(t.photometric, PHOTOMETRIC_CIELAB);
    EXPECT_EQ(t.cell(0, 0)[0], 65535); // the first patch is the white
    // a* and b* are 0 because the patch equals the white.
    EXPECT_EQ(t.cell(0, 0)[1], 0);
    EXPECT_EQ(t.cell(0, 0)[2], 0);
    EXPECT_NEAR(t.cell(0, 1)[0], 76.0693 * 65535 / 100, 2.0);
    EXPECT_EQ(t.cell(0, 2)[0], 0);
}

// A spectral chart from 3 nm measurements holds, for each of its 31 bands,
// the reflectance at that band's wavelength.
TEST_F(ChartConvertersTest, SpectralChartFromThreeNanometreSpacing)
{
    // 3 nm steps from 380 to 731 nm, so 400 nm itself is never measured (398 and 401 are); values
    // are linear in wavelength.
    std::string spectral = "BEGIN_DATA_FORMAT\nSAMPLE_NAME";
    for (int nm = 380; nm <= 731; nm += 3)
        spectral += " R_" + std::to_string(nm);
    spectral += "\nEND_DATA_FORMAT\nBEGIN_DATA\ns";
    for (int nm = 380; nm <= 731; nm += 3)
        spectral += " " + std::to_string(double(nm - 300) / 10.0);
    spectral += "\nEND_DATA\n";
    ASSERT_EQ(chart(spectral), 0);
    const Chart t = result();
    ASSERT_TRUE(t.ok);
    ASSERT_EQ(t.samples, 31);
    for (int i = 0; i < 31; ++i) {
        const double percent = (100.0 + 10.0 * i) / 10.0; // (nm - 300) / 10 at 400 + 10 i
        // Within one count of the linear value: the nearest sample alone, 401 nm for band 0, would
        // be 10.1 % instead of 10 %, about 65 counts off.
        EXPECT_NEAR(t.cell(0, 0)[i], percent * 655.35, 1.0) << 400 + 10 * i;
    }
}

TEST_F(ChartConvertersTest, CommentColumnCount)
{
    // A first comment line that begins with a number from 1 to the patch count sets the columns,
    // even with leading blanks or trailing words; 11 columns give 3 rows (33 cells for 24
    // patches). Anything else falls back to 6 × 4.
    const struct { const char *comment; uint32_t columns, rows; } cases[] = {
        {"11", 11, 3},   // 24 patches in 11 columns: 3 rows, the last one partly black
        {"24", 24, 1},
        {" 3 columns", 3, 8},
        {"0", 6, 4},     // outside 1..n: ignored
        {"25", 6, 4},
        {"-2", 6, 4},
        {"none", 6, 4},
    };
    for (const auto &c : cases) {
        const std::string header = std::string("BEGIN_COMMENT\n") + c.comment + "\nEND_COMMENT\n";
        ASSERT_EQ(chart(rgbFile(24, header.c_str())), 0) << c.comment;
        const Chart t = result();
        ASSERT_TRUE(t.ok);
        EXPECT_EQ(t.width, 25 * c.columns + 40) << c.comment;
        EXPECT_EQ(t.height, 25 * c.rows + 40) << c.comment;
    }
    // With 11 columns, cell (1, 2) is index 2 × 11 + 1 = 23, the last patch (a* −1.5), and (2, 2)
    // is index 24, past it.
    ASSERT_EQ(chart(labFile(24, "BEGIN_COMMENT\n11\nEND_COMMENT\n")), 0);
    EXPECT_NE(result().cell(1, 2)[1], 0); // patch 23
    EXPECT_EQ(result().cell(2, 2)[1], 0); // beyond the last patch: black
    EXPECT_EQ(result().cell(2, 2)[0], 0);
    // m.txt becomes a plain 24-patch RGB file without a comment, whose default would be 6 columns.
    ASSERT_EQ(chart(rgbFile(24)), 0);

    // The writer's comment block sets the columns of a reference file.
    Record r;
    ASSERT_EQ(r.read(path("m.txt")), 0);
    // The reference file is written with 5 after referenceRGB; its chart comes out 5 columns, 165
    // pixels, wide.
    ASSERT_EQ(writeReferenceFile(&r.data, local(path("ref.txt")).c_str(), referenceRGB, 5, nullptr), 0);
    ASSERT_EQ(writeChartTiff(local(path("ref.txt")).c_str(), local(path("chart.tif")).c_str(), -1, -1,
                             25),
              0);
    EXPECT_EQ(result().width, 25u * 5 + 40);
}

TEST_F(ChartConvertersTest, ColumnArgumentsAndColumnOrder)
{
    // Explicit columns and rows replace the default layout; 8 × 3 is exactly 24 cells.
    ASSERT_EQ(chart(rgbFile(24), 8, 3), 0);
    EXPECT_EQ(result().width, 8u * 25 + 40);
    EXPECT_EQ(result().height, 3u * 25 + 40);
    ASSERT_EQ(chart(rgbFile(24), 5, 99), 0); // rows = 24 / 5
    EXPECT_EQ(result().height, 4u * 25 + 40);

    // Measured by columns from the top left: the patches are put in row order.
    ASSERT_EQ(chart(rgbFile(6, "LGOROWLENGTH TOP_LEFT BY_COLUMNS\n"), 3, 2), 0);
    const Chart t = result();
    ASSERT_TRUE(t.ok);
    // Patch i has red i × 51 (255 over 5 steps); × 257 widens 8-bit to 16-bit, 255 becoming 65535.
    const std::uint16_t expected[2][3] = {{0, 102, 204}, {51, 153, 255}};
    for (int row = 0; row < 2; ++row)
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(t.cell(column, row)[0], std::uint16_t(expected[row][column] * 257))
                << row << " " << column;
}

TEST_F(ChartConvertersTest, FailuresWriteNoChartAndRemoveAStaleOne)
{
    // A stale chart.tif shows that a failed conversion deletes the old output.
    ASSERT_TRUE(writeBytes(path("chart.tif"), "stale"));
    EXPECT_EQ(writeChartTiff(local(path("missing.txt")).c_str(), local(path("chart.tif")).c_str(), -1,
                             -1, 25),
              measurementFileError);
    EXPECT_FALSE(QFile::exists(path("chart.tif")));

    ASSERT_TRUE(writeBytes(path("chart.tif"), "stale"));
    // A data format with no data block has no patches.
    EXPECT_EQ(chart("BEGIN_DATA_FORMAT\nLAB_L\nEND_DATA_FORMAT\n"), measurementNoPatches);
    EXPECT_FALSE(QFile::exists(path("chart.tif")));

    ASSERT_TRUE(writeBytes(path("m.txt"), QByteArray::fromStdString(labFile(4))));
    // Both an output in a directory that does not exist and a patch size of 0 fail as file errors.
    EXPECT_EQ(writeChartTiff(local(path("m.txt")).c_str(), local(path("no/chart.tif")).c_str(), -1, -1,
                             25),
              measurementFileError);
    EXPECT_EQ(writeChartTiff(local(path("m.txt")).c_str(), local(path("chart.tif")).c_str(), -1, -1,
                             0),
              measurementFileError);

    // Never over the measurement file itself.
    EXPECT_EQ(writeChartTiff(local(path("m.txt")).c_str(), local(path("m.txt")).c_str(), -1, -1, 25),
              measurementFileError);
    // The refused same-path conversion must leave the input byte for byte unchanged.
    EXPECT_EQ(readBytes(path("m.txt")), QByteArray::fromStdString(labFile(4)));

    // A chart that was written leaves no temporary file beside it.
    ASSERT_EQ(chart(labFile(4)), 0);
    // Hidden files are listed too, so a leftover dot-named temporary file would also show.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList({QStringLiteral("chart.tif"), QStringLiteral("m.txt")}));
}

TEST_F(ChartConvertersTest, FileHelpers)
{
    // Covers a quoted value, an unquoted value ended by a newline, and a last value with no
    // terminator before end of file.
    ASSERT_TRUE(writeBytes(path("v.txt"), "head Key='quoted value'\tMore=plain value \r\nLast=end"));
    const std::string p = local(path("v.txt"));
    char out[64];
    EXPECT_EQ(readFileValue(p.c_str(), "Key=", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "quoted value");
    EXPECT_EQ(readFileValue(p.c_str(), "More=", out, sizeof(out)), 0);
    // Unquoted values end only at the newline: the trailing space and carriage return stay.
    EXPECT_STREQ(out, "plain value \r");
    EXPECT_EQ(readFileValue(p.c_str(), "Last=", out, sizeof(out)), measurementFileError); // runs to the end
    EXPECT_EQ(readFileValue(p.c_str(), "Absent=", out, sizeof(out)), measurementFileError);
    char small[5];
    // A 5-byte buffer keeps 4 characters and the terminator.
    EXPECT_EQ(readFileValue(p.c_str(), "Key=", small, sizeof(small)), 0);
    EXPECT_STREQ(small, "quot");
    std::strcpy(out, "kept");
    // A file that cannot be opened returns 0 and leaves out untouched, unlike an absent key in a
    // readable file.
    EXPECT_EQ(readFileValue(local(path("absent.txt")).c_str(), "Key=", out, sizeof(out)), 0);
    EXPECT_STREQ(out, "kept");

    // Leading blanks are skipped; only 10 characters are compared because the line ending may
    // remain in out.
    ASSERT_TRUE(writeBytes(path("c.txt"), "X\nBEGIN_COMMENT\n  12 columns\r\nEND_COMMENT\n"));
    EXPECT_EQ(readFirstCommentLine(local(path("c.txt")).c_str(), out, sizeof(out)), 0);
    EXPECT_EQ(std::string(out).substr(0, 10), "12 columns");
    EXPECT_EQ(readFirstCommentLine(local(path("c.txt")).c_str(), small, sizeof(small)), 0);
    EXPECT_STREQ(small, "12 c");
    // Without END_COMMENT, or with no comment block at all, the call fails.
    ASSERT_TRUE(writeBytes(path("c2.txt"), "BEGIN_COMMENT\n12\n"));
    EXPECT_EQ(readFirstCommentLine(local(path("c2.txt")).c_str(), out, sizeof(out)), measurementFileError);
    EXPECT_EQ(readFirstCommentLine(p.c_str(), out, sizeof(out)), measurementFileError);

    // Matching is case-sensitive; a missing or empty file gives false.
    EXPECT_TRUE(fileContainsText(p.c_str(), "More="));
    EXPECT_FALSE(fileContainsText(p.c_str(), "more="));
    EXPECT_FALSE(fileContainsText(local(path("absent.txt")).c_str(), "x"));
    ASSERT_TRUE(writeBytes(path("empty.txt"), ""));
    EXPECT_FALSE(fileContainsText(local(path("empty.txt")).c_str(), "x"));
}

TEST_F(ChartConvertersTest, FirstSpectrum)
{
    // 41 columns from 380 to 780 nm every 10 nm, holding nm / 10, so values[40] at 780 nm is 78.
    std::string text = "BEGIN_DATA_FORMAT\nSAMPLE_NAME";
    for (int nm = 380; nm <= 780; nm += 10)
        text += " nm" + std::to_string(nm);
    text += "\nEND_DATA_FORMAT\nBEGIN_DATA\nlight";
    for (int nm = 380; nm <= 780; nm += 10)
        text += " " + std::to_string(nm / 10);
    text += "\nEND_DATA\n";
    ASSERT_TRUE(writeBytes(path("light.txt"), QByteArray::fromStdString(text)));
    // The test takes ownership of the returned spectrum through unique_ptr.
    std::unique_ptr<SpectrumData> s(readFirstSpectrum(local(path("light.txt")).c_str()));
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->start, 380);
    EXPECT_EQ(s->end, 780);
    EXPECT_EQ(s->interval, 10);
    EXPECT_EQ(s->values[40], 78.0);
    // A missing file and a file without data both give nullptr.
    EXPECT_EQ(readFirstSpectrum(local(path("absent.txt")).c_str()), nullptr);
    ASSERT_TRUE(writeBytes(path("nodata.txt"), "BEGIN_DATA_FORMAT\nLAB_L\nEND_DATA_FORMAT\n"));
    EXPECT_EQ(readFirstSpectrum(local(path("nodata.txt")).c_str()), nullptr);
}

TEST_F(ChartConvertersTest, QtxToReferenceFileAndChart)
{
    // The range keys give 31 points every 10 nm from 400, hence 400 to 700 nm on every sample; the
    // three lists use commas, ', ' and tabs as separators.
    std::string qtx = "[Header]\nSTD_NAME=Standard one\nSTD_REFLPOINTS=31\nSTD_REFLINTERVAL=10\n"
                      "STD_REFLLOW=400\nSTD_R=";
    for (int i = 0; i < 31; ++i)
        qtx += std::to_string(10 + i) + (i < 30 ? "," : "\r\n");
    // The x makes the token after BAT_R= a non-number.
    qtx += "BAT_NAME=Batch\nBAT_R=x ";
    for (int i = 0; i < 31; ++i)
        qtx += std::to_string(20 + i) + ", ";
    qtx += "\nBAT_NAME=Second\nBAT_R=";
    for (int i = 0; i < 31; ++i)
        qtx += std::to_string(30 + i) + "\t";
    qtx += "\n";
    ASSERT_TRUE(writeBytes(path("chart.qtx"), QByteArray::fromStdString(qtx)));
    ASSERT_EQ(convertQtxFile(local(path("chart.qtx")).c_str(), local(path("chart.txt")).c_str()), 0);

    Record r;
    ASSERT_EQ(r.read(path("chart.txt")), 0);
    ASSERT_EQ(r.data.patchCount, 3);
    // Only the first word of the name 'Standard one' becomes the sample name.
    const char *names[3] = {"Standard", "Batch", "Second"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_STREQ(r.patch(i).sampleName, names[i]);
        const SpectrumData &s = r.patch(i).spectrum;
        EXPECT_EQ(s.start, 400);
        EXPECT_EQ(s.end, 700);
        EXPECT_EQ(s.interval, 10);
    }
    // The token that carries the key is not a value: "STD_R=10" and
    // "BAT_R=30" are skipped, "BAT_R=x" too.
    const double first[3] = {11.0, 20.0, 31.0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_DOUBLE_EQ(r.patch(i).spectrum.values[0], first[i]) << i;
        // With one token dropped, each list shifts by one throughout; values[29] is still first +
        // 29.
        EXPECT_DOUBLE_EQ(r.patch(i).spectrum.values[29], first[i] + 29.0) << i;
    }
    // The reference file names its spectral columns R_400, R_410 … separated by tabs.
    EXPECT_TRUE(readBytes(path("chart.txt")).contains("R_400\tR_410"));
    ASSERT_EQ(writeChartTiff(local(path("chart.txt")).c_str(), local(path("chart.tif")).c_str(), -1, -1,
                             25),
              0);
    EXPECT_EQ(result().samples, 31);
}

// Many samples convert in one pass; a cancel request ends the conversion
// without a reference file.
TEST_F(ChartConvertersTest, QtxManySamplesAndCancel)
{
    // 5000 samples of 31 values each; value k of sample n is (n + k) % 100.
    std::string qtx = "STD_REFLPOINTS=31\nSTD_REFLINTERVAL=10\nSTD_REFLLOW=400\n";
    const int samples = 5000;
    for (int n = 0; n < samples; ++n) {
        qtx += "BAT_NAME=s" + std::to_string(n) + "\nBAT_R=";
        for (int i = 0; i < 31; ++i)
            qtx += std::to_string((n + i) % 100) + ",";
        qtx += "\n";
    }
    ASSERT_TRUE(writeBytes(path("many.qtx"), QByteArray::fromStdString(qtx)));
    ASSERT_EQ(convertQtxFile(local(path("many.qtx")).c_str(), local(path("many.txt")).c_str()), 0);
    Record r;
    ASSERT_EQ(r.read(path("many.txt")), 0);
    ASSERT_EQ(r.data.patchCount, samples);
    EXPECT_STREQ(r.patch(samples - 1).sampleName, ("s" + std::to_string(samples - 1)).c_str());
    // The token after the key is no value: the second number is the first kept.
    EXPECT_DOUBLE_EQ(r.patch(samples - 1).spectrum.values[0], double((samples - 1 + 1) % 100));

    int questions = 0;
    // The callback counts calls in questions and requests a cancel on the third, so exactly 3
    // calls come before measurementCancelled.
    auto cancelSoon = [](void *context) { return ++*static_cast<int *>(context) > 2; };
    EXPECT_EQ(convertQtxFile(local(path("many.qtx")).c_str(), local(path("cancelled.txt")).c_str(),
                             cancelSoon, &questions),
              measurementCancelled);
    EXPECT_EQ(questions, 3);
    // A cancelled conversion leaves no partial output.
    EXPECT_FALSE(QFileInfo::exists(path("cancelled.txt")));
}

TEST_F(ChartConvertersTest, QtxFailures)
{
    // 200 points claimed at 1 nm from 380 nm, then 201 values.
    const std::string tooMany = [] {
        std::string t = "STD_REFLPOINTS=200\nSTD_REFLINTERVAL=1\nSTD_REFLLOW=380\nSTD_R=";
        for (int i = 0; i < 201; ++i)
            t += "1 ";
        return t + "\n";
    }();
    // An empty file is a read error, and no usable sample means no patches. Negative points also
    // count as too many bands, while huge numbers still convert. The NUL case's explicit length 66
    // keeps the NUL embedded after 1, where conversion from a plain literal would stop.
    const struct { const char *name; std::string text; short result; } cases[] = {
        {"empty", "", measurementReadError},
        {"no_samples", "STD_NAME=x\nSTD_REFLPOINTS=3\n", measurementNoPatches},
        {"values_before_range", "STD_R=1,2,3\nBAT_R=4,5\n", measurementNoPatches},
        {"too_many_values", tooMany, measurementTooManyBands},
        {"negative_points", "STD_REFLPOINTS=-4\nSTD_REFLINTERVAL=10\nSTD_REFLLOW=400\nSTD_R=1 2\n",
         measurementTooManyBands},
        {"huge_numbers", "STD_REFLPOINTS=99999999999\nSTD_REFLINTERVAL=99999999999\n"
                         "STD_REFLLOW=99999999999\nSTD_R=1 2\n", measurementOk},
        {"nul_bytes", std::string("STD_REFLPOINTS=3\nSTD_REFLINTERVAL=10\nSTD_REFLLOW=400\nSTD_R=1\0 2 3\n", 66),
         measurementOk},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // An explicit size carries embedded NUL bytes into the file.
        ASSERT_TRUE(writeBytes(path("q.qtx"), QByteArray(c.text.data(), int(c.text.size()))));
        EXPECT_EQ(convertQtxFile(local(path("q.qtx")).c_str(), local(path("q.txt")).c_str()), c.result);
    }
    EXPECT_EQ(convertQtxFile(local(path("absent.qtx")).c_str(), local(path("q.txt")).c_str()),
              measurementFileError);
}

} // namespace
