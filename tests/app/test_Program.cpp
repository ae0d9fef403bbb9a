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

#include <sys/stat.h>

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
