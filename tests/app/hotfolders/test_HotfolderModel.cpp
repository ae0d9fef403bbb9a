// The hot-folder model and its window, offscreen or under the virtual X
// server.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"
#include "app/kVR_Tarvel_HotfolderList.h"
#include "app/kVR_Tarvel_HotfolderListWidget.h"
#include "imageview/kVR_Tarvel_ElidedLabel.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QToolButton>

#include <cerrno>
#include <cstring>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using hot_test::Folders;
using hot_test::waitFor;
// Short name for the recipe type that append and the case tables pass to the list.
typedef kVR_Tarvel_ImageParameter R;

namespace {

// Each test gets its own Folders set in f. SetUp prepares profiles under its root, and TearDown
// destroys the settings instance so nothing set here reaches the next test.
class HotfolderModelTest : public ::testing::Test
{
protected:
    void SetUp() override { hot_test::setUpProfiles(f.root); }
    void TearDown() override { kVR_Tarvel_Settings::destroyInstance(); }

    // Adds one hot folder built from the four paths of g, always named "n".
    // DeactivationEndsWhenTheWorkerHasStopped checks that name.
    void append(kVR_Tarvel_HotfolderList &list, const Folders &g, const R &recipe = R())
    {
        list.append(recipe, g.in, g.processed, g.done, g.error, QStringLiteral("n"));
    }

    Folders f;
};

// Finds the row's activation check box by object name. findChild gives null if the row has none.
QCheckBox *box(kVR_Tarvel_HotfolderItemWidget *row)
{
    return row->findChild<QCheckBox *>(QStringLiteral("cbxIsActive"));
}

QToolButton *deleteButton(kVR_Tarvel_HotfolderItemWidget *row)
{
    return row->findChild<QToolButton *>(QStringLiteral("tbnDelete"));
}

} // namespace

TEST_F(HotfolderModelTest, IdsAreTheSmallestFreeOnes)
{
    // Declared before the list, whose destructor reports its removals.
    QList<int> added;
    QList<int> removed;
    kVR_Tarvel_HotfolderList list(nullptr);
    QObject::connect(&list, &kVR_Tarvel_HotfolderList::itemAdded, [&](int id) { added << id; });
    // Three appends on an empty list take ids 1, 2 and 3.
    for (int i = 0; i < 3; ++i)
        append(list, f);
    EXPECT_EQ(list.items().keys(), QList<int>({1, 2, 3}));
    // Id 1 is freed, so the next append takes 1 rather than 4: the smallest unused id wins.
    list.removeItem(1);
    append(list, f);
    EXPECT_EQ(list.lastId(), 1);
    ASSERT_EQ(added.count(), 4);
    EXPECT_EQ(added.last(), 1);

    // This is connected only after the appends and the first removal, so removed records just what
    // follows.
    QObject::connect(&list, &kVR_Tarvel_HotfolderList::itemRemoved, [&](int id) { removed << id; });
    // An id the list never had still emits itemRemoved with that id.
    list.removeItem(42);
    EXPECT_EQ(removed, QList<int>({42}));
    // An unknown id reads as inactive and with an empty input path; it does not fail.
    EXPECT_FALSE(list.isItemActive(42));
    EXPECT_TRUE(list.inputFolderPath(42).isEmpty());
}

