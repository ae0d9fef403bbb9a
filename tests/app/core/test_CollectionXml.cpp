// Collection files: the "xml" settings format and the group "collection"
// read and written through a store over one file.
#include "app/core/kVR_Tarvel_CollectionXml.h"
#include "app/core/kVR_Tarvel_StoreFile.h"
#include "app/core/kVR_Tarvel_XmlFormat.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include "common/PlantedFiles.h"
#include "common/StoreStepShim.h"
#include "common/ThreadCpuTime.h"
#include "common/Watchdog.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>

#include <sys/stat.h>

namespace {

// Checks a collection store that keeps its data in an XML settings file. The tests cover the exact
// bytes written for one worked collection, how readXmlFile turns elements into keys and when it
// fails, and limits on depth, name length, file size and reading cost. They also cover how sync
// behaves with another root, with a held lock and with runs killed partway through a save. The
// fixture gives each test a fresh temporary directory, plus helpers that write and read raw bytes,
// parse bytes through readXmlFile, and age a file's time so the next store reads it again. Stores
// are opened in nested scopes so each one is destroyed before its file is inspected. Several tests
// run a store in a child through tarvel_test::storeInChild, stop it at a named step, and then list
// what the directory holds.
typedef kVR_Tarvel_ImageParameter R;

class CollectionXmlTest : public ::testing::Test
{
protected:
    // Every file of a test lives in this directory, so a failed creation stops the test before any
    // path is used.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    // Other names such as c.xml.backup are made beside c.xml in the same directory, so the later
    // directory listings count them with it.
    QString path(const char *name = "c.xml") const { return dir.filePath(QLatin1String(name)); }

    // Succeeds only if the open works and every byte is written; a short write counts as a
    // failure.
    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }
    // A missing or unreadable file reads as an empty array rather than failing, so a comparison
    // with expected content then fails.
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The settings library keeps the keys of a file it has read or written
    // and reads the file again only once its size or time has changed: the
    // time goes back a minute, so the next store reads the file itself, as
    // a new run does.
    static bool readAnew(const QString &path)
    {
        // The file is opened read-only only to set its time; its contents are never touched.
        QFile file(path);
        return file.open(QIODevice::ReadOnly)
               && file.setFileTime(QDateTime::currentDateTime().addSecs(-60),
                                   QFileDevice::FileModificationTime);
    }
    // The keys readXmlFile takes from bytes; ok is its result.
    static QSettings::SettingsMap keysOf(const QByteArray &bytes, bool *ok)
    {
        // The buffer holds the bytes and is opened read-only, as readXmlFile reads a device.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // The map starts empty, so the keys returned are only those readXmlFile put in it.
        QSettings::SettingsMap map;
        *ok = readXmlFile(buffer, map);
        // The map is returned whatever ok is, so callers compare keys only when ok is true.
        return map;
    }

    // Removed with everything in it when the fixture is destroyed, so no test sees another test's
    // files.
    QTemporaryDir dir;
};

// The recipe of the worked example: image type 3, no profile paths, no
// spots, the first three of 16 channels on.
R exampleRecipe()
{
    // Fields not set here keep R's defaults; the expected bytes show what those defaults write,
    // for example imageColorTemp 5000 and 16 channels.
    R r;
    r.setImageType(3);
    r.setImageProfilePath(QString());
    r.setWorkProfilePath(QString());
    r.setOutputProfilePath(QString());
    // Of the 16 channels, 1, 2 and 3 come out active, as recipeLines expects.
    r.setActiveChannelCount(3);
    return r;
}

// The recipe elements at depth (in steps of four spaces), in file order.
QStringList recipeLines(int depth)
{
    // Each depth is indented by four more spaces; depth 3 is twelve spaces.
    const QString in(4 * depth, QLatin1Char(' '));
    QStringList lines;
    lines << in + "<channelList>";
    // Array elements appear in the text order of their numbers, not numeric order. After 1 come 10
    // to 16, then 2 to 9, because the keys are sorted as strings.
    const char *order[] = {"1", "10", "11", "12", "13", "14", "15", "16",
                           "2", "3",  "4",  "5",  "6",  "7",  "8",  "9"};
    for (const char *n : order) {
        // Only channels 1 to 3 are active, matching setActiveChannelCount(3).
        const bool on = QByteArray(n) == "1" || QByteArray(n) == "2" || QByteArray(n) == "3";
        lines << in + "    <arrayElement_" + n + ">";
        lines << in + "        <isChannelActive>" + (on ? "true" : "false")
                     + "</isChannelActive>";
        lines << in + "    </arrayElement_" + n + ">";
    }
    // size follows every arrayElement_ entry because "s" sorts after "a".
    lines << in + "    <size>16</size>" << in + "</channelList>";
    return lines;
}

// Builds, line by line, the file expected for exampleRecipe. Children are sorted by name at every
// level, and the file ends in a line feed and is encoded as UTF-8.
QByteArray workedExample()
{
    QStringList l;
    l << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
      << "<collection>";
    // channelList sorts first among the root's children, so the recipe's channel list opens the
    // root.
    l << recipeLines(1);
    l << "    <currentImageIndex>0</currentImageIndex>"
      << "    <fixedDensiPtsList>"
      << "        <arrayElement_1>"
      << "            <fixedDensiPts>"
      << "                <arrayElement_1>"
      << "                    <pt_x>0.25</pt_x>"
      << "                    <pt_y>0.5</pt_y>"
      << "                </arrayElement_1>"
      << "                <size>1</size>"
      << "            </fixedDensiPts>"
      << "        </arrayElement_1>"
      << "        <size>1</size>"
      << "    </fixedDensiPtsList>";
    // The recipe's own elements between channelList and imageList, and after.
    const QStringList head = {"<imageColorTemp>5000</imageColorTemp>",
                              "<imageIlluRenderIntent>3</imageIlluRenderIntent>",
                              "<imageIlluminant>1</imageIlluminant>",
                              "<imageIlluminantName></imageIlluminantName>"};
    const QStringList middle = {"<imageObserver>0</imageObserver>",
                                "<imageObserverName></imageObserverName>"};
    // These follow imageParameterList in name order ("imagePa" sorts before "imagePr"), so they
    // are split from head and middle.
    const QStringList tail = {"<imageProfilePath></imageProfilePath>",
                              "<imageType>3</imageType>",
                              "<monitorRenderIntent>1</monitorRenderIntent>",
                              "<outputProfilePath></outputProfilePath>",
                              "<outputRenderIntent>3</outputRenderIntent>",
                              "<outputType>1</outputType>",
                              "<spotListName></spotListName>",
                              "<spotNameList>",
                              "    <size>0</size>",
                              "</spotNameList>",
                              "<spotOpacityList>",
                              "    <size>0</size>",
                              "</spotOpacityList>",
                              "<useOutputProfile>false</useOutputProfile>",
                              "<useWorkProfile>false</useWorkProfile>",
                              "<wantBitDepth>0</wantBitDepth>"};
    // workProfilePath and workRenderIntent come after wantSyncParameter ("want" sorts before
    // "work"), so they are kept apart from the tail.
    const QStringList last = {"<workProfilePath></workProfilePath>",
                              "<workRenderIntent>1</workRenderIntent>"};
    // Indents each line of a list to the given depth, so the recipe's fields can be placed both
    // under the root and inside imageParameterList.
    auto at = [](int depth, const QStringList &lines) {
        QStringList out;
        for (const QString &line : lines)
            out << QString(4 * depth, QLatin1Char(' ')) + line;
        return out;
    };
    // The imageI... names sort before imageList, which sorts before imageObserver, so the image
    // list sits between head and middle.
    l << at(1, head);
    l << "    <imageList>"
      << "        <arrayElement_1>"
      << "            <path>C:/Images/a.tif</path>"
      << "        </arrayElement_1>"
      << "        <size>1</size>"
      << "    </imageList>";
    l << at(1, middle);
    // imageParameterList sorts between imageObserverName and imageProfilePath, so the stored
    // recipe list comes before the tail.
    l << "    <imageParameterList>"
      << "        <arrayElement_1>";
    // The one stored recipe repeats all recipe fields at depth 3, in the same sorted order, with
    // its own channel list first.
    l << recipeLines(3) << at(3, head) << at(3, middle) << at(3, tail) << at(3, last);
    l << "        </arrayElement_1>"
      << "        <size>1</size>"
      << "    </imageParameterList>";
    l << at(1, tail);
    // wantSyncParameter is a collection field, sorted between wantBitDepth at the end of the tail
    // and the last two fields.
    l << "    <wantSyncParameter>true</wantSyncParameter>";
    l << at(1, last);
    l << "</collection>";
    // join leaves no line feed after the last line, so one is added.
    return (l.join('\n') + '\n').toUtf8();
}

} // namespace

