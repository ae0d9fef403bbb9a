/*
 * Checks the folder and file paths kVR_Tarvel_Application builds from the standard locations under
 * the isolated home, from the Resources folder beside the executable, and from values planted in
 * the settings store. Each test starts from SettingsTest's empty store and re-caches the app-local
 * data path. That path is read once by cacheAppLocalDataPath, and later renames change it only
 * after another re-cache. No function is expected to create a folder; paths are compared only as
 * strings.
 */
#include "SettingsFixture.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "common/IsolatedHome.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

typedef kVR_Tarvel_Application App;

// Colour-space signatures passed to builtInProfileName and defaultProfilePath. Gray is the one
// with no built-in profile here.
constexpr std::uint32_t sigCmyk = 0x434D594Bu;
constexpr std::uint32_t sigLab = 0x4C616220u;
constexpr std::uint32_t sigRgb = 0x52474220u;
constexpr std::uint32_t sigGray = 0x47524159u;

class ApplicationFoldersTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Refreshes the cached path, so that a rename left behind by an earlier test does not
        // carry over.
        App::cacheAppLocalDataPath();
        dataHome = tarvel_test::isolatedHomePath() + QStringLiteral("/data");
    }

    void TearDown() override
    {
        // The name is restored before re-caching; otherwise the cache would keep the renamed
        // folder for the next test.
        QCoreApplication::setApplicationName(QStringLiteral("tarvel"));
        App::cacheAppLocalDataPath();
        SettingsTest::TearDown();
    }

    QString dataHome;
};

TEST_F(ApplicationFoldersTest, Names)
{
    EXPECT_EQ(App::vendorName(), QStringLiteral("Corvane"));
    EXPECT_EQ(App::productName(), QStringLiteral("tarvel"));
}

TEST_F(ApplicationFoldersTest, LocalDataFoldersLieUnderTheAppLocalDataFolder)
{
    // The app-local folder is the data home plus the organisation and application names.
    const QString local = dataHome + QStringLiteral("/Corvane/tarvel");
    EXPECT_EQ(App::appLocalDataPath(), local);
    const struct
    {
        QString path;
        const char *tail;
    } cases[] = {
        {App::collectionsPath(), "/collections"},
        {App::curvesPath(), "/curves"},
        {App::cgatsFilesPath(), "/CGATS files"},
        {App::imagesPath(), "/images"},
        {App::rawConvCachePath(), "/rawConvCache"},
        {App::spotListsPath(), "/spotLists"},
        {App::spotListPath(QStringLiteral("Spots.CIE")), "/spotLists/Spots.CIE"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(c.path, local + QLatin1String(c.tail));
        EXPECT_FALSE(QFileInfo::exists(c.path)) << "no function creates a folder";
    }
    // An empty file name gives an empty path, not the spotLists folder itself.
    EXPECT_TRUE(App::spotListPath(QString()).isEmpty());
}

TEST_F(ApplicationFoldersTest, AppLocalDataFolderStaysWhenTheApplicationIsRenamed)
{
    const QString before = App::appLocalDataPath();
    QCoreApplication::setApplicationName(QStringLiteral("Renamed Product"));
    EXPECT_EQ(App::appLocalDataPath(), before);
    EXPECT_EQ(App::collectionsPath(), before + QStringLiteral("/collections"));
    // Only an explicit re-cache picks up the new application name.
    App::cacheAppLocalDataPath();
    EXPECT_EQ(App::appLocalDataPath(), dataHome + QStringLiteral("/Corvane/Renamed Product"));
}

TEST_F(ApplicationFoldersTest, SharedAndUserFolders)
{
    // The public documents path is the data home itself; the vendor folder and its illuminants
    // folder lie below it.
    EXPECT_EQ(App::publicDocumentsPath(), dataHome);
    EXPECT_EQ(App::vendorDocumentsPath(), dataHome + QStringLiteral("/Corvane"));
    EXPECT_EQ(App::illuminantsPath(), dataHome + QStringLiteral("/Corvane/illuminants"));
    // The illuminant folder keeps the maker's name whatever the application
    // is called.
    QCoreApplication::setOrganizationName(QStringLiteral("Other"));
    EXPECT_EQ(App::illuminantsPath(), dataHome + QStringLiteral("/Corvane/illuminants"));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));

    EXPECT_EQ(App::homePath(), tarvel_test::isolatedHomePath());
    EXPECT_EQ(App::desktopPath(),
              QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0));
    EXPECT_EQ(App::picturesPath(),
              QStandardPaths::standardLocations(QStandardPaths::PicturesLocation).value(0));
    EXPECT_EQ(App::tempPath(), QDir::tempPath());
    // Without a trailing slash, appending "/name" yields exactly one separator.
    EXPECT_FALSE(App::tempPath().endsWith(QLatin1Char('/')));
}

