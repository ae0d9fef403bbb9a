// The strips of a TIFF file: which files are taken, a carrier and the
// strips put back under it give the file's tags and pixels again, and no
// damaged file is read past its end.
#include "app/kVR_Tarvel_TiffStrips.h"
#include "imagefiles/ImageFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>
#include <tiffio.h>

#include <atomic>
#include <cstdarg>
#include <random>

#include <fcntl.h>
#include <unistd.h>

namespace Strips = kVR_Tarvel_TiffStrips;

namespace {

// Set to zero by readBack before each open and bumped by countWarning, so after a read it holds
// that read's warnings only; readBack copies it into Read::warnings before the next read resets
// it.
int warnings = 0;

// Installed as libtiff's warning handler in place of the default; it only counts, so warnings are
// not printed and a test can expect zero of them.
void countWarning(const char *, const char *, va_list)
{
    ++warnings;
}

// What libtiff reads of a file: its tags that describe the pixels and the
// pixels of every strip (or tile), and the warnings it gave.
struct Read
{
    bool opened = false;
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 0, compression = 0, photometric = 0;
    QByteArray icc, iptc, pixels;
    // Left out of operator==, so two reads of the same pixels compare equal however many warnings
    // each gave; the round-trip test checks it on its own.
    int warnings = 0;
    // Compares what libtiff decoded, not the file's bytes, so a reassembled file with its strips
    // at other offsets still equals its source.
    bool operator==(const Read &o) const
    {
        return opened == o.opened && width == o.width && height == o.height && bits == o.bits &&
               samples == o.samples && compression == o.compression &&
               photometric == o.photometric && icc == o.icc && iptc == o.iptc &&
               pixels == o.pixels;
    }
};

Read readBack(const QString &path)
{
    Read r;
    // Reset first, so the count read at the end belongs to this file alone.
    warnings = 0;
    // The previous handler is kept and put back at the end, whether or not the open succeeds.
    const TIFFErrorHandler previous = TIFFSetWarningHandler(countWarning);
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (t) {
        r.opened = true;
        TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &r.width);
        TIFFGetField(t, TIFFTAG_IMAGELENGTH, &r.height);
        TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &r.bits);
        TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &r.samples);
        TIFFGetField(t, TIFFTAG_COMPRESSION, &r.compression);
        TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &r.photometric);
        std::uint32_t count = 0;
        void *data = nullptr;
        // Profile and IPTC data are copied only when libtiff returns both the tag and a non-null
        // pointer; otherwise the field stays empty, as it does for the one-strip case with
        // neither.
        if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &count, &data) && data)
            r.icc = QByteArray(static_cast<const char *>(data), int(count));
        if (TIFFGetField(t, TIFFTAG_RICHTIFFIPTC, &count, &data) && data)
            r.iptc = QByteArray(static_cast<const char *>(data), int(count));
        // One buffer of a full strip's decoded size serves every strip; a shorter last strip
        // returns its own byte count n, and only those n bytes are appended.
        std::vector<char> buffer(std::size_t(TIFFStripSize(t)));
        for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
            const tmsize_t n = TIFFReadEncodedStrip(t, s, buffer.data(), tmsize_t(buffer.size()));
            // A strip that fails to decode marks the whole read as not opened, so a comparison
            // against a good read fails instead of matching a short pixel buffer.
            if (n <= 0)
                r.opened = false;
            else
                r.pixels.append(buffer.data(), int(n));
        }
        TIFFClose(t);
    }
    TIFFSetWarningHandler(previous);
    r.warnings = warnings;
    return r;
}

// picture selects readPicture over readLayout on the same descriptor; false when the file cannot
// be opened or the reader refuses it.
bool layoutOf(const QString &path, Strips::Layout *layout, bool picture = false)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // The descriptor is closed whether or not the layout was taken.
    const bool taken = picture ? Strips::readPicture(fd, layout) : Strips::readLayout(fd, layout);
    ::close(fd);
    return taken;
}