// One collection written through setCollectionFile must match workedExample exactly, then read
// back unchanged both as raw keys and through the store's getters.
TEST_F(CollectionXmlTest, TheWorkedExampleIsWrittenByteForByte)
{
    const R r = exampleRecipe();
    {
        // No sync is called; the store's destruction at the end of this scope saves it, and only
        // then is the file read.
        kVR_Tarvel_CollectionXml store(path());
        // Arguments in the order the getters below read them back: current index 0, the image
        // list, the recipe list, the current recipe, the fixed points per image, and the sync
        // flag.
        store.setCollectionFile(0, {QStringLiteral("C:/Images/a.tif")}, {r}, r,
                                {{QPointF(0.25, 0.5)}}, true);
    }
    const QByteArray written = readFile(path());
    // Compared as std::string so a mismatch prints both documents as text.
    EXPECT_EQ(written.toStdString(), workedExample().toStdString());

    // Read back: the same collection; empty texts come back as empty texts.
    bool ok = false;
    const QSettings::SettingsMap keys = keysOf(written, &ok);
    ASSERT_TRUE(ok);
    ASSERT_TRUE(keys.contains("collection/imageProfilePath"));
    // The key exists with an empty string, not missing and not invalid, because the writer emits
    // <x></x> for an empty text.
    EXPECT_EQ(keys.value("collection/imageProfilePath"), QVariant(QString()));
    ASSERT_TRUE(keys.contains("collection/imageParameterList/1/imageObserverName"));
    EXPECT_EQ(keys.value("collection/imageParameterList/1/imageObserverName"),
              QVariant(QString()));
    EXPECT_EQ(keys.value("collection/imageList/1/path").toString(), "C:/Images/a.tif");
    // A second store over the same path reads the file the first one saved.
    kVR_Tarvel_CollectionXml store(path());
    EXPECT_EQ(store.status(), QSettings::NoError);
    EXPECT_EQ(store.collectionFileCurrentImageIndex(), 0);
    EXPECT_EQ(store.collectionFileImageList(), QStringList({"C:/Images/a.tif"}));
    EXPECT_TRUE(store.collectionFileWantSyncParameter());
    EXPECT_EQ(store.collectionFileFixedDensiPtsList(),
              QList<QList<QPointF>>({{QPointF(0.25, 0.5)}}));
    // R is compared with ==, so every field set or defaulted in exampleRecipe must survive the
    // round trip.
    const R back = store.collectionFileImageParameter();
    EXPECT_TRUE(back == r);
    const QList<R> list = store.collectionFileImageParameterList();
    ASSERT_EQ(list.size(), 1);
    EXPECT_TRUE(list.at(0) == r);
}

