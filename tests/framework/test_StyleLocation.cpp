#include "FrameworkTestSupport.h"

#include "framework/FrameworkClient.h"
#include "framework/kVRStyleDocument.h"

#include <string>

namespace {

using fwtest::MessageCapture;
using fwtest::ProgramFolder;

// Where "style.xml" is found: the framework looks under Resources first, then
// in the program folder; the application's client the other way round. A
// description found nowhere is logged by the framework with the second path
// and reported by the client on standard error.
TEST(StyleLocation, FrameworkAndClientOrder)
{
    const struct {
        const char *name;
        bool inProgramFolder, inResources;
        const char *framework, *client;
    } cases[] = {
        {"only in the program folder", true, false, "program-folder", "program-folder"},
        {"only under Resources", false, true, "resources", "resources"},
        {"in both", true, true, "resources", "program-folder"},
        {"nowhere", false, false, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        if (c.inProgramFolder) {
            ASSERT_TRUE(folder.write("style.xml", fwtest::styleXml("<product>program-folder</product>")));
        }
        if (c.inResources) {
            ASSERT_TRUE(folder.write("Resources/style.xml", fwtest::styleXml("<product>resources</product>")));
        }
        const bool missing = !c.inProgramFolder && !c.inResources;

        MessageCapture log;
        const QDomDocument document = kVRStyle::readProductDescription(folder.path());
        EXPECT_EQ(kVRStyle::scanTag(document, "product"), QString::fromUtf8(c.framework));
        const QString second = folder.path() + "/style.xml";
        EXPECT_EQ(log.contains("failed to open " + second), missing);
        EXPECT_EQ(log.contains("failed to parse " + second), missing);

        testing::internal::CaptureStderr();
        const FrameworkClient client(folder.path());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(client.executableFolder(), folder.path());
        EXPECT_EQ(client.isLoaded(), !missing);
        EXPECT_EQ(fwtest::clientProduct(client), c.client);
        EXPECT_EQ(err, missing ? "Could not load 'style.xml'. Error='Failed to open file'. Exiting.\n" : "");
    }
}

} // namespace
