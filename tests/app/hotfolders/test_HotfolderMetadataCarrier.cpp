// The metadata tool rewrites a small carrier of a TIFF result instead of the
// whole result: the result has the same metadata and pixels as when the tool
// rewrites it whole, a result the carrier does not take is rewritten whole,
// and a cancel or a kill while the strips are copied leaves nothing behind.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"

#include <QProcess>

#include <algorithm>
#include <csignal>
#include <cstdarg>

#include <fcntl.h>
#include <unistd.h>

using hot_test::Folders;
using hot_test::WorkerRun;
using hot_test::waitFor;
namespace Files = kVR_Tarvel_HotfolderFiles;
typedef kVR_Tarvel_ImageParameter R;

namespace {

class HotfolderMetadataCarrierTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        tool = Files::exiftoolProgram();
        hot_test::setUpProfiles(f.root);
    }
    void TearDown() override
    {
        Files::MetadataTool::setCarrierUsed(true);
        Files::MetadataTool::setAssemblyHook(nullptr);
        kVR_Tarvel_Settings::destroyInstance();
    }

    Folders f;
    QString tool;
};

QString run(const QString &tool, const QStringList &arguments)
{
    QProcess p;
    p.start(tool, arguments);
    if (!p.waitForFinished(tarvel_test::watchdogMs))
        return QStringLiteral("<no answer>");
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Metadata of every group as the tool lists it, without what belongs to
// the file rather than to its content (its name, size, dates) and the
// offsets of its strips.
QStringList metadataOf(const QString &tool, const QString &path)
{
    QStringList lines;
    const QStringList all =
        run(tool, {QStringLiteral("-a"), QStringLiteral("-G1"), QStringLiteral("-s"), path})
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &line : all)
        if (!line.startsWith(QLatin1String("[System]")) &&
            !line.contains(QLatin1String(" StripOffsets ")))
            lines << line;
    return lines;
}

int warnings = 0;
void countWarning(const char *, const char *, va_list)
{
    ++warnings;
}

// The pixels of every strip (or tile) as libtiff reads them; empty when
// one cannot be read. *warned receives libtiff's warnings.
QByteArray pixelsOf(const QString &path, int *warned)
{
    warnings = 0;
    const TIFFErrorHandler previous = TIFFSetWarningHandler(countWarning);
    QByteArray all;
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    bool ok = t != nullptr;
    if (t) {
        const bool tiled = TIFFIsTiled(t);
        std::vector<char> buffer(std::size_t(tiled ? TIFFTileSize(t) : TIFFStripSize(t)));
        const std::uint32_t parts = tiled ? TIFFNumberOfTiles(t) : TIFFNumberOfStrips(t);
        for (std::uint32_t s = 0; s < parts; ++s) {
            const tmsize_t n =
                tiled ? TIFFReadEncodedTile(t, s, buffer.data(), tmsize_t(buffer.size()))
                      : TIFFReadEncodedStrip(t, s, buffer.data(), tmsize_t(buffer.size()));
            ok = ok && n > 0;
            if (n > 0)
                all.append(buffer.data(), int(n));
        }
        TIFFClose(t);
    }
    TIFFSetWarningHandler(previous);
    *warned = warnings;
    return ok ? all : QByteArray();
}

// A source with EXIF, GPS, XMP and IPTC metadata.
bool writeTaggedSource(const QString &tool, const QString &path, int w, int h)
{
    if (!hot_test::writeRgb(path, w, h, 16))
        return false;
    QProcess tag;
    tag.start(tool, {QStringLiteral("-Artist=Carrier Test"), QStringLiteral("-Copyright=Tarvel"),
                     QStringLiteral("-DateTimeOriginal=2024:01:02 03:04:05"),
                     QStringLiteral("-ExposureTime=1/250"), QStringLiteral("-GPSLatitude=48.5"),
                     QStringLiteral("-GPSLatitudeRef=N"), QStringLiteral("-GPSLongitude=9.25"),
                     QStringLiteral("-GPSLongitudeRef=E"), QStringLiteral("-XMP-dc:Subject=noise"),
                     QStringLiteral("-XMP-dc:Title=Carrier"), QStringLiteral("-IPTC:Keywords=hot"),
                     QStringLiteral("-IPTC:City=Stuttgart"), QStringLiteral("-overwrite_original"),
                     path});
    return tag.waitForFinished(tarvel_test::watchdogMs) && tag.exitCode() == 0;
}

qint64 sizeOf(const QString &path)
{
    return QFileInfo(path).size();
}

} // namespace

