// The program's hot folders: stored at quit by id, restored inactive at the
// next start, added beside a taken folder, and stopped cleanly at the end.
#include "StartUpFixture.h"

#include "app/kVR_Tarvel_HotfolderList.h"
#include "app/kVR_Tarvel_HotfolderListWidget.h"

#include "app/core/kVR_Tarvel_ProfileChoiceCodes.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "common/LinearGrowth.h"
#include "common/Watchdog.h"
#include "engine/kVR_ColorBuiltinProfiles.h"

#include <QElapsedTimer>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <functional>

namespace {

// Runs the application's slot catchAddHotfolder by name with an empty recipe. Qt::DirectConnection
// makes it finish before this returns, so the test can check the list at once. The assertion fails
// if the slot name or its argument types cannot be invoked.
void addHotfolder(kVR_Tarvel_MainApplication *a, const QString &path)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchAddHotfolder", Qt::DirectConnection,
                                          Q_ARG(QString, path),
                                          Q_ARG(kVR_Tarvel_ImageParameter,
                                                kVR_Tarvel_ImageParameter())));
}

// Does the same as the overload above, but with the caller's recipe. The recipe is written into
// the store at quit and read back at the next start.
void addHotfolder(kVR_Tarvel_MainApplication *a, const QString &path,
                  const kVR_Tarvel_ImageParameter &recipe)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchAddHotfolder", Qt::DirectConnection,
                                          Q_ARG(QString, path),
                                          Q_ARG(kVR_Tarvel_ImageParameter, recipe)));
}

// Quits through the slot behind the Quit command, called directly. The tests read the store right
// after this, so they count on the hot folders being written before the call returns.
void quit(kVR_Tarvel_MainApplication *a)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionQuit", Qt::DirectConnection));
}

// Reads the input folder of each entry of the stored array "hotfolderList", in array order. An
// absent array gives a size of 0 and an empty list. The object is opened anew for each read so it
// sees what the program stored.
QStringList storedInputs()
{
    QSettings s(QStringLiteral("Corvane"), QStringLiteral("tarvel"));
    QStringList inputs;
    const int n = s.beginReadArray(QStringLiteral("hotfolderList"));
    for (int i = 0; i < n; ++i) {
        s.setArrayIndex(i);
        inputs << s.value(QStringLiteral("inputFolderPath")).toString();
    }
    s.endArray();
    return inputs;
}

} // namespace

// Ids are kept as handed out, and a removed id is given out again. A, B and C get 1, 2 and 3.
// Removing 1 frees it, so D takes 1. The keys are then {1, 2, 3} and the stored order by id is D,
// B, C.
TEST_F(StartUp, HotfoldersAreStoredByIdAndRestoredInactive)
{
    QTemporaryDir dir;
    kVR_Tarvel_MainApplication *a = start();
    ASSERT_TRUE(a->hotfolderList());
    ASSERT_TRUE(a->hotfolderWindow());
    for (const char *name : {"A", "B", "C"})
        addHotfolder(a, dir.path() + QLatin1Char('/') + QLatin1String(name));
    // Removes A, the item with id 1.
    a->hotfolderList()->removeItem(1);
    addHotfolder(a, dir.path() + QStringLiteral("/D"));
    EXPECT_EQ(a->hotfolderList()->items().keys(), QList<int>({1, 2, 3}));
    // Active while the program quits: the state is not stored.
    a->hotfolderList()->setItemIsActive(2, true);
    EXPECT_TRUE(a->hotfolderList()->isItemActive(2));
    quit(a);
    // Id 1 (the folder added last) first.
    EXPECT_EQ(storedInputs(), QStringList({dir.path() + "/D", dir.path() + "/B",
                                           dir.path() + "/C"}));
    // Destroys the application so that the next start() builds a fresh one that reads only the
    // store.
    app.reset();

    a = start();
    const QMap<int, kVR_Tarvel_HotfolderItem *> &items = a->hotfolderList()->items();
    ASSERT_EQ(items.size(), 3);
    // Id 1 comes back as D: the restored ids follow the stored order.
    EXPECT_EQ(items.value(1)->name(), QStringLiteral("D"));
    // The processed folder is restored as stored: B's input path plus "/processed".
    EXPECT_EQ(items.value(2)->processedFolderPath(), dir.path() + "/B/processed");
    for (const kVR_Tarvel_HotfolderItem *item : items)
        EXPECT_FALSE(item->isActive());
    EXPECT_EQ(a->hotfolderWindow()->rowsInOrder().size(), 3);
    // With a trailing slash, the path still matches B's restored input folder.
    EXPECT_TRUE(a->hasHotfolder(dir.path() + "/B/"));
}

