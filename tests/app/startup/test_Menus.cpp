// The menu bars of the collection windows and the commands behind them: the
// Window menus, the View switches, Save and Rename, and adding a hot folder.
#include "StartUpFixture.h"

#include "app/kVR_Tarvel_AppDialogs.h"
#include "app/kVR_Tarvel_CollectionFiles.h"
#include "app/core/kVR_Tarvel_Settings.h"
#include "common/StoreStepShim.h"
#include "common/Watchdog.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QScreen>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>

#include <functional>
#include <optional>

namespace {

// Translates with the menu bar context, so in the test's German locale the names match the texts
// actually shown.
QString menuTitle(const char *title)
{
    return kVR_Tarvel_Application::tr(title, "Title in Menu Bar");
}
// Uses the "Menu entry" context for the same reason: the lookup has to use the program's own
// translation.
QString entryText(const char *text)
{
    return kVR_Tarvel_Application::tr(text, "Menu entry");
}

// Returns the first menu in the menu bar whose title matches the translated name, or nullptr if
// none matches.
QMenu *menuOf(QMainWindow *window, const char *title)
{
    for (QAction *menu : window->menuBar()->actions()) {
        if (menu->menu() && menu->text() == menuTitle(title))
            return menu->menu();
    }
    return nullptr;
}

// The entries of a Window menu after its separator.
QList<QAction *> windowEntries(QMainWindow *window)
{
    QList<QAction *> entries;
    QMenu *menu = menuOf(window, "Window");
    if (!menu)
        return entries;
    // Only the first separator flips the flag. Anything after it, including a later separator, is
    // counted as an entry.
    bool afterSeparator = false;
    for (QAction *action : menu->actions()) {
        if (afterSeparator)
            entries.append(action);
        else if (action->isSeparator())
            afterSeparator = true;
    }
    return entries;
}

// Closed windows are deleted with a deferred delete. Delivering those events now lets
// collectionWindows() and the menus drop them before the next check.
void deliverDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Answers the application's dialogs from lists.
class Answers : public kVR_Tarvel_AppDialogs
{
public:
    // Installs this object as the dialog instance for its lifetime and removes it in the
    // destructor. Each test must therefore create Answers before the code that shows dialogs runs.
    Answers() { setInstance(this); }
    ~Answers() override { setInstance(nullptr); }

    // Records the caption and the proposed path, then returns saveAnswer. The tests treat the
    // empty default as a cancelled dialog.
    QString saveFileName(QWidget *, const QString &caption, const QString &path,
                         const QString &) override
    {
        captions.append(caption);
        proposed.append(path);
        return saveAnswer;
    }
    // Records the question text and gives the same yes or no each time until the test changes
    // questionAnswer.
    bool question(const QString &, const QString &text) override
    {
        questions.append(text);
        return questionAnswer;
    }
    // Records caption, start folder and filter, and returns openAnswer. Empty means cancelled.
    QString openFileName(QWidget *, const QString &caption, const QString &folder,
                         const QString &filter) override
    {
        captions.append(caption);
        proposed.append(folder);
        filters.append(filter);
        return openAnswer;
    }
    QString existingDirectory(QWidget *, const QString &caption, const QString &folder) override
    {
        captions.append(caption);
        proposed.append(folder);
        // Hands out the queued folders in order, one per call. Once the queue is empty, the empty
        // string stands for a cancelled chooser.
        return folders.isEmpty() ? QString() : folders.takeFirst();
    }
    void critical(const QString &title, const QString &text) override
    {
        errors.append(title + ": " + text);
    }
    // Records the title and the text shown. With no answer set, it reports a cancel and leaves the
    // text alone. Otherwise it returns true and passes the answer on, even when that answer is
    // empty.
    bool rename(const QString &title, QString *text) override
    {
        renameTitles.append(title);
        renameShown.append(*text);
        if (!renameAnswer.has_value())
            return false;
        *text = *renameAnswer;
        return true;
    }

    QString saveAnswer;
    QString openAnswer;
    QStringList filters;
    QStringList folders;
    bool questionAnswer = false;
    std::optional<QString> renameAnswer;
    // Logs of what each dialog was called with, in call order, for the tests to inspect.
    QStringList captions, proposed, questions, errors, renameTitles, renameShown;
};

// Collection files that are written as an empty file, or not at all.
class Files : public kVR_Tarvel_CollectionFiles
{
public:
    // Replaces the program's collection reader and writer for this object's lifetime.
    Files() { setInstance(this); }
    ~Files() override { setInstance(nullptr); }
    // Logs the path. On failure it sets the error text "disk full". On success it creates an empty
    // file, so a later save to the same name finds it and asks before overwriting.
    bool write(const kVR_Tarvel_CollectionWindow &, const QString &path, QString *error) override
    {
        written.append(path);
        if (!succeed) {
            *error = "disk full";
            return false;
        }
        QFile file(path);
        return file.open(QIODevice::WriteOnly);
    }
    // Logs the path and fills nothing into the window. A failure reports "unreadable".
    bool read(const QString &path, kVR_Tarvel_CollectionWindow *, QString *error) override
    {
        opened.append(path);
        if (!succeed)
            *error = "unreadable";
        return succeed;
    }
    bool succeed = true;
    QStringList written;
    QStringList opened;
};

} // namespace

