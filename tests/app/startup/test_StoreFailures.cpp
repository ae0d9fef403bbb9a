// A settings store that cannot be written is told when it happens, once per
// run of failures, and never costs the file on disk; a settings file that is
// no regular file never stops the start.
#include "StartUpFixture.h"

#include "app/core/kVR_Tarvel_StoreFile.h"
#include "app/kVR_Tarvel_AppDialogs.h"
#include "common/PlantedFiles.h"
#include "common/StoreStepShim.h"
#include "common/Watchdog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <memory>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using tarvel_test::runEventsFor;
using tarvel_test::waitUntil;

// Records the warnings and questions of the program; questions are answered
// with answer.
class Recorder : public kVR_Tarvel_AppDialogs
{
public:
    explicit Recorder(bool answer = false) : m_answer(answer) { setInstance(this); }
    ~Recorder() override { setInstance(nullptr); }
    void warning(const QString &title, const QString &text) override
    {
        warnings.append(title + QLatin1Char('\n') + text);
    }
    bool question(const QString &title, const QString &text) override
    {
        questions.append(title + QLatin1Char('\n') + text);
        return m_answer;
    }
    QStringList warnings;
    QStringList questions;

private:
    bool m_answer;
};

QString storeFolder()
{
    return tarvel_test::isolatedHomePath() + QStringLiteral("/config/Corvane");
}
QString storeFile()
{
    return storeFolder() + QStringLiteral("/tarvel.conf");
}

// A file system over the store's folder while it lives: a small tmpfs, or
// the folder bound onto itself read-only (as root, file modes do not stop a
// write). Needs the right to mount.
class Mount
{
public:
    Mount(bool readOnly) : m_path(QFile::encodeName(storeFolder()))
    {
        QDir().mkpath(storeFolder());
        if (readOnly) {
            m_ok = ::mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) == 0;
            if (m_ok
                && ::mount(m_path.constData(), m_path.constData(), nullptr,
                           MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr)
                       != 0) {
                release();
                m_ok = false;
            }
        } else {
            m_ok = ::mount("tarvel-test", m_path.constData(), "tmpfs", 0, "size=64k") == 0;
        }
    }
    ~Mount() { release(); }
    void release()
    {
        if (m_ok)
            ::umount2(m_path.constData(), MNT_DETACH);
        m_ok = false;
    }
    bool ok() const { return m_ok; }

private:
    QByteArray m_path;
    bool m_ok = false;
};

// Fills the file system of the store's folder to the last byte; the filler.
QString fillStoreFolder()
{
    const QString filler = storeFolder() + QStringLiteral("/filler");
    const int fd
        = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return QString();
    const QByteArray page(4096, 'x');
    while (::write(fd, page.constData(), size_t(page.size())) > 0) {
    }
    ::close(fd);
    return filler;
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The stored collection count on disk (-1 without the key).
int storedCollections(const QString &path)
{
    return OnDisk(path).value("collectionList/size", -1).toInt();
}

bool windowShown(kVR_Tarvel_MainApplication *a)
{
    if (a->collectionWindows().isEmpty())
        return false;
    QWindow *w = a->collectionWindows().first()->windowHandle();
    return w && w->isExposed();
}

// A change, then Quit: the store waits on nothing, and Quit asks (answered
// as dialogs answers) naming reason, with no further warning than the one
// told at the start.
void changeAndQuit(kVR_Tarvel_MainApplication *a, Recorder &dialogs, int reason)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
    ASSERT_TRUE(waitUntil([a] { return !a->hasPendingStore(); }));
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionQuit"));
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions.first().contains(kVR_Tarvel_storeErrorText(reason)))
        << qPrintable(dialogs.questions.first());
    EXPECT_EQ(dialogs.warnings.size(), 1);
}

} // namespace

