#include "kVR_Tarvel_MainApplication.h"

#include "kVR_Tarvel_AppDialogs.h"
#include "kVR_Tarvel_CollectionFiles.h"
#include "kVR_Tarvel_CollectionWindow.h"
#include "kVR_Tarvel_HotfolderList.h"
#include "kVR_Tarvel_HotfolderListWidget.h"

#include "app/core/kVR_Tarvel_Settings.h"
#include "app/core/kVR_Tarvel_StoreFile.h"
#include "dialogs/kVR_Tarvel_Dialogs.h"
#include "dialogs/kVR_Tarvel_PreferencesDialog.h"
#include "dialogs/kVR_Tarvel_ProfileDialogCommon.h"
#include "engine/kVR_ColorInstalledProfiles.h"
#include "engine/kVR_ColorProfileFolders.h"
#include "framework/FrameworkClient.h"
#include "gamutview/kVR_Tarvel_ProfileViewWindow.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageMemory.h"
#include "imageview/kVR_Tarvel_LoadImageWorker.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <chrono>

kVR_Tarvel_MainApplication::kVR_Tarvel_MainApplication(int &argc, char **argv)
    : kVR_Tarvel_Application(argc, argv)
{
    // Freed images go back to the system at once (before any is read).
    kVR_Tarvel_ImageMemory::setUpAllocator();
    // A store that fails, in whichever thread, is told at once.
    kVR_Tarvel_Xml::setSyncListener([this](bool ok, int error, kVR_Tarvel_Xml::SyncedFile file) {
        QMetaObject::invokeMethod(
            this, [this, ok, error, file] { tellStoreResult(ok, error, file); },
            Qt::QueuedConnection);
    });
    // The base has installed the event filter and named the application.
    // The profiles the program ships lie below the maker's folder of its
    // Resources; the installed-profile lists offer them from there.
    kVR_Color_setProgramProfileFolder(resourcesPath() + QLatin1Char('/')
                                      + QLatin1String(kVR_Tarvel_makerProfileFolder));
    storeDefaultCameraProfile();
    installTranslators();
    initHotfolders();
    initProfileView();
    provideSpotList();
    restoreCollections();

    // Changes are written soon, a burst of them once (catchStoredStateChanged).
    storeTimer.setSingleShot(true);
    storeTimer.setTimerType(Qt::PreciseTimer);
    connect(&storeTimer, &QTimer::timeout, this, &kVR_Tarvel_MainApplication::catchStoreTimer);
    if (hotfolders) {
        connect(hotfolders, &kVR_Tarvel_HotfolderList::itemAdded, this,
                &kVR_Tarvel_MainApplication::catchStoredStateChanged);
        connect(hotfolders, &kVR_Tarvel_HotfolderList::itemRemoved, this,
                &kVR_Tarvel_MainApplication::catchStoredStateChanged);
    }
    storesChanges = true;
    // Told once the windows are up.
    if (!kVR_Tarvel_Settings::instance()->refusedFile().isEmpty()
        || kVR_Tarvel_storeWritesRefused() == kVR_Tarvel_storeNotReadError
        || kVR_Tarvel_storeWritesRefused() == kVR_Tarvel_storeTooLargeError)
        QTimer::singleShot(0, this, &kVR_Tarvel_MainApplication::tellRefusedStore);
    QTimer::singleShot(0, this, &kVR_Tarvel_MainApplication::tellSkippedStoreLines);
}

kVR_Tarvel_MainApplication::~kVR_Tarvel_MainApplication()
{
    kVR_Tarvel_Xml::setSyncListener(nullptr);
    // The windows deleted below are no change to store.
    storesChanges = false;
    storeTimer.stop();
    // A store handed over is written to its end; the hot folders follow it.
    writer.waitUntilIdle();
    // However the event loop ended (the last window closed while empty, a
    // signal to quit), the hot folders are stored.
    storeHotfolders();
    // The profile-view tool window goes first; the windows then find no
    // profile view to clear.
    delete profileViewWindow;
    profileViewWindow = nullptr;
    const QList<kVR_Tarvel_CollectionWindow *> open = collections;
    for (kVR_Tarvel_CollectionWindow *window : open) {
        // A window that goes here asks nothing about quitting (the program
        // is quitting): otherwise Qt looks through every top-level widget of
        // the program once per window, and a quit with many windows grew
        // with their square.
        window->setAttribute(Qt::WA_QuitOnClose, false);
        delete window; // reaches catchCollectionDestroyed
    }
    collections.clear();
    delete windowMenu;
    windowMenu = nullptr;
    delete hotfolderListWindow;
    hotfolderListWindow = nullptr;
    // Cancels and waits for every worker before the settings go.
    delete hotfolders;
    hotfolders = nullptr;
    // The renderings and exports of the windows deleted above were
    // cancelled; they end before the program does, so none is still
    // converting when the engine's process-wide state goes with it.
    if (!kVR_Tarvel_ImageMatcher::waitForWorkers(30000))
        qWarning("A rendering or an export did not end within 30 s of quitting.");
    // So do the loads in the pool, queued or running, with the arrivals
    // they prepare (which take colour matches from the engine's cache and
    // read the settings).
    if (!kVR_Tarvel_LoadImageWorker::cancelAllAndWait(30000))
        qWarning("A load did not end within 30 s of quitting.");
    // The base then destroys the settings singleton, which writes pending
    // settings, and removes the event filter.
}