// Checks that the Window menus list every collection window and drop a window's entry when it
// closes.
TEST_F(StartUp, WindowMenusListEveryWindowAndFollowACLose)
{
    kVR_Tarvel_MainApplication *a = start();
    ASSERT_EQ(a->collectionWindows().size(), 1);
    kVR_Tarvel_CollectionWindow *w1 = a->collectionWindows().at(0);

    // Menus in order, and the first window's Window menu: the two commands,
    // a separator and its own entry.
    QStringList menus;
    for (QAction *menu : w1->menuBar()->actions())
        menus.append(menu->text());
    EXPECT_EQ(menus, QStringList({menuTitle("Collection"), menuTitle("View"), menuTitle("Window"),
                                  menuTitle("Help")}));
    QMenu *windowMenu = menuOf(w1, "Window");
    ASSERT_NE(windowMenu, nullptr);
    ASSERT_GE(windowMenu->actions().size(), 3);
    EXPECT_EQ(windowMenu->actions().at(0)->text(), entryText("&Minimize Window"));
    EXPECT_EQ(windowMenu->actions().at(1)->text(), entryText("Bring All To Front"));
    EXPECT_TRUE(windowMenu->actions().at(2)->isSeparator());
    EXPECT_EQ(windowEntries(w1), QList<QAction *>({w1->windowAction()}));
    EXPECT_EQ(menuOf(w1, "Collection")->actions().first()->text(), entryText("Preferences..."));

    // "&New" adds the second window to both Window menus.
    QAction *newEntry = menuEntry(w1, entryText("&New"));
    ASSERT_NE(newEntry, nullptr);
    // Triggering "New" creates a second window at once, without running the event loop.
    newEntry->trigger();
    ASSERT_EQ(a->collectionWindows().size(), 2);
    kVR_Tarvel_CollectionWindow *w2 = a->collectionWindows().at(1);
    const QList<QAction *> both = {w1->windowAction(), w2->windowAction()};
    EXPECT_EQ(windowEntries(w1), both);
    EXPECT_EQ(windowEntries(w2), both);
    EXPECT_EQ(w2->windowAction()->text(), w2->windowTitle());

    // One exclusive group: at most one entry is checked.
    ASSERT_NE(w1->windowAction()->actionGroup(), nullptr);
    EXPECT_EQ(w1->windowAction()->actionGroup(), w2->windowAction()->actionGroup());
    EXPECT_TRUE(w1->windowAction()->actionGroup()->isExclusive());
    // Checking w2's entry in the exclusive group unchecks w1's, as the next expectation shows.
    w1->windowAction()->setChecked(true);
    w2->windowAction()->setChecked(true);
    EXPECT_FALSE(w1->windowAction()->isChecked());

    // Closing the second (it holds no image) takes its entry away.
    w2->close();
    // The closed window leaves the list and the menus only once its deferred deletion has been
    // delivered.
    deliverDeletes();
    ASSERT_EQ(a->collectionWindows().size(), 1);
    EXPECT_EQ(windowEntries(w1), QList<QAction *>({w1->windowAction()}));

    // A window made afterwards lists the open one and itself.
    menuEntry(w1, entryText("&New"))->trigger();
    ASSERT_EQ(a->collectionWindows().size(), 2);
    kVR_Tarvel_CollectionWindow *w3 = a->collectionWindows().at(1);
    EXPECT_EQ(windowEntries(w3), QList<QAction *>({w1->windowAction(), w3->windowAction()}));
    EXPECT_EQ(windowEntries(w1), QList<QAction *>({w1->windowAction(), w3->windowAction()}));
    EXPECT_EQ(w1->windowAction()->actionGroup(), w3->windowAction()->actionGroup());
}

