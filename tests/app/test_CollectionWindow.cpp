// The collection window on its own (without the program's application
// object, so without a menu bar of the program).
#include "app/kVR_Tarvel_CollectionWindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>

#include <gtest/gtest.h>

#include <memory>

TEST(CollectionWindow, TitleNamesItsWindowAction)
{
    kVR_Tarvel_CollectionWindow w;
    EXPECT_EQ(w.objectName(), QStringLiteral("kVR_Tarvel_CollectionWindow"));
    ASSERT_NE(w.windowAction(), nullptr);
    EXPECT_TRUE(w.windowAction()->isCheckable());
    EXPECT_EQ(w.windowAction()->parent(), &w);
    w.setWindowTitle(QStringLiteral("Reds"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Reds"));
    EXPECT_EQ(w.windowAction()->text(), QStringLiteral("Reds"));
    w.setWindowTitle(QString());
    EXPECT_TRUE(w.windowAction()->text().isEmpty());
}

TEST(CollectionWindow, CloseAnnouncesItselfOnceAndCloses)
{
    auto *w = new kVR_Tarvel_CollectionWindow;
    w->setAttribute(Qt::WA_DeleteOnClose);
    QList<kVR_Tarvel_CollectionWindow *> closing;
    int destroyed = 0;
    QObject::connect(w, &kVR_Tarvel_CollectionWindow::isClosing,
                     [&closing](kVR_Tarvel_CollectionWindow *win) { closing.append(win); });
    QObject::connect(w, &QObject::destroyed, [&destroyed]() { ++destroyed; });
    w->show();
    EXPECT_TRUE(w->close());
    ASSERT_EQ(closing.size(), 1);
    EXPECT_EQ(closing.first(), w);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(destroyed, 1);
}

TEST(CollectionWindow, ImagesFixedPointsAndCurrentImage)
{
    kVR_Tarvel_CollectionWindow w;
    EXPECT_TRUE(w.imageList().isEmpty());
    EXPECT_EQ(w.currentImageIndex(), -1);
    EXPECT_TRUE(w.wantSyncParameter());

    // Empty paths are skipped; each image lands after the current one.
    w.setImageList({"/a.tif", "", "/b.tif"});
    EXPECT_EQ(w.imageList(), QStringList({"/a.tif", "/b.tif"}));
    EXPECT_EQ(w.currentImageIndex(), 1);
    w.setCurrentImageIndex(0);
    w.setImageList({"/c.tif"});
    EXPECT_EQ(w.imageList(), QStringList({"/a.tif", "/c.tif", "/b.tif"}));
    EXPECT_EQ(w.currentImageIndex(), 1);

    // Indices the window does not have are ignored.
    for (int index : {-1, 3, 100}) {
        w.setCurrentImageIndex(index);
        EXPECT_EQ(w.currentImageIndex(), 1) << index;
    }

    // Fixed points go to the images by position, for as many as both have.
    const QList<QPointF> p0 = {QPointF(1, 1)};
    const QList<QPointF> p1 = {QPointF(2, 2), QPointF(3, 3)};
    w.setFixedDensiPtsList({p0, p1, {}, {QPointF(9, 9)}});
    EXPECT_EQ(w.fixedDensiPtsList(), QList<QList<QPointF>>({p0, p1, {}}));
    w.setFixedDensiPtsList({{}});
    EXPECT_EQ(w.fixedDensiPtsList(), QList<QList<QPointF>>({{}, p1, {}}));

    w.setWantSyncParameter(false);
    EXPECT_FALSE(w.wantSyncParameter());
}
