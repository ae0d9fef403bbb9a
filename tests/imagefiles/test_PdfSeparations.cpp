/*
 * Loads PDF files through Ghostscript into separation images: process inks first, then spot inks.
 * postScript draws pages of coloured stripes from Area lists, and writePdf has gs turn them into
 * PDF. The PDF is then read through Image::load or directly through CBinaryFilePDF, by openRead,
 * then readSeparations, then separationNames and copySamples. ScopedTempPath points TMPDIR at a
 * folder of its own, so a test can check that loading leaves no temporary files behind. PdfTest
 * skips its tests when gs is not found, while the two plain tests parse Ghostscript output and
 * read separation TIFFs without calling gs.
 */
#include "ImageFixtures.h"

#include "imagefiles/CBinaryFilePDF.h"
#include "imagefiles/Image.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using namespace fixtures;

// One filled rectangle of a test page: a spot ink at a tint, or process
// inks (spot empty).
struct Area
{
    // An empty name selects the process branch of postScript, which then uses c, m, y and k and
    // ignores the tint.
    QByteArray spot;
    double tint = 0.0;
    double c = 0, m = 0, y = 0, k = 0;
};

// A PostScript document of 72 x 36 pt pages (100 x 50 pixels at 100 dpi),
// each page split into equal vertical stripes, one per area.
QByteArray postScript(const std::vector<std::vector<Area>> &pages)
{
    QByteArray ps = "%!PS\n<< /PageSize [72 36] >> setpagedevice\n";
    for (const auto &page : pages) {
        // With two areas each stripe is 36 pt wide, which is 50 of the 100 pixels.
        const double w = 72.0 / double(page.size());
        for (std::size_t i = 0; i < page.size(); ++i) {
            const Area &a = page[i];
            if (a.spot.isEmpty()) {
                ps += QByteArray::number(a.c) + " " + QByteArray::number(a.m) + " " +
                      QByteArray::number(a.y) + " " + QByteArray::number(a.k) + " setcmykcolor\n";
            } else {
                // Spot names go in as hex strings, so any byte, including slashes and wildcards,
                // reaches the PDF unchanged. The tint transform leaves a tint t as the alternate
                // CMYK values 0.2t, 0.9t, 0 and 0.1t.
                ps += "[/Separation <" + a.spot.toHex() +
                      "> /DeviceCMYK { dup 0.2 mul exch dup 0.9 mul exch dup 0 mul exch 0.1 mul }]"
                      " setcolorspace " +
                      QByteArray::number(a.tint) + " setcolor\n";
            }
            // Arguments are x, y, width and height; each stripe spans the full 36 pt height.
            ps += QByteArray::number(w * double(i)) + " 0 " + QByteArray::number(w) + " 36 rectfill\n";
        }
        ps += "showpage\n";
    }
    return ps;
}

bool haveGhostscript()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gs")).isEmpty();
}

// The document written as PDF by Ghostscript.
bool writePdf(const QString &path, const std::vector<std::vector<Area>> &pages)
{
    // The PostScript source sits beside the PDF and is removed whether gs succeeds or not.
    const QString ps = path + QStringLiteral(".ps");
    if (!writeFile(ps, postScript(pages)))
        return false;
    QProcess gs;
    // Arguments go to gs as a list rather than a shell command line. -dSAFER limits what the
    // document itself may do to files.
    gs.start(QStringLiteral("gs"),
             {QStringLiteral("-q"), QStringLiteral("-dSAFER"), QStringLiteral("-dBATCH"),
              QStringLiteral("-dNOPAUSE"), QStringLiteral("-sDEVICE=pdfwrite"),
              QStringLiteral("-sOutputFile=") + path, ps});
    // Counts as success only when gs ends within 60 seconds, exits normally and returns 0.
    const bool ok = gs.waitForFinished(60000) && gs.exitStatus() == QProcess::NormalExit &&
                    gs.exitCode() == 0;
    QFile::remove(ps);
    return ok;
}

