// A decoded image's pixel buffer is a fresh block of memory: its first touch
// costs the system a page fault per page it maps in. A large block is backed
// by the system's large pages where the system has them free, so a load of a
// large photograph takes a few hundred faults instead of one per small page;
// where it would first have to reclaim or compact memory for them, or where
// it hands its free large pages back to the machine it runs on, the block
// asks for none.
// A freed large block is kept a short while for the next buffer of its size,
// which then takes no fresh memory at all; and the block still goes back to
// the system when nothing takes it.

#include "ImageFixtures.h"

#include "../common/ProcessMemory.h"

#include "imagefiles/Image.h"
#include "imagefiles/RawImage.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <malloc.h>
#include <sys/mman.h>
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

// Why large pages cannot back a block of bytes here; empty when they can.
std::string largePagesMissing(std::uint64_t bytes)
{
#if defined(__SANITIZE_ADDRESS__)
    (void)bytes;
    return "the address sanitizer maps a shadow of every block in small pages";
#elif !defined(__linux__)
    (void)bytes;
    return "large pages are asked of Linux only";
#else
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    if (!std::getline(enabled, modes))
        return "the system has no transparent large pages";
    if (modes.find("[never]") != std::string::npos)
        return "the system's transparent large pages are switched off";
    std::ifstream size("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
    std::uint64_t largePage = 0;
    if (!(size >> largePage) || largePage != 2 * 1024 * 1024)
        return "the system's large pages are not of 2 MiB";
    std::ifstream buddyinfo("/proc/buddyinfo");
    const std::string text((std::istreambuf_iterator<char>(buddyinfo)),
                           std::istreambuf_iterator<char>());
    if (!RawImage::asksForLargePages(bytes, largePage, RawImage::freeBlocksOfOrder(text, 9)))
        return "the system has too few large pages free now";
    if (RawImage::freeLargePagesGoBack(largePage, RawImage::pageReportingOrder()))
        return "the system hands its free large pages back to the machine it runs on";
    return std::string();
#endif
}

// Sets how long freed large blocks are kept while it lives (giving back the
// block kept now), and the hold in force before as it goes.
class SpareHold
{
public:
    explicit SpareHold(int milliseconds) : m_before(RawImage::spareBlockHold())
    {
        RawImage::setSpareBlockHold(milliseconds);
    }
    ~SpareHold() { RawImage::setSpareBlockHold(m_before); }
    SpareHold(const SpareHold &) = delete;
    SpareHold &operator=(const SpareHold &) = delete;

private:
    int m_before;
};

// Long enough for any test here to run its steps before it ends.
constexpr int holdLong = 600000;

// Waits until no block is kept; false when none went within a minute (a
// bound against a hang only).
bool spareGoes()
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (RawImage::spareBlockBytes() != 0) {
        if (std::chrono::steady_clock::now() > until)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A 4000 x 3000 JPEG whose samples follow the seed, written to path.
bool writeLargeJpeg(const QString &path, int seed)
{
    fixtures::JpegSpec spec;
    spec.width = 4000;
    spec.height = 3000;
    spec.sample = [seed](int x, int y, int component) {
        return static_cast<unsigned char>((x * (3 + seed) + y * (5 + component) + 40 * seed) & 0xff);
    };
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(fixtures::encodeJpeg(spec)) > 0;
}

QByteArray pixelsOf(const Image &image)
{
    return QByteArray(reinterpret_cast<const char *>(image.pixels.row8(0)),
                      int(image.pixels.bytesPerRow() * image.pixels.height()));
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
    constexpr int width = 4000;
    constexpr int height = 3000;
    const std::string missing = largePagesMissing(std::uint64_t(width) * height * 3);
    if (!missing.empty())
        GTEST_SKIP() << missing;
    // Every block here is fresh.
    const SpareHold none(0);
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
        // The block reads what the system has free when it is made: asked
        // just before and just after, so that other processes taking memory
        // meanwhile (writing the picture above, tests beside this one) skip
        // the case instead of failing it.
        const std::uint64_t blockBytes = std::uint64_t(width) * height * 3;
        if (!largePagesMissing(blockBytes).empty())
            GTEST_SKIP() << largePagesMissing(blockBytes);
        bool made = false;
        std::uint64_t bytes = 0;
        const long faults = faultsOf([&] { made = c.make(path, bytes); });
        ASSERT_TRUE(made);
        if (!largePagesMissing(blockBytes).empty())
            GTEST_SKIP() << largePagesMissing(blockBytes);
        ASSERT_EQ(bytes, std::uint64_t(width) * height * 3);
        const long smallPages = long(bytes / std::uint64_t(pageBytes));
        EXPECT_LT(faults, smallPages / 8) << smallPages << " small pages";
    }
}

// A block asks for large pages only while the system states them free for
// it twice over besides the reserve: one that would make the system
// reclaim or compact memory first is filled with small pages instead.
TEST(PixelBlockFaults, LargePagesAreAskedForOnlyWhileTheSystemHasThemFree)
{
    constexpr std::uint64_t mib = 1024 * 1024;
    constexpr std::uint64_t page = 2 * mib;
    constexpr std::uint64_t reserve = RawImage::largePageReserveBytes / page;
    struct Case
    {
        const char *name;
        std::uint64_t bytes;
        std::uint64_t largePage;
        std::uint64_t free;
        bool asks;
    };
    const Case cases[] = {
        {"36 MB, free pages for it twice over and the reserve", 36 * mib, page, 2 * 18 + reserve, true},
        {"36 MB, one page short", 36 * mib, page, 2 * 18 + reserve - 1, false},
        {"36 MB, none free", 36 * mib, page, 0, false},
        {"36 MB, just enough for itself", 36 * mib, page, 18, false},
        // What a busy machine with most of its memory in use has free.
        {"72 MB, 90 free", 72 * mib, page, 90, true},
        {"72 MB, 60 free", 72 * mib, page, 60, false},
        {"below a large block", RawImage::largeBlockBytes - 1, page, 1u << 20, false},
        {"less than two large pages", 4 * mib, 4 * mib, 1u << 20, false},
        {"no large pages", 36 * mib, 0, 1u << 20, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RawImage::asksForLargePages(c.bytes, c.largePage, c.free), c.asks);
    }
}

// A system that hands its free blocks from some order on back to the
// machine it runs on (a virtual machine reporting its free pages) hands back
// the large pages of that order or above: a block asks for none there.
TEST(PixelBlockFaults, FreeLargePagesHandedBackAreNotAskedFor)
{
    constexpr std::uint64_t page = 2 * 1024 * 1024;
    struct Case
    {
        const char *name;
        std::uint64_t largePage;
        std::string order;
        bool goBack;
    };
    const Case cases[] = {
        {"the large pages' order", page, "9\n", true},
        {"below it", page, "5", true},
        {"above it", page, "10\n", false},
        {"of 4 MB pages", 2 * page, "10", true},
        {"no reporting device", page, "4294967295\n", false},
        {"nothing stated", page, "", false},
        {"blanks around", page, " 9 \n", true},
        {"a word", page, "nine", false},
        {"a negative order", page, "-1", false},
        {"no large pages", 0, "9", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RawImage::freeLargePagesGoBack(c.largePage, c.order), c.goBack);
    }
}

// Where the system hands its free large pages back, a 36 MB buffer is
// filled in small pages: a fault (or a page mapped in) for each of them.
TEST(PixelBlockFaults, ABufferTakesSmallPagesWhereFreeLargePagesGoBack)
{
#if defined(__SANITIZE_ADDRESS__) || !defined(__linux__)
    GTEST_SKIP() << "large pages are asked of Linux only, without the address sanitizer";
#else
    std::ifstream size("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
    std::uint64_t largePage = 0;
    if (!(size >> largePage) || !RawImage::freeLargePagesGoBack(largePage, RawImage::pageReportingOrder()))
        GTEST_SKIP() << "the system keeps its free large pages";
    std::ifstream enabled("/sys/kernel/mm/transparent_hugepage/enabled");
    std::string modes;
    if (std::getline(enabled, modes) && modes.find("[always]") != std::string::npos)
        GTEST_SKIP() << "the system backs every block with large pages of its own accord";
    const SpareHold none(0);
    constexpr std::uint32_t width = 4000;
    constexpr std::uint32_t height = 3000;
    const long pageBytes = sysconf(_SC_PAGESIZE);
    ASSERT_GT(pageBytes, 0);
    const long smallPages = long(std::uint64_t(width) * height * 3 / std::uint64_t(pageBytes));
    bool made = false;
    const long faults = faultsOf([&] {
        RawImage block;
        made = block.allocate(width, height, 3, 8, nullptr, nullptr, 0.0f, 0.0f);
        if (made)
            std::memset(block.row8(0), 7, std::size_t(block.bytesPerRow()) * height);
    });
    ASSERT_TRUE(made);
    EXPECT_GE(faults, smallPages * 9 / 10) << smallPages << " small pages";
#endif
}

// Mapping rows in before a reader writes them makes the pages wholly within
// those rows resident and leaves the rest of a fresh block alone (but for the
// large page that holds the rows' ends where the block has them); rows
// beyond the last are left out, and the samples stay as they were.
TEST(PixelBlockFaults, RowsAreMappedInBeforeTheyAreWritten)
{
#if !defined(__linux__)
    GTEST_SKIP() << "pages are mapped in ahead on Linux only";
#else
    constexpr std::uint32_t width = 6000;
    constexpr std::uint32_t height = 2000;
    constexpr std::uint64_t rowBytes = std::uint64_t(width) * 3;
    // Beyond a large page's reach from the rows asked for.
    constexpr std::uint64_t reach = 4 * 1024 * 1024;
    struct Case
    {
        const char *name;
        std::uint32_t first;
        std::uint32_t count;
        // The rows that must be resident afterwards.
        std::uint32_t residentFirst;
        std::uint32_t residentEnd;
    };
    const Case cases[] = {
        {"a band in the middle", 700, 200, 700, 900},
        {"a band past the last row", 1900, 500, 1900, 2000},
        {"from beyond the last row", 2000, 10, 0, 0},
        {"no rows", 700, 0, 0, 0},
    };
    const long pageBytes = sysconf(_SC_PAGESIZE);
    ASSERT_GT(pageBytes, 0);
    const std::uintptr_t page = std::uintptr_t(pageBytes);
    // Every block here is fresh.
    const SpareHold none(0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The C library may hand out a block from free memory of its heap
        // that earlier work left in memory (loads of large images before
        // this test raise the size it keeps): given back first, any block
        // starts out of memory.
        malloc_trim(0);
        RawImage block;
        ASSERT_TRUE(block.allocate(width, height, 3, 8, nullptr, nullptr, 0.0f, 0.0f));
        const std::uint64_t bytes = rowBytes * height;
        // The residence of the pages wholly within the block.
        const std::uintptr_t begin = (std::uintptr_t(block.row8(0)) + page - 1) & ~(page - 1);
        const std::uintptr_t end = (std::uintptr_t(block.row8(0)) + bytes) & ~(page - 1);
        std::vector<unsigned char> states((end - begin) / page);
        const auto resident = [&] {
            std::vector<bool> pages(states.size());
            if (mincore(reinterpret_cast<void *>(begin), end - begin, states.data()) == 0)
                for (std::size_t i = 0; i < states.size(); ++i)
                    pages[i] = (states[i] & 1) != 0;
            return pages;
        };
        // Where page i starts, as an offset into the block.
        const auto offsetOf = [&](std::size_t i) {
            return std::uint64_t(begin + i * page - std::uintptr_t(block.row8(0)));
        };
        // A sample written before: its page is resident, its value stays.
        const std::uint64_t sample = rowBytes * 1200;
        block.setSample8(0, 1200, 0, 77);
        const std::uint64_t from = rowBytes * c.residentFirst;
        const std::uint64_t to = rowBytes * c.residentEnd;
        const std::vector<bool> before = resident();
        for (std::size_t i = 0; i < before.size(); ++i)
            ASSERT_FALSE(before[i] && offsetOf(i) >= from && offsetOf(i) + page <= to)
                << "the block is not fresh";
        block.mapRowsIn(c.first, c.count);
        EXPECT_EQ(block.sample8(0, 1200, 0), 77);
        EXPECT_EQ(block.sample8(1, 1200, 0), 0);
        const std::vector<bool> after = resident();
        // The kernel's background collapsing may make a whole large page of
        // any that held a resident page before resident at any moment: such
        // pages say nothing of what mapRowsIn did.
        const auto largePageOf = [&](std::size_t i) { return (begin + i * page) / (reach / 2); };
        std::set<std::uintptr_t> collapsible;
        for (std::size_t i = 0; i < before.size(); ++i)
            if (before[i])
                collapsible.insert(largePageOf(i));
        std::size_t missing = 0, ahead = 0;
        for (std::size_t i = 0; i < after.size(); ++i) {
            const std::uint64_t at = offsetOf(i);
            if (at >= from && at + page <= to)
                missing += after[i] ? 0 : 1;
            else if ((from >= to || at + page + reach <= from || at >= to + reach) &&
                     (at + page + reach <= sample || at >= sample + reach) &&
                     !collapsible.count(largePageOf(i)))
                ahead += after[i] && !before[i] ? 1 : 0;
        }
        EXPECT_EQ(missing, 0u);
        EXPECT_EQ(ahead, 0u);
    }
    // A buffer without samples has no rows to map in.
    RawImage empty;
    empty.mapRowsIn(0, 10);
#endif
}

// The free large pages are read from the system's statement of its free
// blocks by order and zone: a larger block holds two of the next order
// below; a text of another form states none.
TEST(PixelBlockFaults, FreeBlocksAreReadFromTheSystemsStatement)
{
    const std::string machine =
        "Node 0, zone      DMA      0      0      0      0      0      0      0      0      1      1      3 \n"
        "Node 0, zone    DMA32   1158    610    420    408    224     76    165    209    177    142    420 \n"
        "Node 0, zone   Normal  73551  66495  36235   9208    121     67     24      7      4      0      0 \n";
    struct Case
    {
        const char *name;
        std::string text;
        int order;
        std::uint64_t blocks;
    };
    const Case cases[] = {
        {"order 9 over three zones", machine, 9, (1 + 3 * 2) + (142 + 420 * 2) + 0},
        {"order 10", machine, 10, 3 + 420},
        {"order 8", machine, 8, (1 + 2 + 12) + (177 + 142 * 2 + 420 * 4) + 4},
        {"order 0 counts every page",
         "Node 0, zone   Normal      5      1      0 \n", 0, 5 + 2},
        {"no zone", "Node 0, DMA 1 2 3\n", 0, 0},
        {"empty", "", 9, 0},
        {"words instead of counts", "Node 0, zone Normal a b c\n", 0, 0},
        {"a count past any memory", "Node 0, zone Normal 99999999999999999999999\n", 0, 0},
        {"an order past the counts", machine, 12, 0},
        {"a negative order", machine, -1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RawImage::freeBlocksOfOrder(c.text, c.order), c.blocks);
    }
}

// A freed image's block is taken by the next buffer of its size: the
// next load of a 12-megapixel photograph (the same or another one) takes
// no fresh memory, some tens of faults where a fresh block of its size takes
// 8,790 small pages (or, backed by large pages, some hundreds of faults),
// and its pixels are those of a load into fresh memory.
TEST(PixelBlockFaults, AFreedBufferIsTakenByTheNextOfItsSize)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("first.jpg"));
    const QString second = dir.filePath(QStringLiteral("second.jpg"));
    ASSERT_TRUE(writeLargeJpeg(first, 1));
    ASSERT_TRUE(writeLargeJpeg(second, 2));
    const QString *const nextOnes[] = {&first, &second};
    const long pageBytes = sysconf(_SC_PAGESIZE);
    ASSERT_GT(pageBytes, 0);
    const long smallPages = long(std::uint64_t(4000) * 3000 * 3 / std::uint64_t(pageBytes));
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer's quarantine gives the decoder's own working memory fresh
    // pages on every load, and each has a shadow to map in.
    const long faultBound = smallPages / 4;
#else
    const long faultBound = smallPages / 32;
#endif
    for (const QString *next : nextOnes) {
        SCOPED_TRACE(next->toStdString());
        QByteArray expected;
        {
            const SpareHold none(0);
            Image fresh;
            ASSERT_EQ(fresh.load(*next), Image::loadDone);
            expected = pixelsOf(fresh);
        }
        const SpareHold hold(holdLong);
        {
            Image before;
            ASSERT_EQ(before.load(first), Image::loadDone);
        }
        EXPECT_EQ(RawImage::spareBlockBytes(), std::uint64_t(4000) * 3000 * 3);
        const long reuses = RawImage::spareBlockReuses();
        Image image;
        int result = Image::loadFailed;
        const long faults = faultsOf([&] { result = image.load(*next); });
        ASSERT_EQ(result, Image::loadDone);
        EXPECT_EQ(RawImage::spareBlockReuses() - reuses, 1);
        EXPECT_EQ(RawImage::spareBlockBytes(), 0u);
        EXPECT_LT(faults, faultBound) << smallPages << " small pages";
        EXPECT_TRUE(pixelsOf(image) == expected);
    }
}

