// The stored collections: the array collectionList of the settings store.
#include "SettingsFixture.h"

#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QFile>
#include <QPointF>
#include <QRect>

namespace {

typedef kVR_Tarvel_Settings S;
typedef kVR_Tarvel_ImageParameter R;

const QString key(const char *relative)
{
    return QStringLiteral("collectionList/") + QLatin1String(relative);
}

} // namespace

TEST_F(SettingsTest, CollectionEntryRoundTrips)
{
    S *s = S::instance();
    s->setCollectionCount(2);
    const QList<QList<QPointF>> points = {{QPointF(0.25, 0.5), QPointF(1.0, -2.5)}, {}};
    s->setCollection(1, QRect(30, 40, 500, 300), QStringLiteral("Reds"), 1,
                     {QStringLiteral("/a/one.tif"), QStringLiteral("/a/two.tif")}, {}, R(), points, false);

    EXPECT_EQ(s->collectionCount(), 2);
    EXPECT_EQ(s->collectionName(1), QStringLiteral("Reds"));
    EXPECT_EQ(s->collectionWindowGeometry(1), QRect(30, 40, 500, 300));
    EXPECT_EQ(s->collectionCurrentImageIndex(1), 1);
    EXPECT_EQ(s->collectionImageList(1),
              QStringList({QStringLiteral("/a/one.tif"), QStringLiteral("/a/two.tif")}));
    EXPECT_EQ(s->collectionFixedDensiPtsList(1), points);
    EXPECT_FALSE(s->collectionWantSyncParameter(1));

    // Written under the key component index + 1, as the store's arrays are.
    EXPECT_EQ(rawStore().value(key("2/windowGeometry/w")).toInt(), 500);
    EXPECT_EQ(rawStore().value(key("2/imageList/2/path")).toString(),
              QStringLiteral("/a/two.tif"));
    EXPECT_EQ(rawStore().value(key("2/fixedDensiPtsList/1/fixedDensiPts/2/pt_y")).toDouble(),
              -2.5);

    // Entry 0 was never written: an entry without keys.
    EXPECT_TRUE(s->collectionName(0).isEmpty());
    EXPECT_TRUE(s->collectionWindowGeometry(0).isNull());
    EXPECT_FALSE(s->collectionWantSyncParameter(0));
}

TEST_F(SettingsTest, CollectionWithoutNameStoresNoNameKey)
{
    S *s = S::instance();
    s->setCollectionCount(1);
    s->setCollection(0, QRect(1, 2, 3, 4), QString(), -1, {}, {}, R(), {}, true);
    EXPECT_FALSE(rawStore().contains(key("1/name")));
    EXPECT_TRUE(rawStore().contains(key("1/currentImageIndex")));
    EXPECT_EQ(s->collectionCurrentImageIndex(0), -1);
    EXPECT_TRUE(s->collectionWantSyncParameter(0));
}

TEST_F(SettingsTest, MissingCollectionEntriesGiveTheirDefaults)
{
    S *s = S::instance();
    EXPECT_EQ(s->collectionCount(), 0);
    for (int index : {-1, 0, 3}) {
        EXPECT_TRUE(s->collectionName(index).isEmpty()) << index;
        EXPECT_TRUE(s->collectionWindowGeometry(index).isNull()) << index;
        EXPECT_EQ(s->collectionCurrentImageIndex(index), 0) << index;
        EXPECT_TRUE(s->collectionImageList(index).isEmpty()) << index;
        EXPECT_TRUE(s->collectionFixedDensiPtsList(index).isEmpty()) << index;
        EXPECT_TRUE(s->collectionWantSyncParameter(index)) << index;
    }
}

TEST_F(SettingsTest, WindowGeometryCountsAsStoredByItsHeight)
{
    const struct
    {
        const char *x, *y, *w, *h; // null: key absent
        bool present;
        QRect expected;
    } cases[] = {
        {"10", "20", "300", "200", true, QRect(10, 20, 300, 200)},
        {"a", "20", "300", "100", true, QRect(0, 20, 300, 100)},
        {"10", "20", "300", nullptr, false, QRect()},
        {nullptr, nullptr, nullptr, "100", true, QRect(0, 0, 0, 100)},
        {"10", "20", "300", "tall", false, QRect()},
    };
    for (const auto &c : cases) {
        rawStore().remove(QStringLiteral("collectionList"));
        rawStore().setValue(key("size"), 1);
        const char *values[] = {c.x, c.y, c.w, c.h};
        const char *names[] = {"1/windowGeometry/x", "1/windowGeometry/y",
                               "1/windowGeometry/w", "1/windowGeometry/h"};
        for (int i = 0; i < 4; ++i) {
            if (values[i])
                rawStore().setValue(key(names[i]), QString::fromLatin1(values[i]));
        }
        const QRect got = S::instance()->collectionWindowGeometry(0);
        EXPECT_EQ(got.isNull(), !c.present) << c.h;
        if (c.present)
            EXPECT_EQ(got, c.expected) << c.x << " " << c.h;
    }
}

