/*
 * Tests XMLController by building a temporary program folder with a product description, writing
 * values into preference stores through fwtest::storeValue, constructing the controller and
 * checking its product, language and element lookups. Each language case uses its own vendor name,
 * so values stored for one case cannot reach the next. The lookup test expects an element missing
 * from the description to be taken from the language file, and then from the English file. Without
 * a description, the test expects empty results, the system language and a logged open failure.
 */
#include "FrameworkTestSupport.h"

#include "framework/XMLController.h"

namespace {

using fwtest::ProgramFolder;

// The controller takes its language from the product-scope preference store
// (vendor + "." + prefdomain, product), never from the description's language
// element or the application's own store.
TEST(XMLController, Language)
{
    // The system language is the first two letters of the locale name, so "en_US" gives "en".
    const QString system = QLocale::system().name().left(2);
    const struct {
        const char *name;
        const char *language;     // in the product-scope store; null: absent
        const char *languageCode; // likewise
        const char *inAppStore;   // "language" in the store of vendor, product
        // This is a QString rather than a const char * so that the case built from the system
        // value fits the same table.
        QString expected;
    } cases[] = {
        {"language", "de", "fr", "es", "de"},
        {"language code", nullptr, "fr", "es", "fr"},
        {"system, not the description or the application's store", nullptr, nullptr, "es", system},
        {"an empty language counts", "", "fr", nullptr, ""},
    };
    // This counter makes the vendors CtlVen1, CtlVen2 and so on, one for each case.
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        const QString vendor = QStringLiteral("CtlVen%1").arg(++n);
        // The description lies under Resources here but at the folder root in Lookups, and the
        // controller is expected to find both. Its language "it" is never an expected value.
        ASSERT_TRUE(folder.write("Resources/style.xml",
                                 fwtest::styleXml("<product>ctl</product><vendor>" + vendor.toUtf8()
                                                  + "</vendor><prefdomain>example</prefdomain>"
                                                    "<language>it</language>")));
        fwtest::storeValue(vendor + ".example", "ctl", "language", c.language);
        fwtest::storeValue(vendor + ".example", "ctl", "languageCode", c.languageCode);
        // The application's own store holds "es", which no case expects, so reading this store
        // would make the test fail.
        fwtest::storeValue(vendor, "ctl", "language", c.inAppStore);

        // The controller is built only after the stores are written, so it sees this case's
        // values.
        const XMLController controller(folder.path());
        EXPECT_EQ(controller.product(), "ctl");
        EXPECT_EQ(controller.language(), c.expected);
        // The controller is built without a parent.
        EXPECT_EQ(controller.parent(), nullptr);
    }
}

// The lookups are the framework's, on the controller's own product and
// language.
TEST(XMLController, Lookups)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.write("style.xml",
                             fwtest::styleXml("<product>ctl</product><vendor>LkVen</vendor>"
                                              "<prefdomain>example</prefdomain>")));
    // Only the German file has productid, and only the English file has vendorid. This separates
    // the lookup from the language file from the fallback to English.
    ASSERT_TRUE(folder.write("Resources/ctl_de.xml", fwtest::styleXml("<productid>de-id</productid>")));
    ASSERT_TRUE(folder.write("Resources/ctl_en.xml",
                             fwtest::styleXml("<productid>en-id</productid><vendorid>en-vendor</vendorid>")));
    // A custom file is named relative to Resources when passed to findCustomElement.
    ASSERT_TRUE(folder.write("Resources/other.xml", "<r><key>other</key></r>"));
    // The stored "de" is what makes ctl_de.xml the language file.
    fwtest::storeValue("LkVen.example", "ctl", "language", "de");

    const XMLController controller(folder.path());
    EXPECT_EQ(controller.applicationFolder(), folder.path());
    // vendor is found in style.xml itself, before any language file is consulted.
    EXPECT_EQ(controller.findStyleElement("vendor"), "LkVen");
    EXPECT_EQ(controller.findStyleElement("productid"), "de-id");
    EXPECT_EQ(controller.findStyleElement("vendorid"), "en-vendor");
    // An element found nowhere gives an empty string.
    EXPECT_EQ(controller.findStyleElement("missing"), "");
    EXPECT_EQ(controller.findCustomElement("key", "other.xml"), "other");
}

// Without a description: empty product and lookups, the system's language.
TEST(XMLController, WithoutDescription)
{
    ProgramFolder folder;
    // The capture is created before the controller, so messages logged during construction are
    // caught.
    fwtest::MessageCapture log;
    const XMLController controller(folder.path());
    EXPECT_EQ(controller.product(), "");
    EXPECT_EQ(controller.findStyleElement("vendor"), "");
    EXPECT_EQ(controller.language(), QLocale::system().name().left(2));
    // The failed open is logged with the folder-root path of style.xml.
    EXPECT_TRUE(log.contains("failed to open " + folder.path() + "/style.xml"));
}

} // namespace
