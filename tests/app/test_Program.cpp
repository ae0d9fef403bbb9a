// The tarvel program itself, started in a private home under the test's X
// server: it shows a collection window and quits cleanly on "&Quit".
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

TEST(Program, ShowsACollectionWindowAndQuitsOnQuit)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString picture = home.path() + "/window.png";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CACHE_HOME", home.path() + "/cache");
    env.insert("LANG", "de_DE.UTF-8");
    env.insert("LC_ALL", "de_DE.UTF-8");
    env.remove("LANGUAGE");
    env.remove("LC_MESSAGES");
    env.insert("TARVEL_TEST_GRAB", picture);
    env.insert("TARVEL_TEST_TRIGGER", QStringLiteral("&Beenden"));

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProgram(QStringLiteral(TARVEL_PROGRAM));
    program.start();
    ASSERT_TRUE(program.waitForStarted(60000));
    const bool finished = program.waitForFinished(120000);
    if (!finished) {
        program.kill();
        program.waitForFinished(60000);
    }
    const QByteArray errors = program.readAllStandardError();
    ASSERT_TRUE(finished) << errors.constData();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.constData();
    EXPECT_EQ(program.exitCode(), 0) << errors.constData();
    EXPECT_FALSE(errors.contains("runtime error")) << errors.constData();
    EXPECT_FALSE(errors.contains("AddressSanitizer")) << errors.constData();
    EXPECT_FALSE(errors.contains("test hook")) << errors.constData();

    // The window was on screen with its German menu.
    QImage shot(picture);
    ASSERT_FALSE(shot.isNull()) << errors.constData();
    EXPECT_EQ(shot.size(), QSize(1007, 827));
    const QRgb corner = shot.pixel(shot.width() - 1, shot.height() - 1);
    bool varied = false;
    for (int y = 0; y < 30 && !varied; ++y)
        for (int x = 0; x < 200 && !varied; ++x)
            varied = shot.pixel(x, y) != corner;
    EXPECT_TRUE(varied) << "the menu bar shows nothing";

    // "&Quit" stored the one collection and the language; the spot list was
    // provided.
    QSettings store(home.path() + "/config/Corvane/tarvel.conf", QSettings::IniFormat);
    EXPECT_EQ(store.value("language").toString(), QStringLiteral("de"));
    EXPECT_EQ(store.value("collectionList/size").toInt(), 1);
    EXPECT_EQ(store.value("collectionList/1/windowGeometry/x").toInt(), 70);
    EXPECT_FALSE(store.contains("collectionList/1/name"));
    EXPECT_TRUE(QFile::exists(home.path() + "/data/Corvane/tarvel/spotLists/Spots.CIE"));
}

