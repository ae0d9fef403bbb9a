/*
 * Widget tests for kVR_Tarvel_ImageViewer, the label that shows a picture. The viewer's
 * placeholder text, cursors and emitted signals are driven by synthetic mouse events and by its
 * key slots. A Recorder collects the signals. Drag tests read back the pixmap the viewer holds, or
 * a grab of what it paints. They check how a drag shifts the picture within the bounds of the
 * whole scaled image, how markers are drawn over the picture, that the marker icon is read only
 * once, and which widgets repaint when the picture changes. Tests that rely on exact pixel
 * positions are skipped when the device pixel ratio is not 1.
 */
#include "imageview/kVR_Tarvel_ImageViewer.h"

#include "ViewerEvents.h"
#include "common/PaintCount.h"
#include "common/Watchdog.h"

#include <QFrame>
#include <QGridLayout>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QLabel>
#include <QMetaObject>
#include <QPixmap>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using tarvel_test::isPipette;
using tarvel_test::move;
using tarvel_test::press;
using tarvel_test::release;

namespace {

// The colour the viewer fills around a shifted picture. Pixels outside the painted picture are
// expected to have this colour.
const QRgb grey = QColor(Qt::gray).rgb();
const QRgb red = qRgb(255, 0, 0);
const QRgb blue = qRgb(0, 0, 255);

// Makes an opaque image of one colour. Format_RGB32 has no alpha, which the repaint test relies on
// for its opaque cases.
QImage filled(int w, int h, QRgb color)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// What the viewer reports, in order of arrival.
struct Recorder
{
    std::vector<QPoint> mousePos;
    std::vector<std::pair<QPoint, Qt::KeyboardModifiers>> pressed;
    std::vector<QSize> resized;
    std::vector<QPoint> tracked;

    explicit Recorder(kVR_Tarvel_ImageViewer *viewer)
    {
        QObject::connect(viewer, &kVR_Tarvel_ImageViewer::mousePos,
                         [this](QPoint p) { mousePos.push_back(p); });
        QObject::connect(viewer, &kVR_Tarvel_ImageViewer::pressedPos,
                         [this](QPoint p, Qt::KeyboardModifiers m) { pressed.push_back({p, m}); });
        QObject::connect(viewer, &kVR_Tarvel_ImageViewer::resized,
                         [this](QSize s) { resized.push_back(s); });
        QObject::connect(viewer, &kVR_Tarvel_ImageViewer::tracked,
                         [this](QPoint d) { tracked.push_back(d); });
    }
};

// Every viewer starts at 400 x 200 pixels. The offsets in the drag tests are computed against this
// size.
std::unique_ptr<kVR_Tarvel_ImageViewer> makeViewer()
{
    auto viewer = std::make_unique<kVR_Tarvel_ImageViewer>();
    viewer->resize(400, 200);
    return viewer;
}

// Returns the pixmap the viewer currently holds, as an image. During a drag this is the shifted
// composite; otherwise it is the picture itself.
QImage shownImage(const kVR_Tarvel_ImageViewer &viewer)
{
    return viewer.pixmap(Qt::ReturnByValue).toImage();
}

// Pixel-exact checks only hold when one logical pixel is one device pixel. With no primary screen,
// the tests that use this are skipped.
bool screenRatioIsOne()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen && screen->devicePixelRatio() == 1.0;
}

TEST(ImageViewer, PipetteIconIsCompiledIn)
{
    // Building a viewer is needed before the resource paths below can be read.
    kVR_Tarvel_ImageViewer viewer; // registers the resources
    const QIcon pipette(QStringLiteral(":/Cursors/CursorPipette.png"));
    ASSERT_FALSE(pipette.availableSizes().isEmpty());
    EXPECT_EQ(pipette.availableSizes().first(), QSize(40, 40));
    const QIcon marker(QStringLiteral(":/Icons/FixedDensi.png"));
    EXPECT_FALSE(marker.availableSizes().isEmpty());
}

