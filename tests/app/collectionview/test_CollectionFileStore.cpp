// Saving a collection file whose lock, or the lock that guards the removal
// of a stale one, is no regular file (or a link leading nowhere), or whose
// file is replaced by a FIFO right after the save: the save fails at once
// and says why, nothing is opened that could wait, and the file in place
// stays whole. A save that failed never reaches a file put in its place
// later: opening it shows it as it is, and saving again writes the
// collection whole.
#include "app/kVR_Tarvel_CollectionFiles.h"
#include "app/kVR_Tarvel_CollectionWindow.h"

#include "SrgbScreenTest.h"

#include "app/core/kVR_Tarvel_StoreFile.h"
#include "common/PlantedFiles.h"
#include "common/StoreStepShim.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class CollectionFileStore : public SrgbScreenTest
{
};

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(CollectionFileStore, ALockThatIsNoRegularFileFailsTheSaveAtOnce)
{
    const QString path = dir.filePath(QStringLiteral("collection.xml"));
    const QString lock = path + QStringLiteral(".lock");
    const QString remover = lock + QStringLiteral(".rmlock");
    const auto fifo = [](const QString &p) {
        return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0;
    };
    const auto folder = [](const QString &p) {
        return ::mkdir(QFile::encodeName(p).constData(), 0700) == 0;
    };
    // A link to a name that is not there, or to itself.
    const auto linkTo = [](const QString &p, const QString &target) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(p).constData())
               == 0;
    };
    const struct Case
    {
        const char *what;
        QString special;
        std::function<bool()> plant;
    } cases[] = {
        {"a FIFO as the lock", lock, [&] { return fifo(lock); }},
        {"a folder as the lock", lock, [&] { return folder(lock); }},
        {"a stale lock and a FIFO guarding its removal", remover,
         [&] { return tarvel_test::plantStaleLock(lock) && fifo(remover); }},
        {"a link leading to nothing as the lock", lock,
         [&] { return linkTo(lock, path + QStringLiteral(".gone")); }},
        {"a link leading to itself as the lock", lock, [&] { return linkTo(lock, lock); }},
        {"a stale lock and a link leading to nothing guarding its removal", remover,
         [&] {
             return tarvel_test::plantStaleLock(lock)
                    && linkTo(remover, path + QStringLiteral(".gone"));
         }},
    };
    kVR_Tarvel_CollectionWindow window;
    kVR_Tarvel_CollectionFiles *files = kVR_Tarvel_CollectionFiles::instance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QString error;
        ASSERT_TRUE(files->write(window, path, &error)) << error.toStdString();
        const QByteArray before = readAll(path);
        ASSERT_FALSE(before.isEmpty());
        ASSERT_TRUE(c.plant());
        {
            tarvel_test::PlantedWatch watch({lock, remover});
            EXPECT_FALSE(files->write(window, path, &error));
            EXPECT_EQ(watch.readersMet(), 0);
            EXPECT_FALSE(watch.removed());
        }
        EXPECT_TRUE(error.contains(c.special)) << error.toStdString();
        EXPECT_EQ(readAll(path), before);
        struct stat st;
        EXPECT_EQ(::lstat(QFile::encodeName(c.special).constData(), &st), 0);
        for (const QString &p : {lock, remover}) {
            ::rmdir(QFile::encodeName(p).constData());
            ::unlink(QFile::encodeName(p).constData());
        }
        // Gone again: the file is written.
        EXPECT_TRUE(files->write(window, path, &error)) << error.toStdString();
    }
}

