// The layout table of exported TIFF files and the one-strip TIFF file that
// is written beside its target and renamed only when complete.
#include "imageview/kVR_Tarvel_ExportLayout.h"
#include "imageview/kVR_Tarvel_TiffExportFile.h"

#include "engine/kVR_ColorSignatures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>

namespace {

// Marks a table column where no colour-space signature is given, in place of an output or working
// space.
constexpr std::uint32_t none = 0;
const std::uint32_t rgb = kVR_Color_sigRgb;
const std::uint32_t cmyk = kVR_Color_sigCmyk;
const std::uint32_t lab = kVR_Color_sigLab;
// A signature built from four characters rather than taken from the named set; only the
// multi-channel printer case uses it as its output space.
const std::uint32_t sixColour = kVR_Color_sig('6', 'C', 'L', 'R');

// The six fields after the name are the arguments of kVR_Tarvel_exportLayout, in the order they
// are passed; the last four are the layout it must return.
struct LayoutCase
{
    const char *name;
    bool useOutput;
    int outputType;
    std::uint32_t outputSpace;
    std::uint32_t workSpace;
    // Rows whose names say automatic pass 0 here, so the depth comes from imageBits or from the
    // output type alone.
    int wantBits;
    int imageBits;
    int photometric;
    int bits;
    int samples;
    kVR_Tarvel_ExportLayout::Profile profile;
};

// Read as input to output. For example, "work rgb float image" passes an image depth of 32 and
// expects 16 bits. "work rgb odd depth" asks for 12 and gets 8. "cmyk printer" asks for 16 and
// still gets 8 bits with 4 samples. Under the TIFF codes, photometric 2, 5 and 8 are RGB,
// separated and CIELab.
const LayoutCase layoutCases[] = {
    {"cmyk printer", true, 1, cmyk, rgb, 16, 16, 5, 8, 4, kVR_Tarvel_ExportLayout::outputProfile},
    {"multi-channel printer", true, 2, sixColour, none, 0, 8, 5, 8, 6,
     kVR_Tarvel_ExportLayout::outputProfile},
    {"cmyk printer without profile", true, 1, none, none, 0, 8, 5, 8, 4,
     kVR_Tarvel_ExportLayout::outputProfile},
    {"spots", true, 3, cmyk, rgb, 8, 8, 8, 16, 3, kVR_Tarvel_ExportLayout::outputProfile},
    {"spots only", true, 4, none, none, 8, 8, 8, 16, 3, kVR_Tarvel_ExportLayout::outputProfile},
    {"rgb printer automatic 8", true, 0, rgb, none, 0, 8, 2, 8, 3,
     kVR_Tarvel_ExportLayout::outputProfile},
    {"rgb printer automatic 16", true, 0, rgb, none, 0, 16, 2, 16, 3,
     kVR_Tarvel_ExportLayout::outputProfile},
    {"monitor wanted 8", true, 5, rgb, rgb, 8, 16, 2, 8, 3,
     kVR_Tarvel_ExportLayout::outputProfile},
    {"work rgb automatic", false, 1, cmyk, rgb, 0, 8, 2, 8, 3,
     kVR_Tarvel_ExportLayout::workProfile},
    {"work rgb wanted 16", false, 1, cmyk, rgb, 16, 8, 2, 16, 3,
     kVR_Tarvel_ExportLayout::workProfile},
    {"work rgb float image", false, 5, none, rgb, 0, 32, 2, 16, 3,
     kVR_Tarvel_ExportLayout::workProfile},
    {"work rgb odd depth", false, 5, none, rgb, 12, 8, 2, 8, 3,
     kVR_Tarvel_ExportLayout::workProfile},
    {"work lab", false, 0, rgb, lab, 8, 8, 8, 16, 3, kVR_Tarvel_ExportLayout::noProfile},
    {"nothing", false, 0, none, none, 8, 8, 8, 16, 3, kVR_Tarvel_ExportLayout::noProfile},
};

} // namespace