kVR_Tarvel_MainApplication *kVR_Tarvel_MainApplication::instance()
{
    return qobject_cast<kVR_Tarvel_MainApplication *>(QCoreApplication::instance());
}

QString kVR_Tarvel_MainApplication::defaultTitle(const QString &number)
{
    return kVR_Tarvel_Application::tr("Collection %1", "Window title").arg(number);
}

QAction *kVR_Tarvel_MainApplication::addEntry(QMenu *menu, const QString &text,
                                              const QString &shortcut)
{
    QAction *action = new QAction(text, menu);
    if (!shortcut.isEmpty())
        action->setShortcut(QKeySequence(shortcut));
    menu->addAction(action);
    return action;
}

QMenuBar *kVR_Tarvel_MainApplication::createMenuBar(kVR_Tarvel_CollectionWindow *window)
{
    using App = kVR_Tarvel_MainApplication;
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    QMenuBar *bar = new QMenuBar(nullptr);
    QMenu *collectionMenu =
        bar->addMenu(kVR_Tarvel_Application::tr("Collection", "Title in Menu Bar"));
    QMenu *viewMenu = bar->addMenu(kVR_Tarvel_Application::tr("View", "Title in Menu Bar"));
    // One Window menu for all bars: a window's entry is added to it once,
    // not once per open window.
    bar->addMenu(sharedWindowMenu());

    QAction *preferences = addEntry(
        collectionMenu, kVR_Tarvel_Application::tr("Preferences...", "Menu entry"), "Ctrl+,");
    preferences->setMenuRole(QAction::PreferencesRole);
    connect(preferences, &QAction::triggered, this, &App::catchActionPreferences);

    QMenu *helpMenu = bar->addMenu(kVR_Tarvel_Application::tr("Help", "Title in Menu Bar"));
    connect(addEntry(helpMenu, kVR_Tarvel_Application::tr("Check for Updates...", "Menu entry"),
                     QString()),
            &QAction::triggered, this, &App::catchActionUpdate);
    connect(addEntry(helpMenu, kVR_Tarvel_Application::tr("Support...", "Menu entry"), QString()),
            &QAction::triggered, this, &App::catchActionSupport);
    QAction *about = addEntry(
        helpMenu, kVR_Tarvel_Application::tr("About Corvane tarvel", "Menu entry"), QString());
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, this, &App::catchActionAbout);

    connect(addEntry(collectionMenu, kVR_Tarvel_Application::tr("&New", "Menu entry"), "Ctrl+N"),
            &QAction::triggered, this, &App::catchActionNew);
    connect(addEntry(collectionMenu, kVR_Tarvel_Application::tr("&Open...", "Menu entry"),
                     "Ctrl+O"),
            &QAction::triggered, this, &App::catchActionOpen);
    connect(addEntry(collectionMenu, kVR_Tarvel_Application::tr("&Rename...", "Menu entry"),
                     "Ctrl+R"),
            &QAction::triggered, this, &App::catchActionRename);
    connect(addEntry(collectionMenu, kVR_Tarvel_Application::tr("&Save...", "Menu entry"),
                     "Ctrl+S"),
            &QAction::triggered, this, &App::catchActionSave);
    connect(addEntry(collectionMenu, kVR_Tarvel_Application::tr("Close", "Menu entry"), "Ctrl+W"),
            &QAction::triggered, this, &App::catchActionClose);
    QAction *quit =
        addEntry(collectionMenu, kVR_Tarvel_Application::tr("&Quit", "Menu entry"), "Ctrl+Q");
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &App::catchActionQuit);

    QAction *gamutWarning =
        addEntry(viewMenu, kVR_Tarvel_Application::tr("Gamut Warning", "Menu entry"), "Ctrl+G");
    gamutWarning->setCheckable(true);
    gamutWarning->setChecked(settings->showGamutWarning());
    connect(gamutWarning, &QAction::triggered, this, &App::catchActionShowGamutWarning);
    gamutWarningActions.insert(window, gamutWarning);
    QAction *hotfoldersEntry =
        addEntry(viewMenu, kVR_Tarvel_Application::tr("Hot Folders", "Menu entry"), "Ctrl+F");
    hotfoldersEntry->setCheckable(true);
    hotfoldersEntry->setChecked(settings->viewHotfolders());
    connect(hotfoldersEntry, &QAction::triggered, this, &App::catchActionViewHotfolders);
    viewHotfoldersActions.insert(window, hotfoldersEntry);
    QAction *profiles =
        addEntry(viewMenu, kVR_Tarvel_Application::tr("Profiles", "Menu entry"), QString());
    profiles->setCheckable(true);
    profiles->setChecked(settings->viewProfiles());
    connect(profiles, &QAction::triggered, this, &App::catchActionViewProfiles);
    viewProfilesActions.insert(window, profiles);

    // The registrations go with the bar, however the window ends. The window
    // is only a key here, never dereferenced.
    const QObject *key = window;
    connect(bar, &QObject::destroyed, this, [this, key]() { forgetMenus(key); });
    return bar;
}

