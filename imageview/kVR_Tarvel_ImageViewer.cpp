/*
 * Shows a QImage in a label, or a placeholder text or nothing when there is none, and paints the
 * fixed points' markers over it. setImage and dropImage store the state and call refresh, which
 * shows the unshifted picture, resets the drag shift and decides again whether the widget paints
 * opaquely. A press starts a drag. Each later move draws the image onto a grey pixmap at the drag
 * offset, limited by scaledImageFullRect, and paintEvent puts the markers at that same shift. The
 * cursor depends on whether there is an image, whether a drag runs and whether Shift is held;
 * Shift also arrives through the application's key signals.
 */
#include "kVR_Tarvel_ImageViewer.h"

#include "kVR_Tarvel_ImageViewResources.h"

#include "app/core/kVR_Tarvel_Application.h"

#include <QApplication>
#include <QCursor>
#include <QDesktopWidget>
#include <QGuiApplication>
#include <QIcon>
#include <QList>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPointF>
#include <QResizeEvent>
#include <QScreen>
#include <QStyle>
#include <QVariant>

#include <algorithm>

namespace {

// Counts, across the process, how often the marker file was decoded; markerIconReads returns it.
int markerReads = 0;

// The fixed points' marker, read from its file once for all viewers of the
// application and kept with the application object: every viewer paints
// the same decoded picture.
QIcon sharedMarkerIcon()
{
    // The decoded icon is stored on the application object under this property name, so a new
    // application object starts without it and reads the file again.
    static const char *const name = "tarvel-fixed-point-marker";
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return QIcon();
    // An invalid variant means no viewer of this application has stored the icon yet.
    QVariant held = app->property(name);
    if (!held.isValid()) {
        const QIcon icon(QStringLiteral(":/Icons/FixedDensi.png"));
        ++markerReads;
        held = QVariant::fromValue(icon);
        app->setProperty(name, held);
    }
    return held.value<QIcon>();
}

} // namespace

kVR_Tarvel_ImageViewer::kVR_Tarvel_ImageViewer(QWidget *parent, Qt::WindowFlags flags)
    : QLabel(parent, flags),
      isTracking(false),
      resetAnchor(false)
{
    // Done before this viewer opens any icon or cursor file.
    kVR_Tarvel_registerImageViewResources();
    // With tracking on, moves arrive without a pressed button too, so mousePos is emitted and the
    // cursor updated on plain hovering.
    setAttribute(Qt::WA_MouseTracking);

    // The cast gives null when the running application is of another class; Shift then changes the
    // cursor only at the next mouse event.
    if (auto *app = qobject_cast<kVR_Tarvel_Application *>(QCoreApplication::instance())) {
        connect(app, &kVR_Tarvel_Application::keyPress, this,
                &kVR_Tarvel_ImageViewer::catchKeyPress);
        connect(app, &kVR_Tarvel_Application::keyRelease, this,
                &kVR_Tarvel_ImageViewer::catchKeyRelease);
    }
    refresh();
}

kVR_Tarvel_ImageViewer::~kVR_Tarvel_ImageViewer() = default;

void kVR_Tarvel_ImageViewer::setImage(QImage image, QRect scaledImageFullRect,
                                      QVector<QPoint> markers)
{
    this->image = image;
    this->scaledImageFullRect = scaledImageFullRect;
    this->markers = markers;
    // Cleared so that a later null image shows the placeholder again instead of nothing.
    awaitsImage = false;
    refresh();
}

void kVR_Tarvel_ImageViewer::dropImage()
{
    image = QImage();
    scaledImageFullRect = QRect();
    markers.clear();
    awaitsImage = true;
    // Stops a running drag, so moves do nothing to the dropped picture until a new press.
    isTracking = false;
    refresh();
}

int kVR_Tarvel_ImageViewer::markerIconReads()
{
    return markerReads;
}

qint64 kVR_Tarvel_ImageViewer::pictureBytes() const
{
    // The stored image and the label's pixmap are both held and counted apart. The pixmap is
    // estimated as width × height × whole bytes per pixel: 800 × 600 at depth 32 gives 1,920,000
    // bytes.
    qint64 bytes = image.sizeInBytes();
    const QPixmap shown = pixmap(Qt::ReturnByValue);
    if (!shown.isNull())
        bytes += qint64(shown.width()) * shown.height() * ((shown.depth() + 7) / 8);
    return bytes;
}

