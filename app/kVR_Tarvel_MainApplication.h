#ifndef KVR_TARVEL_MAINAPPLICATION_H
#define KVR_TARVEL_MAINAPPLICATION_H

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_Xml.h"
#include "app/kVR_Tarvel_SessionWriter.h"

#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorimetryIF.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTimer>

#include <functional>

class QAction;
class QActionGroup;
class QMenu;
class QMenuBar;
class QWidget;
class kVR_Tarvel_CollectionWindow;
class kVR_Tarvel_HotfolderList;
class kVR_Tarvel_HotfolderListWidget;
class kVR_Tarvel_ProfileViewWindow;

// The application object of the program: kVR_Tarvel_Application with the
// program's start-up, its collection windows and its quit sequence.
//
// Construction, after the base has named the application: the default camera
// profile, the translators, the hot folders with their window, the "Profiles"
// tool window, the spot list, and the collection windows of the last run (or one
// new window). "&Quit", or closing the last collection window while it holds
// images, writes every collection window and every hot folder into the
// settings store and ends the event loop; closing the last window while it
// holds no image ends the program without writing the collections (the hot
// folders are stored on every way the program ends). Between start and quit
// the same store is written soon after each change the quit sequence would
// store (an image added, removed or moved, a recipe or fixed point changed,
// a window renamed, opened or closed, a hot folder added or removed), a
// burst of changes once when it has ended (but never later than a second
// after its first change), so that a program that is killed comes back as
// the quit would have left it at its last change. Such a store takes the
// values on the GUI thread and leaves writing them to the session writer's
// thread; the quit sequence writes on the GUI thread itself, whole, and
// waits for nothing but a write already under way. The destructor deletes
// the windows that are still open, the hot-folder window and the hot-folder
// model (which stops its workers) before the base destroys the settings.
//
// Every collection window carries its own menu bar (createMenuBar); all its
// entries lead to slots of this object. The checkable View entries of all
// windows are kept in step with their settings keys. The Window menu is one
// menu of the application that every menu bar shows: it lists every
// collection window, and the windows' entries share one exclusive action
// group of the application, so at most one of them is checked.
//
// Texts are translated in the context kVR_Tarvel_Application.
class kVR_Tarvel_MainApplication : public kVR_Tarvel_Application
{
    Q_OBJECT

public:
    kVR_Tarvel_MainApplication(int &argc, char **argv);
    ~kVR_Tarvel_MainApplication() override;

    // The process's application object when it is one of these, else null.
    static kVR_Tarvel_MainApplication *instance();

    // The menu bar of one collection window, built while the window is
    // constructed; the window takes ownership (QMainWindow::setMenuBar).
    QMenuBar *createMenuBar(kVR_Tarvel_CollectionWindow *window);

    // The open collection windows in creation order (the order in which they
    // are stored).
    QList<kVR_Tarvel_CollectionWindow *> collectionWindows() const;
    // Set by the quit sequence just before the event loop is told to end.
    bool isQuitting() const;

    // Stores the first installed camera profile as the default one when none
    // is set.
    static void storeDefaultCameraProfile();
    // Makes sure the user's spot-list folder holds the spot list named in the
    // settings, copying the shipped "Spots.CIE" there when needed. An existing
    // file is never overwritten.
    static void provideSpotList();

    // Saves the collection of window into a collection file chosen by the
    // user: ".xml" is appended to a chosen name that does not end with it
    // (in any case) before an existing file is asked about; the window takes
    // the file's base name as its title only after the file was written. A
    // failed write is shown as an error.
    // True when the collection was written.
    bool saveCollection(kVR_Tarvel_CollectionWindow *window);
    // Runs the rename dialog on the title of window.
    void renameCollection(kVR_Tarvel_CollectionWindow *window);

    // Set the checked state of every registered entry of one kind to its
    // stored settings value (without emitting triggered).
    void syncGamutWarningActions();
    void syncViewHotfoldersActions();
    void syncViewProfilesActions();

    // The "Profiles" tool window with the 3D gamut view (owned); null before
    // construction ends and after destruction began.
    kVR_Tarvel_ProfileViewWindow *profileViewToolWindow() const;

