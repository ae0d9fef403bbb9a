#ifndef KVR_TARVEL_COLLECTIONWINDOW_H
#define KVR_TARVEL_COLLECTIONWINDOW_H

#include "imageview/kVR_Tarvel_ImageMatcherHost.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>

#include <cstdint>

class QAction;
class QCloseEvent;
class QStackedLayout;
class kVR_Tarvel_ImageMatcher;

// The main window of one collection. The application object creates,
// restores, saves and closes it; the window builds its menu bar through the
// application while it is constructed.
//
// The window keeps the image paths it is given (one per image it holds, in
// order), their fixed measuring points and the current image index, so that
// a stored collection is written back unchanged. It holds one image view per
// image and shows the current one; the views take the collection's recipe,
// and the first image that arrives fixes the collection's format.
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

    // Whether recipe changes go to every image of the collection (true at
    // construction).
    bool wantSyncParameter() const;
    void setWantSyncParameter(bool wantSync);

    // The paths of the images the window holds, in order. Empty paths given
    // to setImageList are skipped; each image is added after the current one
    // and becomes current, with an image view of its own that loads it.
    QStringList imageList() const;
    void setImageList(const QStringList &paths);

    // Per image, its fixed measuring points; element i goes to image i, for i
    // below both lengths.
    QList<QList<QPointF>> fixedDensiPtsList() const;
    void setFixedDensiPtsList(const QList<QList<QPointF>> &list);

    // The current image; -1 without images. An index the window does not
    // have is ignored.
    int currentImageIndex() const;
    void setCurrentImageIndex(int index);

    // Switches the gamut warning of every image.
    void setShowGamutWarning(bool show);

    // The image views, in image order; the current one is shown.
    QList<kVR_Tarvel_ImageMatcher *> imageViews() const;
    kVR_Tarvel_ImageMatcher *currentImageView() const;

    // --- What the image views use ---
    QWidget *hostWidget() override;
    const kVR_Tarvel_ImageParameter &imageParameter() const override;
    // Refuses an image whose channel count or colour space differs from the
    // collection's; the first image fixes both and, by its colour space,
    // the recipe's image type and image profile.
    bool checkImageFormat(int channels, std::uint32_t colorSpace, bool hasEmbeddedProfile,
                          bool isRawFile) override;
    // The collection's format: 0 and four blanks until the first image.
    int channels() const { return m_channels; }
    std::uint32_t colorSpace() const { return m_colorSpace; }
    // The last progress percent of the current view.
    int progressPercent() const { return m_progressPercent; }
    // The last picked pixel of the current view and its image position.
    QVector<double> lastPickedPixel() const { return m_lastPickedPixel; }
    QPoint lastPickedPosition() const { return m_lastPickedPosition; }

public slots:
    // Shows the window normal when minimised, raises and activates it and
    // gives it the focus.
    void bringToFront();
    // Sets the window title and gives windowAction the same text.
    void setWindowTitle(const QString &title);

    // The receivers of the image views' signals.
    void catchImageLoaded() override;
    void catchResultChanged() override;
    void catchImagePixel(const QPoint &imagePos, int colorSpace, const QVector<double> &rawPixel,
                         const QVector<double> &rgbFactor) override;
    void catchProgress(int percent) override;

signals:
    // Emitted from the close event, before the window closes.
    void isClosing(kVR_Tarvel_CollectionWindow *window);
    // More than one file was dropped on an image view.
    void dropped(const QList<QUrl> &urls);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Emits isClosing and lets the window close.
    void closeEvent(QCloseEvent *event) override;

private:
    QAction *m_windowAction = nullptr;
    bool m_wantSync = true;
    QStringList m_images;
    QList<QList<QPointF>> m_fixedPoints;
    int m_currentImage = -1;
    QList<kVR_Tarvel_ImageMatcher *> m_views;
    QStackedLayout *m_viewStack = nullptr;
    kVR_Tarvel_ImageParameter m_imageParameter;
    int m_channels = 0;
    std::uint32_t m_colorSpace = 0x20202020u;
    bool m_showGamutWarning = false;
    int m_progressPercent = 0;
    QVector<double> m_lastPickedPixel;
    QPoint m_lastPickedPosition;
};

#endif