TEST(ExportLayout, Table)
{
    // Each expectation streams the case name, so a failing row names itself instead of only giving
    // a loop index.
    for (const LayoutCase &c : layoutCases) {
        const kVR_Tarvel_ExportLayout layout = kVR_Tarvel_exportLayout(
            c.useOutput, c.outputType, c.outputSpace, c.workSpace, c.wantBits, c.imageBits);
        EXPECT_EQ(layout.photometric, c.photometric) << c.name;
        EXPECT_EQ(layout.bitsPerSample, c.bits) << c.name;
        EXPECT_EQ(layout.samplesPerPixel, c.samples) << c.name;
        EXPECT_EQ(layout.embeddedProfile, c.profile) << c.name;
    }
}

namespace {

// Fills only the three fields that shape the strip; every other field keeps its default, and the
// callers here do not read it.
kVR_Tarvel_ExportLayout rgb8Layout()
{
    kVR_Tarvel_ExportLayout layout;
    layout.photometric = kVR_Tarvel_photometricRgb;
    layout.bitsPerSample = 8;
    layout.samplesPerPixel = 3;
    return layout;
}

// Returns an empty array when the file cannot be opened, so a missing file fails the byte
// comparison instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as failure, so a test cannot go on with a truncated fixture file.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Hidden entries are included so that a dot-prefixed temporary file left behind would show up in
// the listings the tests compare.
QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

TEST(TiffExportFile, WritesTagsAndStripThenRenames)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A name with a space and a non-ASCII letter checks that the path survives the encoding used
    // by both the writer and libtiff.
    const QString target = dir.filePath(QStringLiteral("out ü.tif"));
    QString error;
    {
        // The inner scope destroys the writer before the folder is listed, so the listing shows
        // what remains once the object is gone.
        kVR_Tarvel_TiffExportFile file;
        ASSERT_TRUE(file.open(target, &error)) << error.toStdString();
        // After open only the temporary file exists; the target name appears only when commit
        // succeeds.
        EXPECT_FALSE(QFile::exists(target));
        // Width 5, height 2, x resolution 300, a negative y resolution and eight profile bytes
        // that are embedded as they are.
        ASSERT_TRUE(file.writeTags(rgb8Layout(), 5, 2, 300.0, -1.0, QByteArray("profile!"), &error));
        // 5 pixels by 3 samples by 1 byte by 2 rows gives 30 bytes, because one strip holds the
        // whole image.
        EXPECT_EQ(file.stripSize(), 30u);
        unsigned char *strip = file.allocateStrip();
        ASSERT_NE(strip, nullptr);
        // The strip comes back zero-filled, so rows a caller never writes are not random memory.
        for (int i = 0; i < 30; ++i)
            EXPECT_EQ(strip[i], 0) << i;
        // i * 7 stays below 256 for i up to 29, so each byte differs and a shifted read would be
        // caught.
        for (int i = 0; i < 30; ++i)
            strip[i] = static_cast<unsigned char>(i * 7);
        ASSERT_TRUE(file.writeStrip(&error));
        ASSERT_TRUE(file.commit(&error)) << error.toStdString();
    }
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("out ü.tif")});

    // libtiff takes a narrow path, so the name goes through Qt's local file-name encoding, just as
    // the ü in it must.
    TIFF *tif = TIFFOpen(QFile::encodeName(target).constData(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t w = 0, h = 0, rows = 0;
    uint16_t bits = 0, spp = 0, photometric = 0, compression = 0, planar = 0, unit = 0;
    float xres = 0, yres = 0;
    uint32_t iccSize = 0;
    void *icc = nullptr;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_BITSPERSAMPLE, &bits));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_SAMPLESPERPIXEL, &spp));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_COMPRESSION, &compression));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_PLANARCONFIG, &planar));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_RESOLUTIONUNIT, &unit));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xres));
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yres));
    // ASSERT rather than EXPECT, because the comparison below dereferences icc.
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_ICCPROFILE, &iccSize, &icc));
    EXPECT_EQ(w, 5u);
    EXPECT_EQ(h, 2u);
    EXPECT_EQ(bits, 8);
    EXPECT_EQ(spp, 3);
    EXPECT_EQ(photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(compression, COMPRESSION_NONE);
    EXPECT_EQ(planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(unit, RESUNIT_INCH);
    // Rows per strip equals the full height of 2, which is why exactly one strip is expected
    // below.
    EXPECT_EQ(rows, 2u);
    EXPECT_FLOAT_EQ(xres, 300.0f);
    EXPECT_FLOAT_EQ(yres, 72.0f);  // an unknown resolution is written as 72 dpi
    EXPECT_EQ(QByteArray(static_cast<const char *>(icc), int(iccSize)), QByteArray("profile!"));
    EXPECT_EQ(TIFFNumberOfStrips(tif), 1u);
    unsigned char pixels[30];
    // Reading the whole strip back checks that the bytes were stored uncompressed and in order.
    EXPECT_EQ(TIFFReadEncodedStrip(tif, 0, pixels, 30), 30);
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(pixels[i], static_cast<unsigned char>(i * 7)) << i;
    TIFFClose(tif);
}

// A file that is not committed leaves nothing behind, and an existing file
// of the same name keeps its bytes.
TEST(TiffExportFile, UncommittedFileLeavesExistingFileUntouched)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("existing.tif"));
    const QByteArray old("the user's earlier export");
    // The fixture stands for an earlier export under the same name, which an uncommitted writer
    // must not touch.
    ASSERT_TRUE(writeFile(target, old));
    QString error;
    {
        kVR_Tarvel_TiffExportFile file;
        ASSERT_TRUE(file.open(target, &error));
        ASSERT_TRUE(file.writeTags(rgb8Layout(), 4, 4, 72.0, 72.0, QByteArray(), &error));
        ASSERT_NE(file.allocateStrip(), nullptr);
        ASSERT_TRUE(file.writeStrip(&error));
        // During writing the folder holds the old file and the temporary file side by side.
        EXPECT_EQ(entries(dir.path()).size(), 2);
    }
    // Leaving the scope without commit discards the temporary file and keeps the old bytes.
    EXPECT_EQ(readAll(target), old);
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("existing.tif")});
}

