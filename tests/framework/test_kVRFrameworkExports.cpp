/*
 * Tests the exported C functions and FrameworkClient's static calls, which all go through the
 * single process-wide kVRFramework. Because that instance is shared, values written to its
 * preference stores persist from one test to the next, which is why keys differ between tests. The
 * text results are const char pointers held by the framework, and the tests check that they are
 * never null and that they stay stable between calls. The panels and update searches run under a
 * ModalCloser and against a closed local port, so they end without user input.
 */
#include "FrameworkTestSupport.h"
#include "UpdateTestSupport.h"

#include "framework/CorSOAPRequest.h"
#include "framework/SplashScreen.h"
#include "framework/UpdateDialog.h"

#include "framework/FrameworkClient.h"
#include "framework/kVRFramework.h"
#include "framework/kVRFrameworkExports.h"

#include <QTcpServer>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

// The process-wide framework of these tests reads the test program's own
// folder, which holds no product description.

namespace {

using fwtest::ProgramFolder;

TEST(FrameworkSingleton, OneInstance)
{
    // The first call creates the instance. Later calls and the exported functions must return that
    // same object.
    kVRFramework *first = kVRFramework::instance();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(kVRFramework::instance(), first);
    EXPECT_EQ(first->parent(), nullptr);
    // The exported calls run before the next check, so they must reuse the instance rather than
    // make a new one.
    kVR_getAppContentPath();
    kVR_findStyleElement("product");
    EXPECT_EQ(kVRFramework::instance(), first);
    // The application folder is the absolute folder of the test executable.
    EXPECT_EQ(first->applicationFolder(), QDir(QCoreApplication::applicationDirPath()).absolutePath());
}

TEST(FrameworkExports, Folders)
{
    // The content path is compared with native separators. The preferences path below is compared
    // in its plain "/" form.
    EXPECT_STREQ(kVR_getAppContentPath(),
                 QDir::toNativeSeparators(QDir(QCoreApplication::applicationDirPath()).absolutePath())
                     .toUtf8()
                     .constData());
    EXPECT_STREQ(kVR_getPrefsPath(), QDir(fwtest::configFolder()).absolutePath().toUtf8().constData());
}

TEST(FrameworkExports, PreferenceValues)
{
    // A key that was never stored reads as "", never null, from either store.
    EXPECT_STREQ(kVR_getPrefsValue("neverStored", false), "");
    EXPECT_STREQ(kVR_getPrefsValue("neverStored", true), "");

    // The flag chooses the store: false means the product store, true means the framework store.
    kVR_setPrefsValue("checkUpdate", "1", false);
    EXPECT_STREQ(kVR_getPrefsValue("checkUpdate", false), "1");

    // This non-ASCII UTF-8 text checks that the exports pass UTF-8 both in and out.
    const char *const text = "Gr\xc3\xbc\xc3\x9f" "e \xe2\x82\xac";
    kVR_setPrefsValue("puser", text, true);
    EXPECT_STREQ(kVR_getPrefsValue("puser", true), text);
    // The same key in the product store is still empty, which shows the two stores are separate.
    EXPECT_STREQ(kVR_getPrefsValue("puser", false), "");
    // The C++ interface sees the same value, decoded from UTF-8.
    EXPECT_EQ(kVRFramework::instance()->prefsValue("puser", true), QString::fromUtf8(text));
}

TEST(FrameworkExports, CustomElementThroughExport)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.write("values.xml", "<r><tag>\xc3\xa4 value</tag></r>"));
    // The file argument of the export may use backslashes, and non-ASCII content comes back as
    // UTF-8.
    QString backslashed = folder.path() + "/values.xml";
    backslashed.replace('/', '\\');
    EXPECT_STREQ(kVR_findCustomElement(backslashed.toUtf8().constData(), "tag"), "\xc3\xa4 value");
    EXPECT_STREQ(kVR_findCustomElement((folder.path() + "/values.xml").toUtf8().constData(), "other"), "");
}