TEST_F(CollectionXmlTest, FormatEdgeCases)
{
    // what names the case in the trace; keys is compared only when ok is expected.
    struct Case
    {
        const char *what;
        QByteArray xml;
        bool ok;
        QSettings::SettingsMap keys;
    };
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    const Case cases[] = {
        {"numbers come back as text", head + "<collection><a>16</a><b>0.25</b><c>true</c></collection>",
         true, {{"collection/a", "16"}, {"collection/b", "0.25"}, {"collection/c", "true"}}},
        {"empty and blank texts give their keys",
         head + "<collection><a></a><b>  \n </b><c/><d>\t</d></collection>", true,
         {{"collection/a", ""}, {"collection/b", "  \n "}, {"collection/c", ""},
          {"collection/d", "\t"}}},
        {"blank texts of a group give no key",
         head + "<collection>\n <g>\n  <a>v</a>\n </g>\n</collection>", true,
         {{"collection/g/a", "v"}}},
        {"a text in pieces is taken whole",
         head + "<collection><a>x<!-- c -->y<![CDATA[<z>]]>&amp;&#13;</a></collection>", true,
         {{"collection/a", "xy<z>&\r"}}},
        {"a text before a child and blank after it",
         head + "<collection><b>one<c>v</c> </b></collection>", true,
         {{"collection/b", "one"}, {"collection/b/c", "v"}}},
        {"line ends of the file come as line feeds, a reference as carriage return",
         head + "<collection><a>1\r\n2\r3&#13;&#10;4</a></collection>", true,
         {{"collection/a", "1\n2\n3\r\n4"}}},
        {"an escaped text",
         head + "<collection><a escaped=\"true\">\\u0001\\\\u0001\\uFFFF\\ud800</a></collection>",
         true, {{"collection/a", QString("\x01\\u0001") + QChar(0xFFFF) + QChar(0xD800)}}},
        {"escapes in a text not marked so stay",
         head + "<collection><a>\\u0001\\</a><b escaped=\"1\">\\u0001</b></collection>", true,
         {{"collection/a", "\\u0001\\"}, {"collection/b", "\\u0001"}}},
        {"an escaped empty text", head + "<collection><a escaped=\"true\"/></collection>", true,
         {{"collection/a", ""}}},
        {"a lone backslash in an escaped text fails",
         head + "<collection><a escaped=\"true\">a\\b</a></collection>", false, {}},
        {"a backslash at the end of an escaped text fails",
         head + "<collection><a escaped=\"true\">a\\</a></collection>", false, {}},
        {"three digits in an escaped text fail",
         head + "<collection><a escaped=\"true\">\\u001</a></collection>", false, {}},
        {"no hexadecimal digit in an escaped text fails",
         head + "<collection><a escaped=\"true\">\\u00g1</a></collection>", false, {}},
        {"a sign in an escaped text fails",
         head + "<collection><a escaped=\"true\">\\u+001x</a></collection>", false, {}},
        {"a capital U in an escaped text fails",
         head + "<collection><a escaped=\"true\">\\U0001</a></collection>", false, {}},
        {"an escape cut short at the end fails",
         head + "<collection><a escaped=\"true\">x\\u00</a></collection>", false, {}},
        {"an escaped NUL", head + "<collection><a escaped=\"true\">\\u0000</a></collection>",
         true, {{"collection/a", QString(QChar(0))}}},
        {"escaped surrogates: a pair, lone halves and reversed ones",
         head + "<collection><a escaped=\"true\">\\ud83d\\ude00|\\ud83d|\\ude00|"
                "\\ude00\\ud83d</a></collection>",
         true,
         {{"collection/a", QString(QChar(0xD83D)) + QChar(0xDE00) + '|' + QChar(0xD83D) + '|'
                               + QChar(0xDE00) + '|' + QChar(0xDE00) + QChar(0xD83D)}}},
        {"an escaped group: its own text is escaped, its children's not",
         head + "<collection><g escaped=\"true\">\\u0001<c>\\u0001</c></g></collection>",
         true, {{"collection/g", "\x01"}, {"collection/g/c", "\\u0001"}}},
        {"another value of escaped leaves the text as it is",
         head + "<collection><a escaped=\"TRUE\">\\u0001</a><b escaped=\" true\">\\</b>"
                "<c escaped=\"\">\\u0001</c></collection>",
         true, {{"collection/a", "\\u0001"}, {"collection/b", "\\"}, {"collection/c", "\\u0001"}}},
        {"escaped beside other attributes",
         head + "<collection><a x=\"1\" escaped=\"true\" y=\"2\">\\u0001</a></collection>", true,
         {{"collection/a", "\x01"}}},
        {"escaped on the root is that of its own text only",
         head + "<collection escaped=\"true\"><a>\\u0001</a></collection>", true,
         {{"collection/a", "\\u0001"}}},
        {"a malformed escape in the root's own text fails",
         head + "<collection escaped=\"true\">\\x<a>v</a></collection>", false, {}},
        {"array elements lose their prefix",
         head + "<collection><imageList><arrayElement_1><path>x</path></arrayElement_1>"
                "</imageList></collection>",
         true, {{"collection/imageList/1/path", "x"}}},
        {"leading zeros stay", head + "<collection><arrayElement_007>v</arrayElement_007></collection>",
         true, {{"collection/007", "v"}}},
        {"attributes are ignored", head + "<collection a=\"1\"><b c=\"2\">v</b></collection>", true,
         {{"collection/b", "v"}}},
        {"comments are ignored", head + "<collection><!-- x --><b>v</b><!-- y --></collection>", true,
         {{"collection/b", "v"}}},
        {"text interrupted by a child keeps its last piece",
         head + "<collection><b>one<c>v</c>two</b></collection>", true,
         {{"collection/b", "two"}, {"collection/b/c", "v"}}},
        {"another root", head + "<other><b>v</b></other>", true, {{"other/b", "v"}}},
        {"a second root fails", head + "<collection><b>v</b></collection><collection/>", false, {}},
        {"no element fails", head, false, {}},
        {"truncated fails", head + "<collection><b>v</b><c>", false, {}},
        {"junk fails", QByteArray("\x01\x02junk<<>>", 10), false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        bool ok = false;
        // Each case is parsed from memory, with no file and no store in between.
        const QSettings::SettingsMap keys = keysOf(c.xml, &ok);
        EXPECT_EQ(ok, c.ok);
        // For reads expected to fail, only the result is checked; whatever keys they left are
        // ignored.
        if (c.ok)
            EXPECT_EQ(keys, c.keys);
    }
}

// A document deeper than 32 elements, or with an element name longer than 256 characters, makes
// readXmlFile return false.
TEST_F(CollectionXmlTest, DepthAndNameLengthAreBounded)
{
    // The outermost <e> is the root and counts toward depth, so nested(32) has exactly 32 levels
    // including the root.
    auto nested = [](int depth) {
        QByteArray xml;
        for (int i = 0; i < depth; ++i)
            xml += "<e>";
        xml += "v";
        for (int i = 0; i < depth; ++i)
            xml += "</e>";
        return xml;
    };
    auto named = [](int length) {
        const QByteArray name(length, 'n');
        return "<collection><" + name + ">v</" + name + "></collection>";
    };
    struct Case
    {
        const char *what;
        QByteArray xml;
        bool ok;
    };
    // Each limit is tested at its edge and one past it; depth 60000 also checks that a very deep
    // document is refused rather than followed.
    const Case cases[] = {
        {"depth 32", nested(32), true},
        {"depth 33", nested(33), false},
        {"depth 60000", nested(60000), false},
        {"name of 256", named(256), true},
        {"name of 257", named(257), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // ok starts opposite to the expected result, so a read that never sets ok cannot pass.
        bool ok = !c.ok;
        keysOf(c.xml, &ok);
        EXPECT_EQ(ok, c.ok);
    }
    // A long array element name counts with its prefix.
    bool ok = true;
    // The name is arrayElement_ (13 characters) plus 250 digits, 263 in all, over 256, even though
    // the key built from it would hold only the 250 digits.
    keysOf("<collection><arrayElement_" + QByteArray(250, '1') + ">v</arrayElement_"
               + QByteArray(250, '1') + "></collection>",
           &ok);
    EXPECT_FALSE(ok);
}

// writeXmlFile returns false for a device that takes no bytes and for keys that cannot share the
// one root; a key equal to the root name becomes the root's text.
TEST_F(CollectionXmlTest, WriterFailuresAreReported)
{
    // One key under the root "collection" forms a valid document alone.
    QSettings::SettingsMap map;
    map.insert("collection/imageList/1/path", QStringLiteral("/ab.tif"));
    QBuffer good;
    good.open(QIODevice::WriteOnly);
    EXPECT_TRUE(writeXmlFile(good, map));

    // A device that takes no bytes.
    QBuffer readOnly;
    // Opened read-only, the buffer refuses every write.
    readOnly.open(QIODevice::ReadOnly);
    EXPECT_FALSE(writeXmlFile(readOnly, map));

    // Keys that would make a second root element: nothing is written.
    const QStringList others = {QStringLiteral("a"), QStringLiteral("collection!"),
                                QStringLiteral("other/x"), QStringLiteral("arrayElement_1")};
    // Each of these has a first segment other than "collection", so writing it with the map would
    // need a second root element.
    for (const QString &other : others) {
        SCOPED_TRACE(other.toStdString());
        // A fresh copy for each name, so only one foreign key is added at a time.
        QSettings::SettingsMap two = map;
        two.insert(other, QStringLiteral("v"));
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        EXPECT_FALSE(writeXmlFile(buffer, two));
    }
    // A key that is the root itself is its text.
    QSettings::SettingsMap withRootText = map;
    // The key "collection" alone is the root element's own text, written beside its children.
    withRootText.insert(QStringLiteral("collection"), QStringLiteral("t"));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(writeXmlFile(buffer, withRootText));
    bool ok = false;
    // Reading the written bytes gives back exactly the map, including the root's text key.
    EXPECT_EQ(keysOf(buffer.data(), &ok), withRootText);
    EXPECT_TRUE(ok);
}

// Another program replaces the file by a document of another root between
// the store's reading and its save: the settings library keeps the keys it
// finds then beside the collection, which would make a second root element
// and leave a file no one can read. The save fails, the file stays readable,
// and the next save writes the collection.
TEST_F(CollectionXmlTest, ASaveNeverWritesASecondRootElement)
{
    {
        // Creates a valid collection file that the next store reads when it opens.
        kVR_Tarvel_CollectionXml store(path());
        store.setCollectionFile(0, {QStringLiteral("/a.tif")}, {R()}, R(), {{}}, false);
        ASSERT_TRUE(store.sync());
    }
    const QByteArray other = "<?xml version=\"1.0\"?>\n<other><x>kept</x></other>\n";
    {
        kVR_Tarvel_CollectionXml store(path());
        // Written after the store has read the file, so the store's keys and the file now differ.
        ASSERT_TRUE(writeFile(path(), other));
        // Without the older time, the library could take the file as unchanged and keep the keys
        // it already had.
        ASSERT_TRUE(readAnew(path()));
        // Clearing removes the store's keys, but the failing sync shows the other root's keys
        // found on save still cannot share the file.
        store.clear();
        store.setCollectionFile(0, {QStringLiteral("/b.tif")}, {R()}, R(), {{}}, true);
        // Keys from two roots cannot form one document, so sync returns false instead of writing.
        EXPECT_FALSE(store.sync());
    }
    // The refused save leaves the other program's document byte for byte.
    EXPECT_EQ(readFile(path()), other);
    bool ok = false;
    // The file is still a well-formed document, so a reader sees no damage.
    keysOf(readFile(path()), &ok);
    EXPECT_TRUE(ok);
    {
        kVR_Tarvel_CollectionXml store(path());
        // A store opened over the other document reads its keys; clear drops them, so this save
        // has only the collection's keys.
        store.clear();
        store.setCollectionFile(0, {QStringLiteral("/b.tif")}, {R()}, R(), {{}}, true);
        store.sync();
    }
    const QSettings::SettingsMap keys = keysOf(readFile(path()), &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(keys.value(QStringLiteral("collection/imageList/1/path")),
              QVariant(QStringLiteral("/b.tif")));
    // The other root's key is gone because clear removed it before the save.
    EXPECT_FALSE(keys.contains(QStringLiteral("other/x")));
}

namespace {

// The store over a collection file, with its setter of any key.
class ValueStore : public kVR_Tarvel_CollectionXml
{
public:
    using kVR_Tarvel_CollectionXml::kVR_Tarvel_CollectionXml;
    using kVR_Tarvel_Xml::storeValue;
};

} // namespace

// Each value goes through three steps: stored, saved and read from disk, then saved again with the
// file reopened and read once more. Text must come back exactly; ints, doubles and bools must come
// back exactly through their conversions.
TEST_F(CollectionXmlTest, EveryValueComesBackAsItWasStored)
{
    // A value stored, the file closed and opened again: the value comes
    // back as its callers read it, and again after the reopened file is
    // saved once more. line: the value's line in the file, where it
    // matters.
    enum Read { asText, asInt, asDouble, asBool };
    // line is a piece of the saved file expected to appear, or null where the exact bytes are not
    // checked.
    struct Case
    {
        const char *what;
        QVariant stored;
        Read read;
        const char *line;
    };
    // A valid surrogate pair in this order; either half alone, or the two reversed, is not valid
    // UTF-16.
    const QChar high(0xD83D), low(0xDE00);
    QString controls;
    // Every control character from U+0001 to U+001F. NUL is left out, and the escape rules handle
    // it separately.
    for (ushort u = 1; u < 0x20; ++u)
        controls += QChar(u);
    const Case cases[] = {
        {"a path", QStringLiteral("/images/a b.tif"), asText, "<v>/images/a b.tif</v>"},
        {"an empty text", QStringLiteral(""), asText, "<v></v>"},
        {"spaces", QStringLiteral("   "), asText, "<v>   </v>"},
        {"a tab", QStringLiteral("\t"), asText, nullptr},
        {"a line feed", QStringLiteral("\n"), asText, nullptr},
        {"blanks around a text", QStringLiteral(" a\t"), asText, nullptr},
        {"a carriage return inside", QStringLiteral("/a\rb.tif"), asText, "<v>/a&#13;b.tif</v>"},
        {"a carriage return only", QStringLiteral("\r"), asText, "<v>&#13;</v>"},
        {"carriage returns and line feeds", QStringLiteral("\r\na\r\n\r\rb\r"), asText, nullptr},
        {"markup", QStringLiteral("<a> & \"b\" 'c' ]]>"), asText, nullptr},
        {"backslashes and an escape-like text", QStringLiteral("C:\\dir\\u0001\\"), asText,
         "<v>C:\\dir\\u0001\\</v>"},
        {"a surrogate pair", QString(QStringLiteral("/")) + high + low + QStringLiteral(".tif"),
         asText, nullptr},
        {"a control character", QStringLiteral("/a\x01" "b.tif"), asText,
         "<v escaped=\"true\">/a\\u0001b.tif</v>"},
        {"every control character", controls, asText, nullptr},
        {"U+FFFE and U+FFFF", QString(QChar(0xFFFE)) + QChar(0xFFFF), asText,
         "<v escaped=\"true\">\\ufffe\\uffff</v>"},
        {"a lone high surrogate", QString(QStringLiteral("/a")) + high + QStringLiteral(".tif"),
         asText, "<v escaped=\"true\">/a\\ud83d.tif</v>"},
        {"a lone low surrogate at the end", QString(QStringLiteral("/a")) + low, asText, nullptr},
        {"surrogates in the wrong order", QString(low) + high, asText, nullptr},
        {"a control character beside backslashes, line ends and a pair",
         QString(QStringLiteral("C:\\a\x02\r\n\\u0002\\ ")) + high + low, asText,
         "<v escaped=\"true\">C:\\\\a\\u0002&#13;"},
        {"0", 0, asInt, "<v>0</v>"},
        {"a negative int", -7, asInt, nullptr},
        {"the largest int", std::numeric_limits<int>::max(), asInt, nullptr},
        {"the smallest int", std::numeric_limits<int>::min(), asInt, nullptr},
        {"a colour temperature", 6500.5, asDouble, "<v>6500.5</v>"},
        {"a coordinate", 0.1 + 0.2, asDouble, nullptr},
        {"a tiny number", 1e-300, asDouble, nullptr},
        {"a negative number", -2.5, asDouble, nullptr},
        {"true", true, asBool, "<v>true</v>"},
        {"false", false, asBool, "<v>false</v>"},
    };
    // Both sizes are compared for text as well, so no character is lost or gained where two
    // strings could still print alike.
    auto check = [](const QVariant &back, const Case &c) {
        ASSERT_TRUE(back.isValid());
        bool ok = true;
        switch (c.read) {
        case asText:
            EXPECT_EQ(back.toString(), c.stored.toString());
            EXPECT_EQ(back.toString().size(), c.stored.toString().size());
            break;
        case asInt:
            // ok catches a value read back that is not a whole number at all.
            EXPECT_EQ(back.toInt(&ok), c.stored.toInt());
            break;
        case asDouble:
            // Doubles must match exactly, so 0.1 + 0.2 and 1e-300 have to be written with enough
            // digits to read back the same value.
            EXPECT_EQ(back.toDouble(&ok), c.stored.toDouble());
            break;
        case asBool:
            EXPECT_EQ(back.toBool(), c.stored.toBool());
            break;
        }
        EXPECT_TRUE(ok);
    };
    // Each case starts from a missing file, so no earlier value or lock remains.
    auto roundTrip = [&](const Case &c) {
        QFile::remove(path());
        {
            ValueStore store(path());
            // The leading slash names the key the file shows as <v> under the root collection.
            store.storeValue(QStringLiteral("/collection/v"), c.stored);
            ASSERT_TRUE(store.sync());
            EXPECT_EQ(store.status(), QSettings::NoError);
        }
        // The line is checked in the first save only, since that is the file storeValue produced
        // directly.
        if (c.line) {
            EXPECT_TRUE(readFile(path()).contains(c.line)) << readFile(path()).toStdString();
        }
        // The reopened store then parses the file instead of keeping the keys it last saw.
        ASSERT_TRUE(readAnew(path()));
        {
            ValueStore store(path());
            EXPECT_EQ(store.status(), QSettings::NoError);
            check(store.value(QStringLiteral("/collection/v"), QVariant()), c);
            // A save of the reopened file writes the value again.
            store.storeValue(QStringLiteral("/collection/w"), 1);
            ASSERT_TRUE(store.sync());
            EXPECT_EQ(store.status(), QSettings::NoError);
        }
        // Aged again so the last store reads the rewritten file.
        ASSERT_TRUE(readAnew(path()));
        ValueStore store(path());
        EXPECT_EQ(store.status(), QSettings::NoError);
        check(store.value(QStringLiteral("/collection/v"), QVariant()), c);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        roundTrip(c);
    }
}

// A file that fails to parse gives FormatError; sizes that are huge or negative parse but give no
// entries. In both cases every list comes back empty without building entries.
TEST_F(CollectionXmlTest, MalformedFilesFailOrGiveEmptyListsAtOnce)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The root plus 32 <e> elements is 33 levels, one past the limit.
    QByteArray deep = head + "<collection>";
    for (int i = 0; i < 32; ++i)
        deep += "<e>";
    deep += "v";
    for (int i = 0; i < 32; ++i)
        deep += "</e>";
    deep += "</collection>";
    struct Case
    {
        const char *what;
        QByteArray xml;
        QSettings::Status status;
    };
    // The 300-character name and the 64 bytes of 0x7f are beyond the name limit and not
    // well-formed, so both fail like the truncated file.
    const Case cases[] = {
        {"depth 33", deep, QSettings::FormatError},
        {"long name", head + "<collection><" + QByteArray(300, 'x') + ">1</" + QByteArray(300, 'x')
                          + "></collection>",
         QSettings::FormatError},
        {"truncated", head + "<collection><imageList><size>3", QSettings::FormatError},
        {"junk", QByteArray(64, '\x7f'), QSettings::FormatError},
        {"size 2,000,000,000",
         head + "<collection><imageList><size>2000000000</size></imageList>"
                "<imageParameterList><size>2000000000</size></imageParameterList>"
                "<fixedDensiPtsList><size>2000000000</size></fixedDensiPtsList>"
                "<channelList><size>2000000000</size></channelList></collection>",
         QSettings::NoError},
        {"size -3",
         head + "<collection><imageList><size>-3</size></imageList>"
                "<imageParameterList><size>-3</size></imageParameterList>"
                "<fixedDensiPtsList><size>-3</size></fixedDensiPtsList>"
                "<channelList><size>-3</size></channelList></collection>",
         QSettings::NoError},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeFile(path(), c.xml));
        kVR_Tarvel_CollectionXml store(path());
        EXPECT_EQ(store.status(), c.status);
        // A size of 2,000,000,000 with no entries must still give an empty list, not two billion
        // empty entries.
        EXPECT_TRUE(store.collectionFileImageList().isEmpty());
        EXPECT_TRUE(store.collectionFileImageParameterList().isEmpty());
        EXPECT_TRUE(store.collectionFileFixedDensiPtsList().isEmpty());
        EXPECT_TRUE(store.collectionFileImageParameter().channelList().isEmpty());
    }
}

TEST_F(CollectionXmlTest, ArraysYieldTheEntriesTheyHold)
{
    // A file of a few hundred bytes whose numbers and sizes lie: each read
    // yields the entries present within the stored size, by increasing
    // number, and pays only for those.
    const struct Case
    {
        const char *what;
        QByteArray arrays;
        QStringList paths;
        QVector<bool> channels;
    } cases[] = {
        {"entry 10,000,000 with its size",
         "<imageList><arrayElement_10000000><path>/a.tif</path></arrayElement_10000000>"
         "<size>10000000</size></imageList>",
         {"/a.tif"},
         {}},
        {"entry 2,000,000,000 with its size",
         "<channelList><arrayElement_2000000000><isChannelActive>true</isChannelActive>"
         "</arrayElement_2000000000><size>2000000000</size></channelList>",
         {},
         {true}},
        {"entry 2^31-1 with its size",
         "<imageList><arrayElement_2147483647><path>/z.tif</path></arrayElement_2147483647>"
         "<size>2147483647</size></imageList>",
         {"/z.tif"},
         {}},
        {"gaps, an empty path and a number with leading zeros",
         "<imageList>"
         "<arrayElement_1><path>/a.tif</path></arrayElement_1>"
         "<arrayElement_3><path>/c.tif</path></arrayElement_3>"
         "<arrayElement_4><path></path></arrayElement_4>"
         "<arrayElement_0004><path>/d.tif</path></arrayElement_0004>"
         "<size>9</size></imageList>",
         {"/a.tif", "/c.tif", ""},
         {}},
        {"a size smaller than the entries",
         "<channelList><arrayElement_1><isChannelActive>true</isChannelActive></arrayElement_1>"
         "<arrayElement_2><isChannelActive>true</isChannelActive></arrayElement_2>"
         "<size>1</size></channelList>",
         {},
         {true}},
        {"a negative size",
         "<imageList><arrayElement_1><path>/a.tif</path></arrayElement_1>"
         "<size>-2147483648</size></imageList>",
         {},
         {}},
        {"names that are no entry numbers",
         "<imageList><arrayElement_x><path>/x.tif</path></arrayElement_x>"
         "<arrayElement_-3><path>/m.tif</path></arrayElement_-3>"
         "<arrayElement_0><path>/0.tif</path></arrayElement_0>"
         "<arrayElement_2><path>/b.tif</path></arrayElement_2>"
         "<size>x</size></imageList>",
         {},
         {}},
    };
    // Each document is written without an XML declaration, which readXmlFile accepts.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile::remove(path());
        // The arrays sit directly under the root, where the store looks for the collection's
        // lists.
        ASSERT_TRUE(writeFile(path(), "<collection>" + c.arrays + "</collection>"));
        kVR_Tarvel_CollectionXml store(path());
        // Only entries numbered from 1 up to size are taken, in increasing order. In the gaps
        // case, entries 1, 3 and 4 give three paths within size 9, and /d.tif under 0004 is not
        // taken. A size that is negative or not a number gives none.
        EXPECT_EQ(store.collectionFileImageList(), c.paths);
        // The current recipe's channels come from the root's channelList, whose cases here give
        // one active channel.
        EXPECT_EQ(store.collectionFileImageParameter().channelList(), c.channels);
    }
}

