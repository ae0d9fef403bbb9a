#ifndef TARVEL_TESTS_HOTFOLDERTESTSUPPORT_H
#define TARVEL_TESTS_HOTFOLDERTESTSUPPORT_H

#include "app/core/kVR_Tarvel_Settings.h"
#include "app/kVR_Tarvel_HotfolderWorker.h"
#include "common/Watchdog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/syntheticProfiles.h"
#include "imagefiles/ImageFixtures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>

#include <sys/mount.h>
#include <sys/stat.h>

namespace hot_test {

// While set, called with the path of each open (open and open64) of this
// test program, which pass through test_HotfolderOpenedSource.cpp.
extern std::atomic<void (*)(const char *path)> openWatcher;

// The default profiles of the settings: the built-in sRGB and Lab ones and a
// synthetic press profile written into folder.
inline QString setUpProfiles(const QString &folder)
{
    const QString press = folder + QStringLiteral("/press.icc");
    fixtures::writeFile(press, syntheticprofiles::pressProfile(0.02));
    kVR_Color_registerBuiltinProfiles();
    kVR_Tarvel_Settings::destroyInstance();
    {
        QSettings store;
        store.clear();
        store.setValue(QStringLiteral("/defaultRGBProfilePath"), kVR_Color_builtinProfilePath(3));
        store.setValue(QStringLiteral("/defaultLabProfilePath"), kVR_Color_builtinProfilePath(0));
        store.setValue(QStringLiteral("/defaultCMYKProfilePath"), press);
        store.sync();
    }
    kVR_Tarvel_Settings::destroyInstance();
    return press;
}

// Names the file at path as record's result, with its size, identity and
// digest; false when it cannot be statted.
inline bool recordResult(kVR_Tarvel_HotfolderFiles::TakenRecord *record, const QString &path)
{
    namespace Files = kVR_Tarvel_HotfolderFiles;
    Files::ListedFile file;
    if (!Files::statFile(path, &file))
        return false;
    record->result = path;
    record->resultSize = file.size;
    record->resultIdentity = Files::fileIdentity(file);
    record->resultDigest = Files::contentDigest(path);
    return true;
}

inline dev_t deviceOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_dev : dev_t(0);
}

// A private folder on another file system than near's: in /dev/shm when
// that is a file system of its own (it is a tmpfs on Linux), else a tmpfs
// mounted for the test (root only). path() is empty, and why() says why,
// when neither can be had.
class OtherFileSystem
{
public:
    explicit OtherFileSystem(const QString &near)
    {
        const dev_t here = deviceOf(near);
        m_shm = std::make_unique<QTemporaryDir>(QStringLiteral("/dev/shm/tarvel-hot-XXXXXX"));
        if (m_shm->isValid() && deviceOf(m_shm->path()) != here) {
            m_path = m_shm->path();
            return;
        }
        m_why = m_shm->isValid() ? QStringLiteral("/dev/shm is on the same file system")
                                 : QStringLiteral("/dev/shm cannot be used");
        m_shm.reset();
        m_mountPoint = std::make_unique<QTemporaryDir>();
        const QByteArray point = QFile::encodeName(m_mountPoint->path());
        if (::mount("tarvel-test", point.constData(), "tmpfs", 0, "size=64m,mode=0700") != 0) {
            m_why += QStringLiteral("; mounting a tmpfs failed: ") +
                     QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        m_mounted = true;
        if (deviceOf(m_mountPoint->path()) != here)
            m_path = m_mountPoint->path();
    }
    ~OtherFileSystem()
    {
        if (m_mounted)
            ::umount2(QFile::encodeName(m_mountPoint->path()).constData(), MNT_DETACH);
    }
    QString path() const { return m_path; }
    QString why() const { return m_why; }

private:
    std::unique_ptr<QTemporaryDir> m_shm;
    std::unique_ptr<QTemporaryDir> m_mountPoint;
    bool m_mounted = false;
    QString m_path;
    QString m_why;
};

// A hot folder's four folders in a temporary folder.
struct Folders
{
    Folders()
    {
        root = dir.path();
        in = root + QStringLiteral("/Hot");
        processed = in + QStringLiteral("/processed");
        done = in + QStringLiteral("/done");
        error = in + QStringLiteral("/error");
        for (const QString &f : {in, processed, done, error})
            QDir().mkpath(f);
    }
    // Visible file names of a folder, sorted.
    static QStringList files(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files, QDir::Name);
    }
    static QStringList hidden(const QString &folder)
    {
        QStringList all = QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
        QStringList h;
        for (const QString &n : all)
            if (n.startsWith(QLatin1Char('.')))
                h << n;
        return h;
    }
    QTemporaryDir dir;
    QString root, in, processed, done, error;
};

