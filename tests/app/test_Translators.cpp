// The application's translators: which files are installed, in which order,
// and the translation files the build ships.
#include "TranslationTools.h"

#include "app/core/kVR_Tarvel_Application.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTranslator>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

namespace {

// A Resources folder and a Qt translations folder, each holding fixtures that
// translate the same texts differently.
class Translators : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(resources()));
        ASSERT_TRUE(QDir().mkpath(system()));
        // "All" is in every file, "QtOnly" in both Qt files, "SystemOnly"
        // only in the system's.
        for (const QString &lang : {QStringLiteral("de"), QStringLiteral("en")}) {
            ASSERT_TRUE(makeQm(system() + "/qt_" + lang + ".qm", "Order",
                               {{"All", "system " + lang},
                                {"QtOnly", "system " + lang},
                                {"SystemOnly", "system " + lang}}));
            ASSERT_TRUE(makeQm(resources() + "/qtbase_" + lang + ".qm", "Order",
                               {{"All", "resources " + lang}, {"QtOnly", "resources " + lang}}));
            ASSERT_TRUE(makeQm(resources() + "/tarvel_" + lang + ".qm", "Order",
                               {{"All", "product " + lang}}));
        }
    }

    // The translators are the process's (never deleted); they are only
    // taken out of the application again.
    void TearDown() override { uninstall(); }
    void uninstall()
    {
        for (QTranslator *t : installed)
            QCoreApplication::removeTranslator(t);
        installed.clear();
    }

    QString resources() const { return dir.path() + "/Resources"; }
    QString system() const { return dir.path() + "/qt"; }
    static QString tr(const char *text) { return QCoreApplication::translate("Order", text); }

    QTemporaryDir dir;
    QList<QTranslator *> installed;
};

} // namespace

TEST_F(Translators, ProductWinsOverResourcesQtOverSystemQt)
{
    installed = kVR_Tarvel_Application::installTranslators("de", resources(), system());
    ASSERT_EQ(installed.size(), 3);
    EXPECT_TRUE(installed.at(0)->filePath().endsWith("/qt/qt_de.qm"));
    EXPECT_TRUE(installed.at(1)->filePath().endsWith("/Resources/qtbase_de.qm"));
    EXPECT_TRUE(installed.at(2)->filePath().endsWith("/Resources/tarvel_de.qm"));
    EXPECT_EQ(tr("All"), QStringLiteral("product de"));
    EXPECT_EQ(tr("QtOnly"), QStringLiteral("resources de"));
    EXPECT_EQ(tr("SystemOnly"), QStringLiteral("system de"));
    EXPECT_EQ(tr("Untranslated"), QStringLiteral("Untranslated"));
}

TEST_F(Translators, EnglishLoadsNoQtTranslation)
{
    installed = kVR_Tarvel_Application::installTranslators("en", resources(), system());
    ASSERT_EQ(installed.size(), 1);
    EXPECT_TRUE(installed.at(0)->filePath().endsWith("/Resources/tarvel_en.qm"));
    EXPECT_EQ(tr("All"), QStringLiteral("product en"));
    EXPECT_EQ(tr("QtOnly"), QStringLiteral("QtOnly"));
}

TEST_F(Translators, MissingProductTranslationFallsBackToEnglish)
{
    // No file at all for "fr": Qt's are skipped, the product's is the English.
    installed = kVR_Tarvel_Application::installTranslators("fr", resources(), system());
    ASSERT_EQ(installed.size(), 1);
    EXPECT_EQ(tr("All"), QStringLiteral("product en"));

    uninstall();
    // Without a Qt folder (other systems) and without any product file.
    QFile::remove(resources() + "/tarvel_en.qm");
    installed = kVR_Tarvel_Application::installTranslators("de", resources(), QString());
    ASSERT_EQ(installed.size(), 2);
    EXPECT_EQ(tr("All"), QStringLiteral("product de"));
    EXPECT_EQ(tr("SystemOnly"), QStringLiteral("SystemOnly"));
}

TEST(ShippedTranslations, ResourcesHoldTheProductAndFrameworkFiles)
{
    const QString resources = QStringLiteral(TARVEL_RESOURCES_DIR);
    for (const char *name : {"tarvel_de.qm", "tarvel_en.qm", "libkVRFramework/kVRFramework_de.qm",
                             "libkVRFramework/kVRFramework_en.qm"})
        EXPECT_TRUE(QFile::exists(resources + "/" + name)) << name;

    QTranslator german;
    ASSERT_TRUE(german.load(resources + "/tarvel_de.qm"));
    const struct
    {
        const char *source, *comment, *expected;
    } cases[] = {
        {"Collection %1", "Window title", "Sammlung %1"},
        {"&Quit", "Menu entry", "&Beenden"},
        {"Collection", "Title in Menu Bar", "Sammlung"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(german.translate("kVR_Tarvel_Application", c.source, c.comment),
                  QString::fromUtf8(c.expected))
            << c.source;
}

// Every text of the code (as lupdate finds it) has a German translation. When
// this fails, run the build target tarvel_lupdate and translate the new texts
// in Resources/translations/tarvel_de.ts.
TEST(ShippedTranslations, GermanIsComplete)
{
    QFile file(QStringLiteral(TARVEL_TRANSLATIONS_BUILD_DIR) + "/tarvel_de.ts");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    QString context;
    QString source;
    int messages = 0;
    QStringList missing;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            ++messages;
            const QString type = xml.attributes().value("type").toString();
            const QString text = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            if (!type.isEmpty() || text.isEmpty())
                missing.append(context + ": " + source);
        }
    }
    ASSERT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    EXPECT_GT(messages, 0);
    EXPECT_TRUE(missing.isEmpty()) << qPrintable(missing.join("\n"));
}