TEST_F(HotfolderModelTest, ActivationIsRefusedUnlessTheFoldersAreUsable)
{
    // Each case spoils a fresh folder set or recipe before it is appended. The expected status has
    // %1 replaced by that set's root.
    struct Case
    {
        const char *what;
        std::function<void(Folders &, R &)> spoil;
        const char *status;
    } cases[] = {
        {"done folder deleted", [](Folders &g, R &) { QDir(g.done).removeRecursively(); },
         "Error: not prepared: the folder '%1/Hot/done' does not exist"},
        {"error folder deleted", [](Folders &g, R &) { QDir(g.error).removeRecursively(); },
         "Error: not prepared: the folder '%1/Hot/error' does not exist"},
        {"input is the processed folder", [](Folders &g, R &) { g.processed = g.in + "/."; },
         "Error: not prepared: the folder '%1/Hot/.' is the input folder itself, whose results "
         "would be converted again"},
        {"input is the done folder through a link",
         [](Folders &g, R &) {
             // The done folder becomes a symlink to the input folder. Only resolving the link
             // shows they are the same.
             QFile::link(g.in, g.root + "/link");
             g.done = g.root + "/link";
         },
         "Error: not prepared: the folder '%1/link' is the input folder itself, whose results "
         "would be converted again"},
        {"a used profile's file is missing",
         [](Folders &g, R &r) {
             const QString p = g.root + "/work.icc";
             // A real profile file is written and named in the recipe, then removed. That makes
             // the missing file the only fault.
             fixtures::writeFile(p, fixtures::readFile(kVR_Color_builtinProfilePath(2)));
             r.setUseWorkProfile(true);
             r.setWorkProfilePath(p);
             QFile::remove(p);
         },
         "Error: the profile '%1/work.icc' is missing"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Folders per case, so one case's spoiling never reaches the next.
        Folders g;
        R recipe;
        c.spoil(g, recipe);
        kVR_Tarvel_HotfolderList list(nullptr);
        append(list, g, recipe);
        QList<bool> active;
        QObject::connect(&list, &kVR_Tarvel_HotfolderList::itemActiveChanged,
                         [&](int, bool a) { active << a; });
        list.setItemIsActive(1, true);
        EXPECT_FALSE(list.isItemActive(1));
        EXPECT_EQ(list.item(1)->status(), QString::fromUtf8(c.status).arg(g.root));
        // The switch is told to follow: the item is not active.
        EXPECT_EQ(active, QList<bool>({false}));
    }
}

TEST_F(HotfolderModelTest, ARowNamesTheFolderThatCannotBeWrittenTo)
{
    // The done folder read-only: for root (who writes anywhere) a read-only
    // file system mounted on it, else its permissions.
    // Whatever ends the test, the mount or the permissions go with it.
    struct Restore
    {
        // The destructor runs however the test ends, including GTEST_SKIP and failed ASSERTs. It
        // undoes only what the flags say was done.
        QByteArray path;
        bool mounted = false;
        bool changed = false;
        ~Restore()
        {
            // MNT_DETACH detaches the mount even if something still holds it open.
            if (mounted)
                ::umount2(path.constData(), MNT_DETACH);
            else if (changed)
                ::chmod(path.constData(), 0755);
        }
    };
    QString expected;
    const QByteArray done = QFile::encodeName(f.done);
    Restore restore{done};
    if (::geteuid() == 0) {
        // If the mount fails the test is skipped. mounted is still false, so the destructor leaves
        // the folder alone.
        if (::mount("tarvel-test", done.constData(), "tmpfs", MS_RDONLY, "size=64k") != 0)
            GTEST_SKIP() << "no read-only tmpfs can be mounted: " << std::strerror(errno);
        restore.mounted = true;
        expected = QStringLiteral("Error: not prepared: the folder '%1' is on a read-only disk")
                       .arg(f.done);
    } else {
        ASSERT_EQ(::chmod(done.constData(), 0555), 0);
        restore.changed = true;
        expected = QStringLiteral("Error: not prepared: the folder '%1' may not be written to")
                       .arg(f.done);
    }
    {
        // The inner scope destroys the list before restore, so the list's work is over before the
        // folder is made writable again.
        kVR_Tarvel_HotfolderList list(nullptr);
        append(list, f);
        list.setItemIsActive(1, true);
        EXPECT_FALSE(list.isItemActive(1));
        EXPECT_EQ(list.item(1)->status(), expected);
        // Activation was refused, but the list's tidying of the folder must still finish within
        // the watchdog.
        ASSERT_TRUE(list.waitForTidying(tarvel_test::watchdogMs));
    }
}

TEST_F(HotfolderModelTest, ARowSwitchedOnAtOnceWaitsForNoOneWithOneProgram)
{
    // Added and switched on at once, again and again: the list's tidy of the
    // new hot folder holds the folder's lock for a moment, which is no
    // other server of it. Sources a killed run had taken give the tidy work;
    // the tidy holds the lock until the worker has met it.
    namespace Files = kVR_Tarvel_HotfolderFiles;
    // The tag goes into the names of the fake taken files, so the tidy treats them as leftovers of
    // this folder.
    const QString tag = Files::temporaryTag(f.in);
    std::atomic<bool> holding{false};
    std::atomic<quint64> metBefore{0};
    struct Hook
    {
        // Clears the hook on any exit, so later tidies in the program are not held.
        ~Hook() { Files::setTidyHook({}); }
    } hook;
    // The hook marks that the tidy holds the lock. It then spins until tidyLocksMet passes the
    // value taken before append, or the watchdog time runs out.
    Files::setTidyHook([&] {
        holding = true;
        QElapsedTimer held;
        held.start();
        while (Files::tidyLocksMet() == metBefore.load() && held.elapsed() < tarvel_test::watchdogMs)
            QThread::msleep(2);
    });
    QStringList waiting;
    // Twelve rounds of 200 taken files, 4096 bytes each, give every tidy real work while it holds
    // the lock.
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        for (int i = 0; i < 200; ++i)
            fixtures::writeFile(f.in + QStringLiteral("/.x%1.r%2.").arg(i).arg(round) + tag +
                                    QStringLiteral(".taken"),
                                QByteArray(4096, 'x'));
        kVR_Tarvel_HotfolderList list(nullptr);
        QObject::connect(&list, &kVR_Tarvel_HotfolderList::itemStatusChanged,
                         [&](int, const QString &status) {
                             if (status.startsWith(QStringLiteral("Waiting")))
                                 waiting << status;
                         });
        // Both are reset before append, because the tidy starts as soon as the folder is added.
        holding = false;
        metBefore = Files::tidyLocksMet();
        append(list, f);
        // Switching on waits until the tidy sits in the hook, so activation always meets the
        // tidy's lock.
        ASSERT_TRUE(waitFor([&] { return holding.load(); }, tarvel_test::watchdogMs));
        list.setItemIsActive(1, true);
        ASSERT_TRUE(list.isItemActive(1));
        // The worker has the lock once the taken files are back.
        ASSERT_TRUE(waitFor([&] { return Folders::hidden(f.in).contains(
                                             QStringLiteral(".tarvel-hotfolder.lock")) &&
                                         Folders::hidden(f.in).size() == 1; },
                            tarvel_test::watchdogMs));
        // The worker met the tidy's lock.
        EXPECT_GT(Files::tidyLocksMet(), metBefore.load());
        // Switched off and the sources removed, so the next round starts from an empty input
        // folder.
        list.setItemIsActive(1, false);
        ASSERT_TRUE(waitFor([&] { return !list.isItemActive(1); }, tarvel_test::watchdogMs));
        for (const QString &name : Folders::files(f.in))
            QFile::remove(f.in + QLatin1Char('/') + name);
    }
    // On failure, every "Waiting" status seen is printed, joined by '|'.
    EXPECT_TRUE(waiting.isEmpty()) << qPrintable(waiting.join(QLatin1Char('|')));
}