// A null text counts as an empty one; text results are never null.
TEST(FrameworkExports, NullArguments)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.write("values.xml", "<r><tag>v</tag></r>"));
    // path outlives the lambda that captures it by reference.
    const QByteArray path = (folder.path() + "/values.xml").toUtf8();

    const struct {
        const char *name;
        // std::function lets lambdas with and without captures share one table.
        std::function<const char *()> call;
    } texts[] = {
        {"findStyleElement", [] { return kVR_findStyleElement(nullptr); }},
        {"findCustomElement both", [] { return kVR_findCustomElement(nullptr, nullptr); }},
        {"findCustomElement file", [] { return kVR_findCustomElement(nullptr, "tag"); }},
        {"findCustomElement tag", [&] { return kVR_findCustomElement(path.constData(), nullptr); }},
        {"getPrefsValue product", [] { return kVR_getPrefsValue(nullptr, false); }},
        {"getPrefsValue framework", [] { return kVR_getPrefsValue(nullptr, true); }},
    };
    for (const auto &t : texts) {
        SCOPED_TRACE(t.name);
        const char *result = t.call();
        // The null check is an ASSERT, so a null result stops this case before the string
        // comparison.
        ASSERT_NE(result, nullptr);
        EXPECT_STREQ(result, "");
    }

    // A null key stores nothing; a null value stores an empty text.
    kVR_setPrefsValue(nullptr, "value", false);
    kVR_setPrefsValue(nullptr, nullptr, true);
    // Neither null-key call left an empty key in the product store.
    EXPECT_FALSE(kVRFramework::instance()->preferenceStore(false)->allKeys().contains(QString()));
    kVR_setPrefsValue("nullValue", "before", false);
    // A null value overwrites "before" with an empty text but keeps the key.
    kVR_setPrefsValue("nullValue", nullptr, false);
    EXPECT_TRUE(kVRFramework::instance()->preferenceStore(false)->contains("nullValue"));
    EXPECT_STREQ(kVR_getPrefsValue("nullValue", false), "");
}

// The panels take a null version as an empty one: the about panel then shows
// the description's libversion (none here), the support panel "N/A".
TEST(FrameworkExports, PanelVersions)
{
    // The closer dismisses the dialogs the panel calls open, so each call returns.
    fwtest::ModalCloser closer;
    kVRFramework *framework = kVRFramework::instance();
    const struct {
        const char *name;
        std::function<void()> call;
        const char *expected;
    } cases[] = {
        {"about, null", [] { kVR_aboutPanel(nullptr); }, ""},
        {"about, given", [] { kVR_aboutPanel("3.1"); }, "3.1"},
        {"about, empty", [] { kVR_aboutPanel(""); }, ""},
        {"support, null", [] { kVR_showSupport(nullptr); }, "N/A"},
        {"support, given", [] { kVR_showSupport("3.2"); }, "3.2"},
        {"support, empty", [] { kVR_showSupport(""); }, "N/A"},
        {"client support", [] { FrameworkClient::showSupport("2.0.0"); }, "2.0.0"},
        {"client about", [] { FrameworkClient::aboutPanel(QString()); }, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The version is reset before each call, so a call that leaves it untouched would show
        // "before" and fail.
        framework->setLibraryVersion("before");
        c.call();
        EXPECT_EQ(framework->libraryVersion(), QString::fromUtf8(c.expected));
    }
    // The other services, with the update service at a closed local port:
    // no manual here, a splash that closes itself, and checks that end with
    // a network error and release their dialogs.
    QTcpServer closed;
    // Port 0 lets the system pick a free port. Once it is closed, nothing listens there.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
    CorSOAPRequest::setServiceEndpoint(
        QUrl(QStringLiteral("http://127.0.0.1:%1/service").arg(closed.serverPort())));
    closed.close();
    // A 50 ms display time lets the splash close by itself. It is restored below so later tests do
    // not inherit it.
    SplashScreen::setDisplayTime(50);
    kVR_showHelp();
    kVR_splashPanel();
    kVR_searchUpdate();
    FrameworkClient::searchUpdate();
    // This waits until no splash or update dialog remains among the top-level widgets.
    EXPECT_TRUE(fwtest::settle([] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<SplashScreen *>(widget) || qobject_cast<UpdateDialog *>(widget))
                return false;
        }
        return true;
    }));
    SplashScreen::setDisplayTime(0);
    // Clearing the endpoint keeps later tests away from the closed port.
    CorSOAPRequest::setServiceEndpoint(QUrl());
}