// Keys under a root other than collection are not collection data, so the store opens without
// error and with every default.
TEST_F(CollectionXmlTest, AnotherRootOpensAsAnEmptyCollection)
{
    ASSERT_TRUE(writeFile(path(), "<other><currentImageIndex>3</currentImageIndex>"
                                  "<wantSyncParameter>true</wantSyncParameter></other>"));
    kVR_Tarvel_CollectionXml store(path());
    EXPECT_EQ(store.status(), QSettings::NoError);
    // The 3 and true under <other> are ignored, leaving 0 and false.
    EXPECT_EQ(store.collectionFileCurrentImageIndex(), 0);
    EXPECT_FALSE(store.collectionFileWantSyncParameter());
    EXPECT_TRUE(store.collectionFileImageList().isEmpty());
}

TEST_F(CollectionXmlTest, ADocumentCostsWhatItsBytesHold)
{
    // Every text of an element gives a key naming all the elements around
    // it: under 31 names of 256 characters each, a text of a few bytes would
    // make a key of 8,000 characters. Such documents cost no more to read
    // than a plain one of the same size, and the keys taken from any
    // document stay within a fixed multiple of its characters.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection>";
    // Thirty names of 256 characters are nested under collection, and each case adds at most one
    // more level. That makes up to 32 levels, within the depth limit.
    QByteArray open, close;
    for (int i = 0; i < 30; ++i) {
        // 255 copies of a letter plus a digit: exactly the longest name allowed, and different
        // from its neighbours.
        const QByteArray name = QByteArray(255, char('a' + i % 26)) + QByteArray::number(i % 10);
        open += "<" + name + ">";
        close.prepend("</" + name + ">");
    }
    // 16000 repeats make each case about a quarter of a megabyte. Keying 16000 texts under the
    // full 30-name path would take over 120 million characters.
    const int n = 16000;
    QByteArray siblings, pieces, duplicates, escapes, escapedSiblings;
    for (int i = 0; i < n; ++i) {
        siblings += "<k" + QByteArray::number(i) + ">1</k" + QByteArray::number(i) + ">";
        // Each empty comment splits the text, so one element holds 16000 text pieces.
        pieces += "1<!---->";
        // Every entry is number 1, so all 16000 are duplicates of the same key.
        duplicates += "<arrayElement_1><path>/a.tif</path></arrayElement_1>";
        // Each unit holds three escapes: U+0001, an escaped backslash, and a lone surrogate.
        escapes += "\\u0001\\\\\\ud800";
        escapedSiblings += "<k" + QByteArray::number(i) + " escaped=\"true\">\\u0001</k"
                           + QByteArray::number(i) + ">";
    }
    const struct Case
    {
        const char *what;
        QByteArray xml;
    } cases[] = {
        {"short texts under long names", head + open + siblings + close + "</collection>"},
        {"one text in many pieces under long names",
         head + open + "<k>" + pieces + "</k>" + close + "</collection>"},
        {"many duplicate entries",
         head + "<imageList>" + duplicates + "<size>1</size></imageList></collection>"},
        {"one escaped text of many escapes",
         head + "<k escaped=\"true\">" + escapes + "</k></collection>"},
        {"many escaped texts", head + escapedSiblings + "</collection>"},
    };
    // The peer: a plain document of short keys, as large as the case.
    auto plain = [&head](int size) {
        // Short names and short texts, grown until at least as large as the case, give the cost of
        // an ordinary document.
        QByteArray flat = head;
        for (int i = 0; flat.size() < size; ++i)
            flat += "<k" + QByteArray::number(i) + ">1</k" + QByteArray::number(i) + ">";
        return flat + "</collection>";
    };
    // Measures this thread's CPU time to open a store and read one list, which parses the whole
    // file.
    auto readCost = [this](const QByteArray &xml) {
        QFile::remove(path());
        EXPECT_TRUE(writeFile(path(), xml));
        const double start = tarvel_test::threadCpuMs();
        kVR_Tarvel_CollectionXml store(path());
        store.collectionFileImageList();
        return tarvel_test::threadCpuMs() - start;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The peer is measured first, so it runs under the same conditions just before the case.
        const double peer = readCost(plain(c.xml.size()));
        const double cost = readCost(c.xml);
        // Four times the peer plus 20 ms leaves room for timing noise but not for cost that grows
        // with name length times text count.
        EXPECT_LT(cost, 4 * peer + 20) << cost << " ms, the peer " << peer << " ms";
        bool ok = false;
        const QSettings::SettingsMap keys = keysOf(c.xml, &ok);
        qint64 characters = 0;
        for (auto it = keys.constBegin(); it != keys.constEnd(); ++it)
            characters += it.key().size() + it.value().toString().size();
        // The bound holds whether or not the read succeeds; ok is only printed when the bound
        // fails.
        EXPECT_LE(characters, 16 * qint64(c.xml.size()) + (1 << 20)) << ok;
    }
}

