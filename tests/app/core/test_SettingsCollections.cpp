// The stored collections: the array collectionList of the settings store.
#include "SettingsFixture.h"

#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QFile>
#include <QPair>
#include <QPointF>
#include <QRect>

#include <functional>

namespace {

typedef kVR_Tarvel_Settings S;
typedef kVR_Tarvel_ImageParameter R;

const QString key(const char *relative)
{
    return QStringLiteral("collectionList/") + QLatin1String(relative);
}

const QString key(const QString &relative)
{
    return QStringLiteral("collectionList/") + relative;
}

} // namespace

TEST_F(SettingsTest, CollectionEntryRoundTrips)
{
    S *s = S::instance();
    // Size 2 is stored but only index 1 is written, so the array holds key component 2 and leaves
    // 1 empty; reads count held entries only, so the written entry comes back as index 0.
    s->setCollectionCount(2);
    // The second point list is empty, so the round trip must keep an empty inner list in its place
    // rather than drop it.
    const QList<QList<QPointF>> points = {{QPointF(0.25, 0.5), QPointF(1.0, -2.5)}, {}};
    // Arguments in order: index, window geometry, name, current image index, image paths,
    // per-image recipes (none here), the collection recipe, the fixed point lists and the sync
    // flag.
    s->setCollection(1, QRect(30, 40, 500, 300), QStringLiteral("Reds"), 1,
                     {QStringLiteral("/a/one.tif"), QStringLiteral("/a/two.tif")}, {}, R(), points, false);

    // Entry 1 was never written: the array holds one entry, the second.
    EXPECT_EQ(s->collectionCount(), 1);
    EXPECT_EQ(s->collectionName(0), QStringLiteral("Reds"));
    EXPECT_EQ(s->collectionWindowGeometry(0), QRect(30, 40, 500, 300));
    EXPECT_EQ(s->collectionCurrentImageIndex(0), 1);
    EXPECT_EQ(s->collectionImageList(0),
              QStringList({QStringLiteral("/a/one.tif"), QStringLiteral("/a/two.tif")}));
    EXPECT_EQ(s->collectionFixedDensiPtsList(0), points);
    EXPECT_FALSE(s->collectionWantSyncParameter(0));

    // Written under the key component index + 1, as the store's arrays are.
    EXPECT_EQ(rawStore().value(key("2/windowGeometry/w")).toInt(), 500);
    EXPECT_EQ(rawStore().value(key("2/imageList/2/path")).toString(),
              QStringLiteral("/a/two.tif"));
    EXPECT_EQ(rawStore().value(key("2/fixedDensiPtsList/1/fixedDensiPts/2/pt_y")).toDouble(),
              -2.5);
    // The stored size keeps the 2 given to setCollectionCount even though collectionCount()
    // reports 1.
    EXPECT_EQ(rawStore().value(key("size")).toInt(), 2);

    // No second held entry: the defaults of a missing one.
    EXPECT_TRUE(s->collectionName(1).isEmpty());
    // A missing entry reads a null QRect and a sync flag of true.
    EXPECT_TRUE(s->collectionWindowGeometry(1).isNull());
    EXPECT_TRUE(s->collectionWantSyncParameter(1));
}

// Collections store no name key for an empty name, while hot folders write one; a current image
// index of -1 is stored and read back unchanged.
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
    // -1 lies below the range, 0 is the first slot of an empty array and 3 lies past it; all read
    // the same defaults, and the image index default is 0, not -1.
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
    // Each case writes the geometry keys as strings, skipping null ones. The h key decides whether
    // any geometry is read: a missing or non-numeric h gives a null QRect, while a non-numeric x
    // reads 0 and missing x, y and w read 0, as in QRect(0, 0, 0, 100).
    const struct
    {
        const char *x, *y, *w, *h; // null: key absent
        // Whether a non-null QRect is expected. QRect(0, 0, 0, 100) counts as present because its
        // height is not 0.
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
        // Removing the whole group keeps one case's keys out of the next; size 1 makes index 0
        // read key component 1.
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
    // Four point entries are stored by hand: a numeric pair, a pair whose pt_y is no number, one
    // lacking pt_x and a pair given as strings. Only entries 1 and 4 are read, so a point needs
    // both coordinates convertible to numbers, and "0.5" and "-1" count as numbers.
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
    // ASSERT stops the test before at(0) if the outer list has the wrong size.
    ASSERT_EQ(got.size(), 1);
    EXPECT_EQ(got.at(0), QList<QPointF>({QPointF(1.5, 2.5), QPointF(0.5, -1.0)}));
}

