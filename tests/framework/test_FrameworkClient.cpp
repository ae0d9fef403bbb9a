#include "FrameworkTestSupport.h"

#include "framework/FrameworkClient.h"

#include <string>

namespace {

using fwtest::ProgramFolder;

// Files that do not load leave the flag false, report on standard error and
// never bring the program down.
TEST(FrameworkClient, MalformedStyle)
{
    const QByteArray deep = "<r>" + QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) + "</r>";
    const struct {
        const char *name;
        QByteArray bytes;
        bool folderInstead; // style.xml is a folder
    } cases[] = {
        {"empty", QByteArray(), false},
        {"truncated", "<applicationstyle><product>A</product>", false},
        {"binary", QByteArray("\x00\x01\x02<\x03", 5), false},
        {"mismatched", "<r><product>A</vendor></r>", false},
        {"deeply nested", deep, false},
        {"deeply nested, unclosed", "<r>" + QByteArray("<a>").repeated(100000), false},
        {"a folder named style.xml", QByteArray(), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        if (c.folderInstead) {
            ASSERT_TRUE(QDir().mkpath(folder.path() + "/style.xml"));
        } else {
            ASSERT_TRUE(folder.write("style.xml", c.bytes));
        }

        testing::internal::CaptureStderr();
        const FrameworkClient client(folder.path());
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(client.isLoaded());
        EXPECT_EQ(err.rfind("Could not load 'style.xml'. Error='", 0), 0u) << err;
        EXPECT_NE(err.find("'. Exiting.\n"), std::string::npos) << err;
    }
}

// A broken file in the program folder does not hide a good one under
// Resources.
TEST(FrameworkClient, BrokenFirstGoodSecond)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.write("style.xml", "<r><product>A</vendor></r>"));
    ASSERT_TRUE(folder.write("Resources/style.xml", fwtest::styleXml("<product>resources</product>")));
    const FrameworkClient client(folder.path());
    EXPECT_TRUE(client.isLoaded());
    EXPECT_EQ(fwtest::clientProduct(client), "resources");
}

} // namespace