// Gives path a modification time seconds ago: a file written long ago,
// which no copy still grows.
inline void backdate(const QString &path, int seconds = 3600)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-seconds),
                                 QFileDevice::FileModificationTime));
}

// A w x h RGB TIFF of noise (16 or 8 bits).
inline bool writeRgb(const QString &path, int w, int h, int bits = 16,
                     const QByteArray &iptc = QByteArray(), int channels = 3)
{
    fixtures::TiffLayout l;
    l.width = std::uint32_t(w);
    l.height = std::uint32_t(h);
    l.samplesPerPixel = std::uint16_t(channels);
    l.bitsPerSample = std::uint16_t(bits);
    l.photometric = channels == 3   ? PHOTOMETRIC_RGB
                    : channels == 4 ? PHOTOMETRIC_SEPARATED
                                    : PHOTOMETRIC_MINISBLACK;
    l.iptc = iptc;
    l.value = [](std::uint32_t x, std::uint32_t y, int k) {
        std::uint32_t v = x * 2654435761u ^ (y * 40503u + std::uint32_t(k) * 97u);
        v ^= v >> 13;
        return (v * 2246822519u) & 0xFFFF;
    };
    return fixtures::writeTiff(path, l);
}

struct TiffInfo
{
    bool opened = false;
    int photometric = -1;
    int bits = 0;
    int samples = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t rowsPerStrip = 0;
    // The resolution tags; unit 0 without a ResolutionUnit tag.
    float xResolution = 0.0f;
    float yResolution = 0.0f;
    std::uint16_t resolutionUnit = 0;
    QByteArray icc;
    QByteArray iptc;
    bool stripsRead = false;
};

inline TiffInfo readTiff(const QString &path)
{
    TiffInfo info;
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!t)
        return info;
    info.opened = true;
    std::uint16_t v = 0;
    if (TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &v))
        info.photometric = v;
    if (TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &v))
        info.bits = v;
    if (TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &v))
        info.samples = v;
    TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &info.width);
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &info.height);
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &info.rowsPerStrip);
    TIFFGetField(t, TIFFTAG_XRESOLUTION, &info.xResolution);
    TIFFGetField(t, TIFFTAG_YRESOLUTION, &info.yResolution);
    TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &info.resolutionUnit);
    std::uint32_t count = 0;
    void *data = nullptr;
    if (TIFFGetField(t, TIFFTAG_ICCPROFILE, &count, &data) && data)
        info.icc = QByteArray(static_cast<const char *>(data), int(count));
    count = 0;
    data = nullptr;
    if (TIFFGetField(t, TIFFTAG_RICHTIFFIPTC, &count, &data) && data)
        info.iptc = QByteArray(static_cast<const char *>(data), int(count));
    info.stripsRead = true;
    std::vector<unsigned char> buffer(std::size_t(TIFFStripSize(t)));
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
        if (TIFFReadEncodedStrip(t, s, buffer.data(), tmsize_t(buffer.size())) < 0)
            info.stripsRead = false;
    }
    TIFFClose(t);
    return info;
}

// Runs until pred holds or ms have passed, handling queued signals.
// Runs exiftool with args; its standard output, trimmed.
inline QString runExiftool(const QStringList &args)
{
    QProcess tool;
    tool.start(kVR_Tarvel_HotfolderFiles::exiftoolProgram(), args);
    if (!tool.waitForFinished(tarvel_test::watchdogMs))
        return QStringLiteral("<timed out>");
    return QString::fromUtf8(tool.readAllStandardOutput()).trimmed();
}

