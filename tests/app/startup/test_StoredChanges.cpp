// What the user sets up is in the settings store soon after each change, a
// burst of changes written once, so that a program that is killed comes back
// as it last stood: the collections and hot folders the quit sequence would
// have stored at the last change.
#include "StartUpFixture.h"

#include "app/kVR_Tarvel_AppDialogs.h"
#include "app/kVR_Tarvel_HotfolderList.h"
#include "app/kVR_Tarvel_HotfolderListWidget.h"
#include "common/Watchdog.h"
#include "imagefiles/ImageFixtures.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <cstdio>
#include <thread>
#include <cstdlib>

#include <sys/stat.h>

namespace {

using tarvel_test::runEventsFor;
using tarvel_test::waitUntil;

// The environment variables that make the test program run as the child
// below: the folder of the test's files, and the home of the parent (the
// child's own private home is set up before its main runs).
const char childFolderVariable[] = "TARVEL_TEST_STORED_CHANGES_CHILD";
const char childHomeVariable[] = "TARVEL_TEST_STORED_CHANGES_HOME";

// Answers the file and folder dialogs of "Add..." and "Add to Hot Folder
// List" with the given image and folder.
class Answers : public kVR_Tarvel_AppDialogs
{
public:
    Answers(const QStringList &images, const QString &folder) : m_images(images), m_folder(folder)
    {
        setInstance(this);
    }
    ~Answers() override { setInstance(nullptr); }
    QStringList openFileNames(QWidget *, const QString &, const QString &,
                              const QString &) override
    {
        return m_images;
    }
    QString existingDirectory(QWidget *, const QString &, const QString &) override
    {
        return m_folder;
    }
    bool question(const QString &, const QString &) override { return false; }
    void warning(const QString &, const QString &) override {}

private:
    QStringList m_images;
    QString m_folder;
};

QString scanImage(const QString &folder, const char *name)
{
    fixtures::TiffLayout layout;
    layout.width = 8;
    layout.height = 6;
    const QString path = folder + QLatin1Char('/') + QLatin1String(name);
    EXPECT_TRUE(fixtures::writeTiff(path, layout));
    return path;
}

QPushButton *button(QWidget *w, const char *name)
{
    return w->findChild<QPushButton *>(QString::fromLatin1(name));
}

// What tells one written file from another at a path: its inode number, which
// the file system may give again to a file made after it was freed, and the
// time of its last change, to the nanosecond. Zeros when there is none.
struct FileStamp
{
    ino_t inode = 0;
    std::int64_t changedNs = 0;
    bool operator==(const FileStamp &o) const { return inode == o.inode && changedNs == o.changedNs; }
    bool operator!=(const FileStamp &o) const { return !(*this == o); }
};

FileStamp stampOf(const QString &path)
{
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    return {info.st_ino, std::int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec};
}

} // namespace

namespace {

// The recipe change of the child's burst.
kVR_Tarvel_ImageParameter changedRecipe(kVR_Tarvel_ImageParameter recipe)
{
    recipe.setWorkRenderIntent(3);
    recipe.setMonitorRenderIntent(2);
    return recipe;
}

const QPointF childFixedPoint(0.25, 0.5);

} // namespace

