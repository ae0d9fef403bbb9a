#ifndef KVR_TARVEL_COLLECTIONWINDOW_H
#define KVR_TARVEL_COLLECTIONWINDOW_H

#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorimetryIF.h"
#include "imageview/kVR_Tarvel_Densitometer.h"
#include "imageview/kVR_Tarvel_ImageMatcherHost.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QMainWindow>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <cstdint>

class QAction;
class QCheckBox;
class QCloseEvent;
class QComboBox;
class QMoveEvent;
class QResizeEvent;
class TransferFunctionIF;
class kVR_Tarvel_GamutViewFeed;
class ProfileViewWidget;
class kVR_Tarvel_ImageMatcher;

namespace Ui {
class kVR_Tarvel_CollectionWindow;
}

// The main window of one collection. The application object creates,
// restores, saves and closes it; the window builds its menu bar through the
// application while it is constructed.
//
// On the left a tab widget with one image view per image, on the right the
// colour-management column: the collection's profiles and intents, the
// densitometer readout of the picked pixel, the gamut view, the transfer
// curves and the progress of the current tab with Cancel. The views take the
// collection's recipe, and the first image that arrives fixes the
// collection's format.
//
// Tabs are titled "1", "2", ... by a counter that never decreases. Only the
// current tab's signals reach the progress bar, the densitometer and the Lab
// clouds. Tab, Alt+Tab, Left and Right delivered to the window select the
// next or previous tab.
class kVR_Tarvel_CollectionWindow : public QMainWindow, public kVR_Tarvel_ImageMatcherHost
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_CollectionWindow(QWidget *parent = nullptr,
                                         Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_CollectionWindow() override;

    // The window's entry in the Window menus: checkable, its text is the
    // window title, triggering it brings the window to the front. A child of
    // the window.
    QAction *windowAction() const;

    // Called while isClosing is emitted: the window stays open (a save the
    // user asked for did not happen).
    void refuseClose();

    // Whether recipe changes go to every image of the collection (true at
    // construction).
    bool wantSyncParameter() const;
    void setWantSyncParameter(bool wantSync);

    // The paths of the images the window holds, in order. Empty paths given
    // to setImageList are skipped; each image is added after the current one
    // and becomes current, with an image view of its own that loads it.
    QStringList imageList() const;
    void setImageList(const QStringList &paths);

    // Per image, its recipe; element i goes to image i, for i below both
    // lengths.
    QList<kVR_Tarvel_ImageParameter> imageParameterList() const;
    void setImageParameterList(const QList<kVR_Tarvel_ImageParameter> &list);

    // Per image, its fixed measuring points; element i goes to image i, for i
    // below both lengths.
    QList<QList<QPointF>> fixedDensiPtsList() const;
    void setFixedDensiPtsList(const QList<QList<QPointF>> &list);

    // The current image; -1 without images. An index the window does not
    // have is ignored.
    int currentImageIndex() const;

    // What is stored of the collection (at quit and in collection files):
    // every tab but those whose image was refused for the collection's
    // format, which stay empty in this session only. currentIndex is the
    // current tab's place among the stored ones (the one before it when it
    // is itself left out), -1 when none is stored.
    struct StoredTabs
    {
        int currentIndex = -1;
        QStringList paths;
        QList<kVR_Tarvel_ImageParameter> recipes;
        QList<QList<QPointF>> fixedPoints;
    };
    StoredTabs storedTabs() const;
    void setCurrentImageIndex(int index);

    // The collection recipe: copied, given to the densitometer and the
    // controls, then to the current tab, or to every tab while synchronised.
    void setImageParameter(const kVR_Tarvel_ImageParameter &parameter);

    // Restores a stored collection in a freshly created window: the sync
    // flag, the collection recipe, the images with their recipes and fixed
    // points, the current image and the gamut warning, in this order. An
    // empty path is dropped together with the recipe and points at its
    // position, and the current index counts only the images that remain.
    void restoreCollection(bool wantSync, const kVR_Tarvel_ImageParameter &parameter,
                           const QStringList &paths,
                           const QList<kVR_Tarvel_ImageParameter> &parameterList,
                           const QList<QList<QPointF>> &fixedDensiPts, int currentIndex,
                           bool showGamutWarning);

    // The embedded gamut view the window feeds with its profiles and clouds
    // (not owned); null feeds nothing.
    void setGamutViewFeed(kVR_Tarvel_GamutViewFeed *feed);
    kVR_Tarvel_GamutViewFeed *gamutViewFeed() const;

    // Shows up to three transfer curves of the current image in the curve
    // viewer and clears the others; null or no curve hides the group.
    void setTransferFunction(const TransferFunctionIF *transferFunction);

    // Switches the gamut warning of every image.
    void setShowGamutWarning(bool show);
    bool showGamutWarning() const { return m_showGamutWarning; }
    // Makes every image repaint its gamut warning with the current colour.
    void updateGamutWarning();

    // The image views, in image order; the current one is shown.
    QList<kVR_Tarvel_ImageMatcher *> imageViews() const;
    kVR_Tarvel_ImageMatcher *currentImageView() const;

    // --- What the image views use ---
    QWidget *hostWidget() override;
    const kVR_Tarvel_ImageParameter &imageParameter() const override;
    // Refuses an image whose channel count or colour space differs from the
    // collection's; the first image fixes both and, by its colour space, the
    // recipe's image type and image profile: in a new collection, and in a
    // restored one when the image is one the user added (a restored
    // collection keeps the recipe it was stored with for its restored
    // images). A recipe whose image type or profile is made for another
    // colour space is first set as a new collection's.
    bool checkImageFormat(int channels, std::uint32_t colorSpace, bool hasEmbeddedProfile,
                          bool isRawFile, bool isNewImage) override;
    // The collection's format: 0 and four blanks until the first image.
    int channels() const { return m_channels; }
    std::uint32_t colorSpace() const { return m_colorSpace; }
    // The last progress percent of the current view.
    int progressPercent() const { return m_progressPercent; }
    // The last picked pixel of the current view and its image position.
    QVector<double> lastPickedPixel() const { return m_lastPickedPixel; }
    QPoint lastPickedPosition() const { return m_lastPickedPosition; }
    // The screen the window was last seen on by a move or resize; -1 before.
    int screenNumber() const { return m_screenNumber; }
    // The copy of the current image's embedded profile, or null.
    const kVR_ColorProfileIF *embeddedProfile() const { return m_embeddedProfile; }
    const QList<kVR_ColorimetryIF::LabColor> &originalLabCloud() const { return m_originalLabCloud; }
    const QList<kVR_ColorimetryIF::LabColor> &mappedLabCloud() const { return m_mappedLabCloud; }

public slots:
    // Shows the window normal when minimised, raises and activates it and
    // gives it the focus.
    void bringToFront();
    // Sets the window title and gives windowAction the same text.
    void setWindowTitle(const QString &title);
    // The image view of the active window's current tab: the view equal to
    // parent shows its list of fixed measuring points, every other view
    // hides its own.
    void catchActiveFixedDensiParent(QWidget *parent);

    // Renders every image again for the monitor profile of the window's
    // screen.
    void catchMonitorProfileChanged();

    // The receivers of the image views' signals; only the current tab
    // counts.
    void catchImageLoaded() override;
    void catchResultChanged() override;
    void catchImagePixel(const QPoint &imagePos, int colorSpace, const QVector<double> &rawPixel,
                         const QVector<double> &rgbFactor) override;
    void catchProgress(int percent) override;
    void catchLoadEnded() override;

signals:
    // "Add to Hot Folder List": the chosen input folder and the collection
    // recipe.
    void addHotfolder(const QString &path, const kVR_Tarvel_ImageParameter &imageParameter);
    // The window became active; parent is its current image view or null.
    void activeFixedDensiParent(QWidget *parent);
    // Emitted from the close event, before the window closes.
    void isClosing(kVR_Tarvel_CollectionWindow *window);
    // Something the quit sequence stores of the collection changed: an
    // image was added, removed, moved or given another path, the current
    // image, a recipe, the fixed points, the sync switch or the title.
    void storedStateChanged();
    // Files were dropped on the image tabs (on the tab widget or on a view);
    // the window opens one tab per local file itself.
    void dropped(const QList<QUrl> &urls);
    // The Lab samples of the current tab, for the profile-view window.
    void viewClouds(const QList<kVR_ColorimetryIF::LabColor> &original,
                    const QList<kVR_ColorimetryIF::LabColor> &mapped);
    // The four profiles with their intents; the pointers are valid only
    // during the emission.
    void viewProfiles(const kVR_ColorProfileIF *imageProfile, int imageRenderIntent,
                      const kVR_ColorProfileIF *workProfile, int workRenderIntent,
                      const kVR_ColorProfileIF *outputProfile, int outputRenderIntent,
                      const kVR_ColorProfileIF *monitorProfile, int monitorRenderIntent);

protected:
    // Tab, Alt+Tab, Left and Right; the window entry follows activation.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // A move or resize onto another screen renders the images again.
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    // Emits isClosing and lets the window close, unless a receiver refused.
    void closeEvent(QCloseEvent *event) override;
    // On activation: the profiles and clouds are sent again and the current
    // view is announced (activeFixedDensiParent).
    void changeEvent(QEvent *event) override;
    // The number of the screen that shows the window; a seam for tests.
    virtual int currentScreenNumber() const;

private slots:
    void catchClickedAdd();
    void catchClickedDelete();
    void catchCurrentTabHasChanged(int tabIndex);
    void catchClickedAllImages(bool isChecked);
    void catchChooseImageProfile();
    void catchChangedImageProfile();
    void catchClickedUseWorkProfile(bool useIt);
    void catchChooseWorkProfile();
    void catchChangedWorkProfile();
    void catchChangedWorkRendering(int index);
    void catchClickedUseOutputProfile(bool useIt);
    void catchChooseOutputProfile();
    void catchChangedOutputProfile();
    void catchChangedOutputRendering(int index);
    void catchChooseMonitorProfile();
    void catchChangedMonitorProfile();
    void catchChangedMonitorRendering(int index);
    void catchClickedAddHotfolder();
    void catchClickedCancel();
    void catchImagesDropped(const QList<QUrl> &urlList);
    void catchAddTab(const QString &imagePath, bool isNewImage);
    void catchAddTab(const QString &imagePath);
    void catchAddTab();
    void catchDeleteTab();
    void catchNextTab();
    void catchPrevTab();
    void catchMoveTabRight();
    void catchMoveTabLeft();

private:
    // The view of tab index, or null when the page is no image view.
    kVR_Tarvel_ImageMatcher *viewAt(int index) const;
    // The sender of a view signal when it is the current tab's view.
    kVR_Tarvel_ImageMatcher *currentSender() const;
    void updateTabButtons();
    // Adds a tab per path that is not empty, without the work of a tab change
    // per tab; true when the current tab changed meanwhile, which the caller
    // then shows once.
    bool addImageTabs(const QStringList &paths);
    // Steps of a tab change that an arrival repeats: embedded profile,
    // clouds, transfer curves, densitometer, progress; and again when the
    // view loses its file or finds it again.
    void showViewState(kVR_Tarvel_ImageMatcher *view);
    void setEmbeddedProfile(const kVR_ColorProfileIF *profile);
    // The switches, intents and status texts of the collection recipe, then
    // the gamut views.
    void updateControls();
    void updateLabClouds();
    // The four profiles to the embedded gamut view and through viewProfiles;
    // they are deleted when the emission returns.
    void updateProfileView();
    void updateImageProfileLabel();
    void updateWorkProfileLabel();
    void updateOutputProfileLabel();
    void updateMonitorProfileLabel();
    void updateWorkRendering();
    void updateOutputRendering();
    void updateMonitorRendering();
    static void selectIntent(QComboBox *combo, int intent);

    // The result image and gamut-warning map of every tab, by tab index.
    struct TabResults
    {
        QList<QImage> results;
        QList<QImage> maps;
    };
    // The recipe to the densitometer, then to the current tab or, while
    // synchronised, to every tab; keepResult as the views take it.
    void distributeImageParameter(bool keepResult);
    TabResults tabResults() const;
    // After a cancelled dialog: the recipe without rendering and the saved
    // images, to the tabs distributeImageParameter reaches.
    void restoreTabResults(const TabResults &saved);
    // The description of the monitor profile at the window's centre; empty
    // without one.
    QString monitorProfileDescription() const;
    // A use box clicked, or an intent item chosen: applied and distributed
    // only when it changes the stored value.
    void applyUseSwitch(QCheckBox *box, bool useIt, bool (kVR_Tarvel_ImageParameter::*get)() const,
                        void (kVR_Tarvel_ImageParameter::*set)(bool));
    void applyIntentItem(QComboBox *combo, int index,
                         int (kVR_Tarvel_ImageParameter::*get)() const,
                         void (kVR_Tarvel_ImageParameter::*set)(int));
    void fillIntentCombo(QComboBox *combo);
    // A recipe whose type reads the image through a profile of its own (2 to
    // 5) but has no profile path gets the default profile of its type: the
    // settings' default image profile, else the window's default path.
    void fillDefaultImageProfile(kVR_Tarvel_ImageParameter &r) const;
    // Whether the file at path opens as a profile made for another colour
    // space than an image of colorSpace and channels (false for an empty
    // path or one that does not open).
    static bool profileAtPathMisfits(const QString &path, std::uint32_t colorSpace,
                                     int channels);
    // Whether recipe r's image type and image profile (edited bytes first)
    // suit an image of colorSpace and channels; type 0 suits every image.
    static bool imageTypeFits(const kVR_Tarvel_ImageParameter &r, std::uint32_t colorSpace,
                              int channels);

    Ui::kVR_Tarvel_CollectionWindow *form = nullptr;
    QAction *m_windowAction = nullptr;
    kVR_Tarvel_Densitometer densitometer;
    // The embedded gamut view, owned by the "Profiles" group through its
    // layout.
    ProfileViewWidget *profileView = nullptr;
    // What feeds the embedded gamut view; not owned, may be null.
    kVR_Tarvel_GamutViewFeed *m_gamutViewFeed = nullptr;
    QString defaultLabPath;
    QString defaultRgbPath;
    QString defaultCmykPath;
    bool makerProfilesOnly = false;
    bool m_wantSync = true;
    std::uint32_t tabCounter = 0;
    kVR_ColorProfileIF *m_embeddedProfile = nullptr;
    QList<kVR_ColorimetryIF::LabColor> m_originalLabCloud;
    QList<kVR_ColorimetryIF::LabColor> m_mappedLabCloud;
    int m_screenNumber = -1;
    kVR_Tarvel_ImageParameter m_imageParameter;
    int m_channels = 0;
    std::uint32_t m_colorSpace = 0x20202020u;
    // The collection was restored with images: the first of them that
    // arrives fixes its format but not its recipe (an image the user adds
    // first chooses as in a new collection).
    bool m_keepsRestoredRecipe = false;
    // While tabs are added in a row, a change of the current tab is only
    // noted (addImageTabs).
    bool m_holdsTabChange = false;
    // While a tab's state is taken over, the profile view and the image
    // profile's label are brought up to date once, at its end.
    bool m_holdsProfileView = false;
    bool m_profileViewHeld = false;
    bool m_profileLabelHeld = false;
    // The current view could not read its file again (what is shown of it
    // is nothing the old file gave).
    bool m_shownFileLost = false;
    bool m_tabChangeHeld = false;
    bool m_showGamutWarning = false;
    bool m_closeRefused = false;
    // Tabs whose image has not arrived yet, in the order they were added:
    // only the first takes its image in, the others wait, so that the
    // collection's format is decided in tab order.
    QList<QPointer<kVR_Tarvel_ImageMatcher>> m_arrivalQueue;
    void releaseNextArrival();
    int m_progressPercent = 0;
    // Shows a percent in the progress bar and the Cancel button. The bar
    // takes every value at once but is painted at most once per 100 ms: the
    // first change of an interval at once, the later ones together as it
    // ends (a load reports every percent, and the style animates a bar in
    // progress at the screen's pace), unless they came back to the percent
    // it shows.
    void showProgress(int percent);
    // Starts an interval, or holds the bar's paints to the end of the
    // running one (true).
    bool holdProgressPaint();
    QTimer *progressPaintTimer = nullptr;
    bool m_progressPaintHeld = false;
    // The percent the bar showed at its last paint; -1 before the first.
    int m_progressPaintedPercent = -1;
    // While its paint is held: something besides its percent may have
    // changed how the bar looks (a frame of its animation, an event of its
    // own, a scroll of the column, a new size of the window).
    bool m_progressPaintMissed = false;
    // Once the current tab has shown its rendering (or ended one with no
    // picture) or ended its reading, reads and renders no more, and the
    // window has been left alone a while, the tabs beside it (the likely
    // next ones) prepare their showing (kVR_Tarvel_ImageMatcher::
    // prepareShowing), so that a switch to them makes no widgets. A switch
    // before then stops it; a tab still busy then is waited for until its
    // next rendering or the end of its reading.
    QTimer *showingPreparationTimer = nullptr;
    void prepareTabsBesideCurrent();
    QVector<double> m_lastPickedPixel;
    QPoint m_lastPickedPosition;
};

#endif