TEST_F(SettingsTest, StoringFewerCollectionsLeavesNoOldEntry)
{
    S *s = S::instance();
    // Five entries are written first, so the removals below must clear all of them.
    s->setCollectionCount(5);
    for (int i = 0; i < 5; ++i)
        s->setCollection(i, QRect(i, i, 10, 10), QStringLiteral("old %1").arg(i), 0,
                         {QStringLiteral("/old.tif")}, {}, R(), {{}}, true);

    // What the quit sequence does with two windows.
    for (int i = s->collectionCount() - 1; i >= 0; --i)
        s->removeCollection(i);
    // Removing from the highest index down keeps each lower index naming the same entry.
    // Afterwards, writing two entries must leave only groups 1 and 2, with no old name or image
    // path carried over.
    s->setCollectionCount(2);
    s->setCollection(0, QRect(5, 6, 70, 80), QString(), 0, {}, {}, R(), {}, true);
    s->setCollection(1, QRect(7, 8, 90, 100), QStringLiteral("Blues"), 0, {}, {}, R(), {}, false);

    // childGroups lists the entry numbers as strings; the plain size key is not a group and does
    // not appear.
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
    // Index 3 lies past the stored size of 2 and -1 before it; neither write may create a group.
    s->setCollection(3, QRect(1, 1, 1, 1), QStringLiteral("far"), 0, {}, {}, R(), {}, true);
    s->setCollection(-1, QRect(1, 1, 1, 1), QStringLiteral("before"), 0, {}, {}, R(), {}, true);
    rawStore().beginGroup(QStringLiteral("collectionList"));
    EXPECT_TRUE(rawStore().childGroups().isEmpty());
    rawStore().endGroup();
    // The stored size stays; no entry is held, so none is read.
    EXPECT_EQ(rawStore().value(key("size")).toInt(), 2);
    // The count is 0 despite the stored size of 2, because no entry is held.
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
    // The raw file bytes are expected to hold the key and value as "name=On disk".
    EXPECT_TRUE(file.readAll().contains("name=On disk"));
}