QMenu *kVR_Tarvel_MainApplication::sharedWindowMenu()
{
    using App = kVR_Tarvel_MainApplication;
    if (windowMenu)
        return windowMenu;
    // No parent: the menu bars that show it come and go with their windows.
    windowMenu = new QMenu(kVR_Tarvel_Application::tr("Window", "Title in Menu Bar"), nullptr);
    windowActionGroup = new QActionGroup(this);
    windowActionGroup->setExclusive(true);
    connect(addEntry(windowMenu, kVR_Tarvel_Application::tr("&Minimize Window", "Menu entry"),
                     "Ctrl+M"),
            &QAction::triggered, this, &App::catchActionMinimizeWindow);
    connect(addEntry(windowMenu, kVR_Tarvel_Application::tr("Bring All To Front", "Menu entry"),
                     QString()),
            &QAction::triggered, this, &App::catchActionBringAllToFront);
    windowMenu->addSeparator();
    return windowMenu;
}

void kVR_Tarvel_MainApplication::forgetMenus(const QObject *window)
{
    gamutWarningActions.remove(window);
    viewHotfoldersActions.remove(window);
    viewProfilesActions.remove(window);
}

void kVR_Tarvel_MainApplication::addToWindowMenu(QAction *windowAction)
{
    if (!windowAction)
        return;
    // A window's entry goes with the window (the menu drops a deleted action).
    sharedWindowMenu()->addAction(windowAction);
    windowActionGroup->addAction(windowAction);
}

void kVR_Tarvel_MainApplication::syncGamutWarningActions()
{
    const bool show = kVR_Tarvel_Settings::instance()->showGamutWarning();
    for (QAction *action : qAsConst(gamutWarningActions))
        action->setChecked(show);
}

void kVR_Tarvel_MainApplication::syncViewHotfoldersActions()
{
    const bool view = kVR_Tarvel_Settings::instance()->viewHotfolders();
    for (QAction *action : qAsConst(viewHotfoldersActions))
        action->setChecked(view);
}

void kVR_Tarvel_MainApplication::syncViewProfilesActions()
{
    const bool view = kVR_Tarvel_Settings::instance()->viewProfiles();
    for (QAction *action : qAsConst(viewProfilesActions))
        action->setChecked(view);
}

bool kVR_Tarvel_MainApplication::hasHotfolder(const QString &folder) const
{
    return hotfolders && hotfolders->findByFolder(folder);
}

QVector<kVR_Tarvel_StoredHotfolder> kVR_Tarvel_MainApplication::storedHotfolders() const
{
    QVector<kVR_Tarvel_StoredHotfolder> stored;
    if (!hotfolders)
        return stored;
    const QMap<int, kVR_Tarvel_HotfolderItem *> &items = hotfolders->items();
    stored.reserve(items.size());
    for (const kVR_Tarvel_HotfolderItem *item : items) {
        stored.append({item->imageParameter(), item->inputFolderPath(),
                       item->processedFolderPath(), item->doneFolderPath(),
                       item->errorFolderPath(), item->name()});
    }
    return stored;
}

void kVR_Tarvel_MainApplication::storeHotfolders()
{
    if (!hotfolders)
        return;
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    if (kVR_Tarvel_SessionWriter::writeHotfolders(settings, storedHotfolders()))
        settings->sync();
}

QList<kVR_Tarvel_CollectionWindow *> kVR_Tarvel_MainApplication::collectionWindows() const
{
    return collections;
}

bool kVR_Tarvel_MainApplication::isQuitting() const
{
    return quitting;
}

void kVR_Tarvel_MainApplication::storeDefaultCameraProfile()
{
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    if (!settings->defaultDCPProfilePath().isEmpty())
        return;
    const kVR_ColorProfileList cameraProfiles =
        kVR_Color_installedCameraProfiles(kVR_ColorSignatureSet());
    if (!cameraProfiles.isEmpty() && !cameraProfiles.path(0).isEmpty())
        settings->setDefaultDCPProfilePath(cameraProfiles.path(0));
}

void kVR_Tarvel_MainApplication::initHotfolders()
{
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    if (!hotfolders) {
        hotfolders = new kVR_Tarvel_HotfolderList(nullptr);
        // The stored entries are found once, not once per hot folder.
        const kVR_Tarvel_Xml::Reading reading(settings);
        const int n = settings->hotfolderCount();
        for (int i = 0; i < n; ++i) {
            const QString name = settings->hotfolderName(i);
            const QString error = settings->hotfolderErrorFolderPath(i);
            const QString done = settings->hotfolderDoneFolderPath(i);
            const QString processed = settings->hotfolderProcessedFolderPath(i);
            const QString input = settings->hotfolderInputFolderPath(i);
            const kVR_Tarvel_ImageParameter recipe = settings->hotfolderImageParameter(i);
            hotfolders->append(recipe, input, processed, done, error, name);
            // A profile the stored recipe uses but whose file is gone: the
            // recipe's setter kept its default in its place, which must not
            // convert in the missing profile's stead.
            QStringList used;
            if (recipe.imageType() != kVR_Tarvel_ImageType::embeddedOrDefault &&
                recipe.imageType() != kVR_Tarvel_ImageType::spectral)
                used << QStringLiteral("imageProfilePath");
            if (recipe.useWorkProfile())
                used << QStringLiteral("workProfilePath");
            if (recipe.useOutputProfile())
                used << QStringLiteral("outputProfilePath");
            const QStringList held = {recipe.imageProfilePath(), recipe.workProfilePath(),
                                      recipe.outputProfilePath()};
            const QStringList keys = {QStringLiteral("imageProfilePath"),
                                      QStringLiteral("workProfilePath"),
                                      QStringLiteral("outputProfilePath")};
            for (int k = 0; k < keys.size(); ++k) {
                const QString stored = settings->hotfolderStoredText(i, keys.at(k));
                if (used.contains(keys.at(k)) && !stored.isEmpty() && stored != held.at(k)) {
                    hotfolders->item(hotfolders->lastId())->setMissingStoredProfile(stored);
                    break;
                }
            }
        }
    }
    if (!hotfolderListWindow) {
        hotfolderListWindow = new kVR_Tarvel_HotfolderListWidget(hotfolders, nullptr, Qt::Tool);
        hotfolderListWindow->setMinimumSize(500, 300);
        hotfolderListWindow->setWindowTitle(
            kVR_Tarvel_Application::tr("Hot Folders", "Window title"));
        hotfolderListWindow->setVisible(settings->viewHotfolders());
        connect(hotfolderListWindow, &kVR_Tarvel_HotfolderListWidget::isClosing, this,
                &kVR_Tarvel_MainApplication::catchHotfolderListIsClosing);
    }
}

