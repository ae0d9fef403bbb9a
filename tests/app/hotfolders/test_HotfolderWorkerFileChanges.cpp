// What happens to a file while a hot folder watches it: replaced while it
// converts, copied with a pause, named with characters that mean something to
// the metadata tool. The real worker and the real exiftool; every file ends
// converted once from its final content, with its metadata, and nothing lands
// in the error folder that was not bad.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"

#include <QProcess>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using hot_test::Folders;
using hot_test::runExiftool;
using hot_test::WorkerRun;
using hot_test::waitFor;
typedef kVR_Tarvel_ImageParameter R;

namespace {

QString exiftool()
{
    return kVR_Tarvel_HotfolderFiles::exiftoolProgram();
}

// An RGB TIFF of w x h with the given artist in its EXIF data.
void writeTagged(const QString &path, int w, int h, const QString &artist)
{
    ASSERT_TRUE(hot_test::writeRgb(path, w, h, 8));
    runExiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
             QStringLiteral("-Artist=") + artist, path});
    ASSERT_EQ(runExiftool({QStringLiteral("-s3"), QStringLiteral("-Artist"), path}), artist);
}

QString artistOf(const QString &path)
{
    return runExiftool({QStringLiteral("-s3"), QStringLiteral("-Artist"), path});
}

void useRealTool(kVR_Tarvel_HotfolderWorker *worker)
{
    worker->setMetadataProgram(exiftool());
}

class HotfolderFileChangesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hot_test::setUpProfiles(f.root);
        ASSERT_FALSE(exiftool().isEmpty()) << "exiftool (libimage-exiftool-perl) is needed";
    }
    void TearDown() override { kVR_Tarvel_Settings::destroyInstance(); }

    Folders f;
};

} // namespace

TEST_F(HotfolderFileChangesTest, AFileRenamedOverWhileItConvertsIsConvertedFromItsNewContent)
{
    const QString source = f.in + QStringLiteral("/r.tif");
    const QString replacement = f.root + QStringLiteral("/replacement.tif");
    writeTagged(source, 20, 10, QStringLiteral("old content"));
    writeTagged(replacement, 30, 15, QStringLiteral("new content"));
    const QByteArray newBytes = fixtures::readFile(replacement);
    std::atomic<int> held(0);
    WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        useRealTool(w);
        // The first conversion is held after it has read the old content
        // while the new file is renamed over the source.
        w->setConversionHook([&](const QString &path) {
            if (held++ == 0)
                std::rename(QFile::encodeName(replacement).constData(),
                            QFile::encodeName(path).constData());
        });
    });
    ASSERT_TRUE(waitFor([&] { return !run.succeeded.isEmpty() || !run.errors.isEmpty(); },
                        60000));
    // Two whole passes more: nothing more may happen.
    ASSERT_TRUE(hot_test::waitForPasses(run, 2));
    run.stop();
    EXPECT_EQ(held.load(), 2);
    EXPECT_EQ(run.succeeded, QStringList({"r.tif"}));
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_EQ(Folders::files(f.in), QStringList());
    EXPECT_EQ(Folders::files(f.error), QStringList());
    EXPECT_EQ(Folders::files(f.done), QStringList({"r.tif"}));
    EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/r.tif")), newBytes);
    ASSERT_EQ(Folders::files(f.processed), QStringList({"r.tif"}));
    const hot_test::TiffInfo t = hot_test::readTiff(f.processed + QStringLiteral("/r.tif"));
    EXPECT_EQ(t.width, 30u);
    EXPECT_EQ(t.height, 15u);
    EXPECT_EQ(artistOf(f.processed + QStringLiteral("/r.tif")), QStringLiteral("new content"));
    EXPECT_TRUE(Folders::hidden(f.processed).isEmpty());
}

