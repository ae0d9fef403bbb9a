// The hot-folder worker over real temporary folders; results read with
// libtiff.
#include "HotfolderTestSupport.h"

#include "app/core/kVR_Tarvel_RawGate.h"
#include "app/kVR_Tarvel_HotfolderFiles.h"

#include <QDateTime>
#include <QImage>
#include <QProcess>

#include <atomic>

using hot_test::Folders;
using hot_test::WorkerRun;
using hot_test::waitFor;
// Short alias for the recipe type each worker is built from; the cases below fill one in through
// its setters.
typedef kVR_Tarvel_ImageParameter R;

namespace {

// Each test gets fresh temporary folders in f and a profile setup under f.root, and the settings
// singleton is destroyed afterwards so no test sees another's settings.
class HotfolderWorkerTest : public ::testing::Test
{
protected:
    // setUpProfiles returns a profile path, kept in press, which the printer cases pass to
    // setOutputProfilePath.
    void SetUp() override { press = hot_test::setUpProfiles(f.root); }
    void TearDown() override { kVR_Tarvel_Settings::destroyInstance(); }

    // Shared folders for the input, processed, done and error sides and their root; tests that
    // need a second set build their own Folders.
    Folders f;
    QString press;
};

// One row of the output table: a recipe, the source to write, whether conversion must succeed and,
// if so, the TIFF tags the result must carry.
struct OutputCase
{
    const char *what;
    // Fills a default recipe; press is the profile path from SetUp.
    std::function<void(R &, const QString &press)> recipe;
    // sourceChannels and sourceBits shape the test image that writeRgb writes.
    int sourceChannels;
    int sourceBits;
    // When false, the remaining expectations are zero and never read.
    bool converts;
    // TIFF photometric value: 2 is RGB, 5 separated, 8 CIELab.
    int photometric;
    int bits;
    int samples;
    // Only the rows that set a work or output profile expect an embedded ICC profile.
    bool embedsProfile;
};

} // namespace

TEST_F(HotfolderWorkerTest, OutputFollowsTheRecipe)
{
    // Each row reads: what, recipe, source channels, source bits, converts, photometric, bits,
    // samples, embeds profile. Without setWantBitDepth (depth 0 in the names) an RGB result keeps
    // the source depth, and depth 12 is treated the same way; CIELab results are 16-bit whatever
    // the source; printer results are 8-bit with four samples.
    const OutputCase cases[] = {
        {"no profiles: 16-bit CIELab", [](R &, const QString &) {}, 3, 16, true, 8, 16, 3, false},
        {"8-bit source without profiles: still 16-bit CIELab", [](R &, const QString &) {}, 3, 8,
         true, 8, 16, 3, false},
        {"RGB working space, depth 0 of a 16-bit source",
         [](R &r, const QString &) {
             r.setUseWorkProfile(true);
             r.setWorkProfilePath(kVR_Color_builtinProfilePath(2));
         },
         3, 16, true, 2, 16, 3, true},
        {"RGB working space, depth 0 of an 8-bit source",
         [](R &r, const QString &) {
             r.setUseWorkProfile(true);
             r.setWorkProfilePath(kVR_Color_builtinProfilePath(2));
         },
         3, 8, true, 2, 8, 3, true},
        {"RGB working space, depth 8",
         [](R &r, const QString &) {
             r.setUseWorkProfile(true);
             r.setWorkProfilePath(kVR_Color_builtinProfilePath(2));
             r.setWantBitDepth(8);
         },
         3, 16, true, 2, 8, 3, true},
        {"RGB working space, depth 16 of an 8-bit source",
         [](R &r, const QString &) {
             r.setUseWorkProfile(true);
             r.setWorkProfilePath(kVR_Color_builtinProfilePath(2));
             r.setWantBitDepth(16);
         },
         3, 8, true, 2, 16, 3, true},
        {"RGB working space, depth 12 counts as automatic",
         [](R &r, const QString &) {
             r.setUseWorkProfile(true);
             r.setWorkProfilePath(kVR_Color_builtinProfilePath(2));
             r.setWantBitDepth(12);
         },
         3, 16, true, 2, 16, 3, true},
        {"CMYK printer: 8-bit separated",
         [](R &r, const QString &p) {
             r.setUseOutputProfile(true);
             r.setOutputType(1);
             r.setOutputProfilePath(p);
         },
         3, 16, true, 5, 8, 4, true},
        {"CMYK printer after an RGB working space",
         [](R &r, const QString &p) {
             r.setUseWorkProfile(true);
             r.setWorkProfilePath(kVR_Color_builtinProfilePath(2));
             r.setUseOutputProfile(true);
             r.setOutputType(1);
             r.setOutputProfilePath(p);
         },
         3, 16, true, 5, 8, 4, true},
        {"CMYK source to CIELab", [](R &, const QString &) {}, 4, 8, true, 8, 16, 3, false},
        {"spot output types fail",
         [](R &r, const QString &p) {
             r.setUseOutputProfile(true);
             r.setOutputType(3);
             r.setOutputProfilePath(p);
         },
         3, 16, false, 0, 0, 0, false},
        {"spots only fail",
         [](R &r, const QString &p) {
             r.setUseOutputProfile(true);
             r.setOutputType(4);
             r.setOutputProfilePath(p);
         },
         3, 16, false, 0, 0, 0, false},
        {"type 3 without image profile fails",
         [](R &r, const QString &) { r.setImageType(3); }, 3, 16, false, 0, 0, 0, false},
        {"type 4 without image profile fails",
         [](R &r, const QString &) { r.setImageType(4); }, 4, 8, false, 0, 0, 0, false},
        {"type 3 with an image profile",
         [](R &r, const QString &) {
             r.setImageType(3);
             r.setImageProfilePath(kVR_Color_builtinProfilePath(4));
         },
         3, 16, true, 8, 16, 3, false},
        {"one channel of type 0 fails", [](R &, const QString &) {}, 1, 8, false, 0, 0, 0, false},
    };
    // n gives each case its own source and result name, so no result finds its name taken by an
    // earlier case and gets a numbered name instead.
    int n = 0;
    for (const OutputCase &c : cases) {
        SCOPED_TRACE(c.what);
        R recipe;
        c.recipe(recipe, press);
        // A new worker per case, since the recipe is passed at construction.
        kVR_Tarvel_HotfolderWorker worker(recipe, f.in, f.processed, f.done, f.error);
        // An empty metadata program, as in the "no tool" case of the MetadataTool test, so only
        // the conversion itself is exercised.
        worker.setMetadataProgram(QString());
        const QString source = f.in + QStringLiteral("/s%1.tif").arg(n);
        const QString target = f.processed + QStringLiteral("/r%1.tif").arg(n++);
        // 37 by 230 pixels: with 100 rows per strip the result has strips of 100, 100 and 30 rows,
        // so a short last strip is written and read too.
        ASSERT_TRUE(hot_test::writeRgb(source, 37, 230, c.sourceBits, QByteArray(),
                                       c.sourceChannels));
        QString written;
        EXPECT_EQ(worker.convertFile(source, target, &written), c.converts);
        // No hidden temporary may be left in the processed folder, whether the conversion
        // succeeded or failed.
        EXPECT_TRUE(Folders::hidden(f.processed).isEmpty());
        if (!c.converts) {
            EXPECT_FALSE(QFileInfo::exists(target));
            continue;
        }
        // written reports the path actually used; with a free target it is the target itself.
        EXPECT_EQ(written, target);
        const hot_test::TiffInfo t = hot_test::readTiff(target);
        ASSERT_TRUE(t.opened);
        EXPECT_EQ(t.photometric, c.photometric);
        EXPECT_EQ(t.bits, c.bits);
        EXPECT_EQ(t.samples, c.samples);
        EXPECT_EQ(t.width, 37u);
        EXPECT_EQ(t.height, 230u);
        EXPECT_EQ(t.rowsPerStrip, 100u);
        EXPECT_TRUE(t.stripsRead);
        // Compares only whether an ICC profile is present, not its bytes.
        EXPECT_EQ(!t.icc.isEmpty(), c.embedsProfile);
    }
}

