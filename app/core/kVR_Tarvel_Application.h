#ifndef KVR_TARVEL_APPLICATION_H
#define KVR_TARVEL_APPLICATION_H

#include <QApplication>
#include <QList>
#include <QString>

#include <cstdint>

class QTranslator;

// The application object: one per process, created on the stack of main.
//
// This class carries what every layer of the program relies on: the
// application's identity (organisation Corvane, application tarvel, which
// select the settings store and the data folders), the application-wide key
// events, and the folder and default-profile functions. Its constructor does
// only that much; the program's own start-up (translators, hot folders, the
// profile view, the spot list and the collection windows) and its quit
// sequence belong to the application layer and run once this constructor has
// returned. The destructor ends with the settings singleton, after every
// window of the program has gone.
class kVR_Tarvel_Application : public QApplication
{
    Q_OBJECT

public:
    // Installs the object as event filter on itself (it then sees the events
    // of the whole application), names the application, sets the version and
    // quit-on-last-window-closed, and fixes the app-local data folder.
    kVR_Tarvel_Application(int &argc, char **argv);
    // Destroys the settings singleton (writing pending settings) and removes
    // the event filter.
    ~kVR_Tarvel_Application() override;

    // Emits keyPress and keyRelease for every key event that reaches any
    // object; never consumes an event (always false).
    bool eventFilter(QObject *watched, QEvent *event) override;

    // --- Names ---
    static QString vendorName();  // "Corvane"
    static QString productName(); // "tarvel"

    // --- Language and translators ---

    // The language of a locale name: its first two characters ("de" of
    // "de_DE"), or "en" when the name does not begin with two letters (as the
    // "C" locale's does not).
    static QString languageOfLocaleName(const QString &localeName);
    // The settings' language; when none is stored, the system locale's
    // language, which is then stored.
    static QString chooseLanguage();
    // Chooses the language, makes it the default locale and installs the
    // translators of the Resources folder and of Qt's translations folder.
    // Translators stay installed until the process ends.
    static void installTranslators();
    // Installs, in this order (the translator installed last is searched
    // first): for a language other than "en", Qt's own translation "qt_<lang>"
    // of qtFolder (skipped when qtFolder is empty) and every file
    // "qt*_<lang>.qm" of resourcesFolder; then the product translation
    // "tarvel_<lang>" of resourcesFolder, or "tarvel_en" when that does not
    // load. Returns the installed translators in installation order; they
    // have no parent and are kept, never deleted, until the process ends.
    static QList<QTranslator *> installTranslators(const QString &lang,
                                                   const QString &resourcesFolder,
                                                   const QString &qtFolder);

    // --- Folders ---
    // Every function only composes a path ("/" separators): none creates a
    // folder or checks that a file exists, and none fails (a missing standard
    // location gives an empty part).

    // The first application-local data location, computed once and cached:
    // the application is renamed later at start-up, which must not move the
    // folder. The constructor fixes it; before that, the first call does.
    static QString appLocalDataPath();
    // Computes the app-local data folder again from the current organisation
    // and application names and caches it.
    static void cacheAppLocalDataPath();

    static QString collectionsPath();  // app-local + "/collections"
    static QString curvesPath();       // app-local + "/curves"
    static QString cgatsFilesPath();   // app-local + "/CGATS files"
    static QString imagesPath();       // app-local + "/images"
    static QString rawConvCachePath(); // app-local + "/rawConvCache"
    static QString spotListsPath();    // app-local + "/spotLists"
    // spotListsPath + "/" + name; empty for an empty name.
    static QString spotListPath(const QString &name);

    // The program's folder + "/Resources".
    static QString resourcesPath();
    static QString defaultSpotListName(); // "Spots.CIE"
    static QString defaultSpotListPath(); // Resources + "/Spots.CIE"
    static QString spectralProfileName(); // "RDS.icc"
    // The settings' spectralProfilePath, or Resources + "/RDS.icc".
    static QString spectralProfilePath();

    // File name of the built-in default profile of 'CMYK', 'Lab ' or 'RGB ';
    // empty for every other colour space.
    static QString builtInProfileName(std::uint32_t colorSpace);
    // The settings' default profile of the colour space unless builtInOnly;
    // when that is empty, the built-in one in Resources; empty for colour
    // spaces without a built-in profile. The file need not exist.
    static QString defaultProfilePath(std::uint32_t colorSpace, bool builtInOnly);

    static QString homePath();
    // The user's generic data folder, shared by the maker's programs.
    static QString publicDocumentsPath();
    // publicDocumentsPath + "/Corvane".
    static QString vendorDocumentsPath();
    // vendorDocumentsPath + "/illuminants": the user's illuminant spectra.
    static QString illuminantsPath();
    static QString desktopPath();
    static QString picturesPath();
    // The first temporary-files location, unchanged.
    static QString tempPath();

public slots:
    // Makes every open image view repaint its gamut warning with the stored
    // colour. The program's application object does that; this one has no
    // views.
    virtual void updateGamutWarning();

signals:
    void keyPress(int key, Qt::KeyboardModifiers modifiers);
    void keyRelease(int key, Qt::KeyboardModifiers modifiers);
};

#endif