// Points the temporary location at a folder of the test's own.
class ScopedTempPath
{
public:
    // The folder is created before TMPDIR is changed, so it sits under the previous temporary
    // location. Whatever value TMPDIR had is kept for the destructor.
    ScopedTempPath()
        : m_old(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(m_dir.path()));
    }
    // Restores the saved value before the folder is removed; an unset variable comes back as an
    // empty one.
    ~ScopedTempPath() { qputenv("TMPDIR", m_old); }
    QString path() const { return m_dir.path(); }
    QStringList entries() const
    {
        // Hidden entries are listed too, so dot files left behind also fail the tests that check
        // for an empty folder.
        return QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_old;
};

class PdfTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Skips every PdfTest when no gs is on the search path.
        if (!haveGhostscript())
            GTEST_SKIP() << "Ghostscript (gs) is not installed";
    }

    QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

    // Page 1: spot "Gold" at 0.5 on the left, process inks on the right.
    QString goldPdf()
    {
        const QString p = path(QStringLiteral("gold.pdf"));
        // Each test has a fresh fixture and folder. The file is made on first use and reused by
        // later calls in the same test.
        if (!QFile::exists(p)) {
            EXPECT_TRUE(writePdf(p, {{{"Gold", 0.5}, {"", 0, 0.2, 0.4, 0.6, 0.1}}}));
        }
        return p;
    }

    QTemporaryDir dir;
};

TEST(PdfNames, SeparationLines)
{
    // Old-style name lines are found with \r\n endings and even after text on the same line. A
    // quoted colour name keeps its inner quotes, and an unclosed quote yields no name, which
    // leaves four names.
    const QByteArray output = "GPL Ghostscript 10.0.0\r\n"
                              "%%SeparationName: Old Style\r\n"
                              "noise %%SeparationName: After Text\n"
                              "%%SeparationColor: \"My/Spot*Ink\" 100% ink = 6552 29484 0 3276 CMYK\n"
                              "%%SeparationColor: \"say \"hi\"\" 100% ink = 1 2 3 4 CMYK\n"
                              "%%SeparationColor: \"unfinished\n"
                              "Page 1\n";
    const std::vector<QByteArray> names = CBinaryFilePDF::parseSeparationNames(output);
    ASSERT_EQ(names.size(), 4u);
    EXPECT_EQ(names[0], "Old Style");
    EXPECT_EQ(names[1], "After Text");
    EXPECT_EQ(names[2], "My/Spot*Ink");
    EXPECT_EQ(names[3], "say \"hi\"");

    // The file name starts with the page prefix. Slash, percent, colon, backslash and non-ASCII
    // bytes are written as %XX, while *, ?, " and | stay as they are.
    EXPECT_EQ(CBinaryFilePDF::separationFileName("A/B"), QStringLiteral("p001(A%2FB).tif"));
    EXPECT_EQ(CBinaryFilePDF::separationFileName("50%"), QStringLiteral("p001(50%25).tif"));
    EXPECT_EQ(CBinaryFilePDF::separationFileName("a:b\\c"), QStringLiteral("p001(a%3Ab%5Cc).tif"));
    EXPECT_EQ(CBinaryFilePDF::separationFileName("\xc3\xa9*?\"|"),
              QStringLiteral("p001(%C3%A9*?\"|).tif"));
}