// The IPTC block must come back byte for byte after a conversion with the default recipe; the
// exact comparison catches a block padded or cut to whole words.
TEST_F(HotfolderWorkerTest, IptcIsCopiedWhole)
{
    // 7 bytes: not a whole number of 32-bit words.
    const QByteArray iptc("\x1c\x02\x00\x00\x02\x41\x42", 7);
    const QString source = f.in + QStringLiteral("/i.tif");
    ASSERT_TRUE(hot_test::writeRgb(source, 8, 8, 8, iptc));
    kVR_Tarvel_HotfolderWorker worker(R(), f.in, f.processed, f.done, f.error);
    worker.setMetadataProgram(QString());
    ASSERT_TRUE(worker.convertFile(source, f.processed + QStringLiteral("/i.tif")));
    EXPECT_EQ(hot_test::readTiff(f.processed + QStringLiteral("/i.tif")).iptc, iptc);
}

// The cases run in order on one worker: the first finds i.tif to i_4.tif taken and writes i_5.tif;
// after the folder is cleared the second must write i_1.tif, not i_6.tif, and the third i_2.tif.
TEST_F(HotfolderWorkerTest, EachConversionOfATakenNameGetsItsFirstFreeNumber)
{
    // One worker converts to a name that is taken, each time beside other
    // files: each result gets the first number free then, whatever an
    // earlier conversion found.
    struct Case
    {
        QStringList there; // besides i.tif
        const char *written;
    };
    const Case cases[] = {{{"i_1.tif", "i_2.tif", "i_3.tif", "i_4.tif"}, "i_5.tif"},
                          {{}, "i_1.tif"},
                          {{"i_1.tif"}, "i_2.tif"}};
    const QString source = f.in + QStringLiteral("/i.tif");
    ASSERT_TRUE(hot_test::writeRgb(source, 8, 8, 8));
    const QString target = f.processed + QStringLiteral("/i.tif");
    kVR_Tarvel_HotfolderWorker worker(R(), f.in, f.processed, f.done, f.error);
    worker.setMetadataProgram(QString());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.written);
        // Clears the visible names in processed so each case starts only with its own files.
        for (const QString &name : Folders::files(f.processed))
            QFile::remove(f.processed + QLatin1Char('/') + name);
        // i.tif itself is taken in every case, so the result always needs a number.
        fixtures::writeFile(target, "an earlier result");
        for (const QString &name : c.there)
            fixtures::writeFile(f.processed + QLatin1Char('/') + name, "an earlier result");
        QString written;
        ASSERT_TRUE(worker.convertFile(source, target, &written));
        EXPECT_EQ(written, f.processed + QLatin1Char('/') + QLatin1String(c.written));
        EXPECT_TRUE(hot_test::readTiff(written).stripsRead);
    }
}