// The child: the program's application object in a process of its own, under
// the parent's home. It adds two images through "Add..." and, once they have
// arrived, a hot folder through "Add to Hot Folder List"; then, in one burst,
// makes the first image current, changes the recipe and sets a fixed point.
// It says "ready" and runs until it is killed.
int runStoredChangesChild(int argc, char **argv)
{
    const QString folder = QString::fromLocal8Bit(qgetenv(childFolderVariable));
    const QByteArray home = qgetenv(childHomeVariable);
    if (folder.isEmpty() || home.isEmpty())
        return 2;
    // The private home made for this process stays unused.
    QDir(tarvel_test::isolatedHomePath()).removeRecursively();
    qputenv("HOME", home);
    qputenv("XDG_CONFIG_HOME", home + "/config");
    qputenv("XDG_DATA_HOME", home + "/data");
    qputenv("XDG_CACHE_HOME", home + "/cache");

    kVR_Tarvel_MainApplication app(argc, argv);
    Answers answers({folder + QStringLiteral("/scan.tif"), folder + QStringLiteral("/second.tif")},
                    folder + QStringLiteral("/Hot"));
    kVR_Tarvel_CollectionWindow *w = app.collectionWindows().first();
    button(w, "pbnAdd")->click();
    if (!waitUntil([w] {
            for (kVR_Tarvel_ImageMatcher *view : w->imageViews())
                if (view->imageSize().isEmpty() || view->isLoading())
                    return false;
            return w->imageViews().size() == 2;
        }))
        return 4;
    button(w, "pbnAddHotfolder")->click();
    w->setCurrentImageIndex(0);
    w->setImageParameter(changedRecipe(w->imageParameter()));
    w->currentImageView()->setFixedDensiPts({childFixedPoint});
    std::printf("ready\n");
    std::fflush(stdout);
    // A child its parent has left behind ends itself.
    QTimer::singleShot(300000, &app, []() { std::_Exit(3); });
    return app.exec();
}