// Separation files as Ghostscript would leave them, and ones it should not.
TEST(PdfFiles, SeparationFilesMustMatch)
{
    QTemporaryDir dir;
    // Every file starts as a 5 × 3, one-sample, 8-bit grey image whose sample at (x, y) is 50x +
    // y. The change lambda then alters one property.
    auto tiff = [&](const char *name, std::function<void(TiffLayout &)> change) {
        TiffLayout l;
        l.width = 5;
        l.height = 3;
        l.samplesPerPixel = 1;
        l.photometric = PHOTOMETRIC_MINISBLACK;
        l.value = [](std::uint32_t x, std::uint32_t y, int) { return x * 50 + y; };
        change(l);
        const QString p = dir.path() + QLatin1Char('/') + QLatin1String(name);
        EXPECT_TRUE(writeTiff(p, l));
        return p;
    };
    const QString a = tiff("a.tif", [](TiffLayout &) {});
    const QString b = tiff("b.tif", [](TiffLayout &l) {
        l.value = [](std::uint32_t, std::uint32_t, int) { return 255u; };
    });
    const QString wider = tiff("wide.tif", [](TiffLayout &l) { l.width = 6; });
    const QString taller = tiff("tall.tif", [](TiffLayout &l) { l.height = 4; });
    const QString deep = tiff("deep.tif", [](TiffLayout &l) { l.bitsPerSample = 16; });
    const QString two = tiff("two.tif", [](TiffLayout &l) {
        l.samplesPerPixel = 2;
        l.extraSamples = 1;
    });
    const QString tiled = tiff("tiled.tif", [](TiffLayout &l) {
        l.tiled = true;
        l.width = 16;
        l.height = 16;
    });
    QString lost = dir.path() + QStringLiteral("/lost.tif");
    {
        QByteArray bytes = readFile(a);
        // The strip offset is pointed far past the end of the file, so the header reads but no
        // line can.
        ASSERT_TRUE(patchTiffEntry(bytes, TIFFTAG_STRIPOFFSETS, TIFF_LONG, 1, 0x7FFFFFF0u));
        ASSERT_TRUE(writeFile(lost, bytes));
    }

    auto copies = [](const QString &f, int n) {
        QStringList list;
        for (int i = 0; i < n; ++i)
            list << f;
        return list;
    };
    CBinaryFilePDF reader;
    // Two files give two channels, one per file and in list order.
    ASSERT_TRUE(reader.readSeparationFiles({a, b}));
    EXPECT_EQ(reader.width(), 5);
    EXPECT_EQ(reader.height(), 3);
    EXPECT_EQ(reader.channels(), 2);
    std::vector<std::uint8_t> px(5 * 3 * 2);
    ASSERT_TRUE(reader.copySamples(5, 3, 2, px.data()));
    // At x 2, y 1 file a holds 101, which comes out as 154. File b's 255 comes out as 0.
    EXPECT_EQ(px[(1 * 5 + 2) * 2], 255 - (2 * 50 + 1)); // inverted
    EXPECT_EQ(px[(1 * 5 + 2) * 2 + 1], 0);
    // Asking for three channels from a two-channel read is refused.
    EXPECT_FALSE(reader.copySamples(5, 3, 3, px.data()));

    const struct
    {
        const char *name;
        QStringList files;
    } refused[] = {
        {"none", {}},
        {"wider", {a, wider}},
        {"taller", {a, taller}},
        {"16 bits", {a, deep}},
        {"two samples", {two}},
        {"tiled", {tiled}},
        {"missing", {a, dir.path() + QStringLiteral("/none.tif")}},
        {"line cannot be read", {a, lost}},
        {"65 files", copies(a, 65)},
    };
    for (const auto &c : refused) {
        SCOPED_TRACE(c.name);
        // Every refusal must also drop the channels of the previous read and leave a failure
        // message. This holds even right after the successful read above.
        EXPECT_FALSE(reader.readSeparationFiles(c.files));
        EXPECT_EQ(reader.channels(), 0);
        EXPECT_FALSE(reader.failure().isEmpty());
    }
    // 64 files are accepted where 65 are refused, so 64 is the largest count.
    EXPECT_TRUE(reader.readSeparationFiles(copies(a, 64)));
    EXPECT_EQ(reader.channels(), 64);
}