TEST_F(HotfolderModelTest, AMissingStoredProfileKeepsTheItemUnprepared)
{
    kVR_Tarvel_HotfolderList list(nullptr);
    append(list, f);
    list.item(1)->setMissingStoredProfile(QStringLiteral("/gone/printer.icc"));
    list.setItemIsActive(1, true);
    EXPECT_FALSE(list.isItemActive(1));
    EXPECT_EQ(list.item(1)->status(),
              QStringLiteral("Error: the profile '/gone/printer.icc' is missing"));
}

TEST_F(HotfolderModelTest, DeactivationEndsWhenTheWorkerHasStopped)
{
    kVR_Tarvel_HotfolderList list(nullptr);
    append(list, f);
    kVR_Tarvel_HotfolderItem *item = list.item(1);
    item->setMetadataTimeout(20000);
    QList<bool> active;
    QObject::connect(&list, &kVR_Tarvel_HotfolderList::itemActiveChanged,
                     [&](int, bool a) { active << a; });
    list.setItemIsActive(1, true);
    // Setters are tried right after activation, while the worker runs.
    ASSERT_TRUE(item->isActive());
    EXPECT_EQ(active, QList<bool>({true}));

    // Setters are ignored while active.
    item->setName(QStringLiteral("other"));
    item->setDoneFolderPath(QStringLiteral("/elsewhere"));
    EXPECT_EQ(item->name(), QStringLiteral("n"));
    EXPECT_EQ(item->doneFolderPath(), f.done);

    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/a.tif"), 8, 8, 8));
    ASSERT_TRUE(waitFor([&] { return item->status().endsWith(QStringLiteral("... done")); },
                        tarvel_test::watchdogMs));
    // The status names the file and ends with "... done" once it is processed.
    EXPECT_EQ(item->status(), QStringLiteral("Processing 'a.tif' ... done"));
    // The row's bar stands at 100 %.
    EXPECT_EQ(item->progress(), 1.0);

    // Switching off only asks the worker to stop. The item stays active until the worker has
    // ended.
    list.setItemIsActive(1, false);
    EXPECT_TRUE(item->isActive());
    ASSERT_TRUE(waitFor([&] { return !item->isActive(); }, tarvel_test::watchdogMs));
    EXPECT_EQ(active, QList<bool>({true, false}));
    // The status is cleared once the worker has stopped.
    EXPECT_TRUE(item->status().isEmpty());
    // Active again with a new worker.
    list.setItemIsActive(1, true);
    EXPECT_TRUE(item->isActive());
}