// A stored recipe whose profile file has gone since the last run is restored
// not prepared, naming the missing profile, and cannot be switched on: it
// never converts with a default profile in the missing one's stead. A profile
// the recipe does not use, or one still there, changes nothing.
TEST_F(StartUp, AHotfolderWhoseStoredProfileIsGoneIsNotPrepared)
{
    using P = kVR_Tarvel_ImageParameter;
    // Gives one row per case. "removed" says whether the profile file is deleted between the two
    // starts. "prepared" is the state and activatability expected after the restart.
    const struct
    {
        const char *what;
        std::function<void(P &, const QString &)> use;
        bool removed;
        bool prepared;
    } cases[] = {
        {"image profile",
         [](P &r, const QString &path) {
             r.setImageType(kVR_Tarvel_ImageType::rgbColorSpace);
             r.setImageProfilePath(path);
         },
         true, false},
        {"work profile",
         [](P &r, const QString &path) {
             r.setUseWorkProfile(true);
             r.setWorkProfilePath(path);
         },
         true, false},
        {"output profile",
         [](P &r, const QString &path) {
             r.setUseOutputProfile(true);
             r.setOutputType(kVR_Tarvel_OutputType::rgbPrinter);
             r.setOutputProfilePath(path);
         },
         true, false},
        {"unused work profile",
         [](P &r, const QString &path) {
             r.setUseWorkProfile(false);
             r.setWorkProfilePath(path);
         },
         true, true},
        {"work profile still there",
         [](P &r, const QString &path) {
             r.setUseWorkProfile(true);
             r.setWorkProfilePath(path);
         },
         false, true},
    };
    // Each case uses its own temporary folder and a full start, quit and start cycle, so no case
    // sees another's profile file.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        const QString profile = dir.path() + QStringLiteral("/own.icc");
        {
            QFile file(profile);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            // Writes the bytes of a built-in profile so the recipe points at a real file on the
            // first run. Greater than zero rules out an empty write.
            ASSERT_GT(file.write(kVR_Color_builtinProfileData(3)), 0);
        }
        kVR_Tarvel_MainApplication *a = start();
        P recipe;
        c.use(recipe, profile);
        addHotfolder(a, dir.path() + QStringLiteral("/In"), recipe);
        quit(a);
        app.reset();
        // Deletes the file only after the quit has stored the recipe and the application is gone.
        // The next start then meets a stored path that no longer exists.
        if (c.removed)
            ASSERT_TRUE(QFile::remove(profile));

        a = start();
        kVR_Tarvel_HotfolderList *list = a->hotfolderList();
        ASSERT_EQ(list->items().size(), 1);
        const int id = list->items().firstKey();
        EXPECT_EQ(list->item(id)->isPrepared(), c.prepared);
        // Tries to switch the item on. The check below expects it to stay off exactly when the
        // item is not prepared.
        list->setItemIsActive(id, true);
        EXPECT_EQ(list->isItemActive(id), c.prepared);
        if (!c.prepared) {
            // The program runs in the test's language: the status names the path.
            EXPECT_TRUE(list->item(id)->status().contains(profile))
                << qPrintable(list->item(id)->status());
        }
        // Switches the item off and removes it before quitting, so the store holds no hot folder
        // for the next case. That case's assertion of exactly one item depends on this. The wait
        // is needed because the off state may not take effect at once.
        list->setItemIsActive(id, false);
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return !list->isItemActive(id); }));
        list->removeItem(id);
        quit(a);
        app.reset();
    }
}

// Adding the same path three times gives "Scans", then the numbered siblings "Scans 2" and "Scans
// 3". Each sibling gets its own processed, done and error folders, and the parent of the chosen
// path is remembered.
TEST_F(StartUp, ATakenFolderGivesASiblingWithANumber)
{
    QTemporaryDir dir;
    kVR_Tarvel_MainApplication *a = start();
    for (int i = 0; i < 3; ++i)
        addHotfolder(a, dir.path() + QStringLiteral("/Scans"));
    QStringList names;
    for (const kVR_Tarvel_HotfolderItem *item : a->hotfolderList()->items())
        names << item->name();
    EXPECT_EQ(names, QStringList({"Scans", "Scans 2", "Scans 3"}));
    for (const char *sub : {"processed", "done", "error"})
        EXPECT_TRUE(QFileInfo(dir.path() + "/Scans 2/" + sub).isDir());
    EXPECT_EQ(store().value("lastHotFolderParent").toString(), dir.path());
}

