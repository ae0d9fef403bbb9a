#include "FrameworkTestSupport.h"

#include "framework/kVRFrameworkCore.h"

#include <QTranslator>

#include <map>

#include <sys/stat.h>

namespace {

using fwtest::ApplicationStateGuard;
using fwtest::MessageCapture;
using fwtest::ProgramFolder;

QString systemLanguage()
{
    return QLocale::system().name().left(2);
}

// The application is named after the product description.
TEST(FrameworkCore, NamesTheApplication)
{
    ApplicationStateGuard guard;
    ProgramFolder folder;
    ASSERT_TRUE(folder.write("Resources/style.xml",
                             fwtest::styleXml("<product>prod</product><vendor>Ven</vendor>"
                                              "<prefdomain>example</prefdomain>")));
    MessageCapture log;
    kVRFrameworkCore core(folder.path());
    EXPECT_EQ(core.product(), "prod");
    EXPECT_EQ(core.vendor(), "Ven");
    EXPECT_EQ(core.applicationFolder(), QDir(folder.path()).absolutePath());
    EXPECT_EQ(core.resourcesFolder(), folder.resources());
    EXPECT_EQ(QCoreApplication::applicationName(), "prod");
    EXPECT_EQ(QCoreApplication::organizationName(), "Ven");
    EXPECT_EQ(QCoreApplication::organizationDomain(), "Ven.example");
    EXPECT_TRUE(log.contains(QStringLiteral("prod uses Qt version %1").arg(qVersion())));
    EXPECT_TRUE(log.contains("Setting language to " + core.language()));
    EXPECT_TRUE(core.libraryVersion().isEmpty());
}

// Without a product description: no product, the maker's name, and a domain
// with its trailing point; both failures are logged with the second path.
TEST(FrameworkCore, WithoutProductDescription)
{
    ApplicationStateGuard guard;
    ProgramFolder folder;
    QCoreApplication::setApplicationName("named before");
    MessageCapture log;
    kVRFrameworkCore core(folder.path());
    EXPECT_EQ(core.product(), "");
    EXPECT_EQ(core.vendor(), "Corvane");
    // The name is set empty, for which Qt reports the executable's name.
    EXPECT_NE(QCoreApplication::applicationName(), "named before");
    EXPECT_EQ(QCoreApplication::organizationName(), "Corvane");
    EXPECT_EQ(QCoreApplication::organizationDomain(), "Corvane.");
    EXPECT_TRUE(log.contains("failed to open " + folder.path() + "/style.xml"));
    EXPECT_TRUE(log.contains("failed to parse " + folder.path() + "/style.xml"));
}

// A program folder given with backslashes is read with "/" separators.
TEST(FrameworkCore, ProgramFolderWithBackslashes)
{
    ApplicationStateGuard guard;
    ProgramFolder folder;
    ASSERT_TRUE(folder.write("Resources/style.xml", fwtest::styleXml("<product>slashes</product>")));
    QString backslashed = folder.path();
    backslashed.replace('/', '\\');
    kVRFrameworkCore core(backslashed);
    EXPECT_EQ(core.applicationFolder(), folder.path());
    EXPECT_EQ(core.product(), "slashes");
}

// The language comes from the settings store of vendor and product
// ("language", then "languageCode"), then from the description, then from the
// system; a present but empty "language" is taken as it is.
TEST(FrameworkCore, LanguagePrecedence)
{
    const struct {
        const char *name;
        const char *language;     // null: absent from the store
        const char *languageCode; // null: absent
        const char *described;    // the description's language element
        QString expected;
    } cases[] = {
        {"stored language first", "de", "fr", "it", "de"},
        {"then the language code", nullptr, "fr", "it", "fr"},
        {"then the description", nullptr, nullptr, "it", "it"},
        {"then the system", nullptr, nullptr, "", systemLanguage()},
        {"an empty stored language counts", "", "fr", "it", ""},
        {"an empty language code counts", nullptr, "", "it", ""},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ApplicationStateGuard guard;
        ProgramFolder folder;
        // A maker of its own per case: the stores never meet.
        const QString vendor = QStringLiteral("Precedence%1").arg(++n);
        ASSERT_TRUE(folder.write("Resources/style.xml",
                                 fwtest::styleXml("<product>prod</product><vendor>" + vendor.toUtf8()
                                                  + "</vendor><language>" + c.described + "</language>")));
        fwtest::storeValue(vendor, "prod", "language", c.language);
        fwtest::storeValue(vendor, "prod", "languageCode", c.languageCode);

        MessageCapture log;
        kVRFrameworkCore core(folder.path());
        EXPECT_EQ(core.language(), c.expected);
        EXPECT_TRUE(log.contains("Setting language to " + c.expected));
        EXPECT_EQ(QLocale(), QLocale(c.expected));
    }
}

// The language is read from the application's settings file without any
// object that could write it back: a file with damaged lines and a value
// claiming gigabytes gives its language and stays byte for byte; a FIFO in
// its place is passed over without waiting.
TEST(FrameworkCore, LanguageReadLeavesTheStoreAsItIs)
{
    ApplicationStateGuard guard;
    ProgramFolder folder;
    ASSERT_TRUE(folder.write("Resources/style.xml",
                             fwtest::styleXml("<product>prod</product><vendor>ReadOnlyVen</vendor>"
                                              "<language>it</language>")));
    const QString dir =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/ReadOnlyVen";
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString path = dir + "/prod.conf";
    const QByteArray text = "[General]\n"
                            "no equals sign\n"
                            "huge=@Variant(\\0\\0\\0\\xb~\\0\\0\\1)\n"
                            "language=de\n"
                            "[damaged\n";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(text), text.size());
    }
    {
        kVRFrameworkCore core(folder.path());
        EXPECT_EQ(core.language(), "de");
    }
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), text);
    file.close();

    ASSERT_TRUE(QFile::remove(path));
    ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    {
        kVRFrameworkCore core(folder.path());
        EXPECT_EQ(core.language(), "it");
    }
    ASSERT_TRUE(QFile::remove(path));
}

