#ifndef KVR_TARVEL_COLLECTIONWINDOW_H
#define KVR_TARVEL_COLLECTIONWINDOW_H

#include <QList>
#include <QMainWindow>
#include <QPointF>
#include <QString>
#include <QStringList>

class QAction;
class QCloseEvent;

// The main window of one collection. The application object creates,
// restores, saves and closes it; the window builds its menu bar through the
// application while it is constructed.
//
// The window does not show images yet: it keeps the image paths it is given
// (one per image it holds, in order), their fixed measuring points and the
// current image index, so that a stored collection is written back unchanged.
class kVR_Tarvel_CollectionWindow : public QMainWindow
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
    // and becomes current.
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

public slots:
    // Shows the window normal when minimised, raises and activates it and
    // gives it the focus.
    void bringToFront();
    // Sets the window title and gives windowAction the same text.
    void setWindowTitle(const QString &title);

signals:
    // Emitted from the close event, before the window closes.
    void isClosing(kVR_Tarvel_CollectionWindow *window);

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
};

#endif