TEST(TiffExportFile, CommitReplacesAnExistingFileWithItsPermissions)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString target = dir.filePath(QStringLiteral("existing.tif"));
    ASSERT_TRUE(writeFile(target, QByteArray("old")));
    const QFile::Permissions permissions =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // Distinct permissions are set so the test can see that commit carries them over to the new
    // file.
    ASSERT_TRUE(QFile::setPermissions(target, permissions));
    QString error;
    kVR_Tarvel_TiffExportFile file;
    ASSERT_TRUE(file.open(target, &error));
    ASSERT_TRUE(file.writeTags(rgb8Layout(), 2, 2, 72.0, 72.0, QByteArray(), &error));
    ASSERT_NE(file.allocateStrip(), nullptr);
    ASSERT_TRUE(file.writeStrip(&error));
    ASSERT_TRUE(file.commit(&error));
    // A little-endian TIFF file begins with "II" and 42, which is "*", so the new bytes have
    // replaced the old ones.
    EXPECT_TRUE(readAll(target).startsWith("II*"));
    // Owner, group and other bits (the "user" bits only repeat the owner's).
    const int mask = 0xF0FF;
    EXPECT_EQ(int(QFile::permissions(target)) & mask, int(permissions) & mask);
    // One entry means no temporary file is left beside the replaced target.
    EXPECT_EQ(entries(dir.path()).size(), 1);
}