// The store consulted is the one of the described maker and product, not the
// application's names from before; without a description it is the store of
// "Corvane" without application name.
TEST(FrameworkCore, LanguageStoreFollowsTheDescription)
{
    {
        ApplicationStateGuard guard;
        ProgramFolder folder;
        ASSERT_TRUE(folder.write("Resources/style.xml",
                                 fwtest::styleXml("<product>prod</product><vendor>StoreVen</vendor>"
                                                  "<language>it</language>")));
        QCoreApplication::setOrganizationName("OtherVen");
        QCoreApplication::setApplicationName("other");
        fwtest::storeValue("OtherVen", "other", "language", "de");
        kVRFrameworkCore core(folder.path());
        EXPECT_EQ(core.language(), "it");
    }
    {
        ApplicationStateGuard guard;
        ProgramFolder folder;
        fwtest::storeValue("Corvane", "", "language", "fr");
        kVRFrameworkCore core(folder.path());
        EXPECT_EQ(core.language(), "fr");
        fwtest::storeValue("Corvane", "", "language", nullptr);
    }
}

// Translation fixtures: each file translates "greeting" into its own name and
// language, so the text shows which installed translator answered.
class FrameworkTranslators : public ::testing::Test
{
protected:
    static const char *kindName(int kind)
    {
        static const char *const names[] = {"framework", "qt", "product", "custom"};
        return names[kind];
    }
    // The file of a translator for a language, relative to the program folder.
    static QString fileOf(int kind, const QString &language)
    {
        switch (kind) {
        case kVRFrameworkCore::FrameworkTranslator:
            return "Resources/libkVRFramework/kVRFramework_" + language + ".qm";
        case kVRFrameworkCore::QtTranslator:
            return "Resources/qt_" + language + ".qm";
        case kVRFrameworkCore::ProductTranslator:
            return "Resources/prod_" + language + ".qm";
        default:
            return "Resources/custom_" + language + ".qm";
        }
    }
    static QString translated(int kind, const QString &language)
    {
        return QString::fromLatin1(kindName(kind)) + "-" + language;
    }

    void SetUp() override
    {
        if (fwtest::lreleasePath().isEmpty())
            GTEST_SKIP() << "lrelease is not installed";
        ASSERT_TRUE(m_fixtures.isValid());
        for (int kind = 0; kind < kVRFrameworkCore::TranslatorCount; ++kind) {
            for (const char *language : {"de", "en"}) {
                const QString file = fileOf(kind, language);
                ASSERT_TRUE(fwtest::makeQm(m_fixtures.path() + "/" + file, language,
                                           {{"greeting", translated(kind, language)}}))
                    << file.toStdString();
            }
        }
    }

    // Copies the chosen fixtures into the folder.
    void place(const ProgramFolder &folder, int kind, const QString &language) const
    {
        const QString file = fileOf(kind, language);
        QDir().mkpath(QFileInfo(folder.path() + "/" + file).absolutePath());
        ASSERT_TRUE(QFile::copy(m_fixtures.path() + "/" + file, folder.path() + "/" + file));
    }

    QTemporaryDir m_fixtures;
};