// Posts the close with a zero timeout so that it runs inside exec(). Closing the only window must
// end the loop with 0. The guard exits with 99 after 60 seconds, so a hang fails the assertion
// instead of blocking the run.
TEST_F(StartUp, HotfoldersAreStoredWhenTheLastEmptyWindowCloses)
{
    QTemporaryDir dir;
    kVR_Tarvel_MainApplication *a = start();
    addHotfolder(a, dir.path() + QStringLiteral("/E"));
    QTimer::singleShot(0, a->collectionWindows().first(), &QWidget::close);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [a]() { a->exit(99); });
    guard.start(60000);
    ASSERT_EQ(a->exec(), 0);
    app.reset();
    EXPECT_EQ(storedInputs(), QStringList({dir.path() + "/E"}));
}

// Quits while a large file is being converted and checks that the file's state is consistent
// afterwards.
TEST_F(StartUp, QuittingMidFileEndsClean)
{
    QTemporaryDir dir;
    kVR_Tarvel_MainApplication *a = start();
    addHotfolder(a, dir.path() + QStringLiteral("/Busy"));
    const QString in = dir.path() + QStringLiteral("/Busy");
    // Random pixels barely compress, so the PNG stays large and its conversion is slow enough for
    // the quit to land in the middle of it.
    QImage noise(2400, 1600, QImage::Format_RGB32);
    for (int y = 0; y < noise.height(); ++y) {
        quint32 *row = reinterpret_cast<quint32 *>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            row[x] = QRandomGenerator::global()->generate();
    }
    // Writes the file outside the hot folder first, then renames it in. The rename keeps a
    // half-written file from ever appearing in the watched folder.
    ASSERT_TRUE(noise.save(dir.path() + QStringLiteral("/big.png"), "PNG", 100));
    ASSERT_TRUE(QFile::rename(dir.path() + "/big.png", in + "/big.png"));
    kVR_Tarvel_HotfolderItem *item = a->hotfolderList()->item(1);
    a->hotfolderList()->setItemIsActive(1, true);
    ASSERT_TRUE(item->isActive());
    QElapsedTimer clock;
    clock.start();
    // Waits until conversion has visibly begun (progress above zero) or the watchdog time runs
    // out, handling events so the conversion can report progress.
    while (item->progress() <= 0.0 && clock.elapsed() < tarvel_test::watchdogMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    quit(a);
    app.reset();
    // The source is in exactly one place; no partial result is left.
    const bool inInput = QFileInfo::exists(in + "/big.png");
    const bool inDone = QFileInfo::exists(in + "/done/big.png");
    // Exactly one of the two holds: the file was either left in the input folder or moved to done.
    EXPECT_NE(inInput, inDone);
    // A finished file leaves one result in processed (hidden files counted). An unfinished one
    // leaves none.
    EXPECT_EQ(QDir(in + "/processed").entryList(QDir::Files | QDir::Hidden).size(),
              inDone ? 1 : 0);
}

// The start reads the stored hot folders at a cost that follows what they
// hold: from 100 to 1000 hot folders the store's scan work grows about 9.1
// times as much as from 1 to 100 (reading each entry's array anew made it
// about 100 times).
TEST_F(StartUp, ReadingTheStoredHotfoldersGrowsLinearly)
{
    // Writes n entries straight into the store, each with two channel entries, then starts the
    // application. It returns the settings object's entry scan counter, and expectLinearGrowth
    // compares that counter across sizes.
    auto startWith = [this](int n) -> quint64 {
        app.reset();
        store().clear();
        store().setValue(QStringLiteral("hotfolderList/size"), n);
        for (int i = 1; i <= n; ++i) {
            const QString entry = QStringLiteral("hotfolderList/%1/").arg(i);
            const QString in = QStringLiteral("/nowhere/in%1").arg(i);
            store().setValue(entry + "name", QStringLiteral("H%1").arg(i));
            store().setValue(entry + "inputFolderPath", in);
            store().setValue(entry + "processedFolderPath", in + "/processed");
            store().setValue(entry + "doneFolderPath", in + "/done");
            store().setValue(entry + "errorFolderPath", in + "/error");
            store().setValue(entry + "channelList/size", 2);
            store().setValue(entry + "channelList/1/isChannelActive", true);
            store().setValue(entry + "channelList/2/isChannelActive", false);
        }
        store().sync();
        kVR_Tarvel_MainApplication *a = start();
        EXPECT_EQ(a->hotfolderList()->items().size(), n);
        // The last key's item is named "H" plus n, so the entries were read in store order up to
        // the last one.
        EXPECT_EQ(a->hotfolderList()->items().last()->name(), QStringLiteral("H%1").arg(n));
        return kVR_Tarvel_Settings::instance()->entryScanWork();
    };
    tarvel_test::expectLinearGrowth(startWith);
}
