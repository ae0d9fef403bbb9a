/*
 * Tests reading ENVI-style hyperspectral cubes, a text header plus a raw sample file. Reading goes
 * either step by step through CBinaryFileLuci (openRead, readHeader, readCube, in that order) or
 * whole through Image::load. Fixtures write both files from an EnviLayout whose value callback
 * gives the sample for (line, band, column), so the expected outputs follow from the same formula.
 * Covered are sample scaling per data type, picking a stored band for each of 31 targets from 400
 * to 700 nm, equivalent layouts, header parsing, cubes that disagree with their header, file
 * naming, progress and cancel, and parallel loads.
 */
#include "ImageFixtures.h"
#include "SpecialFixtures.h"

#include "imagefiles/CBinaryFileLuci.h"
#include "imagefiles/Image.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace {

using namespace fixtures;

// The 31 target wavelengths, 400 to 700 nm every 10 nm.
std::vector<double> every10nm()
{
    std::vector<double> w;
    for (int k = 0; k <= 30; ++k)
        w.push_back(400 + 10 * k);
    return w;
}

class EnviTest : public ::testing::Test
{
protected:
    // A path in the temporary directory without suffix; writeEnvi adds the suffixes.
    QString stem(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    // Writes the pair and reads it through header and cube.
    bool readPair(const EnviLayout &l, CBinaryFileLuci &reader, const QString &name = QStringLiteral("c"))
    {
        // EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions returning
        // void; a failed write still makes the reads fail.
        EXPECT_TRUE(writeEnvi(stem(name), l));
        const QByteArray p = QFile::encodeName(stem(name) + QStringLiteral(".hdr"));
        // The calls run in this order and stop at the first false, so the reader holds a cube only
        // when all three succeed.
        return reader.openRead(p.constData()) && reader.readHeader(p.constData()) &&
               reader.readCube(p.constData());
    }

    QTemporaryDir dir;
};

// One line of samples, every band alike: the conversions of each data type.
TEST_F(EnviTest, SampleConversions)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Floats scale 1.0 to 65535 and clamp, with NaN as 0 and 0.5 as 32767.5 truncated. Types 8 and
    // 1 multiply by 257, so 128 gives 32896. Type 12 scales 4095 to 65535: 2048 gives about
    // 32775.6, truncated, and 5000 clamps.
    const struct
    {
        int dataType;
        std::vector<double> in;
        std::vector<std::uint16_t> out;
    } cases[] = {
        {4, {1.0, 0.5, 0.0, -0.5, 2.0, nan}, {65535, 32767, 0, 0, 65535, 0}},
        {8, {255, 128, 254, 0}, {65535, 32896, 65277, 0}},
        {1, {255, 128, 254, 0}, {65535, 32896, 65277, 0}},
        {12, {4095, 2048, 0, 5000, 65535}, {65535, 32775, 0, 65535, 65535}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dataType);
        EnviLayout l;
        l.samples = int(c.in.size());
        l.lines = 1;
        l.dataType = c.dataType;
        l.wavelengths = every10nm();
        const std::vector<double> in = c.in;
        // The vector is captured by value so it outlives the loop body; the sample depends only on
        // the column, so all bands and lines are alike.
        l.value = [in](int, int, int x) { return in[std::size_t(x)]; };
        ASSERT_TRUE(writeEnvi(stem(QStringLiteral("conv")), l));
        Image image;
        ASSERT_EQ(image.load(stem(QStringLiteral("conv.hdr"))), Image::loadDone);
        EXPECT_EQ(image.colorKind, Image::kindSpectral);
        ASSERT_EQ(image.pixels.channels(), 31);
        ASSERT_EQ(image.pixels.bitsPerSample(), 16);
        ASSERT_EQ(image.pixels.width(), std::uint32_t(in.size()));
        // Bands 0, 15 and 30 are the first, middle and last of the 31 outputs.
        for (std::size_t x = 0; x < in.size(); ++x)
            for (std::uint32_t k : {0u, 15u, 30u})
                EXPECT_EQ(image.pixels.sample16(std::uint32_t(x), 0, k), c.out[x]) << "x " << x;
    }
}

