// Profile files read once while they are unchanged: what counts as a change,
// what the cache refuses, its bounds, and that profiles made from shared
// bytes stay each caller's own.
#include "engine/kVR_ColorMatchCache.h"
#include "engine/kVR_ColorMonitorProfile.h"
#include "engine/kVR_ColorProfile.h"
#include "engine/kVR_ColorProfileCache.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileFile.h"
#include "engine/kVR_ColorSharedProfiles.h"
#include "engine/kVR_ColorSignatures.h"

#include "ScopedEnvironment.h"
#include "test_ColorProfileFixtures.h"

#include "common/StuckWriter.h"
#include "common/Watchdog.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Profile = std::unique_ptr<kVR_ColorProfileIF>;

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Sets the modification time secondsAgo seconds back: a file that has
// settled, as a user's profiles have.
bool age(const QString &path, int secondsAgo)
{
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

bool writeSettled(const QString &path, const QByteArray &bytes, int secondsAgo = 60)
{
    return writeFile(path, bytes) && age(path, secondsAgo);
}

// An RGB profile whose description is the given text (same length, same
// size for texts of one length).
QByteArray describedProfile(const char *text)
{
    return profilefixtures::rgbWithRawTag(kVR_Color_tagDescription,
                                          profilefixtures::textDescriptionTag(text));
}

// Files read from the disk while the function runs.
template <typename F>
std::size_t readsDuring(F f)
{
    const std::size_t before = kVR_Color_profileFilesRead();
    f();
    return kVR_Color_profileFilesRead() - before;
}

class ColorProfileCache : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        kVR_Color_clearProfileCache();
    }
    void TearDown() override { kVR_Color_clearProfileCache(); }

    QByteArray read(const QString &path)
    {
        QByteArray bytes;
        EXPECT_TRUE(kVR_Color_readCachedProfileFile(path, bytes)) << path.toStdString();
        return bytes;
    }

    QTemporaryDir dir;
};

} // namespace

// A profile opened, copied, asked for its bytes and opened again from an
// unchanged file reads the file once.
TEST_F(ColorProfileCache, UnchangedFileIsReadOnce)
{
    const QString path = dir.filePath("rgb.icc");
    const QByteArray bytes = describedProfile("Cached RGB");
    ASSERT_TRUE(writeSettled(path, bytes));

    Profile first;
    EXPECT_EQ(readsDuring([&] { first.reset(kVR_Color_profileFromFile(path)); }), 1u);
    ASSERT_TRUE(first);
    EXPECT_EQ(readsDuring([&] {
                  Profile again(kVR_Color_profileFromFile(path));
                  Profile copy(kVR_Color_copyProfile(first.get()));
                  ASSERT_TRUE(again && copy);
                  EXPECT_EQ(again->description(), QString("Cached RGB"));
                  EXPECT_EQ(copy->description(), QString("Cached RGB"));
                  EXPECT_EQ(first->data(), bytes);
                  EXPECT_EQ(read(path), bytes);
              }),
              0u);
    EXPECT_EQ(first->filePath(), path);
}