namespace {

// A device without a size (a pipe, or a file that grows while it is read)
// holding a well-formed document: its head, comments until about size
// bytes, its tail.
class GrowingDocument : public QIODevice
{
public:
    // The unit is 4 + 4089 + 3 = 4096 bytes, so a size of 1 MiB gives (1048576 - head - tail) /
    // 4096 comment units. The total comes out a little under size.
    GrowingDocument(const QByteArray &head, const QByteArray &tail, qint64 size)
        : m_head(head), m_tail(tail), m_units((size - head.size() - tail.size()) / unit().size())
    {
        // Opened at construction, so it can be handed straight to readXmlFile.
        open(QIODevice::ReadOnly);
    }
    // Sequential, so a reader gets no size ahead of time and learns the end only when readData
    // returns -1.
    bool isSequential() const override { return true; }
    // Counts every byte handed out, so a test can bound how far the reader went.
    qint64 bytesGiven() const { return m_given; }

protected:
    // Hands out the head, then m_units comment units, then the tail, then -1 for the end. Each
    // part is queued in m_pending and given out over as many calls as maxSize needs.
    qint64 readData(char *data, qint64 maxSize) override
    {
        // The next part is queued only when the last one has been fully handed out, so parts never
        // interleave.
        if (m_pending.isEmpty()) {
            if (m_part == 0)
                m_pending = m_head;
            else if (m_part <= m_units)
                m_pending = unit();
            else if (m_part == m_units + 1)
                m_pending = m_tail;
            else
                return -1;
            ++m_part;
        }
        // A read never returns more than the caller asked for or more than is pending.
        const qint64 n = std::min<qint64>(maxSize, m_pending.size());
        std::copy(m_pending.constData(), m_pending.constData() + n, data);
        // The cast to int holds because a pending part is never larger than the head, the tail or
        // one 4096-byte unit.
        m_pending.remove(0, int(n));
        m_given += n;
        return n;
    }
    // The device is read-only, so every write is refused.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    // A comment of 4096 bytes, filling the document with content that adds no keys.
    static QByteArray unit() { return "<!--" + QByteArray(4089, ' ') + "-->"; }