// The settings file or its lock as a FIFO (which would keep any open() of it
// waiting): the program still comes up with its window, and leaves the FIFO
// as it is.
TEST(Program, ComesUpWithAFifoAsTheSettingsFileOrItsLock)
{
    for (const char *name : {"tarvel.conf", "tarvel.conf.lock"}) {
        SCOPED_TRACE(name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString picture = home.path() + "/window.png";
        const QString folder = home.path() + "/config/Corvane";
        ASSERT_TRUE(QDir().mkpath(folder));
        const QByteArray fifo = QFile::encodeName(folder + "/" + name);
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("XDG_CONFIG_HOME", home.path() + "/config");
        env.insert("XDG_DATA_HOME", home.path() + "/data");
        env.insert("XDG_CACHE_HOME", home.path() + "/cache");
        env.insert("TARVEL_TEST_GRAB", picture);
        // The program is killed at the end: its scratch store's folder goes
        // with the test's own.
        env.insert("TMPDIR", home.path());
        QProcess program;
        program.setProcessEnvironment(env);
        program.setProgram(QStringLiteral(TARVEL_PROGRAM));
        program.start();
        ASSERT_TRUE(program.waitForStarted(30000));
        // The window's picture is written once it is on screen.
        QElapsedTimer watchdog;
        watchdog.start();
        while (!QFile::exists(picture) && program.state() == QProcess::Running
               && watchdog.elapsed() < 120000)
            program.waitForFinished(100);
        const bool shown = QFile::exists(picture);
        const bool running = program.state() == QProcess::Running;
        program.kill();
        program.waitForFinished(30000);
        const QByteArray errors = program.readAllStandardError();
        EXPECT_TRUE(shown) << errors.constData();
        EXPECT_TRUE(running) << errors.constData();
        EXPECT_FALSE(errors.contains("AddressSanitizer")) << errors.constData();
        struct stat st;
        ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
}

namespace {

// A settings file the program wrote, holding one collection named "Kept".
const char keptStore[] = "[General]\n"
                         "language=en\n"
                         "\n"
                         "[collectionList]\n"
                         "1\\imageList\\size=0\n"
                         "1\\name=Kept\n"
                         "1\\windowGeometry\\h=400\n"
                         "1\\windowGeometry\\w=600\n"
                         "1\\windowGeometry\\x=70\n"
                         "1\\windowGeometry\\y=80\n"
                         "size=1\n";

// Starts the program in home with the settings file text and the extra
// environment, lets it choose "&Quit" once its window is up, and waits for
// its end. The program's standard error; finished tells whether it ended.
QByteArray runAndQuit(const QString &home, const QByteArray &text,
                      const QProcessEnvironment &extra, bool *finished, int *exitCode)
{
    const QString folder = home + "/config/Corvane";
    QDir().mkpath(folder);
    QFile file(folder + "/tarvel.conf");
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return "cannot write the settings file";
    file.close();

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_DATA_HOME", home + "/data");
    env.insert("XDG_CACHE_HOME", home + "/cache");
    env.insert("TARVEL_TEST_TRIGGER", QStringLiteral("&Quit"));
    for (const QString &name : extra.keys())
        env.insert(name, extra.value(name));
    QProcess program;
    program.setProcessEnvironment(env);
    program.setProgram(QStringLiteral(TARVEL_PROGRAM));
    program.start();
    if (!program.waitForStarted(60000))
        return "the program did not start";
    *finished = program.waitForFinished(120000);
    if (!*finished) {
        program.kill();
        program.waitForFinished(60000);
    }
    *exitCode = program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
    return program.readAllStandardError();
}

// The settings file as the settings library reads it (a copy in a folder of
// the test, so the library cannot write the original back).
QVariant storedValue(const QString &home, const QString &key)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath("copy.ini");
    if (!QFile::copy(home + "/config/Corvane/tarvel.conf", copy))
        return QVariant();
    QSettings ini(copy, QSettings::IniFormat);
    return ini.value(key);
}

// Runs the program over the stored collection with TMPDIR set to tmp: it
// starts, quits cleanly, and the settings file still holds the collection.
void expectSettingsKept(const QString &tmp, const QByteArray &text = keptStore)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    QProcessEnvironment extra;
    extra.insert("TMPDIR", tmp);
    bool finished = false;
    int exitCode = -1;
    const QByteArray errors = runAndQuit(home.path(), text, extra, &finished, &exitCode);
    ASSERT_TRUE(finished) << errors.constData();
    EXPECT_EQ(exitCode, 0) << errors.constData();
    EXPECT_FALSE(errors.contains("AddressSanitizer")) << errors.constData();
    EXPECT_FALSE(errors.contains("runtime error")) << errors.constData();
    EXPECT_FALSE(errors.contains("test hook")) << errors.constData();
    EXPECT_EQ(storedValue(home.path(), "collectionList/size").toInt(), 1);
    EXPECT_EQ(storedValue(home.path(), "collectionList/1/name").toString(),
              QStringLiteral("Kept"));
    EXPECT_EQ(storedValue(home.path(), "language").toString(), QStringLiteral("en"));
}

// The CPU time, in seconds, that the threads of the process named name have
// used so far (the load threads are Qt's pooled threads).
double threadSeconds(qint64 pid, const QByteArray &name)
{
    const long ticks = ::sysconf(_SC_CLK_TCK);
    double seconds = 0.0;
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    for (const QString &tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks + '/' + tid + "/comm");
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(tasks + '/' + tid + "/stat");
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // Fields after the command's closing parenthesis: state is the 3rd
        // field of the line, utime and stime the 14th and 15th.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12 && ticks > 0)
            seconds += double(fields.at(11).toLongLong() + fields.at(12).toLongLong()) / ticks;
    }
    return seconds;
}

} // namespace

// No temporary folder to write in (missing, or a file in its place): the
// settings are read all the same, and Quit stores them again.
TEST(Program, KeepsTheSettingsWithoutATemporaryFolder)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    {
        SCOPED_TRACE("missing");
        expectSettingsKept(dir.path() + "/no-such-folder");
    }
    {
        SCOPED_TRACE("a file");
        QFile file(dir.path() + "/a-file");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        expectSettingsKept(file.fileName());
    }
}

// A full and a read-only temporary folder (each a tmpfs of its own, which
// needs the right to mount).
TEST(Program, KeepsTheSettingsWithAFullOrReadOnlyTemporaryFolder)
{
    for (const bool readOnly : {false, true}) {
        SCOPED_TRACE(readOnly ? "read-only" : "full");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QByteArray path = QFile::encodeName(dir.path());
        if (::mount("tarvel-test", path.constData(), "tmpfs", readOnly ? MS_RDONLY : 0,
                    "size=16k")
            != 0)
            GTEST_SKIP() << "mounting a tmpfs needs root";
        struct Unmount
        {
            QByteArray path;
            ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
        } unmount{path};
        if (!readOnly) {
            // Filled to the last byte.
            QFile filler(dir.path() + "/filler");
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
            const QByteArray page(4096, 'x');
            while (filler.write(page) > 0 && filler.flush()) {
            }
            filler.close();
        }
        expectSettingsKept(dir.path());
    }
}