TEST(TiffExportFile, Refusals)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    {
        kVR_Tarvel_TiffExportFile file;
        // An empty path is refused at open, and the refusal always comes with a message.
        EXPECT_FALSE(file.open(QString(), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    {
        kVR_Tarvel_TiffExportFile file;
        error.clear();
        // A target in a folder that does not exist is refused at open, before any tag is written.
        EXPECT_FALSE(file.open(dir.filePath(QStringLiteral("missing/out.tif")), &error));
        EXPECT_FALSE(error.isEmpty());
    }
    {
        // A target that is a folder: the rename fails, the folder stays and no
        // temporary file is left.
        ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.tif")));
        // A folder with content cannot be replaced by a rename, so commit has to fail.
        ASSERT_TRUE(writeFile(dir.filePath(QStringLiteral("folder.tif/inside")), "x"));
        kVR_Tarvel_TiffExportFile file;
        ASSERT_TRUE(file.open(dir.filePath(QStringLiteral("folder.tif")), &error));
        ASSERT_TRUE(file.writeTags(rgb8Layout(), 2, 2, 72.0, 72.0, QByteArray(), &error));
        ASSERT_NE(file.allocateStrip(), nullptr);
        ASSERT_TRUE(file.writeStrip(&error));
        error.clear();
        EXPECT_FALSE(file.commit(&error));
        EXPECT_FALSE(error.isEmpty());
        // Checked before the writer is destroyed: the failed commit itself has already removed the
        // temporary file.
        EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("folder.tif")});
        EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("folder.tif/inside"))));
    }
    {
        // Layouts the strip cannot hold are refused before any pixel.
        kVR_Tarvel_TiffExportFile file;
        ASSERT_TRUE(file.open(dir.filePath(QStringLiteral("bad.tif")), &error));
        kVR_Tarvel_ExportLayout layout = rgb8Layout();
        // 12 bits, zero samples and zero width are each refused in turn on the same open writer.
        layout.bitsPerSample = 12;
        EXPECT_FALSE(file.writeTags(layout, 2, 2, 72.0, 72.0, QByteArray(), &error));
        layout = rgb8Layout();
        layout.samplesPerPixel = 0;
        EXPECT_FALSE(file.writeTags(layout, 2, 2, 72.0, 72.0, QByteArray(), &error));
        EXPECT_FALSE(file.writeTags(rgb8Layout(), 0, 2, 72.0, 72.0, QByteArray(), &error));
        // After every refused writeTags there is no strip to allocate, and writeStrip fails as
        // well.
        EXPECT_EQ(file.allocateStrip(), nullptr);
        EXPECT_FALSE(file.writeStrip(&error));
    }
    // bad.tif never appears, since the writer was never committed and its temporary file goes away
    // with it.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("folder.tif")});
}