TEST_F(SettingsTest, StoredRecipeKeysTakeOnlyWhatTheRecipeAccepts)
{
    // A default-constructed recipe, captured by reference in one case to give the expected default
    // work profile path.
    const R fresh;
    // One stored recipe per case, in entry 1 of the array; null: key absent.
    const struct Case
    {
        const char *what;
        QList<QPair<const char *, QVariant>> stored;
        std::function<bool(const R &)> holds;
    } cases[] = {
        {"illuminant intent 2 is refused",
         {{"imageIlluRenderIntent", 2}},
         [](const R &r) { return r.imageIlluRenderIntent() == 3; }},
        {"illuminant intent 1 is taken",
         {{"imageIlluRenderIntent", 1}},
         [](const R &r) { return r.imageIlluRenderIntent() == 1; }},
        {"image type 9 is refused", {{"imageType", 9}}, [](const R &r) { return r.imageType() == 0; }},
        {"image type 7 is taken", {{"imageType", "7"}}, [](const R &r) { return r.imageType() == 7; }},
        {"colour temperature 0 is refused",
         {{"imageColorTemp", 0.0}},
         [](const R &r) { return r.imageColorTemp() == 5000.0; }},
        {"colour temperature 6500.5 is taken",
         {{"imageColorTemp", "6500.5"}},
         [](const R &r) { return r.imageColorTemp() == 6500.5; }},
        {"work intent 7 is refused",
         {{"workRenderIntent", 7}},
         [](const R &r) { return r.workRenderIntent() == 1; }},
        {"output type 6 is refused", {{"outputType", 6}}, [](const R &r) { return r.outputType() == 1; }},
        {"observer 3 with its name",
         {{"imageObserver", 3}, {"imageObserverName", "mine"}},
         [](const R &r) { return r.imageObserver() == 3 && r.imageObserverName() == "mine"; }},
        {"illuminant 42 is refused",
         {{"imageIlluminant", 42}},
         [](const R &r) { return r.imageIlluminant() == 1; }},
        {"bit depth that is no number reads 0",
         {{"wantBitDepth", "x"}},
         [](const R &r) { return r.wantBitDepth() == 0; }},
        {"a work profile naming a missing file keeps the default",
         {{"workProfilePath", "/no/such/profile.icc"}},
         [&fresh](const R &r) { return r.workProfilePath() == fresh.workProfilePath(); }},
        {"no work profile key gives an empty path",
         {},
         [](const R &r) { return r.workProfilePath().isEmpty() && r.outputProfilePath().isEmpty(); }},
        {"no channel list gives no flags", {}, [](const R &r) { return r.channelList().isEmpty(); }},
        {"a channel list of 4",
         {{"channelList/size", 4}, {"channelList/1/isChannelActive", "false"},
          {"channelList/2/isChannelActive", "true"},
          {"channelList/3/isChannelActive", "yes"}, {"channelList/4/isChannelActive", "false"}},
         [](const R &r) {
             // The list is read flag by flag, and "yes" is expected to count as true.
             return r.channelList() == QVector<bool>({false, true, true, false});
         }},
        {"an opacity that is no number reads 0.5",
         {{"spotOpacityList/size", 2}, {"spotOpacityList/1/spot", "x"},
          {"spotOpacityList/2/spot", 0.25}},
         [](const R &r) { return r.spotOpacityList() == QVector<double>({0.5, 0.25}); }},
        {"spot names and the spot list",
         {{"spotNameList/size", 1}, {"spotNameList/1/spot", "Orange"}, {"spotListName", "a.txt"}},
         [](const R &r) {
             return r.spotNameList() == QStringList({"Orange"}) && r.spotListName() == "a.txt";
         }},
        {"sizes of 2,000,000,000 and -3 read as far as held",
         {{"channelList/size", 2000000000}, {"channelList/1/isChannelActive", true},
          {"spotNameList/size", -3}, {"spotNameList/1/spot", "Orange"}},
         [](const R &r) {
             // A size of 2,000,000,000 with only entry 1 held yields one flag; a size of -3 yields
             // no spot names, although entry 1 holds "Orange".
             return r.channelList() == QVector<bool>({true}) && r.spotNameList().isEmpty();
         }},
        {"flags", {{"useWorkProfile", "true"}, {"useOutputProfile", "0"}},
         [](const R &r) { return r.useWorkProfile() && !r.useOutputProfile(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        rawStore().remove(QStringLiteral("collectionList"));
        rawStore().setValue(key("size"), 1);
        // currentImageIndex keeps entry 1 held in the cases that store no recipe key. A held entry
        // lacking workProfilePath then reads an empty path, while a missing entry reads the
        // default path.
        rawStore().setValue(key("1/currentImageIndex"), 0);
        for (const auto &kv : c.stored)
            rawStore().setValue(key("1/") + QLatin1String(kv.first), kv.second);
        const R got = S::instance()->collectionImageParameter(0);
        EXPECT_TRUE(c.holds(got));
    }
}

TEST_F(SettingsTest, ARecipeRoundTripsAndAMissingEntryGivesTheDefaultRecipe)
{
    S *s = S::instance();
    const R fresh;
    // Nothing is stored, so index 0 reads a fresh default recipe: 16 channel flags, and equal to a
    // newly built one under operator==.
    const R missing = s->collectionImageParameter(0);
    EXPECT_EQ(missing.channelList().size(), 16);
    EXPECT_EQ(missing.workProfilePath(), fresh.workProfilePath());
    EXPECT_TRUE(missing == fresh);

    // Every field of the recipe gets a value, so the round trip below checks all of them through
    // operator==.
    R r;
    r.setImageType(4);
    r.setImageColorTemp(6504.25);
    r.setImageObserver(1);
    r.setImageIlluminant(17);
    r.setImageIlluRenderIntent(1);
    r.setWantBitDepth(16);
    r.setUseWorkProfile(true);
    r.setWorkRenderIntent(4);
    r.setUseOutputProfile(true);
    r.setOutputType(3);
    r.setOutputRenderIntent(0);
    r.setMonitorRenderIntent(2);
    r.setSpotListName(QStringLiteral("spots.txt"));
    r.setSpotOpacityList({0.125, 1.0});
    r.setSpotNameList({QStringLiteral("A"), QStringLiteral("B")});
    // Expected to mark channel 5 active; the raw check at the end finds that flag under the second
    // per-image recipe.
    r.setActiveChannelCount(5);
    R other;
    other.setImageType(2);
    s->setCollectionCount(1);
    // The per-image recipes pair with the two paths as other, then r; the first point list is
    // empty.
    s->setCollection(0, QRect(1, 2, 3, 4), QString(), 1, {"/a.tif", "/b.tif"}, {other, r}, r,
                     {{}, {QPointF(1, 2)}}, false);
    EXPECT_TRUE(s->collectionImageParameter(0) == r);
    const QList<R> list = s->collectionImageParameterList(0);
    ASSERT_EQ(list.size(), 2);
    EXPECT_TRUE(list.at(0) == other);
    EXPECT_TRUE(list.at(1) == r);
    // imageParameterList is a nested array numbered from 1, so r, the second recipe, sits under
    // key component 2.
    EXPECT_EQ(rawStore().value(key("1/imageParameterList/size")).toInt(), 2);
    EXPECT_EQ(rawStore().value(key("1/imageParameterList/2/channelList/5/isChannelActive")).toBool(),
              true);
}

TEST_F(SettingsTest, StoredSizesCountOnlyHeldEntries)
{
    // A hand-edited size: the entries the store holds, read at once.
    const struct
    {
        // size is the stored collectionList/size, held the number of entries written at numbers 1
        // to held, and expected the count read. A size of 1 with 2 held gives 1, and a negative
        // size gives 0.
        int size;
        int held;
        int expected;
    } cases[] = {{2000000000, 2, 2}, {-3, 2, 0}, {1, 2, 1}, {5, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        rawStore().remove(QStringLiteral("collectionList"));
        rawStore().setValue(key("size"), c.size);
        for (int i = 1; i <= c.held; ++i) {
            // Each held entry also gets hand-edited nested sizes: a huge image list size with only
            // path 1 present, and a negative point list size and a huge recipe list size with no
            // entries. These must read as one path, no point lists and no recipes.
            rawStore().setValue(key("%1/imageList/size").arg(i), 2000000000);
            rawStore().setValue(key("%1/imageList/1/path").arg(i), "/a.tif");
            rawStore().setValue(key("%1/fixedDensiPtsList/size").arg(i), -3);
            rawStore().setValue(key("%1/imageParameterList/size").arg(i), 2000000000);
        }
        S *s = S::instance();
        EXPECT_EQ(s->collectionCount(), c.expected);
        for (int i = 0; i < c.expected; ++i) {
            EXPECT_EQ(s->collectionImageList(i), QStringList({"/a.tif"}));
            EXPECT_TRUE(s->collectionFixedDensiPtsList(i).isEmpty());
            EXPECT_TRUE(s->collectionImageParameterList(i).isEmpty());
        }
    }
}

TEST_F(SettingsTest, StoredArraysYieldTheEntriesTheyHold)
{
    // Hand-edited arrays in collection entry 1: whatever the numbers and
    // sizes say, a read yields the entries present within the stored size,
    // by increasing number, and pays only for those.
    const struct Case
    {
        const char *what;
        QList<QPair<const char *, QVariant>> stored;
        // paths is the expected image list and channels the expected flags of the collection
        // recipe. In "gaps", entries 2 and 7 yield two paths with no empty places between them. In
        // the last case, only "5" is taken as an entry number.
        QStringList paths;
        QVector<bool> channels;
    } cases[] = {
        {"entry 2^31-1 with its size",
         {{"imageList/size", 2147483647}, {"imageList/2147483647/path", "/z.tif"}},
         {"/z.tif"},
         {}},
        {"entry 2,000,000,000 with its size",
         {{"channelList/size", 2000000000}, {"channelList/2000000000/isChannelActive", true},
          {"imageList/size", 10000000}, {"imageList/10000000/path", "/m.tif"}},
         {"/m.tif"},
         {true}},
        {"gaps",
         {{"imageList/size", 9}, {"imageList/2/path", "/b.tif"}, {"imageList/7/path", "/g.tif"},
          {"channelList/size", 8}, {"channelList/3/isChannelActive", true},
          {"channelList/8/isChannelActive", false}},
         {"/b.tif", "/g.tif"},
         {true, false}},
        {"a size smaller than the entries",
         {{"imageList/size", 1}, {"imageList/1/path", "/a.tif"}, {"imageList/2/path", "/b.tif"},
          {"channelList/size", 2}, {"channelList/1/isChannelActive", true},
          {"channelList/2/isChannelActive", true}, {"channelList/3/isChannelActive", true}},
         {"/a.tif"},
         {true, true}},
        {"a negative size",
         {{"imageList/size", -1}, {"imageList/1/path", "/a.tif"}, {"channelList/size", -5},
          {"channelList/1/isChannelActive", true}},
         {},
         {}},
        {"names that are no entry numbers",
         {{"imageList/size", 2147483647}, {"imageList/x/path", "/x.tif"},
          {"imageList/007/path", "/7.tif"}, {"imageList/+3/path", "/3.tif"},
          {"imageList/0/path", "/0.tif"}, {"imageList/-1/path", "/m.tif"},
          {"imageList/99999999999/path", "/big.tif"}, {"imageList/5/path", "/5.tif"}},
         {"/5.tif"},
         {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The instance is dropped before the store is rewritten and synced, so S::instance() below
        // reads only this case's keys.
        kVR_Tarvel_Settings::destroyInstance();
        rawStore().remove(QStringLiteral("collectionList"));
        rawStore().setValue(key("size"), 1);
        for (const auto &kv : c.stored)
            rawStore().setValue(key("1/") + QLatin1String(kv.first), kv.second);
        rawStore().sync();
        S *s = S::instance();
        EXPECT_EQ(s->collectionImageList(0), c.paths);
        EXPECT_EQ(s->collectionImageParameter(0).channelList(), c.channels);
    }
}

TEST_F(SettingsTest, ImagesRecipesAndFixedPointsStayPairedByEntryNumber)
{
    // Size 3 with only entry 2 held, so the count read is 1.
    rawStore().setValue(key("size"), 3);
    // Entry 2 of the array only.
    const QString e = key("2/");
    rawStore().setValue(e + "imageList/size", 4);
    rawStore().setValue(e + "imageList/2/path", "/b.tif");
    rawStore().setValue(e + "imageList/4/path", "/d.tif");
    rawStore().setValue(e + "imageParameterList/size", 4);
    rawStore().setValue(e + "imageParameterList/3/imageType", 3);
    rawStore().setValue(e + "imageParameterList/4/imageType", 4);
    rawStore().setValue(e + "fixedDensiPtsList/size", 4);
    rawStore().setValue(e + "fixedDensiPtsList/2/fixedDensiPts/size", 1);
    rawStore().setValue(e + "fixedDensiPtsList/2/fixedDensiPts/1/pt_x", 1.0);
    rawStore().setValue(e + "fixedDensiPtsList/2/fixedDensiPts/1/pt_y", 2.0);
    // The tab of entry 4 was current: the third place of the lists read.
    rawStore().setValue(e + "currentImageIndex", 3);
    rawStore().sync();

    S *s = S::instance();
    ASSERT_EQ(s->collectionCount(), 1);
    // Entry numbers 2, 3 and 4 are held by one list or another; each gets
    // one place, empty where its list lacks it, up to the list's last.
    EXPECT_EQ(s->collectionImageList(0), QStringList({"/b.tif", "", "/d.tif"}));
    // Place 1 (entry 2) has no stored recipe and reads the default type; places 2 and 3 carry
    // types 3 and 4.
    const QList<R> recipes = s->collectionImageParameterList(0);
    ASSERT_EQ(recipes.size(), 3);
    EXPECT_EQ(recipes.at(0).imageType(), R().imageType());
    EXPECT_EQ(recipes.at(1).imageType(), 3);
    EXPECT_EQ(recipes.at(2).imageType(), 4);
    EXPECT_EQ(s->collectionFixedDensiPtsList(0), QList<QList<QPointF>>({{QPointF(1.0, 2.0)}}));
    // The stored 0-based index 3 names entry number 4; with entries 2, 3 and 4 giving places 0 to
    // 2, it reads as 2.
    EXPECT_EQ(s->collectionCurrentImageIndex(0), 2);
}

TEST_F(SettingsTest, AHostileCollectionListIsReadByItsHeldEntries)
{
    // Size at the int maximum with entries 5 and 2147483647 held: the count is 2, and indexes
    // follow increasing entry number.
    rawStore().setValue(key("size"), 2147483647);
    rawStore().setValue(key("2147483647/name"), "last");
    rawStore().setValue(key("5/name"), "fifth");
    rawStore().sync();
    S *s = S::instance();
    EXPECT_EQ(s->collectionCount(), 2);
    EXPECT_EQ(s->collectionName(0), QStringLiteral("fifth"));
    EXPECT_EQ(s->collectionName(1), QStringLiteral("last"));

    // What the quit sequence does: every held entry goes, whatever its
    // number.
    for (int i = s->collectionCount() - 1; i >= 0; --i)
        s->removeCollection(i);
    EXPECT_EQ(s->collectionCount(), 0);
    rawStore().beginGroup(QStringLiteral("collectionList"));
    // No group remains, not even the one numbered 2147483647.
    EXPECT_TRUE(rawStore().childGroups().isEmpty());
    rawStore().endGroup();
}