// A full disk under the settings folder: the first failing store is told
// (once, however many follow), the file keeps the last whole session byte
// for byte, and the first store once there is room writes the whole session.
TEST_F(StartUp, AFullDiskIsToldOnceAndKeepsTheLastWholeStore)
{
    Mount tmpfs(false);
    if (!tmpfs.ok())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    Recorder dialogs;
    kVR_Tarvel_MainApplication *a = start();
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
    ASSERT_TRUE(waitUntil(
        [a] { return storedCollections(storeFile()) == 2 && !a->hasPendingStore(); }));
    const QByteArray before = fileBytes(storeFile());
    EXPECT_TRUE(dialogs.warnings.isEmpty());

    const QString filler = fillStoreFolder();
    ASSERT_FALSE(filler.isEmpty());
    for (int i = 0; i < 7; ++i) {
        const int stores = a->sessionStores();
        ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
        ASSERT_TRUE(waitUntil(
            [a, stores] { return a->sessionStores() > stores && !a->hasPendingStore(); }));
        runEventsFor(50);
    }
    ASSERT_EQ(dialogs.warnings.size(), 1) << qPrintable(dialogs.warnings.join("\n---\n"));
    EXPECT_TRUE(dialogs.warnings.first().contains(QDir::toNativeSeparators(storeFile())));
    // It promises no store, only that one is tried, and says what the file
    // keeps.
    EXPECT_EQ(dialogs.warnings.first(),
              kVR_Tarvel_Application::tr("Collections Not Stored", "Dialog caption")
                  + QLatin1Char('\n')
                  + kVR_Tarvel_Application::tr(
                        "The collections could not be stored in '%1': %2.\n"
                        "The file keeps what was stored in it before; storing is tried again "
                        "at the next change.",
                        "Messagebox when a store fails")
                        .arg(QDir::toNativeSeparators(storeFile()),
                             kVR_Tarvel_storeErrorText(ENOSPC)));
    EXPECT_EQ(fileBytes(storeFile()), before);
    EXPECT_EQ(QDir(storeFolder()).entryList(QDir::Files | QDir::System | QDir::Hidden),
              QStringList({"filler", "tarvel.conf"}));

    // Room again: the next change stores all nine windows.
    ASSERT_TRUE(QFile::remove(filler));
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
    ASSERT_TRUE(waitUntil(
        [a] { return storedCollections(storeFile()) == 10 && !a->hasPendingStore(); }));
    runEventsFor(50);
    EXPECT_EQ(dialogs.warnings.size(), 1);

    // A new run of failures is told again.
    ASSERT_FALSE(fillStoreFolder().isEmpty());
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
    ASSERT_TRUE(waitUntil([&dialogs] { return dialogs.warnings.size() == 2; }));
    EXPECT_EQ(storedCollections(storeFile()), 10);
    app.reset();
}

// A read-only settings folder is told at the first store of the session,
// not only at Quit; Quit still asks, and says nothing more.
TEST_F(StartUp, AReadOnlySettingsFolderIsToldDuringTheSession)
{
    {
        Recorder dialogs;
        kVR_Tarvel_MainApplication *a = start();
        ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
        ASSERT_TRUE(waitUntil([] { return storedCollections(storeFile()) == 2; }));
        app.reset();
    }
    const QByteArray before = fileBytes(storeFile());
    ASSERT_FALSE(before.isEmpty());
    Mount readOnly(true);
    if (!readOnly.ok())
        GTEST_SKIP() << "a read-only bind mount needs root";
    Recorder dialogs(false);
    kVR_Tarvel_MainApplication *a = start();
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
    ASSERT_TRUE(waitUntil([&dialogs] { return !dialogs.warnings.isEmpty(); }));
    EXPECT_TRUE(dialogs.warnings.first().contains(kVR_Tarvel_storeErrorText(EROFS)))
        << qPrintable(dialogs.warnings.first());
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
    ASSERT_TRUE(waitUntil([a] { return !a->hasPendingStore(); }));
    runEventsFor(50);
    EXPECT_EQ(dialogs.warnings.size(), 1);
    EXPECT_TRUE(dialogs.questions.isEmpty());

    // Quit asks (answered No: the program stays), and no warning follows.
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionQuit"));
    ASSERT_EQ(dialogs.questions.size(), 1);
    EXPECT_TRUE(dialogs.questions.first().contains(QDir::toNativeSeparators(storeFile())));
    // It names the reason, and says that what was stored before comes back.
    EXPECT_EQ(dialogs.questions.first(),
              kVR_Tarvel_Application::tr("Quit", "Dialog caption") + QLatin1Char('\n')
                  + kVR_Tarvel_Application::tr(
                        "The collections could not be stored in '%1': %2.\n"
                        "The next start brings back only what was stored there before, not the "
                        "collections as they are now.\n"
                        "Do you want to quit anyway?",
                        "Messagebox when quitting")
                        .arg(QDir::toNativeSeparators(storeFile()),
                             kVR_Tarvel_storeErrorText(EROFS)));
    runEventsFor(50);
    EXPECT_EQ(dialogs.warnings.size(), 1);
    EXPECT_FALSE(a->isQuitting());
    EXPECT_EQ(fileBytes(storeFile()), before);

    // Writable again: the next change stores the five windows.
    readOnly.release();
    ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
    ASSERT_TRUE(waitUntil([] { return storedCollections(storeFile()) == 5; }));
    app.reset();
}

