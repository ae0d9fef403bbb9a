#ifndef KVR_TARVEL_MAINAPPLICATION_H
#define KVR_TARVEL_MAINAPPLICATION_H

#include "app/core/kVR_Tarvel_Application.h"

#include <QList>

class QMenuBar;
class kVR_Tarvel_CollectionWindow;

// The application object of the program: kVR_Tarvel_Application with the
// program's start-up, its collection windows and its quit sequence.
//
// Construction, after the base has named the application: the default camera
// profile, the translators, the hot folders and the profile view (both still
// to come), the spot list, and the collection windows of the last run (or one
// new window). "&Quit", or closing the last collection window while it holds
// images, writes every collection window into the settings store and ends the
// event loop; closing the last window while it holds no image ends the
// program without writing anything. The destructor deletes the windows that
// are still open before the base destroys the settings.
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
    // user. Collection files are not written yet: this does nothing.
    void saveCollection(kVR_Tarvel_CollectionWindow *window);

private slots:
    void catchActionNew();
    void catchActionQuit();
    void catchCollectionDestroyed(QObject *obj);
    void catchCollectionIsClosing(kVR_Tarvel_CollectionWindow *win);

private:
    void initHotfolders();
    void initProfileView();
    void restoreCollections();
    // "Collection %1" of the current language with %1 = number.
    static QString defaultTitle(const QString &number);

    bool quitting = false;
    int collectionCount = 0;
    QList<kVR_Tarvel_CollectionWindow *> collections;
};

#endif