// The program, killed (SIGKILL, as a crash or a power cut ends it) after
// images and a hot folder were added and a burst of changes made, once the
// last change is on disk: the next start shows the images, the current one,
// the changed recipe, the fixed point and the hot folder.
TEST_F(StartUp, AKilledProgramComesBackWithTheImageAndHotFolderItHad)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString image = scanImage(dir.path(), "scan.tif");
    const QString second = scanImage(dir.path(), "second.tif");
    const QString hot = dir.filePath(QStringLiteral("Hot"));
    ASSERT_TRUE(QDir().mkpath(hot));
    const QString storeFile = store().fileName();

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(childFolderVariable), dir.path());
    env.insert(QString::fromLatin1(childHomeVariable), tarvel_test::isolatedHomePath());
    child.setProcessEnvironment(env);
    child.setProgram(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget());
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start();
    ASSERT_TRUE(child.waitForStarted(60000));
    QByteArray said;
    QElapsedTimer watchdog;
    watchdog.start();
    while (!said.contains("ready") && child.state() == QProcess::Running
           && watchdog.elapsed() < tarvel_test::watchdogMs) {
        child.waitForReadyRead(100);
        said += child.readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("ready")) << said.constData();

    // The store on disk comes to hold all of it while the program runs on.
    const auto holdsBoth = [&]() {
        const OnDisk disk(storeFile);
        return disk.value("collectionList/size").toInt() == 1
               && disk.value("collectionList/1/imageList/size").toInt() == 2
               && disk.value("collectionList/1/currentImageIndex").toInt() == 0
               && disk.value("collectionList/1/imageParameterList/1/workRenderIntent").toInt() == 3
               && disk.value("collectionList/1/fixedDensiPtsList/1/fixedDensiPts/1/pt_x")
                          .toDouble()
                      == childFixedPoint.x()
               && disk.value("hotfolderList/size").toInt() == 1
               && disk.value("hotfolderList/1/inputFolderPath").toString() == hot;
    };
    watchdog.restart();
    while (!holdsBoth() && child.state() == QProcess::Running
           && watchdog.elapsed() < tarvel_test::watchdogMs)
        QThread::msleep(20);
    const bool held = holdsBoth();
    EXPECT_EQ(child.state(), QProcess::Running);
    child.kill();
    ASSERT_TRUE(child.waitForFinished(60000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    ASSERT_TRUE(held) << readFile(storeFile).constData();

    // The next start shows the images, the first one current with the
    // changed recipe and the fixed point, and the hot folder.
    kVR_Tarvel_MainApplication *a = start();
    ASSERT_EQ(a->collectionWindows().size(), 1);
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().first();
    EXPECT_EQ(w->imageList(), QStringList({image, second}));
    ASSERT_EQ(w->imageViews().size(), 2);
    kVR_Tarvel_ImageMatcher *view = w->imageViews().first();
    EXPECT_EQ(w->currentImageView(), view);
    EXPECT_EQ(view->imageParameter().workRenderIntent(), 3);
    EXPECT_EQ(view->imageParameter().monitorRenderIntent(), 2);
    EXPECT_EQ(view->fixedDensiPts(), QList<QPointF>{childFixedPoint});
    ASSERT_TRUE(waitUntil([view] { return !view->imageSize().isEmpty() && !view->isLoading(); }));
    EXPECT_EQ(view->imageSize(), QSize(8, 6));
    EXPECT_TRUE(a->hasHotfolder(hot));
    EXPECT_EQ(a->hotfolderWindow()->rowsInOrder().size(), 1);
}

// A burst of changes is written once, soon, as the quit sequence writes it;
// the store's file is replaced as a whole, never rewritten in place. A
// window that closes leaves the store; nothing is written at start.
TEST_F(StartUp, ChangesAreStoredSoonAndABurstOnce)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString red = scanImage(dir.path(), "red.tif");
    const QString blue = scanImage(dir.path(), "blue.tif");
    const QString hot = dir.filePath(QStringLiteral("Hot"));
    ASSERT_TRUE(QDir().mkpath(hot));
    const QString storeFile = store().fileName();
    Answers answers({red, blue}, hot);

    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().first();
    runEventsFor(1500);
    EXPECT_EQ(a->sessionStores(), 0);
    EXPECT_FALSE(a->hasPendingStore());

    // The images arrive: what they change is stored too.
    button(w, "pbnAdd")->click();
    ASSERT_TRUE(waitUntil([w] {
        for (kVR_Tarvel_ImageMatcher *view : w->imageViews())
            if (view->imageSize().isEmpty() || view->isLoading())
                return false;
        return w->imageViews().size() == 2;
    }));
    // The first store written (not only handed to the writer): a file the
    // writer replaces after this reading would free its inode for the
    // next one.
    ASSERT_TRUE(waitUntil([a] {
        return a->sessionStores() > 0 && !a->hasPendingStore() && !a->sessionWriter().isBusy();
    }));
    const int before = a->sessionStores();
    const FileStamp first = stampOf(storeFile);
    ASSERT_NE(first.inode, ino_t(0));

    // The burst: renamed, the current image moved, a fixed point, the sync
    // switch and a hot folder.
    w->setWindowTitle(QStringLiteral("Reds"));
    button(w, "pbnMoveLeft")->click();
    w->currentImageView()->setFixedDensiPts({QPointF(0.25, 0.5)});
    w->findChild<QCheckBox *>(QStringLiteral("chbWantSyncParam"))->click();
    button(w, "pbnAddHotfolder")->click();
    ASSERT_EQ(a->hotfolderList()->items().size(), 1);
    EXPECT_EQ(a->sessionStores(), before);
    EXPECT_TRUE(a->hasPendingStore());
    ASSERT_TRUE(waitUntil([a] { return !a->hasPendingStore(); }));
    EXPECT_EQ(a->sessionStores(), before + 1);
    // Nothing of the burst is left to write: no store was made since, nor
    // waits to be, however late the loop got its turns.
    runEventsFor(1500);
    EXPECT_EQ(a->sessionStores(), before + 1);
    EXPECT_EQ(a->storeDueInMs(), -1);
    ASSERT_TRUE(waitUntil([a] { return !a->sessionWriter().isBusy(); }));
    EXPECT_NE(stampOf(storeFile), first);

    {
        const OnDisk disk(storeFile);
        EXPECT_EQ(disk.value("collectionList/size").toInt(), 1);
        EXPECT_EQ(disk.value("collectionList/1/name").toString(), QStringLiteral("Reds"));
        // Added after one another, each after the current: red, then blue;
        // blue moved before red.
        EXPECT_EQ(disk.value("collectionList/1/imageList/1/path").toString(), blue);
        EXPECT_EQ(disk.value("collectionList/1/imageList/2/path").toString(), red);
        EXPECT_EQ(disk.value("collectionList/1/currentImageIndex").toInt(), 0);
        EXPECT_EQ(disk.value("collectionList/1/fixedDensiPtsList/1/fixedDensiPts/1/pt_x").toDouble(),
                  0.25);
        EXPECT_FALSE(disk.value("collectionList/1/wantSyncParameter").toBool());
        EXPECT_EQ(disk.value("hotfolderList/1/inputFolderPath").toString(), hot);
    }

    // A second window, then its close: stored, then no longer.
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
    ASSERT_TRUE(waitUntil([&] { return OnDisk(storeFile).value("collectionList/size").toInt() == 2; }));
    a->collectionWindows().last()->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(a->collectionWindows().size(), 1);
    ASSERT_TRUE(waitUntil([&] { return OnDisk(storeFile).value("collectionList/size").toInt() == 1; }));
    EXPECT_EQ(OnDisk(storeFile).value("collectionList/1/name").toString(), QStringLiteral("Reds"));
    EXPECT_FALSE(OnDisk(storeFile).contains(QStringLiteral("collectionList/2/currentImageIndex")));
}