// Of the four band counts tried only 31 and 16 convert, to 16-bit CIELab; 8 and 121 must fail.
TEST_F(HotfolderWorkerTest, SpectralImagesNeedBandsOnAWholeGrid)
{
    struct Case
    {
        int bands;
        bool converts;
    } cases[] = {{31, true}, {16, true}, {8, false}, {121, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bands);
        const QString source = f.in + QStringLiteral("/spectral%1.tif").arg(c.bands);
        fixtures::TiffLayout l;
        l.width = 6;
        l.height = 5;
        // One 16-bit gray channel plus bands - 1 extra samples, so the TIFF holds exactly c.bands
        // samples per pixel, every one 40000.
        l.samplesPerPixel = std::uint16_t(c.bands);
        l.bitsPerSample = 16;
        l.photometric = PHOTOMETRIC_MINISBLACK;
        l.extraSamples = std::uint16_t(c.bands - 1);
        l.value = [](std::uint32_t, std::uint32_t, int) { return 40000u; };
        ASSERT_TRUE(fixtures::writeTiff(source, l));
        R recipe;
        // The same image type is set for every band count, so only the band count decides success.
        recipe.setImageType(7);
        kVR_Tarvel_HotfolderWorker worker(recipe, f.in, f.processed, f.done, f.error);
        worker.setMetadataProgram(QString());
        const QString target = f.processed + QStringLiteral("/spectral%1.tif").arg(c.bands);
        EXPECT_EQ(worker.convertFile(source, target), c.converts);
        if (c.converts) {
            const hot_test::TiffInfo t = hot_test::readTiff(target);
            EXPECT_EQ(t.photometric, 8);
            EXPECT_EQ(t.bits, 16);
        }
    }
}

TEST_F(HotfolderWorkerTest, ConvertsNamesAndMovesWithoutReplacing)
{
    // Earlier results and sources of the same names stay untouched.
    fixtures::writeFile(f.processed + QStringLiteral("/photo.tif"), "earlier result");
    fixtures::writeFile(f.done + QStringLiteral("/photo.jpg"), "earlier source");
    ASSERT_TRUE(QImage(QSize(40, 30), QImage::Format_RGB32).save(f.in + "/photo.jpg", "JPEG"));
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/scan.raw.tif"), 10, 10, 8));
    // A name without suffix is read as a camera raw file, which this is not:
    // it fails and keeps its name, without a trailing dot.
    fixtures::writeFile(f.in + QStringLiteral("/scan"), "no image");
    // WorkerRun starts the worker on folder set f and collects the names it reports as succeeded
    // or failed; stop ends it.
    WorkerRun run(R(), f);
    // Three reports in all: two successes and the failed scan.
    ASSERT_TRUE(waitFor([&] { return run.succeeded.size() + run.errors.size() >= 3; }, tarvel_test::watchdogMs));
    run.stop();
    EXPECT_EQ(run.errors, QStringList({"scan"}));
    // Every source has left the input folder, the failed one into the error folder.
    EXPECT_EQ(Folders::files(f.in), QStringList());
    EXPECT_EQ(Folders::files(f.processed),
              QStringList({"photo.tif", "photo_1.tif", "scan.raw.tif"}));
    EXPECT_EQ(fixtures::readFile(f.processed + "/photo.tif"), QByteArray("earlier result"));
    EXPECT_EQ(Folders::files(f.done), QStringList({"photo.jpg", "photo_1.jpg", "scan.raw.tif"}));
    EXPECT_EQ(Folders::files(f.error), QStringList({"scan"}));
    EXPECT_EQ(fixtures::readFile(f.done + "/photo.jpg"), QByteArray("earlier source"));
    EXPECT_TRUE(Folders::hidden(f.processed).isEmpty());
    // One finished report for the whole run, not one per file.
    EXPECT_EQ(run.finishedCount, 1);
}