// A stored value whose data claims gigabytes: the program starts and quits
// as usual, and the file keeps the rest.
TEST(Program, StartsWithAValueClaimingGigabytes)
{
    QByteArray text = keptStore;
    text.insert(text.indexOf('\n') + 1, "huge=@Variant(\\0\\0\\0\\xb~\\0\\0\\1)\n");
    expectSettingsKept(QDir::tempPath(), text);
}

// Quit while photographs still load: the loads and the arrivals they
// prepare are cancelled and waited for before the program's caches and
// settings go, so the program ends cleanly (in the sanitizer build: without
// a report of memory used after it was freed).
TEST(Program, QuitsCleanlyWhileLargeImagesLoad)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString photos = home.path() + "/photos";
    ASSERT_TRUE(QDir().mkpath(photos));
    QStringList images;
    QImage picture(4000, 3000, QImage::Format_RGB32);
    for (int i = 0; i < 16; ++i) {
        for (int y = 0; y < picture.height(); ++y) {
            auto *row = reinterpret_cast<QRgb *>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                row[x] = qRgb((x * 7 + i * 31) & 255, (y * 5 + x) & 255, (x ^ y ^ i) & 255);
        }
        images << photos + QStringLiteral("/photo%1.jpg").arg(i);
        ASSERT_TRUE(picture.save(images.last(), "JPG", 90));
    }
    {
        QSettings store(home.path() + "/config/Corvane/tarvel.conf", QSettings::IniFormat);
        store.setValue("collectionList/size", 1);
        store.setValue("collectionList/1/imageList/size", images.size());
        // Each with a fixed point, which the arrival reads as it is prepared.
        store.setValue("collectionList/1/fixedDensiPtsList/size", images.size());
        for (int k = 0; k < images.size(); ++k) {
            store.setValue(QStringLiteral("collectionList/1/imageList/%1/path").arg(k + 1),
                           images.at(k));
            const QString points =
                QStringLiteral("collectionList/1/fixedDensiPtsList/%1/fixedDensiPts/").arg(k + 1);
            store.setValue(points + "size", 1);
            store.setValue(points + "1/pt_x", 0.25);
            store.setValue(points + "1/pt_y", 0.5);
        }
        store.sync();
        ASSERT_EQ(store.status(), QSettings::NoError);
    }
    const QString quitNow = home.path() + "/quit-now";

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", home.path());
    env.insert("XDG_CONFIG_HOME", home.path() + "/config");
    env.insert("XDG_DATA_HOME", home.path() + "/data");
    env.insert("XDG_CACHE_HOME", home.path() + "/cache");
    env.insert("LANG", "en_US.UTF-8");
    env.insert("LC_ALL", "en_US.UTF-8");
    env.remove("LANGUAGE");
    env.remove("LC_MESSAGES");
    env.insert("TARVEL_TEST_TRIGGER", QStringLiteral("&Quit"));
    env.insert("TARVEL_TEST_TRIGGER_WHEN", quitNow);

    QProcess program;
    program.setProcessEnvironment(env);
    program.setProgram(QStringLiteral(TARVEL_PROGRAM));
    program.start();
    ASSERT_TRUE(program.waitForStarted(60000));
    // Quit once the load threads have decoded for a while: half a second of
    // their CPU time is a quarter of what sixteen such photographs take, so
    // that on an idle machine too the loads still run (the threads of ended
    // loads go, and their time with them). Loads that all ended before are
    // told, not waited for.
    QElapsedTimer watchdog;
    watchdog.start();
    double loading = 0.0;
    bool seen = false;
    while (program.state() == QProcess::Running && watchdog.elapsed() < 300000) {
        loading = threadSeconds(program.processId(), "Thread (pooled)");
        if (loading >= 0.5)
            break;
        seen = seen || loading > 0.0;
        if (seen && loading == 0.0)
            break;
        program.waitForFinished(20);
    }
    EXPECT_GE(loading, 0.5) << "the loads ended before the quit";
    {
        QFile trigger(quitNow);
        ASSERT_TRUE(trigger.open(QIODevice::WriteOnly));
    }
    const bool finished = program.waitForFinished(300000);
    if (!finished) {
        program.kill();
        program.waitForFinished(60000);
    }
    const QByteArray errors = program.readAllStandardError();
    ASSERT_TRUE(finished) << errors.constData();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << errors.constData();
    EXPECT_EQ(program.exitCode(), 0) << errors.constData();
    EXPECT_FALSE(errors.contains("runtime error")) << errors.constData();
    EXPECT_FALSE(errors.contains("Sanitizer")) << errors.constData();
    EXPECT_FALSE(errors.contains("test hook")) << errors.constData();
    EXPECT_FALSE(errors.contains("did not end")) << errors.constData();
    // The quit stored the collection with all its images.
    QSettings store(home.path() + "/config/Corvane/tarvel.conf", QSettings::IniFormat);
    EXPECT_EQ(store.value("collectionList/1/imageList/size").toInt(), images.size());
}