// The environment of a child test of this program: this one's with env,
// the file system library preloaded (env's TARVEL_SHIM_* say what it does)
// and no screen.
inline QProcessEnvironment shimmedEnvironment(const QMap<QString, QString> &env)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = env.constBegin(); it != env.constEnd(); ++it)
        environment.insert(it.key(), it.value());
    environment.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(TARVEL_FS_SHIM));
    // The sanitizers' runtime need not come first when a library is
    // preloaded before it.
    QString asan = environment.value(QStringLiteral("ASAN_OPTIONS"));
    asan += (asan.isEmpty() ? QString() : QStringLiteral(":")) +
            QStringLiteral("verify_asan_link_order=0");
    environment.insert(QStringLiteral("ASAN_OPTIONS"), asan);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    return environment;
}

// The decoded strips of a TIFF, one after the other; empty when it does not
// open or a strip does not read.
inline QByteArray stripsOf(const QString &path)
{
    QByteArray all;
    TIFF *t = TIFFOpen(QFile::encodeName(path).constData(), "r");
    if (!t)
        return all;
    QByteArray buffer(int(TIFFStripSize(t)), '\0');
    for (tstrip_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
        const tmsize_t n = TIFFReadEncodedStrip(t, s, buffer.data(), tmsize_t(buffer.size()));
        if (n < 0) {
            all.clear();
            break;
        }
        all.append(buffer.constData(), int(n));
    }
    TIFFClose(t);
    return all;
}

inline bool waitFor(const std::function<bool()> &pred, int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (!pred()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

// One worker in a thread of its own, its signals collected in the test's
// thread.
class WorkerRun : public QObject
{
public:
    WorkerRun(const kVR_Tarvel_ImageParameter &recipe, const Folders &f,
        const std::function<void(kVR_Tarvel_HotfolderWorker *)> &setUp = nullptr,
        const QString &errorFolder = QStringLiteral("<default>"))
    {
        worker = new kVR_Tarvel_HotfolderWorker(
            recipe, f.in, f.processed, f.done,
            errorFolder == QStringLiteral("<default>") ? f.error : errorFolder);
        worker->setMetadataProgram(QString());
        // A setUp that sets a pass hook of its own counts no passes here.
        worker->setPassHook([this] { ++passes; });
        if (setUp)
            setUp(worker);
        worker->moveToThread(&thread);
        using W = kVR_Tarvel_HotfolderWorker;
        connect(&thread, &QThread::started, worker, &W::process);
        connect(worker, &W::finished, &thread, &QThread::quit, Qt::DirectConnection);
        connect(worker, &W::processing, this, [this](const QString &n) { processing << n; });
        connect(worker, &W::succeeded, this, [this](const QString &n) { succeeded << n; });
        connect(worker, &W::error, this, [this](const QString &n) { errors << n; });
        connect(worker, &W::progress, this, [this](double p) { progress << p; });
        connect(worker, &W::finished, this, [this] { finishedCount++; });
        thread.start(QThread::LowPriority);
    }
    ~WorkerRun() override { stop(); }

    void stop()
    {
        if (!worker)
            return;
        worker->requestCancel();
        thread.wait();
        QCoreApplication::processEvents();
        delete worker;
        worker = nullptr;
    }

    QThread thread;
    kVR_Tarvel_HotfolderWorker *worker = nullptr;
    QStringList processing, succeeded, errors;
    QList<double> progress;
    int finishedCount = 0;
    // The polling passes the worker has begun.
    std::atomic<int> passes{0};
};

// Waits until the worker has run count whole polling passes after the call,
// and takes the signals they sent: what it does of its own accord with the
// input folder as it stands has then been done, however slowly either side
// runs. False only when the worker stopped polling (the watchdog).
inline bool waitForPasses(WorkerRun &run, int count)
{
    const int from = run.passes.load();
    // The pass under way at the call may have listed the folder before it;
    // the next count passes began after it, and each has ended once another
    // has begun.
    const bool ran =
        waitFor([&] { return run.passes.load() >= from + count + 1; }, tarvel_test::watchdogMs);
    QCoreApplication::processEvents();
    return ran;
}

} // namespace hot_test

#endif