TEST(ImageViewer, WithoutImageShowsPlaceholderAndReportsNothing)
{
    auto viewer = makeViewer();
    Recorder rec(viewer.get());
    EXPECT_EQ(viewer->text(), QStringLiteral("Choose an Image, please!"));

    // With no image loaded, presses, moves and drags, with or without Shift, must emit nothing and
    // keep the arrow cursor.
    press(viewer.get(), QPoint(10, 10), Qt::ShiftModifier);
    move(viewer.get(), QPoint(20, 10), Qt::ShiftModifier);
    move(viewer.get(), QPoint(30, 10));
    release(viewer.get(), QPoint(30, 10));

    EXPECT_TRUE(rec.pressed.empty());
    EXPECT_TRUE(rec.mousePos.empty());
    EXPECT_TRUE(rec.tracked.empty());
    EXPECT_EQ(viewer->cursor().shape(), Qt::ArrowCursor);
}

TEST(ImageViewer, ImageReplacesPlaceholderAndNullImageBringsItBack)
{
    auto viewer = makeViewer();
    viewer->setImage(filled(50, 40, red), QRect(0, 0, 50, 40));
    EXPECT_TRUE(viewer->text().isEmpty());
    EXPECT_EQ(viewer->pixmap(Qt::ReturnByValue).size(), QSize(50, 40));

    // A null image brings the placeholder text back, and the cursor goes back to the arrow.
    viewer->setImage(QImage(), QRect());
    EXPECT_EQ(viewer->text(), QStringLiteral("Choose an Image, please!"));
    move(viewer.get(), QPoint(5, 5));
    EXPECT_EQ(viewer->cursor().shape(), Qt::ArrowCursor);
}