// The settings file or its lock as a FIFO: the window shows, with a message
// naming the file, and the FIFO is left as it is.
TEST_F(StartUp, AFifoAsTheSettingsFileOrItsLockDoesNotStopTheStart)
{
    for (const QString &fifo : {storeFile(), storeFile() + QStringLiteral(".lock")}) {
        SCOPED_TRACE(fifo.toStdString());
        QFile::remove(storeFile());
        QDir().mkpath(storeFolder());
        // The fixture's own settings object has its write-back pending,
        // which would read the file: it goes first.
        QCoreApplication::sendPostedEvents(&store(), 0);
        const QByteArray path = QFile::encodeName(fifo);
        ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
        {
            Recorder dialogs(false);
            kVR_Tarvel_MainApplication *a = start();
            ASSERT_TRUE(waitUntil([a] { return windowShown(a); }));
            ASSERT_TRUE(waitUntil([&dialogs] { return !dialogs.warnings.isEmpty(); }));
            EXPECT_EQ(dialogs.warnings.size(), 1);
            EXPECT_TRUE(dialogs.warnings.first().contains(QDir::toNativeSeparators(fifo)))
                << qPrintable(dialogs.warnings.first());
            // A change and Quit: nothing waits on the FIFO, Quit asks.
            changeAndQuit(a, dialogs, kVR_Tarvel_storeNotRegularError);
            app.reset();
        }
        struct stat st;
        ASSERT_EQ(::lstat(path.constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        ::unlink(path.constData());
    }
}

// A settings file larger than any store the program writes is not read: the
// start is told why, once, nothing is stored over the file, and Quit asks
// with the reason.
TEST_F(StartUp, ASettingsFileLargerThanAnyStoreIsToldAndKeptWhole)
{
    QFile::remove(storeFile());
    QDir().mkpath(storeFolder());
    QCoreApplication::sendPostedEvents(&store(), 0);
    {
        // Beyond its text a hole that takes no room on the disk.
        QFile file(storeFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_GT(file.write("[General]\nlanguage=de\n"), 0);
        ASSERT_TRUE(file.resize(kVR_Tarvel_maxStoreFileSize + 1));
    }
    const kVR_Tarvel_FileStamp before = kVR_Tarvel_fileStamp(storeFile());
    {
        Recorder dialogs(false);
        kVR_Tarvel_MainApplication *a = start();
        ASSERT_TRUE(waitUntil([a] { return windowShown(a); }));
        ASSERT_TRUE(waitUntil([&dialogs] { return !dialogs.warnings.isEmpty(); }));
        EXPECT_EQ(dialogs.warnings.size(), 1);
        // In the language of the test run.
        const QString told =
            kVR_Tarvel_Application::tr("Settings Not Read", "Dialog caption") + QLatin1Char('\n')
            + kVR_Tarvel_Application::tr(
                  "'%1' is larger than %2 MB, far more than the program stores, so the "
                  "settings are neither read from it nor stored in it.\n"
                  "The program starts with the default settings; the collections and "
                  "settings of this run will not be stored.",
                  "Messagebox at the start")
                  .arg(QDir::toNativeSeparators(storeFile()))
                  .arg(256);
        EXPECT_EQ(dialogs.warnings.first().toStdString(), told.toStdString());
        changeAndQuit(a, dialogs, kVR_Tarvel_storeTooLargeError);
        app.reset();
    }
    const kVR_Tarvel_FileStamp after = kVR_Tarvel_fileStamp(storeFile());
    EXPECT_TRUE(kVR_Tarvel_sameFile(before, after));
    EXPECT_EQ(after.size, before.size);
    EXPECT_EQ(after.changed, before.changed);
    QFile::remove(storeFile());
    kVR_Tarvel_refuseStoreWrites(0);
}

// The settings file or its lock turning into a FIFO while the program runs:
// the next store fails and says, truthfully, that nothing more is stored;
// Quit asks with the reason, the end of the program waits on nothing, and
// the FIFO stays.
TEST_F(StartUp, AFifoAppearingDuringTheRunDoesNotStopQuit)
{
    for (const QString &fifo : {storeFile(), storeFile() + QStringLiteral(".lock")}) {
        SCOPED_TRACE(fifo.toStdString());
        QCoreApplication::sendPostedEvents(&store(), 0);
        const QByteArray path = QFile::encodeName(fifo);
        {
            Recorder dialogs(true);
            kVR_Tarvel_MainApplication *a = start();
            ASSERT_TRUE(waitUntil([a] { return windowShown(a); }));
            ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
            // Every store of the start has ended before the file is swapped.
            ASSERT_TRUE(waitUntil([a] {
                return storedCollections(storeFile()) == a->collectionWindows().size()
                       && !a->hasPendingStore();
            }));
            EXPECT_TRUE(dialogs.warnings.isEmpty());

            ::unlink(path.constData());
            ASSERT_EQ(::mkfifo(path.constData(), 0600), 0);
            ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
            ASSERT_TRUE(waitUntil([&dialogs] { return !dialogs.warnings.isEmpty(); }));
            // Told with the reason, and without a promise of a later store.
            EXPECT_EQ(dialogs.warnings.first(),
                      kVR_Tarvel_Application::tr("Collections Not Stored", "Dialog caption")
                          + QLatin1Char('\n')
                          + kVR_Tarvel_Application::tr(
                                "The collections could not be stored in '%1': %2.\n"
                                "Nothing more is stored in this run.",
                                "Messagebox when a store fails")
                                .arg(QDir::toNativeSeparators(storeFile()),
                                     kVR_Tarvel_storeErrorText(kVR_Tarvel_storeNotRegularError)))
                << qPrintable(dialogs.warnings.first());

            ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionQuit"));
            ASSERT_EQ(dialogs.questions.size(), 1);
            EXPECT_TRUE(dialogs.questions.first().contains(
                kVR_Tarvel_storeErrorText(kVR_Tarvel_storeNotRegularError)))
                << qPrintable(dialogs.questions.first());
            app.reset();
            EXPECT_EQ(dialogs.warnings.size(), 1);
        }
        struct stat st;
        ASSERT_EQ(::lstat(path.constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        ASSERT_EQ(::unlink(path.constData()), 0);
    }
}

namespace {

// A store that goes wrong at the rename or after it, with the truth the
// program tells of it and asks at Quit: the texts as the program has them
// (%1 the file, %2 the reason).
struct StepCase
{
    const char *name;
    tarvel_test_StoreStep step;
    const char *told;
    const char *asked;
    int error;
    // The file is removed before the store, whose lock a running program
    // then holds long (step none).
    bool removedAndHeld = false;
};

const StepCase stepCases[] = {
    {"the rename fails: the file keeps what it held", tarvel_test_storeStepFailRename,
     "The collections could not be stored in '%1': %2.\n"
     "The file keeps what was stored in it before; storing is tried again at the next change.",
     "The collections could not be stored in '%1': %2.\n"
     "The next start brings back only what was stored there before, not the collections as "
     "they are now.\n"
     "Do you want to quit anyway?",
     EIO},
    {"the folder is not forced to the disk: the file holds the new store",
     tarvel_test_storeStepFailFolderSync,
     "The collections were written to '%1', but could not be forced to the disk: %2.\n"
     "The file holds them as they are now, but a crash of the system or a power failure may "
     "still bring back what was stored in it before; storing is tried again at the next "
     "change.",
     "The collections were written to '%1', but could not be forced to the disk: %2.\n"
     "The next start brings them back as they are now, unless the system crashes or loses "
     "power before they reach the disk.\n"
     "Do you want to quit anyway?",
     EIO},
    {"the file changes right after the rename: what it holds is not known",
     tarvel_test_storeStepAppendAfterRename,
     "The collections could not be stored in '%1': %2.\n"
     "What the file holds now is not known; storing is tried again at the next change.",
     "The collections could not be stored in '%1': %2.\n"
     "What the next start brings back is not known.\n"
     "Do you want to quit anyway?",
     kVR_Tarvel_storeChangedError},
    {"the file was removed and its lock is held long: nothing is kept",
     tarvel_test_storeStepNone,
     "The collections could not be stored in '%1': %2.\n"
     "The file is missing: none of them is stored; storing is tried again at the next change.",
     "The collections could not be stored in '%1': %2.\n"
     "The file is missing: the next start brings back none of them.\n"
     "Do you want to quit anyway?",
     kVR_Tarvel_storeLockHeldError, true},
};

QString toldText(const char *text, const char *comment, int error)
{
    return kVR_Tarvel_Application::tr(text, comment)
        .arg(QDir::toNativeSeparators(storeFile()), kVR_Tarvel_storeErrorText(error));
}

} // namespace

// A store that fails at its rename or after it is told with what the file
// holds then: what was stored before, the collections as they are now (not
// yet safe on the disk), something not known, or nothing (the file was
// removed); Quit asks with the same truth.
TEST_F(StartUp, AStoreFailingAtOrAfterTheRenameTellsWhatTheFileHolds)
{
    for (const StepCase &c : stepCases) {
        SCOPED_TRACE(c.name);
        store().clear();
        store().sync();
        Recorder dialogs(false);
        kVR_Tarvel_MainApplication *a = start();
        ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
        ASSERT_TRUE(waitUntil(
            [a] { return storedCollections(storeFile()) == 2 && !a->hasPendingStore(); }));
        runEventsFor(50);
        EXPECT_TRUE(dialogs.warnings.isEmpty());
        std::unique_ptr<tarvel_test::LockHolder> holder;
        if (c.removedAndHeld) {
            ASSERT_TRUE(QFile::remove(storeFile()));
            holder = std::make_unique<tarvel_test::LockHolder>(storeFile(), 40);
            ASSERT_TRUE(holder->ok());
        }
        {
            const tarvel_test::StoreStep step(storeFile(), c.step);
            ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
            ASSERT_TRUE(waitUntil([&dialogs] { return !dialogs.warnings.isEmpty(); }));
            EXPECT_EQ(step.hits() > 0, c.step != tarvel_test_storeStepNone);
            EXPECT_EQ(dialogs.warnings.first(),
                      kVR_Tarvel_Application::tr("Collections Not Stored", "Dialog caption")
                          + QLatin1Char('\n')
                          + toldText(c.told, "Messagebox when a store fails", c.error));
            // A change left to store at Quit meets the same step.
            ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
            ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionQuit"));
            ASSERT_EQ(dialogs.questions.size(), 1);
            EXPECT_EQ(dialogs.questions.first(),
                      kVR_Tarvel_Application::tr("Quit", "Dialog caption") + QLatin1Char('\n')
                          + toldText(c.asked, "Messagebox when quitting", c.error));
            EXPECT_FALSE(a->isQuitting());
        }
        runEventsFor(50);
        EXPECT_EQ(dialogs.warnings.size(), 1);
        holder.reset();
        app.reset();
    }
}

namespace {

// A store the program wrote, holding one collection named "Kept".
QByteArray keptStore()
{
    return "[General]\n"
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
}

// The value of key in the file's text, as the settings library reads it.
QVariant storedValue(const QString &path, const QString &key)
{
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("copy.ini"));
    if (!QFile::copy(path, copy))
        return QVariant();
    QSettings ini(copy, QSettings::IniFormat);
    return ini.value(key);
}

} // namespace

// A store with one damaged line: the program starts with the collection, the
// note names the file and the line, and after Quit the file still holds the
// collection.
TEST_F(StartUp, ADamagedStoreStartsWithItsGoodKeysAndTellsTheLine)
{
    const struct
    {
        const char *name;
        QByteArray damage;
        bool inGeneral;
    } cases[] = {
        {"a section line without ']'", "[damaged\n", false},
        {"a line without '='", "no equals sign here\n", true},
        {"a @Variant claiming gigabytes", "huge=@Variant(\\0\\0\\0\\xb~\\0\\0\\1)\n", true},
        {"a cut @ByteArray", "cut=@ByteArray(abc\n", true},
        {"a quote left open", "q=\"abc\n", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QCoreApplication::sendPostedEvents(&store(), 0);
        QByteArray text = keptStore();
        int line = 0;
        if (c.inGeneral) {
            text.insert(text.indexOf('\n') + 1, c.damage);
            line = 2;
        } else {
            line = text.count('\n') + 1;
            text += c.damage;
        }
        ASSERT_TRUE(writeFile(storeFile(), text));
        {
            Recorder dialogs(true);
            kVR_Tarvel_MainApplication *a = start();
            ASSERT_TRUE(waitUntil([a] { return windowShown(a); }));
            ASSERT_EQ(a->collectionWindows().size(), 1);
            EXPECT_EQ(a->collectionWindows().first()->windowTitle(), QStringLiteral("Kept"));
            ASSERT_TRUE(waitUntil([&dialogs] { return !dialogs.warnings.isEmpty(); }));
            runEventsFor(50);
            ASSERT_EQ(dialogs.warnings.size(), 1);
            const QString &told = dialogs.warnings.first();
            EXPECT_TRUE(told.contains(QDir::toNativeSeparators(storeFile()))) << qPrintable(told);
            EXPECT_TRUE(told.contains(QStringLiteral("(line %1)").arg(line))) << qPrintable(told);
            ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionQuit"));
            EXPECT_TRUE(dialogs.questions.isEmpty());
            app.reset();
            EXPECT_EQ(dialogs.warnings.size(), 1);
        }
        EXPECT_EQ(storedValue(storeFile(), QStringLiteral("collectionList/size")).toInt(), 1);
        EXPECT_EQ(storedValue(storeFile(), QStringLiteral("collectionList/1/name")).toString(),
                  QStringLiteral("Kept"));
        EXPECT_EQ(storedValue(storeFile(), QStringLiteral("language")).toString(),
                  QStringLiteral("en"));
    }
}

namespace {

// Saves the screen's picture of box (with its frame, when a window manager
// draws one) once it is shown.
void grabBox(QWidget *box, const QString &path)
{
    ASSERT_TRUE(waitUntil([box] { return box->windowHandle() && box->windowHandle()->isExposed(); }));
    runEventsFor(500);
    const QRect area = box->frameGeometry().adjusted(-4, -30, 4, 4);
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                    .save(path));
}

// A message box the program shows, or null.
QMessageBox *shownMessageBox()
{
    QMessageBox *shown = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *box = qobject_cast<QMessageBox *>(w))
            if (box->isVisible())
                shown = box;
    return shown;
}

} // namespace

// Pictures of the messages of a failed store (told during the session, and
// asked at Quit), in English and German, into TARVEL_SCREENSHOT_DIR when it
// is set. The settings folder is read-only for them.
TEST_F(StartUp, StoreFailureScreenshots)
{
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TARVEL_SCREENSHOT_DIR is not set";
    for (const char *language : {"en", "de"}) {
        SCOPED_TRACE(language);
        app.reset();
        store().clear();
        store().setValue("language", QString::fromLatin1(language));
        store().sync();
        {
            kVR_Tarvel_MainApplication *a = start();
            ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
            ASSERT_TRUE(waitUntil([] { return storedCollections(storeFile()) == 2; }));
            app.reset();
        }
        Mount readOnly(true);
        if (!readOnly.ok())
            GTEST_SKIP() << "a read-only bind mount needs root";
        kVR_Tarvel_MainApplication *a = start();
        ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
        QMessageBox *told = nullptr;
        ASSERT_TRUE(waitUntil([&told] { return (told = shownMessageBox()) != nullptr; }));
        grabBox(told, folder + QStringLiteral("/store_failed_%1.png").arg(language));
        told->close();
        // The question at Quit, answered No.
        QTimer::singleShot(0, [&] {
            QMessageBox *asked = nullptr;
            ASSERT_TRUE(waitUntil([&asked] {
                asked = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                return asked != nullptr;
            }));
            grabBox(asked, folder + QStringLiteral("/store_failed_quit_%1.png").arg(language));
            asked->button(QMessageBox::No)->click();
        });
        ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionQuit"));
        EXPECT_FALSE(a->isQuitting());
        readOnly.release();
        app.reset();
    }
}

// Pictures of the messages of a store that failed after its rename (the
// file holds the new store, or what it holds is not known), told during the
// session and asked at Quit, in English and German, into
// TARVEL_SCREENSHOT_DIR when it is set.
TEST_F(StartUp, StoreFailureAfterTheRenameScreenshots)
{
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TARVEL_SCREENSHOT_DIR is not set";
    const struct
    {
        const char *picture;
        tarvel_test_StoreStep step;
        // The file is removed and its lock held long by a running program.
        bool removedAndHeld;
    } cases[] = {
        {"store_replaced", tarvel_test_storeStepFailFolderSync, false},
        {"store_unknown", tarvel_test_storeStepAppendAfterRename, false},
        {"store_missing", tarvel_test_storeStepNone, true},
    };
    for (const char *language : {"en", "de"}) {
        for (const auto &c : cases) {
            SCOPED_TRACE(std::string(language) + " " + c.picture);
            app.reset();
            store().clear();
            store().setValue("language", QString::fromLatin1(language));
            store().sync();
            kVR_Tarvel_MainApplication *a = start();
            ASSERT_TRUE(waitUntil([a] { return windowShown(a); }));
            std::unique_ptr<tarvel_test::LockHolder> holder;
            if (c.removedAndHeld) {
                ASSERT_TRUE(waitUntil([a] { return !a->hasPendingStore(); }));
                ASSERT_TRUE(QFile::remove(storeFile()));
                holder = std::make_unique<tarvel_test::LockHolder>(storeFile(), 40);
                ASSERT_TRUE(holder->ok());
            }
            const tarvel_test::StoreStep step(storeFile(), c.step);
            ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
            QMessageBox *told = nullptr;
            ASSERT_TRUE(waitUntil([&told] { return (told = shownMessageBox()) != nullptr; }));
            grabBox(told, folder + QStringLiteral("/%1_%2.png").arg(QLatin1String(c.picture),
                                                                    QLatin1String(language)));
            told->close();
            // The question at Quit, with a change left to store, answered No.
            ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionNew"));
            QTimer::singleShot(0, [&] {
                QMessageBox *asked = nullptr;
                ASSERT_TRUE(waitUntil([&asked] {
                    asked = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                    return asked != nullptr;
                }));
                grabBox(asked, folder
                                   + QStringLiteral("/%1_quit_%2.png")
                                         .arg(QLatin1String(c.picture), QLatin1String(language)));
                asked->button(QMessageBox::No)->click();
            });
            ASSERT_TRUE(QMetaObject::invokeMethod(a, "catchActionQuit"));
            EXPECT_FALSE(a->isQuitting());
            holder.reset();
            app.reset();
        }
    }
}