TEST_F(HotfolderWorkerTest, AResultNameTakenWhileConvertingGetsTheNextNumberOfTheNameWanted)
{
    // The name chosen for a result is taken by someone else while its
    // source is converted: the result gets the next free number of the name
    // wanted, as the other results of that name do, never a number of the
    // number (scan_5_1.tif).
    struct Case
    {
        const char *what;
        int earlier; // results of the name there before
        const char *taken;
        const char *result;
    };
    const Case cases[] = {{"the name itself", 0, "scan.tif", "scan_1.tif"},
                          {"a numbered name", 5, "scan_5.tif", "scan_6.tif"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folders g;
        QStringList expected = {QLatin1String(c.taken), QLatin1String(c.result)};
        // For earlier = 5 this writes scan.tif and scan_1.tif to scan_4.tif, so the worker picks
        // scan_5.tif and the hook then takes that name.
        for (int i = 0; i < c.earlier; ++i) {
            const QString name =
                i == 0 ? QStringLiteral("scan.tif") : QStringLiteral("scan_%1.tif").arg(i);
            fixtures::writeFile(g.processed + QLatin1Char('/') + name, "earlier result");
            expected << name;
        }
        ASSERT_TRUE(hot_test::writeRgb(g.in + QStringLiteral("/scan.tif"), 8, 8, 8));
        const QString taken = g.processed + QLatin1Char('/') + QLatin1String(c.taken);
        WorkerRun run(R(), g, [&](kVR_Tarvel_HotfolderWorker *w) {
            // The hook runs while the source is converted; it writes the taken name only once, so
            // its content stays "someone else's" and can be checked afterwards.
            w->setConversionHook([&](const QString &) {
                if (!QFileInfo::exists(taken))
                    fixtures::writeFile(taken, "someone else's");
            });
        });
        ASSERT_TRUE(waitFor([&] { return !run.succeeded.isEmpty() || !run.errors.isEmpty(); },
                            tarvel_test::watchdogMs));
        run.stop();
        EXPECT_EQ(run.succeeded, QStringList({"scan.tif"}));
        expected.sort();
        // Expected: the earlier results, the name taken by the hook and the one result.
        EXPECT_EQ(Folders::files(g.processed), expected);
        // The other writer's file is never replaced.
        EXPECT_EQ(fixtures::readFile(taken), QByteArray("someone else's"));
        EXPECT_TRUE(
            hot_test::readTiff(g.processed + QLatin1Char('/') + QLatin1String(c.result)).stripsRead);
        EXPECT_EQ(Folders::files(g.done), QStringList({"scan.tif"}));
        EXPECT_TRUE(Folders::hidden(g.processed).isEmpty());
    }
}

// With an error folder the unreadable file goes there; with an empty error-folder path it goes to
// the done folder instead. Either way nothing appears in processed.
TEST_F(HotfolderWorkerTest, AFailedFileGoesToTheErrorFolderOrTheDoneFolder)
{
    struct Case
    {
        const char *what;
        bool errorFolder;
    } cases[] = {{"error folder", true}, {"no error folder", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folders g;
        fixtures::writeFile(g.in + QStringLiteral("/broken.tif"), "not a tiff at all");
        hot_test::backdate(g.in + QStringLiteral("/broken.tif"));
        // The fourth argument is the error folder; nullptr means no setup callback.
        WorkerRun run(R(), g, nullptr, c.errorFolder ? g.error : QString());
        ASSERT_TRUE(waitFor([&] { return !run.errors.isEmpty(); }, tarvel_test::watchdogMs));
        run.stop();
        EXPECT_EQ(run.errors, QStringList({"broken.tif"}));
        EXPECT_EQ(Folders::files(c.errorFolder ? g.error : g.done), QStringList({"broken.tif"}));
        EXPECT_TRUE(Folders::files(g.processed).isEmpty());
        EXPECT_TRUE(Folders::hidden(g.processed).isEmpty());
    }
}

// x.tif and x_1.tif to x_9999.tif, 10000 names, all exist; the source must fail into the error
// folder with x.tif and x_9999.tif unchanged.
TEST_F(HotfolderWorkerTest, WhenEveryResultNameIsTakenTheFileFailsAndNothingIsReplaced)
{
    fixtures::writeFile(f.processed + QStringLiteral("/x.tif"), "0");
    for (int n = 1; n <= 9999; ++n)
        fixtures::writeFile(f.processed + QStringLiteral("/x_%1.tif").arg(n), "1");
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/x.tif"), 8, 8, 8));
    WorkerRun run(R(), f);
    ASSERT_TRUE(waitFor([&] { return !run.errors.isEmpty(); }, tarvel_test::watchdogMs));
    run.stop();
    EXPECT_EQ(Folders::files(f.error), QStringList({"x.tif"}));
    EXPECT_EQ(fixtures::readFile(f.processed + "/x.tif"), QByteArray("0"));
    EXPECT_EQ(fixtures::readFile(f.processed + "/x_9999.tif"), QByteArray("1"));
}

TEST_F(HotfolderWorkerTest, GrowingTouchedEmptyAndHiddenFilesAreNotTaken)
{
    // growing and touched are changed during the first passes and must be taken only afterwards;
    // empty.tif and .hidden.tif are not taken at all in the first run.
    const QString growing = f.in + QStringLiteral("/growing.tif");
    const QString touched = f.in + QStringLiteral("/touched.tif");
    ASSERT_TRUE(hot_test::writeRgb(growing, 8, 8, 8));
    ASSERT_TRUE(hot_test::writeRgb(touched, 8, 8, 8));
    fixtures::writeFile(f.in + QStringLiteral("/empty.tif"), QByteArray());
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/.hidden.tif"), 8, 8, 8));
    // In each of the first fifteen polling passes, between the two listings
    // that find the stable files, a file grows and one file's time changes
    // at the same size: the changes keep pace with the worker however
    // slowly either side runs. An empty file is filed as failed once it
    // stays empty for the quiet time: here longer than the test.
    constexpr int changingPasses = 15;
    // passes counts pass-hook calls; firstTakenIn records passes at the first processing report
    // and is 0 until then; changed stays true only if every append and time change succeeded, so a
    // run in which the files never changed cannot pass.
    std::atomic<int> passes{0};
    std::atomic<int> firstTakenIn{0};
    std::atomic<bool> changed{true};
    WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        // One hour for both quiet times keeps the empty file unfiled in this first run.
        w->setQuietTimes(3600000, 3600000);
        w->setPassHook([&] {
            const int pass = ++passes;
            if (pass > changingPasses)
                return;
            QFile g(growing);
            // Appending one byte changes the size each pass.
            changed = changed && g.open(QIODevice::Append | QIODevice::ExistingOnly) &&
                      g.write("x") == 1;
            g.close();
            QFile t(touched);
            // addSecs(pass) gives a different time each pass while the size stays the same.
            changed = changed && t.open(QIODevice::ReadWrite | QIODevice::ExistingOnly) &&
                      t.setFileTime(QDateTime::currentDateTime().addSecs(pass),
                                    QFileDevice::FileModificationTime);
        });
        QObject::connect(w, &kVR_Tarvel_HotfolderWorker::processing, w,
                         [&](const QString &) {
                             int none = 0;
                             // Succeeds only while firstTakenIn is still 0, so the pass of the
                             // first processing report is kept and later reports change nothing.
                             firstTakenIn.compare_exchange_strong(none, passes.load());
                         },
                         Qt::DirectConnection);
    });
    // Left alone, the growing and touched files are taken; empty and hidden
    // files never, also in two whole passes more.
    ASSERT_TRUE(waitFor([&] { return run.succeeded.size() + run.errors.size() >= 2; }, tarvel_test::watchdogMs));
    // After both files are filed, three more passes must start, so at least two whole passes run
    // with only the empty and hidden files left.
    const int settled = passes.load();
    ASSERT_TRUE(waitFor([&] { return passes.load() >= settled + 3; }, tarvel_test::watchdogMs));
    // Delivers queued reports before the lists are read.
    QCoreApplication::processEvents();
    run.stop();
    EXPECT_TRUE(changed.load());
    // Neither file was taken during a pass that changed it.
    EXPECT_GT(firstTakenIn.load(), changingPasses);
    QStringList taken = run.succeeded;
    taken.sort();
    EXPECT_EQ(taken, QStringList({"growing.tif", "touched.tif"}));
    EXPECT_EQ(Folders::files(f.in), QStringList({"empty.tif"}));
    EXPECT_EQ(Folders::hidden(f.in), QStringList({".hidden.tif"}));
    EXPECT_TRUE(Folders::files(f.error).isEmpty());
    // Once it has stayed empty for the quiet time, the empty file is filed
    // as failed; the hidden one never.
    std::atomic<int> reason{0};
    WorkerRun again(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        // Quiet times of 0 let the empty file be filed at once.
        w->setQuietTimes(0, 0);
        QObject::connect(w, &kVR_Tarvel_HotfolderWorker::notConverted, w,
                         [&](const QString &, int r) { reason = r; }, Qt::DirectConnection);
    });
    ASSERT_TRUE(waitFor([&] { return again.errors.contains(QStringLiteral("empty.tif")); },
                        tarvel_test::watchdogMs));
    again.stop();
    EXPECT_EQ(reason.load(), int(kVR_Tarvel_HotfolderWorker::emptyFile));
    EXPECT_EQ(Folders::files(f.error), QStringList({"empty.tif"}));
    EXPECT_EQ(Folders::hidden(f.in), QStringList({".hidden.tif"}));
}