namespace {

bool everyImageArrived(const kVR_Tarvel_MainApplication *a)
{
    for (kVR_Tarvel_CollectionWindow *w : a->collectionWindows())
        for (kVR_Tarvel_ImageMatcher *view : w->imageViews())
            if (view->imageSize().isEmpty() || view->isLoading())
                return false;
    return true;
}

} // namespace

// A store takes the values on the GUI thread and leaves the writing to the
// session writer's thread, which rewrites only what changed: after a tab
// switch in one of three windows, that window's entry, and no hot folder.
TEST_F(StartUp, AStoreAfterATabSwitchRewritesOneEntryOffTheGuiThread)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString red = scanImage(dir.path(), "red.tif");
    const QString blue = scanImage(dir.path(), "blue.tif");
    const QString hot = dir.filePath(QStringLiteral("Hot"));
    ASSERT_TRUE(QDir().mkpath(hot));
    store().setValue("collectionList/size", 3);
    for (int i = 0; i < 3; ++i)
        storeEntry(i, QStringLiteral("Job %1").arg(i + 1), QRect(), {red, blue});
    store().sync();
    const QString storeFile = store().fileName();

    kVR_Tarvel_MainApplication *a = start();
    ASSERT_EQ(a->collectionWindows().size(), 3);
    ASSERT_TRUE(waitUntil([a] { return everyImageArrived(a); }));
    Answers answers({}, hot);
    button(a->collectionWindows().first(), "pbnAddHotfolder")->click();
    ASSERT_TRUE(waitUntil([a] { return a->sessionStores() > 0 && !a->hasPendingStore(); }));
    const kVR_Tarvel_SessionWriter &writer = a->sessionWriter();
    EXPECT_NE(writer.threadId(), std::this_thread::get_id());
    const int sessions = writer.sessionsWritten();
    const int entries = writer.collectionEntriesWritten();
    const int hotfolderLists = writer.hotfolderListsWritten();
    EXPECT_GE(sessions, 1);

    struct Switch
    {
        int window;
        int tab;
    };
    for (const Switch &change : {Switch{2, 1}, Switch{0, 1}, Switch{2, 0}}) {
        SCOPED_TRACE(change.window);
        const int before = writer.collectionEntriesWritten();
        const int sessionsBefore = writer.sessionsWritten();
        a->collectionWindows().at(change.window)->setCurrentImageIndex(change.tab);
        ASSERT_TRUE(waitUntil([&] { return writer.sessionsWritten() > sessionsBefore
                                           && !a->hasPendingStore(); }));
        EXPECT_EQ(writer.collectionEntriesWritten() - before, 1);
        const QString key =
            QStringLiteral("collectionList/%1/currentImageIndex").arg(change.window + 1);
        EXPECT_EQ(OnDisk(storeFile).value(key).toInt(), change.tab);
    }
    EXPECT_EQ(writer.hotfolderListsWritten(), hotfolderLists);
    EXPECT_EQ(writer.collectionEntriesWritten() - entries, 3);
    EXPECT_TRUE(writer.lastSyncOk());

    // What the writer left is what the quit sequence stores.
    const OnDisk disk(storeFile);
    EXPECT_EQ(disk.value("collectionList/size").toInt(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString entry = QStringLiteral("collectionList/%1/").arg(i + 1);
        EXPECT_EQ(disk.value(entry + "name").toString(), QStringLiteral("Job %1").arg(i + 1));
        EXPECT_EQ(disk.value(entry + "imageList/2/path").toString(), blue);
    }
    EXPECT_EQ(disk.value("hotfolderList/1/inputFolderPath").toString(), hot);
}

