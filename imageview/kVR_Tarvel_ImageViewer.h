#ifndef KVR_TARVEL_IMAGEVIEWER_H
#define KVR_TARVEL_IMAGEVIEWER_H

#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QVector>

class QMouseEvent;
class QPaintEvent;
class QResizeEvent;

// The label in the middle of an image view: shows the composed display image,
// reports mouse positions, presses and drags, and chooses the cursor (arrow
// without image, open hand over an image, closed hand while dragging, the
// pipette while Shift is held). While a button is held it paints the image
// itself, shifted by the drag and kept inside the whole scaled image, on grey.
// The fixed points' markers are painted over the image as it is shown (and
// move with it while it is dragged), so that the image itself is shown as
// it came, without a copy.
class kVR_Tarvel_ImageViewer : public QLabel
{
    Q_OBJECT

public:
    // Connects to the application object's key signals when the running
    // application is the program's own, so that pressing and releasing Shift
    // switches the cursor without a mouse move.
    explicit kVR_Tarvel_ImageViewer(QWidget *parent = nullptr,
                                    Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_ImageViewer() override;

    // The bytes of the picture the viewer holds (its image and its pixmap).
    qint64 pictureBytes() const;

    // How many times the fixed points' marker was read from its file: once
    // per application object, however many viewers paint it.
    static int markerIconReads();

signals:
    // Every move over an image, in viewer coordinates.
    void mousePos(QPoint pos);
    // A press of any button over an image.
    void pressedPos(QPoint pos, Qt::KeyboardModifiers modifiers);
    // The viewer's size changed.
    void resized(QSize newSize);
    // A move while a button is held over an image: the move since the last
    // press or move.
    void tracked(QPoint pixelDiff);

public slots:
    // The shown part of the scaled image and the whole scaled image in the
    // coordinates of that part; markers are the centres of the fixed points'
    // markers in the image's own units (logical pixels).
    void setImage(QImage image, QRect scaledImageFullRect,
                  QVector<QPoint> markers = QVector<QPoint>());
    // Gives the picture back but keeps its place: the viewer shows nothing,
    // not the placeholder, until the next setImage.
    void dropImage();

private slots:
    void catchKeyPress(int key, Qt::KeyboardModifiers modifiers);
    void catchKeyRelease(int key, Qt::KeyboardModifiers modifiers);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();
    // Marks the viewer opaque while its picture covers all of it.
    void coverOrShowThrough();
    void chooseCursor(Qt::KeyboardModifiers modifiers);
    void setPipetteCursor();
    qreal screenPixelRatio() const;

    QImage image;
    QRect scaledImageFullRect;
    QVector<QPoint> markers;
    QIcon markerIcon;
    // Where the image is drawn, from the shown picture's place: the drag's
    // shift while the image is dragged.
    QPoint imageShift;
    bool isTracking;
    bool awaitsImage = false;
    bool resetAnchor;
    QPoint anchorPos;
    QPoint lastPos;
};

#endif