void kVR_Tarvel_MainApplication::initProfileView()
{
    if (profileViewWindow)
        return;
    profileViewWindow = new kVR_Tarvel_ProfileViewWindow(nullptr, Qt::Tool);
    profileViewWindow->setMinimumSize(500, 300);
    profileViewWindow->setWindowTitle(kVR_Tarvel_Application::tr("Profiles", "Window title"));
    profileViewWindow->setVisible(kVR_Tarvel_Settings::instance()->viewProfiles());
    connect(profileViewWindow, &kVR_Tarvel_ProfileViewWindow::isClosing, this,
            &kVR_Tarvel_MainApplication::catchProfileViewIsClosing);
}

kVR_Tarvel_ProfileViewWindow *kVR_Tarvel_MainApplication::profileViewToolWindow() const
{
    return profileViewWindow;
}

void kVR_Tarvel_MainApplication::provideSpotList()
{
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    const QString source = defaultSpotListPath();
    const QString name = QFileInfo(source).fileName();

    if (settings->spotListName().isEmpty())
        settings->setSpotListName(name);

    // QFile::copy never overwrites: a user's edited copy survives.
    const QString folder = spotListsPath();
    if (!QFileInfo::exists(folder) && QDir::root().mkpath(folder))
        QFile::copy(source, spotListPath(name));

    if (!QFileInfo::exists(spotListPath(settings->spotListName()))) {
        if (QFileInfo(folder).isDir())
            QFile::copy(source, spotListPath(name));
        settings->setSpotListName(QFileInfo::exists(spotListPath(name)) ? name : QString());
    }
}

void kVR_Tarvel_MainApplication::restoreCollections()
{
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    // The stored entries are found once, not once per collection.
    const kVR_Tarvel_Xml::Reading reading(settings);
    const int n = settings->collectionCount();
    if (n <= 0) {
        catchActionNew();
        return;
    }
    for (int i = 0; i < n; ++i) {
        catchActionNew();
        kVR_Tarvel_CollectionWindow *w = collections.last();

        const QString name = settings->collectionName(i);
        if (!name.isEmpty())
            w->setWindowTitle(name);

        // A stored geometry is applied only when one screen holds all of it.
        const QRect rect = settings->collectionWindowGeometry(i);
        if (!rect.isEmpty()) {
            for (int j = 0; j < QGuiApplication::screens().size(); ++j) {
                if (QGuiApplication::screens().at(j)->availableGeometry().contains(rect)) {
                    w->setGeometry(rect);
                    break;
                }
            }
        }

        w->restoreCollection(settings->collectionWantSyncParameter(i),
                             settings->collectionImageParameter(i),
                             settings->collectionImageList(i),
                             settings->collectionImageParameterList(i),
                             settings->collectionFixedDensiPtsList(i),
                             settings->collectionCurrentImageIndex(i),
                             settings->showGamutWarning());
        // What building the window posted (polish and layout requests,
        // updates, queued calls) is delivered before the next window is
        // built. Qt looks through all posted events for each layout or
        // update request posted; a queue holding every window's events made
        // the restore grow with the square of the number of windows.
        QCoreApplication::sendPostedEvents();
    }
}

void kVR_Tarvel_MainApplication::catchActionNew()
{
    kVR_Tarvel_CollectionWindow *w = new kVR_Tarvel_CollectionWindow(nullptr, Qt::WindowFlags());
    collections.append(w);
    w->setAttribute(Qt::WA_DeleteOnClose);

    connect(w, &QObject::destroyed, this, &kVR_Tarvel_MainApplication::catchCollectionDestroyed);
    connect(w, &kVR_Tarvel_CollectionWindow::addHotfolder, this,
            &kVR_Tarvel_MainApplication::catchAddHotfolder);
    connect(w, &kVR_Tarvel_CollectionWindow::activeFixedDensiParent, this,
            &kVR_Tarvel_MainApplication::catchActiveFixedDensiParent);
    // The gamut-view feed is direct: the profiles are valid only during the
    // emission, and the receivers copy what they keep.
    connect(w, &kVR_Tarvel_CollectionWindow::viewClouds, this,
            &kVR_Tarvel_MainApplication::catchViewClouds, Qt::DirectConnection);
    connect(w, &kVR_Tarvel_CollectionWindow::viewProfiles, this,
            &kVR_Tarvel_MainApplication::catchViewProfiles, Qt::DirectConnection);
    connect(w, &kVR_Tarvel_CollectionWindow::isClosing, this,
            &kVR_Tarvel_MainApplication::catchCollectionIsClosing);
    connect(w, &kVR_Tarvel_CollectionWindow::storedStateChanged, this,
            &kVR_Tarvel_MainApplication::catchStoredStateChanged);

    const int k = collectionCount;
    ++collectionCount;
    QRect geometry = w->geometry();
    geometry.moveTopLeft(QPoint(70 + 20 * k, 70 + 20 * k));
    w->setGeometry(geometry);

    w->setWindowTitle(defaultTitle(QString::number(k + 1)));
    w->show();
    addToWindowMenu(w->windowAction());
    catchStoredStateChanged();
}