TEST_F(EnviTest, BandPicking)
{
    // Maps target indices (400 + 10 × index nm) to the stored band expected. With bands every 5 nm
    // from 400, target k is band 2k. With 400 and 700 only, 550 nm is 150 nm from both and takes
    // band 0. With 405 and 415, 410 nm ties and also takes the lower band.
    const struct
    {
        const char *name;
        std::vector<double> wavelengths;
        std::vector<std::pair<int, int>> targetBand; // target index, band
    } cases[] = {
        {"every 5 nm", {}, {{0, 0}, {1, 2}, {15, 30}, {30, 60}}},
        {"two bands", {400, 700}, {{0, 0}, {9, 0}, {21, 1}, {30, 1},
                                   // no band within 99 nm: the nearest one
                                   {10, 0}, {15, 0}, {16, 1}, {20, 1}}},
        {"equal distance", {405, 415}, {{1, 0}, {0, 0}, {2, 1}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EnviLayout l;
        l.samples = 2;
        l.lines = 2;
        l.wavelengths = c.wavelengths;
        if (l.wavelengths.empty())
            for (int w = 400; w <= 700; w += 5)
                l.wavelengths.push_back(w);
        // b × 40 + y × 2 + x keeps bands 40 apart and pixels distinct within a band.
        l.value = [](int y, int b, int x) { return double(b * 40 + y * 2 + x); };
        CBinaryFileLuci reader;
        ASSERT_TRUE(readPair(l, reader));
        EXPECT_EQ(reader.bands(), 31);
        std::vector<std::uint16_t> out(2 * 2 * 31);
        // The 2 × 2 pixels come out in row order with 31 interleaved samples each.
        ASSERT_TRUE(reader.copySamples(2, 2, 31, out.data()));
        for (const auto &tb : c.targetBand) {
            EXPECT_EQ(reader.bandOfTarget(tb.first), tb.second) << "target " << tb.first;
            // Pixel (1, 1) of that target holds the band's value.
            const double v = tb.second * 40 + 3;
            // Pixel (1, 1) is the fourth pixel, so its samples start at 3 × 31; v / 40.95 ×
            // 655.35, rounded through float, equals v × 65535 / 4095.
            EXPECT_EQ(out[std::size_t(3 * 31 + tb.first)],
                      std::uint16_t(double(float(v / 40.95)) * 655.35));
        }
    }
}

// The same image from every layout the reader takes.
TEST_F(EnviTest, LayoutsGiveTheSameImage)
{
    EnviLayout plain;
    plain.samples = 5;
    plain.lines = 4;
    plain.dataType = 12;
    for (int w = 395; w <= 705; w += 5)
        plain.wavelengths.push_back(w);
    // 63 bands from 395 to 705 nm every 5 nm; values stay below 4096, the type 12 full scale.
    plain.value = [](int y, int b, int x) { return double((y * 131 + b * 17 + x * 7) % 4096); };
    CBinaryFileLuci ref;
    ASSERT_TRUE(readPair(plain, ref, QStringLiteral("plain")));
    std::vector<std::uint16_t> expected(5 * 4 * 31);
    // The plain layout read through CBinaryFileLuci is the reference for every variant.
    ASSERT_TRUE(ref.copySamples(5, 4, 31, expected.data()));

    std::vector<std::pair<const char *, EnviLayout>> variants;
    auto add = [&](const char *name, std::function<void(EnviLayout &)> change) {
        EnviLayout l = plain;
        change(l);
        variants.emplace_back(name, l);
    };
    add("bip", [](EnviLayout &l) { l.interleave = "bip"; });
    add("bsq", [](EnviLayout &l) { l.interleave = "BSQ"; });
    add("no interleave key", [](EnviLayout &l) { l.interleave.clear(); });
    add("big-endian", [](EnviLayout &l) { l.byteOrder = 1; });
    add("header offset", [](EnviLayout &l) { l.headerOffset = 37; });
    add("bsq, offset, big-endian", [](EnviLayout &l) {
        l.interleave = "bsq";
        l.headerOffset = 3;
        l.byteOrder = 1;
    });
    // Wavelengths in micrometres, with their units named, select the same bands.
    add("micrometres", [](EnviLayout &l) {
        l.wavelengthUnits = "Micrometers";
        for (double &w : l.wavelengths)
            w /= 1000.0;
    });
    add("nanometres", [](EnviLayout &l) { l.wavelengthUnits = "Nanometers"; });
    for (const auto &v : variants) {
        SCOPED_TRACE(v.first);
        ASSERT_TRUE(writeEnvi(stem(QStringLiteral("v")), v.second));
        Image image;
        ASSERT_EQ(image.load(stem(QStringLiteral("v.hdr"))), Image::loadDone);
        // Reads the first 5 × 4 × 31 samples from row 0, treating the pixels as one contiguous
        // block.
        std::vector<std::uint16_t> got(image.pixels.row16(0), image.pixels.row16(0) + expected.size());
        EXPECT_EQ(got, expected);
    }
}

TEST_F(EnviTest, HeaderValues)
{
    // A header either passes with the given samples and 2 lines or fails with a non-empty failure
    // text. Fractional counts are truncated (640.9 → 640) and exponents accepted. Zero, negative,
    // NaN or beyond-int counts fail. So do types 2, 5 and 9, fewer wavelengths than bands, values
    // on the brace line, unknown interleave or byte order, wavenumber units, negative or huge
    // offsets, and a braced default bands list before lines.
    const struct
    {
        const char *name;
        QByteArray text;
        bool valid;
        int samples;
    } cases[] = {
        {"fractional samples", "samples = 640.9\nlines = 2\nbands = 1\ndata type = 12\nwavelength = {\n 400}\n", true, 640},
        {"exponent", "samples = 6.4e2\nlines = 2\nbands = 1\ndata type = 12\nwavelength = {\n 400}\n", true, 640},
        {"values on the brace line", "samples = 3\nlines = 2\nbands = 2\ndata type = 12\nwavelength = { 400, 410}\n", false, 3},
        {"default bands first", "samples = 3\ndefault bands = {1,2,3}\nlines = 2\nbands = 1\ndata type = 12\nwavelength = {\n 400}\n", false, 3},
        {"default bands with a number", "samples = 3\ndefault bands = 1\nlines = 2\nbands = 3\ndata type = 12\nwavelength = {\n 400}\n", true, 3},
        {"missing lines", "samples = 3\nbands = 1\ndata type = 12\nwavelength = {\n 400}\n", false, 3},
        {"samples 0", "samples = 0\nlines = 2\nbands = 1\ndata type = 12\nwavelength = {\n 400}\n", false, 0},
        {"samples beyond int", "samples = 1e12\nlines = 2\nbands = 1\ndata type = 12\nwavelength = {\n 400}\n", false, 0},
        {"samples negative", "samples = -3\nlines = 2\nbands = 1\ndata type = 12\nwavelength = {\n 400}\n", false, 0},
        {"samples nan", "samples = nan\nlines = 2\nbands = 1\ndata type = 12\nwavelength = {\n 400}\n", false, 0},
        {"fewer wavelengths", "samples = 3\nlines = 2\nbands = 3\ndata type = 12\nwavelength = {\n 400,\n 410}\n", false, 3},
        {"data type 2", "samples = 3\nlines = 2\nbands = 1\ndata type = 2\nwavelength = {\n 400}\n", false, 3},
        {"data type 5", "samples = 3\nlines = 2\nbands = 1\ndata type = 5\nwavelength = {\n 400}\n", false, 3},
        {"data type 9", "samples = 3\nlines = 2\nbands = 1\ndata type = 9\nwavelength = {\n 400}\n", false, 3},
        {"interleave other", "samples = 3\nlines = 2\nbands = 1\ndata type = 12\ninterleave = xyz\nwavelength = {\n 400}\n", false, 3},
        {"byte order 2", "samples = 3\nlines = 2\nbands = 1\ndata type = 12\nbyte order = 2\nwavelength = {\n 400}\n", false, 3},
        {"wavenumber units", "samples = 3\nlines = 2\nbands = 1\ndata type = 12\nwavelength units = Wavenumber\nwavelength = {\n 400}\n", false, 3},
        {"header offset negative", "samples = 3\nlines = 2\nbands = 1\ndata type = 12\nheader offset = -4\nwavelength = {\n 400}\n", false, 3},
        {"header offset huge", "samples = 3\nlines = 2\nbands = 1\ndata type = 12\nheader offset = 1e30\nwavelength = {\n 400}\n", false, 3},
        {"empty", "", false, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = stem(QStringLiteral("h.hdr"));
        ASSERT_TRUE(writeFile(p, c.text));
        CBinaryFileLuci reader;
        ASSERT_TRUE(reader.openRead(QFile::encodeName(p).constData()));
        EXPECT_EQ(reader.readHeader(QFile::encodeName(p).constData()), c.valid);
        if (c.valid) {
            EXPECT_EQ(reader.samples(), c.samples);
            EXPECT_EQ(reader.lines(), 2);
        } else {
            EXPECT_FALSE(reader.failure().empty());
        }
    }
}

// Cubes that do not hold what their headers promise: refused before any
// large allocation.
TEST_F(EnviTest, MalformedCubes)
{
    // A 4 × 3 cube with 31 bands; every case starts from its header and bytes.
    EnviLayout base;
    base.samples = 4;
    base.lines = 3;
    base.wavelengths = every10nm();
    const QByteArray goodCube = enviCube(base);

    // A short or missing cube and sizes beyond memory fail, while extra trailing bytes are
    // accepted. 2147483647 squared is about 4.6e18, and times 31 bands about 1.4e20, beyond the
    // 1.8e19 that 64 bits hold.
    const struct
    {
        const char *name;
        std::function<void(EnviLayout &)> header;
        std::function<void(QByteArray &)> cube;
        bool loads;
    } cases[] = {
        {"unchanged", [](EnviLayout &) {}, [](QByteArray &) {}, true},
        {"one byte short", [](EnviLayout &) {}, [](QByteArray &c) { c.chop(1); }, false},
        {"longer cube", [](EnviLayout &) {}, [](QByteArray &c) { c.append(100, 'x'); }, true},
        {"no cube", [](EnviLayout &) {}, [](QByteArray &c) { c = QByteArray(); }, false},
        {"huge lines", [](EnviLayout &l) { l.lines = 2000000000; }, [](QByteArray &) {}, false},
        {"products wrap in 64 bits", [](EnviLayout &l) {
             l.samples = 2147483647;
             l.lines = 2147483647;
         }, [](QByteArray &) {}, false},
        {"header offset past the end", [](EnviLayout &l) { l.headerOffset = 1 << 20; },
         [](QByteArray &) {}, false},
        {"wavelengths in micrometres, no units", [](EnviLayout &l) {
             for (double &w : l.wavelengths)
                 w /= 1000.0;
         }, [](QByteArray &) {}, false},
        {"float cube named 16-bit", [](EnviLayout &l) { l.dataType = 4; }, [](QByteArray &) {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EnviLayout l = base;
        c.header(l);
        QByteArray cube = goodCube;
        c.cube(cube);
        const QString s = stem(QStringLiteral("m"));
        // Removing the old cube first leaves the no-cube case with none.
        QFile::remove(s + QStringLiteral(".raw"));
        ASSERT_TRUE(writeFile(s + QStringLiteral(".hdr"), enviHeader(l)));
        // QByteArray() is null while a chopped cube is not, so only the no-cube case writes no
        // file.
        if (!cube.isNull()) {
            ASSERT_TRUE(writeFile(s + QStringLiteral(".raw"), cube));
        }
        Image image;
        EXPECT_EQ(image.load(s + QStringLiteral(".hdr")), c.loads ? Image::loadDone : Image::loadFailed);
        // A failed load leaves pixels without a sample type and colorKind 0.
        if (!c.loads) {
            EXPECT_EQ(image.pixels.sampleType(), 0);
            EXPECT_EQ(image.colorKind, 0);
        }
    }
}

TEST_F(EnviTest, CubeNames)
{
    // cubePath swaps only a final .hdr, in any case, for lower-case .raw, ignores .hdr in
    // directory names, and returns an empty string for names not ending in .hdr.
    EXPECT_EQ(CBinaryFileLuci::cubePath("/a.hdr/b.hdr"), "/a.hdr/b.raw");
    EXPECT_EQ(CBinaryFileLuci::cubePath("x.HDR"), "x.raw");
    EXPECT_EQ(CBinaryFileLuci::cubePath("x.hdr.txt"), "");

    EnviLayout l;
    l.wavelengths = every10nm();
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("set.hdr")));
    // chopped(4) strips .hdr because writeEnvi takes the stem; the directory set.hdr must not
    // disturb finding the cube.
    ASSERT_TRUE(writeEnvi(stem(QStringLiteral("set.hdr/cube.hdr")).chopped(4), l));
    Image image;
    EXPECT_EQ(image.load(stem(QStringLiteral("set.hdr/cube.hdr"))), Image::loadDone);

    // Capital suffixes on both files.
    ASSERT_TRUE(writeFile(stem(QStringLiteral("CAPS.HDR")), enviHeader(l)));
    ASSERT_TRUE(writeFile(stem(QStringLiteral("CAPS.RAW")), enviCube(l)));
    EXPECT_EQ(image.load(stem(QStringLiteral("CAPS.HDR"))), Image::loadDone);
}

TEST_F(EnviTest, ProgressAndCancel)
{
    EnviLayout l;
    l.samples = 2;
    l.lines = 2;
    l.wavelengths = every10nm();
    ASSERT_TRUE(writeEnvi(stem(QStringLiteral("p")), l));
    // −1 never cancels; 0 cancels at the first question and 1 at the second.
    for (int after : {-1, 0, 1}) {
        SCOPED_TRACE(after);
        LoadRecorder r;
        r.cancelAfter = after;
        Image image;
        r.attachTo(image);
        const int result = image.load(stem(QStringLiteral("p.hdr")));
        if (after < 0) {
            EXPECT_EQ(result, Image::loadDone);
            // The cube is read straight into the pixels: one pass, one
            // report per line.
            EXPECT_EQ(r.fractions, (std::vector<double>{0.5, 1.0}));
        } else {
            EXPECT_EQ(result, Image::loadFailed);
            EXPECT_EQ(image.pixels.sampleType(), 0);
            EXPECT_EQ(int(r.fractions.size()), after); // asked before every line
        }
    }
}

// Each read has its own band table: loads of cubes with different
// wavelengths in parallel threads each pick their own bands.
TEST_F(EnviTest, ParallelLoadsKeepTheirBandTables)
{
    // Cube a has 31 bands valued b × 100; cube b has only 400 and 700 nm, valued 0 and 100.
    EnviLayout a;
    a.wavelengths = every10nm();
    a.value = [](int, int b, int) { return double(b * 100); };
    EnviLayout b = a;
    b.wavelengths = {400, 700};
    ASSERT_TRUE(writeEnvi(stem(QStringLiteral("a")), a));
    ASSERT_TRUE(writeEnvi(stem(QStringLiteral("b")), b));
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    // Four threads each make 20 loads, alternating cubes, so both band tables are in use at once.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                Image image;
                const bool first = (t + i) % 2 == 0;
                if (image.load(stem(first ? QStringLiteral("a.hdr") : QStringLiteral("b.hdr"))) !=
                    Image::loadDone) {
                    ++wrong;
                    continue;
                }
                // Target 300 nm + 10 k: band k in a, band 1 in b at 700 nm.
                const std::uint16_t v = image.pixels.sample16(0, 0, 30);
                // For b, the 400 nm output must be band 0's value 0; for a this value goes unused.
                const std::uint16_t expected = first ? image.pixels.sample16(0, 0, 30) : 0;
                // Band 30 of a holds 3000 and band 1 of b holds 100, both scaled by 65535 / 4095
                // through float.
                if (first && v != std::uint16_t(double(float(3000 / 40.95)) * 655.35))
                    ++wrong;
                if (!first && (v != std::uint16_t(double(float(100 / 40.95)) * 655.35) ||
                               image.pixels.sample16(0, 0, 0) != expected))
                    ++wrong;
            }
        });
    for (auto &t : threads)
        t.join();
    // Any failed load or wrong value in any thread counts.
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