// With the stored language "de": each translator takes its German file, else
// its English one, else stays uninstalled; the translator installed last
// (custom, product, Qt, framework) answers first.
TEST_F(FrameworkTranslators, LoadOrderAndPrecedence)
{
    // Per translator (framework, Qt, product, custom): 'd' German file only,
    // 'e' English only, 'b' both, '-' none.
    const struct {
        const char *files;
        const char *expected;
    } cases[] = {
        {"dddd", "custom-de"},
        {"bbbb", "custom-de"},
        {"eeee", "custom-en"},
        {"ddd-", "product-de"},
        {"de--", "qt-en"},
        {"d---", "framework-de"},
        {"-d-e", "custom-en"},
        {"e-b-", "product-de"},
        {"----", "greeting"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.files);
        ApplicationStateGuard guard;
        ProgramFolder folder;
        ASSERT_TRUE(folder.write("Resources/style.xml",
                                 fwtest::styleXml("<product>prod</product><vendor>TrVen</vendor>")));
        fwtest::storeValue("TrVen", "prod", "language", "de");
        for (int kind = 0; kind < kVRFrameworkCore::TranslatorCount; ++kind) {
            const char f = c.files[kind];
            if (f == 'd' || f == 'b')
                place(folder, kind, "de");
            if (f == 'e' || f == 'b')
                place(folder, kind, "en");
        }

        {
            kVRFrameworkCore core(folder.path());
            ASSERT_EQ(core.language(), "de");
            for (int kind = 0; kind < kVRFrameworkCore::TranslatorCount; ++kind) {
                SCOPED_TRACE(kindName(kind));
                const auto which = kVRFrameworkCore::TranslatorKind(kind);
                const char f = c.files[kind];
                ASSERT_NE(core.translator(which), nullptr);
                EXPECT_EQ(core.isTranslatorInstalled(which), f != '-');
                if (f != '-') {
                    const QString language = f == 'e' ? "en" : "de";
                    EXPECT_EQ(core.translator(which)->filePath(),
                              folder.path() + "/" + fileOf(kind, language));
                }
            }
            EXPECT_EQ(QCoreApplication::translate("FrameworkTest", "greeting"), c.expected);
        }
        // A framework that goes away takes its translators with it.
        EXPECT_EQ(QCoreApplication::translate("FrameworkTest", "greeting"), "greeting");
    }
}

// Without a product description the product translator's files are
// "_<language>.qm" and "_en.qm".
TEST_F(FrameworkTranslators, ProductTranslatorWithoutProduct)
{
    ApplicationStateGuard guard;
    ProgramFolder folder;
    fwtest::storeValue("Corvane", "", "language", "de");
    ASSERT_TRUE(fwtest::makeQm(folder.resources() + "/_en.qm", "en", {{"greeting", "nameless-en"}}));
    {
        kVRFrameworkCore core(folder.path());
        EXPECT_TRUE(core.isTranslatorInstalled(kVRFrameworkCore::ProductTranslator));
        EXPECT_EQ(QCoreApplication::translate("FrameworkTest", "greeting"), "nameless-en");
    }
    fwtest::storeValue("Corvane", "", "language", nullptr);
}

// The two preference stores are apart from each other; their organisation is
// vendor + "." + prefdomain.
TEST(FrameworkCore, PreferenceStores)
{
    ApplicationStateGuard guard;
    ProgramFolder folder;
    ASSERT_TRUE(folder.write("Resources/style.xml",
                             fwtest::styleXml("<product>prefprod</product><vendor>PrefVen</vendor>"
                                              "<prefdomain>example</prefdomain>")));
    kVRFrameworkCore core(folder.path());
    EXPECT_EQ(core.prefsValue("checkUpdate", false), "");
    core.setPrefsValue("checkUpdate", "1", false);
    EXPECT_EQ(core.prefsValue("checkUpdate", false), "1");
    EXPECT_EQ(core.prefsValue("checkUpdate", true), "");
    core.setPrefsValue("phost", QString::fromUtf8("h\u00f6st"), true);
    EXPECT_EQ(core.prefsValue("phost", true), QString::fromUtf8("h\u00f6st"));

    const QSettings *product = core.preferenceStore(false);
    const QSettings *framework = core.preferenceStore(true);
    EXPECT_EQ(product->organizationName(), "PrefVen.example");
    EXPECT_EQ(product->applicationName(), "prefprod");
    EXPECT_EQ(framework->organizationName(), "PrefVen.example");
    EXPECT_EQ(framework->applicationName(), "kVRFramework");
    EXPECT_EQ(core.preferenceStore(false), product); // kept, not reopened

    // An empty key stores nothing and reads as empty.
    core.setPrefsValue(QString(), "x", false);
    EXPECT_EQ(core.prefsValue(QString(), false), "");
    EXPECT_FALSE(core.preferenceStore(false)->allKeys().contains(QString()));
}

// The preferences folder is that of the maker's user-scope INI file.
TEST(FrameworkCore, PreferencesFolder)
{
    ApplicationStateGuard guard;
    ProgramFolder folder;
    kVRFrameworkCore core(folder.path());
    EXPECT_EQ(core.preferencesFolder(), QDir(fwtest::configFolder()).absolutePath());
    EXPECT_FALSE(QFileInfo::exists(fwtest::configFolder() + "/Corvane.ini"));
}

} // namespace