void kVR_Tarvel_ImageViewer::refresh()
{
    // No image after dropImage clears the label; no image otherwise shows the translated
    // placeholder; an image is shown unshifted.
    if (image.isNull() && awaitsImage)
        clear();
    else if (image.isNull())
        setText(tr("Choose an Image, please!", "Placeholder for image in viewer"));
    else
        setPixmap(QPixmap::fromImage(image));
    // The unshifted pixmap puts the image at the label's aligned place, so the marker shift
    // returns to zero. A running drag takes a new anchor at its next move, so the picture does not
    // jump by the old drag distance.
    imageShift = QPoint();
    if (isTracking)
        resetAnchor = true;
    coverOrShowThrough();
}

void kVR_Tarvel_ImageViewer::coverOrShowThrough()
{
    // A picture that covers the whole viewer with opaque pixels hides what
    // lies under it: the frame round the viewer and the tab's pane need not
    // be painted again when only the picture changes. Anything else (the
    // placeholder, an empty place, a picture with alpha or one that leaves
    // a strip free) shows them through.
    const QPixmap shown = pixmap(Qt::ReturnByValue);
    // Sizes are compared in logical pixels: a 1600 × 1200 pixmap at ratio 2 matches an 800 × 600
    // viewer. Any margin or frame makes contentsRect differ from rect.
    const bool covers = !shown.isNull() && !shown.hasAlphaChannel() && contentsRect() == rect()
                        && QSizeF(shown.size()) / shown.devicePixelRatio() == QSizeF(size());
    if (testAttribute(Qt::WA_OpaquePaintEvent) != covers)
        setAttribute(Qt::WA_OpaquePaintEvent, covers);
}

void kVR_Tarvel_ImageViewer::paintEvent(QPaintEvent *event)
{
    // The label draws its pixmap or text first; the markers go on top.
    QLabel::paintEvent(event);
    if (markers.isEmpty() || image.isNull())
        return;
    // Fetched on the first paint that has markers, then kept by this viewer.
    if (markerIcon.isNull())
        markerIcon = sharedMarkerIcon();
    const QList<QSize> sizes = markerIcon.availableSizes(QIcon::Normal, QIcon::Off);
    // The first listed size is the size the marker is drawn at; an icon with no sizes gives an
    // empty size and no markers are drawn.
    const QSize marker = sizes.isEmpty() ? QSize() : sizes.first();
    const QPixmap shown = pixmap(Qt::ReturnByValue);
    if (marker.isEmpty() || shown.isNull())
        return;
    // The label places its picture by its alignment; the image lies in it
    // shifted by the drag, and its markers are cut at its edges.
    const QSize shownSize = (QSizeF(shown.size()) / shown.devicePixelRatio()).toSize();
    // Repeats how QLabel places its pixmap: the pixmap's logical size aligned in the contents
    // rectangle by the label's alignment, mirrored for right-to-left layouts.
    const QPoint picture =
        QStyle::alignedRect(layoutDirection(),
                            QStyle::visualAlignment(layoutDirection(), alignment()), shownSize,
                            contentsRect())
            .topLeft();
    const QPoint origin = picture + imageShift;
    const QSize imageSize = (QSizeF(image.size()) / image.devicePixelRatio()).toSize();
    QPainter painter(this);
    // Clipping to the image's logical rectangle cuts markers at the image's edges, not at the grey
    // around it.
    painter.setClipRect(QRect(origin, imageSize));
    for (const QPoint &centre : qAsConst(markers)) {
        // Each marker is centred on its point: with a 16 × 16 icon, a marker at (100, 50) and an
        // origin of (10, 0) is drawn from (102, 42).
        const QRect target(origin + centre - QPoint(qRound(marker.width() * 0.5),
                                                    qRound(marker.height() * 0.5)),
                           marker);
        markerIcon.paint(&painter, target, Qt::AlignCenter, QIcon::Normal, QIcon::Off);
    }
}

void kVR_Tarvel_ImageViewer::setPipetteCursor()
{
    const QIcon icon(QStringLiteral(":/Cursors/CursorPipette.png"));
    const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
    // An icon without a usable size leaves the cursor as it was.
    if (sizes.isEmpty() || sizes.first().isEmpty())
        return;
    const QSize size = sizes.first();
    const QPixmap pixmap = icon.pixmap(size, QIcon::Normal, QIcon::Off);
    // The hot spot is scaled from the 40 × 40 design to the icon's real size: (4, 37) at 40 × 40,
    // (7, 73) at 80 × 80.
    setCursor(QCursor(pixmap, qRound(size.width() * 3.5 / 40.0),
                      qRound(size.height() * 36.5 / 40.0)));
}

void kVR_Tarvel_ImageViewer::chooseCursor(Qt::KeyboardModifiers modifiers)
{
    // No image comes first, then a running drag, then Shift: a drag keeps the closed hand even
    // while Shift is held.
    if (image.isNull())
        setCursor(Qt::ArrowCursor);
    else if (isTracking)
        setCursor(Qt::ClosedHandCursor);
    else if (modifiers & Qt::ShiftModifier)
        setPipetteCursor();
    else
        setCursor(Qt::OpenHandCursor);
}