TEST_F(ApplicationFoldersTest, ResourcesLieBesideTheProgram)
{
    const QString resources = QCoreApplication::applicationDirPath() + QStringLiteral("/Resources");
    EXPECT_EQ(App::resourcesPath(), resources);
    EXPECT_EQ(App::defaultSpotListName(), QStringLiteral("Spots.CIE"));
    EXPECT_EQ(App::defaultSpotListPath(), resources + QStringLiteral("/Spots.CIE"));
    EXPECT_EQ(App::spectralProfileName(), QStringLiteral("RDS.icc"));
    EXPECT_EQ(App::spectralProfilePath(), resources + QStringLiteral("/RDS.icc"));
    // A stored spectralProfilePath replaces the file beside the program, and the stored path is
    // returned as it is.
    rawStore().setValue(QStringLiteral("spectralProfilePath"), QStringLiteral("/mine/spec.icc"));
    EXPECT_EQ(App::spectralProfilePath(), QStringLiteral("/mine/spec.icc"));
}

TEST_F(ApplicationFoldersTest, DefaultProfiles)
{
    const QString resources = App::resourcesPath() + QLatin1Char('/');
    EXPECT_EQ(App::builtInProfileName(sigCmyk), QStringLiteral("ISOcoated_v2_cor.ICC"));
    EXPECT_EQ(App::builtInProfileName(sigLab), QStringLiteral("Generic_Lab_Profile.icc"));
    EXPECT_EQ(App::builtInProfileName(sigRgb), QStringLiteral("AdobeRGB1998.icc"));
    EXPECT_TRUE(App::builtInProfileName(sigGray).isEmpty());

    // The planted choices are a CMYK file and an RGB file that does not exist. Lab gets no stored
    // value, so it falls back to its built-in file.
    rawStore().setValue(QStringLiteral("defaultCMYKProfilePath"), QStringLiteral("/u/cmyk.icc"));
    rawStore().setValue(QStringLiteral("defaultRGBProfilePath"), QStringLiteral("/u/gone.icc"));
    // With builtInOnly, the stored path is ignored and the resources file is returned. A space
    // with no built-in name gives an empty string either way.
    const struct
    {
        std::uint32_t space;
        bool builtInOnly;
        QString expected;
    } cases[] = {
        {sigRgb, false, QStringLiteral("/u/gone.icc")}, // returned although missing
        {sigRgb, true, resources + QStringLiteral("AdobeRGB1998.icc")},
        {sigCmyk, false, QStringLiteral("/u/cmyk.icc")},
        {sigCmyk, true, resources + QStringLiteral("ISOcoated_v2_cor.ICC")},
        {sigLab, false, resources + QStringLiteral("Generic_Lab_Profile.icc")},
        {sigGray, false, QString()},
        {sigGray, true, QString()},
    };
    for (const auto &c : cases)
        EXPECT_EQ(App::defaultProfilePath(c.space, c.builtInOnly), c.expected);

    // With the stored RGB path removed, even the lookup without builtInOnly falls back to the
    // resources file.
    rawStore().remove(QStringLiteral("defaultRGBProfilePath"));
    EXPECT_EQ(App::defaultProfilePath(sigRgb, false), resources + QStringLiteral("AdobeRGB1998.icc"));
}

} // namespace