// A burst is written once no change has come for a quarter second, but
// changes that keep coming are written no later than a second after the
// first of them: a kill loses at most about a second. The bursts are timed
// by a clock the test sets, and no event runs between the changes, so the
// timer cannot fire between them.
TEST_F(StartUp, ChangesThatKeepComingAreStoredWithinASecond)
{
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().first();
    qint64 now = 1000000;
    a->setStoreClock([&now] { return now; });
    runEventsFor(500);
    ASSERT_EQ(a->sessionStores(), 0);
    ASSERT_EQ(a->storeDueInMs(), -1);

    w->setWindowTitle(QStringLiteral("First"));
    const int quiet = a->storeDueInMs();
    EXPECT_GT(quiet, 0);
    EXPECT_LE(quiet, 250);
    // A change after 400 ms: the quiet period starts again.
    now += 400;
    w->setWindowTitle(QStringLiteral("Second"));
    EXPECT_GT(a->storeDueInMs(), 0);
    EXPECT_LE(a->storeDueInMs(), 250);
    // A change 900 ms after the first: due no later than a second after it.
    now += 500;
    w->setWindowTitle(QStringLiteral("Second again"));
    EXPECT_LE(a->storeDueInMs(), 100);
    // A change after more than a second since the first: due at once.
    now += 200;
    w->setWindowTitle(QStringLiteral("Third"));
    EXPECT_EQ(a->storeDueInMs(), 0);
    ASSERT_TRUE(waitUntil([a] { return !a->hasPendingStore(); }));
    EXPECT_EQ(a->sessionStores(), 1);
    EXPECT_EQ(OnDisk(store().fileName()).value("collectionList/1/name").toString(),
              QStringLiteral("Third"));

    // The next burst has a second of its own.
    now += 5000;
    w->setWindowTitle(QStringLiteral("Fourth"));
    EXPECT_GT(a->storeDueInMs(), 0);
    ASSERT_TRUE(waitUntil([a] { return !a->hasPendingStore(); }));
    EXPECT_EQ(a->sessionStores(), 2);
}

// Quit while a store waits and another is being written: the quit writes
// everything itself, and nothing the writer had lands after it.
TEST_F(StartUp, QuitWithAStorePendingWritesEverything)
{
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().first();
    w->setImageList({QStringLiteral("/images/kept.tif")});
    w->setWindowTitle(QStringLiteral("Written by the writer"));
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchStoreTimer"));
    w->setWindowTitle(QStringLiteral("Written by the quit"));
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
    a->collectionWindows().last()->setImageList({QStringLiteral("/images/second.tif")});
    EXPECT_TRUE(a->hasPendingStore());
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionQuit"));
    EXPECT_TRUE(a->isQuitting());
    EXPECT_FALSE(a->hasPendingStore());
    runEventsFor(300);
    EXPECT_FALSE(a->hasPendingStore());
    const OnDisk disk(store().fileName());
    EXPECT_EQ(disk.value("collectionList/size").toInt(), 2);
    EXPECT_EQ(disk.value("collectionList/1/name").toString(), QStringLiteral("Written by the quit"));
    EXPECT_EQ(disk.value("collectionList/1/imageList/1/path").toString(),
              QStringLiteral("/images/kept.tif"));
    EXPECT_EQ(disk.value("collectionList/2/imageList/1/path").toString(),
              QStringLiteral("/images/second.tif"));
}
