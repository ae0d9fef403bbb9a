// How a hot folder files its sources: the file filed is the file converted,
// whatever is put at its name meanwhile; done and error folders on another
// file system get a complete file under its final name and nothing else; a
// camera raw's result is upright once. The real worker, the real exiftool
// and tificc (lcms2's utilities) for the conversion a user would compare.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"
#include "imageview/kVR_Tarvel_TiffExportFile.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QProcess>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using hot_test::Folders;
using hot_test::OtherFileSystem;
using hot_test::deviceOf;
using hot_test::WorkerRun;
using hot_test::waitFor;
namespace Files = kVR_Tarvel_HotfolderFiles;
typedef kVR_Tarvel_ImageParameter R;
typedef kVR_Tarvel_HotfolderWorker::FilingStage Stage;

namespace {

QString exiftool()
{
    return Files::exiftoolProgram();
}

// Runs a program with args; its standard output, trimmed.
QString run(const QString &program, const QStringList &args)
{
    QProcess tool;
    tool.start(program, args);
    if (!tool.waitForFinished(60000))
        return QStringLiteral("<timed out>");
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The names that appear in watched folders (created or moved in), as
// "<label>/<name>", read with inotify.
class AppearingNames
{
public:
    AppearingNames() : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {}
    ~AppearingNames()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    bool watch(const QString &folder, const QString &label)
    {
        const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(),
                                           IN_CREATE | IN_MOVED_TO);
        if (wd < 0)
            return false;
        m_labels.insert(wd, label);
        return true;
    }
    // Every name seen since the last call.
    QStringList take()
    {
        QStringList names;
        alignas(struct inotify_event) char buffer[65536];
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                if (event->len > 0)
                    names << m_labels.value(event->wd) + QLatin1Char('/') +
                                 QFile::decodeName(event->name);
                at += ssize_t(sizeof(struct inotify_event) + event->len);
            }
        }
        return names;
    }

private:
    int m_fd;
    QHash<int, QString> m_labels;
};

// The visible ones of names ("<label>/<name>").
QStringList visible(const QStringList &names)
{
    QStringList shown;
    for (const QString &n : names)
        if (!n.section(QLatin1Char('/'), 1).startsWith(QLatin1Char('.')))
            shown << n;
    shown.sort();
    return shown;
}

// The pixels of a TIFF's strips, one buffer.
QByteArray tiffPixels(const QString &path)
{
    QByteArray pixels;
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!t)
        return pixels;
    std::vector<char> strip(std::size_t(TIFFStripSize(t)));
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
        const tmsize_t n = TIFFReadEncodedStrip(t, s, strip.data(), tmsize_t(strip.size()));
        if (n < 0) {
            TIFFClose(t);
            return QByteArray();
        }
        pixels.append(strip.data(), int(n));
    }
    TIFFClose(t);
    return pixels;
}

// How far two 8-bit sample buffers of equal size lie apart: the mean
// difference of their samples, 256 when their sizes differ.
double meanDifference(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size() || a.isEmpty())
        return 256.0;
    double sum = 0.0;
    for (int i = 0; i < a.size(); ++i)
        sum += std::abs(int(quint8(a[i])) - int(quint8(b[i])));
    return sum / a.size();
}

// Whether a result is the conversion tificc made: the engine's matches and
// tificc's transforms differ in a few samples of a noisy image (the press
// profile has more than one black for some colours), by less than one level
// on the mean.
bool sameConversion(const QByteArray &result, const QByteArray &tificc)
{
    return meanDifference(result, tificc) < 1.0;
}

class HotfolderFilingTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        press = hot_test::setUpProfiles(f.root);
    }
    void TearDown() override { kVR_Tarvel_Settings::destroyInstance(); }

    // An 8-bit RGB TIFF of noise (seeded) with the default RGB profile
    // embedded, written beside the folders; its path.
    QString noise(const QString &name, int w, int h, std::uint32_t seed)
    {
        fixtures::TiffLayout l;
        l.width = std::uint32_t(w);
        l.height = std::uint32_t(h);
        l.icc = kVR_Color_builtinProfileData(3);
        l.value = [seed](std::uint32_t x, std::uint32_t y, int k) {
            std::uint32_t v = (x + 1) * 2654435761u ^ ((y + seed) * 40503u + std::uint32_t(k) * 97u);
            v ^= v >> 15;
            return (v * 2246822519u) >> 8 & 0xFF;
        };
        const QString path = f.root + QLatin1Char('/') + name;
        EXPECT_TRUE(fixtures::writeTiff(path, l));
        return path;
    }

    // The recipe whose result tificc makes too: to the press profile,
    // relative colorimetric, 8-bit CMYK.
    R pressRecipe() const
    {
        R r;
        r.setUseOutputProfile(true);
        r.setOutputType(1);
        r.setOutputProfilePath(press);
        r.setOutputRenderIntent(1);
        return r;
    }

    // tificc's conversion of source by the press recipe: its pixels.
    QByteArray tificc(const QByteArray &sourceBytes)
    {
        const QString tool = QStandardPaths::findExecutable(QStringLiteral("tificc"));
        EXPECT_FALSE(tool.isEmpty()) << "tificc (liblcms2-utils) is needed";
        QTemporaryDir dir;
        const QString in = dir.path() + QStringLiteral("/in.tif");
        const QString out = dir.path() + QStringLiteral("/out.tif");
        fixtures::writeFile(in, sourceBytes);
        run(tool, {QStringLiteral("-o") + press, QStringLiteral("-t1"), QStringLiteral("-w8"), in,
                   out});
        return tiffPixels(out);
    }

    Folders f;
    QString press;
};

} // namespace

