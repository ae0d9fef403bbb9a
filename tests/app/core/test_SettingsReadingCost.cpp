// What reading the stored arrays costs: within a reading, every array's held
// entries are found once, so reading all N entries costs what they hold and
// grows linearly with N. The work is counted by the store itself (the keys
// its entry scans look at), not timed.
#include "SettingsFixture.h"

#include "common/LinearGrowth.h"

#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QPointF>
#include <QRect>

#include <functional>
#include <memory>

namespace {

typedef kVR_Tarvel_Settings S;
typedef kVR_Tarvel_ImageParameter R;

// A recipe with something in each of its lists.
R fullRecipe(int i)
{
    R r;
    r.setWantBitDepth(16);
    r.setUseWorkProfile(true);
    r.setSpotOpacityList({0.25, 0.5});
    r.setSpotNameList({QStringLiteral("A%1").arg(i), QStringLiteral("B")});
    r.setChannelList({true, false, true, true});
    return r;
}

// Stores n hot folders as the program writes them and opens the store anew,
// as a start of the program does.
void storeHotfolders(int n)
{
    S *s = S::instance();
    s->setHotfolderCount(n);
    for (int i = 0; i < n; ++i) {
        const QString in = QStringLiteral("/in/%1").arg(i);
        s->setHotfolder(i, fullRecipe(i), in, in + "/processed", in + "/done", in + "/error",
                        QStringLiteral("H%1").arg(i));
    }
    S::destroyInstance();
}

// Reads every stored hot folder as the start of the program does; checks
// what it reads. The store's scan work it took.
quint64 readHotfolders(int n)
{
    S *s = S::instance();
    const quint64 before = s->entryScanWork();
    {
        const S::Reading reading(s);
        EXPECT_EQ(s->hotfolderCount(), n);
        for (int i = 0; i < n; ++i) {
            const QString in = QStringLiteral("/in/%1").arg(i);
            EXPECT_EQ(s->hotfolderName(i), QStringLiteral("H%1").arg(i));
            EXPECT_EQ(s->hotfolderErrorFolderPath(i), in + "/error");
            EXPECT_EQ(s->hotfolderDoneFolderPath(i), in + "/done");
            EXPECT_EQ(s->hotfolderProcessedFolderPath(i), in + "/processed");
            EXPECT_EQ(s->hotfolderInputFolderPath(i), in);
            const R recipe = s->hotfolderImageParameter(i);
            EXPECT_TRUE(recipe == fullRecipe(i)) << i;
            for (const char *key : {"imageProfilePath", "workProfilePath", "outputProfilePath"})
                s->hotfolderStoredText(i, QLatin1String(key));
        }
    }
    return s->entryScanWork() - before;
}

// Stores `collections` collections of `images` images each.
void storeCollections(int collections, int images)
{
    S *s = S::instance();
    s->setCollectionCount(collections);
    for (int c = 0; c < collections; ++c) {
        QStringList paths;
        QList<R> recipes;
        QList<QList<QPointF>> points;
        for (int k = 0; k < images; ++k) {
            paths << QStringLiteral("/c%1/%2.tif").arg(c).arg(k);
            recipes << fullRecipe(k);
            points << QList<QPointF>({QPointF(k, 1), QPointF(2, k)});
        }
        s->setCollection(c, QRect(10, 20, 300, 200), QStringLiteral("C%1").arg(c), images - 1,
                         paths, recipes, fullRecipe(c), points, c % 2 == 0);
    }
    S::destroyInstance();
}

// Reads every stored collection as the start of the program does.
quint64 readCollections(int collections, int images)
{
    S *s = S::instance();
    const quint64 before = s->entryScanWork();
    {
        const S::Reading reading(s);
        EXPECT_EQ(s->collectionCount(), collections);
        for (int c = 0; c < collections; ++c) {
            EXPECT_EQ(s->collectionName(c), QStringLiteral("C%1").arg(c));
            EXPECT_EQ(s->collectionWindowGeometry(c), QRect(10, 20, 300, 200));
            EXPECT_EQ(s->collectionWantSyncParameter(c), c % 2 == 0);
            EXPECT_TRUE(s->collectionImageParameter(c) == fullRecipe(c));
            const QStringList paths = s->collectionImageList(c);
            EXPECT_EQ(paths.size(), images);
            EXPECT_EQ(paths.value(images - 1), QStringLiteral("/c%1/%2.tif").arg(c).arg(images - 1));
            const QList<R> recipes = s->collectionImageParameterList(c);
            EXPECT_EQ(recipes.size(), images);
            EXPECT_TRUE(recipes.value(images - 1) == fullRecipe(images - 1));
            EXPECT_EQ(s->collectionFixedDensiPtsList(c).size(), images);
            EXPECT_EQ(s->collectionCurrentImageIndex(c), images - 1);
        }
    }
    return s->entryScanWork() - before;
}

} // namespace

