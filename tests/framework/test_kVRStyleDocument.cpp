/*
 * Checks how kVRStyle reads product description XML. scanTag takes the text of one of the root's
 * direct children, and readProductDescription loads Resources/style.xml under a program folder.
 * withinNestingLimit bounds element depth, findCustomElement resolves bare names or paths, and
 * findStyleElement falls back to localised files. Each test writes its XML into a ProgramFolder
 * and captures log output with MessageCapture, so the expected values and messages can be checked
 * case by case.
 */
#include "FrameworkTestSupport.h"

#include "framework/kVRStyleDocument.h"

namespace {

using fwtest::MessageCapture;
using fwtest::ProgramFolder;

// Which element of a root's direct children a lookup takes.
TEST(StyleDocument, ScanTakesFirstNonEmptyDirectChild)
{
    // Each row gives an XML text, the tag to look up and the expected result. Together the rows
    // show that only direct children of the root count, tag names match exactly, all descendant
    // text is joined and no match gives an empty string.
    const struct {
        const char *name;
        const char *xml;
        const char *tag;
        const char *expected;
    } cases[] = {
        {"first empty, second filled", "<r><product></product><product>B</product></r>", "product", "B"},
        {"two filled: the first", "<r><product>A</product><product>B</product></r>", "product", "A"},
        {"nested one level deeper", "<r><x><product>A</product></x></r>", "product", ""},
        {"blanks and line breaks kept", "<r><product>  A \n B\n</product></r>", "product", "  A \n B\n"},
        {"case-sensitive", "<r><Product>A</Product></r>", "product", ""},
        {"all text inside", "<r><product>A<b>C</b>D</product></r>", "product", "ACD"},
        {"comments skipped", "<r><!-- <product>X</product> --><product>A</product></r>", "product", "A"},
        {"attributes unused", "<r product=\"A\"><x product=\"B\"/></r>", "product", ""},
        {"character data", "<r><product><![CDATA[x<y]]></product></r>", "product", "x<y"},
        {"entities", "<r><product>a&amp;b&#169;</product></r>", "product", "a&b\u00a9"},
        {"any root name", "<whatever><version>2.0.3</version></whatever>", "version", "2.0.3"},
        {"empty tag finds nothing", "<r><product>A</product></r>", "", ""},
        {"whitespace-only text is dropped by the parser", "<r><product> </product><product>B</product></r>", "product", "B"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDomDocument document;
        // Every row must parse, so any mismatch comes from scanTag and not from the XML parser.
        ASSERT_TRUE(document.setContent(QByteArray(c.xml)));
        EXPECT_EQ(kVRStyle::scanTag(document, QString::fromUtf8(c.tag)), QString::fromUtf8(c.expected));
    }
}

// A product description that is not usable XML leaves the document empty and
// is reported once, with the path that was read.
TEST(StyleDocument, MalformedProductDescription)
{
    // One hundred thousand nested elements that are still well formed are expected to fail. The
    // unclosed variant carries a valid product before the open tags, so a reader that gives up
    // late must not keep its "A".
    const QByteArray deep = "<r>" + QByteArray("<a>").repeated(100000) + QByteArray("</a>").repeated(100000) + "</r>";
    const QByteArray deepUnclosed = "<r><product>A</product>" + QByteArray("<a>").repeated(100000);
    // Each entity l1 to l9 holds ten references to the one before it, so &l9; would expand to 10^9
    // copies of l0's text. The reader must report a parse failure instead.
    QByteArray laughs = "<?xml version=\"1.0\"?><!DOCTYPE r [<!ENTITY l0 \"lollollollol\">";
    for (int i = 1; i < 10; ++i)
        laughs += "<!ENTITY l" + QByteArray::number(i) + " \"" + ("&l" + QByteArray::number(i - 1) + ";").repeated(10) + "\">";
    laughs += "]><r><product>&l9;</product></r>";

    const struct {
        const char *name;
        QByteArray bytes;
    } cases[] = {
        {"empty file", QByteArray()},
        {"truncated after a value", "<applicationstyle><product>A</product>"},
        {"not XML", "product = A\n"},
        {"binary", QByteArray("\x00\xff\xfe<\x01product>A", 14)},
        {"mismatched tags", "<r><product>A</vendor></r>"},
        {"two roots", "<r><product>A</product></r><r/>"},
        {"deeply nested", deep},
        {"deeply nested, unclosed", deepUnclosed},
        {"entity expansion", laughs},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder;
        ASSERT_TRUE(folder.write("Resources/style.xml", c.bytes));
        MessageCapture log;
        // Both checks that follow are needed: the value must be empty and the root null, so no
        // partial parse is kept.
        const QDomDocument document = kVRStyle::readProductDescription(folder.path());
        EXPECT_EQ(kVRStyle::scanTag(document, "product"), QString());
        EXPECT_TRUE(document.documentElement().isNull());
        // The parse message names Resources/style.xml. The absence of the open message for the
        // bare folder path shows that the file was found and opened.
        EXPECT_TRUE(log.contains("failed to parse " + folder.resources() + "/style.xml"));
        EXPECT_FALSE(log.contains("failed to open " + folder.path() + "/style.xml"));
    }
}

// A well-formed file nested as deep as the parsers safely go still reads.
TEST(StyleDocument, NestingUpToTheLimitReads)
{
    // The nested a elements sit under the root, so atLimit reaches exactly kMaxNesting levels and
    // overLimit, with one more a, reaches kMaxNesting + 1.
    const int extra = kVRStyle::kMaxNesting - 1; // the root is one level
    const QByteArray nested = QByteArray("<a>").repeated(extra) + QByteArray("</a>").repeated(extra);
    const QByteArray atLimit = "<r><product>A</product>" + nested + "</r>";
    const QByteArray overLimit = "<r><product>A</product><a>" + nested + "</a></r>";
    EXPECT_TRUE(kVRStyle::withinNestingLimit(atLimit));
    EXPECT_FALSE(kVRStyle::withinNestingLimit(overLimit));

    ProgramFolder folder;
    ASSERT_TRUE(folder.write("Resources/style.xml", atLimit));
    // At the limit the whole file is still read and the product value comes through.
    EXPECT_EQ(kVRStyle::scanTag(kVRStyle::readProductDescription(folder.path()), "product"), "A");
}

// A bare name is looked up in Resources, while a name with slashes or backslashes is taken as a
// path. A missing file, an empty name or a folder gives an empty string with no log line, and only
// a malformed file logs a parse failure.
TEST(StyleDocument, CustomElementPaths)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.write("Resources/extra.xml", "<r><tag>in resources</tag></r>"));
    ASSERT_TRUE(folder.write("sub dir/other.xml", "<r><tag>by path</tag></r>"));
    ASSERT_TRUE(folder.write("Resources/broken.xml", "<r><tag>x</r>"));
    const QString byPath = folder.path() + "/sub dir/other.xml";
    QString backslashed = byPath;
    // The same path with backslashes must resolve to the same file.
    backslashed.replace('/', '\\');