TEST_F(PdfTest, ProcessInksThenTheSpot)
{
    ScopedTempPath temp;
    Image image;
    ASSERT_EQ(image.load(goldPdf()), Image::loadDone);
    EXPECT_EQ(image.colorKind, Image::kindSeparations);
    ASSERT_EQ(image.pixels.width(), 100u);
    ASSERT_EQ(image.pixels.height(), 50u);
    // Five channels: cyan, magenta, yellow and black, then the one spot.
    ASSERT_EQ(image.pixels.channels(), 5);
    ASSERT_EQ(image.pixels.bitsPerSample(), 8);
    // Ink amounts: 0 no ink, 255 full ink.
    const int left[5] = {0, 0, 0, 0, 128};
    // Left stripe: Gold at 0.5 gives 127.5, about 128, and no process ink. Right stripe: 0.2, 0.4,
    // 0.6 and 0.1 of 255 give 51, 102, 153 and 25.5, about 26. x 20 and x 80 lie inside the two
    // 50-pixel stripes.
    const int right[5] = {51, 102, 153, 26, 0};
    for (std::uint32_t k = 0; k < 5; ++k) {
        EXPECT_NEAR(image.pixels.sample8(20, 25, k), left[k], 2) << "channel " << k;
        EXPECT_NEAR(image.pixels.sample8(80, 25, k), right[k], 2) << "channel " << k;
    }
    // Rendering through gs must leave no file in the redirected temporary folder.
    EXPECT_TRUE(temp.entries().isEmpty()) << qPrintable(temp.entries().join(QLatin1Char(' ')));

    CBinaryFilePDF reader;
    const QByteArray p = QFile::encodeName(goldPdf());
    ASSERT_TRUE(reader.openRead(p.constData()));
    ASSERT_TRUE(reader.readSeparations(p.constData()));
    EXPECT_EQ(reader.separationNames(),
              (QStringList{"Cyan", "Magenta", "Yellow", "Black", "Gold"}));
}

// Names with wildcard and path characters are matched exactly, each once.
TEST_F(PdfTest, SpotNamesAreMatchedExactly)
{
    const QString p = path(QStringLiteral("names.pdf"));
    // "A*" would match "AB" as a pattern, and the slash and colon are path characters. Each spot
    // must still come back as its own separation.
    ASSERT_TRUE(writePdf(p, {{{"A*", 0.2}, {"AB", 0.6}, {"My/Spot", 1.0}, {"Ink:50%\xc3\xa9", 0.4}}}));
    CBinaryFilePDF reader;
    const QByteArray pdf = QFile::encodeName(p);
    ASSERT_TRUE(reader.openRead(pdf.constData()));
    ASSERT_TRUE(reader.readSeparations(pdf.constData())) << qPrintable(reader.failure());
    QStringList names = reader.separationNames();
    ASSERT_EQ(names.size(), 8) << qPrintable(names.join(QLatin1Char('|')));
    EXPECT_EQ(names.mid(0, 4), (QStringList{"Cyan", "Magenta", "Yellow", "Black"}));
    const struct
    {
        QString name;
        int stripe;
        int value;
    } spots[] = {{QStringLiteral("A*"), 0, 51},
                 {QStringLiteral("AB"), 1, 153},
                 {QStringLiteral("My/Spot"), 2, 255},
                 {QString::fromUtf8("Ink:50%\xc3\xa9"), 3, 102}};
    // Samples are interleaved, eight channels per pixel: the four process inks then the four
    // spots.
    std::vector<std::uint8_t> pixels(std::size_t(reader.width() * reader.height() * 8));
    ASSERT_TRUE(reader.copySamples(reader.width(), reader.height(), 8, pixels.data()));
    for (const auto &s : spots) {
        SCOPED_TRACE(qPrintable(s.name));
        EXPECT_EQ(names.count(s.name), 1);
        const int k = names.indexOf(s.name);
        ASSERT_GE(k, 4);
        for (int stripe = 0; stripe < 4; ++stripe) {
            // Four 25-pixel stripes, sampled at their middles: x 12, 37, 62 and 87, on row 25.
            const int x = 12 + 25 * stripe;
            const int v = pixels[std::size_t((25 * reader.width() + x) * 8 + k)];
            // Each spot must show only in its own stripe, at its tint times 255: 0.2, 0.6, 1.0 and
            // 0.4 give 51, 153, 255 and 102.
            EXPECT_NEAR(v, stripe == s.stripe ? s.value : 0, 2) << "stripe " << stripe;
        }
    }
}