TEST_F(HotfolderFilingTest, AFileRenamedOverTheSourceBeforeItIsTakenStaysAndIsConvertedItself)
{
    // A file that converts, and one that fails: each has a good file renamed
    // over it right after the last check before it is filed.
    struct Case
    {
        const char *what;
        bool sourceConverts;
    } cases[] = {{"converted source", true}, {"failed source", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folders g;
        const QString source = g.in + QStringLiteral("/r.tif");
        const QString first = noise(QStringLiteral("first.tif"), 40, 30, 1);
        const QString replacement = noise(QStringLiteral("replacement.tif"), 40, 30, 2);
        const QByteArray firstBytes = fixtures::readFile(first);
        const QByteArray newBytes = fixtures::readFile(replacement);
        if (c.sourceConverts)
            ASSERT_TRUE(QFile::rename(first, source));
        else
            fixtures::writeFile(source, "not an image at all");
        hot_test::backdate(source);
        std::atomic<int> checks(0);
        QStringList changed;
        WorkerRun worker(pressRecipe(), g, [&](kVR_Tarvel_HotfolderWorker *w) {
            w->setFilingHook([&](Stage stage, const QString &path) {
                if (stage == Stage::checked && checks++ == 0)
                    std::rename(QFile::encodeName(replacement).constData(),
                                QFile::encodeName(path).constData());
            });
        });
        QObject::connect(worker.worker, &kVR_Tarvel_HotfolderWorker::changedMeanwhile, &worker,
                         [&](const QString &n) { changed << n; });
        ASSERT_TRUE(waitFor([&] { return !worker.succeeded.isEmpty(); }, 60000));
        // Two whole passes more: nothing more may happen.
        ASSERT_TRUE(hot_test::waitForPasses(worker, 2));
        worker.stop();
        EXPECT_EQ(checks.load(), 2);
        EXPECT_EQ(changed, QStringList({"r.tif"}));
        EXPECT_EQ(worker.succeeded, QStringList({"r.tif"}));
        EXPECT_TRUE(worker.errors.isEmpty());
        // The file renamed over the source is converted and filed as itself;
        // the first one was replaced by it, and the take that found the new
        // file committed nothing: no result of the first one.
        EXPECT_EQ(Folders::files(g.in), QStringList());
        EXPECT_EQ(Folders::files(g.error), QStringList());
        EXPECT_EQ(Folders::files(g.done), QStringList({"r.tif"}));
        EXPECT_EQ(fixtures::readFile(g.done + QStringLiteral("/r.tif")), newBytes);
        const QByteArray expected = tificc(newBytes);
        const QString result = g.processed + QStringLiteral("/r.tif");
        EXPECT_EQ(Folders::files(g.processed), QStringList({"r.tif"}));
        EXPECT_TRUE(sameConversion(tiffPixels(result), expected))
            << meanDifference(tiffPixels(result), expected);
        // The other file's conversion is far from it.
        EXPECT_GT(meanDifference(tificc(firstBytes), expected), 20.0);
        for (const QString &folder : {g.in, g.processed, g.done, g.error})
            EXPECT_TRUE(Folders::hidden(folder).isEmpty()) << folder.toStdString();
    }
}

TEST_F(HotfolderFilingTest, DoneAndErrorOnAnotherFileSystemGetCompleteFilesUnderTheirFinalNames)
{
    const OtherFileSystem other(f.in);
    if (other.path().isEmpty())
        GTEST_SKIP() << "no second file system for the done and error folders: "
                     << other.why().toStdString();
    f.done = other.path() + QStringLiteral("/done");
    f.error = other.path() + QStringLiteral("/error");
    QDir().mkpath(f.done);
    QDir().mkpath(f.error);
    ASSERT_NE(deviceOf(f.done), deviceOf(f.in));

    // What a killed run left there: the temporaries of its copies, and a
    // user's hidden file of a similar name.
    const QString tag = Files::temporaryTag(f.in);
    QStringList leftovers;
    for (const QString &folder : {f.done, f.error}) {
        QString temporary;
        const int fd =
            kVR_Tarvel_createTemporaryBeside(folder + QStringLiteral("/x.tif"), tag, &temporary);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "partial", 7), 7);
        ::close(fd);
        leftovers << temporary;
        fixtures::writeFile(folder + QStringLiteral("/.x.tif.part"), "user's");
    }

    const QString good = noise(QStringLiteral("good.tif"), 40, 30, 3);
    const QString replacement = noise(QStringLiteral("replacement.tif"), 40, 30, 4);
    const QByteArray goodBytes = fixtures::readFile(good);
    const QByteArray newBytes = fixtures::readFile(replacement);
    ASSERT_TRUE(QFile::rename(good, f.in + QStringLiteral("/good.tif")));
    fixtures::writeFile(f.in + QStringLiteral("/bad.tif"), "not an image at all");
    hot_test::backdate(f.in + QStringLiteral("/bad.tif"));
    const QFileInfo goodInfo(f.in + QStringLiteral("/good.tif"));
    const QDateTime goodTime = goodInfo.lastModified();

    AppearingNames names;
    ASSERT_TRUE(names.watch(f.done, QStringLiteral("done")));
    ASSERT_TRUE(names.watch(f.error, QStringLiteral("error")));
    std::atomic<int> copies(0);
    WorkerRun worker(pressRecipe(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
        // A new file is renamed to the source's name while the first good
        // file is copied across.
        w->setFilingHook([&](Stage stage, const QString &path) {
            if (stage == Stage::copied && path.endsWith(QLatin1String("/good.tif")) &&
                copies++ == 0)
                std::rename(QFile::encodeName(replacement).constData(),
                            QFile::encodeName(path).constData());
        });
    });
    ASSERT_TRUE(waitFor([&] { return worker.succeeded.size() >= 2 && !worker.errors.isEmpty(); },
                        60000));
    ASSERT_TRUE(hot_test::waitForPasses(worker, 2));
    worker.stop();

    EXPECT_EQ(worker.succeeded, QStringList({"good.tif", "good.tif"}));
    EXPECT_EQ(worker.errors, QStringList({"bad.tif"}));
    EXPECT_EQ(Folders::files(f.in), QStringList());
    EXPECT_EQ(Folders::files(f.done), QStringList({"good.tif", "good_1.tif"}));
    EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/good.tif")), goodBytes);
    EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/good_1.tif")), newBytes);
    EXPECT_EQ(QFileInfo(f.done + QStringLiteral("/good.tif")).lastModified(), goodTime);
    EXPECT_EQ(Folders::files(f.error), QStringList({"bad.tif"}));
    EXPECT_EQ(fixtures::readFile(f.error + QStringLiteral("/bad.tif")),
              QByteArray("not an image at all"));
    EXPECT_EQ(Folders::files(f.processed), QStringList({"good.tif", "good_1.tif"}));
    // The killed run's temporaries are gone, the user's file stays, and the
    // only visible names that ever appeared are the final ones.
    for (const QString &leftover : leftovers)
        EXPECT_FALSE(QFileInfo::exists(leftover)) << leftover.toStdString();
    EXPECT_EQ(Folders::hidden(f.done), QStringList({".x.tif.part"}));
    EXPECT_EQ(Folders::hidden(f.error), QStringList({".x.tif.part"}));
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
    EXPECT_EQ(visible(names.take()),
              QStringList({"done/good.tif", "done/good_1.tif", "error/bad.tif"}));
}