// The carrier with layout's strips put back after it, as the hot folder
// puts them after what the tool made of it.
QByteArray reassembled(const QByteArray &file, const Strips::Layout &layout)
{
    // An empty carrier or a refused placeStrips yields an empty result, and a file written from it
    // no longer reads back like its source.
    QByteArray out = Strips::carrierOf(layout);
    if (out.isEmpty() || !Strips::placeStrips(&out, layout))
        return QByteArray();
    // Strips are appended in layout order, each copied from its offset and byte count in the
    // source file.
    for (int s = 0; s < layout.offsets.size(); ++s)
        out.append(file.mid(int(layout.offsets.at(s)), int(layout.byteCounts.at(s))));
    return out;
}

// A fixture layout of pseudo-random samples, the same for the same size, with a 3000-byte profile
// and an IPTC entry so the carrier has tags beyond the pixel ones.
fixtures::TiffLayout noise(std::uint32_t w, std::uint32_t h, std::uint16_t samples,
                           std::uint16_t bits, std::uint32_t rowsPerStrip)
{
    fixtures::TiffLayout l;
    l.width = w;
    l.height = h;
    l.samplesPerPixel = samples;
    l.bitsPerSample = bits;
    // Four samples are written as separated (CMYK); any other count is written as RGB.
    l.photometric = samples == 4 ? PHOTOMETRIC_SEPARATED : PHOTOMETRIC_RGB;
    l.rowsPerStrip = rowsPerStrip;
    l.icc = QByteArray(3000, 'p');
    l.iptc = QByteArray::fromHex("1c020500046e616d65");
    // Each sample value depends on its column, row and sample index, so strips in the wrong order
    // or place decode to other pixels.
    l.value = [](std::uint32_t x, std::uint32_t y, int k) {
        std::uint32_t v = x * 2654435761u ^ (y * 40503u + std::uint32_t(k) * 97u);
        return (v ^ (v >> 13)) & 0xFFFF;
    };
    return l;
}

// A little-endian file of strips with its IPTC entry turned into an EXIF
// directory's pointer; empty when it has none.
QByteArray withExifDirectory(const QByteArray &plain)
{
    QByteArray f = plain;
    // Per the TIFF entry layout (tag, type, count, value), the returned offset minus 8 is where
    // the entry's tag number starts, and only those two bytes are rewritten.
    const int at = fixtures::tiffEntryOffset(f, 33723);
    if (at < 0)
        return QByteArray();
    qToLittleEndian<quint16>(34665, f.data() + at - 8);
    return f;
}

// A small 8-bit RGB file of some pages, classic or BigTIFF (mode "w8").
bool writePages(const QString &path, const char *mode, int pages)
{
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), mode);
    if (!t)
        return false;
    // One row of 4 RGB pixels at 8 bits: 4 × 3 = 12 bytes, written twice for a 4×2 page.
    unsigned char row[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    for (int page = 0; page < pages; ++page) {
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 4u);
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, 2u);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        for (std::uint32_t y = 0; y < 2; ++y)
            TIFFWriteScanline(t, row, y, 0);
        // Directories are closed explicitly only for multi-page files; for one page TIFFClose
        // writes the single directory.
        if (pages > 1)
            TIFFWriteDirectory(t);
    }
    TIFFClose(t);
    return true;
}

} // namespace