// Checks that the three View switches agree across windows, are written to the settings, and apply
// to windows made later.
TEST_F(StartUp, ViewSwitchesStayInStepAndInTheSettings)
{
    // The three switches start off (the tool windows are shown by default).
    store().setValue("viewHotfolders", false);
    store().setValue("viewProfiles", false);
    store().sync();
    // Starts with the hot folder and profile views stored as off.
    kVR_Tarvel_MainApplication *a = start();
    menuEntry(a->collectionWindows().at(0), entryText("&New"))->trigger();
    ASSERT_EQ(a->collectionWindows().size(), 2);
    kVR_Tarvel_CollectionWindow *w1 = a->collectionWindows().at(0);
    kVR_Tarvel_CollectionWindow *w2 = a->collectionWindows().at(1);
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();

    struct Switch
    {
        const char *entry;
        std::function<bool()> stored;
    } switches[] = {
        {"Gamut Warning", [settings]() { return settings->showGamutWarning(); }},
        {"Hot Folders", [settings]() { return settings->viewHotfolders(); }},
        {"Profiles", [settings]() { return settings->viewProfiles(); }},
    };
    // Each switch goes through on, off and on again. One window sets it and the other must follow.
    // The switch is left on for the new-window check and for the gamut checks after the loop.
    for (const Switch &s : switches) {
        QAction *in1 = menuEntry(w1, entryText(s.entry));
        QAction *in2 = menuEntry(w2, entryText(s.entry));
        ASSERT_NE(in1, nullptr) << s.entry;
        ASSERT_NE(in2, nullptr) << s.entry;
        EXPECT_TRUE(in1->isCheckable()) << s.entry;
        EXPECT_FALSE(in1->isChecked()) << s.entry;
        EXPECT_FALSE(s.stored()) << s.entry;

        // One trigger on one window changes both menus and the stored setting.
        in1->trigger();
        EXPECT_TRUE(in1->isChecked()) << s.entry;
        EXPECT_TRUE(in2->isChecked()) << s.entry;
        EXPECT_TRUE(s.stored()) << s.entry;

        in2->trigger();
        EXPECT_FALSE(in1->isChecked()) << s.entry;
        EXPECT_FALSE(in2->isChecked()) << s.entry;
        EXPECT_FALSE(s.stored()) << s.entry;

        // A window made while the switch is on shows it on.
        in2->trigger();
        // A window made while the switch is on must start with its entry checked.
        menuEntry(w1, entryText("&New"))->trigger();
        kVR_Tarvel_CollectionWindow *w3 = a->collectionWindows().last();
        EXPECT_TRUE(menuEntry(w3, entryText(s.entry))->isChecked()) << s.entry;
        // Closes and deletes the extra window so each round begins with only w1 and w2.
        w3->close();
        deliverDeletes();
    }
    // The loop left Gamut Warning on, so both windows show it. toggleGamutWarning on the
    // application then turns it off in the setting, the menu entry and both windows together.
    EXPECT_TRUE(w1->showGamutWarning());
    EXPECT_TRUE(w2->showGamutWarning());
    a->toggleGamutWarning();
    EXPECT_FALSE(settings->showGamutWarning());
    EXPECT_FALSE(menuEntry(w1, entryText("Gamut Warning"))->isChecked());
    EXPECT_FALSE(w1->showGamutWarning());
    EXPECT_FALSE(w2->showGamutWarning());
}

// Adds the same folder twice. Each add lays out done, error and processed once, and the second add
// goes to a numbered sibling.
TEST_F(StartUp, AddingAHotFolderLaysOutItsFoldersOnce)
{
    store().setValue("viewHotfolders", false);
    store().sync();
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w1 = a->collectionWindows().at(0);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString scans = dir.filePath("in/Scans");
    QAction *hotfolders = menuEntry(w1, entryText("Hot Folders"));
    ASSERT_NE(hotfolders, nullptr);
    ASSERT_FALSE(hotfolders->isChecked());

    // An empty path does nothing.
    QMetaObject::invokeMethod(a, "catchAddHotfolder", Q_ARG(QString, QString()),
                              Q_ARG(kVR_Tarvel_ImageParameter, kVR_Tarvel_ImageParameter()));
    EXPECT_FALSE(hotfolders->isChecked());
    EXPECT_TRUE(kVR_Tarvel_Settings::instance()->lastHotFolderParent().isEmpty());

    // Round 0 adds Scans itself. Round 1 finds it taken and creates "Scans 2", while Scans keeps
    // exactly its three subfolders.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(QMetaObject::invokeMethod(
            a, "catchAddHotfolder", Q_ARG(QString, scans),
            Q_ARG(kVR_Tarvel_ImageParameter, kVR_Tarvel_ImageParameter())));
        QStringList inside = QDir(scans).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        EXPECT_EQ(inside, QStringList({"done", "error", "processed"})) << round;
        // The folder is a hot folder after the first round: the second
        // lays out a numbered sibling.
        EXPECT_EQ(QDir(dir.filePath("in")).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                     QDir::Name),
                  round == 0 ? QStringList({"Scans"}) : QStringList({"Scans", "Scans 2"}))
            << round;
        EXPECT_EQ(kVR_Tarvel_Settings::instance()->lastHotFolderParent(), dir.filePath("in"));
        // The view is switched on by the first and stays on.
        EXPECT_TRUE(hotfolders->isChecked()) << round;
        EXPECT_TRUE(kVR_Tarvel_Settings::instance()->viewHotfolders()) << round;
    }
}

