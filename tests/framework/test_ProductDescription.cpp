#include "FrameworkTestSupport.h"

#include "framework/FrameworkClient.h"
#include "framework/kVRFrameworkCore.h"

// The product description shipped in the program's Resources folder.

namespace {

QString programFolder()
{
    return QFileInfo(QString::fromUtf8(TARVEL_RESOURCES_DIR)).absolutePath();
}

TEST(ProductDescription, ShippedValues)
{
    ASSERT_TRUE(QFileInfo(QString::fromUtf8(TARVEL_RESOURCES_DIR) + "/style.xml").isFile());
    fwtest::ApplicationStateGuard guard;
    const kVRFrameworkCore core(programFolder());
    EXPECT_EQ(core.product(), "tarvel");
    EXPECT_EQ(core.vendor(), "Corvane");
    EXPECT_EQ(core.findStyleElement("version"), "2.0.3");
    EXPECT_FALSE(core.findStyleElement("prefdomain").isEmpty());
    EXPECT_FALSE(core.findStyleElement("build").isEmpty());
    EXPECT_FALSE(core.findStyleElement("copyright").isEmpty());
    EXPECT_EQ(QCoreApplication::applicationName(), "tarvel");
    EXPECT_EQ(QCoreApplication::organizationName(), "Corvane");
    EXPECT_EQ(QCoreApplication::organizationDomain(), "Corvane." + core.findStyleElement("prefdomain"));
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