// A lock in a shared folder (the sticky bit set, as in /tmp) that this user
// cannot remove, another user's or guarding the removal of this user's
// stale one: the save fails at once and names it, instead of waiting for
// ever to take the stale lock over. This user's own stale lock there is
// taken over and the file written.
TEST_F(CollectionFileStore, ALockThisUserCannotRemoveFailsTheSaveAtOnce)
{
    char shared[] = "/tmp/tarvel-shared-XXXXXX";
    ASSERT_NE(::mkdtemp(shared), nullptr);
    ASSERT_EQ(::chmod(shared, 01777), 0);
    const QString path = QFile::decodeName(shared) + QStringLiteral("/collection.xml");
    const QString lock = path + QStringLiteral(".lock");
    const QString remover = lock + QStringLiteral(".rmlock");
    // The user the save runs as (not root, who may remove anything) and
    // another one.
    const uid_t user = 65534;
    const uid_t other = ::getuid() == user ? 0 : ::getuid();
    auto plant = [](const QString &p, uid_t owner) {
        return tarvel_test::plantStaleLock(p)
               && ::chown(QFile::encodeName(p).constData(), owner, gid_t(-1)) == 0;
    };
    const struct Case
    {
        const char *what;
        std::function<bool()> plant;
        QString named; // empty: the save writes the file
    } cases[] = {
        {"another user's stale lock", [&] { return plant(lock, other); }, lock},
        {"another user's lock guarding the removal of one's own stale lock",
         [&] { return plant(lock, user) && plant(remover, other); }, remover},
        {"one's own stale lock", [&] { return plant(lock, user); }, QString()},
    };
    kVR_Tarvel_CollectionWindow window;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        for (const QString &p : {path, lock, remover})
            QFile::remove(p);
        ASSERT_TRUE(c.plant());
        // The save runs in a child of that user; its exit status tells: 0
        // the file written, 1 the save failed naming c.named, 2 otherwise.
        const int status =
            tarvel_test::storeInChild(path, tarvel_test_storeStepNone, [&] {
                if (::setgid(user) != 0 || ::setuid(user) != 0)
                    ::_exit(4);
                QString error;
                if (kVR_Tarvel_CollectionFiles::instance()->write(window, path, &error))
                    ::_exit(0);
                ::_exit(!c.named.isEmpty() && error.contains(c.named) ? 1 : 2);
            });
        ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "the save did not end: " << status;
        EXPECT_EQ(WEXITSTATUS(status), c.named.isEmpty() ? 0 : 1);
        EXPECT_EQ(QFileInfo::exists(path), c.named.isEmpty());
    }
    for (const QString &p : {path, lock, remover})
        QFile::remove(p);
    EXPECT_EQ(::rmdir(shared), 0);
}

// A program that runs has held the file's lock for longer than the settings
// library waits before it takes a lock for stale (its save slowed by a hung
// disk): the save does not take the lock over and write the file at the
// same time. It fails at once naming the lock, the file and the lock stay;
// once the holder has ended, the file is written.
TEST_F(CollectionFileStore, ALockHeldLongByARunningProgramFailsTheSave)
{
    const QString path = dir.filePath(QStringLiteral("collection.xml"));
    const QString lock = path + QStringLiteral(".lock");
    kVR_Tarvel_CollectionWindow window;
    kVR_Tarvel_CollectionFiles *files = kVR_Tarvel_CollectionFiles::instance();
    QString error;
    ASSERT_TRUE(files->write(window, path, &error)) << error.toStdString();
    ASSERT_TRUE(QFile::remove(path));
    tarvel_test::LockHolder holder(path, 60);
    ASSERT_TRUE(holder.ok());
    EXPECT_FALSE(files->write(window, path, &error));
    EXPECT_TRUE(error.contains(lock)) << error.toStdString();
    EXPECT_TRUE(holder.held());
    EXPECT_FALSE(QFileInfo::exists(path));
    holder.end();
    EXPECT_TRUE(files->write(window, path, &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path).size() > 0);
}

// A file larger than any collection file is not opened as one: the open
// fails at once and says why, and the file stays.
TEST_F(CollectionFileStore, AFileLargerThanAnyCollectionIsNotOpened)
{
    const QString path = dir.filePath(QStringLiteral("collection.xml"));
    {
        // Beyond its first bytes a hole that takes no room on the disk.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write("<?xml version=\"1.0\"?>\n<collection>"), 0);
        ASSERT_TRUE(file.resize(kVR_Tarvel_maxStoreFileSize + 1));
    }
    kVR_Tarvel_CollectionWindow window;
    QString error;
    EXPECT_FALSE(kVR_Tarvel_CollectionFiles::instance()->read(path, &window, &error));
    EXPECT_EQ(error.toStdString(), "the file is larger than 256 MB, far more than any collection "
                                   "file holds");
    EXPECT_EQ(QFileInfo(path).size(), kVR_Tarvel_maxStoreFileSize + 1);
}