// Checks the name completion, the overwrite question and when the title changes during Save.
TEST_F(StartUp, SaveCompletesTheNameAsksAndRenamesOnlyAfterWriting)
{
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().at(0);
    const QString defaultName = w->windowTitle();
    const QString folder = kVR_Tarvel_Application::collectionsPath();
    Answers answers;
    Files files;

    // Cancelled: nothing, but the collections folder exists; a window with
    // its default title proposes no name.
    a->saveCollection(w);
    // The collections folder exists even though the dialog was cancelled, so it was created before
    // the dialog was shown.
    EXPECT_TRUE(QFileInfo(folder).isDir());
    ASSERT_EQ(answers.proposed.size(), 1);
    EXPECT_EQ(answers.proposed.at(0), folder + "/");
    EXPECT_EQ(answers.captions.at(0), kVR_Tarvel_Application::tr("Save Collection",
                                                                 "Dialog caption"));
    EXPECT_TRUE(files.written.isEmpty());

    // A name without suffix gets ".xml"; ".XML" stays.
    answers.saveAnswer = folder + "/reds";
    // "reds" gets ".xml" appended and the title becomes the file name without suffix. No question
    // is asked because the file did not exist yet.
    a->saveCollection(w);
    ASSERT_EQ(files.written, QStringList({folder + "/reds.xml"}));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("reds"));
    EXPECT_TRUE(answers.questions.isEmpty());
    answers.saveAnswer = folder + "/Blues.XML";
    a->saveCollection(w);
    EXPECT_EQ(files.written.last(), folder + "/Blues.XML");
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Blues"));
    // The Blues dialog proposed "reds" because the window carried that title when it opened. The
    // proposal is built from the title, without a suffix.
    EXPECT_EQ(answers.proposed.last(), folder + "/reds");

    // "reds" again: the question is about reds.xml; No keeps the file.
    answers.saveAnswer = folder + "/reds";
    answers.questionAnswer = false;
    // reds.xml exists because the fake write created it, so the question is asked. No leaves the
    // write count at 2 and the title at Blues.
    a->saveCollection(w);
    ASSERT_EQ(answers.questions.size(), 1);
    EXPECT_TRUE(answers.questions.at(0).contains("reds.xml"));
    EXPECT_EQ(files.written.size(), 2);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Blues"));
    answers.questionAnswer = true;
    a->saveCollection(w);
    EXPECT_EQ(files.written.size(), 3);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("reds"));

    // A failed write shows an error and keeps the title.
    files.succeed = false;
    answers.saveAnswer = folder + "/greens";
    // The failed write reports the writer's error text and leaves the title as before the save.
    a->saveCollection(w);
    ASSERT_EQ(answers.errors.size(), 1);
    EXPECT_TRUE(answers.errors.at(0).contains("disk full"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("reds"));
    Q_UNUSED(defaultName)
}

