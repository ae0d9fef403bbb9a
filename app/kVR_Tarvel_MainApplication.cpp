#include "kVR_Tarvel_MainApplication.h"

#include "kVR_Tarvel_CollectionWindow.h"

#include "app/core/kVR_Tarvel_Settings.h"
#include "engine/kVR_ColorInstalledProfiles.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScreen>

kVR_Tarvel_MainApplication::kVR_Tarvel_MainApplication(int &argc, char **argv)
    : kVR_Tarvel_Application(argc, argv)
{
    // The base has installed the event filter and named the application.
    storeDefaultCameraProfile();
    installTranslators();
    initHotfolders();
    initProfileView();
    provideSpotList();
    restoreCollections();
}

kVR_Tarvel_MainApplication::~kVR_Tarvel_MainApplication()
{
    // The tool windows and the hot-folder model go first, once they exist.
    const QList<kVR_Tarvel_CollectionWindow *> open = collections;
    for (kVR_Tarvel_CollectionWindow *window : open)
        delete window; // reaches catchCollectionDestroyed
    collections.clear();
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

QMenuBar *kVR_Tarvel_MainApplication::createMenuBar(kVR_Tarvel_CollectionWindow *window)
{
    Q_UNUSED(window)
    QMenuBar *bar = new QMenuBar(nullptr);
    QMenu *collectionMenu =
        bar->addMenu(kVR_Tarvel_Application::tr("Collection", "Title in Menu Bar"));

    QAction *newAction =
        new QAction(kVR_Tarvel_Application::tr("&New", "Menu entry"), collectionMenu);
    newAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+N")));
    connect(newAction, &QAction::triggered, this, &kVR_Tarvel_MainApplication::catchActionNew);
    collectionMenu->addAction(newAction);

    QAction *quitAction =
        new QAction(kVR_Tarvel_Application::tr("&Quit", "Menu entry"), collectionMenu);
    quitAction->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    quitAction->setMenuRole(QAction::QuitRole);
    connect(quitAction, &QAction::triggered, this, &kVR_Tarvel_MainApplication::catchActionQuit);
    collectionMenu->addAction(quitAction);
    return bar;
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
    // The hot-folder model, restored from the settings, and its tool window
    // come here once they exist.
}

void kVR_Tarvel_MainApplication::initProfileView()
{
    // The profile-view tool window comes here once it exists.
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

        w->setWantSyncParameter(settings->collectionWantSyncParameter(i));
        // The recipes of the collection and of its images come with the
        // conversion recipes.
        w->setImageList(settings->collectionImageList(i));
        w->setFixedDensiPtsList(settings->collectionFixedDensiPtsList(i));
        w->setCurrentImageIndex(settings->collectionCurrentImageIndex(i));
        w->setShowGamutWarning(settings->showGamutWarning());
    }
}

void kVR_Tarvel_MainApplication::catchActionNew()
{
    kVR_Tarvel_CollectionWindow *w = new kVR_Tarvel_CollectionWindow(nullptr, Qt::WindowFlags());
    collections.append(w);
    w->setAttribute(Qt::WA_DeleteOnClose);

    connect(w, &QObject::destroyed, this, &kVR_Tarvel_MainApplication::catchCollectionDestroyed);
    connect(w, &kVR_Tarvel_CollectionWindow::isClosing, this,
            &kVR_Tarvel_MainApplication::catchCollectionIsClosing);

    const int k = collectionCount;
    ++collectionCount;
    QRect geometry = w->geometry();
    geometry.moveTopLeft(QPoint(70 + 20 * k, 70 + 20 * k));
    w->setGeometry(geometry);

    w->setWindowTitle(defaultTitle(QString::number(k + 1)));
    w->show();
    // The window's entry joins the Window menus once they exist.
}

void kVR_Tarvel_MainApplication::catchActionQuit()
{
    kVR_Tarvel_Settings *settings = kVR_Tarvel_Settings::instance();
    for (int i = settings->collectionCount() - 1; i >= 0; --i)
        settings->removeCollection(i);
    settings->setCollectionCount(collections.size());

    const QString stem = defaultTitle(QString());
    for (int i = 0; i < collections.size(); ++i) {
        kVR_Tarvel_CollectionWindow *w = collections.at(i);
        const QString title = w->windowTitle();
        const QString name = title.startsWith(stem, Qt::CaseSensitive) ? QString() : title;
        settings->setCollection(i, w->geometry(), name, w->currentImageIndex(), w->imageList(),
                                w->fixedDensiPtsList(), w->wantSyncParameter());
    }
    // The hot folders are stored here once they exist.

    // On disk before the loop ends: nothing after this point can lose it.
    settings->sync();

    quitting = true;
    QCoreApplication::quit();
}

void kVR_Tarvel_MainApplication::catchCollectionIsClosing(kVR_Tarvel_CollectionWindow *win)
{
    if (quitting)
        return;
    if (!win || win->imageList().isEmpty())
        return;
    if (collections.size() == 1 && collections.first() == win) {
        catchActionQuit();
        return;
    }
    const QMessageBox::StandardButton answer = QMessageBox::question(
        nullptr,
        kVR_Tarvel_Application::tr("Closing Collection", "Messagebox when closing collection"),
        kVR_Tarvel_Application::tr("Do you want to save the Collection '%1'?",
                                   "Messagebox when closing collection")
            .arg(win->windowTitle()),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::NoButton);
    if (answer == QMessageBox::Yes)
        saveCollection(win);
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
    // Once the profile view exists, it is cleared when no collection is left.
}

void kVR_Tarvel_MainApplication::saveCollection(kVR_Tarvel_CollectionWindow *window)
{
    Q_UNUSED(window)
    qWarning("collection files cannot be written yet");
}