TEST_F(SettingsTest, ReadingStoredArraysCostsWhatTheEntriesHold)
{
    const struct
    {
        const char *what;
        std::function<quint64(int)> work;
    } cases[] = {
        {"hot folders",
         [](int n) {
             rawStore().clear();
             storeHotfolders(n);
             return readHotfolders(n);
         }},
        {"collections of two images",
         [](int n) {
             rawStore().clear();
             storeCollections(n, 2);
             return readCollections(n, 2);
         }},
        {"one collection of many images",
         [](int n) {
             rawStore().clear();
             storeCollections(1, n);
             return readCollections(1, n);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        tarvel_test::expectLinearGrowth(c.work);
    }
}

TEST_F(SettingsTest, ARemovalWithinAReadingKeepsTheOtherEntries)
{
    // Hot folders held at numbers 2, 5, 9 and 12 of a size of 12: what the
    // quit sequence does, within one reading, at the cost of one scan of the
    // array.
    for (int number : {2, 5, 9, 12}) {
        rawStore().setValue(QStringLiteral("hotfolderList/%1/name").arg(number),
                            QStringLiteral("n%1").arg(number));
        rawStore().setValue(QStringLiteral("hotfolderList/%1/inputFolderPath").arg(number),
                            QStringLiteral("/in%1").arg(number));
    }
    rawStore().setValue(QStringLiteral("hotfolderList/size"), 12);
    rawStore().sync();
    S *s = S::instance();
    const quint64 before = s->entryScanWork();
    {
        const S::Reading reading(s);
        ASSERT_EQ(s->hotfolderCount(), 4);
        s->removeHotfolder(1); // number 5
        EXPECT_EQ(s->hotfolderCount(), 3);
        EXPECT_EQ(s->hotfolderName(0), QStringLiteral("n2"));
        EXPECT_EQ(s->hotfolderName(1), QStringLiteral("n9"));
        EXPECT_EQ(s->hotfolderInputFolderPath(2), QStringLiteral("/in12"));
        for (int i = s->hotfolderCount() - 1; i >= 0; --i)
            s->removeHotfolder(i);
        EXPECT_EQ(s->hotfolderCount(), 0);
        // Written entries are seen within the reading.
        s->setHotfolderCount(2);
        s->setHotfolder(1, R(), QStringLiteral("/x"), QString(), QString(), QString(),
                        QStringLiteral("X"));
        EXPECT_EQ(s->hotfolderCount(), 1);
        EXPECT_EQ(s->hotfolderName(0), QStringLiteral("X"));
    }
    // Two scans of the array: the first looked at its 8 keys and its size,
    // the one after the written entry at what the array holds now; the
    // removals scanned nothing again.
    rawStore().beginGroup(QStringLiteral("hotfolderList"));
    const quint64 heldNow = quint64(rawStore().allKeys().size());
    rawStore().endGroup();
    EXPECT_EQ(s->entryScanWork() - before, 9u + heldNow);
    EXPECT_EQ(rawStore().value(QStringLiteral("hotfolderList/size")).toInt(), 2);
    EXPECT_FALSE(rawStore().contains(QStringLiteral("hotfolderList/12/name")));
}

TEST_F(SettingsTest, AReadingSeesTheStoreAsItWasAndItsOwnWrites)
{
    S *s = S::instance();
    s->setCollectionCount(3);
    s->setCollection(0, QRect(1, 2, 3, 4), QStringLiteral("A"), 0, {"/a.tif"}, {}, R(), {}, true);
    {
        const S::Reading reading(s);
        EXPECT_EQ(s->collectionCount(), 1);
        // A write through the store is seen at once, also in nested arrays.
        s->setCollection(2, QRect(1, 2, 3, 4), QStringLiteral("C"), 0, {"/c.tif", "/d.tif"}, {},
                         R(), {}, true);
        EXPECT_EQ(s->collectionCount(), 2);
        EXPECT_EQ(s->collectionImageList(1), QStringList({"/c.tif", "/d.tif"}));
        s->setCollection(2, QRect(1, 2, 3, 4), QStringLiteral("C"), 0, {"/e.tif"}, {}, R(), {},
                         true);
        EXPECT_EQ(s->collectionImageList(1), QStringList({"/e.tif"}));
        // A root key written meanwhile changes no array.
        s->setLastImageParent(QStringLiteral("/p"));
        EXPECT_EQ(s->collectionName(1), QStringLiteral("C"));
        // Another settings object's change is seen once the reading ends.
        rawStore().setValue(QStringLiteral("collectionList/2/name"), QStringLiteral("B"));
    }
    EXPECT_EQ(s->collectionCount(), 3);
    EXPECT_EQ(s->collectionName(1), QStringLiteral("B"));
}

TEST_F(SettingsTest, WithinAReadingHostileNumbersCostOneEntryEach)
{
    // Entries numbered at the top of the range, and names that are no
    // entry numbers: within a reading as without, the entries held are
    // read, and the scans look at the keys present, never at the numbers.
    rawStore().setValue(QStringLiteral("collectionList/size"), 2147483647);
    rawStore().setValue(QStringLiteral("collectionList/2147483647/name"), "last");
    rawStore().setValue(QStringLiteral("collectionList/2147483647/imageList/size"), 2147483647);
    rawStore().setValue(QStringLiteral("collectionList/2147483647/imageList/2147483646/path"),
                        "/z.tif");
    rawStore().setValue(QStringLiteral("collectionList/007/name"), "not an entry");
    rawStore().setValue(QStringLiteral("collectionList/5/name"), "fifth");
    rawStore().sync();
    S *s = S::instance();
    for (bool reading : {false, true}) {
        SCOPED_TRACE(reading);
        const quint64 before = s->entryScanWork();
        std::unique_ptr<S::Reading> open(reading ? new S::Reading(s) : nullptr);
        EXPECT_EQ(s->collectionCount(), 2);
        EXPECT_EQ(s->collectionName(0), QStringLiteral("fifth"));
        EXPECT_EQ(s->collectionName(1), QStringLiteral("last"));
        EXPECT_TRUE(s->collectionImageList(0).isEmpty());
        EXPECT_EQ(s->collectionImageList(1), QStringList({"/z.tif"}));
        open.reset();
        EXPECT_LT(s->entryScanWork() - before, 100u);
    }
}