TEST_F(PdfTest, OnlyTheFirstPage)
{
    std::vector<std::vector<Area>> pages;
    pages.push_back({{"One", 1.0}});
    // Pages 2 to 11 use spots of their own, none of which may appear, since only the first page is
    // read.
    for (int i = 2; i <= 11; ++i)
        pages.push_back({{"Page" + QByteArray::number(i), 0.5}, {"", 0.5, 0, 0, 0}});
    const QString p = path(QStringLiteral("eleven.pdf"));
    ASSERT_TRUE(writePdf(p, pages));
    CBinaryFilePDF reader;
    const QByteArray pdf = QFile::encodeName(p);
    ASSERT_TRUE(reader.openRead(pdf.constData()));
    ASSERT_TRUE(reader.readSeparations(pdf.constData())) << qPrintable(reader.failure());
    EXPECT_EQ(reader.separationNames(), (QStringList{"Cyan", "Magenta", "Yellow", "Black", "One"}));
    std::vector<std::uint8_t> pixels(std::size_t(reader.width() * reader.height() * 5));
    ASSERT_TRUE(reader.copySamples(reader.width(), reader.height(), 5, pixels.data()));
    // The first pixel of page 1 holds its spot "One" at full tint and no cyan.
    EXPECT_EQ(pixels[4], 255);
    EXPECT_EQ(pixels[0], 0);
}

TEST_F(PdfTest, DocumentsThatMakeNoImage)
{
    ScopedTempPath temp;
    const struct
    {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"postscript.pdf", postScript({{{"", 1, 0, 0, 0}}})},
        {"garbage.pdf", QByteArray("%PDF-1.4\nthis is no document at all\n")},
        {"empty.pdf", QByteArray("")},
        {"binary.pdf", QByteArray(2000, '\x01')},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = path(QLatin1String(c.name));
        ASSERT_TRUE(writeFile(p, c.bytes));
        Image image;
        EXPECT_EQ(image.load(p), Image::loadFailed);
        EXPECT_EQ(image.pixels.sampleType(), 0);
        EXPECT_EQ(image.colorKind, 0);
    }
    Image image;
    // A file that does not exist fails with the same code.
    EXPECT_EQ(image.load(path(QStringLiteral("missing.pdf"))), Image::loadFailed);
    EXPECT_TRUE(temp.entries().isEmpty()) << qPrintable(temp.entries().join(QLatin1Char(' ')));
}