    QByteArray m_head, m_tail, m_pending;
    // Number of comment units between the head and the tail.
    qint64 m_units;
    qint64 m_part = 0;
    // Grows with every byte returned and never shrinks.
    qint64 m_given = 0;
};

} // namespace

// A stream with no known size is read fully when small. Once it passes
// kVR_Tarvel_maxStoreFileSize, readXmlFile gives up within 64 KiB past the limit instead of
// reading to the end.
TEST_F(CollectionXmlTest, ADocumentWithoutASizeIsReadNoFurtherThanTheLargestFile)
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n<collection><a>v</a>";
    const QByteArray tail = "</collection>\n";
    QSettings::SettingsMap map;
    {
        // 1 MiB, well within the limit, is read to the end and gives the head's one key.
        GrowingDocument small(head, tail, 1 << 20);
        EXPECT_TRUE(readXmlFile(small, map));
        EXPECT_EQ(map.value(QStringLiteral("collection/a")), QVariant(QStringLiteral("v")));
    }
    map.clear();
    // 1 MiB past the limit, so reading only fails if it stops early.
    GrowingDocument large(head, tail, kVR_Tarvel_maxStoreFileSize + (1 << 20));
    EXPECT_FALSE(readXmlFile(large, map));
    // The reader may take up to 64 KiB past the limit before giving up.
    EXPECT_LE(large.bytesGiven(), kVR_Tarvel_maxStoreFileSize + (1 << 16));
}

TEST_F(CollectionXmlTest, AnInodeALeftLockNotesIsNotTakenForTheCopyOnceGivenToAnother)
{
    // A run killed before its rename leaves its copy and its lock; the next
    // store over the file removes the copy, but the lock stays until a store
    // takes it over. The copy's inode number may then go to a new file, say
    // the user's backup named like a copy: another program reading the same
    // left lock leaves that file, which is not the copy the lock noted.
    {
        kVR_Tarvel_CollectionXml store(path());
        store.setCollectionFile(0, {QStringLiteral("/a.tif")}, {R()}, R(), {{}}, false);
        ASSERT_TRUE(store.sync());
    }
    // The child is killed at the rename of its save, leaving the old file, the new copy and the
    // lock.
    const int status =
        tarvel_test::storeInChild(path(), tarvel_test_storeStepKillAtRename, [this] {
            kVR_Tarvel_CollectionXml store(path());
            store.setCollectionFile(0, {QStringLiteral("/b.tif")}, {R()}, R(), {{}}, true);
            store.sync();
        });
    ASSERT_TRUE(tarvel_test::killed(status)) << status;
    const QString lock = path() + QStringLiteral(".lock");
    auto names = [this] {
        return QDir(dir.path()).entryList(QDir::Files, QDir::Name).join(QLatin1Char(' '));
    };
    // Three files: c.xml, the copy the killed store wrote and its lock.
    ASSERT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << names().toStdString();
    {
        // Opening a store is enough to remove the copy; nothing is saved here.
        kVR_Tarvel_CollectionXml store(path());
    }
    // The copy is gone and the lock is left.
    ASSERT_EQ(names(), QStringLiteral("c.xml c.xml.lock"));
    // The user's backup, and the lock as it reads once the backup has the
    // copy's inode number.
    const QString backup = path("c.xml.backup");
    // The backup gets its own inode, which the lock is then made to name.
    ASSERT_TRUE(QFile::copy(path(), backup));
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(backup).constData(), &st), 0);
    // Each lock line is split on spaces; a line starting with "copy" has the copy's inode as its
    // third field.
    QList<QByteArray> lines = readFile(lock).split('\n');
    int noted = 0;
    for (QByteArray &line : lines) {
        QList<QByteArray> fields = line.split(' ');
        // Lines that are not a copy entry, or are too short, are kept as they are.
        if (fields.size() < 3 || fields.first() != "copy")
            continue;
        // Makes the lock claim the backup's inode as the copy it left.
        fields[2] = QByteArray::number(quint64(st.st_ino));
        line = fields.join(' ');
        ++noted;
    }
    // Exactly one copy entry must exist, or the lock did not record the copy as expected.
    ASSERT_EQ(noted, 1);
    // The new lock is written beside the lock and then renamed over it, so it is never read
    // half-written.
    ASSERT_TRUE(writeFile(lock + QStringLiteral(".new"), lines.join('\n')));
    ASSERT_TRUE(::rename(QFile::encodeName(lock + QStringLiteral(".new")).constData(),
                         QFile::encodeName(lock).constData())
                == 0);
    {
        // The store reads the old collection and must not take the backup for the left copy just
        // because the inode matches.
        kVR_Tarvel_CollectionXml store(path());
        EXPECT_EQ(store.collectionFileImageList(), QStringList{QStringLiteral("/a.tif")});
    }
    // The backup survives with the file and the lock.
    EXPECT_EQ(names(), QStringLiteral("c.xml c.xml.backup c.xml.lock"));
    // The backup still holds a full copy of the file's collection.
    EXPECT_EQ(readFile(backup), readFile(path()));
}