// Checks that a window is only closed when its Save actually happens.
TEST_F(StartUp, ClosingWithSaveKeepsTheWindowWhenTheSaveDoesNotHappen)
{
    kVR_Tarvel_MainApplication *a = start();
    QMetaObject::invokeMethod(a, "catchActionNew");
    ASSERT_EQ(a->collectionWindows().size(), 2);
    QPointer<kVR_Tarvel_CollectionWindow> second = a->collectionWindows().at(1);
    // An image in the list makes the window count as holding work, so closing it asks whether to
    // save.
    second->setImageList({QStringLiteral("/images/a.tif")});
    Answers answers;
    Files files;
    answers.questionAnswer = true;
    const QString folder = kVR_Tarvel_Application::collectionsPath();
    const QString title = second->windowTitle();

    // Each case sets how the save goes: cancelled dialog, failed write, or success. "closes" is
    // the expected result of close().
    struct Case { const char *what; bool cancelled; bool succeed; bool closes; };
    const Case cases[] = {
        {"the save dialog cancelled", true, true, false},
        {"the write failed", false, false, false},
        {"saved", false, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        answers.saveAnswer = c.cancelled ? QString() : folder + "/kept";
        files.succeed = c.succeed;
        // close() returns whether the close was accepted. The QPointer below shows whether the
        // window was also deleted.
        EXPECT_EQ(second->close(), c.closes);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(second.isNull(), c.closes);
        EXPECT_EQ(a->collectionWindows().size(), c.closes ? 1 : 2);
    }
    // The question came through the program's dialogs, once per close.
    ASSERT_EQ(answers.questions.size(), 3);
    EXPECT_TRUE(answers.questions.at(0).contains(title));
}

TEST_F(StartUp, SaveAndOpenCarryTheCollectionThroughAFile)
{
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().at(0);
    // Sets the sync flag off so the opened window can show that the flag is carried through the
    // file.
    w->setWantSyncParameter(false);
    w->setImageList({"/nowhere/a.tif", "/nowhere/b.tif"});
    kVR_Tarvel_ImageParameter first, second;
    first.setImageColorTemp(4100);
    second.setImageColorTemp(4200);
    second.setImageType(4);
    second.setImageProfilePath(kVR_Tarvel_Application::resourcesPath() + "/ISOcoated_v2_cor.ICC");
    w->setImageParameterList({first, second});
    w->setFixedDensiPtsList({{}, {QPointF(0.5, 0.25)}});
    w->setCurrentImageIndex(0);

    Answers answers;
    answers.questionAnswer = true;
    const QString folder = kVR_Tarvel_Application::collectionsPath();
    QDir().mkpath(folder);
    const QString path = folder + "/saved.xml";
    // Whatever the file held before does not survive the save and does not
    // keep it from opening: another root, junk, nesting beyond the limit.
    QByteArray deep;
    // Nests 33 elements, one level more than the limit the save must not trip over when the old
    // file holds such content.
    for (int i = 0; i < 33; ++i)
        deep += "<e>";
    const QByteArray before[] = {
        QByteArray(),
        "<other><imageList><size>7</size></imageList></other>",
        QByteArray("\x00\x01junk<<", 8),
        deep,
    };
    // Each earlier file content is written first (none for the empty one), then saved over and
    // opened again.
    for (const QByteArray &old : before) {
        SCOPED_TRACE(old.left(20).toStdString());
        QFile::remove(path);
        if (!old.isEmpty()) {
            ASSERT_TRUE(writeFile(path, old));
        }
        w->setWindowTitle(QStringLiteral("Unsaved"));
        answers.saveAnswer = path;
        a->saveCollection(w);
        EXPECT_TRUE(answers.errors.isEmpty()) << qPrintable(answers.errors.join('\n'));
        EXPECT_EQ(w->windowTitle(), QStringLiteral("saved"));
        const QByteArray written = readFile(path);
        // The written file starts with the XML declaration and a collection root. None of the old
        // content is carried over.
        EXPECT_TRUE(written.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection>"));
        EXPECT_FALSE(written.contains("<other>"));

        answers.openAnswer = path;
        const int windows = a->collectionWindows().size();
        // Opening adds exactly one window, which must hold the same images, recipes, points and
        // index as the saved one.
        QMetaObject::invokeMethod(a, "catchActionOpen");
        ASSERT_EQ(a->collectionWindows().size(), windows + 1);
        kVR_Tarvel_CollectionWindow *opened = a->collectionWindows().last();
        EXPECT_EQ(opened->windowTitle(), QStringLiteral("saved"));
        EXPECT_FALSE(opened->wantSyncParameter());
        EXPECT_EQ(opened->imageList(), w->imageList());
        EXPECT_EQ(opened->currentImageIndex(), 0);
        const QList<kVR_Tarvel_ImageParameter> recipes = opened->imageParameterList();
        ASSERT_EQ(recipes.size(), 2);
        EXPECT_TRUE(recipes.at(0) == first);
        EXPECT_TRUE(recipes.at(1) == second);
        EXPECT_EQ(opened->fixedDensiPtsList(), w->fixedDensiPtsList());
    }
}

// Checks that a failed save keeps the old file and the title and reports the file name.
TEST_F(StartUp, AFailedSaveKeepsTheOldFileAndTheTitleAndSaysWhy)
{
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().at(0);
    Answers answers;
    answers.questionAnswer = true;
    const QString folder = kVR_Tarvel_Application::collectionsPath();
    QDir().mkpath(folder);

    // A folder that is a regular file (root may write anywhere else).
    ASSERT_TRUE(writeFile(folder + "/plain", "not a folder"));
    w->setWindowTitle(QStringLiteral("Kept"));
    // The target's parent is a regular file, so the write fails. The error names c.xml and the
    // plain file is left untouched.
    answers.saveAnswer = folder + "/plain/c.xml";
    a->saveCollection(w);
    ASSERT_EQ(answers.errors.size(), 1);
    EXPECT_TRUE(answers.errors.at(0).contains("c.xml"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Kept"));
    EXPECT_EQ(readFile(folder + "/plain"), QByteArray("not a folder"));

    // The new text cannot take the old file's place (the rename fails): the
    // old file stays whole, also when it was no collection file.
    w->setImageList({QStringLiteral("/nowhere/a\x01.tif")});
    for (const QByteArray &old : {QByteArray("<collection><currentImageIndex>4</currentImageIndex>"
                                             "</collection>\n"),
                                  QByteArray("junk <<")}) {
        SCOPED_TRACE(old.toStdString());
        ASSERT_TRUE(writeFile(folder + "/old.xml", old));
        answers.errors.clear();
        answers.saveAnswer = folder + "/old.xml";
        {
            // Makes the rename over old.xml fail for as long as this object lives. hits() shows
            // that the save reached that step at least once.
            const tarvel_test::StoreStep step(folder + "/old.xml",
                                              tarvel_test_storeStepFailRename);
            a->saveCollection(w);
            EXPECT_GE(step.hits(), 1);
        }
        ASSERT_EQ(answers.errors.size(), 1);
        EXPECT_EQ(w->windowTitle(), QStringLiteral("Kept"));
        // The file is byte for byte the same as before, whether it was a collection or junk.
        EXPECT_EQ(readFile(folder + "/old.xml"), old);
    }
    // Once the rename succeeds, the same collection is saved.
    answers.errors.clear();
    // The StoreStep is gone and saveAnswer still names old.xml, so this save succeeds and the
    // title becomes "old".
    a->saveCollection(w);
    EXPECT_TRUE(answers.errors.isEmpty());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("old"));
}

// Checks that opening malformed files reports an error and leaves no window behind.
TEST_F(StartUp, OpeningAMalformedFileSaysWhyAndLeavesNoWindow)
{
    kVR_Tarvel_MainApplication *a = start();
    Answers answers;
    const QString folder = kVR_Tarvel_Application::collectionsPath();
    QDir().mkpath(folder);
    QByteArray deep = "<collection>";
    for (int i = 0; i < 40; ++i)
        deep += "<e>";
    // The cases are an unclosed document, text that is not XML, 40 levels of nesting under the
    // root, and two root elements.
    const QByteArray files[] = {"<collection><imageList>", "junk", deep,
                                "<collection/><collection/>"};
    for (const QByteArray &bytes : files) {
        SCOPED_TRACE(bytes.left(20).toStdString());
        ASSERT_TRUE(writeFile(folder + "/bad.xml", bytes));
        answers.errors.clear();
        answers.openAnswer = folder + "/bad.xml";
        QMetaObject::invokeMethod(a, "catchActionOpen");
        // Any window made for the failed open is deleted with a deferred delete. Delivering that
        // first lets the count stay at one.
        deliverDeletes();
        EXPECT_EQ(a->collectionWindows().size(), 1);
        EXPECT_EQ(answers.errors.size(), 1);
    }
}

// Checks that Rename takes the dialog's text as given, including an empty one.
TEST_F(StartUp, RenameTakesTheDialogsTextEvenEmpty)
{
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().at(0);
    const QString title = w->windowTitle();
    Answers answers;

    // The dialog is shown with the current title. With no answer set it cancels and the title
    // stays.
    a->renameCollection(w); // cancelled
    EXPECT_EQ(w->windowTitle(), title);
    ASSERT_EQ(answers.renameShown, QStringList({title}));
    EXPECT_EQ(answers.renameTitles.at(0),
              kVR_Tarvel_Application::tr("Rename Collection", "window title"));

    answers.renameAnswer = QStringLiteral("Reds");
    a->renameCollection(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Reds"));
    // The Window menu entry follows the new title.
    EXPECT_EQ(w->windowAction()->text(), QStringLiteral("Reds"));
    answers.renameAnswer = QString();
    a->renameCollection(w);
    EXPECT_TRUE(w->windowTitle().isEmpty());
    // With no window, no dialog is shown, so renameShown stays at the three earlier calls.
    a->renameCollection(nullptr);
    EXPECT_EQ(answers.renameShown.size(), 3);
}

// Checks that Close and Minimize act on the active window, whichever window's menu they come from.
TEST_F(StartUp, CloseAndMinimizeWorkOnTheActiveWindow)
{
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w1 = a->collectionWindows().at(0);
    menuEntry(w1, entryText("&New"))->trigger();
    kVR_Tarvel_CollectionWindow *w2 = a->collectionWindows().at(1);

    QApplication::setActiveWindow(w2);
    // The command is chosen in w1's menu, yet it minimizes w2, the active window.
    menuEntry(w1, entryText("&Minimize Window"))->trigger();
    EXPECT_TRUE(w2->isMinimized());
    EXPECT_FALSE(w1->isMinimized());

    // Ctrl+W closes the active window, whatever menu it was chosen in.
    QApplication::setActiveWindow(w2);
    menuEntry(w1, entryText("Close"))->trigger();
    deliverDeletes();
    EXPECT_EQ(a->collectionWindows(), QList<kVR_Tarvel_CollectionWindow *>({w1}));

    // Another kind of active window: Minimize does nothing, Close closes it.
    QWidget tool(nullptr, Qt::Tool);
    tool.show();
    QApplication::setActiveWindow(&tool);
    menuEntry(w1, entryText("&Minimize Window"))->trigger();
    EXPECT_FALSE(tool.isMinimized());
    EXPECT_FALSE(w1->isMinimized());
    menuEntry(w1, entryText("Close"))->trigger();
    EXPECT_FALSE(tool.isVisible());
    EXPECT_EQ(a->collectionWindows().size(), 1);
}

// Checks that adding a hot folder asks for a folder and warns when the folder already holds files.
TEST_F(StartUp, AddToHotFolderListAsksForAFolderAndWarnsOfFilesInIt)
{
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().at(0);
    QPushButton *add = w->findChild<QPushButton *>("pbnAddHotfolder");
    ASSERT_NE(add, nullptr);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // "full" holds one file and so triggers the question. "empty" does not.
    const QString full = dir.filePath("full");
    const QString empty = dir.filePath("empty");
    ASSERT_TRUE(QDir().mkpath(full) && QDir().mkpath(empty));
    ASSERT_TRUE(writeFile(full + "/scan.tif", "x"));
    QStringList added;
    // Collects the paths the window passes on when a hot folder is to be added.
    QObject::connect(w, &kVR_Tarvel_CollectionWindow::addHotfolder,
                     [&added](const QString &path, const kVR_Tarvel_ImageParameter &) {
                         added.append(path);
                     });
    Answers answers;

    // Cancelled at once: nothing; the chooser starts in the pictures folder.
    add->click();
    EXPECT_TRUE(added.isEmpty());
    ASSERT_EQ(answers.proposed.size(), 1);
    EXPECT_EQ(answers.proposed.at(0), kVR_Tarvel_Application::picturesPath());

    // A folder with files: the question; No asks for a folder again.
    answers.folders = QStringList({full, empty});
    answers.questionAnswer = false;
    // The chooser returns "full" and the question is answered No. The chooser is then asked again
    // and gets "empty", which is added without a question and laid out with its three subfolders.
    add->click();
    ASSERT_EQ(answers.questions.size(), 1);
    EXPECT_TRUE(answers.questions.at(0).contains("full"));
    ASSERT_EQ(added, QStringList({empty}));
    EXPECT_TRUE(QFileInfo(empty + "/processed").isDir());
    EXPECT_TRUE(QFileInfo(empty + "/done").isDir());
    EXPECT_TRUE(QFileInfo(empty + "/error").isDir());
    EXPECT_FALSE(QFileInfo(full + "/processed").exists());
    EXPECT_EQ(kVR_Tarvel_Settings::instance()->lastHotFolderParent(), dir.path());

    // Yes takes it; the chooser now starts in the last parent folder.
    answers.folders = QStringList({full});
    answers.questionAnswer = true;
    add->click();
    EXPECT_EQ(added, QStringList({empty, full}));
    // The chooser now starts in the parent remembered from the last add, not in the pictures
    // folder.
    EXPECT_EQ(answers.proposed.last(), dir.path());
    EXPECT_TRUE(QFileInfo(full + "/processed").isDir());
}

// Checks that Open makes a window named after the file, or reports the failure and leaves no
// window.
TEST_F(StartUp, OpenMakesAWindowNamedAfterTheFileOrReportsTheFailure)
{
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w1 = a->collectionWindows().at(0);
    Answers answers;
    Files files;
    QAction *open = menuEntry(w1, entryText("&Open..."));
    ASSERT_NE(open, nullptr);

    open->trigger(); // cancelled
    EXPECT_EQ(a->collectionWindows().size(), 1);
    ASSERT_EQ(answers.proposed.size(), 1);
    // The cancelled chooser started in the collections folder and filtered for XML files. The
    // folder exists even though nothing was opened.
    EXPECT_EQ(answers.proposed.at(0), kVR_Tarvel_Application::collectionsPath());
    EXPECT_EQ(answers.filters.at(0), QStringLiteral("XML files (*.xml)"));
    EXPECT_TRUE(QFileInfo(kVR_Tarvel_Application::collectionsPath()).isDir());

    answers.openAnswer = kVR_Tarvel_Application::collectionsPath() + "/Reds.v2.xml";
    open->trigger();
    ASSERT_EQ(a->collectionWindows().size(), 2);
    // Only the last suffix is dropped, so "Reds.v2.xml" gives the title "Reds.v2".
    EXPECT_EQ(a->collectionWindows().at(1)->windowTitle(), QStringLiteral("Reds.v2"));
    EXPECT_EQ(files.opened, QStringList({answers.openAnswer}));
    EXPECT_TRUE(answers.errors.isEmpty());

    // A file that cannot be read: an error, and no window is left.
    files.succeed = false;
    open->trigger();
    deliverDeletes();
    // The failed open leaves the count at two once the deferred deletes are delivered, so no new
    // window stays.
    EXPECT_EQ(a->collectionWindows().size(), 2);
    ASSERT_EQ(answers.errors.size(), 1);
    EXPECT_TRUE(answers.errors.at(0).contains("unreadable"));
}

// The restored windows share one Window menu: each window's entry is in one
// menu, whatever the number of windows, and every menu bar shows that menu
// with every entry. Its commands act on the active window.
TEST_F(StartUp, RestoredWindowsShareOneWindowMenu)
{
    // Runs with 1, 3 and 12 stored windows. Each run clears the store and makes a fresh
    // application.
    for (const int n : {1, 3, 12}) {
        SCOPED_TRACE(n);
        app.reset();
        store().clear();
        store().setValue("collectionList/size", n);
        for (int i = 0; i < n; ++i)
            storeEntry(i, QStringLiteral("Job %1").arg(i + 1), QRect());
        store().sync();
        kVR_Tarvel_MainApplication *a = start();
        ASSERT_EQ(a->collectionWindows().size(), n);
        QList<QAction *> entries;
        for (kVR_Tarvel_CollectionWindow *w : a->collectionWindows())
            entries.append(w->windowAction());
        QMenu *shared = menuOf(a->collectionWindows().first(), "Window");
        ASSERT_NE(shared, nullptr);
        for (kVR_Tarvel_CollectionWindow *w : a->collectionWindows()) {
            EXPECT_EQ(menuOf(w, "Window"), shared);
            EXPECT_EQ(windowEntries(w), entries);
            // The action sits in exactly one widget, the shared menu, however many menu bars show
            // it.
            EXPECT_EQ(w->windowAction()->associatedWidgets(), QList<QWidget *>{shared});
            EXPECT_EQ(w->windowAction()->text(), w->windowTitle());
        }

        kVR_Tarvel_CollectionWindow *last = a->collectionWindows().last();
        last->activateWindow();
        QApplication::setActiveWindow(last);
        ASSERT_TRUE(tarvel_test::waitUntil([last] { return last->isActiveWindow(); }));
        // The shared menu's first command, Minimize Window, must hit only the window that was made
        // active.
        shared->actions().first()->trigger();
        EXPECT_TRUE(last->isMinimized());
        for (kVR_Tarvel_CollectionWindow *w : a->collectionWindows())
            if (w != last)
                EXPECT_FALSE(w->isMinimized());
    }
}

// Pictures of the shared Window menu opened from the second window's menu
// bar, in English and German, into TARVEL_SCREENSHOT_DIR when it is set.
TEST_F(StartUp, WindowMenuScreenshots)
{
    // Without the variable the test is skipped, so ordinary runs write no files.
    const QString folder = qEnvironmentVariable("TARVEL_SCREENSHOT_DIR");
    if (folder.isEmpty())
        GTEST_SKIP() << "TARVEL_SCREENSHOT_DIR is not set";
    // For each language, clears the store and starts with two windows at fixed positions so both
    // pictures show the same layout.
    for (const char *language : {"en", "de"}) {
        app.reset();
        store().clear();
        store().setValue("language", QString::fromLatin1(language));
        store().setValue("collectionList/size", 2);
        storeEntry(0, QStringLiteral("Reds"), QRect(60, 60, 800, 560));
        storeEntry(1, QStringLiteral("Blues"), QRect(260, 200, 800, 560));
        store().sync();
        kVR_Tarvel_MainApplication *a = start();
        ASSERT_EQ(a->collectionWindows().size(), 2);
        kVR_Tarvel_CollectionWindow *w = a->collectionWindows().last();
        w->raise();
        w->activateWindow();
        tarvel_test::runEventsFor(1000);
        QMenu *menu = menuOf(w, "Window");
        ASSERT_NE(menu, nullptr);
        // Opens the Window menu from the second window's menu bar, then waits until it shows and
        // lets drawing settle.
        w->menuBar()->setActiveAction(menu->menuAction());
        EXPECT_TRUE(tarvel_test::waitUntil([menu] { return menu->isVisible(); }));
        tarvel_test::runEventsFor(800);
        // Grabs a 1100 by 800 area from the screen's top left, enough to cover both stored windows
        // and the open menu.
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 1100, 800).save(
            folder + QStringLiteral("/window_menu_%1.png").arg(QLatin1String(language))));
        // Closes the menu before the next language's application is started.
        menu->hide();
    }
}