// File names that a shell or Ghostscript's own argument rules would act on
// reach Ghostscript as one plain file name.
TEST_F(PdfTest, HostileFileNamesRunNothing)
{
    const QByteArray pdf = readFile(goldPdf());
    // Each name holds shell syntax or a form that gs reads as an option, argument file or device.
    // The file must load as an ordinary PDF, and no command in it may run.
    const QString names[] = {
        QStringLiteral("a \"quoted\" 'name'.pdf"),
        QStringLiteral("$(touch PWNED1).pdf"),
        QStringLiteral("x; touch PWNED2 ;.pdf"),
        QStringLiteral("`touch PWNED3`.pdf"),
        QStringLiteral("-dNOSAFER.pdf"),
        QStringLiteral("-sOutputFile=PWNED4.pdf"),
        QStringLiteral("@args.pdf"),
        QStringLiteral("%pipe%touch PWNED5.pdf"),
        QStringLiteral("a & b | c > PWNED6.pdf"),
    };
    const QString previous = QDir::currentPath();
    // The folder becomes the current one, so any command that did run would create its files
    // there, where the checks at the end look.
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    for (const QString &name : names) {
        SCOPED_TRACE(qPrintable(name));
        ASSERT_TRUE(writeFile(path(name), pdf));
        // Names that Ghostscript itself would read as options, argument
        // files or devices are also given relative to the current folder.
        QStringList paths{path(name)};
        // These names are passed bare as well, so that gs would see the leading -, @ or % if they
        // reached it unguarded.
        if (name.startsWith(QLatin1Char('-')) || name.startsWith(QLatin1Char('@')) ||
            name.startsWith(QLatin1Char('%')))
            paths << name;
        for (const QString &p : paths) {
            Image image;
            EXPECT_EQ(image.load(p), Image::loadDone);
            EXPECT_EQ(image.pixels.channels(), 5);
        }
    }
    QDir::setCurrent(previous);
    // The only *PWNED* entries allowed are the test's own .pdf inputs; a created marker file would
    // lack that ending.
    const QStringList left = QDir(dir.path()).entryList(QStringList{QStringLiteral("*PWNED*")});
    for (const QString &f : left)
        EXPECT_TRUE(f.endsWith(QLatin1String(".pdf"))) << qPrintable(f);
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("PWNED1"))));
    EXPECT_FALSE(QFile::exists(path(QStringLiteral("PWNED5"))));
}

TEST_F(PdfTest, TwoLoadsAtOnce)
{
    ScopedTempPath temp;
    const QString p = goldPdf();
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            Image image;
            if (image.load(p) == Image::loadDone && image.pixels.channels() == 5 &&
                image.pixels.sample8(20, 25, 4) > 100)
                ++done;
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(done.load(), 2);
    // The two loads must not leave temporary files behind, whether they clash over them or not.
    EXPECT_TRUE(temp.entries().isEmpty());
}

TEST_F(PdfTest, CancelStopsGhostscript)
{
    ScopedTempPath temp;
    const QString p = goldPdf();
    int questions = 0;
    Image image;
    image.userPointer = &questions;
    // Answers yes to every question, so the load is cancelled at the first check. The counter
    // proves that the query was asked at least once.
    image.cancelQuery = [](void *q) {
        ++*static_cast<int *>(q);
        return true;
    };
    EXPECT_EQ(image.load(p), Image::loadFailed);
    EXPECT_GE(questions, 1);
    EXPECT_EQ(image.pixels.sampleType(), 0);
    EXPECT_TRUE(temp.entries().isEmpty());

    // A time limit too short for any rendering.
    CBinaryFilePDF reader;
    // With a limit of zero, readSeparations must fail, give a reason and still leave no temporary
    // files.
    reader.timeLimitMs = 0;
    const QByteArray pdf = QFile::encodeName(p);
    ASSERT_TRUE(reader.openRead(pdf.constData()));
    EXPECT_FALSE(reader.readSeparations(pdf.constData()));
    EXPECT_FALSE(reader.failure().isEmpty());
    EXPECT_TRUE(temp.entries().isEmpty());
}

TEST_F(PdfTest, ProgressWhileCopying)
{
    std::vector<double> fractions;
    Image image;
    image.userPointer = &fractions;
    image.progressCallback = [](void *p, double f) {
        static_cast<std::vector<double> *>(p)->push_back(f);
    };
    ASSERT_EQ(image.load(goldPdf()), Image::loadDone);
    // One call for each of the 50 rows copied.
    ASSERT_EQ(fractions.size(), 50u);
    // The expected values fit 0.1 + 0.9 × rows copied / 50, which gives 0.118 after the first row
    // and 1.0 after the last.
    EXPECT_DOUBLE_EQ(fractions.front(), 0.1 + 0.9 / 50);
    EXPECT_DOUBLE_EQ(fractions.back(), 1.0);
}

} // namespace