TEST(TiffStrips, FilesOfStripsAreTakenAndComeBackWithTheirTagsAndPixels)
{
    struct Case
    {
        const char *what;
        fixtures::TiffLayout layout;
    };
    // 40 rows at 7 rows a strip give 6 strips, the last one of 5 rows.
    fixtures::TiffLayout bigEndian = noise(50, 40, 4, 8, 7);
    bigEndian.bigEndian = true;
    fixtures::TiffLayout lzw = noise(30, 20, 3, 16, 8);
    lzw.compression = COMPRESSION_LZW;
    fixtures::TiffLayout planar = noise(20, 10, 3, 8, 4);
    planar.planar = true;
    fixtures::TiffLayout oneStrip = noise(33, 17, 3, 16, 0);
    oneStrip.icc.clear();
    oneStrip.iptc.clear();
    // Byte order, compression, planar layout, a single strip without profile or IPTC, and 300
    // one-row strips each go through the same round trip.
    const Case cases[] = {
        {"little-endian CMYK, strips of 7 rows", noise(50, 40, 4, 8, 7)},
        {"big-endian CMYK", bigEndian},
        {"16-bit RGB, LZW strips", lzw},
        {"planes of their own", planar},
        {"one strip, no profile", oneStrip},
        {"a strip per row", noise(9, 300, 3, 8, 1)},
    };
    QTemporaryDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = dir.path() + QStringLiteral("/a.tif");
        ASSERT_TRUE(fixtures::writeTiff(path, c.layout));
        Strips::Layout layout;
        ASSERT_TRUE(layoutOf(path, &layout));
        const QByteArray file = fixtures::readFile(path);
        EXPECT_EQ(layout.bigEndian, c.layout.bigEndian);
        EXPECT_EQ(layout.compression, c.layout.compression);

        // The carrier holds the tags and no pixels: one byte a strip.
        const QByteArray carrier = Strips::carrierOf(layout);
        ASSERT_FALSE(carrier.isEmpty());
        // Example: for 6 strips the carrier may be at most the file less its strip bytes, plus 6
        // bytes (one per strip), plus 64 bytes of slack.
        EXPECT_LE(carrier.size(), file.size() - qint64(Strips::stripBytes(layout)) +
                                      layout.offsets.size() + 64);
        Strips::Layout ofCarrier;
        fixtures::writeFile(dir.path() + QStringLiteral("/c.tif"), carrier);
        // readLayout must refuse its own carrier, so a carrier dropped into a hot folder is not
        // split again.
        ASSERT_TRUE(!layoutOf(dir.path() + QStringLiteral("/c.tif"), &ofCarrier))
            << "a carrier is not taken as a file of strips again";

        const QString again = dir.path() + QStringLiteral("/b.tif");
        ASSERT_TRUE(fixtures::writeFile(again, reassembled(file, layout)));
        const Read before = readBack(path);
        const Read after = readBack(again);
        ASSERT_TRUE(before.opened);
        // The reassembled file must decode to the same tags and pixels as the source, with no
        // warnings.
        EXPECT_TRUE(after == before);
        EXPECT_EQ(after.warnings, 0);
        // Example: the strip-per-row case gives 9 × 300 × 3 × 8 / 8 = 8100 bytes.
        EXPECT_EQ(after.pixels.size(), qint64(c.layout.width) * c.layout.height *
                                           c.layout.samplesPerPixel * c.layout.bitsPerSample / 8);
    }
}