// Modification times are 100, 99 and 98 seconds ago for b, c and a, so oldest first gives b, c, a,
// not the alphabetical order.
TEST_F(HotfolderWorkerTest, StableFilesAreTakenOldestFirst)
{
    const QStringList names = {"b.tif", "c.tif", "a.tif"};
    for (int i = 0; i < names.size(); ++i) {
        const QString path = f.in + QLatin1Char('/') + names.at(i);
        ASSERT_TRUE(hot_test::writeRgb(path, 8, 8, 8));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(QDateTime::currentDateTime().addSecs(-100 + i),
                         QFileDevice::FileModificationTime);
    }
    WorkerRun run(R(), f);
    ASSERT_TRUE(waitFor([&] { return run.succeeded.size() >= 3; }, tarvel_test::watchdogMs));
    run.stop();
    EXPECT_EQ(run.succeeded, names);
}

TEST_F(HotfolderWorkerTest, ProgressRisesWithEachFileAndEndsAtOneWhenItSucceeded)
{
    // 40 by 450 at 16 bits: strips of 100 rows end at rows 100, 200, 300, 400 and 450.
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/a.tif"), 40, 450, 16));
    QList<QList<double>> perFile;
    WorkerRun run(R(), f);
    // A new list opens at each processing report, so progress values are grouped per file; values
    // before any report are dropped.
    QObject::connect(run.worker, &kVR_Tarvel_HotfolderWorker::processing, &run,
                     [&](const QString &) { perFile.append(QList<double>()); });
    QObject::connect(run.worker, &kVR_Tarvel_HotfolderWorker::progress, &run, [&](double p) {
        if (!perFile.isEmpty())
            perFile.last() << p;
    });
    ASSERT_TRUE(waitFor([&] { return !run.succeeded.isEmpty(); }, tarvel_test::watchdogMs));
    // The pass that filed it has ended, and everything it told has arrived.
    ASSERT_TRUE(hot_test::waitForPasses(run, 1));
    run.stop();
    ASSERT_EQ(perFile.size(), 1);
    const QList<double> &p = perFile.first();
    // The strips of 100 rows: 0.2 + 0.8 x rows written / 450, then done.
    ASSERT_GE(p.size(), 6);
    // The last strip brings the value to 1.0 within rounding; the value sent when done is exactly
    // 1.0.
    EXPECT_NEAR(p.at(p.size() - 2), 1.0, 1e-9);
    EXPECT_EQ(p.last(), 1.0);
    // Progress never falls from one report to the next.
    for (int i = 1; i < p.size(); ++i)
        EXPECT_GE(p.at(i), p.at(i - 1)) << i;
    // run.progress collects every value, also those outside perFile.
    EXPECT_EQ(run.progress.last(), 1.0);
}