TEST_F(HotfolderMetadataCarrierTest, AResultThroughTheCarrierHasTheMetadataAndPixelsOfAWholeRewrite)
{
    if (tool.isEmpty())
        GTEST_SKIP() << "no exiftool on PATH";
    // Strips of 100 rows: three of them, the last one short.
    const QString source = f.root + QStringLiteral("/s.tif");
    ASSERT_TRUE(writeTaggedSource(tool, source, 320, 250));

    struct Case
    {
        const char *what;
        bool carrier;
        QString result;
        quint64 given = 0;
    };
    Case cases[] = {{"whole", false, QString()}, {"carrier", true, QString()}};
    for (Case &c : cases) {
        SCOPED_TRACE(c.what);
        Folders g;
        ASSERT_TRUE(QFile::copy(source, g.in + QStringLiteral("/s.tif")));
        hot_test::backdate(g.in + QStringLiteral("/s.tif"));
        Files::MetadataTool::setCarrierUsed(c.carrier);
        QStringList notCopied;
        const quint64 before = Files::MetadataTool::bytesGiven();
        {
            WorkerRun run(R(), g, [&](kVR_Tarvel_HotfolderWorker *w) {
                w->setMetadataProgram(tool);
            });
            QObject::connect(run.worker, &kVR_Tarvel_HotfolderWorker::metadataNotCopied, &run,
                             [&](const QString &n) { notCopied << n; });
            ASSERT_TRUE(waitFor([&] { return !run.succeeded.isEmpty(); }, tarvel_test::watchdogMs));
            run.stop();
        }
        c.given = Files::MetadataTool::bytesGiven() - before;
        EXPECT_EQ(notCopied, QStringList());
        EXPECT_EQ(Folders::files(g.processed), QStringList({"s.tif"}));
        EXPECT_EQ(Folders::hidden(g.processed), QStringList());
        c.result = f.root + QLatin1Char('/') + QLatin1String(c.what) + QStringLiteral(".tif");
        ASSERT_TRUE(QFile::copy(g.processed + QStringLiteral("/s.tif"), c.result));
    }
    const Case &whole = cases[0];
    const Case &carrier = cases[1];

    // The same metadata, the source's descriptive tags among them.
    const QStringList metadata = metadataOf(tool, carrier.result);
    EXPECT_EQ(metadata, metadataOf(tool, whole.result));
    const char *const expected[][2] = {{"[IFD0]", "Artist : Carrier Test"},
                                       {"[ExifIFD]", "DateTimeOriginal : 2024:01:02 03:04:05"},
                                       {"[GPS]", "GPSLatitudeRef : North"},
                                       {"[XMP-dc]", "Title : Carrier"},
                                       {"[IPTC]", "City : Stuttgart"},
                                       {"[IFD0]", "Compression : Uncompressed"}};
    for (const auto &line : expected) {
        const QString wanted = QLatin1String(line[0]) + QLatin1Char(' ') + QLatin1String(line[1]);
        EXPECT_TRUE(std::any_of(metadata.begin(), metadata.end(), [&](const QString &m) {
            return m.simplified() == wanted;
        })) << line[0] << ' ' << line[1];
    }

    // The same pixels, every strip read without a warning.
    int warnedWhole = -1, warnedCarrier = -1;
    const QByteArray pixels = pixelsOf(carrier.result, &warnedCarrier);
    EXPECT_EQ(pixels.size(), 320 * 250 * 3 * 2);
    EXPECT_EQ(pixels, pixelsOf(whole.result, &warnedWhole));
    EXPECT_EQ(warnedCarrier, 0);
    EXPECT_EQ(warnedWhole, 0);

    // The tool rewrote the whole result once, and through the carrier a
    // file of a few kilobytes.
    EXPECT_GE(whole.given, quint64(320 * 250 * 6));
    EXPECT_GT(carrier.given, 0u);
    EXPECT_LT(carrier.given, quint64(sizeOf(carrier.result) / 16));
}