void kVR_Tarvel_ImageViewer::catchKeyPress(int key, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers);
    // Only Shift counts; the modifiers handed in are ignored, so other held modifiers play no
    // part.
    if (key == Qt::Key_Shift)
        chooseCursor(Qt::ShiftModifier);
}

void kVR_Tarvel_ImageViewer::catchKeyRelease(int key, Qt::KeyboardModifiers modifiers)
{
    Q_UNUSED(modifiers);
    if (key == Qt::Key_Shift)
        chooseCursor(Qt::NoModifier);
}

void kVR_Tarvel_ImageViewer::mousePressEvent(QMouseEvent *event)
{
    // Presses over the placeholder neither start a drag nor are reported.
    if (!image.isNull()) {
        emit pressedPos(event->pos(), event->modifiers());
        isTracking = true;
        // A fresh press sets its own anchor, so an anchor reset asked for by refresh is dropped.
        resetAnchor = false;
        anchorPos = event->pos();
        lastPos = event->pos();
    }
    chooseCursor(event->modifiers());
}

qreal kVR_Tarvel_ImageViewer::screenPixelRatio() const
{
    // QDesktopWidget gives -1 when the viewer lies on no screen, which is then taken as the first
    // screen; a number outside the screen list gives ratio 1.
    int number = 0;
    if (const QDesktopWidget *desktop = QApplication::desktop())
        number = desktop->screenNumber(this);
    if (number < 0)
        number = 0;
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (number >= screens.size() || !screens.at(number))
        return 1.0;
    const qreal ratio = screens.at(number)->devicePixelRatio();
    // A screen that reports no usable ratio is taken at 1.
    return ratio > 0.0 ? ratio : 1.0;
}

void kVR_Tarvel_ImageViewer::mouseMoveEvent(QMouseEvent *event)
{
    if (!image.isNull()) {
        emit mousePos(event->pos());
        if (isTracking) {
            // tracked carries the step since the last event: moves to (10, 10) and then (13, 8)
            // give (3, -2). The drawn offset uses the whole drag from the anchor instead.
            emit tracked(event->pos() - lastPos);
            lastPos = event->pos();
            if (resetAnchor) {
                resetAnchor = false;
                anchorPos = event->pos();
            }
            const QPoint drag = event->pos() - anchorPos;
            const qreal ratio = screenPixelRatio();
            // Bounds in screen pixels, divided by the ratio. With the image at (0,0,800,600), the
            // full rect at (-200,-100,1200,800) and ratio 1, upper is (200, 100) and lower is
            // (-200, -100). A drag of (300, -50) then becomes (200, -50).
            const QPoint upper =
                (QPointF(image.rect().topLeft() - scaledImageFullRect.topLeft()) / ratio)
                    .toPoint();
            const QPoint lower =
                (QPointF(image.rect().bottomRight() - scaledImageFullRect.bottomRight())
                 / ratio)
                    .toPoint();
            // The minimum first: a lower bound above the upper one wins.
            const QPoint offset(std::max(std::min(drag.x(), upper.x()), lower.x()),
                                std::max(std::min(drag.y(), upper.y()), lower.y()));

            // A pixmap of the viewer's size, grey where the moved image leaves room. A viewer of
            // zero size gives a null pixmap, and nothing is drawn.
            QPixmap shifted(size());
            if (!shifted.isNull()) {
                shifted.fill(Qt::gray);
                QPainter painter(&shifted);
                painter.drawImage(QPointF(offset), image);
                painter.end();
                setPixmap(shifted);
                // Kept with the pixmap, so that paintEvent puts the markers where the image now
                // lies.
                imageShift = offset;
                // Checked again because the grey pixmap now spans the whole viewer.
                coverOrShowThrough();
            }
        }
    }
    // Updated on every move, so Shift changes reach the cursor even without the application's key
    // signals.
    chooseCursor(event->modifiers());
    QLabel::mouseMoveEvent(event);
}

void kVR_Tarvel_ImageViewer::mouseReleaseEvent(QMouseEvent *event)
{
    // Ends the drag but leaves the shifted picture in place until the next refresh.
    if (!image.isNull())
        isTracking = false;
    chooseCursor(event->modifiers());
}

void kVR_Tarvel_ImageViewer::resizeEvent(QResizeEvent *event)
{
    // A real change shows the image unshifted again, dropping a dragged view back to its aligned
    // place, and is reported.
    if (event->size() != event->oldSize()) {
        refresh();
        emit resized(event->size());
    }
}