TEST_F(HotfolderWorkerTest, CancelMidFileLeavesNoResultAndTheSource)
{
    const QString source = f.in + QStringLiteral("/big.tif");
    // 3000 by 2000 at 16 bits is large enough that progress passes 0.25 well before the end, so
    // the cancel lands mid-file.
    ASSERT_TRUE(hot_test::writeRgb(source, 3000, 2000, 16));
    WorkerRun run(R(), f);
    // Waits up to 60 s for more than a quarter done.
    ASSERT_TRUE(waitFor([&] { return !run.progress.isEmpty() && run.progress.last() > 0.25; },
                        60000));
    run.worker->requestCancel();
    ASSERT_TRUE(waitFor([&] { return run.finishedCount == 1; }, tarvel_test::watchdogMs));
    run.stop();
    // A cancelled file is neither success nor failure: the source stays and no result or hidden
    // temporary remains.
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_TRUE(run.succeeded.isEmpty());
    EXPECT_EQ(Folders::files(f.in), QStringList({"big.tif"}));
    EXPECT_TRUE(Folders::files(f.processed).isEmpty());
    EXPECT_TRUE(Folders::hidden(f.processed).isEmpty());
}

TEST_F(HotfolderWorkerTest, AFailedMoveKeepsOneResultAndSkipsTheUnchangedSource)
{
    // A done folder beside the input folder (one inside it would be listed
    // as a file once it is one).
    f.done = f.root + QStringLiteral("/done elsewhere");
    // The done folder exists when the run starts and is replaced afterwards.
    QDir().mkpath(f.done);
    WorkerRun run(R(), f);
    // After the activation the done folder becomes a plain file: even root
    // cannot move anything into it.
    ASSERT_TRUE(QDir(f.done).removeRecursively());
    // A plain file now stands at the done path.
    fixtures::writeFile(f.done, "in the way");
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/p.tif"), 8, 8, 8));
    ASSERT_TRUE(waitFor([&] { return !run.errors.isEmpty(); }, tarvel_test::watchdogMs));
    // Many passes later: still one result, the source in place.
    ASSERT_TRUE(hot_test::waitForPasses(run, 4));
    EXPECT_EQ(run.errors, QStringList({"p.tif"}));
    // The result written before the failed move stays, once.
    EXPECT_EQ(Folders::files(f.processed), QStringList({"p.tif"}));
    EXPECT_EQ(Folders::files(f.in), QStringList({"p.tif"}));
    // A changed source is a new file: converted again, beside the first.
    QFile p(f.in + QStringLiteral("/p.tif"));
    ASSERT_TRUE(p.open(QIODevice::ReadWrite));
    // A new modification time five seconds ahead marks the file as changed.
    p.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime);
    p.close();
    // The second move fails too, giving a second error.
    ASSERT_TRUE(waitFor([&] { return run.errors.size() >= 2; }, tarvel_test::watchdogMs));
    run.stop();
    // The second result takes the next number beside the first.
    EXPECT_EQ(Folders::files(f.processed), QStringList({"p.tif", "p_1.tif"}));
}

TEST_F(HotfolderWorkerTest, LeftoversOfAKilledRunAreNeverTakenAndTheSourceIsConvertedOnce)
{
    // What a killed worker leaves: the source in the input folder and a
    // hidden partial result.
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/s.tif"), 64, 64, 16));
    fixtures::writeFile(f.processed + QStringLiteral("/.abc.part.tif"), "partial");
    WorkerRun run(R(), f);
    ASSERT_TRUE(waitFor([&] { return !run.succeeded.isEmpty(); }, tarvel_test::watchdogMs));
    run.stop();
    // Folders::files leaves out names starting with a dot, so the hidden partial is not in these
    // lists; one source gives one result and one done copy.
    EXPECT_EQ(Folders::files(f.processed), QStringList({"s.tif"}));
    EXPECT_EQ(Folders::files(f.done), QStringList({"s.tif"}));
    EXPECT_TRUE(Folders::files(f.in).isEmpty());
}