TEST_F(HotfolderFilingTest, ASourceAKilledRunHadTakenGoesBackUnderItsName)
{
    const QString tag = Files::temporaryTag(f.in);
    const QString good = noise(QStringLiteral("k.tif"), 20, 10, 5);
    const QByteArray bytes = fixtures::readFile(good);
    // Taken by a run that was killed before it filed the file; users' hidden
    // files of similar names stay.
    const QString taken = f.in + QStringLiteral("/.k.tif.abc12.") + tag + QStringLiteral(".taken");
    ASSERT_TRUE(QFile::rename(good, taken));
    // Taken by a hot folder on this folder under its old name, before the
    // folder was renamed.
    const QString old = noise(QStringLiteral("o.tif"), 20, 10, 6);
    const QByteArray oldBytes = fixtures::readFile(old);
    ASSERT_TRUE(QFile::rename(old, f.in + QStringLiteral("/.o.tif.abc12.hot0123456789.taken")));
    fixtures::writeFile(f.in + QStringLiteral("/.k.tif.taken"), "user's");
    fixtures::writeFile(f.in + QStringLiteral("/.u.tif.abc12.mine.taken"), "user's");
    WorkerRun worker(R(), f);
    ASSERT_TRUE(waitFor([&] { return worker.succeeded.size() >= 2; }, 60000));
    worker.stop();
    EXPECT_EQ(QSet<QString>(worker.succeeded.begin(), worker.succeeded.end()),
              QSet<QString>({"k.tif", "o.tif"}));
    EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/k.tif")), bytes);
    EXPECT_EQ(fixtures::readFile(f.done + QStringLiteral("/o.tif")), oldBytes);
    EXPECT_EQ(Folders::hidden(f.in),
              QStringList({".k.tif.taken", ".u.tif.abc12.mine.taken"}));
}