TEST(ImageViewer, ADroppedImageLeavesAnEmptyPlaceUntilTheNextImage)
{
    auto viewer = makeViewer();
    viewer->setImage(filled(50, 40, red), QRect(0, 0, 50, 40));
    // The lower bound 2 * 50 * 40 * 4 = 16000 bytes counts the QImage and its pixmap, at 4 bytes
    // per pixel each.
    EXPECT_GE(viewer->pictureBytes(), 2 * 50 * 40 * 4) << "the image and its pixmap";

    viewer->dropImage();
    EXPECT_EQ(viewer->pictureBytes(), 0);
    // After dropImage the viewer shows neither the placeholder text nor a picture, and keeps its
    // size even after a resize. The placeholder returns only with a null image.
    EXPECT_TRUE(viewer->text().isEmpty()) << "no placeholder while the next image is made";
    EXPECT_TRUE(viewer->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(viewer->size(), QSize(400, 200));
    viewer->resize(300, 200);
    EXPECT_TRUE(viewer->text().isEmpty());

    viewer->setImage(filled(50, 40, red), QRect(0, 0, 50, 40));
    EXPECT_EQ(viewer->pixmap(Qt::ReturnByValue).size(), QSize(50, 40));
    viewer->setImage(QImage(), QRect());
    EXPECT_EQ(viewer->text(), QStringLiteral("Choose an Image, please!"));
}

// The cursor follows Shift on each move: an open hand without it, the pipette with it. A held
// button gives the closed hand. After release the cursor again depends on Shift.
TEST(ImageViewer, CursorFollowsShiftAndButton)
{
    auto viewer = makeViewer();
    viewer->setImage(filled(100, 100, red), QRect(0, 0, 100, 100));

    move(viewer.get(), QPoint(10, 10));
    EXPECT_EQ(viewer->cursor().shape(), Qt::OpenHandCursor);
    move(viewer.get(), QPoint(11, 10), Qt::ShiftModifier);
    EXPECT_TRUE(isPipette(viewer->cursor()));
    move(viewer.get(), QPoint(12, 10));
    EXPECT_EQ(viewer->cursor().shape(), Qt::OpenHandCursor);

    // While a button is held the closed hand wins over Shift.
    press(viewer.get(), QPoint(12, 10), Qt::ShiftModifier);
    // A press turns the cursor into the closed hand even though Shift is held.
    EXPECT_EQ(viewer->cursor().shape(), Qt::ClosedHandCursor);
    move(viewer.get(), QPoint(14, 10), Qt::ShiftModifier);
    EXPECT_EQ(viewer->cursor().shape(), Qt::ClosedHandCursor);
    // Releasing the button while Shift is held gives the pipette; a release without Shift gives
    // the open hand.
    release(viewer.get(), QPoint(14, 10), Qt::ShiftModifier);
    EXPECT_TRUE(isPipette(viewer->cursor()));
    release(viewer.get(), QPoint(14, 10));
    EXPECT_EQ(viewer->cursor().shape(), Qt::OpenHandCursor);
}

TEST(ImageViewer, ShiftKeySlotsSwitchCursorWithoutMove)
{
    auto viewer = makeViewer();
    viewer->setImage(filled(100, 100, red), QRect(0, 0, 100, 100));
    move(viewer.get(), QPoint(10, 10));

    // One call to a key slot and the cursor expected after it.
    struct Step
    {
        const char *slot;
        int key;
        bool pipette;
    };
    // The modifiers argument is ignored: only the key counts.
    const Step steps[] = {
        {"catchKeyPress", Qt::Key_Shift, true},
        {"catchKeyRelease", Qt::Key_A, true},
        {"catchKeyRelease", Qt::Key_Shift, false},
        {"catchKeyPress", Qt::Key_Control, false},
        {"catchKeyPress", Qt::Key_Shift, true},
    };
    // The slots are invoked by name through the meta-object system, so each one must exist as an
    // invokable slot with an (int, Qt::KeyboardModifiers) signature.
    for (const Step &step : steps) {
        ASSERT_TRUE(QMetaObject::invokeMethod(viewer.get(), step.slot, Qt::DirectConnection,
                                              Q_ARG(int, step.key),
                                              Q_ARG(Qt::KeyboardModifiers, Qt::NoModifier)));
        EXPECT_EQ(isPipette(viewer->cursor()), step.pipette) << step.slot << " " << step.key;
        // When the pipette is off, the cursor must be the open hand, because the mouse was moved
        // over the image without a button held.
        if (!step.pipette) {
            EXPECT_EQ(viewer->cursor().shape(), Qt::OpenHandCursor);
        }
    }
}

TEST(ImageViewer, PressReportsPositionAndModifiers)
{
    auto viewer = makeViewer();
    Recorder rec(viewer.get());
    viewer->setImage(filled(100, 100, red), QRect(0, 0, 100, 100));
    // The press position and every modifier held are passed on unchanged in pressedPos.
    press(viewer.get(), QPoint(7, 9), Qt::ShiftModifier | Qt::ControlModifier);
    ASSERT_EQ(rec.pressed.size(), 1u);
    EXPECT_EQ(rec.pressed[0].first, QPoint(7, 9));
    EXPECT_EQ(rec.pressed[0].second, Qt::ShiftModifier | Qt::ControlModifier);
}

TEST(ImageViewer, TrackedReportsStepsNotDistanceFromPress)
{
    auto viewer = makeViewer();
    Recorder rec(viewer.get());
    viewer->setImage(filled(100, 100, red), QRect(0, 0, 100, 100));
    move(viewer.get(), QPoint(10, 10));
    // Moves without a button held emit mousePos, but not tracked.
    EXPECT_TRUE(rec.tracked.empty()); // no button held yet
    press(viewer.get(), QPoint(10, 10));
    move(viewer.get(), QPoint(15, 10));
    move(viewer.get(), QPoint(20, 12));
    release(viewer.get(), QPoint(20, 12));
    move(viewer.get(), QPoint(30, 12));

    // Each tracked value is the step from the previous position: (10,10) to (15,10) gives (5,0),
    // then to (20,12) gives (5,2). mousePos counts all four moves, including the ones before the
    // press and after the release.
    ASSERT_EQ(rec.tracked.size(), 2u);
    EXPECT_EQ(rec.tracked[0], QPoint(5, 0));
    EXPECT_EQ(rec.tracked[1], QPoint(5, 2));
    ASSERT_EQ(rec.mousePos.size(), 4u);
    EXPECT_EQ(rec.mousePos.back(), QPoint(30, 12));
}

// Drags over a 200 x 100 crop in a 400 x 200 viewer; the crop's place in the
// whole scaled image decides how far the drag may move it.
TEST(ImageViewer, DragPaintsShiftedImageWithinWholeImage)
{
    // The painted offsets are exact pixel positions, which only hold at a device pixel ratio of 1.
    if (!screenRatioIsOne())
        GTEST_SKIP() << "the offsets below assume a device pixel ratio of 1";

    struct Case
    {
        const char *what;
        QRect fullRect;
        QPoint to; // drag from (200, 100)
        QPoint offset;
    };
    // The expected offsets keep dx between −(left + width − 200) and −left of the whole image, and
    // dy likewise between −(top + height − 100) and −top. For (−120,−50,500,200) that is x in
    // [−180, 120] and y in [−50, 50]. For (10,0,100,100) the x range is [90, −10], which is empty,
    // and a drag of −50 ends at 90 because the lower bound is applied last.
    const Case cases[] = {
        // The whole image starts 120 pixels to the left: at most 120 to the right.
        {"right, limited", QRect(-120, -50, 500, 200), QPoint(700, 100), QPoint(120, 0)},
        {"inside bounds", QRect(-120, -50, 500, 200), QPoint(230, 80), QPoint(30, -20)},
        {"left/up, limited", QRect(-120, -50, 500, 200), QPoint(-300, -400), QPoint(-180, -50)},
        // A whole image narrower than the crop: the lower bound (90) wins.
        {"lower bound wins", QRect(10, 0, 100, 100), QPoint(150, 100), QPoint(90, 0)},
    };
    for (const Case &c : cases) {
        auto viewer = makeViewer();
        viewer->setImage(filled(200, 100, red), c.fullRect);
        press(viewer.get(), QPoint(200, 100));
        move(viewer.get(), c.to);

        const QImage shown = shownImage(*viewer);
        ASSERT_EQ(shown.size(), QSize(400, 200)) << c.what;
        const QRect painted = QRect(QPoint(0, 0), QSize(200, 100)).translated(c.offset);
        // The corners and the centre of the shifted crop must be the picture's colour. Points that
        // fall outside the viewer are skipped.
        for (const QPoint p : {painted.topLeft(), painted.bottomRight(), painted.center()}) {
            if (shown.rect().contains(p)) {
                EXPECT_EQ(shown.pixel(p), red) << c.what;
            }
        }
        // Just outside the crop (left, right and below), the fill colour must show.
        for (const QPoint p : {painted.topLeft() - QPoint(1, 0), painted.topRight() + QPoint(1, 0),
                               painted.bottomLeft() + QPoint(0, 1)}) {
            if (shown.rect().contains(p)) {
                EXPECT_EQ(shown.pixel(p), grey) << c.what << " at " << p.x() << "," << p.y();
            }
        }
        // No offset in the cases moves the 200 x 100 crop as far as the viewer's bottom-right
        // pixel, so it is always fill.
        EXPECT_EQ(shown.pixel(399, 199), grey) << c.what;
    }
}

TEST(ImageViewer, NewImageDuringDragRestartsTheAnchor)
{
    if (!screenRatioIsOne())
        GTEST_SKIP() << "the offsets below assume a device pixel ratio of 1";
    auto viewer = makeViewer();
    // The whole image allows offsets from −100 to 100 on both axes here, so a drag of 20 is not
    // clamped: column 19 is fill and column 20 is red.
    const QRect full(-100, -100, 400, 300);
    viewer->setImage(filled(200, 100, red), full);
    press(viewer.get(), QPoint(50, 50));
    move(viewer.get(), QPoint(70, 50));
    EXPECT_EQ(shownImage(*viewer).pixel(19, 10), grey);
    EXPECT_EQ(shownImage(*viewer).pixel(20, 10), red);

    // The new image is shown unshifted at once ...
    viewer->setImage(filled(200, 100, blue), full);
    // A new image during a drag replaces the composite with the plain 200 x 100 picture, with no
    // offset.
    EXPECT_EQ(shownImage(*viewer).size(), QSize(200, 100));
    EXPECT_EQ(shownImage(*viewer).pixel(0, 0), blue);
    // ... and the next move starts a new anchor: no offset yet, then 5.
    move(viewer.get(), QPoint(90, 50));
    // The first move after the new image only sets a new anchor, so the picture stays at column 0.
    // The next move of 5 shifts it by exactly 5.
    EXPECT_EQ(shownImage(*viewer).pixel(0, 10), blue);
    move(viewer.get(), QPoint(95, 50));
    EXPECT_EQ(shownImage(*viewer).pixel(4, 10), grey);
    EXPECT_EQ(shownImage(*viewer).pixel(5, 10), blue);
}

// Pixels round centre that differ from colour.
int changedAround(const QImage &image, QPoint centre, QRgb colour)
{
    int changed = 0;
    for (int dy = -12; dy <= 12; ++dy)
        for (int dx = -12; dx <= 12; ++dx)
            if (image.valid(centre + QPoint(dx, dy))
                && image.pixel(centre + QPoint(dx, dy)) != colour)
                ++changed;
    return changed;
}

// The markers lie over the image as it is shown: the image keeps its pixels,
// a marker moves with a drag, and one at the image's edge is cut there.
TEST(ImageViewer, MarkersArePaintedOverTheImageAndMoveWithIt)
{
    if (!screenRatioIsOne())
        GTEST_SKIP() << "the places below assume a device pixel ratio of 1";
    auto viewer = makeViewer();
    viewer->show();
    // The 400 x 200 viewer shows the 200 x 100 image at its left, in the
    // middle of its height.
    viewer->setImage(filled(200, 100, red), QRect(-100, -100, 400, 300),
                     {QPoint(50, 50), QPoint(199, 50)});
    // grab() renders what the widget paints, markers included; the held pixmap shows the picture
    // alone.
    QImage seen = viewer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(seen.size(), QSize(400, 200));
    EXPECT_EQ(seen.pixel(0, 50), red);
    EXPECT_GT(changedAround(seen, QPoint(50, 100), red), 0);
    // The held pixmap must equal the plain picture, which shows the markers are only drawn while
    // painting.
    EXPECT_EQ(shownImage(*viewer), filled(200, 100, red)) << "the image itself is not painted on";
    // Cut at the image's right edge: beside it the background is untouched.
    const QRgb background = seen.pixel(350, 10);
    ASSERT_NE(background, red);
    // The marker at the image's right edge (199,50) is clipped: column 195 shows some marker
    // pixels over y 88–112, while column 201, outside the picture, must show the viewer's
    // background.
    int marked = 0;
    for (int y = 88; y <= 112; ++y) {
        marked += seen.pixel(195, y) != red ? 1 : 0;
        EXPECT_EQ(seen.pixel(201, y), background) << y;
    }
    EXPECT_GT(marked, 0);

    // Dragged 20 to the right: the picture starts at the viewer's corner,
    // the image 20 in, and the marker with it.
    press(viewer.get(), QPoint(150, 100));
    // The drag of 20 gives a composite that starts at the viewer's corner with the image at x 20.
    // The marker at (50,50) is therefore drawn around (70,50) in the grab, but not in the held
    // pixmap.
    move(viewer.get(), QPoint(170, 100));
    EXPECT_EQ(changedAround(shownImage(*viewer), QPoint(70, 50), red), 0)
        << "the dragged picture is the image alone";
    seen = viewer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(seen.pixel(19, 10), grey);
    EXPECT_EQ(seen.pixel(20, 10), red);
    EXPECT_GT(changedAround(seen, QPoint(70, 50), red), 0);
    // A new image is shown unshifted, with the markers given with it.
    release(viewer.get(), QPoint(170, 100));
    // This image is given with no markers, so the earlier markers are not carried over and nothing
    // is drawn around (50,100).
    viewer->setImage(filled(200, 100, blue), QRect(-100, -100, 400, 300));
    seen = viewer->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(seen.pixel(0, 50), blue);
    EXPECT_EQ(changedAround(seen, QPoint(50, 100), blue), 0);
}

// The marker is read from its file once for all viewers: each viewer's first
// paint finds it decoded, and paints the same pixels as a marker read for
// that viewer alone.
TEST(ImageViewer, TheMarkerIsReadOnceForAllViewers)
{
    if (!screenRatioIsOne())
        GTEST_SKIP() << "the places below assume a device pixel ratio of 1";
    const QVector<QPoint> markers = {QPoint(50, 50), QPoint(120, 30)};
    // What a viewer showed with a marker of its own: the image in the
    // middle of the left edge, each marker centred on its point.
    const QIcon own(QStringLiteral(":/Icons/FixedDensi.png"));
    ASSERT_FALSE(own.availableSizes().isEmpty());
    const QSize size = own.availableSizes().first();
    // Counts are compared to this starting value, because an earlier test may already have read
    // the marker.
    const int reads = kVR_Tarvel_ImageViewer::markerIconReads();
    struct Viewer
    {
        std::unique_ptr<kVR_Tarvel_ImageViewer> viewer;
        QRgb colour;
    };
    std::vector<Viewer> viewers;
    // Three viewers with three colours are made before any of them paints, so the first paint of
    // each must share one decoded marker.
    for (const QRgb colour : {red, blue, qRgb(0, 160, 0)}) {
        viewers.push_back({makeViewer(), colour});
        viewers.back().viewer->setImage(filled(200, 100, colour), QRect(-100, -100, 400, 300),
                                        markers);
    }
    for (const Viewer &v : viewers) {
        const QImage seen = v.viewer->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The reference is a plain QLabel of the same size showing the same picture, which places
        // the picture as the viewer does. Markers are then painted on it with their centres at the
        // points, clipped to the picture's rectangle (0,50,200,100).
        QLabel label;
        label.resize(v.viewer->size());
        label.setPixmap(QPixmap::fromImage(filled(200, 100, v.colour)));
        QImage expected = label.grab().toImage().convertToFormat(QImage::Format_RGB32);
        QPainter painter(&expected);
        painter.setClipRect(QRect(0, 50, 200, 100));
        for (const QPoint &centre : markers) {
            // The corner is the marker centre moved by half the icon size, rounded. For example, a
            // 20 x 20 icon at (50,50) starts at (40,90) in viewer coordinates.
            const QPoint corner = QPoint(0, 50) + centre
                                  - QPoint(qRound(size.width() * 0.5), qRound(size.height() * 0.5));
            own.paint(&painter, QRect(corner, size), Qt::AlignCenter);
        }
        painter.end();
        EXPECT_GT(changedAround(seen, QPoint(50, 100), v.colour), 0);
        EXPECT_TRUE(seen == expected);
    }
    // At most one read over all three viewers; it is zero when an earlier test already decoded the
    // marker.
    EXPECT_LE(kVR_Tarvel_ImageViewer::markerIconReads() - reads, 1);
    // Painted again, by a viewer made later too: nothing is read.
    const int afterFirst = kVR_Tarvel_ImageViewer::markerIconReads();
    viewers.push_back({makeViewer(), red});
    viewers.back().viewer->setImage(filled(200, 100, red), QRect(-100, -100, 400, 300), markers);
    // Repainting every viewer, including a fourth one made after the first reads, must not read
    // the marker file again.
    for (const Viewer &v : viewers)
        v.viewer->grab();
    EXPECT_EQ(kVR_Tarvel_ImageViewer::markerIconReads(), afterFirst);
}

// A viewer as the image view holds it: in the middle of a sunken box, its
// size fixed to its pictures'. A picture that covers the viewer with opaque
// pixels repaints the viewer alone, not the box round it, and the window
// holds what a full repaint of it paints; whatever lets the box's
// inside show through (the placeholder, an empty place, a picture with
// alpha or a smaller one) repaints the box as well.
TEST(ImageViewer, APictureThatCoversItRepaintsTheViewerAlone)
{
    using Step = std::function<void(kVR_Tarvel_ImageViewer &)>;
    const QRect whole(0, 0, 200, 100);
    const Step picture = [whole](kVR_Tarvel_ImageViewer &v) {
        v.setImage(filled(200, 100, blue), whole);
    };
    const Step dropped = [](kVR_Tarvel_ImageViewer &v) { v.dropImage(); };
    QImage halfClear(200, 100, QImage::Format_ARGB32);
    halfClear.fill(qRgba(255, 0, 0, 128));
    struct Case
    {
        const char *what;
        Step before;
        Step change;
        bool boxPainted;
    };
    const Case cases[] = {
        {"an opaque picture arrives in the empty place", dropped,
         [whole](kVR_Tarvel_ImageViewer &v) { v.setImage(filled(200, 100, red), whole); }, false},
        {"an opaque picture replaces another", picture,
         [whole](kVR_Tarvel_ImageViewer &v) { v.setImage(filled(200, 100, red), whole); }, false},
        {"the picture is dragged",
         [](kVR_Tarvel_ImageViewer &v) {
             v.setImage(filled(200, 100, red), QRect(-50, -20, 300, 140));
         },
         [](kVR_Tarvel_ImageViewer &v) {
             press(&v, QPoint(100, 50));
             move(&v, QPoint(110, 55));
         },
         false},
        {"a picture with alpha arrives", dropped,
         [whole, halfClear](kVR_Tarvel_ImageViewer &v) { v.setImage(halfClear, whole); }, true},
        {"a smaller picture arrives", dropped,
         [](kVR_Tarvel_ImageViewer &v) {
             v.setImage(filled(150, 80, red), QRect(0, 0, 150, 80));
         },
         true},
        {"a smaller picture replaces a whole one", picture,
         [](kVR_Tarvel_ImageViewer &v) {
             v.setImage(filled(150, 80, red), QRect(0, 0, 150, 80));
         },
         true},
        {"the picture goes", picture,
         [](kVR_Tarvel_ImageViewer &v) { v.setImage(QImage(), QRect()); }, true},
        {"the picture is given back", picture, dropped, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QWidget window;
        auto *box = new QFrame;
        box->setFrameShape(QFrame::Box);
        box->setFrameShadow(QFrame::Sunken);
        auto *inside = new QGridLayout(box);
        inside->setContentsMargins(0, 0, 0, 0);
        auto *viewer = new kVR_Tarvel_ImageViewer;
        viewer->setAlignment(Qt::AlignCenter);
        viewer->setFixedSize(whole.size());
        inside->addWidget(viewer, 0, 0, Qt::AlignCenter);
        auto *layout = new QGridLayout(&window);
        layout->addWidget(box);
        window.resize(320, 200);
        c.before(*viewer);
        window.show();
        // Paints are only counted after the window is exposed and has had 200 ms to settle, so the
        // paints of the first show are not counted.
        ASSERT_TRUE(tarvel_test::waitUntil(
            [&window] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        tarvel_test::runEventsFor(200);
        // These counters only see paint events sent to their widget from this point on, so they
        // count only the repaints caused by the change.
        tarvel_test::PaintCount boxPaints(box);
        tarvel_test::PaintCount viewerPaints(viewer);
        c.change(*viewer);
        tarvel_test::runEventsFor(200);
        EXPECT_GT(viewerPaints.paints, 0);
        // The frame must repaint only when the change can let the frame's inside show through the
        // viewer.
        EXPECT_EQ(boxPaints.paints > 0, c.boxPainted);
        const QImage changed = tarvel_test::storedPixels(&window);
        ASSERT_FALSE(changed.isNull());
        // The full repaint paints the box's inside under the viewer as well.
        viewer->setAttribute(Qt::WA_OpaquePaintEvent, false);
        window.repaint();
        EXPECT_EQ(changed, tarvel_test::storedPixels(&window));
        // This ends the drag begun in the "dragged" case; in the other cases it is a release with
        // no button held.
        release(viewer, QPoint(110, 55));
    }
}

TEST(ImageViewer, ResizeEmitsOnlyForANewSize)
{
    auto viewer = makeViewer();
    Recorder rec(viewer.get());
    // A resize event whose new and old sizes are equal must not emit resized.
    QResizeEvent same(QSize(400, 200), QSize(400, 200));
    QCoreApplication::sendEvent(viewer.get(), &same);
    EXPECT_TRUE(rec.resized.empty());

    viewer->resize(300, 150);
    QResizeEvent changed(QSize(300, 150), QSize(400, 200));
    // The test expects exactly one resized emission with the new size after the explicit event.
    QCoreApplication::sendEvent(viewer.get(), &changed);
    ASSERT_EQ(rec.resized.size(), 1u);
    EXPECT_EQ(rec.resized[0], QSize(300, 150));
}

} // namespace