// Whatever the file system reports as a change makes the next open read the
// file again, and the new bytes are what it gets.
TEST_F(ColorProfileCache, ChangedFileIsReadAgain)
{
    const QByteArray original = describedProfile("Version A");
    const QByteArray sameSize = describedProfile("Version B");
    const QByteArray longer = describedProfile("Version C, longer");
    ASSERT_EQ(original.size(), sameSize.size());
    ASSERT_NE(original.size(), longer.size());

    struct Case
    {
        const char *name;
        std::function<bool(const QString &)> change;
        QByteArray expected; // null: the read fails
    };
    const Case cases[] = {
        {"rewritten in place, same size, new modification time",
         [&](const QString &p) { return writeSettled(p, sameSize, 30); }, sameSize},
        {"touched only", [&](const QString &p) { return age(p, 30); }, original},
        {"replaced through a renamed temporary",
         [&](const QString &p) {
             QSaveFile f(p);
             return f.open(QIODevice::WriteOnly) && f.write(sameSize) == sameSize.size() &&
                    f.commit() && age(p, 60);
         },
         sameSize},
        {"grown",
         [&](const QString &p) { return writeSettled(p, longer, 60); }, longer},
        {"removed", [&](const QString &p) { return QFile::remove(p); }, QByteArray()},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString("changed%1.icc").arg(n++));
        ASSERT_TRUE(writeSettled(path, original, 60));
        EXPECT_EQ(readsDuring([&] { EXPECT_EQ(read(path), original); }), 1u);
        EXPECT_EQ(readsDuring([&] { EXPECT_EQ(read(path), original); }), 0u);
        ASSERT_TRUE(c.change(path));
        QByteArray bytes;
        bool ok = false;
        EXPECT_EQ(readsDuring([&] { ok = kVR_Color_readCachedProfileFile(path, bytes); }), 1u);
        if (c.expected.isNull()) {
            EXPECT_FALSE(ok);
            EXPECT_TRUE(bytes.isEmpty());
            continue;
        }
        EXPECT_TRUE(ok);
        EXPECT_EQ(bytes, c.expected);
        Profile p(kVR_Color_profileFromFile(path));
        ASSERT_TRUE(p);
        EXPECT_EQ(p->description(), QString::fromLatin1(c.expected == original ? "Version A"
                                                        : c.expected == sameSize ? "Version B"
                                                                                 : "Version C, longer"));
    }
}

// A file written a moment ago may be written again within the same tick of a
// coarse file-system clock: it is read every time until it has settled.
TEST_F(ColorProfileCache, RecentlyWrittenFileIsReadUntilItSettles)
{
    const QString path = dir.filePath("fresh.icc");
    const QByteArray bytes = describedProfile("Fresh");
    ASSERT_TRUE(writeFile(path, bytes));
    EXPECT_EQ(readsDuring([&] { read(path); }), 1u);
    EXPECT_EQ(readsDuring([&] { read(path); }), 1u);
    ASSERT_TRUE(age(path, 10));
    EXPECT_EQ(readsDuring([&] { read(path); }), 1u);
    EXPECT_EQ(readsDuring([&] { EXPECT_EQ(read(path), bytes); }), 0u);
}

// Two paths that lead to one file share what was read.
TEST_F(ColorProfileCache, PathsOfOneFileShareTheRead)
{
    const QString path = dir.filePath("target.icc");
    ASSERT_TRUE(writeSettled(path, describedProfile("Target")));
    ASSERT_TRUE(QFile::link(path, dir.filePath("link.icc")));
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    EXPECT_EQ(readsDuring([&] { read(path); }), 1u);
    EXPECT_EQ(readsDuring([&] {
                  read(dir.filePath("link.icc"));
                  read(dir.path() + "/sub/../target.icc");
              }),
              0u);
}

// What the direct read refuses, the cached read refuses the same way.
TEST_F(ColorProfileCache, RefusesWhatTheDirectReadRefuses)
{
    const QString fifo = dir.filePath("pipe.icc");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString huge = dir.filePath("huge.icc");
    {
        QFile f(huge);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_TRUE(f.resize(kVR_Color_maxProfileFileSize + 1)); // sparse
    }
    ASSERT_TRUE(age(huge, 60));
    const QString empty = dir.filePath("empty.icc");
    ASSERT_TRUE(writeSettled(empty, QByteArray()));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.icc"));

    const struct
    {
        const char *name;
        QString path;
        bool ok;
    } cases[] = {
        {"empty path", QString(), false},
        {"missing file", dir.filePath("missing.icc"), false},
        {"folder", dir.filePath("folder.icc"), false},
        {"named pipe", fifo, false},
        {"above the size limit", huge, false},
        {"empty file", empty, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 2; ++round) {
            QByteArray direct("x"), cached("x");
            EXPECT_EQ(kVR_Color_readProfileFile(c.path, direct), c.ok);
            EXPECT_EQ(kVR_Color_readCachedProfileFile(c.path, cached), c.ok);
            EXPECT_TRUE(cached.isEmpty());
            EXPECT_EQ(cached, direct);
        }
    }
}

