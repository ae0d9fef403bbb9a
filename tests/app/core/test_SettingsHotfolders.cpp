// The stored hot folders: the array hotfolderList of the settings store.
#include "SettingsFixture.h"

#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QTemporaryDir>

namespace {

typedef kVR_Tarvel_Settings S;
typedef kVR_Tarvel_ImageParameter R;

// Prefixes a relative key with the hotfolderList group, e.g. "2/name" gives
// "hotfolderList/2/name".
QString key(const QString &relative)
{
    return QStringLiteral("hotfolderList/") + relative;
}

} // namespace

TEST_F(SettingsTest, HotfolderEntryRoundTripsWithItsRecipe)
{
    S *s = S::instance();
    // Size 2 but only index 1 is written, so the entry at key component 2 reads back as index 0.
    s->setHotfolderCount(2);
    R recipe;
    recipe.setWantBitDepth(16);
    recipe.setUseOutputProfile(true);
    recipe.setOutputRenderIntent(0);
    // Three flags rather than the 16 of a fresh recipe, so the list must round trip at its own
    // length.
    recipe.setChannelList({true, false, true});
    // Arguments in order: index, recipe, input, processed, done and error folders, then the name.
    s->setHotfolder(1, recipe, QStringLiteral("/in"), QStringLiteral("/in/processed"),
                    QStringLiteral("/in/done"), QString(), QStringLiteral("Scans"));

    // Entry 1 was never written: the array holds one entry, the second.
    EXPECT_EQ(s->hotfolderCount(), 1);
    EXPECT_EQ(s->hotfolderName(0), QStringLiteral("Scans"));
    EXPECT_EQ(s->hotfolderInputFolderPath(0), QStringLiteral("/in"));
    EXPECT_EQ(s->hotfolderProcessedFolderPath(0), QStringLiteral("/in/processed"));
    EXPECT_EQ(s->hotfolderDoneFolderPath(0), QStringLiteral("/in/done"));
    EXPECT_TRUE(s->hotfolderErrorFolderPath(0).isEmpty());
    const R read = s->hotfolderImageParameter(0);
    EXPECT_EQ(read.wantBitDepth(), 16);
    EXPECT_TRUE(read.useOutputProfile());
    EXPECT_EQ(read.outputRenderIntent(), 0);
    EXPECT_EQ(read.channelList(), QVector<bool>({true, false, true}));
    // Under the key component index + 1; an empty error folder is written.
    EXPECT_EQ(rawStore().value(key(QStringLiteral("2/inputFolderPath"))).toString(),
              QStringLiteral("/in"));
    // Unlike an empty collection name, the empty error folder path is still written as a key.
    EXPECT_TRUE(rawStore().contains(key(QStringLiteral("2/errorFolderPath"))));
}

TEST_F(SettingsTest, HotfolderWithoutNameStoresAnEmptyNameKey)
{
    S *s = S::instance();
    s->setHotfolderCount(1);
    s->setHotfolder(0, R(), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"),
                    QStringLiteral("/d"), QString());
    s->sync();
    // An empty name is stored as a key, in contrast to collections, and reads back empty.
    EXPECT_TRUE(rawStore().contains(key(QStringLiteral("1/name"))));
    EXPECT_TRUE(s->hotfolderName(0).isEmpty());
}

TEST_F(SettingsTest, HotfolderIndexOutsideTheStoredSizeReadsDefaultsAndWritesNothing)
{
    S *s = S::instance();
    s->setHotfolderCount(1);
    // Index 3 lies past the stored size of 1, so nothing is written.
    s->setHotfolder(3, R(), QStringLiteral("/x"), QString(), QString(), QString(), QString());
    EXPECT_FALSE(rawStore().contains(key(QStringLiteral("4/inputFolderPath"))));
    struct Case
    {
        int index;
    } cases[] = {{-1}, {1}, {7}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_TRUE(s->hotfolderInputFolderPath(c.index).isEmpty());
        EXPECT_TRUE(s->hotfolderName(c.index).isEmpty());
        // A new default recipe: 16 channel flags and the default paths.
        EXPECT_EQ(s->hotfolderImageParameter(c.index).channelList().size(), 16);
        EXPECT_EQ(s->hotfolderImageParameter(c.index).workProfilePath(), R().workProfilePath());
    }
}

TEST_F(SettingsTest, HotfolderStoredSizeCountsOnlyHeldEntries)
{
    struct Case
    {
        const char *size;
        int entries;
        int expected;
    } cases[] = {{"5", 2, 2}, {"-3", 1, 0}, {"2", 2, 2}, {"1000000000", 0, 0}, {"x", 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        // The instance is dropped and the whole store cleared, so each case reads only its own
        // keys.
        kVR_Tarvel_Settings::destroyInstance();
        rawStore().clear();
        rawStore().setValue(key(QStringLiteral("size")), QString::fromLatin1(c.size));
        for (int i = 1; i <= c.entries; ++i)
            rawStore().setValue(key(QString::number(i) + QStringLiteral("/name")),
                                QStringLiteral("n%1").arg(i));
        rawStore().sync();
        EXPECT_EQ(S::instance()->hotfolderCount(), c.expected);
    }
}

TEST_F(SettingsTest, RemovingAHotfolderKeepsTheSizeAndDropsTheEntry)
{
    S *s = S::instance();
    s->setHotfolderCount(2);
    s->setHotfolder(0, R(), QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"),
                    QString(), QStringLiteral("A"));
    s->setHotfolder(1, R(), QStringLiteral("/e"), QStringLiteral("/f"), QStringLiteral("/g"),
                    QString(), QStringLiteral("E"));
    // Entry 1's keys go but the size stays 2, so the remaining entry, numbered 2, becomes index 0.
    s->removeHotfolder(0);
    // The stored size stays; the array holds the second entry only.
    EXPECT_EQ(rawStore().value(key(QStringLiteral("size"))).toInt(), 2);
    EXPECT_FALSE(rawStore().contains(key(QStringLiteral("1/inputFolderPath"))));
    EXPECT_EQ(s->hotfolderCount(), 1);
    EXPECT_EQ(s->hotfolderName(0), QStringLiteral("E"));
    EXPECT_EQ(s->hotfolderInputFolderPath(0), QStringLiteral("/e"));
}

TEST_F(SettingsTest, StoredProfilePathIsReadAsStoredWhileTheRecipeKeepsItsDefault)
{
    S *s = S::instance();
    s->setHotfolderCount(1);
    R recipe;
    recipe.setUseWorkProfile(true);
    s->setHotfolder(0, recipe, QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c"),
                    QString(), QString());
    const QString gone = QStringLiteral("/nowhere/gone.icc");
    // The stored path is overwritten by hand with one naming no existing file. The raw text reads
    // back as stored, while the recipe's work profile path is expected to differ from it.
    rawStore().setValue(key(QStringLiteral("1/workProfilePath")), gone);
    rawStore().sync();
    // The instance is rebuilt so both reads below come from the synced store.
    kVR_Tarvel_Settings::destroyInstance();
    EXPECT_EQ(S::instance()->hotfolderStoredText(0, QStringLiteral("workProfilePath")), gone);
    EXPECT_NE(S::instance()->hotfolderImageParameter(0).workProfilePath(), gone);
}