TEST_F(HotfolderFilingTest, ARawResultIsUprightOnceAndATiffKeepsItsOrientation)
{
    ASSERT_FALSE(exiftool().isEmpty()) << "exiftool (libimage-exiftool-perl) is needed";
    // A landscape camera raw of 32 x 24 whose left quarter is bright, shot
    // in portrait: Orientation 6, the picture's top is the stored left.
    const QString dng = f.root + QStringLiteral("/portrait.dng");
    ASSERT_TRUE(fixtures::writeDng(dng, fixtures::DngKind::CfaRggb, 32, 24,
                                   [](std::uint32_t x, std::uint32_t) {
                                       return std::uint16_t(x < 8 ? 60000 : 3000);
                                   }));
    const QString tiff = f.root + QStringLiteral("/turned.tif");
    ASSERT_TRUE(hot_test::writeRgb(tiff, 32, 24, 8));
    for (const QString &path : {dng, tiff}) {
        run(exiftool(), {QStringLiteral("-q"), QStringLiteral("-overwrite_original"),
                         QStringLiteral("-n"), QStringLiteral("-IFD0:Orientation=6"), path});
        ASSERT_EQ(run(exiftool(), {QStringLiteral("-n"), QStringLiteral("-s3"),
                                   QStringLiteral("-IFD0:Orientation"), path}),
                  QStringLiteral("6"));
        ASSERT_TRUE(QFile::rename(path, f.in + QLatin1Char('/') + QFileInfo(path).fileName()));
    }
    WorkerRun worker(R(), f, [](kVR_Tarvel_HotfolderWorker *w) {
        w->setMetadataProgram(exiftool());
    });
    ASSERT_TRUE(waitFor([&] { return worker.succeeded.size() + worker.errors.size() >= 2; },
                        60000));
    worker.stop();
    ASSERT_TRUE(worker.errors.isEmpty());

    struct Expected
    {
        const char *name;
        std::uint32_t width, height;
        int orientation;
    } expected[] = {{"portrait.dng", 24, 32, 1}, {"turned.tif", 32, 24, 6}};
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.name);
        const QString result = Files::tiffTargetPath(f.processed + QLatin1Char('/') + e.name);
        const hot_test::TiffInfo info = hot_test::readTiff(result);
        ASSERT_TRUE(info.opened);
        EXPECT_EQ(info.width, e.width);
        EXPECT_EQ(info.height, e.height);
        TIFF *t = TIFFOpen(QFile::encodeName(result).constData(), "r");
        ASSERT_TRUE(t);
        std::uint16_t orientation = 0;
        TIFFGetFieldDefaulted(t, TIFFTAG_ORIENTATION, &orientation);
        TIFFClose(t);
        EXPECT_EQ(orientation, e.orientation);
        // No Orientation elsewhere (XMP) says otherwise.
        const QStringList all = run(exiftool(), {QStringLiteral("-a"), QStringLiteral("-n"),
                                                 QStringLiteral("-s3"),
                                                 QStringLiteral("-Orientation"), result})
                                    .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &value : all)
            EXPECT_EQ(value.trimmed(), QString::number(e.orientation));
    }
    // The raw's pixels are turned once: the stored left, bright, is the
    // picture's top. The result is 16-bit CIELab; L is the first sample.
    const QString raw = f.processed + QStringLiteral("/portrait.tif");
    const QByteArray pixels = tiffPixels(raw);
    ASSERT_EQ(pixels.size(), 24 * 32 * 3 * 2);
    const auto lightness = [&](int x, int y) {
        const auto *p = reinterpret_cast<const std::uint16_t *>(pixels.constData());
        return int(p[(y * 24 + x) * 3]);
    };
    EXPECT_GT(lightness(12, 2), lightness(12, 29) + 10000);
    EXPECT_GT(lightness(12, 2), lightness(12, 16) + 10000);
}