// The cache keeps a bounded number of files; the least recently used one is
// the first to go.
TEST_F(ColorProfileCache, HoldsABoundedNumberOfFiles)
{
    const QByteArray bytes = describedProfile("Many");
    QStringList paths;
    for (std::size_t i = 0; i <= kVR_Color_profileCacheEntries; ++i) {
        paths << dir.filePath(QString("p%1.icc").arg(i));
        ASSERT_TRUE(writeSettled(paths.last(), bytes));
    }
    EXPECT_EQ(readsDuring([&] {
                  for (const QString &p : paths)
                      read(p);
              }),
              std::size_t(paths.size()));
    // The newest are kept, the first fell out.
    EXPECT_EQ(readsDuring([&] { read(paths.last()); }), 0u);
    EXPECT_EQ(readsDuring([&] { read(paths.at(1)); }), 0u);
    EXPECT_EQ(readsDuring([&] { read(paths.first()); }), 1u);
}

// A caller that changes its profile changes only its own: the next profile
// from the same file, and copies, have the file's values.
TEST_F(ColorProfileCache, ProfilesFromSharedBytesAreTheCallersOwn)
{
    const QString path = dir.filePath("white.icc");
    const QByteArray bytes = profilefixtures::rgbProfile(2.1);
    ASSERT_TRUE(writeSettled(path, bytes));
    Profile changed(kVR_Color_profileFromFile(path));
    ASSERT_TRUE(changed);
    double fileWhite[3];
    ASSERT_TRUE(changed->xyzTag(kVR_Color_tagMediaWhite, fileWhite, nullptr));
    const double other[3] = {0.5, 0.25, 0.125};
    ASSERT_TRUE(changed->setXyzTag(kVR_Color_tagMediaWhite, other, nullptr));

    EXPECT_EQ(readsDuring([&] {
                  Profile fresh(kVR_Color_profileFromFile(path));
                  Profile copy(kVR_Color_copyProfile(changed.get()));
                  for (const kVR_ColorProfileIF *p : {fresh.get(), copy.get()}) {
                      ASSERT_TRUE(p);
                      double white[3];
                      ASSERT_TRUE(p->xyzTag(kVR_Color_tagMediaWhite, white, nullptr));
                      for (int i = 0; i < 3; ++i)
                          EXPECT_DOUBLE_EQ(white[i], fileWhite[i]);
                  }
                  EXPECT_EQ(read(path), bytes);
              }),
              0u);
    double white[3];
    ASSERT_TRUE(changed->xyzTag(kVR_Color_tagMediaWhite, white, nullptr));
    EXPECT_NEAR(white[0], 0.5, 1e-4);
}

// The digest of bytes the cache handed out is the SHA-256 of the bytes, as
// for any other bytes; a changed file has a new one.
TEST_F(ColorProfileCache, DigestOfTheBytes)
{
    const QString path = dir.filePath("digest.icc");
    const QByteArray a = describedProfile("Digest A");
    const QByteArray b = describedProfile("Digest B");
    ASSERT_TRUE(writeSettled(path, a));
    const auto sha = [](const QByteArray &x) {
        return QCryptographicHash::hash(x, QCryptographicHash::Sha256);
    };
    for (int round = 0; round < 2; ++round)
        EXPECT_EQ(kVR_Color_profileBytesDigest(read(path)), sha(a));
    EXPECT_EQ(kVR_Color_profileBytesDigest(b), sha(b));
    EXPECT_EQ(kVR_Color_profileBytesDigest(QByteArray()), sha(QByteArray()));
    ASSERT_TRUE(writeSettled(path, b, 30));
    EXPECT_EQ(kVR_Color_profileBytesDigest(read(path)), sha(b));
}