kVR_Tarvel_StoredSession kVR_Tarvel_MainApplication::storedSession() const
{
    kVR_Tarvel_StoredSession session;
    session.collections.reserve(collections.size());
    const QString stem = defaultTitle(QString());
    for (kVR_Tarvel_CollectionWindow *w : collections) {
        const QString title = w->windowTitle();
        kVR_Tarvel_CollectionWindow::StoredTabs tabs = w->storedTabs();
        kVR_Tarvel_StoredCollection c;
        c.geometry = w->geometry();
        c.name = title.startsWith(stem, Qt::CaseSensitive) ? QString() : title;
        c.currentIndex = tabs.currentIndex;
        c.paths = std::move(tabs.paths);
        c.recipes = std::move(tabs.recipes);
        c.parameter = w->imageParameter();
        c.fixedPoints = std::move(tabs.fixedPoints);
        c.wantSync = w->wantSyncParameter();
        session.collections.append(std::move(c));
    }
    session.hotfolders = storedHotfolders();
    return session;
}

bool kVR_Tarvel_MainApplication::hasPendingStore() const
{
    return storeTimer.isActive() || writer.isBusy();
}

void kVR_Tarvel_MainApplication::storeSession()
{
    // Nothing the writer still has may land after this store.
    writer.cancelAndWait();
    const kVR_Tarvel_StoredSession session = storedSession();
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    const kVR_Tarvel_Xml::Batch batch(settings);
    kVR_Tarvel_SessionWriter::writeCollections(settings, session.collections, nullptr);
    if (hotfolders)
        kVR_Tarvel_SessionWriter::writeHotfolders(settings, session.hotfolders);
    writer.setWritten(session);
    ++m_sessionStores;
}

namespace {

// A burst of changes is written once no change has come for the quiet
// period, and at the latest this long after its first change, so that a
// program killed while the user keeps working loses at most about a second.
constexpr int storeQuietMs = 250;
constexpr int storeLatestMs = 1000;

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

} // namespace

void kVR_Tarvel_MainApplication::catchStoredStateChanged()
{
    if (!storesChanges || quitting)
        return;
    const qint64 now = storeClock ? storeClock() : monotonicMs();
    if (!storeTimer.isActive())
        burstStartMs = now;
    const qint64 left = storeLatestMs - (now - burstStartMs);
    storeTimer.start(int(qBound<qint64>(0, left, storeQuietMs)));
}

void kVR_Tarvel_MainApplication::catchStoreTimer()
{
    // Once the last window has gone the program ends without writing the
    // collections, as it always has.
    if (!storesChanges || quitting || collections.isEmpty())
        return;
    // The values are taken here; the writer's thread writes them and
    // replaces the store's file as a whole (a new file renamed over the old
    // one): a program killed while it writes leaves the last complete store
    // behind.
    writer.post(storedSession());
    ++m_sessionStores;
}

void kVR_Tarvel_MainApplication::catchActionQuit()
{
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    storeTimer.stop();
    storeSession();

    // On disk before the loop ends: nothing after this point can lose it. A
    // store that cannot be written would lose the session without a word:
    // the user decides.
    const bool stored = settings->sync();
    // The question tells the failure: no warning of it follows.
    if (!stored)
        storeFailureTold = true;
    if (!stored) {
        // What the next start finds depends on how far the store got.
        QString text;
        switch (settings->lastSyncedFile()) {
        case kVR_Tarvel_Xml::SyncedFile::kept:
            // A file removed meanwhile (or never written) keeps nothing.
            text = QFileInfo::exists(settings->fileName())
                       ? kVR_Tarvel_Application::tr("The collections could not be stored in "
                                                    "'%1': %2.\n"
                                                    "The next start brings back only what was "
                                                    "stored there before, not the collections as "
                                                    "they are now.\n"
                                                    "Do you want to quit anyway?",
                                                    "Messagebox when quitting")
                       : kVR_Tarvel_Application::tr("The collections could not be stored in "
                                                    "'%1': %2.\n"
                                                    "The file is missing: the next start brings "
                                                    "back none of them.\n"
                                                    "Do you want to quit anyway?",
                                                    "Messagebox when quitting");
            break;
        case kVR_Tarvel_Xml::SyncedFile::replaced:
            text = kVR_Tarvel_Application::tr("The collections were written to '%1', but could "
                                              "not be forced to the disk: %2.\n"
                                              "The next start brings them back as they are now, "
                                              "unless the system crashes or loses power before "
                                              "they reach the disk.\n"
                                              "Do you want to quit anyway?",
                                              "Messagebox when quitting");
            break;
        case kVR_Tarvel_Xml::SyncedFile::unknown:
            text = kVR_Tarvel_Application::tr("The collections could not be stored in '%1': %2.\n"
                                              "What the next start brings back is not known.\n"
                                              "Do you want to quit anyway?",
                                              "Messagebox when quitting");
            break;
        }
        if (!kVR_Tarvel_AppDialogs::instance()->question(
                kVR_Tarvel_Application::tr("Quit", "Dialog caption"),
                text.arg(QDir::toNativeSeparators(settings->fileName()),
                         kVR_Tarvel_storeErrorText(settings->lastSyncError()))))
            return;
    }

    quitting = true;
    QCoreApplication::quit();
}