TEST_F(SettingsTest, FixedPointsNeedBothCoordinates)
{
    rawStore().setValue(key("size"), 1);
    rawStore().setValue(key("1/fixedDensiPtsList/size"), 1);
    const QString pts = key("1/fixedDensiPtsList/1/fixedDensiPts/");
    rawStore().setValue(pts + QStringLiteral("size"), 4);
    rawStore().setValue(pts + QStringLiteral("1/pt_x"), 1.5);
    rawStore().setValue(pts + QStringLiteral("1/pt_y"), 2.5);
    rawStore().setValue(pts + QStringLiteral("2/pt_x"), 3.0);
    rawStore().setValue(pts + QStringLiteral("2/pt_y"), QStringLiteral("x"));
    rawStore().setValue(pts + QStringLiteral("3/pt_y"), 4.0); // no pt_x
    rawStore().setValue(pts + QStringLiteral("4/pt_x"), QStringLiteral("0.5"));
    rawStore().setValue(pts + QStringLiteral("4/pt_y"), QStringLiteral("-1"));

    const QList<QList<QPointF>> got = S::instance()->collectionFixedDensiPtsList(0);
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.at(0), QList<QPointF>({QPointF(1.5, 2.5), QPointF(0.5, -1.0)}));
}

TEST_F(SettingsTest, StoringFewerCollectionsLeavesNoOldEntry)
{
    S *s = S::instance();
    s->setCollectionCount(5);
    for (int i = 0; i < 5; ++i)
        s->setCollection(i, QRect(i, i, 10, 10), QStringLiteral("old %1").arg(i), 0,
                         {QStringLiteral("/old.tif")}, {}, R(), {{}}, true);

    // What the quit sequence does with two windows.
    for (int i = s->collectionCount() - 1; i >= 0; --i)
        s->removeCollection(i);
    s->setCollectionCount(2);
    s->setCollection(0, QRect(5, 6, 70, 80), QString(), 0, {}, {}, R(), {}, true);
    s->setCollection(1, QRect(7, 8, 90, 100), QStringLiteral("Blues"), 0, {}, {}, R(), {}, false);

    rawStore().beginGroup(QStringLiteral("collectionList"));
    EXPECT_EQ(rawStore().childGroups(), QStringList({QStringLiteral("1"), QStringLiteral("2")}));
    rawStore().endGroup();
    EXPECT_EQ(s->collectionCount(), 2);
    EXPECT_TRUE(s->collectionName(0).isEmpty());
    EXPECT_TRUE(s->collectionImageList(0).isEmpty());
    EXPECT_EQ(s->collectionName(1), QStringLiteral("Blues"));
}

TEST_F(SettingsTest, CollectionBeyondTheStoredSizeIsNotWritten)
{
    S *s = S::instance();
    s->setCollectionCount(2);
    s->setCollection(3, QRect(1, 1, 1, 1), QStringLiteral("far"), 0, {}, {}, R(), {}, true);
    s->setCollection(-1, QRect(1, 1, 1, 1), QStringLiteral("before"), 0, {}, {}, R(), {}, true);
    rawStore().beginGroup(QStringLiteral("collectionList"));
    EXPECT_TRUE(rawStore().childGroups().isEmpty());
    rawStore().endGroup();
    // The stored size stays; no entry is held, so none is read.
    EXPECT_EQ(rawStore().value(key("size")).toInt(), 2);
    EXPECT_EQ(s->collectionCount(), 0);
}

TEST_F(SettingsTest, SyncWritesTheStoreToItsFile)
{
    S *s = S::instance();
    s->setCollectionCount(1);
    s->setCollection(0, QRect(1, 2, 3, 4), QStringLiteral("On disk"), 0, {}, {}, R(), {}, true);
    s->sync();
    // The file itself, not the settings library's shared cache of it.
    QFile file(rawStore().fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("name=On disk"));
}