TEST_F(HotfolderMetadataCarrierTest, ATargetTheCarrierDoesNotTakeIsRewrittenWhole)
{
    if (tool.isEmpty())
        GTEST_SKIP() << "no exiftool on PATH";
    const QString source = f.in + QStringLiteral("/m.tif");
    ASSERT_TRUE(writeTaggedSource(tool, source, 16, 16));
    struct Case
    {
        const char *what;
        fixtures::TiffLayout layout;
        bool carried;
    };
    const auto layout = [](bool tiled, bool bigEndian, std::uint16_t compression) {
        fixtures::TiffLayout l;
        l.width = 64;
        l.height = 48;
        l.rowsPerStrip = 10;
        l.tiled = tiled;
        l.bigEndian = bigEndian;
        l.compression = compression;
        return l;
    };
    const Case cases[] = {
        {"strips", layout(false, false, COMPRESSION_NONE), true},
        {"big-endian strips", layout(false, true, COMPRESSION_NONE), true},
        {"tiles", layout(true, false, COMPRESSION_NONE), false},
        {"LZW tiles", layout(true, true, COMPRESSION_LZW), false},
    };
    const int fd = ::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    Files::MetadataTool metadata(tool, Files::temporaryTag(f.in));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString target = f.processed + QStringLiteral("/.m.tif.part");
        ASSERT_TRUE(fixtures::writeTiff(target, c.layout));
        int warned = -1;
        const QByteArray pixels = pixelsOf(target, &warned);
        ASSERT_FALSE(pixels.isEmpty());
        const qint64 size = sizeOf(target);
        const quint64 before = Files::MetadataTool::bytesGiven();
        EXPECT_EQ(metadata.copy(fd, source, target, tarvel_test::watchdogMs, nullptr),
                  Files::ToolResult::done);
        const quint64 given = Files::MetadataTool::bytesGiven() - before;
        if (c.carried)
            EXPECT_LT(given, quint64(size));
        else
            EXPECT_EQ(given, quint64(size));
        EXPECT_EQ(run(tool, {QStringLiteral("-s3"), QStringLiteral("-Artist"), target}).trimmed(),
                  QStringLiteral("Carrier Test"));
        EXPECT_EQ(
            run(tool, {QStringLiteral("-s3"), QStringLiteral("-IPTC:City"), target}).trimmed(),
            QStringLiteral("Stuttgart"));
        EXPECT_EQ(pixelsOf(target, &warned), pixels);
        EXPECT_EQ(warned, 0);
        EXPECT_EQ(Folders::hidden(f.processed), QStringList({".m.tif.part"}));
        QFile::remove(target);
    }
    ::close(fd);
}

TEST_F(HotfolderMetadataCarrierTest, ACancelWhileTheStripsAreCopiedLeavesNoTemporaries)
{
    if (tool.isEmpty())
        GTEST_SKIP() << "no exiftool on PATH";
    const QString source = f.in + QStringLiteral("/c.tif");
    ASSERT_TRUE(writeTaggedSource(tool, source, 200, 150));
    hot_test::backdate(source);
    const QString tag = Files::temporaryTag(f.in);
    std::atomic<int> parts{0};
    QStringList seen;
    kVR_Tarvel_HotfolderWorker *worker = nullptr;
    Files::MetadataTool::setAssemblyHook([&] {
        // In the worker's thread: what lies beside the result now, the
        // carrier gone and the file being put together, is a temporary
        // of the hot folder (a killed run's successor removes it).
        if (parts++ == 0) {
            seen = Folders::hidden(f.processed);
            worker->requestCancel();
        }
    });
    {
        WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) {
            w->setMetadataProgram(tool);
            worker = w;
        });
        ASSERT_TRUE(waitFor([&] { return run.finishedCount == 1; }, tarvel_test::watchdogMs));
        run.stop();
        EXPECT_TRUE(run.succeeded.isEmpty());
        EXPECT_TRUE(run.errors.isEmpty());
    }
    Files::MetadataTool::setAssemblyHook(nullptr);
    EXPECT_EQ(parts.load(), 1);
    // The result's own temporary and the one being put together.
    EXPECT_EQ(seen.size(), 2) << seen.join(QLatin1Char(' ')).toStdString();
    for (const QString &name : seen)
        EXPECT_TRUE(Files::isTemporaryOf(name, tag)) << name.toStdString();
    EXPECT_EQ(Folders::files(f.processed), QStringList());
    EXPECT_EQ(Folders::hidden(f.processed), QStringList());
    EXPECT_EQ(Folders::files(f.in), QStringList({"c.tif"}));
    EXPECT_EQ(Folders::files(f.done), QStringList());
}

// Not run by itself: a worker with the metadata tool that the process kills
// itself (SIGKILL) as it starts copying the strips after the carrier.
TEST(HotfolderCarrierKilled, DISABLED_Child)
{
    const QString root = qEnvironmentVariable("TARVEL_HOT_CHILD_ROOT");
    const QString tool = qEnvironmentVariable("TARVEL_HOT_CHILD_TOOL");
    ASSERT_FALSE(root.isEmpty());
    ASSERT_FALSE(tool.isEmpty());
    QTemporaryDir profiles;
    hot_test::setUpProfiles(profiles.path());
    const QString in = root + QStringLiteral("/Hot");
    kVR_Tarvel_HotfolderWorker worker(R(), in, in + QStringLiteral("/processed"),
                                      in + QStringLiteral("/done"), in + QStringLiteral("/error"));
    worker.setMetadataProgram(tool);
    Files::MetadataTool::setAssemblyHook([] { ::raise(SIGKILL); });
    worker.process();
}