void kVR_Tarvel_MainApplication::tellStoreResult(bool ok, int error,
                                                 kVR_Tarvel_Xml::SyncedFile synced)
{
    tellSkippedStoreLines();
    if (ok) {
        storeFailureTold = false;
        return;
    }
    if (storeFailureTold || quitting)
        return;
    storeFailureTold = true;
    const QString fileName = kVR_Tarvel_Settings::instance()->fileName();
    const QString file = QDir::toNativeSeparators(fileName);
    // A store refused for the run is not tried again. One that failed only
    // after the new file took the old one's place says so: the file holds
    // the new store, or what it holds is not known.
    QString text;
    if (kVR_Tarvel_storeWritesRefused()) {
        text = kVR_Tarvel_Application::tr("The collections could not be stored in '%1': %2.\n"
                                          "Nothing more is stored in this run.",
                                          "Messagebox when a store fails");
    } else if (synced == kVR_Tarvel_Xml::SyncedFile::replaced) {
        text = kVR_Tarvel_Application::tr("The collections were written to '%1', but could not "
                                          "be forced to the disk: %2.\n"
                                          "The file holds them as they are now, but a crash of "
                                          "the system or a power failure may still bring back "
                                          "what was stored in it before; storing is tried again "
                                          "at the next change.",
                                          "Messagebox when a store fails");
    } else if (synced == kVR_Tarvel_Xml::SyncedFile::unknown) {
        text = kVR_Tarvel_Application::tr("The collections could not be stored in '%1': %2.\n"
                                          "What the file holds now is not known; storing is tried "
                                          "again at the next change.",
                                          "Messagebox when a store fails");
    } else if (!QFileInfo::exists(fileName)) {
        // Removed meanwhile, or never written: it keeps nothing.
        text = kVR_Tarvel_Application::tr("The collections could not be stored in '%1': %2.\n"
                                          "The file is missing: none of them is stored; storing "
                                          "is tried again at the next change.",
                                          "Messagebox when a store fails");
    } else {
        text = kVR_Tarvel_Application::tr("The collections could not be stored in '%1': %2.\n"
                                          "The file keeps what was stored in it before; storing "
                                          "is tried again at the next change.",
                                          "Messagebox when a store fails");
    }
    kVR_Tarvel_AppDialogs::instance()->warning(
        kVR_Tarvel_Application::tr("Collections Not Stored", "Dialog caption"),
        text.arg(file, kVR_Tarvel_storeErrorText(error)));
}

void kVR_Tarvel_MainApplication::tellRefusedStore()
{
    storeFailureTold = true;
    const QString refused = kVR_Tarvel_Settings::instance()->refusedFile();
    const QString file = QDir::toNativeSeparators(kVR_Tarvel_Settings::instance()->fileName());
    QString text;
    if (!refused.isEmpty()) {
        text = kVR_Tarvel_Application::tr("'%1' is not a regular file, so the settings are neither "
                                          "read from it nor stored.\n"
                                          "The program starts with the default settings; the "
                                          "collections and settings of this run will not be "
                                          "stored.",
                                          "Messagebox at the start")
                   .arg(QDir::toNativeSeparators(refused));
    } else if (kVR_Tarvel_storeWritesRefused() == kVR_Tarvel_storeTooLargeError) {
        text = kVR_Tarvel_Application::tr("'%1' is larger than %2 MB, far more than the program "
                                          "stores, so the settings are neither read from it nor "
                                          "stored in it.\n"
                                          "The program starts with the default settings; the "
                                          "collections and settings of this run will not be "
                                          "stored.",
                                          "Messagebox at the start")
                   .arg(file)
                   .arg(kVR_Tarvel_maxStoreFileSize >> 20);
    } else {
        text = kVR_Tarvel_Application::tr("'%1' could not be read whole, so nothing is stored in "
                                          "it.\n"
                                          "The program starts with the settings that could be "
                                          "read; the collections and settings of this run will "
                                          "not be stored.",
                                          "Messagebox at the start")
                   .arg(file);
    }
    kVR_Tarvel_AppDialogs::instance()->warning(
        kVR_Tarvel_Application::tr("Settings Not Read", "Dialog caption"), text);
}

void kVR_Tarvel_MainApplication::tellSkippedStoreLines()
{
    for (const kVR_Tarvel_StoreSkip &skip : kVR_Tarvel_takeStoreSkips()) {
        QStringList lines;
        for (int line : skip.lines)
            lines.append(QString::number(line));
        kVR_Tarvel_AppDialogs::instance()->warning(
            kVR_Tarvel_Application::tr("Settings Partly Read", "Dialog caption"),
            kVR_Tarvel_Application::tr("Lines of '%1' could not be read and were left out "
                                       "(line %2).\n"
                                       "The other settings were read.",
                                       "Messagebox when lines of the settings file are skipped")
                .arg(QDir::toNativeSeparators(skip.file), lines.join(QStringLiteral(", "))));
    }
}

