/*
 * Tests the settings singleton against its backing store: defaults on an empty store, conversion
 * of stored texts to numbers, colours and flags, setter round trips, persistence across
 * destroyInstance, the store's file location and concurrent creation and use. rawStore() from the
 * fixture reads and writes the store directly, beside the getters and setters. The getter and
 * setter member pointers are declared on kVR_Tarvel_Xml and applied to the settings instance.
 */
#include "SettingsFixture.h"

#include "app/core/kVR_Tarvel_AccessLimiter.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <thread>
#include <vector>

namespace {

typedef kVR_Tarvel_Settings S;

// On an empty store, text keys are empty, numbers are zero and the colour is 0xFFFF0000.
// showGamutWarning is false and the other three flags are true.
TEST_F(SettingsTest, EmptyStoreGivesEveryDefault)
{
    S *s = S::instance();
    EXPECT_TRUE(s->appPathKVRInput().isEmpty());
    EXPECT_TRUE(s->defaultCMYKProfilePath().isEmpty());
    EXPECT_TRUE(s->defaultDCPProfilePath().isEmpty());
    EXPECT_TRUE(s->defaultImgCMYKProfilePath().isEmpty());
    EXPECT_TRUE(s->defaultImgMultiChProfilePath().isEmpty());
    EXPECT_TRUE(s->defaultImgRGBProfilePath().isEmpty());
    EXPECT_TRUE(s->defaultLabProfilePath().isEmpty());
    EXPECT_EQ(s->defaultObserver(), 0);
    EXPECT_TRUE(s->defaultRGBProfilePath().isEmpty());
    EXPECT_EQ(s->gamutWarningColor(), 0xFFFF0000u);
    EXPECT_TRUE(s->language().isEmpty());
    EXPECT_TRUE(s->lastExportParent().isEmpty());
    EXPECT_TRUE(s->lastHotFolderParent().isEmpty());
    EXPECT_TRUE(s->lastImageParent().isEmpty());
    EXPECT_EQ(s->pickerRadius(), 0);
    EXPECT_FALSE(s->showGamutWarning());
    EXPECT_TRUE(s->spectralProfilePath().isEmpty());
    EXPECT_TRUE(s->spotListName().isEmpty());
    EXPECT_TRUE(s->useKVRProfilesOnly());
    EXPECT_TRUE(s->viewHotfolders());
    EXPECT_TRUE(s->viewProfiles());
}

// Integer keys accept only whole-number text, so "five", "" and "1.5" give 0. An unreadable colour
// gives the default. A signed store value maps onto the same 32 bits: -16711936 + 4294967296 =
// 4278255360 = 0xFF00FF00.
TEST_F(SettingsTest, StoredTextsConvertOrFallBack)
{
    struct Case
    {
        const char *key;
        QVariant stored;
        qint64 expected;
    };
    const Case cases[] = {
        {"pickerRadius", QStringLiteral("5"), 5},
        {"pickerRadius", QStringLiteral("five"), 0},
        {"pickerRadius", QStringLiteral(""), 0},
        {"defaultObserver", QStringLiteral("1"), 1},
        {"defaultObserver", QStringLiteral("1.5"), 0},
        {"gamutWarningColor", QStringLiteral("red"), 0xFFFF0000},
        {"gamutWarningColor", QStringLiteral("4278255360"), 0xFF00FF00},
        // A store that keeps the colour as a signed 32-bit number.
        {"gamutWarningColor", int(-16711936), 0xFF00FF00},
        {"gamutWarningColor", QStringLiteral("-16711936"), 0xFF00FF00},
    };
    for (const Case &c : cases) {
        rawStore().setValue(QString::fromLatin1(c.key), c.stored);
        // The instance may already exist from an earlier case, so the getters are expected to see
        // a value written straight to the store.
        S *s = S::instance();
        const qint64 got = QLatin1String(c.key) == QLatin1String("pickerRadius")
                               ? s->pickerRadius()
                           : QLatin1String(c.key) == QLatin1String("defaultObserver")
                               ? s->defaultObserver()
                               : qint64(s->gamutWarningColor());
        EXPECT_EQ(got, c.expected) << c.key << " = " << qPrintable(c.stored.toString());
    }
}

// As in the Qt variant string-to-bool rule, only "0", "false" in any case and the empty text read
// false; any other text, even "no", reads true.
TEST_F(SettingsTest, FlagsReadTextsLikeTheSettingsLibrary)
{
    const struct
    {
        const char *stored;
        bool expected;
    } cases[] = {
        {"0", false}, {"false", false}, {"FaLsE", false}, {"", false},
        {"1", true},  {"yes", true},    {"no", true},     {"true", true},
    };
    for (const auto &c : cases) {
        rawStore().setValue(QStringLiteral("showGamutWarning"), QString::fromLatin1(c.stored));
        rawStore().setValue(QStringLiteral("viewProfiles"), QString::fromLatin1(c.stored));
        EXPECT_EQ(S::instance()->showGamutWarning(), c.expected) << c.stored;
        EXPECT_EQ(S::instance()->viewProfiles(), c.expected) << c.stored;
    }
}

TEST_F(SettingsTest, EveryTextKeyRoundTrips)
{
    typedef QString (kVR_Tarvel_Xml::*Getter)() const;
    typedef void (kVR_Tarvel_Xml::*Setter)(const QString &);
    const struct
    {
        Getter get;
        Setter set;
        const char *name;
    } keys[] = {
        {&kVR_Tarvel_Xml::appPathKVRInput, &kVR_Tarvel_Xml::setAppPathKVRInput, "appPathKVRInput"},
        {&kVR_Tarvel_Xml::defaultDCPProfilePath, &kVR_Tarvel_Xml::setDefaultDCPProfilePath,
         "defaultDCPProfilePath"},
        {&kVR_Tarvel_Xml::defaultImgCMYKProfilePath,
         &kVR_Tarvel_Xml::setDefaultImgCMYKProfilePath, "defaultImgCMYKProfilePath"},
        {&kVR_Tarvel_Xml::defaultImgMultiChProfilePath,
         &kVR_Tarvel_Xml::setDefaultImgMultiChProfilePath, "defaultImgMultiChProfilePath"},
        {&kVR_Tarvel_Xml::defaultImgRGBProfilePath, &kVR_Tarvel_Xml::setDefaultImgRGBProfilePath,
         "defaultImgRGBProfilePath"},
        {&kVR_Tarvel_Xml::language, &kVR_Tarvel_Xml::setLanguage, "language"},
        {&kVR_Tarvel_Xml::lastExportParent, &kVR_Tarvel_Xml::setLastExportParent,
         "lastExportParent"},
        {&kVR_Tarvel_Xml::lastHotFolderParent, &kVR_Tarvel_Xml::setLastHotFolderParent,
         "lastHotFolderParent"},
        {&kVR_Tarvel_Xml::lastImageParent, &kVR_Tarvel_Xml::setLastImageParent,
         "lastImageParent"},
        {&kVR_Tarvel_Xml::spotListName, &kVR_Tarvel_Xml::setSpotListName, "spotListName"},
    };
    // The value mixes non-ASCII letters, ampersand, quotes, semicolon, equals and brackets, which
    // a text store format could mangle. The key name is appended so that a getter reading the
    // wrong key fails.
    const QString value = QStringLiteral("/x/\u00e9t\u00e9 & \"quotes\" ; = [1]");
    for (const auto &k : keys) {
        (S::instance()->*k.set)(value + QLatin1String(k.name));
        EXPECT_EQ((S::instance()->*k.get)(), value + QLatin1String(k.name)) << k.name;
        // Stored at the root under the key's own name.
        EXPECT_EQ(rawStore().value(QLatin1String(k.name)).toString(),
                  value + QLatin1String(k.name));
    }
    // A new singleton reads what the old one wrote.
    S::destroyInstance();
    for (const auto &k : keys)
        EXPECT_EQ((S::instance()->*k.get)(), value + QLatin1String(k.name)) << k.name;
}

TEST_F(SettingsTest, NumbersAndFlagsRoundTrip)
{
    S *s = S::instance();
    // The numbers include a negative value and the int maximum; the colours include values with
    // the top bit set that do not fit a signed int.
    for (int v : {0, 7, -3, 2147483647}) {
        s->setPickerRadius(v);
        s->setDefaultObserver(v);
        EXPECT_EQ(s->pickerRadius(), v);
        EXPECT_EQ(s->defaultObserver(), v);
    }
    for (uint c : {0u, 0x80000000u, 0xFF00FF00u, 0xFFFFFFFFu, 0x12345678u}) {
        s->setGamutWarningColor(c);
        EXPECT_EQ(s->gamutWarningColor(), c);
    }
    typedef bool (kVR_Tarvel_Xml::*Getter)() const;
    typedef void (kVR_Tarvel_Xml::*Setter)(bool);
    const std::pair<Getter, Setter> flags[] = {
        {&kVR_Tarvel_Xml::showGamutWarning, &kVR_Tarvel_Xml::setShowGamutWarning},
        {&kVR_Tarvel_Xml::useKVRProfilesOnly, &kVR_Tarvel_Xml::setUseKVRProfilesOnly},
        {&kVR_Tarvel_Xml::viewHotfolders, &kVR_Tarvel_Xml::setViewHotfolders},
        {&kVR_Tarvel_Xml::viewProfiles, &kVR_Tarvel_Xml::setViewProfiles},
    };
    for (const auto &f : flags) {
        // False, true, false checks both transitions and leaves every flag false, including
        // viewHotfolders, whose default is true.
        for (bool v : {false, true, false}) {
            (s->*f.second)(v);
            EXPECT_EQ((s->*f.first)(), v);
        }
    }
    S::destroyInstance();
    s = S::instance();
    // These are the last values set above; viewHotfolders reading false proves it was stored,
    // since its default is true.
    EXPECT_EQ(s->pickerRadius(), 2147483647);
    EXPECT_EQ(s->gamutWarningColor(), 0x12345678u);
    EXPECT_FALSE(s->viewHotfolders());
}

// These four keys have no setter here, so they are seeded through the raw store.
TEST_F(SettingsTest, KeysWithoutSetterAreReadFromTheStore)
{
    rawStore().setValue(QStringLiteral("defaultCMYKProfilePath"), QStringLiteral("/p/cmyk.icc"));
    rawStore().setValue(QStringLiteral("defaultLabProfilePath"), QStringLiteral("/p/lab.icc"));
    rawStore().setValue(QStringLiteral("defaultRGBProfilePath"), QStringLiteral("/p/rgb.icc"));
    rawStore().setValue(QStringLiteral("spectralProfilePath"), QStringLiteral("/p/spec.icc"));
    S *s = S::instance();
    EXPECT_EQ(s->defaultCMYKProfilePath(), QStringLiteral("/p/cmyk.icc"));
    EXPECT_EQ(s->defaultLabProfilePath(), QStringLiteral("/p/lab.icc"));
    EXPECT_EQ(s->defaultRGBProfilePath(), QStringLiteral("/p/rgb.icc"));
    EXPECT_EQ(s->spectralProfilePath(), QStringLiteral("/p/spec.icc"));
}

TEST_F(SettingsTest, OneInstanceUntilDestroyed)
{
    S *first = S::instance();
    EXPECT_EQ(S::instance(), first);
    ASSERT_NE(first->accessLimiter(), nullptr);
    EXPECT_EQ(first->accessLimiter()->limit(), 1);
    first->setLanguage(QStringLiteral("de"));
    S::destroyInstance();
    S *second = S::instance();
    EXPECT_EQ(second->language(), QStringLiteral("de"));
    // The recreated instance starts with a limiter count of zero and keeps the language written
    // through the old one.
    EXPECT_EQ(second->accessLimiter()->count(), 0);
}

TEST_F(SettingsTest, StoreIsTheUsersNativeStoreOfTheApplication)
{
    S::instance()->setLanguage(QStringLiteral("fr"));
    // Destroying the instance writes the pending change, which lets the file be checked under the
    // generic config location.
    S::destroyInstance(); // writes pending changes
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    EXPECT_TRUE(QFileInfo::exists(config + QStringLiteral("/Corvane/tarvel.conf")));
}

TEST_F(SettingsTest, ManyThreadsCreateOneInstanceAndAccessItTogether)
{
    // Destroying first makes the threads race to create the instance.
    kVR_Tarvel_Settings::destroyInstance();
    const int threadCount = 8;
    std::vector<S *> seen(threadCount, nullptr);
    std::atomic<int> wrongReads{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&, t] {
            // Each thread writes only its own element, so the vector needs no locking.
            seen[std::size_t(t)] = S::instance();
            const QString mine = QStringLiteral("/folder/%1").arg(t);
            for (int i = 0; i < 300; ++i) {
                S *s = S::instance();
                s->setPickerRadius(i % 10);
                const int r = s->pickerRadius();
                // Values 0 to 9 are the only ones any thread writes, so anything else is a torn or
                // foreign read.
                if (r < 0 || r > 9)
                    ++wrongReads;
                s->setLastImageParent(mine);
                if (!s->lastImageParent().startsWith(QStringLiteral("/folder/")))
                    ++wrongReads;
                // No thread sets the colour or viewProfiles, so both must keep their defaults
                // throughout.
                if (s->gamutWarningColor() != 0xFFFF0000u || !s->viewProfiles())
                    ++wrongReads;
            }
        });
    }
    for (std::thread &t : threads)
        t.join();
    for (S *s : seen)
        EXPECT_EQ(s, seen.front());
    EXPECT_EQ(wrongReads.load(), 0);
    // Pending write-backs of the main thread run without harm.
    QCoreApplication::processEvents();
    // Whichever thread wrote last, the stored folder must still carry the shared prefix.
    EXPECT_TRUE(S::instance()->lastImageParent().startsWith(QStringLiteral("/folder/")));
}

} // namespace
