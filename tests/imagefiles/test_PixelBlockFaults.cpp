// A decoded image's pixel buffer is a fresh block of memory: its first touch
// costs the system a page fault per page it maps in. A large block is backed
// by the system's large pages where the system allows it, so a load of a
// large photograph takes a few hundred faults instead of one per small page,
// and the block still goes back to the system when the image goes.

#include "ImageFixtures.h"

#include "../common/ProcessMemory.h"

#include "imagefiles/Image.h"
#include "imagefiles/RawImage.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

namespace {

long threadFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// The page faults of work run in a thread of its own.
long faultsOf(const std::function<void()> &work)
{
    long faults = -1;
    std::thread thread([&] {
        const long before = threadFaults();
        work();
        faults = threadFaults() - before;
    });
    thread.join();
    return faults;
}

// Why large pages cannot back a block here; empty when they can.
std::string largePagesMissing()
{
#if defined(__SANITIZE_ADDRESS__)
    return "the address sanitizer maps a shadow of every block in small pages";
#elif !defined(__linux__)
    return "large pages are asked of Linux only";
#else
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    if (!std::getline(enabled, modes))
        return "the system has no transparent large pages";
    if (modes.find("[never]") != std::string::npos)
        return "the system's transparent large pages are switched off";
    return std::string();
#endif
}

struct BlockCase
{
    const char *name;
    std::function<bool(const QString &jpegPath, std::uint64_t &bytes)> make;
};

} // namespace

// A 12-megapixel photograph (36 MB of pixels, 8,790 small pages) and a bare
// buffer of the same size, filled: each costs at most an eighth of a fault
// per small page of its pixels.
TEST(PixelBlockFaults, ALargeBufferIsFilledWithFewFaults)
{
    const std::string missing = largePagesMissing();
    if (!missing.empty())
        GTEST_SKIP() << missing;
    constexpr int width = 4000;
    constexpr int height = 3000;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("large.jpg"));
    {
        fixtures::JpegSpec spec;
        spec.width = width;
        spec.height = height;
        spec.flat = true;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write(fixtures::encodeJpeg(spec)), 0);
    }
    const BlockCase cases[] = {
        {"JPEG load",
         [](const QString &jpeg, std::uint64_t &bytes) {
             Image image;
             if (image.load(jpeg) != Image::loadDone)
                 return false;
             bytes = image.pixels.bytesPerRow() * image.pixels.height();
             return true;
         }},
        {"buffer filled",
         [](const QString &, std::uint64_t &bytes) {
             RawImage block;
             if (!block.allocate(width, height, 3, 8, nullptr, nullptr, 0.0f, 0.0f))
                 return false;
             bytes = block.bytesPerRow() * block.height();
             std::memset(block.row8(0), 7, std::size_t(bytes));
             return true;
         }},
    };
    const long pageBytes = sysconf(_SC_PAGESIZE);
    ASSERT_GT(pageBytes, 0);
    for (const BlockCase &c : cases) {
        SCOPED_TRACE(c.name);
        bool made = false;
        std::uint64_t bytes = 0;
        const long faults = faultsOf([&] { made = c.make(path, bytes); });
        ASSERT_TRUE(made);
        ASSERT_EQ(bytes, std::uint64_t(width) * height * 3);
        const long smallPages = long(bytes / std::uint64_t(pageBytes));
        EXPECT_LT(faults, smallPages / 8) << smallPages << " small pages";
    }
}

// The block of an image goes back to the system with the image: the
// process's anonymous resident memory falls by the block's size again.
TEST(PixelBlockFaults, ALargeBufferGoesBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed blocks in its quarantine";
#else
    constexpr std::uint32_t width = 4000;
    constexpr std::uint32_t height = 3000;
    constexpr long blockKib = long(width) * height * 3 / 1024;
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        long filled = -1, after = -1;
        std::thread load([&] {
            RawImage block;
            ASSERT_TRUE(block.allocate(width, height, 3, 8, nullptr, nullptr, 0.0f, 0.0f));
            std::memset(block.row8(0), 7, std::size_t(block.bytesPerRow()) * height);
            filled = tarvel_test::statusKib("RssAnon");
            block.clear();
            after = tarvel_test::statusKib("RssAnon");
        });
        load.join();
        if (filled < 0)
            GTEST_SKIP() << "the system does not report the anonymous resident memory";
        EXPECT_GE(filled - after, blockKib * 9 / 10)
            << "filled " << filled << " KiB, after " << after << " KiB";
    }
#endif
}