// The hot folders' use: strips of given rows, InkSet and IPTC, a finished
// file other programs may change before it is committed, and a commit that
// never replaces a file.
TEST(TiffExportFile, StripsMoreTagsAndACommitThatReplacesNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString taken = dir.filePath(QStringLiteral("out.tif"));
    ASSERT_TRUE(writeFile(taken, QByteArray("earlier result")));
    // The explicit length keeps the embedded zero bytes, which the C-string constructor would stop
    // at.
    const QByteArray iptc("\x1c\x02\x00\x00\x02\x41\x42", 7);
    QString error;
    kVR_Tarvel_TiffExportFile file;
    // The third argument is built into the temporary name, checked by the next two lines: a hidden
    // file starting with the target name and ending in the given tag.
    ASSERT_TRUE(file.open(taken, &error, QStringLiteral("hot0123456789")));
    EXPECT_TRUE(QFileInfo(file.temporaryPath()).fileName().startsWith(QLatin1String(".out.tif.")));
    EXPECT_TRUE(file.temporaryPath().endsWith(QLatin1String(".hot0123456789.part")));
    kVR_Tarvel_TiffMoreTags more;
    // Two rows per strip with a height of 5 gives three strips; the last one holds a single row.
    more.rowsPerStrip = 2;
    more.multiInk = true;
    more.iptc = iptc;
    ASSERT_TRUE(file.writeTags(rgb8Layout(), 4, 5, 72.0, 72.0, QByteArray(), &error, more));
    // 4 pixels by 3 samples by 1 byte by 2 rows gives 24 bytes for a full strip.
    EXPECT_EQ(file.stripSize(), 24u);
    unsigned char *strip = file.allocateStrip();
    ASSERT_NE(strip, nullptr);
    for (std::uint32_t s = 0; s < 3; ++s) {
        // The last strip holds only one row, so it takes 12 bytes rather than 24.
        const std::uint64_t bytes = s < 2 ? 24 : 12;
        std::memset(strip, int(10 + s), std::size_t(bytes));
        ASSERT_TRUE(file.writeEncodedStrip(s, strip, bytes, &error));
    }
    // Strip 3 is past the three strips the layout has, and 25 bytes is more than a strip holds.
    EXPECT_FALSE(file.writeEncodedStrip(3, strip, 25, &error));
    // Tags libtiff refuses once pixels are written fail the call.
    error.clear();
    EXPECT_FALSE(file.writeTags(rgb8Layout(), 8, 5, 72.0, 72.0, QByteArray(), &error, more));
    EXPECT_FALSE(error.isEmpty());

    // finish completes the file under its temporary name; the temporary file stays until a commit
    // moves it.
    ASSERT_TRUE(file.finish(&error));
    EXPECT_TRUE(QFile::exists(file.temporaryPath()));
    bool nameTaken = false;
    // The name is taken, so the call fails and reports that through nameTaken, while the old file
    // and the temporary file both stay.
    EXPECT_FALSE(file.commitWithoutReplacing(taken, &nameTaken, &error));
    EXPECT_TRUE(nameTaken);
    EXPECT_EQ(readAll(taken), QByteArray("earlier result"));
    EXPECT_TRUE(QFile::exists(file.temporaryPath()));
    const QString free = dir.filePath(QStringLiteral("out_1.tif"));
    // A free name succeeds with the same finished temporary file; a refused commit does not use it
    // up.
    ASSERT_TRUE(file.commitWithoutReplacing(free, &nameTaken, &error)) << error.toStdString();
    EXPECT_FALSE(nameTaken);
    EXPECT_EQ(entries(dir.path()), QStringList({QStringLiteral("out.tif"), QStringLiteral("out_1.tif")}));

    TIFF *tif = TIFFOpen(QFile::encodeName(free).constData(), "r");
    ASSERT_NE(tif, nullptr);
    uint32_t rows = 0;
    uint16_t inkSet = 0;
    uint32_t count = 0;
    void *data = nullptr;
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rows));
    EXPECT_EQ(rows, 2u);
    EXPECT_TRUE(TIFFGetField(tif, TIFFTAG_INKSET, &inkSet));
    EXPECT_EQ(inkSet, INKSET_MULTIINK);
    // Read back as a count and a pointer; the bytes must match the seven given, not be padded or
    // cut.
    ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_RICHTIFFIPTC, &count, &data));
    EXPECT_EQ(QByteArray(static_cast<const char *>(data), int(count)), iptc);
    ASSERT_EQ(TIFFNumberOfStrips(tif), 3u);
    unsigned char pixels[24];
    for (uint32_t s = 0; s < 3; ++s) {
        const tmsize_t bytes = s < 2 ? 24 : 12;
        ASSERT_EQ(TIFFReadEncodedStrip(tif, s, pixels, bytes), bytes);
        // The first and last bytes of each strip carry its own fill value, which proves the strips
        // kept their order and lengths.
        EXPECT_EQ(pixels[0], 10 + s);
        EXPECT_EQ(pixels[bytes - 1], 10 + s);
    }
    TIFFClose(tif);
}