// Not run by itself: the process the next test starts and kills while its
// worker writes a result.
TEST(HotfolderKilledRun, DISABLED_Child)
{
    // Set only by the parent test below; without it the child fails at once.
    const QString root = qEnvironmentVariable("TARVEL_HOT_CHILD_ROOT");
    ASSERT_FALSE(root.isEmpty());
    QTemporaryDir profiles;
    // The child's profiles go into a temporary folder of its own, not under root.
    hot_test::setUpProfiles(profiles.path());
    const QString in = root + QStringLiteral("/Hot");
    kVR_Tarvel_HotfolderWorker worker(R(), in, in + QStringLiteral("/processed"),
                                      in + QStringLiteral("/done"), in + QStringLiteral("/error"));
    worker.setMetadataProgram(QString());
    worker.process(); // until the process is killed
}

TEST_F(HotfolderWorkerTest, AKilledRunsTemporariesAreGoneAfterTheNextStartAndNothingElse)
{
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/big.tif"), 3000, 2000, 16));
    // The child is this same test binary, run for just the disabled child test.
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVEL_HOT_CHILD_ROOT"), f.root);
    // Offscreen, so the child needs no display.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HotfolderKilledRun.DISABLED_Child"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(tarvel_test::watchdogMs));
    // Killed once its hidden result has grown.
    const auto leftover = [&] {
        for (const QString &name : Folders::hidden(f.processed)) {
            if (QFileInfo(f.processed + QLatin1Char('/') + name).size() > 1000000)
                return name;
        }
        return QString();
    };
    const bool writing = waitFor([&] { return !leftover().isEmpty(); }, 300000);
    // Killed before the wait's result is asserted, so a failed wait does not leave the child
    // running.
    child.kill();
    child.waitForFinished(tarvel_test::watchdogMs);
    ASSERT_TRUE(writing);
    const QString killed = leftover();
    ASSERT_FALSE(killed.isEmpty());
    // No visible result: the child died before finishing.
    ASSERT_EQ(Folders::files(f.processed), QStringList());
    // What the metadata tool leaves when it is killed, and users' files of
    // similar names: those of an export, of another hot folder, of the old
    // naming, visible ones.
    const QStringList kept = {QStringLiteral(".abc.part.tif"), QStringLiteral(".photo.tif.k3j2.part"),
                              QStringLiteral(".k3j2.hot0123456789.part"),
                              killed.left(killed.indexOf(QLatin1Char('.'), 1)) + QStringLiteral(".part"),
                              killed.mid(1)};
    // The tool's temporary for the killed file and a hidden copy in done of the same name must go;
    // the kept names, among them killed's stem up to its second dot plus .part and killed without
    // its leading dot, must stay.
    fixtures::writeFile(f.processed + QLatin1Char('/') + killed + QStringLiteral("_exiftool_tmp"),
                        "tool");
    for (const QString &name : kept)
        fixtures::writeFile(f.processed + QLatin1Char('/') + name, "user's");
    fixtures::writeFile(f.done + QLatin1Char('/') + killed, "a killed move's copy");

    // A new run on the same folders must clear the killed run's leftovers and convert big.tif
    // once.
    WorkerRun run(R(), f);
    ASSERT_TRUE(waitFor([&] { return !run.succeeded.isEmpty(); }, 300000));
    run.stop();
    EXPECT_EQ(run.succeeded, QStringList({"big.tif"}));
    EXPECT_EQ(Folders::files(f.done), QStringList({"big.tif"}));
    QStringList visibleKept;
    QStringList hiddenKept;
    for (const QString &name : kept)
        (name.startsWith(QLatin1Char('.')) ? hiddenKept : visibleKept) << name;
    visibleKept << QStringLiteral("big.tif");
    visibleKept.sort();
    hiddenKept.sort();
    EXPECT_EQ(Folders::files(f.processed), visibleKept);
    // The killed run's own temporary is not in hiddenKept, so it must be gone.
    EXPECT_EQ(Folders::hidden(f.processed), hiddenKept);
    EXPECT_TRUE(Folders::hidden(f.done).isEmpty());
}

TEST_F(HotfolderWorkerTest, ChainedHotFoldersNeverTakeAPartialResult)
{
    // The second hot folder watches the first one's processed folder.
    Folders second;
    // The second hot folder's input is the first one's processed folder; its own processed and
    // done folders are nested inside it.
    const QString chainedIn = f.processed;
    QDir().mkpath(chainedIn + QStringLiteral("/p2"));
    QDir().mkpath(chainedIn + QStringLiteral("/d2"));
    // Four sources large enough that their writes take time while the second worker polls.
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/c%1.tif").arg(i), 900, 700, 16));
    WorkerRun first(R(), f);
    kVR_Tarvel_ImageParameter lab;
    Folders chained;
    chained.in = chainedIn;
    chained.processed = chainedIn + QStringLiteral("/p2");
    chained.done = chainedIn + QStringLiteral("/d2");
    // No error folder: failures go to done, and a partial result taken as a source would show up
    // in next.errors.
    WorkerRun next(lab, chained, nullptr, QString());
    ASSERT_TRUE(waitFor([&] { return next.succeeded.size() + next.errors.size() >= 4; }, 60000));
    first.stop();
    next.stop();
    EXPECT_EQ(first.succeeded.size(), 4);
    // Any partial result read as a source would have failed here.
    EXPECT_TRUE(next.errors.isEmpty());
    EXPECT_EQ(Folders::files(chained.processed).size(), 4);
}