TEST_F(HotfolderFileChangesTest, ACopyThatPausesHalfwayIsConvertedWhenItIsComplete)
{
    const QString original = f.root + QStringLiteral("/original.tif");
    writeTagged(original, 300, 200, QStringLiteral("paused copy"));
    const QByteArray bytes = fixtures::readFile(original);
    // A file that is bad from the start (written long ago) still goes to the
    // error folder.
    fixtures::writeFile(f.in + QStringLiteral("/bad.tif"), "not a tiff at all");
    hot_test::backdate(f.in + QStringLiteral("/bad.tif"));
    // The half copy, written to lately, waits far longer than the pause
    // however slowly the copier goes.
    std::atomic<bool> halfFailed(false);
    WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        useRealTool(w);
        w->setQuietTimes(5000, 3600000);
        w->setFilingHook([&](kVR_Tarvel_HotfolderWorker::FilingStage stage, const QString &path) {
            if (stage == kVR_Tarvel_HotfolderWorker::FilingStage::waitingAsFailed &&
                path.endsWith(QLatin1String("/p.tif")))
                halfFailed = true;
        });
    });
    // The first half; a pause until the worker has found the half file
    // stable, failed to read it and let it wait; the rest. The TIFF's
    // directory comes last, so the half file cannot be read.
    std::thread copier([&] {
        QFile copy(f.in + QStringLiteral("/p.tif"));
        if (!copy.open(QIODevice::WriteOnly))
            return;
        copy.write(bytes.left(bytes.size() / 2));
        copy.flush();
        QElapsedTimer watchdog;
        watchdog.start();
        while (!halfFailed && watchdog.elapsed() < tarvel_test::watchdogMs)
            QThread::msleep(20);
        copy.write(bytes.mid(bytes.size() / 2));
        copy.close();
    });
    const bool settled = waitFor(
        [&] { return run.succeeded.contains("p.tif") && run.errors.contains("bad.tif"); }, 60000);
    copier.join();
    ASSERT_TRUE(settled);
    EXPECT_TRUE(halfFailed.load());
    // Two whole passes more: nothing more may happen.
    ASSERT_TRUE(hot_test::waitForPasses(run, 2));
    run.stop();
    EXPECT_EQ(run.succeeded, QStringList({"p.tif"}));
    EXPECT_EQ(run.errors, QStringList({"bad.tif"}));
    EXPECT_EQ(Folders::files(f.error), QStringList({"bad.tif"}));
    EXPECT_EQ(Folders::files(f.done), QStringList({"p.tif"}));
    EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/p.tif")), bytes);
    ASSERT_EQ(Folders::files(f.processed), QStringList({"p.tif"}));
    const hot_test::TiffInfo t = hot_test::readTiff(f.processed + QStringLiteral("/p.tif"));
    EXPECT_EQ(t.width, 300u);
    EXPECT_EQ(t.height, 200u);
    EXPECT_TRUE(t.stripsRead);
    EXPECT_EQ(artistOf(f.processed + QStringLiteral("/p.tif")), QStringLiteral("paused copy"));
}

TEST_F(HotfolderFileChangesTest, NamesThatMeanSomethingToTheToolKeepTheirMetadata)
{
    const QStringList names = {QStringLiteral("100%.tif"), QStringLiteral("a%b.tif"),
                               QStringLiteral("pct%d%s.tif"), QStringLiteral("-dash.tif"),
                               QStringLiteral("new\nline.tif"), QStringLiteral("%f%e.tif")};
    for (int i = 0; i < names.size(); ++i) {
        // Written beside the folder and moved in, so that each is whole when
        // it appears.
        const QString ready = f.root + QStringLiteral("/ready%1").arg(i);
        writeTagged(ready, 8 + i, 8, QStringLiteral("artist %1").arg(i));
        ASSERT_TRUE(QFile::rename(ready, f.in + QLatin1Char('/') + names.at(i)));
    }
    QStringList notCopied;
    WorkerRun run(R(), f, useRealTool);
    QObject::connect(run.worker, &kVR_Tarvel_HotfolderWorker::metadataNotCopied, &run,
                     [&](const QString &n) { notCopied << n; });
    ASSERT_TRUE(waitFor([&] { return run.succeeded.size() + run.errors.size() >= names.size(); },
                        120000));
    run.stop();
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_TRUE(notCopied.isEmpty()) << notCopied.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(Folders::files(f.in), QStringList());
    EXPECT_EQ(Folders::files(f.processed).size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names.at(i).toStdString());
        const QString result =
            kVR_Tarvel_HotfolderFiles::tiffTargetPath(f.processed + QLatin1Char('/') + names.at(i));
        EXPECT_EQ(hot_test::readTiff(result).width, std::uint32_t(8 + i));
        EXPECT_EQ(artistOf(result), QStringLiteral("artist %1").arg(i));
        EXPECT_TRUE(QFileInfo::exists(f.done + QLatin1Char('/') + names.at(i)));
    }
    EXPECT_TRUE(Folders::hidden(f.processed).isEmpty());
}