// A kept block is handed out as a fresh one is, all zero; a buffer of
// another size, or a small one, does not take it; a block beyond the
// largest kept is not kept.
TEST(PixelBlockFaults, AKeptBlockIsHandedOutZeroedAndOnlyForItsSize)
{
    const SpareHold hold(holdLong);
    constexpr std::uint32_t width = 2000;
    constexpr std::uint32_t height = 1000;
    const std::size_t bytes = std::size_t(width) * height * 3;
    {
        RawImage used;
        ASSERT_TRUE(used.allocate(width, height, 3, 8, nullptr, nullptr, 0.0f, 0.0f));
        std::memset(used.row8(0), 7, bytes);
    }
    ASSERT_EQ(RawImage::spareBlockBytes(), bytes);
    {
        // Small buffers come from the heap and leave the kept block alone.
        RawImage small;
        ASSERT_TRUE(small.allocate(100, 100, 3, 8, nullptr, nullptr, 0.0f, 0.0f));
    }
    EXPECT_EQ(RawImage::spareBlockBytes(), bytes);
    const long reuses = RawImage::spareBlockReuses();
    RawImage again;
    ASSERT_TRUE(again.allocate(width, height, 3, 8, nullptr, nullptr, 0.0f, 0.0f));
    EXPECT_EQ(RawImage::spareBlockReuses() - reuses, 1);
    const std::uint8_t *p = again.row8(0);
    std::size_t nonZero = 0;
    for (std::size_t i = 0; i < bytes; ++i)
        nonZero += p[i] != 0 ? 1 : 0;
    EXPECT_EQ(nonZero, 0u);
    again.clear();
    ASSERT_EQ(RawImage::spareBlockBytes(), bytes);
    // Another large size: the kept block goes, the new buffer is fresh.
    RawImage other;
    ASSERT_TRUE(other.allocate(width, height + 1, 3, 8, nullptr, nullptr, 0.0f, 0.0f));
    EXPECT_EQ(RawImage::spareBlockReuses() - reuses, 1);
    EXPECT_EQ(RawImage::spareBlockBytes(), 0u);
    other.clear();
    EXPECT_EQ(RawImage::spareBlockBytes(), std::uint64_t(width) * (height + 1) * 3);
    // A block beyond the largest kept goes back at once (never touched, it
    // takes no memory here).
    RawImage huge;
    const std::uint32_t hugeHeight = std::uint32_t(RawImage::spareBlockMaxBytes / (width * 3) + 1);
    ASSERT_TRUE(huge.allocate(width, hugeHeight, 3, 8, nullptr, nullptr, 0.0f, 0.0f));
    EXPECT_EQ(RawImage::spareBlockBytes(), 0u);
    huge.clear();
    EXPECT_EQ(RawImage::spareBlockBytes(), 0u);
}

