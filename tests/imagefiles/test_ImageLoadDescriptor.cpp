// Image::load of an open descriptor: every reader reads the file opened,
// whatever has its name by the time it opens it.
#include "ImageFixtures.h"
#include "SpecialFixtures.h"

#include "imagefiles/Image.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace fixtures;

// One reader under test: a file name whose extension picks the reader, and a writer that makes a
// file of that kind at a given width.
struct Case
{
    const char *name;
    // Writes an image of that width at path.
    std::function<bool(const QString &path, int width)> write;
};

bool writeRgbTiff(const QString &path, int width)
{
    TiffLayout l;
    l.width = std::uint32_t(width);
    l.height = 4;
    l.samplesPerPixel = 3;
    l.bitsPerSample = 8;
    l.photometric = PHOTOMETRIC_RGB;
    return writeTiff(path, l);
}

bool writePng(const QString &path, int width)
{
    PngSpec spec;
    spec.width = width;
    return writeFile(path, encodePng(spec));
}

bool writeJpeg(const QString &path, int width)
{
    JpegSpec spec;
    spec.width = width;
    spec.height = 8;
    return writeFile(path, encodeJpeg(spec));
}

bool writeBmp(const QString &path, int width)
{
    return writeFile(path, encodeBmp(width, 4, 2835, 2835));
}

// The header at path, its cube beside it under the stem's name.
bool writeEnviHeader(const QString &path, int width)
{
    EnviLayout l;
    l.samples = width;
    // Gives thirty-one bands, at 400, 410, … up to 700.
    for (int k = 0; k <= 30; ++k)
        l.wavelengths.push_back(400 + 10 * k);
    // Strips the four-character extension, so ".../a.hdr" becomes ".../a", the stem that writeEnvi
    // names the header and cube after.
    const QString stem = path.left(path.size() - 4);
    return writeEnvi(stem, l);
}

} // namespace

TEST(ImageLoadDescriptor, EveryReaderReadsTheFileOpenedNotTheOneNowAtItsName)
{
    const Case cases[] = {
        {"a.tif", writeRgbTiff}, {"a.png", writePng}, {"a.jpg", writeJpeg},
        {"a.bmp", writeBmp},     {"a.hdr", writeEnviHeader},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString path = dir.path() + QLatin1Char('/') + QLatin1String(c.name);
        // The opened file is 6 wide and the replacement 9 wide, so the width loaded shows which
        // file was read.
        ASSERT_TRUE(c.write(path, 6));
        // The descriptor is opened before the name is redirected, so it still refers to the 6-wide
        // file after that file's name is removed.
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        // The name now leads to another image (for ENVI: another header,
        // the cube beside it stays).
        const QString other = dir.path() + QStringLiteral("/other/") + QLatin1String(c.name);
        ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/other")));
        ASSERT_TRUE(c.write(other, 9));
        ASSERT_TRUE(QFile::remove(path));
        // The old name becomes a symbolic link to the 9-wide file, while fd keeps the removed one.
        ASSERT_TRUE(QFile::link(other, path));

        Image opened;
        // Loading through fd must still give width 6, even though path now leads elsewhere.
        EXPECT_EQ(opened.load(fd, path), Image::loadDone);
        EXPECT_EQ(opened.pixels.width(), 6u);
        Image named;
        // Loading by name follows the link and must give width 9; ENVI is left out of this check.
        if (QLatin1String(c.name) != QLatin1String("a.hdr")) {
            EXPECT_EQ(named.load(path), Image::loadDone);
            EXPECT_EQ(named.pixels.width(), 9u);
        }
        ::close(fd);
    }
}

TEST(ImageLoadDescriptor, ADescriptorOfNoPlainFileIsRefused)
{
    int pipeEnds[2];
    // A pipe's read end is open and readable but is not a regular file.
    ASSERT_EQ(::pipe(pipeEnds), 0);
    Image image;
    EXPECT_EQ(image.load(pipeEnds[0], QStringLiteral("pipe.tif")), Image::loadUnreadable);
    EXPECT_EQ(image.loadFailure, Image::failureNotRegularFile);
    EXPECT_TRUE(Image::descriptorPath(pipeEnds[0]).isEmpty());
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
    // -1 is no descriptor at all, so this reports failureUnreadable rather than
    // failureNotRegularFile.
    EXPECT_EQ(image.load(-1, QStringLiteral("none.tif")), Image::loadUnreadable);
    EXPECT_EQ(image.loadFailure, Image::failureUnreadable);
}