TEST_F(HotfolderFileChangesTest, AFailedMetadataCopyIsReportedAndTheResultStays)
{
    QTemporaryDir stubs;
    const QString failing = stubs.path() + QStringLiteral("/exiftool");
    fixtures::writeFile(failing, "#!/bin/sh\nexit 1\n");
    QFile::setPermissions(failing, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    struct Case
    {
        const char *what;
        QString program;
        bool reported;
    } cases[] = {{"the real tool", exiftool(), false}, {"a tool that fails", failing, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folders g;
        writeTagged(g.in + QStringLiteral("/m.tif"), 8, 8, QStringLiteral("someone"));
        QStringList events;
        WorkerRun run(R(), g, [&](kVR_Tarvel_HotfolderWorker *w) {
            w->setMetadataProgram(c.program);
        });
        QObject::connect(run.worker, &kVR_Tarvel_HotfolderWorker::succeeded, &run,
                         [&](const QString &n) { events << QStringLiteral("succeeded ") + n; });
        QObject::connect(run.worker, &kVR_Tarvel_HotfolderWorker::metadataNotCopied, &run,
                         [&](const QString &n) { events << QStringLiteral("no metadata ") + n; });
        ASSERT_TRUE(waitFor([&] { return !run.succeeded.isEmpty(); }, 60000));
        // The pass that filed it has ended, and everything it told has
        // arrived.
        ASSERT_TRUE(hot_test::waitForPasses(run, 1));
        run.stop();
        QStringList expected = {QStringLiteral("succeeded m.tif")};
        if (c.reported)
            expected << QStringLiteral("no metadata m.tif");
        EXPECT_EQ(events, expected);
        EXPECT_EQ(Folders::files(g.processed), QStringList({"m.tif"}));
        EXPECT_EQ(Folders::files(g.done), QStringList({"m.tif"}));
    }
}

TEST_F(HotfolderFileChangesTest, TheResultKeepsTheDescriptiveMetadataAndNotTheSourcesLayout)
{
    const QString source = f.in + QStringLiteral("/rgb.tif");
    const QString ready = f.root + QStringLiteral("/rgb.tif");
    writeTagged(ready, 12, 9, QStringLiteral("photographer"));
    // Descriptive fields, and fields that tell the source's RGB layout and
    // colour space in its XMP and EXIF data.
    runExiftool({QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
             QStringLiteral("-XMP-dc:Title=Harbour"),
             QStringLiteral("-XMP-dc:Description=Boats at dawn"),
             QStringLiteral("-IPTC:Keywords=boats"),
             QStringLiteral("-ExifIFD:DateTimeOriginal=2020:05:06 07:08:09"),
             QStringLiteral("-XMP-tiff:PhotometricInterpretation#=2"),
             QStringLiteral("-XMP-tiff:SamplesPerPixel=3"),
             QStringLiteral("-XMP-photoshop:ColorMode#=3"),
             QStringLiteral("-XMP-photoshop:ICCProfileName=sRGB IEC61966-2.1"),
             QStringLiteral("-ExifIFD:ColorSpace#=1"), QStringLiteral("-XMP-exif:ColorSpace#=1"),
             ready});
    ASSERT_TRUE(QFile::rename(ready, source));
    R recipe;
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(1);
    recipe.setOutputProfilePath(f.root + QStringLiteral("/press.icc"));
    WorkerRun run(recipe, f, useRealTool);
    ASSERT_TRUE(waitFor([&] { return !run.succeeded.isEmpty() || !run.errors.isEmpty(); },
                        60000));
    run.stop();
    ASSERT_EQ(run.succeeded, QStringList({"rgb.tif"}));
    const QString result = f.processed + QStringLiteral("/rgb.tif");
    const hot_test::TiffInfo t = hot_test::readTiff(result);
    EXPECT_EQ(t.photometric, 5);
    EXPECT_EQ(t.samples, 4);
    EXPECT_EQ(t.bits, 8);

    const QString all = runExiftool({QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"),
                                 QStringLiteral("-n"), QStringLiteral("-XMP:all"),
                                 QStringLiteral("-ExifIFD:all"), QStringLiteral("-IPTC:all"),
                                 QStringLiteral("-IFD0:Artist"), result});
    const QStringList kept = {QStringLiteral("[XMP-dc]        Title                           : Harbour"),
                              QStringLiteral("[XMP-dc]        Description                     : Boats at dawn"),
                              QStringLiteral("[IPTC]          Keywords                        : boats"),
                              QStringLiteral("[ExifIFD]       DateTimeOriginal                : 2020:05:06 07:08:09"),
                              QStringLiteral("[IFD0]          Artist                          : photographer")};
    for (const QString &line : kept)
        EXPECT_TRUE(all.contains(line)) << line.toStdString() << "\nin\n" << all.toStdString();
    // No XMP field of the source's layout or colour space; the EXIF colour
    // space may only be the "uncalibrated" the tool writes into every new
    // EXIF directory, not the source's sRGB.
    const QStringList dropped = {QStringLiteral("PhotometricInterpretation"),
                                 QStringLiteral("SamplesPerPixel"), QStringLiteral("BitsPerSample"),
                                 QStringLiteral("ImageWidth"), QStringLiteral("ColorMode"),
                                 QStringLiteral("ICCProfileName"), QStringLiteral("ColorSpace")};
    for (const QString &line : all.split(QLatin1Char('\n'))) {
        if (!line.startsWith(QLatin1String("[XMP")))
            continue;
        for (const QString &name : dropped)
            EXPECT_FALSE(line.contains(name)) << line.toStdString();
    }
    EXPECT_FALSE(all.contains(
        QStringLiteral("[ExifIFD]       ColorSpace                      : 1\n")));
}

TEST_F(HotfolderFileChangesTest, AFileChangedAfterItWasFoundStableWaitsForAListingThatFindsItSo)
{
    // Two files found stable in one pass; while the first converts, the
    // second is written to, given another time or replaced by a file of the
    // same size and time. The second is converted only after a listing of
    // a later pass has found it stable as it is now, never as the file the
    // first pass found.
    enum Change { grown, retimed, replaced };
    const struct
    {
        const char *what;
        Change change;
    } cases[] = {{"grown", grown}, {"retimed", retimed}, {"replaced", replaced}};
    const auto setModified = [](const QString &path, const struct timespec &when) {
        const struct timespec times[2] = {when, when};
        return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
    };
    const auto modifiedOf = [](const QString &path) {
        struct stat st;
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mtim;
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &d : {f.in, f.processed, f.done, f.error}) {
            QDir(d).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(d));
        }
        const QString first = f.in + QStringLiteral("/a.tif");
        const QString second = f.in + QStringLiteral("/b.tif");
        ASSERT_TRUE(hot_test::writeRgb(first, 20, 10, 8));
        ASSERT_TRUE(hot_test::writeRgb(second, 30, 15, 8));
        hot_test::backdate(first, 3600);
        hot_test::backdate(second, 1800);
        std::mutex mutex;
        QStringList events;
        bool changed = false;
        WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
            w->setPassHook([&] {
                const std::lock_guard<std::mutex> lock(mutex);
                events << QStringLiteral("pass");
            });
            w->setConversionHook([&](const QString &path) {
                const std::lock_guard<std::mutex> lock(mutex);
                if (path == first && !changed) {
                    changed = true;
                    events << QStringLiteral("changed");
                    const struct timespec was = modifiedOf(second);
                    if (c.change == grown) {
                        QFile file(second);
                        if (file.open(QIODevice::Append))
                            file.write("more");
                        file.close();
                    } else if (c.change == retimed) {
                        setModified(second, {was.tv_sec + 60, was.tv_nsec});
                    } else {
                        const QString copy = f.root + QStringLiteral("/b-copy.tif");
                        fixtures::writeFile(copy, fixtures::readFile(second));
                        setModified(copy, was);
                        ::rename(QFile::encodeName(copy).constData(),
                                 QFile::encodeName(second).constData());
                    }
                }
                events << QStringLiteral("convert ") + QFileInfo(path).fileName();
            });
        });
        ASSERT_TRUE(waitFor([&] { return run.succeeded.size() + run.errors.size() >= 2; },
                            60000));
        run.stop();
        EXPECT_EQ(run.succeeded, QStringList({"a.tif", "b.tif"}));
        EXPECT_EQ(Folders::files(f.done), QStringList({"a.tif", "b.tif"}));
        const std::lock_guard<std::mutex> lock(mutex);
        const int at = events.indexOf(QStringLiteral("changed"));
        const int converted = events.indexOf(QStringLiteral("convert b.tif"));
        ASSERT_GE(at, 0);
        ASSERT_GT(converted, at);
        EXPECT_TRUE(events.mid(at, converted - at).contains(QStringLiteral("pass")))
            << events.join(QStringLiteral(", ")).toStdString();
    }
}