// The colour-match cache knows profiles from unchanged files without reading
// them: asking for a match it holds reads nothing.
TEST_F(ColorProfileCache, SharedMatchOfUnchangedFilesReadsNothing)
{
    const QString rgb = dir.filePath("rgb.icc");
    const QString lab = dir.filePath("lab.icc");
    ASSERT_TRUE(writeSettled(rgb, profilefixtures::rgbProfile(2.1)));
    ASSERT_TRUE(writeSettled(lab, profilefixtures::labProfile(2)));
    kVR_Color_clearSharedMatches();
    Profile source(kVR_Color_profileFromFile(rgb));
    Profile destination(kVR_Color_profileFromFile(lab));
    ASSERT_TRUE(source && destination);
    kVR_ColorMatchRequest request;
    request.source = source.get();
    request.destination = destination.get();
    request.intent = 1;
    const auto first = kVR_Color_sharedMatch(request);
    ASSERT_TRUE(first);
    std::shared_ptr<const kVR_ColorMatch> second;
    EXPECT_EQ(readsDuring([&] { second = kVR_Color_sharedMatch(request); }), 0u);
    EXPECT_EQ(second, first);
    kVR_Color_clearSharedMatches();
}

// Threads opening the same files at once all get whole, equal profiles.
TEST_F(ColorProfileCache, ThreadsShareTheFiles)
{
    const char *names[] = {"Thread A", "Thread B", "Thread C"};
    QStringList paths;
    for (const char *name : names) {
        paths << dir.filePath(QString::fromLatin1(name) + ".icc");
        ASSERT_TRUE(writeSettled(paths.last(), describedProfile(name)));
    }
    std::atomic<int> wrong{0};
    const std::size_t before = kVR_Color_profileFilesRead();
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 100; ++round)
                for (int i = 0; i < paths.size(); ++i) {
                    Profile p(kVR_Color_profileFromFile(paths.at(i)));
                    if (!p || p->description() != QString::fromLatin1(names[i]))
                        ++wrong;
                }
        });
    for (std::thread &t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    // Each file is read at most once per thread (threads that miss at the
    // same moment each read it).
    EXPECT_LE(kVR_Color_profileFilesRead() - before, std::size_t(6 * paths.size()));
}

// A file rewritten in place (same size) while threads read it: every read
// that succeeds gives one whole version of the file, never parts of two.
// Each version is its number in every byte; the writer rewrites the file
// after every few reads, so reads overlap rewrites and others do not.
TEST_F(ColorProfileCache, ReadsDuringRewritesGiveOneWholeVersion)
{
    const QString path = dir.filePath("rewritten.icc");
    constexpr int size = 64 * 1024; // many pages, written and read in pieces
    ASSERT_TRUE(writeFile(path, QByteArray(size, char(1))));
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
    ASSERT_GE(fd, 0);

    constexpr int readers = 8;
    constexpr int readsEach = 80;
    std::atomic<int> readsDone{0};
    std::atomic<bool> finished{false};
    std::atomic<int> rewrites{0};
    std::atomic<bool> writeFailed{false};
    std::thread writer([&] {
        int version = 1;
        while (!finished.load()) {
            version = version % 250 + 1;
            const std::vector<char> bytes(size, char(version));
            if (::pwrite(fd, bytes.data(), bytes.size(), 0) != size)
                writeFailed = true;
            ++rewrites;
            // The next rewrite after a few more reads.
            const int next = readsDone.load() + readers;
            while (!finished.load() && readsDone.load() < next)
                std::this_thread::yield();
        }
    });
    std::atomic<int> whole{0}, failed{0}, mixed{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < readers; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < readsEach; ++i) {
                QByteArray bytes;
                if (!kVR_Color_readCachedProfileFile(path, bytes))
                    ++failed;
                else if (bytes.size() == size && bytes.count(bytes.at(0)) == size)
                    ++whole;
                else
                    ++mixed;
                ++readsDone;
            }
        });
    for (std::thread &t : threads)
        t.join();
    finished = true;
    writer.join();
    ::close(fd);

    EXPECT_FALSE(writeFailed.load());
    EXPECT_EQ(mixed.load(), 0) << whole.load() << " whole, " << failed.load() << " failed, "
                               << rewrites.load() << " rewrites";
    EXPECT_GT(whole.load(), 0);
    EXPECT_GT(rewrites.load(), 10);
}
namespace {

// A writer that rewrites a profile in place in two writes, each half of the
// file, driven by the steps of the reads (kVR_Color_setProfileReadHook):
// every step of a read is a moment at which the writer may act. It rests
// a given number of steps between its two writes and after a version, so
// that reads meet the file half rewritten at every step of theirs. It is a
// writer whose two writes come less than 80 ms apart: when a read is about
// to wait for the file to rest, or 80 ms have passed since its first write,
// it makes its second write at once. (One that rests longer inside a
// version cannot be told from a finished writer; see the header.)
struct DrivenWriter
{
    int fd = -1;
    QByteArray versions[2];
    int split = 0;
    int restBetween = 0; // steps between the two writes of a version
    int restAfter = 0;   // steps after a version
    int onDisk = 0;      // the version wholly on the disk
    bool halfWritten = false;
    int rest = 0;
    std::chrono::steady_clock::time_point firstWrite;
    int steps = 0, stepsHalfWritten = 0, versionsWritten = 0;
    bool failed = false;