struct GiveBackCase
{
    const char *name;
    int hold;
    // What follows the freeing of the filled block; true when it is done.
    std::function<bool()> then;
};

// The block of an image goes back to the system when nothing takes it: the
// process's anonymous resident memory falls by the block's size again,
// whether it was kept for the hold time, went for a buffer of another size,
// went as the hold was set, or was not kept at all.
TEST(PixelBlockFaults, AFreedBufferGoesBackToTheSystem)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the address sanitizer keeps freed blocks in its quarantine";
#else
    constexpr std::uint32_t width = 4000;
    constexpr std::uint32_t height = 3000;
    constexpr long blockKib = long(width) * height * 3 / 1024;
    const GiveBackCase cases[] = {
        {"none kept", 0, [] { return true; }},
        {"kept for a short while", 200, [] { return spareGoes(); }},
        {"a buffer of another size made", holdLong,
         [] {
             // Made, never touched: it takes no resident memory itself.
             RawImage other;
             return other.allocate(width, height / 2, 3, 8, nullptr, nullptr, 0.0f, 0.0f) &&
                    RawImage::spareBlockBytes() == 0;
         }},
        {"the hold set", holdLong,
         [] {
             RawImage::setSpareBlockHold(holdLong);
             return RawImage::spareBlockBytes() == 0;
         }},
    };
    for (const GiveBackCase &c : cases) {
        SCOPED_TRACE(c.name);
        const SpareHold hold(c.hold);
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(round);
            long filled = -1, after = -1;
            bool done = false;
            std::thread load([&] {
                RawImage block;
                ASSERT_TRUE(block.allocate(width, height, 3, 8, nullptr, nullptr, 0.0f, 0.0f));
                std::memset(block.row8(0), 7, std::size_t(block.bytesPerRow()) * height);
                filled = tarvel_test::statusKib("RssAnon");
                block.clear();
                done = c.then();
                // A block given back by the thread that watches the kept one
                // leaves the process as that thread unmaps it, a moment after
                // it is no longer kept: a minute is a bound against a hang only.
                const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
                do {
                    after = tarvel_test::statusKib("RssAnon");
                    if (filled - after >= blockKib * 9 / 10)
                        break;
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                } while (std::chrono::steady_clock::now() < until);
            });
            load.join();
            if (filled < 0)
                GTEST_SKIP() << "the system does not report the anonymous resident memory";
            EXPECT_TRUE(done);
            EXPECT_GE(filled - after, blockKib * 9 / 10)
                << "filled " << filled << " KiB, after " << after << " KiB";
        }
    }
#endif
}