    // Whether the hot-folder model holds a hot folder with this input
    // folder (findByFolder).
    bool hasHotfolder(const QString &folder) const;
    // The hot-folder model, and its tool window.
    kVR_Tarvel_HotfolderList *hotfolderList() const { return hotfolders; }
    kVR_Tarvel_HotfolderListWidget *hotfolderWindow() const { return hotfolderListWindow; }
    // Replaces the stored hot folders with the model's, in ascending id
    // order (without their active state).
    void storeHotfolders();
    // How often the collections and hot folders were written into the
    // store in this run (by the quit sequence or after a change).
    int sessionStores() const { return m_sessionStores; }
    // Whether a change waits to be written (or is being written).
    bool hasPendingStore() const;
    // In how many milliseconds the waiting changes are handed to the
    // writer; -1 when none waits.
    int storeDueInMs() const { return storeTimer.remainingTime(); }
    // For tests: the clock the bursts of changes are timed by, in
    // milliseconds (never falling); the system's monotonic clock unless
    // set.
    void setStoreClock(const std::function<qint64()> &clock) { storeClock = clock; }
    // The thread that writes the stores made after a change.
    const kVR_Tarvel_SessionWriter &sessionWriter() const { return writer; }
    // The collections and hot folders as the quit sequence stores them.
    kVR_Tarvel_StoredSession storedSession() const;

public slots:
    // Adds a window's entry to every Window menu and to the window group.
    void addToWindowMenu(QAction *windowAction);
    // Passes the announced current image view of the active window on to
    // every collection window.
    void catchActiveFixedDensiParent(QWidget *parent);
    // Makes every image of every window repaint its gamut warning.
    void updateGamutWarning() override;
    // The "Gamut Warning" switch with the opposite of its stored state.
    void toggleGamutWarning();

private slots:
    void catchActionClose();
    void catchActionNew();
    void catchActionOpen();
    void catchActionRename();
    void catchActionSave();
    void catchActionPreferences();
    void catchActionUpdate();
    void catchActionSupport();
    void catchActionAbout();
    void catchActionQuit();
    void catchActionShowGamutWarning(bool checked);
    void catchActionViewHotfolders(bool checked);
    void catchActionViewProfiles(bool checked);
    void catchActionMinimizeWindow();
    void catchActionBringAllToFront();
    void catchCollectionDestroyed(QObject *obj);
    void catchCollectionIsClosing(kVR_Tarvel_CollectionWindow *win);
    void catchHotfolderListIsClosing();
    void catchProfileViewIsClosing();
    void catchAddHotfolder(const QString &path, const kVR_Tarvel_ImageParameter &imageParameter);
    // Something the quit sequence stores has changed: (re)arms the store
    // timer, so that a burst of changes is written once when it is over,
    // yet within the longest delay after its first change.
    void catchStoredStateChanged();
    // The store timer ran out: the collections and hot folders as the quit
    // sequence stores them go to the session writer.
    void catchStoreTimer();
    // The profile-view feed of the collection windows.
    void catchViewClouds(const QList<kVR_ColorimetryIF::LabColor> &original,
                         const QList<kVR_ColorimetryIF::LabColor> &mapped);
    void catchViewProfiles(const kVR_ColorProfileIF *imageProfile, int imageRenderIntent,
                           const kVR_ColorProfileIF *workProfile, int workRenderIntent,
                           const kVR_ColorProfileIF *outputProfile, int outputRenderIntent,
                           const kVR_ColorProfileIF *monitorProfile, int monitorRenderIntent);

private:
    // The collection window that is the application's active window, else
    // null.
    static kVR_Tarvel_CollectionWindow *activeCollectionWindow();
    // Drops the menu registrations of window (compared by address only).
    void forgetMenus(const QObject *window);
    // The Window menu of every menu bar, made on first use.
    QMenu *sharedWindowMenu();
    QAction *addEntry(QMenu *menu, const QString &text, const QString &shortcut);
    void initHotfolders();
    void initProfileView();
    void restoreCollections();
    // Steps of the quit sequence that write the store: every stored
    // collection is replaced by the open windows, then the hot folders.
    void storeSession();
    // The hot folders of the model, in ascending id order.
    QVector<kVR_Tarvel_StoredHotfolder> storedHotfolders() const;
    // "Collection %1" of the current language with %1 = number.
    static QString defaultTitle(const QString &number);
    // The result of a write of the settings store (from the store's sync
    // listener, in the GUI thread): the first failure of a run of failures
    // is told in a warning box, with what the file holds after it; a
    // success ends the run.
    void tellStoreResult(bool ok, int error, kVR_Tarvel_Xml::SyncedFile synced);
    // Tells that the settings file was refused at the start (not a regular
    // file, or not read whole); the run then counts as one failure already
    // told.
    void tellRefusedStore();
    // Tells which lines of the settings file a read skipped, once each.
    void tellSkippedStoreLines();

    bool quitting = false;
    // Changes arm the store timer only once the start-up is over, and no
    // more once the destructor runs.
    bool storesChanges = false;
    QTimer storeTimer;
    std::function<qint64()> storeClock;
    // When the first change of the burst the timer waits for came, on
    // storeClock.
    qint64 burstStartMs = 0;
    int m_sessionStores = 0;
    // A failed store has been told and no store has succeeded since.
    bool storeFailureTold = false;
    kVR_Tarvel_SessionWriter writer;
    // Owned; deleted by the destructor, the window first.
    kVR_Tarvel_HotfolderList *hotfolders = nullptr;
    kVR_Tarvel_HotfolderListWidget *hotfolderListWindow = nullptr;
    int collectionCount = 0;
    QList<kVR_Tarvel_CollectionWindow *> collections;
    // The "Profiles" tool window, fed with the current window's profiles and
    // clouds; owned.
    kVR_Tarvel_ProfileViewWindow *profileViewWindow = nullptr;
    // Per collection window, entries of its menu bar (owned by the bar).
    QMap<const QObject *, QAction *> gamutWarningActions;
    QMap<const QObject *, QAction *> viewHotfoldersActions;
    QMap<const QObject *, QAction *> viewProfilesActions;
    // The Window menu of every menu bar; owned, deleted after the windows.
    QMenu *windowMenu = nullptr;
    // The entries of all windows in the Window menus; exclusive. A child of
    // this object; an entry leaves it when its window deletes it.
    QActionGroup *windowActionGroup = nullptr;
};

#endif