TEST_F(HotfolderModelTest, TheStatusSaysWhenTheMetadataWereNotCopied)
{
    // A metadata tool on PATH that always fails.
    QTemporaryDir stubs;
    const QString failing = stubs.path() + QStringLiteral("/exiftool");
    // The stub exits with 1 whatever it is given, so every metadata copy fails.
    fixtures::writeFile(failing, "#!/bin/sh\nexit 1\n");
    QFile::setPermissions(failing, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The stub's folder is put first in PATH, so it is found before any installed tool.
    qputenv("PATH", QFile::encodeName(stubs.path()) + ':' + path);
    kVR_Tarvel_HotfolderList list(nullptr);
    append(list, f);
    kVR_Tarvel_HotfolderItem *item = list.item(1);
    list.setItemIsActive(1, true);
    // PATH is restored only after switching on. The test expects the tool to have been chosen by
    // then.
    qputenv("PATH", path);
    ASSERT_TRUE(item->isActive());
    ASSERT_TRUE(hot_test::writeRgb(f.in + QStringLiteral("/a.tif"), 8, 8, 8));
    ASSERT_TRUE(waitFor([&] { return item->status().contains(QStringLiteral("metadata")); },
                        tarvel_test::watchdogMs));
    EXPECT_EQ(item->status(), QStringLiteral("Processing 'a.tif' ... done, without its metadata"));
    // The image still reaches the processed folder; only its metadata is lost.
    EXPECT_EQ(Folders::files(f.processed), QStringList({"a.tif"}));
    list.setItemIsActive(1, false);
    ASSERT_TRUE(waitFor([&] { return !item->isActive(); }, tarvel_test::watchdogMs));
}

TEST_F(HotfolderModelTest, FindByFolderComparesCanonicalPaths)
{
    kVR_Tarvel_HotfolderList list(nullptr);
    append(list, f);
    ASSERT_TRUE(QFile::link(f.in, f.root + QStringLiteral("/link")));
    struct Case
    {
        // Spellings of the input folder: a trailing slash, a ".." back to it, and a symlink. Each
        // must find item 1. The parent, a missing path and an empty string find nothing.
        QString folder;
        bool found;
    } cases[] = {{f.in, true},
                 {f.in + "/", true},
                 {f.in + "/processed/..", true},
                 {f.root + "/link", true},
                 {f.root, false},
                 {f.root + "/missing", false},
                 {QString(), false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.folder.toStdString());
        // Checking both the pointer to item 1 and non-null rules out a match with a different
        // item.
        EXPECT_EQ(list.findByFolder(c.folder) == list.item(1), c.found);
        EXPECT_EQ(list.findByFolder(c.folder) != nullptr, c.found);
    }
}

TEST_F(HotfolderModelTest, DestroyingTheListStopsEveryWorker)
{
    // On the heap, so the moment of deletion is explicit.
    auto *list = new kVR_Tarvel_HotfolderList(nullptr);
    append(*list, f);
    list->setItemIsActive(1, true);
    // QPointer becomes null when the thread object is destroyed. That shows the list waited for it
    // and deleted it.
    QPointer<QThread> thread = list->item(1)->workerThread();
    ASSERT_TRUE(thread);
    // Removed while active: the worker is still waited for.
    list->removeItem(1);
    delete list;
    EXPECT_TRUE(thread.isNull());
}

TEST_F(HotfolderModelTest, WindowRowsFollowTheListById)
{
    kVR_Tarvel_HotfolderList list(nullptr);
    Folders a, b, c;
    append(list, a);
    append(list, b);
    append(list, c);
    kVR_Tarvel_HotfolderListWidget window(&list);
    ASSERT_EQ(window.rowsInOrder().size(), 3);
    // The first removed, a new item takes id 1 and stands last.
    list.removeItem(1);
    // Runs pending deferred deletions, so the removed row's widget is gone before a new item
    // reuses id 1.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Folders d;
    append(list, d);
    QList<kVR_Tarvel_HotfolderItemWidget *> rows = window.rowsInOrder();
    ASSERT_EQ(rows.size(), 3);
    // Rows keep the order items were added, not id order, so the reused id 1 comes last.
    EXPECT_EQ(rows.last(), window.row(1));
    EXPECT_EQ(rows.first(), window.row(2));
    // Removing the new id 1 leaves rows 2 and 3, in that order.
    list.removeItem(1);
    rows = window.rowsInOrder();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows.at(0), window.row(2));
    EXPECT_EQ(rows.at(1), window.row(3));

    // Name and location from the input folder.
    EXPECT_EQ(window.row(2)->findChild<QLabel *>(QStringLiteral("stxName"))->text(),
              QStringLiteral("Hot"));
    EXPECT_EQ(window.row(2)
                  ->findChild<kVR_Tarvel_ElidedLabel *>(QStringLiteral("stxPath"))
                  ->completeText(),
              QFileInfo(b.root).canonicalFilePath());
    // A deleted input folder shows "---".
    QDir(c.in).removeRecursively();
    // The input folder of c no longer exists when it is appended, so its row has no name to show.
    append(list, c);
    EXPECT_EQ(window.row(1)->findChild<QLabel *>(QStringLiteral("stxName"))->text(),
              QStringLiteral("---"));
    // Progress 0.125 on a bar that reads 100 at 1.0 is 12.5, shown as 13.
    window.row(1)->setProgress(0.125);
    EXPECT_EQ(window.row(1)->findChild<QProgressBar *>(QStringLiteral("progressBar"))->value(),
              13);
}