TEST_F(HotfolderMetadataCarrierTest, AKillWhileTheStripsAreCopiedGivesOneResultAtTheNextStart)
{
    if (tool.isEmpty())
        GTEST_SKIP() << "no exiftool on PATH";
    const QString source = f.in + QStringLiteral("/k.tif");
    ASSERT_TRUE(writeTaggedSource(tool, source, 200, 150));
    hot_test::backdate(source);
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TARVEL_HOT_CHILD_ROOT"), f.root);
    environment.insert(QStringLiteral("TARVEL_HOT_CHILD_TOOL"), tool);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=HotfolderCarrierKilled.DISABLED_Child"),
                 QStringLiteral("--gtest_also_run_disabled_tests")});
    ASSERT_TRUE(child.waitForStarted(tarvel_test::watchdogMs));
    ASSERT_TRUE(child.waitForFinished(tarvel_test::watchdogMs));
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);
    // Killed with the result's temporary and the file being put together
    // beside it, both of the hot folder; nothing committed.
    const QString tag = Files::temporaryTag(f.in);
    const QStringList left = Folders::hidden(f.processed);
    EXPECT_EQ(left.size(), 2) << left.join(QLatin1Char(' ')).toStdString();
    for (const QString &name : left)
        EXPECT_TRUE(Files::isTemporaryOf(name, tag)) << name.toStdString();
    EXPECT_EQ(Folders::files(f.processed), QStringList());

    // The next start removes them and converts the source once, with its
    // metadata.
    {
        WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) { w->setMetadataProgram(tool); });
        ASSERT_TRUE(waitFor([&] { return run.succeeded.contains(QStringLiteral("k.tif")); },
                            tarvel_test::watchdogMs));
        run.stop();
        EXPECT_TRUE(run.errors.isEmpty());
    }
    EXPECT_EQ(Folders::files(f.processed), QStringList({"k.tif"}));
    EXPECT_EQ(Folders::hidden(f.processed), QStringList());
    EXPECT_EQ(Folders::files(f.done), QStringList({"k.tif"}));
    EXPECT_TRUE(Folders::files(f.in).isEmpty());
    EXPECT_TRUE(Folders::hidden(f.in).isEmpty());
    const QString result = f.processed + QStringLiteral("/k.tif");
    EXPECT_EQ(run(tool, {QStringLiteral("-s3"), QStringLiteral("-Artist"), result}).trimmed(),
              QStringLiteral("Carrier Test"));
    int warned = -1;
    EXPECT_FALSE(pixelsOf(result, &warned).isEmpty());
    EXPECT_EQ(warned, 0);
}

TEST_F(HotfolderMetadataCarrierTest, ASourceOfTheLongestNameGetsItsMetadataThroughTheCarrier)
{
    if (tool.isEmpty())
        GTEST_SKIP() << "no exiftool on PATH";
    // 255 bytes: the result's temporary and the carrier's are cut to fit.
    const QString name = QString(251, QLatin1Char('n')) + QStringLiteral(".tif");
    const QString source = f.in + QLatin1Char('/') + name;
    // Tagged under a short name: the tool writes beside its target under
    // the target's name and a suffix, which no name this long leaves room
    // for.
    const QString tagged = f.root + QStringLiteral("/long.tif");
    ASSERT_TRUE(writeTaggedSource(tool, tagged, 120, 90));
    ASSERT_TRUE(QFile::rename(tagged, source));
    hot_test::backdate(source);
    const quint64 before = Files::MetadataTool::bytesGiven();
    {
        WorkerRun run(R(), f, [&](kVR_Tarvel_HotfolderWorker *w) { w->setMetadataProgram(tool); });
        ASSERT_TRUE(waitFor([&] { return run.succeeded.contains(name); }, tarvel_test::watchdogMs));
        run.stop();
        EXPECT_TRUE(run.errors.isEmpty());
    }
    const QString result = f.processed + QLatin1Char('/') + name;
    EXPECT_EQ(Folders::files(f.processed), QStringList({name}));
    EXPECT_EQ(Folders::hidden(f.processed), QStringList());
    // The tool was given a carrier, not the whole result.
    EXPECT_LT(Files::MetadataTool::bytesGiven() - before, quint64(sizeOf(result) / 16));
    EXPECT_EQ(run(tool, {QStringLiteral("-s3"), QStringLiteral("-Artist"), result}).trimmed(),
              QStringLiteral("Carrier Test"));
}