    void write(int from, int to)
    {
        const QByteArray &v = versions[1 - onDisk];
        if (::pwrite(fd, v.constData() + from, std::size_t(to - from), from) != to - from)
            failed = true;
    }
    void step(kVR_ColorProfileReadStep s)
    {
        ++steps;
        if (halfWritten) {
            ++stepsHalfWritten;
            const bool due = s == kVR_ColorProfileReadStep::Waiting ||
                             std::chrono::steady_clock::now() - firstWrite >=
                                 std::chrono::milliseconds(80);
            if (rest > 0 && !due) {
                --rest;
                return;
            }
            write(split, versions[0].size());
            halfWritten = false;
            onDisk = 1 - onDisk;
            ++versionsWritten;
            rest = restAfter;
            return;
        }
        if (rest > 0) {
            --rest;
            return;
        }
        write(0, split);
        firstWrite = std::chrono::steady_clock::now();
        halfWritten = true;
        rest = restBetween;
    }
};

DrivenWriter *drivenWriter = nullptr;

void driveWriter(kVR_ColorProfileReadStep s)
{
    drivenWriter->step(s);
}

// A profile whose description is the letter, many times: a profile of two
// versions shows both letters.
QByteArray letterProfile(char letter)
{
    return profilefixtures::rgbWithRawTag(kVR_Color_tagDescription,
                                          profilefixtures::textDescriptionTag(
                                              QByteArray(24 * 1024, letter)));
}

} // namespace