TEST_F(HotfolderModelTest, TheSwitchFollowsTheItem)
{
    kVR_Tarvel_HotfolderList list(nullptr);
    // The done folder of this set is removed, so activating its row must be refused.
    Folders broken;
    QDir(broken.done).removeRecursively();
    append(list, f);
    append(list, broken);
    kVR_Tarvel_HotfolderListWidget window(&list);
    kVR_Tarvel_HotfolderItemWidget *good = window.row(1);
    kVR_Tarvel_HotfolderItemWidget *bad = window.row(2);

    // Clicking the broken row's box is refused, and the box falls back to unchecked.
    box(bad)->click();
    EXPECT_FALSE(box(bad)->isChecked());
    EXPECT_FALSE(list.isItemActive(2));

    box(good)->click();
    EXPECT_TRUE(list.isItemActive(1));
    EXPECT_TRUE(box(good)->isChecked());
    // While a row is active its delete button is disabled and its background is white.
    EXPECT_FALSE(deleteButton(good)->isEnabled());
    EXPECT_EQ(good->styleSheet(), QStringLiteral("background-color: white;"));
    // The delete button of an active row does nothing even when reached.
    deleteButton(good)->setEnabled(true);
    deleteButton(good)->click();
    EXPECT_TRUE(list.item(1));

    // A second click asks the worker to stop. The box follows the item, not the click.
    box(good)->click();
    // Checked until the worker has stopped.
    EXPECT_TRUE(box(good)->isChecked());
    ASSERT_TRUE(waitFor([&] { return !list.isItemActive(1); }, tarvel_test::watchdogMs));
    EXPECT_FALSE(box(good)->isChecked());
    EXPECT_TRUE(deleteButton(good)->isEnabled());
    EXPECT_EQ(good->styleSheet(), QStringLiteral("background-color: none;"));
    // Once the row is inactive, delete removes both the item and its row.
    deleteButton(good)->click();
    EXPECT_FALSE(list.item(1));
    EXPECT_FALSE(window.row(1));
}
