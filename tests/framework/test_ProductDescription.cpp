/*
 * Checks the style.xml shipped in the program's Resources folder through three readers:
 * kVRFrameworkCore, the language-aware kVRStyle lookup, and the TinyXML-based FrameworkClient.
 * Each reader takes the program folder, the parent of the Resources folder, and finds the file
 * below it.
 */
#include "FrameworkTestSupport.h"

#include "framework/FrameworkClient.h"
#include "framework/kVRFrameworkCore.h"
#include "framework/kVRStyleDocument.h"

// The product description shipped in the program's Resources folder.

namespace {

QString programFolder()
{
    // The path of the Resources folder, read as a file path, has the program folder as its
    // absolutePath.
    return QFileInfo(QString::fromUtf8(TARVEL_RESOURCES_DIR)).absolutePath();
}

TEST(ProductDescription, ShippedValues)
{
    ASSERT_TRUE(QFileInfo(QString::fromUtf8(TARVEL_RESOURCES_DIR) + "/style.xml").isFile());
    // Building the core sets the application and organisation names checked below; the guard keeps
    // that from leaking into other tests.
    fwtest::ApplicationStateGuard guard;
    const kVRFrameworkCore core(programFolder());
    EXPECT_EQ(core.product(), "tarvel");
    EXPECT_EQ(core.vendor(), "Corvane");
    EXPECT_EQ(core.findStyleElement("version"), "2.0.3");
    EXPECT_FALSE(core.findStyleElement("prefdomain").isEmpty());
    EXPECT_FALSE(core.findStyleElement("build").isEmpty());
    EXPECT_EQ(QCoreApplication::applicationName(), "tarvel");
    EXPECT_EQ(QCoreApplication::organizationName(), "Corvane");
    // The organisation domain is the vendor, a dot and the description's prefdomain.
    EXPECT_EQ(QCoreApplication::organizationDomain(), "Corvane." + core.findStyleElement("prefdomain"));
}

// The about panel's copyright line comes from the localised descriptions:
// German in German, English in every other language.
TEST(ProductDescription, CopyrightFollowsTheLanguage)
{
    const QDomDocument document = kVRStyle::readProductDescription(programFolder());
    const struct
    {
        const char *language;
        const char *copyright;
    } cases[] = {
        {"de", "Copyright \xc2\xa9 Corvane. Alle Rechte vorbehalten."},
        {"en", "Copyright \xc2\xa9 Corvane. All rights reserved."},
        {"fr", "Copyright \xc2\xa9 Corvane. All rights reserved."},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kVRStyle::findStyleElement(document, programFolder(), "tarvel", c.language,
                                             "copyright"),
                  QString::fromUtf8(c.copyright))
            << c.language;
}

// The same file reads with TinyXML, as the application's client loads it.
TEST(ProductDescription, LoadsWithTinyXml)
{
    const FrameworkClient client(programFolder());
    ASSERT_TRUE(client.isLoaded());
    const TiXmlElement *root = client.styleDocument().RootElement();
    ASSERT_NE(root, nullptr);
    const TiXmlElement *product = root->FirstChildElement("product");
    ASSERT_NE(product, nullptr);
    EXPECT_STREQ(product->GetText(), "tarvel");
}

} // namespace