// A profile rewritten in place, in two writes, while it is read in a loop:
// the writer acts at the steps of the reads, so every read meets the rewrite
// at a known place, and whatever reads it (the bytes, a profile, the shared
// profile) never gets parts of two versions: it gets one whole version or
// fails. Every loop reads the file from the disk (it is never settled).
TEST_F(ColorProfileCache, DrivenRewriteIsNeverReadMixed)
{
    const QByteArray a = letterProfile('A');
    const QByteArray b = letterProfile('B');
    ASSERT_EQ(a.size(), b.size());
    // The halves split the description.
    const int split = a.indexOf(QByteArray(64, 'A')) + 12 * 1024;
    ASSERT_GT(split, 12 * 1024);
    const QString textA(24 * 1024, QLatin1Char('A'));
    const QString textB(24 * 1024, QLatin1Char('B'));

    const struct
    {
        int restBetween, restAfter;
    } cases[] = {{0, 0}, {1, 0}, {2, 1}, {3, 2}, {4, 5}, {6, 3}};
    int wholeInAll = 0, failedInAll = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "rest " << c.restBetween << "/" << c.restAfter);
        const QString path = dir.filePath(QString("driven%1-%2.icc").arg(c.restBetween).arg(c.restAfter));
        ASSERT_TRUE(writeFile(path, a));
        DrivenWriter writer;
        writer.fd = ::open(QFile::encodeName(path).constData(), O_WRONLY);
        ASSERT_GE(writer.fd, 0);
        writer.versions[0] = a;
        writer.versions[1] = b;
        writer.split = split;
        writer.restBetween = c.restBetween;
        writer.restAfter = c.restAfter;
        drivenWriter = &writer;
        kVR_Color_setProfileReadHook(&driveWriter);

        constexpr int loops = 15;
        int whole = 0, failed = 0, mixed = 0;
        const std::size_t readsBefore = kVR_Color_profileFilesRead();
        for (int i = 0; i < loops; ++i) {
            switch (i % 3) {
            case 0: {
                QByteArray bytes;
                if (!kVR_Color_readCachedProfileFile(path, bytes))
                    ++failed;
                else if (bytes == a || bytes == b)
                    ++whole;
                else
                    ++mixed;
                break;
            }
            case 1: {
                const Profile p(kVR_Color_profileFromFile(path));
                if (!p)
                    ++failed;
                else if ((p->data() == a && p->description() == textA) ||
                         (p->data() == b && p->description() == textB))
                    ++whole;
                else
                    ++mixed;
                break;
            }
            default: {
                const auto p = kVR_Color_sharedProfileFromFile(path);
                const Profile copy(p ? kVR_Color_copyProfile(p.get()) : nullptr);
                if (!p || !copy)
                    ++failed;
                else if ((p->data() == a && p->description() == textA &&
                          copy->data() == a && copy->description() == textA) ||
                         (p->data() == b && p->description() == textB &&
                          copy->data() == b && copy->description() == textB))
                    ++whole;
                else
                    ++mixed;
                break;
            }
            }
        }
        kVR_Color_setProfileReadHook(nullptr);
        drivenWriter = nullptr;
        ::close(writer.fd);
        kVR_Color_clearSharedProfiles();

        EXPECT_FALSE(writer.failed);
        EXPECT_EQ(mixed, 0) << whole << " whole, " << failed << " failed";
        EXPECT_EQ(whole + failed, loops);
        wholeInAll += whole;
        failedInAll += failed;
        // The race was run: reads met the file half rewritten, and the
        // writer finished versions meanwhile.
        EXPECT_GT(writer.stepsHalfWritten, 0);
        EXPECT_GT(writer.versionsWritten, 1);
        // Every loop read the file from the disk at least once.
        EXPECT_GE(kVR_Color_profileFilesRead() - readsBefore, std::size_t(loops));
    }
    // Reads that met no write between their steps succeeded; the others,
    // which would have mixed versions, failed.
    EXPECT_GT(wholeInAll, 0);
    EXPECT_GT(failedInAll, 0);
}

// A writer stuck inside a write to a profile has set the file's modification
// time (the profile looks just written, however old it is) and holds what a
// write holds until it ends. A read of the profile, directly or as the
// monitor profile the program looks up at start, waits for none of it and
// gives the file's bytes, which the stuck write has not touched yet.
TEST_F(ColorProfileCache, WriterStuckInsideAWriteHoldsNoReadUp)
{
    const QString path = dir.filePath("stuck.icc");
    const QByteArray bytes = describedProfile("Stuck");
    ASSERT_TRUE(writeSettled(path, bytes, 3600));
    // Once released it writes the same bytes again.
    tarvel_test::StuckWriter writer(path, bytes);
    if (!writer.why().empty())
        GTEST_SKIP() << "no writer can be held inside a write here: " << writer.why();

    const ScopedEnvironment monitor("TARVEL_MONITOR_PROFILE", QFile::encodeName(path));
    const struct
    {
        const char *name;
        std::function<QByteArray()> read;
    } readers[] = {
        {"profile read",
         [&] {
             QByteArray b;
             return kVR_Color_readCachedProfileFile(path, b) ? b : QByteArray("failed");
         }},
        {"monitor profile",
         [] {
             const std::unique_ptr<kVR_ColorProfile> p(kVR_Color_monitorProfile(QPoint(0, 0)));
             return p ? p->data() : QByteArray("no profile");
         }},
    };
    for (const auto &r : readers) {
        SCOPED_TRACE(r.name);
        kVR_Color_clearProfileCache();
        ASSERT_TRUE(writer.stuck());
        std::atomic<bool> done{false};
        QByteArray got;
        std::thread reader([&] {
            got = r.read();
            done = true;
        });
        tarvel_test::waitOrAbort([&] { return done.load(); },
                                 "a profile read beside a writer stuck inside a write");
        reader.join();
        EXPECT_EQ(got, bytes);
    }
    EXPECT_EQ(writer.release(), ssize_t(bytes.size()));
    EXPECT_EQ(read(path), bytes);
}