// Opening a file one byte larger than kVR_Tarvel_maxStoreFileSize costs about what opening a 1 MiB
// file costs, and gives the default index 0. A save over it then writes a small, readable
// collection.
TEST_F(CollectionXmlTest, ADocumentLargerThanAnyCollectionIsNotRead)
{
    // A well-formed document larger than any collection file (reading it
    // would take about ten times its size in memory) is refused before a
    // byte is read: opening it costs what a small one's does, and a save
    // over it writes the new collection.
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<collection>"
                            "<currentImageIndex>3</currentImageIndex>";
    const QByteArray tail = "</collection>\n";
    // Writes head, then spaces in 1 MiB chunks, then tail, and succeeds only if the file has
    // exactly size bytes.
    auto write = [&](qint64 size) {
        QFile file(path());
        if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size())
            return false;
        const QByteArray spaces(1 << 20, ' ');
        // Each chunk is cut to what is left, so the body fills exactly size minus head and tail.
        for (qint64 left = size - head.size() - tail.size(); left > 0; left -= spaces.size())
            if (file.write(spaces.constData(), std::min<qint64>(left, spaces.size())) <= 0)
                return false;
        return file.write(tail) == tail.size() && file.size() == size;
    };
    // index is 3 only when the store read the file; status must be NoError exactly then.
    auto open = [this](int *index) {
        const double start = tarvel_test::threadCpuMs();
        kVR_Tarvel_CollectionXml store(path());
        *index = store.collectionFileCurrentImageIndex();
        // For the oversized file, the default 0 must come with an error status, not with NoError.
        EXPECT_EQ(store.status() == QSettings::NoError, *index == 3);
        return tarvel_test::threadCpuMs() - start;
    };
    int index = 0;
    // 1 MiB is read normally and sets the peer cost.
    ASSERT_TRUE(write(1 << 20));
    const double peer = open(&index);
    EXPECT_EQ(index, 3);
    // One byte past the limit is enough to refuse the file.
    ASSERT_TRUE(write(kVR_Tarvel_maxStoreFileSize + 1));
    const double cost = open(&index);
    EXPECT_EQ(index, 0);
    // The same bound as the other cost checks: four times the peer plus 20 ms.
    EXPECT_LT(cost, 4 * peer + 20) << cost << " ms, the peer " << peer << " ms";
    {
        // Clearing drops whatever was read, and the new collection with index 1 and two images
        // replaces the oversized file.
        kVR_Tarvel_CollectionXml store(path());
        store.clear();
        store.setCollectionFile(1, {QStringLiteral("/a.tif"), QStringLiteral("/b.tif")},
                                {R(), R()}, R(), {{}, {}}, false);
        store.sync();
    }
    kVR_Tarvel_CollectionXml store(path());
    EXPECT_EQ(store.status(), QSettings::NoError);
    EXPECT_EQ(store.collectionFileCurrentImageIndex(), 1);
    // Under 1 MiB shows the megabytes of spaces were not written back.
    EXPECT_LT(QFileInfo(path()).size(), 1 << 20);
}

TEST_F(CollectionXmlTest, AStoreKilledAfterTheRenameLeavesTheNewFileWhole)
{
    // Killed after renaming its copy into place, still holding the lock
    // that notes the copy: the copy is the file now, which the next store
    // reads whole and never removes.
    {
        kVR_Tarvel_CollectionXml store(path());
        store.setCollectionFile(0, {QStringLiteral("/a.tif")}, {R()}, R(), {{}}, false);
        ASSERT_TRUE(store.sync());
    }
    // The child is killed just after its copy has been renamed over c.xml, while the lock still
    // names that copy.
    const int status =
        tarvel_test::storeInChild(path(), tarvel_test_storeStepKillAfterRename, [this] {
            kVR_Tarvel_CollectionXml store(path());
            store.clear();
            store.setCollectionFile(0, {QStringLiteral("/b.tif")}, {R()}, R(), {{}}, true);
            store.sync();
        });
    ASSERT_TRUE(tarvel_test::killed(status)) << status;
    auto names = [this] {
        return QDir(dir.path()).entryList(QDir::Files, QDir::Name).join(QLatin1Char(' '));
    };
    // No copy is left, since the rename already made it the file; only the lock remains beside it.
    EXPECT_EQ(names(), QStringLiteral("c.xml c.xml.lock"));
    // The file must be read from disk, since the child's save happened outside this process.
    ASSERT_TRUE(readAnew(path()));
    {
        kVR_Tarvel_CollectionXml store(path());
        EXPECT_EQ(store.status(), QSettings::NoError);
        EXPECT_EQ(store.collectionFileImageList(), QStringList{QStringLiteral("/b.tif")});
    }
    // Reading alone leaves the lock; it must not remove c.xml, even though the lock notes it as
    // the copy.
    EXPECT_EQ(names(), QStringLiteral("c.xml c.xml.lock"));
    {
        kVR_Tarvel_CollectionXml store(path());
        store.setCollectionFile(0, {QStringLiteral("/c.tif")}, {R()}, R(), {{}}, false);
        // A save takes the lock over, writes and then releases it.
        EXPECT_TRUE(store.sync());
    }
    // After the successful save, no lock is left.
    EXPECT_EQ(names(), QStringLiteral("c.xml"));
}