TEST(TiffStrips, FilesThatAreNoPlainStripsAreLeftAlone)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.tif");
    struct Case
    {
        const char *what;
        std::function<bool()> write;
    };
    fixtures::TiffLayout tiled = noise(40, 40, 3, 8, 0);
    tiled.tiled = true;
    // The plain 8×8 RGB file, read once; each case starts from it again.
    const QByteArray plain = [&] {
        fixtures::writeTiff(path, noise(8, 8, 3, 8, 4));
        return fixtures::readFile(path);
    }();
    const Case cases[] = {
        {"tiles", [&] { return fixtures::writeTiff(path, tiled); }},
        {"a BigTIFF", [&] { return writePages(path, "w8", 1); }},
        {"two pages", [&] { return writePages(path, "w", 2); }},
        {"an EXIF directory",
         [&] {
             const QByteArray f = withExifDirectory(plain);
             return !f.isEmpty() && fixtures::writeFile(path, f);
         }},
        {"a strip past the end",
         [&] { return fixtures::writeFile(path, plain.left(plain.size() / 3)); }},
        {"no TIFF",
         [&] { return fixtures::writeFile(path, "GIF89a and more bytes than a header"); }},
        {"a carrier", [&] {
             Strips::Layout l;
             return layoutOf(path, &l) && fixtures::writeFile(path, Strips::carrierOf(l));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Rewritten before each case, so the carrier case reads a layout of the plain file and
        // then overwrites it with that layout's carrier.
        fixtures::writeFile(path, plain);
        ASSERT_TRUE(c.write());
        Strips::Layout layout;
        EXPECT_FALSE(layoutOf(path, &layout));
    }
}

TEST(TiffStrips, APictureIsToldWhateverElseItsFileHolds)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.tif");
    const QString other = dir.path() + QStringLiteral("/b.tif");
    ASSERT_TRUE(fixtures::writeTiff(path, noise(30, 20, 3, 16, 8)));
    const QByteArray plain = fixtures::readFile(path);
    Strips::Layout picture;
    // The reference picture is read with readPicture, the same reader each case uses.
    ASSERT_TRUE(layoutOf(path, &picture, true));
    // read is whether readPicture takes the file; same is checked only for files read, and
    // sameStrips only for files that are the same picture.
    struct Case
    {
        const char *what;
        std::function<bool()> write;
        bool read;
        bool same;
        bool sameStrips;
    };
    fixtures::TiffLayout bigEndian = noise(30, 20, 3, 16, 8);
    bigEndian.bigEndian = true;
    fixtures::TiffLayout otherProfile = noise(30, 20, 3, 16, 8);
    otherProfile.icc = QByteArray(3000, 'q');
    fixtures::TiffLayout otherStrips = noise(30, 20, 3, 16, 5);
    const Case cases[] = {
        {"itself", [&] { return fixtures::writeFile(other, plain); }, true, true, true},
        // Its 16-bit samples' bytes the other way round.
        {"in the other byte order", [&] { return fixtures::writeTiff(other, bigEndian); }, true,
         true, false},
        {"an EXIF directory added",
         [&] {
             const QByteArray f = withExifDirectory(plain);
             return !f.isEmpty() && fixtures::writeFile(other, f);
         },
         true, true, true},
        {"another width", [&] { return fixtures::writeTiff(other, noise(31, 20, 3, 16, 8)); },
         true, false, false},
        {"8 bits", [&] { return fixtures::writeTiff(other, noise(30, 20, 3, 8, 8)); }, true,
         false, false},
        {"CMYK", [&] { return fixtures::writeTiff(other, noise(30, 20, 4, 16, 8)); }, true,
         false, false},
        {"another profile", [&] { return fixtures::writeTiff(other, otherProfile); }, true,
         false, false},
        {"other strips", [&] { return fixtures::writeTiff(other, otherStrips); }, true, false,
         false},
        {"a carrier",
         [&] { return fixtures::writeFile(other, Strips::carrierOf(picture)); }, false, false,
         false},
        {"junk", [&] { return fixtures::writeFile(other, "junk\n"); }, false, false, false},
        {"cut short",
         [&] { return fixtures::writeFile(other, plain.left(plain.size() / 2)); }, false, false,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(c.write());
        Strips::Layout layout;
        EXPECT_EQ(layoutOf(other, &layout, true), c.read);
        if (c.read) {
            EXPECT_EQ(Strips::samePicture(picture, layout), c.same);
        }
        if (c.same) {
            const int a = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
            const int b = ::open(QFile::encodeName(other).constData(), O_RDONLY | O_CLOEXEC);
            EXPECT_EQ(Strips::sameStrips(a, picture, b, layout), c.sameStrips);
            // With cancel already set, sameStrips must report false even for identical strips.
            std::atomic<bool> cancel(true);
            EXPECT_FALSE(Strips::sameStrips(a, picture, b, layout, &cancel));
            ::close(a);
            ::close(b);
        }
    }
}

TEST(TiffStrips, OnlyACarriersOwnStripsArePlaced)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.tif");
    ASSERT_TRUE(fixtures::writeTiff(path, noise(30, 30, 3, 8, 10)));
    Strips::Layout layout;
    ASSERT_TRUE(layoutOf(path, &layout));
    const QByteArray carrier = Strips::carrierOf(layout);
    // Per the TIFF entry layout, the entry's start lies 8 bytes before its value field, so +2 is
    // the type, +4 the count and +8 the value.
    const auto entryOf = [&](std::uint16_t tag) {
        return fixtures::tiffEntryOffset(carrier, tag) - 8;
    };
    struct Case
    {
        const char *what;
        std::function<void(QByteArray *)> change;
    };
    const Case cases[] = {
        {"a strip of two bytes",
         [&](QByteArray *f) {
             const int e = entryOf(279);
             // The byte-count array lies outside the entry, so its offset is read from the value
             // field and the first count's low byte becomes 2, where a carrier holds one byte a
             // strip.
             const quint32 at = qFromLittleEndian<quint32>(f->constData() + e + 8);
             (*f)[int(at)] = 2;
         }},
        {"another number of strips",
         [&](QByteArray *f) { (*f)[entryOf(273) + 4] = 2; }},
        {"values past the end", [&](QByteArray *f) { f->truncate(f->size() / 2); }},
        {"the file's own compression",
         [&](QByteArray *f) { (*f)[entryOf(259) + 8] = 1; (*f)[entryOf(259) + 9] = 0; }},
        {"no TIFF", [&](QByteArray *f) { (*f)[2] = 43; }},
        {"strips typed as bytes", [&](QByteArray *f) { (*f)[entryOf(279) + 2] = 1; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray f = carrier;
        c.change(&f);
        // A refused placement must leave the bytes untouched, not partly rewritten.
        const QByteArray before = f;
        EXPECT_FALSE(Strips::placeStrips(&f, layout));
        EXPECT_EQ(f, before);
    }
    // The unchanged carrier is accepted, and placing its strips keeps its size.
    QByteArray f = carrier;
    EXPECT_TRUE(Strips::placeStrips(&f, layout));
    EXPECT_EQ(f.size(), carrier.size());
}

TEST(TiffStrips, DamagedFilesAreReadWithinTheirBytes)
{
    // Every cut of a small file, and random bytes over its header and
    // directory: refused or taken, never read past the file (the sanitizer
    // build checks), and a file taken has its strips within its bytes.
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/a.tif");
    fixtures::TiffLayout l = noise(6, 5, 3, 8, 2);
    l.icc = QByteArray(40, 'i');
    ASSERT_TRUE(fixtures::writeTiff(path, l));
    const QByteArray plain = fixtures::readFile(path);
    // A fixed seed makes the 400 damaged variants the same on every run.
    std::mt19937 random(7);
    int taken = 0;
    // The first plain.size() passes cut the file to each length from 0 up; the rest overwrite 4
    // random bytes of the whole file.
    for (int i = 0; i < plain.size() + 400; ++i) {
        QByteArray f = plain;
        if (i < plain.size()) {
            f.truncate(i);
        } else {
            for (int k = 0; k < 4; ++k)
                f[int(random() % std::uint32_t(f.size()))] = char(random());
        }
        ASSERT_TRUE(fixtures::writeFile(path, f));
        Strips::Layout layout;
        if (!layoutOf(path, &layout))
            continue;
        ++taken;
        // A taken layout may name only strips lying wholly inside the damaged file's bytes.
        for (int s = 0; s < layout.offsets.size(); ++s)
            EXPECT_LE(qint64(layout.offsets.at(s)) + layout.byteCounts.at(s), f.size());
        QByteArray carrier = Strips::carrierOf(layout);
        // A carrier made from a taken layout must accept that layout's strips.
        if (!carrier.isEmpty()) {
            EXPECT_TRUE(Strips::placeStrips(&carrier, layout));
        }
    }
    // The whole file, at least, is taken.
    EXPECT_GE(taken, 1);
}
