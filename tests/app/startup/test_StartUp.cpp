// What a start of the program builds: windows, language, spot list, default
// camera profile.
#include "StartUpFixture.h"

#include "app/kVR_Tarvel_HotfolderList.h"
#include "engine/dcpTestBuilder.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPointer>
#include <QScreen>

// With an empty store the start opens exactly one window at a fixed place and size; the German
// texts checked below hold only because the locale of the run is German.
TEST_F(StartUp, FirstStartOpensOneWindowInGerman)
{
    kVR_Tarvel_MainApplication *a = start();
    const QList<kVR_Tarvel_CollectionWindow *> windows = a->collectionWindows();
    ASSERT_EQ(windows.size(), 1);
    kVR_Tarvel_CollectionWindow *w = windows.first();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(w->geometry().topLeft(), QPoint(70, 70));
    EXPECT_EQ(w->size(), QSize(1007, 827));

    // The language comes from the system locale (German here) and is stored;
    // the product translation of the Resources folder is installed.
    EXPECT_EQ(store().value("language").toString(), QStringLiteral("de"));
    // The default QLocale carries the stored language together with its country, de_DE for de.
    EXPECT_EQ(QLocale().name(), QStringLiteral("de_DE"));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Sammlung 1"));
    // Tying the literal to defaultTitle(1) here lets the later tests rely on the helper alone for
    // untitled windows.
    EXPECT_EQ(w->windowTitle(), defaultTitle(1));
    EXPECT_EQ(w->windowAction()->text(), w->windowTitle());
    // Menu entries are looked up by their translated text, mnemonic ampersand included, so an
    // uninstalled translation makes these lookups return null.
    EXPECT_NE(menuEntry(w, QStringLiteral("&Beenden")), nullptr);
    EXPECT_NE(menuEntry(w, QStringLiteral("&Neu")), nullptr);

    // The spot list is copied into the user's spot-list folder.
    EXPECT_EQ(store().value("spotListName").toString(), QStringLiteral("Spots.CIE"));
    const QByteArray shipped = readFile(kVR_Tarvel_Application::defaultSpotListPath());
    // An empty shipped list would make the copy comparison below pass trivially, so it must hold
    // bytes.
    ASSERT_FALSE(shipped.isEmpty());
    EXPECT_EQ(readFile(spotLists() + "/Spots.CIE"), shipped);

    // No camera profile is installed: nothing is stored, the next start asks
    // again.
    EXPECT_FALSE(store().contains("defaultDCPProfilePath"));

    // A start stores no collection; only the quit sequence does.
    app.reset();
    // The default of 0 makes a missing key read as no collection stored.
    EXPECT_EQ(store().value("collectionList/size", 0).toInt(), 0);
}

// A stored language overrides the locale's and stays stored; window titles then follow it,
// "Collection 1" instead of "Sammlung 1".
TEST_F(StartUp, StoredLanguageWins)
{
    store().setValue("language", "en");
    kVR_Tarvel_MainApplication *a = start();
    EXPECT_EQ(store().value("language").toString(), QStringLiteral("en"));
    EXPECT_EQ(a->collectionWindows().first()->windowTitle(), QStringLiteral("Collection 1"));
}