TEST_F(CollectionXmlTest, ACopyLeftByAKilledStoreGoesWhenTheFileIsOpenedAgain)
{
    // A run killed (SIGKILL) between naming its new copy of the file and
    // renaming it over the file leaves that copy behind, and its lock. The
    // next store over the file removes the copy, and only it: a file of the
    // user's named like a copy stays. Kill after kill, nothing accumulates,
    // and the file holds the collection stored before, whole.
    {
        kVR_Tarvel_CollectionXml store(path());
        store.setCollectionFile(0, {QStringLiteral("/a.tif")}, {R()}, R(), {{}}, false);
        ASSERT_TRUE(store.sync());
    }
    const QByteArray whole = readFile(path());
    // A file of the user's, named like a copy, that must survive every cleanup.
    ASSERT_TRUE(writeFile(path("c.xml.backup"), whole));
    const QStringList users = {QStringLiteral("c.xml"), QStringLiteral("c.xml.backup")};
    // Lists hidden and system entries too, so nothing a killed store leaves can escape the count.
    auto entries = [this] {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::Name)
            .join(QLatin1Char(' '))
            .toStdString();
    };
    // Three kills in a row show that each cleanup leaves nothing behind that builds up.
    for (int kill = 1; kill <= 3; ++kill) {
        SCOPED_TRACE(kill);
        const int status =
            tarvel_test::storeInChild(path(), tarvel_test_storeStepKillAtRename, [this, kill] {
                kVR_Tarvel_CollectionXml store(path());
                store.clear();
                store.setCollectionFile(0, {QStringLiteral("/b%1.tif").arg(kill)}, {R()}, R(),
                                        {{}}, true);
                store.sync();
            });
        ASSERT_TRUE(tarvel_test::killed(status)) << status;
        // Four files after the kill: c.xml, the backup, the left copy and the lock.
        ASSERT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 4) << entries();
        // The kill came before the rename, so the file still holds the collection saved before.
        EXPECT_EQ(readFile(path()), whole);

        // Opening the store removes the left copy, and only that file.
        kVR_Tarvel_CollectionXml store(path());
        EXPECT_EQ(store.collectionFileImageList(), QStringList{QStringLiteral("/a.tif")});
        // Only the user's two files and the lock remain.
        EXPECT_EQ(entries(), (users.join(QLatin1Char(' ')) + QStringLiteral(" c.xml.lock")).toStdString());
    }
    {
        kVR_Tarvel_CollectionXml store(path());
        store.setCollectionFile(0, {QStringLiteral("/c.tif")}, {R()}, R(), {{}}, false);
        EXPECT_TRUE(store.sync());
    }
    // After a successful save the lock goes too, and only the user's files are left.
    EXPECT_EQ(entries(), users.join(QLatin1Char(' ')).toStdString());
    EXPECT_EQ(readFile(path("c.xml.backup")), whole);
}

namespace {

// Stores a collection of the one image /a.tif in file.
bool storeOneImage(const QString &file)
{
    // Returns the sync result, so the caller can stop if the first collection was not saved.
    kVR_Tarvel_CollectionXml store(file);
    store.setCollectionFile(0, {QStringLiteral("/a.tif")}, {R()}, R(), {{}}, false);
    return store.sync();
}

} // namespace

// A program that runs takes the file's lock after a store has read the file
// and holds it long (its save slowed by a hung disk; the settings library
// would take it over after 30 s): the store's sync does not take it over
// and write the file at the same time. It fails naming the lock, the file
// and the lock stay, and the store, deleted, writes nothing either; a store
// synced again once the holder has ended writes its collection.
TEST_F(CollectionXmlTest, ALockTakenAfterTheReadIsLookedAtAgainBeforeTheWrite)
{
    // The file the store reads; its bytes are the reference for every refused save.
    ASSERT_TRUE(storeOneImage(path()));
    const QByteArray before = readFile(path());
    const QString lock = path() + QStringLiteral(".lock");
    // One round ends with the store destroyed while the lock is held, the other syncs again once
    // the holder ends.
    for (const bool syncAgain : {false, true}) {
        SCOPED_TRACE(syncAgain ? "synced again once the holder has ended" : "deleted");
        std::unique_ptr<tarvel_test::LockHolder> holder;
        {
            kVR_Tarvel_CollectionXml store(path());
            ASSERT_EQ(store.collectionFileImageList(), QStringList{QStringLiteral("/a.tif")});
            // The holder takes the lock after the store has read the file, so the store must look
            // again before writing.
            holder = std::make_unique<tarvel_test::LockHolder>(path(), 40);
            ASSERT_TRUE(holder->ok());
            store.clear();
            store.setCollectionFile(0, {QStringLiteral("/b.tif")}, {R()}, R(), {{}}, true);
            // The sync fails, records the held-lock error and names the lock it refused.
            EXPECT_FALSE(store.sync());
            EXPECT_EQ(store.lastSyncError(), kVR_Tarvel_storeLockHeldError);
            EXPECT_EQ(store.refusedLock(), lock);
            EXPECT_TRUE(holder->held());
            EXPECT_EQ(readFile(path()), before);
            if (syncAgain) {
                // Once the holder ends, the same store's sync succeeds, and the error and the
                // refused lock are reset.
                holder->end();
                EXPECT_TRUE(store.sync());
                EXPECT_EQ(store.lastSyncError(), 0);
                EXPECT_TRUE(store.refusedLock().isEmpty());
            }
        }
        // In the deleted round, the lock stays with the holder and the file keeps its first bytes.
        if (!syncAgain) {
            // Nothing of the deleted store runs from the event loop.
            QCoreApplication::processEvents();
            // Nothing run from the event loop after the store's deletion took the lock or wrote
            // the file.
            EXPECT_TRUE(holder->held());
            EXPECT_EQ(readFile(path()), before);
            holder->end();
            continue;
        }
        // The successful sync released the lock it took, so no lock file is left.
        EXPECT_FALSE(QFileInfo::exists(lock));
        // Aged so the last store reads the file the synced store wrote.
        ASSERT_TRUE(readAnew(path()));
        kVR_Tarvel_CollectionXml store(path());
        EXPECT_EQ(store.collectionFileImageList(), QStringList{QStringLiteral("/b.tif")});
    }
}

// A store changed after a running program took the file's lock, and not
// synced, does not write the file from its write-back either: the lock and
// the file stay, the refusal is told by lastSyncError(), and a sync once
// the holder has ended writes the change.
TEST_F(CollectionXmlTest, AWriteBackLooksAtTheLocksAsTheSyncDoes)
{
    // Synced once the holder ended, or deleted while it still holds the
    // lock: a deleted store whose write-back was refused writes nothing.
    for (const bool deletedWhileHeld : {false, true}) {
        // Each round saves a one-image file first, so both rounds start from the same bytes.
        SCOPED_TRACE(deletedWhileHeld ? "deleted while held" : "synced once free");
        ASSERT_TRUE(storeOneImage(path()));
        const QByteArray before = readFile(path());
        const QString lock = path() + QStringLiteral(".lock");
        std::unique_ptr<tarvel_test::LockHolder> holder;
        {
            kVR_Tarvel_CollectionXml store(path());
            // The lock is taken after the store has read the file, before any change.
            holder = std::make_unique<tarvel_test::LockHolder>(path(), 40);
            ASSERT_TRUE(holder->ok());
            store.setCollectionFile(0, {QStringLiteral("/b.tif")}, {R()}, R(), {{}}, true);
            // Lets the store's pending write-back run; the held lock must refuse it, as it refuses
            // sync.
            QCoreApplication::processEvents();
            EXPECT_TRUE(holder->held());
            EXPECT_EQ(readFile(path()), before);
            // The refused write-back is recorded like a refused sync: the held-lock error and the
            // lock's path.
            EXPECT_EQ(store.lastSyncError(), kVR_Tarvel_storeLockHeldError);
            EXPECT_EQ(store.refusedLock(), lock);
            if (!deletedWhileHeld) {
                holder->end();
                // With the holder ended, an explicit sync writes the change.
                EXPECT_TRUE(store.sync());
            }
        }
        // Runs whatever the destroyed store may have left queued; in the held round, nothing may
        // write.
        QCoreApplication::processEvents();
        if (deletedWhileHeld) {
            EXPECT_TRUE(holder->held());
            EXPECT_EQ(readFile(path()), before);
            holder->end();
            continue;
        }
        // Aged so the store below reads what the synced store wrote.
        ASSERT_TRUE(readAnew(path()));
        kVR_Tarvel_CollectionXml store(path());
        EXPECT_EQ(store.collectionFileImageList(), QStringList{QStringLiteral("/b.tif")});
    }
}