TEST_F(HotfolderWorkerTest, MetadataTool)
{
    struct Case
    {
        const char *what;
        QString program;
        int timeout;
    };
    QTemporaryDir stubs;
    const QString sleeper = stubs.path() + QStringLiteral("/exiftool");
    // A stub named exiftool that only sleeps 30 s.
    fixtures::writeFile(sleeper, "#!/bin/sh\nsleep 30\n");
    QFile::setPermissions(sleeper, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    // The sleeping tool has 1 s before it is killed; each case still expects one converted result.
    const Case cases[] = {{"no tool", QString(), 60000},
                          {"a sleeping tool killed at 1 s", sleeper, 1000},
                          {"the real tool", kVR_Tarvel_HotfolderFiles::exiftoolProgram(), 60000}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Skips the real-tool case when exiftoolProgram finds no tool.
        if (QString::fromLatin1(c.what) == QLatin1String("the real tool") && c.program.isEmpty())
            continue;
        Folders g;
        const QString source = g.in + QStringLiteral("/m.jpg");
        ASSERT_TRUE(QImage(QSize(16, 16), QImage::Format_RGB32).save(source, "JPEG"));
        // With a tool at hand the source gets an Artist tag, read back from the result only in the
        // real-tool case.
        if (!kVR_Tarvel_HotfolderFiles::exiftoolProgram().isEmpty()) {
            QProcess tag;
            tag.start(kVR_Tarvel_HotfolderFiles::exiftoolProgram(),
                      {QStringLiteral("-Artist=Hot Folder Test"),
                       QStringLiteral("-overwrite_original"), source});
            ASSERT_TRUE(tag.waitForFinished(60000));
        }
        WorkerRun run(R(), g, [&](kVR_Tarvel_HotfolderWorker *w) {
            w->setMetadataProgram(c.program);
            w->setMetadataTimeout(c.timeout);
        });
        ASSERT_TRUE(waitFor([&] { return !run.succeeded.isEmpty(); }, 60000));
        run.stop();
        EXPECT_EQ(Folders::files(g.processed), QStringList({"m.tif"}));
        // Neither the killed stub nor the tool may leave a hidden file in processed.
        EXPECT_EQ(Folders::hidden(g.processed), QStringList());
        EXPECT_EQ(Folders::files(g.done), QStringList({"m.jpg"}));
        if (c.program == kVR_Tarvel_HotfolderFiles::exiftoolProgram()) {
            QProcess read;
            read.start(c.program, {QStringLiteral("-s3"), QStringLiteral("-Artist"),
                                   g.processed + QStringLiteral("/m.tif")});
            ASSERT_TRUE(read.waitForFinished(60000));
            EXPECT_EQ(QString::fromUtf8(read.readAllStandardOutput()).trimmed(),
                      QStringLiteral("Hot Folder Test"));
        }
    }
}

TEST_F(HotfolderWorkerTest, RawFilesWaitAtTheGateAndAWaitingWorkerCancels)
{
    // The test holds the raw gate, so a raw file's conversion must wait for it.
    acquireRawGate();
    fixtures::writeFile(f.in + QStringLiteral("/a.cr2"), "raw bytes that never decode");
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/b.tif"), 8, 8, 8));
    {
        QFile a(f.in + QStringLiteral("/a.cr2"));
        ASSERT_TRUE(a.open(QIODevice::ReadWrite));
        // A minute old, the raw file is the oldest and is taken first.
        a.setFileTime(QDateTime::currentDateTime().addSecs(-60), QFileDevice::FileModificationTime);
    }
    WorkerRun run(R(), f);
    ASSERT_TRUE(waitFor([&] { return run.processing.contains("a.cr2"); }, tarvel_test::watchdogMs));
    // The raw file waits at the gate (oldest, so first); the TIFF behind it
    // waits too in this worker, and the raw file stays in the input folder.
    ASSERT_TRUE(waitFor([] { return rawGateWaiting() >= 1; }, tarvel_test::watchdogMs));
    // Delivers pending reports before the error list is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(run.errors.isEmpty());
    EXPECT_TRUE(Folders::files(f.in).contains("a.cr2"));
    // Cancelling while waiting at the gate: the run ends with no error and the raw file stays.
    run.worker->requestCancel();
    ASSERT_TRUE(waitFor([&] { return run.finishedCount == 1; }, tarvel_test::watchdogMs));
    run.stop();
    // Released only after the run stopped, so the raw file is never decoded.
    releaseRawGate();
    EXPECT_TRUE(Folders::files(f.in).contains("a.cr2"));
    EXPECT_TRUE(run.errors.isEmpty());

    // A TIFF does not wait while the gate is held.
    ASSERT_TRUE(QFile::rename(f.in + QStringLiteral("/a.cr2"), f.root + QStringLiteral("/a.cr2")));
    acquireRawGate();
    WorkerRun tiff(R(), f);
    // b.tif converts while the gate is still held.
    EXPECT_TRUE(waitFor([&] { return tiff.succeeded.contains("b.tif"); }, tarvel_test::watchdogMs));
    tiff.stop();
    releaseRawGate();
}