TEST_F(CollectionFileStore, AFileTurnedFifoRightAfterTheSaveIsNotOpened)
{
    // Over an old file that is no well-formed document the save reads the
    // new file back: someone has put a FIFO in its place meanwhile.
    const QString path = dir.filePath(QStringLiteral("collection.xml"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write("<collection><imageList>"), 0);
    }
    kVR_Tarvel_CollectionWindow window;
    QString error;
    {
        const tarvel_test::PlantedWatch watch({path});
        const tarvel_test::StoreStep step(path, tarvel_test_storeStepFifoAfterRename);
        EXPECT_FALSE(kVR_Tarvel_CollectionFiles::instance()->write(window, path, &error));
        EXPECT_EQ(step.hits(), 1);
        EXPECT_EQ(watch.readersMet(), 0);
        EXPECT_FALSE(watch.removed());
    }
    EXPECT_EQ(error.toStdString(),
              kVR_Tarvel_storeErrorText(kVR_Tarvel_storeChangedError).toStdString());
    struct stat st;
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ::unlink(QFile::encodeName(path).constData());
}

// A collection of the given images, shown in a new window.
void showCollection(kVR_Tarvel_CollectionWindow &window, const QStringList &paths, bool wantSync)
{
    const kVR_Tarvel_ImageParameter recipe;
    QList<kVR_Tarvel_ImageParameter> recipes;
    for (int i = 0; i < paths.size(); ++i)
        recipes.append(recipe);
    window.restoreCollection(wantSync, recipe, paths, recipes, {}, 0, false);
}

QByteArray savedBytes(const kVR_Tarvel_CollectionWindow &window, const QString &path)
{
    QString error;
    EXPECT_TRUE(kVR_Tarvel_CollectionFiles::instance()->write(window, path, &error))
        << error.toStdString();
    return readAll(path);
}

TEST_F(CollectionFileStore, AFailedSaveNeverReachesAFileLaterPutInItsPlace)
{
    // A save fails; the user then puts another collection at the path (a
    // copy in a file manager) and, in the same run, opens or saves it.
    writeGradientTiffs({"a.tif", "b.tif"});
    const QString a = dir.filePath(QStringLiteral("a.tif"));
    const QString b = dir.filePath(QStringLiteral("b.tif"));
    enum class Then { open, saveAgain };
    for (const Then then : {Then::open, Then::saveAgain}) {
        SCOPED_TRACE(then == Then::open ? "open" : "save again");
        const QString path = dir.filePath(QStringLiteral("collection.xml"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.xml"));
        kVR_Tarvel_CollectionWindow old, failed, replacement;
        showCollection(old, {a}, false);
        showCollection(failed, {a, b}, true);
        showCollection(replacement, {b}, false);
        const QByteArray oldBytes = savedBytes(old, path);
        const QByteArray failedBytes = savedBytes(failed, elsewhere);
        const QByteArray replacementBytes = savedBytes(replacement, elsewhere);
        ASSERT_NE(failedBytes, replacementBytes);
        QString error;
        {
            const tarvel_test::StoreStep step(path, tarvel_test_storeStepFailRename);
            EXPECT_FALSE(kVR_Tarvel_CollectionFiles::instance()->write(failed, path, &error));
            EXPECT_EQ(step.hits(), 1);
        }
        EXPECT_EQ(error.toStdString(), "the file could not be written");
        EXPECT_EQ(readAll(path), oldBytes);
        // The replacement, moved into place.
        ASSERT_EQ(::rename(QFile::encodeName(elsewhere).constData(),
                           QFile::encodeName(path).constData()),
                  0);
        struct stat placed;
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &placed), 0);
        if (then == Then::open) {
            kVR_Tarvel_CollectionWindow opened;
            ASSERT_TRUE(kVR_Tarvel_CollectionFiles::instance()->read(path, &opened, &error))
                << error.toStdString();
            EXPECT_EQ(opened.storedTabs().paths, QStringList{b});
            EXPECT_FALSE(opened.wantSyncParameter());
            EXPECT_EQ(readAll(path), replacementBytes);
            struct stat after;
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
            EXPECT_EQ(after.st_ino, placed.st_ino);
            EXPECT_EQ(after.st_mtim.tv_nsec, placed.st_mtim.tv_nsec);
        } else {
            // Saved again, the collection is written whole, nothing of the
            // replacement kept.
            EXPECT_EQ(savedBytes(failed, path), failedBytes);
        }
        ASSERT_TRUE(QFile::remove(path));
    }
}

} // namespace