void kVR_Tarvel_MainApplication::catchCollectionIsClosing(kVR_Tarvel_CollectionWindow *win)
{
    forgetMenus(win);
    if (quitting)
        return;
    if (!win || win->imageList().isEmpty())
        return;
    if (collections.size() == 1 && collections.first() == win) {
        catchActionQuit();
        return;
    }
    const bool save = kVR_Tarvel_AppDialogs::instance()->question(
        kVR_Tarvel_Application::tr("Closing Collection", "Messagebox when closing collection"),
        kVR_Tarvel_Application::tr("Do you want to save the Collection '%1'?",
                                   "Messagebox when closing collection")
            .arg(win->windowTitle()));
    // A save that was asked for and did not happen (cancelled or failed)
    // keeps the window open: closing it would lose the collection.
    if (save && !saveCollection(win))
        win->refuseClose();
}

void kVR_Tarvel_MainApplication::catchCollectionDestroyed(QObject *obj)
{
    if (!obj)
        return;
    // obj is no collection window any more (only its QObject part is left):
    // compared as a QObject, never cast down.
    for (int i = 0; i < collections.size(); ++i) {
        const QObject *window = collections.at(i);
        if (window == obj) {
            collections.removeAt(i);
            break;
        }
    }
    forgetMenus(obj);
    // A closed window is no longer stored (the timer writes nothing once the
    // last window has gone).
    catchStoredStateChanged();
    if (collections.isEmpty() && profileViewWindow) {
        profileViewWindow->setLabClouds({}, {});
        profileViewWindow->setICCProfile(nullptr, 1);
        profileViewWindow->setICCProfileW(nullptr, 1);
        profileViewWindow->setICCProfile2(nullptr, 1);
        profileViewWindow->setICCMonitor(nullptr, 1);
    }
}

kVR_Tarvel_CollectionWindow *kVR_Tarvel_MainApplication::activeCollectionWindow()
{
    return qobject_cast<kVR_Tarvel_CollectionWindow *>(QApplication::activeWindow());
}

bool kVR_Tarvel_MainApplication::saveCollection(kVR_Tarvel_CollectionWindow *window)
{
    if (!window)
        return false;
    const QString folder = collectionsPath();
    QDir::root().mkpath(folder);

    const QString stem = defaultTitle(QString());
    const QString title = window->windowTitle();
    const QString name = title.startsWith(stem, Qt::CaseSensitive) ? QString() : title;

    kVR_Tarvel_AppDialogs *dialogs = kVR_Tarvel_AppDialogs::instance();
    const QString caption = kVR_Tarvel_Application::tr("Save Collection", "Dialog caption");
    QString path = dialogs->saveFileName(nullptr, caption, folder + "/" + name, QString());
    if (path.isEmpty())
        return false;
    // The suffix comes first, so the question below is about the file that
    // is really written.
    if (!path.toLower().endsWith(QLatin1String(".xml")))
        path += QLatin1String(".xml");
    if (QFileInfo::exists(path)
        && !dialogs->question(caption,
                              kVR_Tarvel_Application::tr(
                                  "The file '%1' already exists. Do you want to replace it?",
                                  "Messagebox when saving collection")
                                  .arg(QDir::toNativeSeparators(path))))
        return false;

    QString error;
    if (!kVR_Tarvel_CollectionFiles::instance()->write(*window, path, &error)) {
        dialogs->critical(kVR_Tarvel_Application::tr("Error", "Error message dialog title"),
                          kVR_Tarvel_Application::tr("The collection could not be saved to "
                                                     "'%1': %2",
                                                     "Error message dialog text")
                              .arg(QDir::toNativeSeparators(path), error));
        return false;
    }
    // Saving renames the collection after its file.
    window->setWindowTitle(QFileInfo(path).completeBaseName());
    return true;
}

void kVR_Tarvel_MainApplication::renameCollection(kVR_Tarvel_CollectionWindow *window)
{
    if (!window)
        return;
    QString text = window->windowTitle();
    if (kVR_Tarvel_AppDialogs::instance()->rename(
            kVR_Tarvel_Application::tr("Rename Collection", "window title"), &text))
        window->setWindowTitle(text);
}

void kVR_Tarvel_MainApplication::catchActionOpen()
{
    const QString folder = collectionsPath();
    QDir::root().mkpath(folder);
    kVR_Tarvel_AppDialogs *dialogs = kVR_Tarvel_AppDialogs::instance();
    const QString path = dialogs->openFileName(
        nullptr, kVR_Tarvel_Application::tr("Open Collection", "Dialog caption"), folder,
        QStringLiteral("XML files (*.xml)"));
    if (path.isEmpty())
        return;

    catchActionNew();
    kVR_Tarvel_CollectionWindow *w = collections.last();
    w->setWindowTitle(QFileInfo(path).completeBaseName());
    QString error;
    if (!kVR_Tarvel_CollectionFiles::instance()->read(path, w, &error)) {
        dialogs->critical(kVR_Tarvel_Application::tr("Error", "Error message dialog title"),
                          kVR_Tarvel_Application::tr("The collection '%1' could not be opened: %2",
                                                     "Error message dialog text")
                              .arg(QDir::toNativeSeparators(path), error));
        // The new window holds nothing: it closes without a question.
        w->close();
        return;
    }
}

void kVR_Tarvel_MainApplication::catchActionSave()
{
    saveCollection(activeCollectionWindow());
}

void kVR_Tarvel_MainApplication::catchActionRename()
{
    renameCollection(activeCollectionWindow());
}

void kVR_Tarvel_MainApplication::catchActionClose()
{
    if (QWidget *window = QApplication::activeWindow())
        window->close();
}