TEST_F(HotfolderFilingTest, AFileThatChangesBeforeItIsFiledSetsTheProgressBackAndSaysSo)
{
    enum When { whileConverted, rightAfterItFailed, whileItWaitsAsFailed, deletedWhileItWaits };
    struct Case
    {
        const char *what;
        When when;
        const char *event;
    } cases[] = {
        {"renamed over while it converts", whileConverted, "changed c.tif"},
        {"rewritten right after it failed", rightAfterItFailed, "changed c.tif"},
        {"rewritten while it waits to be filed as failed", whileItWaitsAsFailed, "changed c.tif"},
        {"deleted while it waits to be filed as failed", deletedWhileItWaits, "gone c.tif"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folders g;
        const QString source = g.in + QStringLiteral("/c.tif");
        const QString replacement = noise(QStringLiteral("replacement.tif"), 40, 250, 6);
        if (c.when == whileConverted)
            ASSERT_TRUE(QFile::rename(noise(QStringLiteral("first.tif"), 40, 450, 7), source));
        else
            fixtures::writeFile(source, "not an image at all");
        std::atomic<int> conversions(0);
        std::atomic<int> waits(0);
        QStringList events;
        WorkerRun worker(pressRecipe(), g, [&](kVR_Tarvel_HotfolderWorker *w) {
            // Once the failed file waits to be filed as failed.
            w->setFilingHook([&](Stage stage, const QString &path) {
                if (stage != Stage::waitingAsFailed || waits++ != 0)
                    return;
                if (c.when == whileItWaitsAsFailed) {
                    QFile file(path);
                    if (file.open(QIODevice::Append))
                        file.write(" and more");
                } else if (c.when == deletedWhileItWaits) {
                    QFile::remove(path);
                }
            });
            w->setConversionHook([&](const QString &path) {
                if (conversions++ != 0)
                    return;
                if (c.when == whileConverted) {
                    std::rename(QFile::encodeName(replacement).constData(),
                                QFile::encodeName(path).constData());
                } else if (c.when == rightAfterItFailed) {
                    QFile file(path);
                    if (file.open(QIODevice::Append))
                        file.write(" and more");
                }
            });
        });
        using W = kVR_Tarvel_HotfolderWorker;
        QObject::connect(worker.worker, &W::processing, &worker,
                         [&](const QString &n) { events << QStringLiteral("processing ") + n; });
        QObject::connect(worker.worker, &W::progress, &worker, [&](double p) {
            events << (p == 0.0 ? QStringLiteral("0") : p < 1.0 ? QStringLiteral("part")
                                                                 : QStringLiteral("1"));
        });
        QObject::connect(worker.worker, &W::changedMeanwhile, &worker,
                         [&](const QString &n) { events << QStringLiteral("changed ") + n; });
        QObject::connect(worker.worker, &W::gone, &worker,
                         [&](const QString &n) { events << QStringLiteral("gone ") + n; });
        const QString expected = QString::fromLatin1(c.event);
        ASSERT_TRUE(waitFor([&] { return events.contains(expected); }, 60000));
        worker.stop();
        EXPECT_FALSE(events.contains(QStringLiteral("changed c.tif")) &&
                     events.contains(QStringLiteral("gone c.tif")));
        const int changed = events.indexOf(expected);
        ASSERT_GE(changed, 2);
        EXPECT_EQ(events.at(changed - 1), QStringLiteral("0"));
        if (c.when == whileConverted) {
            EXPECT_TRUE(events.mid(0, changed).contains(QStringLiteral("part")));
        }
        // Nothing was filed as failed that changed.
        EXPECT_TRUE(worker.errors.isEmpty());
        EXPECT_TRUE(Folders::files(g.error).isEmpty());
    }
}

TEST_F(HotfolderFilingTest, AFileThatCannotBeFiledTellsTheFolderOnlyWhenTheFolderIsAtFault)
{
    // Once its result is committed, the done folder is removed, or the
    // taken source itself goes away: the worker tells the folder that does
    // not exist, and none for a source that is gone.
    struct Case
    {
        const char *what;
        bool doneFolderRemoved;
    } cases[] = {{"its done folder removed", true}, {"its taken source removed", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folders g;
        const QString source = g.in + QStringLiteral("/r.tif");
        ASSERT_TRUE(QFile::rename(noise(QStringLiteral("r.tif"), 40, 30, 3), source));
        const QString folder = c.doneFolderRemoved ? g.done : QString();
        std::atomic<int> hooks(0);
        WorkerRun worker(pressRecipe(), g, [&](kVR_Tarvel_HotfolderWorker *w) {
            w->setFilingHook([&](Stage stage, const QString &) {
                if (stage != Stage::committed || hooks++ != 0)
                    return;
                if (!folder.isEmpty()) {
                    QDir(folder).removeRecursively();
                    return;
                }
                // The source was taken right before the commit.
                const QDir in(g.in);
                for (const QString &taken :
                     in.entryList({QStringLiteral("*.taken")}, QDir::Files | QDir::Hidden))
                    QFile::remove(in.filePath(taken));
            });
        });
        QStringList reported;
        QObject::connect(worker.worker, &kVR_Tarvel_HotfolderWorker::failedBecause, &worker,
                         [&](const QString &n, int code, const QString &in) {
                             reported << n + QLatin1Char(' ') + QString::number(code) +
                                             QLatin1Char(' ') + in;
                         });
        ASSERT_TRUE(waitFor([&] { return !reported.isEmpty(); }, 60000));
        ASSERT_TRUE(hot_test::waitForPasses(worker, 2));
        worker.stop();
        EXPECT_EQ(hooks.load(), 1);
        EXPECT_EQ(reported, QStringList({QStringLiteral("r.tif ") + QString::number(ENOENT) +
                                         QLatin1Char(' ') + folder}))
            << reported.join(QStringLiteral(" | ")).toStdString();
        EXPECT_EQ(worker.errors, QStringList({"r.tif"}));
        EXPECT_TRUE(worker.succeeded.isEmpty());
        // The result stays; the source is back under its name unless it
        // went away.
        EXPECT_EQ(Folders::files(g.processed), QStringList({"r.tif"}));
        EXPECT_EQ(Folders::files(g.in),
                  c.doneFolderRemoved ? QStringList({"r.tif"}) : QStringList());
    }
}