// The country part is dropped (pt_BR gives pt), a bare language passes as it is, and C, empty or
// unknown names fall back to en.
TEST_F(StartUp, LanguageOfLocaleNames)
{
    const struct
    {
        const char *name;
        const char *language;
    } cases[] = {
        {"de_DE", "de"}, {"en_US", "en"}, {"fr", "fr"}, {"pt_BR", "pt"},
        {"C", "en"},     {"", "en"},      {"1x_YY", "en"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kVR_Tarvel_Application::languageOfLocaleName(QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.language))
            << c.name;
}

// Checks title, geometry, sync flag, image list, current index and points of restored windows, and
// the fallback for a geometry that fits no screen.
TEST_F(StartUp, StoredCollectionsComeBackWithTitleAndGeometry)
{
    // The screens' work areas, from a first start.
    QList<QRect> areas;
    // A throwaway start reads the real screens' work areas; reset and SetUp then prepare the start
    // that is tested.
    for (QScreen *screen : start()->screens())
        areas.append(screen->availableGeometry());
    app.reset();
    SetUp();
    ASSERT_FALSE(areas.isEmpty());
    const QRect area = areas.first();

    // One pixel beyond the right edge of the first screen's work area, and
    // fitting no other screen.
    const QRect beyond(area.right() - 399, area.top() + 10, 401, 300);
    const QRect inside(area.left() + 300, area.top() + 200, 640, 480);
    store().setValue("collectionList/size", 3);
    // storeEntry counts from 0 while the keys count from 1, so entry 0 lives under
    // collectionList/1 and entry 2 under collectionList/3, as the keys below show.
    storeEntry(0, QString(), beyond);
    storeEntry(1, QStringLiteral("Rote"), QRect());
    // The empty middle path is dropped on restore, leaving a.tif and b.tif.
    storeEntry(2, QString(), inside, {"/images/a.tif", "", "/images/b.tif"});
    store().setValue("collectionList/1/wantSyncParameter", false);
    store().setValue("collectionList/3/currentImageIndex", 0);
    // The points of each image; those of the empty path go with it.
    store().setValue("collectionList/3/fixedDensiPtsList/size", 3);
    // Three point lists match the three stored paths; the (9, 9) list belongs to the empty path
    // and goes with it, leaving {} and {(0.25, 0.75)}.
    store().setValue("collectionList/3/fixedDensiPtsList/1/fixedDensiPts/size", 0);
    store().setValue("collectionList/3/fixedDensiPtsList/2/fixedDensiPts/size", 1);
    store().setValue("collectionList/3/fixedDensiPtsList/2/fixedDensiPts/1/pt_x", 9.0);
    store().setValue("collectionList/3/fixedDensiPtsList/2/fixedDensiPts/1/pt_y", 9.0);
    store().setValue("collectionList/3/fixedDensiPtsList/3/fixedDensiPts/size", 1);
    store().setValue("collectionList/3/fixedDensiPtsList/3/fixedDensiPts/1/pt_x", 0.25);
    store().setValue("collectionList/3/fixedDensiPtsList/3/fixedDensiPts/1/pt_y", 0.75);

    const QList<kVR_Tarvel_CollectionWindow *> windows = start()->collectionWindows();
    ASSERT_EQ(windows.size(), 3);
    // With several monitors another screen may legitimately take the rectangle, so the fallback to
    // (70, 70) is checked only when none contains it.
    bool beyondFitsAnotherScreen = false;
    for (int j = 1; j < areas.size(); ++j)
        beyondFitsAnotherScreen |= areas.at(j).contains(beyond);
    if (!beyondFitsAnotherScreen)
        EXPECT_EQ(windows.at(0)->geometry().topLeft(), QPoint(70, 70));
    EXPECT_EQ(windows.at(0)->windowTitle(), defaultTitle(1));
    EXPECT_FALSE(windows.at(0)->wantSyncParameter());

    EXPECT_EQ(windows.at(1)->windowTitle(), QStringLiteral("Rote"));
    EXPECT_EQ(windows.at(1)->windowAction()->text(), QStringLiteral("Rote"));
    // An entry without geometry is placed at (90, 90), 20 pixels on from the first window's (70,
    // 70), as a second new window is in DestructorDeletesTheOpenWindows.
    EXPECT_EQ(windows.at(1)->geometry().topLeft(), QPoint(90, 90));
    // An existing entry without the flag reads false.
    EXPECT_FALSE(windows.at(1)->wantSyncParameter());
    EXPECT_EQ(windows.at(2)->windowTitle(), defaultTitle(3));
    // The stored geometry, grown only where the window's layout needs more.
    const QRect applied(inside.topLeft(), inside.size().expandedTo(windows.at(2)->minimumSize()));
    EXPECT_EQ(windows.at(2)->geometry(), applied);
    // Still so once the windows are laid out and shown.
    QCoreApplication::processEvents();
    // Processing the posted layout and show events must not move or resize the window afterwards.
    EXPECT_EQ(windows.at(2)->geometry(),
              QRect(inside.topLeft(), inside.size().expandedTo(windows.at(2)->minimumSize())));
    EXPECT_EQ(windows.at(2)->imageList(),
              QStringList({QStringLiteral("/images/a.tif"), QStringLiteral("/images/b.tif")}));
    EXPECT_EQ(windows.at(2)->currentImageIndex(), 0);
    EXPECT_EQ(windows.at(2)->fixedDensiPtsList(),
              QList<QList<QPointF>>({{}, {QPointF(0.25, 0.75)}}));
}

// The shipped spot list is copied only where no user file of that name exists, and the stored name
// falls back to Spots.CIE when its file is missing.
TEST_F(StartUp, SpotListIsProvidedWithoutOverwriting)
{
    // One start just to read the shipped list; each case below then runs on a fresh SetUp and ends
    // with a reset.
    start();
    const QByteArray shipped = readFile(kVR_Tarvel_Application::defaultSpotListPath());
    app.reset();
    ASSERT_FALSE(shipped.isEmpty());
    const QByteArray edited("edited by the user\n");
    const QByteArray mine("the user's own list\n");
    const struct
    {
        const char *storedName;  // null: none stored
        const char *spotsCie;    // content of the user's Spots.CIE; null: none
        const char *mineCie;     // content of the user's Mine.CIE; null: none
        bool folderExists;
        const char *nameAfter;
        bool spotsIsShipped;     // the user's Spots.CIE afterwards is the shipped one
    } cases[] = {
        {nullptr, nullptr, nullptr, false, "Spots.CIE", true},
        {"Spots.CIE", edited.constData(), nullptr, true, "Spots.CIE", false},
        {nullptr, edited.constData(), nullptr, true, "Spots.CIE", false},
        {"Mine.CIE", nullptr, mine.constData(), true, "Mine.CIE", false},
        {"Gone.CIE", nullptr, nullptr, true, "Spots.CIE", true},
        {"Gone.CIE", edited.constData(), nullptr, true, "Spots.CIE", false},
    };
    for (const auto &c : cases) {
        SetUp();
        if (c.folderExists)
            ASSERT_TRUE(QDir().mkpath(spotLists()));
        if (c.storedName)
            store().setValue("spotListName", QString::fromLatin1(c.storedName));
        if (c.spotsCie)
            ASSERT_TRUE(writeFile(spotLists() + "/Spots.CIE", c.spotsCie));
        if (c.mineCie)
            ASSERT_TRUE(writeFile(spotLists() + "/Mine.CIE", c.mineCie));

        start();
        // The stored name, or "(none)", labels a failing case.
        const QString label = QString::fromLatin1(c.storedName ? c.storedName : "(none)");
        EXPECT_EQ(store().value("spotListName").toString(), QString::fromLatin1(c.nameAfter))
            << qPrintable(label);
        const QByteArray spots = readFile(spotLists() + "/Spots.CIE");
        if (c.spotsIsShipped)
            EXPECT_EQ(spots, shipped) << qPrintable(label);
        else if (c.spotsCie)
            EXPECT_EQ(spots, QByteArray(c.spotsCie)) << qPrintable(label);
        else
            EXPECT_TRUE(spots.isEmpty()) << qPrintable(label);
        if (c.mineCie)
            EXPECT_EQ(readFile(spotLists() + "/Mine.CIE"), QByteArray(c.mineCie));
        app.reset();
    }
}

// Beta.dcp is written before Alpha.dcp, yet Alpha becomes the default, so the choice follows the
// name that sorts first, not the order of writing.
TEST_F(StartUp, FirstInstalledCameraProfileBecomesTheDefault)
{
    const double matrix[9] = {0.7, -0.1, -0.05, -0.3, 1.2, 0.1, -0.05, 0.2, 0.6};
    const QString folder = dataHome() + "/Adobe/CameraRaw/CameraProfiles/";
    for (const char *name : {"Beta.dcp", "Alpha.dcp"})
        ASSERT_TRUE(writeFile(folder + name,
                              DcpTestBuilder().matrix(50721, matrix).ascii(50936, name).build()));
    start();
    EXPECT_EQ(store().value("defaultDCPProfilePath").toString(),
              QDir(folder).absoluteFilePath("Alpha.dcp"));
    app.reset();

    // A stored default stays.
    store().setValue("defaultDCPProfilePath", "/somewhere/Mine.dcp");
    // A stored default is kept even though no file exists at that path.
    start();
    EXPECT_EQ(store().value("defaultDCPProfilePath").toString(),
              QStringLiteral("/somewhere/Mine.dcp"));
}

TEST_F(StartUp, DestructorDeletesTheOpenWindows)
{
    kVR_Tarvel_MainApplication *a = start();
    // The slot runs through the meta-object system, as a menu action would, and adds a second
    // window.
    QMetaObject::invokeMethod(a, "catchActionNew");
    ASSERT_EQ(a->collectionWindows().size(), 2);
    EXPECT_EQ(a->collectionWindows().at(1)->geometry().topLeft(), QPoint(90, 90));
    EXPECT_EQ(a->collectionWindows().at(1)->windowTitle(), defaultTitle(2));
    // QPointer turns null when its object is deleted, so both checks after the reset prove the
    // application's destructor deletes every open window.
    QPointer<kVR_Tarvel_CollectionWindow> first = a->collectionWindows().at(0);
    QPointer<kVR_Tarvel_CollectionWindow> second = a->collectionWindows().at(1);
    app.reset();
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(second.isNull());
}

// The quit sequence stores each image's recipe, the points and the current index, and the next
// start restores them unchanged.
TEST_F(StartUp, ARestartBringsBackTheRecipesOfTheCollectionAndItsImages)
{
    kVR_Tarvel_MainApplication *a = start();
    kVR_Tarvel_CollectionWindow *w = a->collectionWindows().first();
    // Images that do not load, so that nothing changes their recipes.
    w->setWantSyncParameter(false);
    w->setImageList({"/nowhere/a.tif", "/nowhere/b.tif", "/nowhere/c.tif"});
    QList<kVR_Tarvel_ImageParameter> recipes;
    for (int i = 0; i < 3; ++i) {
        kVR_Tarvel_ImageParameter r;
        // Types 3, 4 and 5, each with its own colour temperature, rendering intent and spot name,
        // so a mix-up between images would show.
        r.setImageType(i + 3);
        // Each type reads the image through a profile of its own.
        r.setImageProfilePath(kVR_Tarvel_Application::resourcesPath()
                              + (i == 0 ? "/AdobeRGB1998.icc" : "/ISOcoated_v2_cor.ICC"));
        r.setImageColorTemp(4000 + 500 * i);
        r.setOutputRenderIntent(i);
        r.setSpotNameList({QStringLiteral("Spot %1").arg(i)});
        recipes.append(r);
    }
    w->setImageParameterList(recipes);
    w->setFixedDensiPtsList({{QPointF(1, 2)}, {}, {QPointF(3, 4), QPointF(5, 6)}});
    w->setCurrentImageIndex(1);
    // Index 1 selects the second recipe: 4000 + 500 * 1 gives 4500, so the current recipe follows
    // the current index before the quit.
    ASSERT_EQ(w->imageParameter().imageColorTemp(), 4500.0);
    // Only this slot stores the collections; a bare reset stores none, as
    // FirstStartOpensOneWindowInGerman shows.
    QMetaObject::invokeMethod(a, "catchActionQuit");
    app.reset();

    kVR_Tarvel_CollectionWindow *back = start()->collectionWindows().first();
    EXPECT_FALSE(back->wantSyncParameter());
    EXPECT_EQ(back->imageList(),
              QStringList({"/nowhere/a.tif", "/nowhere/b.tif", "/nowhere/c.tif"}));
    EXPECT_EQ(back->currentImageIndex(), 1);
    const QList<kVR_Tarvel_ImageParameter> got = back->imageParameterList();
    ASSERT_EQ(got.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(got.at(i) == recipes.at(i)) << i;
    EXPECT_TRUE(back->imageParameter() == recipes.at(1));
    EXPECT_EQ(back->fixedDensiPtsList(),
              QList<QList<QPointF>>({{QPointF(1, 2)}, {}, {QPointF(3, 4), QPointF(5, 6)}}));
}

// A huge stored count opens only the two entries present, a negative one opens the single new
// window of a first start, and a huge image count yields only the stored path.
TEST_F(StartUp, AHandEditedCollectionCountOpensOnlyTheStoredWindows)
{
    const struct
    {
        int size;
        int windows;
    } cases[] = {{2000000000, 2}, {-3, 1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.size);
        app.reset();
        SetUp();
        store().setValue("collectionList/size", c.size);
        storeEntry(0, QStringLiteral("A"), QRect(), {"/nowhere/a.tif"});
        storeEntry(1, QStringLiteral("B"), QRect());
        // Key 1 belongs to entry 0, collection "A", whose single stored path is all that comes
        // back.
        store().setValue("collectionList/1/imageList/size", 2000000000);
        // A negative size opens the one new window of a first start.
        EXPECT_EQ(start()->collectionWindows().size(), c.windows);
        if (c.windows == 2) {
            EXPECT_EQ(app->collectionWindows().first()->imageList(),
                      QStringList({"/nowhere/a.tif"}));
        }
    }
}

// Entries numbered 2^31-1 under counts of the same value are still found and shown: one hot folder
// named "h" and one window titled "c".
TEST_F(StartUp, AStoreWithEntryNumbersAtTheTopOfTheRangeStartsWithTheEntriesItHolds)
{
    // The store of a few dozen bytes that once kept the program from ever
    // showing a window: one hot folder and one collection, each numbered
    // 2^31-1 beside a size of as much.
    store().setValue("hotfolderList/size", 2147483647);
    store().setValue("hotfolderList/2147483647/name", "h");
    store().setValue("collectionList/size", 2147483647);
    store().setValue("collectionList/2147483647/name", "c");
    store().setValue("collectionList/2147483647/imageList/size", 2147483647);
    store().setValue("collectionList/2147483647/imageList/2147483647/path", "/nowhere/a.tif");
    store().sync();

    kVR_Tarvel_MainApplication *a = start();
    ASSERT_TRUE(a->hotfolderList());
    // The hot folder items are kept in a map keyed by int; exactly one is expected.
    const QMap<int, kVR_Tarvel_HotfolderItem *> &items = a->hotfolderList()->items();
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items.first()->name(), QStringLiteral("h"));
    const QList<kVR_Tarvel_CollectionWindow *> windows = a->collectionWindows();
    ASSERT_EQ(windows.size(), 1);
    EXPECT_EQ(windows.first()->windowTitle(), QStringLiteral("c"));
}