void kVR_Tarvel_MainApplication::catchActionPreferences()
{
    kVR_Tarvel_PreferencesDialog dialog(nullptr, Qt::WindowFlags());
    kVR_Tarvel_Dialogs::instance()->exec(&dialog);
}

void kVR_Tarvel_MainApplication::catchActionUpdate()
{
    FrameworkClient::searchUpdate();
}

void kVR_Tarvel_MainApplication::catchActionSupport()
{
    FrameworkClient::showSupport(QStringLiteral("2.0.0"));
}

void kVR_Tarvel_MainApplication::catchActionAbout()
{
    // An empty version: the panel shows the product description's own.
    FrameworkClient::aboutPanel(QString());
}

void kVR_Tarvel_MainApplication::updateGamutWarning()
{
    for (kVR_Tarvel_CollectionWindow *w : qAsConst(collections))
        w->updateGamutWarning();
}

void kVR_Tarvel_MainApplication::toggleGamutWarning()
{
    catchActionShowGamutWarning(!kVR_Tarvel_Settings::instance()->showGamutWarning());
}

void kVR_Tarvel_MainApplication::catchActionShowGamutWarning(bool checked)
{
    kVR_Tarvel_Settings::instance()->setShowGamutWarning(checked);
    syncGamutWarningActions();
    for (kVR_Tarvel_CollectionWindow *w : qAsConst(collections))
        w->setShowGamutWarning(checked);
}

void kVR_Tarvel_MainApplication::catchActionViewHotfolders(bool checked)
{
    kVR_Tarvel_Settings::instance()->setViewHotfolders(checked);
    syncViewHotfoldersActions();
    if (hotfolderListWindow)
        hotfolderListWindow->setVisible(checked);
}

void kVR_Tarvel_MainApplication::catchActionViewProfiles(bool checked)
{
    kVR_Tarvel_Settings::instance()->setViewProfiles(checked);
    syncViewProfilesActions();
    if (profileViewWindow)
        profileViewWindow->setVisible(checked);
}

void kVR_Tarvel_MainApplication::catchHotfolderListIsClosing()
{
    kVR_Tarvel_Settings::instance()->setViewHotfolders(false);
    syncViewHotfoldersActions();
}

void kVR_Tarvel_MainApplication::catchProfileViewIsClosing()
{
    kVR_Tarvel_Settings::instance()->setViewProfiles(false);
    syncViewProfilesActions();
}

void kVR_Tarvel_MainApplication::catchActionMinimizeWindow()
{
    if (kVR_Tarvel_CollectionWindow *w = activeCollectionWindow()) {
        if (collections.contains(w))
            w->showMinimized();
    }
}

void kVR_Tarvel_MainApplication::catchActionBringAllToFront()
{
    const QList<QWidget *> widgets = QApplication::topLevelWidgets();
    for (QWidget *widget : widgets) {
        if (!widget->isHidden())
            widget->raise();
    }
}

void kVR_Tarvel_MainApplication::catchActiveFixedDensiParent(QWidget *parent)
{
    for (kVR_Tarvel_CollectionWindow *w : qAsConst(collections))
        w->catchActiveFixedDensiParent(parent);
}

void kVR_Tarvel_MainApplication::catchAddHotfolder(const QString &path,
                                                   const kVR_Tarvel_ImageParameter &imageParameter)
{
    if (!hotfolders || path.isEmpty())
        return;
    const QFileInfo info(path);
    const QString parent = info.path();
    const QString base = info.fileName();
    QString name = base;
    QString folder = parent + "/" + name;
    for (int n = 2; hasHotfolder(folder); ++n) {
        name = base + " " + QString::number(n);
        folder = parent + "/" + name;
    }
    QDir::root().mkpath(folder);
    QDir::root().mkpath(folder + "/processed");
    QDir::root().mkpath(folder + "/done");
    QDir::root().mkpath(folder + "/error");
    hotfolders->append(imageParameter, folder, folder + "/processed", folder + "/done",
                       folder + "/error", name);

    kVR_Tarvel_Settings::instance()->setLastHotFolderParent(parent);

    // Shows the hot-folder window through the first unchecked entry, as if
    // the user had chosen it.
    for (QAction *action : qAsConst(viewHotfoldersActions)) {
        if (action->isChecked())
            continue;
        action->activate(QAction::Trigger);
        break;
    }
}

void kVR_Tarvel_MainApplication::catchViewClouds(const QList<kVR_ColorimetryIF::LabColor> &original,
                                                 const QList<kVR_ColorimetryIF::LabColor> &mapped)
{
    if (profileViewWindow)
        profileViewWindow->setLabClouds(original, mapped);
}

void kVR_Tarvel_MainApplication::catchViewProfiles(
    const kVR_ColorProfileIF *imageProfile, int imageRenderIntent,
    const kVR_ColorProfileIF *workProfile, int workRenderIntent,
    const kVR_ColorProfileIF *outputProfile, int outputRenderIntent,
    const kVR_ColorProfileIF *monitorProfile, int monitorRenderIntent)
{
    // The pointers are valid only during this call: the window copies them.
    if (!profileViewWindow)
        return;
    profileViewWindow->setICCProfile(imageProfile, imageRenderIntent);
    profileViewWindow->setICCProfileW(workProfile, workRenderIntent);
    profileViewWindow->setICCProfile2(outputProfile, outputRenderIntent);
    profileViewWindow->setICCMonitor(monitorProfile, monitorRenderIntent);
}
