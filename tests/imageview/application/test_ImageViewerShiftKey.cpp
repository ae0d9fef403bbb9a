#include "imageview/kVR_Tarvel_ImageViewer.h"

#include "../ViewerEvents.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>

#include <gtest/gtest.h>

namespace {

void sendKey(QObject *target, QEvent::Type type, int key, Qt::KeyboardModifiers modifiers)
{
    QKeyEvent event(type, key, modifiers);
    QCoreApplication::sendEvent(target, &event);
}

// A Shift press anywhere in the program reaches the viewer through the
// application object's key signals: the pipette shows without a mouse move.
TEST(ImageViewerShiftKey, ApplicationKeyEventsSwitchThePipette)
{
    QObject elsewhere; // the key goes to another object entirely
    kVR_Tarvel_ImageViewer viewer;
    viewer.resize(200, 200);
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    viewer.setImage(image, QRect(0, 0, 100, 100));
    tarvel_test::move(&viewer, QPoint(10, 10));
    ASSERT_EQ(viewer.cursor().shape(), Qt::OpenHandCursor);

    sendKey(&elsewhere, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_TRUE(tarvel_test::isPipette(viewer.cursor()));
    sendKey(&elsewhere, QEvent::KeyRelease, Qt::Key_B, Qt::ShiftModifier);
    EXPECT_TRUE(tarvel_test::isPipette(viewer.cursor()));
    sendKey(&elsewhere, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_EQ(viewer.cursor().shape(), Qt::OpenHandCursor);
}

TEST(ImageViewerShiftKey, WithoutImageShiftKeepsTheArrow)
{
    QObject elsewhere;
    kVR_Tarvel_ImageViewer viewer;
    sendKey(&elsewhere, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    EXPECT_EQ(viewer.cursor().shape(), Qt::ArrowCursor);
}

} // namespace