// Each text result stays valid and unchanged until the next call of the same
// function, whatever other functions run in between.
TEST(FrameworkExports, ResultLifetime)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.write("values.xml", "<r><a>first custom value</a><b>second custom value</b></r>"));
    // The std::string keeps c_str() valid for every call made through the lambdas.
    const std::string path = (folder.path() + "/values.xml").toStdString();
    kVR_setPrefsValue("first", "first preference value", false);
    kVR_setPrefsValue("second", "second preference value", false);

    struct TextFunction {
        const char *name;
        std::function<const char *()> first, second;
    };
    // Each function has two calls with different results, so a buffer shared between functions
    // would show up as a changed text. The two folder functions call the same thing twice.
    const std::vector<TextFunction> functions = {
        {"getPrefsValue", [] { return kVR_getPrefsValue("first", false); },
         [] { return kVR_getPrefsValue("second", false); }},
        {"findCustomElement", [&] { return kVR_findCustomElement(path.c_str(), "a"); },
         [&] { return kVR_findCustomElement(path.c_str(), "b"); }},
        {"findStyleElement", [] { return kVR_findStyleElement("product"); },
         [] { return kVR_findStyleElement("vendor"); }},
        {"getAppContentPath", [] { return kVR_getAppContentPath(); }, [] { return kVR_getAppContentPath(); }},
        {"getPrefsPath", [] { return kVR_getPrefsPath(); }, [] { return kVR_getPrefsPath(); }},
    };

    fwtest::ModalCloser closer;
    for (const auto &kept : functions) {
        SCOPED_TRACE(kept.name);
        const char *result = kept.first();
        ASSERT_NE(result, nullptr);
        // A copy is taken so the pointer's text can be compared after the other calls.
        const std::string copy = result;
        for (const auto &other : functions) {
            // The kept function itself is skipped, since calling it again may replace its result.
            if (&other == &kept)
                continue;
            other.first();
            other.second();
            EXPECT_EQ(std::string(result), copy) << "after " << other.name;
        }
        // Preference writes and panel calls are also run in between, and they must not disturb the
        // kept text.
        kVR_setPrefsValue("third", "written in between", true);
        kVR_aboutPanel("1");
        kVR_showSupport("2");
        EXPECT_EQ(std::string(result), copy);
    }

    // Two calls give two texts, the first readable until the second call.
    const char *first = kVR_getPrefsValue("first", false);
    const std::string firstCopy = first;
    EXPECT_EQ(firstCopy, "first preference value");
    // A different function called in between must leave first readable.
    kVR_findCustomElement(path.c_str(), "b");
    EXPECT_STREQ(first, "first preference value");
    // After the second call of the same function, first may be replaced, so only second is
    // checked.
    const char *second = kVR_getPrefsValue("second", false);
    EXPECT_STREQ(second, "second preference value");
}

// A result handed back as the argument of the next call of the same
// function is read before it is replaced.
TEST(FrameworkExports, ResultAsArgument)
{
    // Key and value are both "chain", so the returned text can be passed back as the key.
    kVR_setPrefsValue("chain", "chain", false);
    const char *key = kVR_getPrefsValue("chain", false);
    // The key is the previous result, so the function must read it before it overwrites its own
    // buffer.
    EXPECT_STREQ(kVR_getPrefsValue(key, false), "chain");
}

} // namespace