    const struct {
        const char *name;
        QString fileName;
        const char *expected;
        const char *message; // null: none expected
    } cases[] = {
        {"bare name in Resources", "extra.xml", "in resources", nullptr},
        {"path with slashes", byPath, "by path", nullptr},
        {"path with backslashes", backslashed, "by path", nullptr},
        {"missing file, no message", "absent.xml", "", nullptr},
        {"empty name", QString(), "", nullptr},
        {"folder, no file", folder.path() + "/sub dir", "", nullptr},
        {"malformed", "broken.xml", "", "failed to parse "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        MessageCapture log;
        EXPECT_EQ(kVRStyle::findCustomElement(folder.path(), "tag", c.fileName), QString::fromUtf8(c.expected));
        if (c.message) {
            // Only the malformed row carries a message, which is why broken.xml is written out
            // here.
            EXPECT_TRUE(log.contains(c.message + folder.resources() + "/broken.xml"));
        } else {
            // On failure the streamed text shows the lines that were logged unexpectedly.
            EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
        }
    }
}

// A value missing from the description comes from the localised file of the
// language, then from the English one; files are read afresh each time.
TEST(StyleDocument, LocalisedFallbacks)
{
    ProgramFolder folder;
    ASSERT_TRUE(folder.write("Resources/style.xml",
                             fwtest::styleXml("<product>prod</product><version>1.0</version><build></build>")));
    ASSERT_TRUE(folder.write("Resources/prod_de.xml",
                             fwtest::styleXml("<version>de-version</version><build>de-build</build>")));
    ASSERT_TRUE(folder.write("Resources/prod_en.xml",
                             fwtest::styleXml("<build>en-build</build><copyright>en-copyright</copyright>")));
    // The description is read once and reused for every lookup below, including after prod_de.xml
    // is rewritten.
    const QDomDocument document = kVRStyle::readProductDescription(folder.path());

    // Localised files are named <product>_<language>.xml in Resources, with the product taken from
    // the third argument of findStyleElement.
    const struct {
        const char *language;
        const char *tag;
        const char *expected;
    } cases[] = {
        {"de", "version", "1.0"},      // the description wins
        {"de", "build", "de-build"},   // empty there: localised
        {"de", "copyright", "en-copyright"},
        {"de", "suppemail", ""},
        {"fr", "build", "en-build"},   // no French file
        {"en", "build", "en-build"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.tag);
        EXPECT_EQ(kVRStyle::findStyleElement(document, folder.path(), "prod", c.language, c.tag),
                  QString::fromUtf8(c.expected));
    }

    // The German file changes while document is kept, and the new value is found, so localised
    // files are read on every call.
    ASSERT_TRUE(folder.write("Resources/prod_de.xml", fwtest::styleXml("<build>changed</build>")));
    EXPECT_EQ(kVRStyle::findStyleElement(document, folder.path(), "prod", "de", "build"), "changed");
}

} // namespace
