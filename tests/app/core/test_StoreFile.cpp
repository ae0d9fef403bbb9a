// The settings store's file: written only whole and checked, the same INI
// text the settings library writes, never opened when it is not a regular
// file.
#include "SettingsFixture.h"

#include "app/core/kVR_Tarvel_StoreFile.h"
#include "common/IsolatedHome.h"
#include "common/PlantedFiles.h"
#include "common/StoreStepShim.h"
#include "common/ThreadCpuTime.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QByteArray>
#include <QColor>
#include <QCoreApplication>
#include <QDataStream>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTime>
#include <QTimeZone>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the settings library writes for map in a file of its own.
QByteArray libraryText(const QSettings::SettingsMap &map)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("library.ini"));
    {
        QSettings ini(path, QSettings::IniFormat);
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
    }
    return readAll(path);
}

// The keys the settings library reads from text.
QSettings::SettingsMap libraryRead(const QByteArray &text)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("read.ini"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size())
        return {};
    file.close();
    QSettings ini(path, QSettings::IniFormat);
    QSettings::SettingsMap map;
    for (const QString &key : ini.allKeys())
        map.insert(key, ini.value(key));
    return map;
}

struct TextCase
{
    const char *name;
    QSettings::SettingsMap map;
};

std::vector<TextCase> textCases()
{
    const QString tricky[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("/home/user/My Pictures/scan 01.tif"),
        QStringLiteral(" leading and trailing "),
        QStringLiteral("a,b;c=d"),
        QStringLiteral("quote \" and backslash \\ and tab\tand\nnewline\rreturn"),
        QStringLiteral("@at the start"),
        QStringLiteral("@@twice"),
        QString::fromUtf8("Grüße, Straße — 中文 😀"),
        QString::fromUtf8("ä1f and \x01" "2 ab"),
        QStringLiteral("100%"),
        QStringLiteral("[not a section]"),
        QStringLiteral("; not a comment"),
    };
    std::vector<TextCase> cases;
    {
        QSettings::SettingsMap m;
        int i = 0;
        for (const QString &t : tricky)
            m.insert(QStringLiteral("text%1").arg(i++), t);
        cases.push_back({"texts at the root", m});
    }
    {
        QSettings::SettingsMap m;
        int i = 0;
        for (const QString &t : tricky)
            m.insert(QStringLiteral("collectionList/%1/imageList/1/path").arg(++i), t);
        m.insert(QStringLiteral("collectionList/size"), i);
        cases.push_back({"texts in arrays", m});
    }
    {
        QSettings::SettingsMap m;
        m.insert(QStringLiteral("int"), -42);
        m.insert(QStringLiteral("uint"), 0xFFFF0000u);
        m.insert(QStringLiteral("bool"), true);
        m.insert(QStringLiteral("false"), false);
        m.insert(QStringLiteral("double"), 0.1);
        m.insert(QStringLiteral("double2"), -1.5e-7);
        m.insert(QStringLiteral("longlong"), qlonglong(1) << 40);
        m.insert(QStringLiteral("rect"), QRect(-1, 2, 300, 400));
        m.insert(QStringLiteral("size"), QSize(3, 4));
        m.insert(QStringLiteral("point"), QPoint(-5, 6));
        m.insert(QStringLiteral("bytes"), QByteArray("raw\0bytes", 9));
        m.insert(QStringLiteral("list"), QStringList{QStringLiteral("a"), QStringLiteral("b, c")});
        m.insert(QStringLiteral("emptyList"), QStringList());
        m.insert(QStringLiteral("pointF"), QPointF(0.25, 0.5));
        cases.push_back({"values of every kind", m});
    }
    {
        // Values the library writes as their data stream.
        QSettings::SettingsMap m;
        m.insert(QStringLiteral("oneItemList"), QVariantList{QStringLiteral("only")});
        m.insert(QStringLiteral("nestedList"), QVariantList{QVariantList{1, QStringLiteral("x")}});
        m.insert(QStringLiteral("map"),
                 QVariantMap{{QStringLiteral("a"), 1}, {QStringLiteral("b"), QStringLiteral("t")}});
        m.insert(QStringLiteral("date"), QDate(2021, 3, 4));
        m.insert(QStringLiteral("time"), QTime(5, 6, 7));
        m.insert(QStringLiteral("color"), QColor(10, 20, 30));
        m.insert(QStringLiteral("rectF"), QRectF(0.5, 1.5, 2.5, 3.5));
        m.insert(QStringLiteral("sizeF"), QSizeF(1.25, 2.5));
        m.insert(QStringLiteral("url"), QUrl(QStringLiteral("file:///tmp/a b")));
        cases.push_back({"values written as data streams", m});
    }
    {
        QSettings::SettingsMap m;
        m.insert(QStringLiteral("General/x"), 1);
        m.insert(QStringLiteral("language"), QStringLiteral("de"));
        m.insert(QStringLiteral("a section/key with space"), 3);
        m.insert(QString::fromUtf8("Größe/ä"), 4);
        m.insert(QStringLiteral("z/deep/er/key"), 5);
        cases.push_back({"sections and keys to escape", m});
    }
    cases.push_back({"nothing", QSettings::SettingsMap()});
    return cases;
}

} // namespace

// The store's text is byte for byte what the settings library writes for the
// same keys, and reads back as the library reads it.
TEST(StoreText, IsTheTextTheSettingsLibraryWritesAndReads)
{
    for (const TextCase &c : textCases()) {
        SCOPED_TRACE(c.name);
        const QByteArray ours = kVR_Tarvel_storeText(c.map);
        EXPECT_EQ(ours, libraryText(c.map));
        QSettings::SettingsMap read;
        ASSERT_TRUE(kVR_Tarvel_readStoreText(ours, &read));
        EXPECT_EQ(read, libraryRead(ours));
        EXPECT_EQ(read.keys(), c.map.keys());
    }
}

// Texts written by hand in the forms the settings library reads (comments,
// quotes, escapes, lists, typed values, escaped keys, continued lines, line
// ends, a byte order mark) read as the library reads them.
TEST(StoreText, ReadsWhatTheSettingsLibraryReads)
{
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"spaces and quotes",
         "[General]\na=1\nb =  spaced value  \nc=\"quoted, with comma\"\nd=\" kept \"\n"},
        {"comments", "; comment\n[General]\na=1 ; trailing\nb=\"x;y\"\n  ;indented\nc=2\n"},
        {"escapes",
         "a=\\a\\b\\f\\n\\r\\t\\v\\\"\\?\\'\\\\\nb=\\x41\\x42zz\nc=\\101\\60\nd=\\q\ne=\\x\n"
         "f=\\x4g\ng=end\\\n"},
        {"lists", "a=1, 2, 3\nb=\"a\", \"b\"\nc=@Rect(1 2 3 4), x\nd=@@at, b\ne=,\n"},
        {"typed values",
         "r=@Rect(1 2 3 4)\ns=@Size(5 6)\np=@Point(7 8)\nbad=@Rect(1 2)\ni=@Invalid()\n"
         "str=@String(abc)\nba=@ByteArray(\\0\\x1\\xff)\nat=@@x\nlone=@\nother=@Other(1)\n"},
        {"keys and sections",
         "[Sec%20tion]\nk%U00e4y=1\nsub\\key=2\n[%General]\nx=1\n[general]\ny=2\n"
         "[a%2]\nz=3\n[ spaced ]\nw=4\n"},
        {"continued lines", "a=one\\\ntwo\nb=\"quoted \\\ncontinued\"\nc=3\n"},
        {"CRLF line ends", "[General]\r\na=1\r\nb=2\r\n\r\n[s]\r\nc=3\r\n"},
        {"byte order mark", "\xEF\xBB\xBF[General]\na=1\n"},
        {"no line end at the end", "[s]\na=1"},
        {"data streams",
         "v=@Variant(\\0\\0\\0\\t\\0\\0\\0\\x2\\0\\0\\0\\x2\\0\\0\\0\\x5\\0\\0\\0\\n\\0\\0\\0\\x2\\0x)\n"
         "dt=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x80\\x8b\\0\\0\\0\\0\\x1)\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSettings::SettingsMap read;
        QList<int> skipped;
        EXPECT_TRUE(kVR_Tarvel_readStoreText(c.text, &read, &skipped));
        EXPECT_TRUE(skipped.isEmpty());
        const QSettings::SettingsMap library = libraryRead(c.text);
        EXPECT_FALSE(library.isEmpty());
        EXPECT_EQ(read.keys(), library.keys());
        for (auto it = library.constBegin(); it != library.constEnd(); ++it) {
            EXPECT_EQ(read.value(it.key()), it.value()) << qPrintable(it.key());
            EXPECT_EQ(read.value(it.key()).userType(), it.value().userType())
                << qPrintable(it.key());
        }
    }
}

namespace {

// A store as the program writes it, holding one collection.
QByteArray goodStore()
{
    QSettings::SettingsMap m;
    m.insert(QStringLiteral("language"), QStringLiteral("de"));
    m.insert(QStringLiteral("collectionList/size"), 1);
    m.insert(QStringLiteral("collectionList/1/name"), QStringLiteral("Kept"));
    m.insert(QStringLiteral("collectionList/1/imageList/size"), 0);
    return kVR_Tarvel_storeText(m);
}

// A damaged store: the good store with damage inserted at a line.
struct DamageCase
{
    const char *name;
    QByteArray damage;
    // Insert after the first line ([General]) instead of at the end.
    bool inGeneral;
};

std::vector<DamageCase> damageCases()
{
    return {
        {"a section line without ']'", "[damaged\n", false},
        {"a line without '='", "no equals sign here\n", true},
        {"a list claiming two billion texts", "huge=@Variant(\\0\\0\\0\\xb~\\0\\0\\1)\n", true},
        {"a byte array claiming 2 GB", "bytes=@Variant(\\0\\0\\0\\f\\x7f\\xff\\xff\\xff)\n", true},
        {"a list of values claiming 4 billion", "list=@Variant(\\0\\0\\0\\t\\xff\\xff\\xff\\xff)\n",
         true},
        {"a map claiming 2 billion entries", "map=@Variant(\\0\\0\\0\\b\\x7f\\xff\\xff\\xff)\n", true},
        {"a stream that ends early", "short=@Variant(\\0\\0\\0\\x2\\0)\n", true},
        {"a type of no settings file", "odd=@Variant(\\0\\0\\0\\x7f\\0\\0\\0\\x3xyz)\n", true},
        {"a cut @ByteArray", "cut=@ByteArray(abc\n", true},
        {"a cut @Variant", "cutVariant=@Variant(\\0\\0\\0\\x2\n", true},
        {"a key of nothing", "=value\n", true},
        {"a quote left open", "q=\"abc\n", true},
        {"a quote left open in a section line", "[quoted \"section]\n", false},
        {"a quote left open at the end", "q=\"abc", false},
        {"a date-time with a path for its time zone",
         "dt=@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x80\\x8b\\0\\0\\0\\0\\x3\\0\\0\\0\\xe"
         "\\0.\\0.\\0/\\0.\\0.\\0/\\0x)\n",
         true},
    };
}

QByteArray damaged(const DamageCase &c, int *damagedLine)
{
    QByteArray text = goodStore();
    if (c.inGeneral) {
        const int firstEnd = text.indexOf('\n') + 1;
        text.insert(firstEnd, c.damage);
        *damagedLine = 2;
    } else {
        *damagedLine = text.count('\n') + 1;
        text += c.damage;
    }
    return text;
}

} // namespace

// A damaged line is skipped and told by its number; every other key is read,
// and no size the text claims is allocated (the sanitizer build fails an
// allocation beyond its limit).
TEST(StoreText, SkipsADamagedLineAndReadsTheRest)
{
    for (const DamageCase &c : damageCases()) {
        SCOPED_TRACE(c.name);
        int line = 0;
        const QByteArray text = damaged(c, &line);
        QSettings::SettingsMap read;
        QList<int> skipped;
        EXPECT_FALSE(kVR_Tarvel_readStoreText(text, &read, &skipped));
        EXPECT_EQ(skipped, QList<int>{line});
        EXPECT_EQ(read.value(QStringLiteral("language")).toString(), QStringLiteral("de"));
        EXPECT_EQ(read.value(QStringLiteral("collectionList/size")).toInt(), 1);
        EXPECT_EQ(read.value(QStringLiteral("collectionList/1/name")).toString(),
                  QStringLiteral("Kept"));
        for (const QString &key : read.keys())
            EXPECT_TRUE(key == "language" || key.startsWith("collectionList/")
                        || key.startsWith("damaged/"))
                << qPrintable(key);
    }
}

namespace {

// The keys both readers read from text with the same value and type, and
// what only one of them reads.
struct Readings
{
    QStringList same;
    QStringList differing;
    QStringList onlyOurs;
    QStringList onlyLibrary;
};

Readings compareReadings(const QSettings::SettingsMap &ours, const QSettings::SettingsMap &library)
{
    Readings r;
    for (auto it = library.constBegin(); it != library.constEnd(); ++it) {
        if (!ours.contains(it.key()))
            r.onlyLibrary << it.key();
        else if (ours.value(it.key()) == it.value()
                 && ours.value(it.key()).userType() == it.value().userType())
            r.same << it.key();
        else
            r.differing << it.key();
    }
    for (const QString &key : ours.keys())
        if (!library.contains(key))
            r.onlyOurs << key;
    return r;
}

} // namespace

// Bytes that are no UTF-8 (a hand edit in Latin-1) read as the settings
// library reads them, as Latin-1, in values, keys and section names: no line
// is lost, and the next write keeps every key the library reads.
TEST(StoreText, ReadsBytesThatAreNoUtf8AsLatin1)
{
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"in a value", "name=caf\xe9\n"},
        {"several in a value", "name=Gr\xf6\xdf" "e \xe0 la carte\n"},
        {"a cut UTF-8 sequence", "name=caf\xc3\n"},
        {"a sequence of UTF-8 beyond its range", "name=x\xf4\x90\x80\x80y\n"},
        {"an encoded surrogate", "name=x\xed\xa0\x80y\n"},
        {"an overlong form", "name=x\xc0\xafy\n"},
        {"in a list", "list=\xe9t\xe9, hiver, \"\xe0 la, carte\"\n"},
        {"in a key", "b\xff\xfe=1\nk\xe9y\\sub=2\n"},
        {"in a section name, with its keys", "[s\xe9\xe9]\na=1\nb=2\n"},
        {"in a section name with escapes", "[caf\xe9%20bar]\na=1\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = "[General]\nlanguage=de\n" + c.text + "[z]\nafter=1\n";
        QSettings::SettingsMap ours;
        QList<int> skipped;
        EXPECT_TRUE(kVR_Tarvel_readStoreText(text, &ours, &skipped));
        EXPECT_TRUE(skipped.isEmpty()) << skipped.size();
        const QSettings::SettingsMap library = libraryRead(text);
        const Readings r = compareReadings(ours, library);
        EXPECT_TRUE(r.differing.isEmpty()) << qPrintable(r.differing.join(' '));
        EXPECT_TRUE(r.onlyOurs.isEmpty()) << qPrintable(r.onlyOurs.join(' '));
        EXPECT_TRUE(r.onlyLibrary.isEmpty()) << qPrintable(r.onlyLibrary.join(' '));
        EXPECT_GE(r.same.size(), 3);
        // Written again, the library reads the same keys and values.
        EXPECT_EQ(libraryRead(kVR_Tarvel_storeText(ours)), library);
    }
    // Where the bytes do form UTF-8 they are read as such (the library would
    // read each byte as a character of its own), beside a Latin-1 byte.
    QSettings::SettingsMap mixed;
    EXPECT_TRUE(kVR_Tarvel_readStoreText("name=\xc3\xa9t\xe9\n", &mixed));
    EXPECT_EQ(mixed.value(QStringLiteral("name")).toString(), QString::fromUtf8("été"));
}

// A quote left open at the end of its line costs that line, named; the
// library would take every line up to the next quote (or the end of the
// file) into that value. Every other key the library reads is read alike,
// and the keys of the lines it swallowed as well.
TEST(StoreText, AQuoteLeftOpenCostsItsLineAlone)
{
    const struct
    {
        const char *name;
        QByteArray text;
        QList<int> skipped;
        QStringList keys;
        // The keys only the library reads: the value that took the lines.
        QStringList onlyLibrary;
    } cases[] = {
        {"to the end of the file",
         "[General]\nlanguage=de\nq=\"abc\ncollectionList\\size=1\n[collectionList]\n"
         "1\\name=Kept\n1\\path=/a.tif\n[s]\nlast=1\n",
         {3},
         {"collectionList/1/name", "collectionList/1/path", "collectionList/size", "language",
          "s/last"},
         {"q"}},
        {"over a line to the next quote", "m=\"multi\nline\"\nafter=1\n", {1, 2}, {"after"}, {"m"}},
        {"in a comment", "z=\"x\" ; comment \"with a quote\nlast=1\n", {}, {"last", "z"}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QSettings::SettingsMap ours;
        QList<int> skipped;
        EXPECT_EQ(kVR_Tarvel_readStoreText(c.text, &ours, &skipped), c.skipped.isEmpty());
        EXPECT_EQ(skipped, c.skipped);
        EXPECT_EQ(ours.keys(), c.keys);
        const Readings r = compareReadings(ours, libraryRead(c.text));
        EXPECT_TRUE(r.differing.isEmpty()) << qPrintable(r.differing.join(' '));
        EXPECT_EQ(r.onlyLibrary, c.onlyLibrary);
    }
}

namespace {

// Whether two date-times are the same moment told the same way: date, time,
// spec, offset and time zone.
::testing::AssertionResult sameDateTime(const QVariant &a, const QVariant &b)
{
    if (a.userType() != QMetaType::QDateTime || b.userType() != QMetaType::QDateTime)
        return ::testing::AssertionFailure() << "types " << a.userType() << " " << b.userType();
    const QDateTime x = a.toDateTime();
    const QDateTime y = b.toDateTime();
    if (x.isValid() != y.isValid() || x.date() != y.date() || x.time() != y.time()
        || x.timeSpec() != y.timeSpec() || x.offsetFromUtc() != y.offsetFromUtc()
        || x.timeZone().id() != y.timeZone().id())
        return ::testing::AssertionFailure()
            << qPrintable(x.toString(Qt::ISODateWithMs)) << " " << x.timeSpec() << " "
            << x.timeZone().id().constData() << " against "
            << qPrintable(y.toString(Qt::ISODateWithMs)) << " " << y.timeSpec() << " "
            << y.timeZone().id().constData();
    return ::testing::AssertionSuccess();
}

// A @DateTime value of the store's text holding bytes as they are.
QByteArray dateTimeLine(const char *key, const QByteArray &stream)
{
    QByteArray line = QByteArray(key) + "=@DateTime(";
    for (const char b : stream)
        line += "\\x" + QByteArray::number(uchar(b), 16);
    return line + ")\n";
}

} // namespace

// The date-times the settings library writes (local, UTC, with an offset or
// a time zone, at times of every kind) read as it reads them, and are
// written back as it writes them, keeping their offset and time zone.
TEST(StoreText, DateTimesReadAndWriteAsTheSettingsLibraryDoes)
{
    const QTimeZone custom(QByteArrayLiteral("Custom/Zone"), 5400, QStringLiteral("Custom"),
                           QStringLiteral("CUS"), QLocale::AnyCountry, QStringLiteral("made"));
    ASSERT_TRUE(custom.isValid());
    const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
    const QTimeZone newYork(QByteArrayLiteral("America/New_York"));
    ASSERT_TRUE(berlin.isValid());
    ASSERT_TRUE(newYork.isValid());
    const QDate day(2024, 2, 29);
    const QTime times[] = {QTime(0, 0), QTime(12, 34, 56, 789), QTime(23, 59, 59, 999),
                           QTime(7, 0, 0, 1)};
    QList<QDateTime> values;
    for (const QTime &time : times) {
        values << QDateTime(day, time, Qt::LocalTime) << QDateTime(day, time, Qt::UTC)
               << QDateTime(day, time, Qt::OffsetFromUTC, 3600)
               << QDateTime(day, time, Qt::OffsetFromUTC, -19800) << QDateTime(day, time, berlin)
               << QDateTime(day, time, newYork) << QDateTime(day, time, custom);
    }
    values << QDateTime() << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), Qt::UTC);
    for (int i = 0; i < values.size(); ++i) {
        const QDateTime &value = values.at(i);
        SCOPED_TRACE(qPrintable(QStringLiteral("%1: %2 %3").arg(i).arg(
            value.toString(Qt::ISODateWithMs), QString::number(int(value.timeSpec())))));
        QSettings::SettingsMap map;
        map.insert(QStringLiteral("dt"), value);
        map.insert(QStringLiteral("s/inList"), QVariantList{value, 1});
        const QByteArray text = libraryText(map);
        ASSERT_TRUE(text.contains("@DateTime(")) << text.constData();
        EXPECT_EQ(kVR_Tarvel_storeText(map), text);
        QSettings::SettingsMap ours;
        QList<int> skipped;
        EXPECT_TRUE(kVR_Tarvel_readStoreText(text, &ours, &skipped));
        EXPECT_TRUE(skipped.isEmpty());
        const QSettings::SettingsMap library = libraryRead(text);
        ASSERT_EQ(ours.keys(), library.keys());
        EXPECT_TRUE(sameDateTime(ours.value("dt"), library.value("dt")));
        EXPECT_TRUE(sameDateTime(ours.value("dt"), value));
        const QVariantList list = ours.value("s/inList").toList();
        ASSERT_EQ(list.size(), 2);
        EXPECT_TRUE(sameDateTime(list.at(0), value));
        EXPECT_EQ(list.at(1).toString(), QStringLiteral("1"));
        // Written back unchanged.
        EXPECT_EQ(kVR_Tarvel_storeText(ours), text);
    }
}

// A time zone's id is looked up as a file below the system's zone folder:
// one that leads out of it (here to a FIFO, whose opening would wait for a
// writer) costs its line, at once; the rest is read.
TEST(StoreText, ATimeZoneIdLeadingOutOfTheZoneFolderIsNotLookedUp)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString fifo = dir.filePath(QStringLiteral("zone"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString &id : {QStringLiteral("../../..") + fifo,
                              QStringLiteral("Europe/../../../..") + fifo}) {
        SCOPED_TRACE(qPrintable(id));
        for (const bool offsetZone : {false, true}) {
            QByteArray stream;
            {
                QDataStream s(&stream, QIODevice::WriteOnly);
                s.setVersion(QDataStream::Qt_5_6);
                s << quint32(QMetaType::QDateTime) << qint8(0) << qint64(2460000) << quint32(0)
                  << qint8(Qt::TimeZone);
                if (offsetZone)
                    s << QStringLiteral("OffsetFromUtc") << id << qint32(3600) << QString()
                      << QString() << qint32(0) << QString();
                else
                    s << id;
            }
            const QByteArray text = "[General]\nbefore=1\n" + dateTimeLine("dt", stream) + "after=2\n";
            QSettings::SettingsMap ours;
            QList<int> skipped;
            EXPECT_FALSE(kVR_Tarvel_readStoreText(text, &ours, &skipped));
            EXPECT_EQ(skipped, QList<int>{3});
            EXPECT_EQ(ours.keys(), QStringList({"after", "before"}));
        }
    }
}

namespace {

// The folder of the native store and its file, as the settings library names
// them in the test run's private home.
QString storeFolder()
{
    return tarvel_test::isolatedHomePath() + QStringLiteral("/config/Corvane");
}
QString storeFile()
{
    return storeFolder() + QStringLiteral("/tarvel.conf");
}

// Records what the store's sync listener is told while it lives.
class SyncRecorder
{
public:
    SyncRecorder()
    {
        kVR_Tarvel_Xml::setSyncListener(
            [this](bool ok, int error, kVR_Tarvel_Xml::SyncedFile file) {
                std::lock_guard<std::mutex> lock(m_mutex);
                results.push_back({ok, error});
                files.push_back(file);
            });
    }
    ~SyncRecorder() { kVR_Tarvel_Xml::setSyncListener(nullptr); }
    int failures()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        int n = 0;
        for (const auto &r : results)
            n += r.first ? 0 : 1;
        return n;
    }
    std::vector<std::pair<bool, int>> results;
    // What the file held after each.
    std::vector<kVR_Tarvel_Xml::SyncedFile> files;

private:
    std::mutex m_mutex;
};

// A file system mounted over the store's folder while it lives: a tmpfs of
// the given size, or (readOnly) the folder itself bound read-only. Needs
// the right to mount (root).
class Mount
{
public:
    Mount(const QString &folder, const char *options, bool readOnly) : m_folder(folder)
    {
        QDir().mkpath(folder);
        const QByteArray path = QFile::encodeName(folder);
        if (readOnly) {
            m_ok = ::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0;
            if (m_ok
                && ::mount(path.constData(), path.constData(), nullptr,
                           MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr)
                       != 0) {
                ::umount2(path.constData(), MNT_DETACH);
                m_ok = false;
            }
        } else {
            m_ok = ::mount("tarvel-test", path.constData(), "tmpfs", 0, options) == 0;
        }
    }
    ~Mount()
    {
        if (m_ok)
            ::umount2(QFile::encodeName(m_folder).constData(), MNT_DETACH);
    }
    bool ok() const { return m_ok; }

private:
    QString m_folder;
    bool m_ok = false;
};

// Fills the file system of folder to the last page but keep bytes; the
// filler's path.
QString fill(const QString &folder, int keep)
{
    const QString filler = folder + QStringLiteral("/filler");
    const int fd
        = ::open(QFile::encodeName(filler).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        return QString();
    const QByteArray page(4096, 'x');
    off_t size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, page.constData(), size_t(page.size()));
        if (n <= 0)
            break;
        size += n;
    }
    if (::ftruncate(fd, size - keep) != 0) {
        ::close(fd);
        return QString();
    }
    ::close(fd);
    return filler;
}

// The collections a test writes: count entries with a long path each.
void writeCollections(kVR_Tarvel_Settings *s, int count, const QString &tag)
{
    const kVR_Tarvel_Xml::Batch batch(s);
    for (int i = s->collectionCount() - 1; i >= 0; --i)
        s->removeCollection(i);
    s->setCollectionCount(count);
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("/images/%1/%2/").arg(tag).arg(i)
                             + QString(120, QLatin1Char('p')) + QStringLiteral(".tif");
        s->setCollection(i, QRect(10, 20, 300, 200), tag + QString::number(i), 0, {path},
                         {kVR_Tarvel_ImageParameter()}, kVR_Tarvel_ImageParameter(), {{}}, false);
    }
}

// Whether the file's text holds exactly count collections named tag<i> and
// the language.
::testing::AssertionResult holdsSession(const QByteArray &text, int count, const QString &tag,
                                        const QString &language)
{
    const QSettings::SettingsMap map = libraryRead(text);
    if (map.value(QStringLiteral("language")).toString() != language)
        return ::testing::AssertionFailure()
            << "language " << qPrintable(map.value("language").toString());
    if (map.value(QStringLiteral("collectionList/size")).toInt() != count)
        return ::testing::AssertionFailure() << "size " << map.value("collectionList/size").toInt();
    for (int i = 0; i < count; ++i) {
        const QString key = QStringLiteral("collectionList/%1/name").arg(i + 1);
        if (map.value(key).toString() != tag + QString::number(i))
            return ::testing::AssertionFailure() << "entry " << i + 1 << " missing";
        if (!map.contains(QStringLiteral("collectionList/%1/imageList/1/path").arg(i + 1)))
            return ::testing::AssertionFailure() << "entry " << i + 1 << " has no image";
    }
    return ::testing::AssertionSuccess();
}

QStringList storeFolderEntries()
{
    return QDir(storeFolder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System,
                                         QDir::Name);
}

} // namespace

// A full file system: a store that does not fit fails, tells why, and leaves
// the old file byte for byte and no temporary file; the changes stay, and
// the first store once there is room writes the whole session.
TEST_F(SettingsTest, AFullFileSystemKeepsTheOldStoreUntilTheWholeSessionFits)
{
    kVR_Tarvel_Settings::destroyInstance();
    Mount tmpfs(storeFolder(), "size=512k", false);
    if (!tmpfs.ok())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    SyncRecorder told;
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    writeCollections(s, 3, QStringLiteral("old"));
    ASSERT_TRUE(s->sync());
    const QByteArray before = readAll(storeFile());
    ASSERT_TRUE(holdsSession(before, 3, QStringLiteral("old"), QStringLiteral("de")));

    // One page is left: the new session (over 40 KB) does not fit.
    const QString filler = fill(storeFolder(), 4096);
    ASSERT_FALSE(filler.isEmpty());
    writeCollections(s, 40, QStringLiteral("new"));
    s->setLanguage(QStringLiteral("en"));
    for (int attempt = 0; attempt < 3; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_FALSE(s->sync());
        EXPECT_EQ(s->lastSyncError(), ENOSPC);
        EXPECT_EQ(readAll(storeFile()), before);
        for (const QString &entry : storeFolderEntries())
            EXPECT_TRUE(entry == "tarvel.conf" || entry == "tarvel.conf.lock" || entry == "filler")
                << qPrintable(entry);
    }
    EXPECT_EQ(told.failures(), 3);
    ASSERT_FALSE(told.results.empty());
    EXPECT_EQ(told.results.back().second, ENOSPC);

    // Not a byte left: not even the lock can be written.
    ASSERT_TRUE(QFile::remove(filler));
    ASSERT_FALSE(fill(storeFolder(), 0).isEmpty());
    EXPECT_FALSE(s->sync());
    EXPECT_EQ(s->lastSyncError(), ENOSPC);
    EXPECT_EQ(readAll(storeFile()), before);
    EXPECT_EQ(told.failures(), 4);

    // Room again: the next store writes all of it.
    ASSERT_TRUE(QFile::remove(filler));
    EXPECT_TRUE(s->sync());
    EXPECT_EQ(s->lastSyncError(), 0);
    const QByteArray after = readAll(storeFile());
    EXPECT_GT(after.size(), 8192);
    EXPECT_TRUE(holdsSession(after, 40, QStringLiteral("new"), QStringLiteral("en")));
    EXPECT_TRUE(told.results.back().first);
    kVR_Tarvel_Settings::destroyInstance();
}

// The GUI object's write-back (its change synced by the event loop) while
// the store is inside a Batch: it waits for the batch, so a file written at
// any moment holds the old or the new session, whole.
TEST_F(SettingsTest, AWriteBackDuringABatchWaitsForIt)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    writeCollections(s, 20, QStringLiteral("a"));
    ASSERT_TRUE(s->sync());

    // Every file the store writes is checked as it is written.
    int checked = 0;
    int whole = 0;
    QString lastTag = QStringLiteral("a");
    kVR_Tarvel_Xml::setSyncListener([&](bool ok, int, kVR_Tarvel_Xml::SyncedFile) {
        if (!ok)
            return;
        ++checked;
        const QByteArray text = readAll(storeFile());
        if (holdsSession(text, 20, QStringLiteral("a"), QStringLiteral("de"))
            || holdsSession(text, 20, QStringLiteral("b"), QStringLiteral("de")))
            ++whole;
    });
    // A second object over the same store, as the session writer has, is
    // driven through a rewrite of every entry in a thread of its own; the
    // GUI object syncs a change in the middle of each pass.
    struct SecondStore : kVR_Tarvel_Xml
    {
    };
    for (int pass = 0; pass < 20; ++pass) {
        const QString tag = pass % 2 ? QStringLiteral("a") : QStringLiteral("b");
        std::mutex m;
        std::condition_variable cv;
        bool midway = false;
        std::thread writer([&] {
            SecondStore second;
            const kVR_Tarvel_Xml::Batch batch(&second);
            for (int i = second.collectionCount() - 1; i >= 0; --i)
                second.removeCollection(i);
            {
                std::lock_guard<std::mutex> lock(m);
                midway = true;
            }
            cv.notify_all();
            // The GUI thread now changes and syncs its own object; its sync
            // waits for this batch.
            second.setCollectionCount(20);
            for (int i = 0; i < 20; ++i)
                second.setCollection(i, QRect(1, 2, 3, 4), tag + QString::number(i), 0,
                                     {QStringLiteral("/x/%1.tif").arg(i)},
                                     {kVR_Tarvel_ImageParameter()}, kVR_Tarvel_ImageParameter(),
                                     {{}}, false);
            second.sync();
        });
        {
            std::unique_lock<std::mutex> lock(m);
            cv.wait(lock, [&] { return midway; });
        }
        s->setPickerRadius(pass + 1);
        s->sync();
        writer.join();
    }
    kVR_Tarvel_Xml::setSyncListener(nullptr);
    EXPECT_GE(checked, 40);
    EXPECT_EQ(whole, checked);
    EXPECT_EQ(s->pickerRadius(), 20);
}

// A read-only settings folder: every sync fails at once and says so, the
// file stays as it was.
TEST_F(SettingsTest, AReadOnlyFolderFailsEverySyncAndKeepsTheFile)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    const QByteArray before = readAll(storeFile());
    kVR_Tarvel_Settings::destroyInstance();
    {
        Mount readOnly(storeFolder(), nullptr, true);
        if (!readOnly.ok())
            GTEST_SKIP() << "a read-only bind mount needs root";
        SyncRecorder told;
        s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(s->language(), QStringLiteral("de"));
        s->setLanguage(QStringLiteral("en"));
        EXPECT_FALSE(s->sync());
        EXPECT_EQ(s->lastSyncError(), EROFS);
        // Nothing pending any more to write, the store still cannot be.
        EXPECT_FALSE(s->sync());
        EXPECT_EQ(told.failures(), 2);
        EXPECT_EQ(readAll(storeFile()), before);
        kVR_Tarvel_Settings::destroyInstance();
    }
    EXPECT_EQ(readAll(storeFile()), before);
}

// A settings file, its lock, the lock guarding the removal of a stale one or
// the organisation's file that is a FIFO, a folder or a device (or a lock
// that is a link leading nowhere) is never opened: the store starts from the
// defaults, names the file, writes nothing over it and never waits.
TEST_F(SettingsTest, ASpecialFileIsRefusedWithoutWaiting)
{
    struct Case
    {
        const char *name;
        QString path;
        std::function<int(const QByteArray &)> make;
    };
    const auto fifo = [](const QByteArray &p) { return ::mkfifo(p.constData(), 0600); };
    const auto folder = [](const QByteArray &p) { return ::mkdir(p.constData(), 0700); };
    const QString config = tarvel_test::isolatedHomePath() + QStringLiteral("/config");
    const Case cases[] = {
        {"FIFO as the file", storeFile(), fifo},
        {"FIFO as the lock", storeFile() + QStringLiteral(".lock"), fifo},
        {"FIFO as the organisation's file", config + QStringLiteral("/Corvane.conf"), fifo},
        {"folder as the file", storeFile(), folder},
        {"a link to a device as the file", storeFile(),
         [](const QByteArray &p) { return ::symlink("/dev/zero", p.constData()); }},
        {"a link to a FIFO as the organisation's file", config + QStringLiteral("/Corvane.conf"),
         [&](const QByteArray &p) {
             const QByteArray target = QFile::encodeName(config + QStringLiteral("/fifo"));
             ::unlink(target.constData());
             return ::mkfifo(target.constData(), 0600) == 0 ? ::symlink(target.constData(), p.constData())
                                                             : -1;
         }},
        {"a link leading to nothing as the lock", storeFile() + QStringLiteral(".lock"),
         [](const QByteArray &p) { return ::symlink("tarvel.conf.gone", p.constData()); }},
        {"a link leading to itself as the lock", storeFile() + QStringLiteral(".lock"),
         [](const QByteArray &p) { return ::symlink("tarvel.conf.lock", p.constData()); }},
        {"a stale lock and a FIFO guarding its removal",
         storeFile() + QStringLiteral(".lock.rmlock"),
         [&](const QByteArray &p) {
             return tarvel_test::plantStaleLock(storeFile() + QStringLiteral(".lock"))
                        ? ::mkfifo(p.constData(), 0600)
                        : -1;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        kVR_Tarvel_Settings::destroyInstance();
        rawStore().setValue(QStringLiteral("language"), QStringLiteral("de"));
        rawStore().sync();
        QFile::remove(storeFile());
        QDir().mkpath(storeFolder());
        const QByteArray path = QFile::encodeName(c.path);
        ASSERT_EQ(c.make(path), 0);
        {
            SyncRecorder told;
            const tarvel_test::PlantedWatch watch({c.path});
            kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
            EXPECT_EQ(s->refusedFile(), c.path);
            EXPECT_EQ(s->language(), QString());
            s->setLanguage(QStringLiteral("en"));
            EXPECT_EQ(s->language(), QStringLiteral("en"));
            EXPECT_FALSE(s->sync());
            EXPECT_EQ(s->lastSyncError(), -1);
            kVR_Tarvel_Settings::destroyInstance();
            EXPECT_TRUE(told.results.empty());
            EXPECT_EQ(watch.readersMet(), 0);
            EXPECT_FALSE(watch.removed());
        }
        struct stat st;
        ASSERT_EQ(::lstat(path.constData(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        ::rmdir(path.constData());
        ::unlink(path.constData());
        // Gone again: the next store reads and writes the user's file.
        kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
        EXPECT_TRUE(s->refusedFile().isEmpty());
        s->setLanguage(QStringLiteral("fr"));
        EXPECT_TRUE(s->sync());
        kVR_Tarvel_Settings::destroyInstance();
    }
    ::unlink(QFile::encodeName(config + QStringLiteral("/fifo")).constData());
}

// A settings file larger than any store the program writes (1 GB would take
// many GB to read) is not read at the start: the start costs what a small
// file's does, the store starts from the defaults, tells why every write is
// refused, and the file stays as it was.
TEST_F(SettingsTest, AFileLargerThanAnyStoreIsNotRead)
{
    struct Cleanup
    {
        ~Cleanup()
        {
            kVR_Tarvel_Settings::destroyInstance();
            QFile::remove(storeFile());
            kVR_Tarvel_refuseStoreWrites(0);
        }
    } cleanup;
    // Writes the file of size bytes (beyond its text, a hole that takes no
    // room on the disk) and starts the store over it; the thread CPU the
    // start took.
    auto start = [](qint64 size) {
        kVR_Tarvel_Settings::destroyInstance();
        QDir().mkpath(storeFolder());
        QFile file(storeFile());
        const QByteArray text = "[General]\nlanguage=de\n";
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(text), text.size());
        EXPECT_TRUE(file.resize(std::max<qint64>(size, text.size())));
        file.close();
        const double before = tarvel_test::threadCpuMs();
        kVR_Tarvel_Settings::instance()->language();
        return tarvel_test::threadCpuMs() - before;
    };
    const double peer = start(0);
    EXPECT_EQ(kVR_Tarvel_Settings::instance()->language(), QStringLiteral("de"));
    for (const qint64 size : {kVR_Tarvel_maxStoreFileSize + 1, qint64(1) << 30}) {
        SCOPED_TRACE(size);
        const double cost = start(size);
        EXPECT_LT(cost, 4 * peer + 20) << cost << " ms, the peer " << peer << " ms";
        const kVR_Tarvel_FileStamp before = kVR_Tarvel_fileStamp(storeFile());
        kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(s->language(), QString());
        EXPECT_EQ(kVR_Tarvel_storeWritesRefused(), kVR_Tarvel_storeTooLargeError);
        s->setPickerRadius(7);
        EXPECT_FALSE(s->sync());
        EXPECT_EQ(s->lastSyncError(), kVR_Tarvel_storeTooLargeError);
        kVR_Tarvel_Settings::destroyInstance();
        const kVR_Tarvel_FileStamp after = kVR_Tarvel_fileStamp(storeFile());
        EXPECT_TRUE(kVR_Tarvel_sameFile(before, after));
        EXPECT_EQ(after.size, size);
        EXPECT_EQ(after.changed, before.changed);
        QFile::remove(storeFile());
        kVR_Tarvel_refuseStoreWrites(0);
    }
}

// A damaged store: the store starts with every good key, the skipped line is
// told once with the file, and the next write keeps the good keys.
TEST_F(SettingsTest, ADamagedLineCostsThatLineNotTheStore)
{
    for (const DamageCase &c : damageCases()) {
        SCOPED_TRACE(c.name);
        kVR_Tarvel_Settings::destroyInstance();
        kVR_Tarvel_takeStoreSkips();
        int line = 0;
        const QByteArray text = damaged(c, &line);
        QDir().mkpath(storeFolder());
        {
            QFile file(storeFile());
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(file.write(text), text.size());
        }
        kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(s->language(), QStringLiteral("de"));
        EXPECT_EQ(s->collectionCount(), 1);
        EXPECT_EQ(s->collectionName(0), QStringLiteral("Kept"));
        const QList<kVR_Tarvel_StoreSkip> skips = kVR_Tarvel_takeStoreSkips();
        ASSERT_EQ(skips.size(), 1);
        EXPECT_EQ(skips.first().file, storeFile());
        EXPECT_EQ(skips.first().lines, QList<int>{line});
        EXPECT_TRUE(kVR_Tarvel_takeStoreSkips().isEmpty());
        // Untouched until a change is written; then every good key stays.
        EXPECT_EQ(readAll(storeFile()), text);
        s->setPickerRadius(7);
        EXPECT_TRUE(s->sync());
        const QSettings::SettingsMap after = libraryRead(readAll(storeFile()));
        EXPECT_EQ(after.value(QStringLiteral("language")).toString(), QStringLiteral("de"));
        EXPECT_EQ(after.value(QStringLiteral("collectionList/1/name")).toString(),
                  QStringLiteral("Kept"));
        kVR_Tarvel_Settings::destroyInstance();
    }
}

// The settings file or its lock turning into a FIFO during the run: no sync
// and no end of the store opens it (which would wait for ever); each says
// why, and the FIFO stays. Once it is gone, a new store writes again.
TEST_F(SettingsTest, AFileTurnedFifoDuringTheRunIsNeverOpened)
{
    for (const QString &path : {storeFile(), storeFile() + QStringLiteral(".lock")}) {
        SCOPED_TRACE(qPrintable(path));
        kVR_Tarvel_Settings::destroyInstance();
        SyncRecorder told;
        kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
        s->setLanguage(QStringLiteral("de"));
        ASSERT_TRUE(s->sync());
        // The fixture's own settings object has its write-back pending,
        // which would open the file: it goes first.
        QCoreApplication::sendPostedEvents(&rawStore(), 0);
        const QByteArray fifo = QFile::encodeName(path);
        ::unlink(fifo.constData());
        ASSERT_EQ(::mkfifo(fifo.constData(), 0600), 0);

        s->setLanguage(QStringLiteral("en"));
        EXPECT_FALSE(s->sync());
        EXPECT_EQ(s->lastSyncError(), kVR_Tarvel_storeNotRegularError);
        EXPECT_EQ(kVR_Tarvel_storeWritesRefused(), kVR_Tarvel_storeNotRegularError);
        // The write-back of the event loop is refused as well.
        s->setPickerRadius(3);
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents();
        EXPECT_FALSE(s->sync());
        // An object made now (as the session writer makes its own) refuses
        // the file as well, and says so.
        {
            struct SecondStore : kVR_Tarvel_Xml
            {
            } second;
            EXPECT_EQ(second.refusedFile(), path);
            second.setPickerRadius(4);
            EXPECT_FALSE(second.sync());
            EXPECT_EQ(second.lastSyncError(), kVR_Tarvel_storeNotRegularError);
        }
        EXPECT_GE(told.failures(), 3);
        for (const auto &r : told.results)
            if (!r.first)
                EXPECT_EQ(r.second, kVR_Tarvel_storeNotRegularError);
        kVR_Tarvel_Settings::destroyInstance();
        struct stat st;
        ASSERT_EQ(::lstat(fifo.constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
        ASSERT_EQ(::unlink(fifo.constData()), 0);

        s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(kVR_Tarvel_storeWritesRefused(), 0);
        s->setLanguage(QStringLiteral("fr"));
        EXPECT_TRUE(s->sync());
        kVR_Tarvel_Settings::destroyInstance();
    }
}

// The folder a new copy of the store's file is renamed into, and so the one
// forced to the disk after it: the folder of the file its links lead to.
TEST(StoreFile, ANewCopyIsRenamedIntoTheFolderTheLinksLeadTo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString a = dir.filePath(QStringLiteral("a"));
    const QString b = dir.filePath(QStringLiteral("b"));
    ASSERT_TRUE(QDir().mkpath(a));
    ASSERT_TRUE(QDir().mkpath(b));
    ASSERT_TRUE(QFile(b + "/real.conf").open(QIODevice::WriteOnly));
    const auto link = [](const QString &target, const QString &path) {
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(path).constData());
    };
    ASSERT_EQ(link(QStringLiteral("../b/real.conf"), a + "/relative.conf"), 0);
    ASSERT_EQ(link(a + "/relative.conf", a + "/chain.conf"), 0);
    ASSERT_EQ(link(b + "/missing.conf", a + "/dangling.conf"), 0);
    ASSERT_EQ(link(a + "/loop2.conf", a + "/loop1.conf"), 0);
    ASSERT_EQ(link(a + "/loop1.conf", a + "/loop2.conf"), 0);
    const struct
    {
        const char *file;
        QString folder;
    } cases[] = {
        {"b/real.conf", b},       {"a/none.conf", a},     {"a/relative.conf", b},
        {"a/chain.conf", b},      {"a/dangling.conf", b}, {"a/loop1.conf", a},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(kVR_Tarvel_renamedIntoFolder(dir.filePath(QLatin1String(c.file))), c.folder);
    }
}

// A settings file that is a link stays one: the store writes the file it
// leads to, in that file's folder.
TEST_F(SettingsTest, AStoreFileThatIsALinkIsWrittenWhereItLeads)
{
    const QString elsewhere = tarvel_test::isolatedHomePath() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    const QString target = elsewhere + QStringLiteral("/tarvel.conf");
    {
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[General]\nlanguage=de\n");
    }
    QDir().mkpath(storeFolder());
    QFile::remove(storeFile());
    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                        QFile::encodeName(storeFile()).constData()),
              0);
    EXPECT_EQ(kVR_Tarvel_renamedIntoFolder(storeFile()), elsewhere);
    {
        kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(s->language(), QStringLiteral("de"));
        s->setLanguage(QStringLiteral("en"));
        EXPECT_TRUE(s->sync());
        EXPECT_EQ(s->lastSyncError(), 0);
        kVR_Tarvel_Settings::destroyInstance();
    }
    EXPECT_TRUE(QFileInfo(storeFile()).isSymLink());
    EXPECT_EQ(libraryRead(readAll(target)).value(QStringLiteral("language")).toString(),
              QStringLiteral("en"));
    ASSERT_TRUE(QFile::remove(storeFile()));
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
}

// A store that goes wrong at the rename or after it fails and tells what the
// file holds: the file it was to replace, as it was (also when the new text
// has the same size), the new text that could not be forced to the disk, or
// something else. Once every step goes right again, the next change is
// stored.
TEST_F(SettingsTest, AFailureAtOrAfterTheRenameTellsWhatTheFileHolds)
{
    using File = kVR_Tarvel_Xml::SyncedFile;
    const struct
    {
        const char *name;
        tarvel_test_StoreStep step;
        const char *language;
        File file;
        int error;
    } cases[] = {
        {"the rename fails, the new text as long as the old",
         tarvel_test_storeStepFailRename, "en", File::kept, EIO},
        {"the rename fails, the new text longer",
         tarvel_test_storeStepFailRename, "en_GB", File::kept, EIO},
        {"the file is appended to right after the rename",
         tarvel_test_storeStepAppendAfterRename, "en", File::unknown,
         kVR_Tarvel_storeChangedError},
        {"the file is removed right after the rename",
         tarvel_test_storeStepRemoveAfterRename, "en", File::unknown,
         kVR_Tarvel_storeChangedError},
        {"the folder cannot be forced to the disk",
         tarvel_test_storeStepFailFolderSync, "en", File::replaced, EIO},
    };
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    SyncRecorder told;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        s->setLanguage(QStringLiteral("de"));
        ASSERT_TRUE(s->sync());
        const QByteArray before = readAll(storeFile());
        ASSERT_TRUE(before.contains("language=de"));
        const int failures = told.failures();
        {
            const tarvel_test::StoreStep step(storeFile(), c.step);
            s->setLanguage(QString::fromLatin1(c.language));
            EXPECT_FALSE(s->sync());
            EXPECT_GT(step.hits(), 0);
        }
        EXPECT_EQ(s->lastSyncError(), c.error);
        EXPECT_EQ(s->lastSyncedFile(), c.file);
        EXPECT_EQ(told.failures(), failures + 1);
        ASSERT_FALSE(told.files.empty());
        EXPECT_EQ(told.results.back().second, c.error);
        EXPECT_EQ(told.files.back(), c.file);
        if (c.file == File::kept)
            EXPECT_EQ(readAll(storeFile()), before);
        if (c.file == File::replaced)
            EXPECT_EQ(libraryRead(readAll(storeFile())).value(QStringLiteral("language")),
                      QString::fromLatin1(c.language));
        // No temporary file is left behind.
        for (const QString &entry : storeFolderEntries())
            EXPECT_TRUE(entry == "tarvel.conf" || entry == "tarvel.conf.lock") << qPrintable(entry);

        s->setLanguage(QStringLiteral("fr"));
        EXPECT_TRUE(s->sync());
        EXPECT_EQ(s->lastSyncError(), 0);
        EXPECT_EQ(s->lastSyncedFile(), File::kept);
        EXPECT_EQ(libraryRead(readAll(storeFile())).value(QStringLiteral("language")),
                  QStringLiteral("fr"));
    }
}

// A run killed (SIGKILL) between naming its new copy of the store's file and
// renaming it over the file leaves that copy behind, and its lock. The next
// start removes the copy, and only it: files of the user's named like a
// copy stay. Kill after kill, nothing accumulates, and the file holds what
// was stored before, whole.
TEST_F(SettingsTest, ACopyLeftByAKilledRunGoesAtTheNextStart)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    const QByteArray whole = readAll(storeFile());
    const QString before = storeFile() + QStringLiteral(".backup");
    const QString after = storeFile() + QStringLiteral(".Kopien");
    for (const QString &path : {before, after}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(whole), whole.size());
    }
    const QStringList users = {QStringLiteral("tarvel.conf"), QStringLiteral("tarvel.conf.Kopien"),
                               QStringLiteral("tarvel.conf.backup")};
    for (int kill = 1; kill <= 3; ++kill) {
        SCOPED_TRACE(kill);
        kVR_Tarvel_Settings::destroyInstance();
        const int status =
            tarvel_test::storeInChild(storeFile(), tarvel_test_storeStepKillAtRename, [kill] {
                kVR_Tarvel_Settings *killed = kVR_Tarvel_Settings::instance();
                killed->setPickerRadius(10 + kill);
                killed->sync();
            });
        ASSERT_TRUE(tarvel_test::killed(status)) << status;
        // The copy, whole, and the lock are left; the file is as it was.
        const QStringList left = storeFolderEntries();
        ASSERT_EQ(left.size(), 5) << left.join(' ').toStdString();
        EXPECT_TRUE(left.contains(QStringLiteral("tarvel.conf.lock")));
        EXPECT_EQ(readAll(storeFile()), whole);
        // The user's file made after the kill stays as well.
        QFile::remove(after);
        ASSERT_TRUE(QFile::copy(before, after));

        s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(s->language(), QStringLiteral("de"));
        EXPECT_EQ(s->pickerRadius(), 0);
        EXPECT_EQ(storeFolderEntries().join(' ').toStdString(),
                  (users.join(' ') + QStringLiteral(" tarvel.conf.lock")).toStdString());
    }
    // The next store takes the lock over and writes the file.
    s->setPickerRadius(7);
    EXPECT_TRUE(s->sync());
    EXPECT_EQ(storeFolderEntries().join(' ').toStdString(), users.join(' ').toStdString());
    EXPECT_EQ(readAll(before), whole);
    EXPECT_EQ(readAll(after), whole);
    kVR_Tarvel_Settings::destroyInstance();
    QFile::remove(before);
    QFile::remove(after);
}

// A run killed before its new copy is whole, or after renaming it into
// place but before giving its lock back: the next start reads the file whole
// (the old store or the new one), removes nothing of the user's, leaves no
// copy behind, and the next store takes the lock over and writes the file.
TEST_F(SettingsTest, ARunKilledBeforeOrAfterTheRenameLosesNothing)
{
    const struct Case
    {
        const char *what;
        tarvel_test_StoreStep step;
        bool renamed;
    } cases[] = {
        {"killed before the copy is whole", tarvel_test_storeStepKillAtFileSync, false},
        {"killed after the rename, holding the lock", tarvel_test_storeStepKillAfterRename, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
        s->setLanguage(QStringLiteral("de"));
        s->setPickerRadius(3);
        ASSERT_TRUE(s->sync());
        kVR_Tarvel_Settings::destroyInstance();
        const QByteArray whole = readAll(storeFile());
        const int status = tarvel_test::storeInChild(storeFile(), c.step, [] {
            kVR_Tarvel_Settings *killed = kVR_Tarvel_Settings::instance();
            killed->setPickerRadius(11);
            killed->sync();
        });
        ASSERT_TRUE(tarvel_test::killed(status)) << status;
        const QString left = QStringLiteral("tarvel.conf tarvel.conf.lock");
        EXPECT_EQ(storeFolderEntries().join(' '), left);
        if (!c.renamed)
            EXPECT_EQ(readAll(storeFile()), whole);

        s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(s->language(), QStringLiteral("de"));
        EXPECT_EQ(s->pickerRadius(), c.renamed ? 11 : 3);
        EXPECT_EQ(storeFolderEntries().join(' '), left);
        s->setPickerRadius(7);
        EXPECT_TRUE(s->sync());
        EXPECT_EQ(storeFolderEntries().join(' '), QStringLiteral("tarvel.conf"));
        kVR_Tarvel_Settings::destroyInstance();
        s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(s->pickerRadius(), 7);
        kVR_Tarvel_Settings::destroyInstance();
    }
}

// A sync with nothing to write finds whether the file could be written by
// making a file beside it: a run killed then leaves nothing behind, kill
// after kill.
TEST_F(SettingsTest, ARunKilledWhileFindingTheFileWritableLeavesNothing)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    const QByteArray whole = readAll(storeFile());
    kVR_Tarvel_Settings::destroyInstance();
    for (int kill = 1; kill <= 3; ++kill) {
        SCOPED_TRACE(kill);
        const int status = tarvel_test::storeInChild(
            storeFile(), tarvel_test_storeStepKillAtUnlinkBeside,
            [] { kVR_Tarvel_Settings::instance()->sync(); });
        // Killed where the file beside is removed, or done without one.
        EXPECT_TRUE(tarvel_test::killed(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 3))
            << status;
        EXPECT_EQ(storeFolderEntries().join(' ').toStdString(), "tarvel.conf");
        EXPECT_EQ(readAll(storeFile()), whole);
    }
}

namespace {

// A folder holding a file, a copy of the user's named like one of ours and
// a lock of a program that has ended noting that copy, as a killed save
// would leave them.
class LeftLock
{
public:
    LeftLock()
        : file(dir.filePath(QStringLiteral("c.xml")))
        , copy(file + QStringLiteral(".backup"))
        , lock(file + QStringLiteral(".lock"))
    {
        for (const QString &path : {file, copy}) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly))
                f.write("<collection/>\n");
        }
    }
    // Writes the lock of process pid on host noting the copy (by the note
    // of an older program: its device and inode only; or damaged: its size
    // no number); false when it cannot.
    enum Note { whole, deviceAndInode, damaged };
    bool write(qint64 pid, const QByteArray &host, Note note = whole)
    {
        struct stat st;
        if (::stat(QFile::encodeName(copy).constData(), &st) != 0)
            return false;
        QByteArray line = "copy " + QByteArray::number(quint64(st.st_dev)) + ' '
                          + QByteArray::number(quint64(st.st_ino));
        if (note != deviceAndInode)
            line += ' ' + (note == damaged ? QByteArray("x") : QByteArray::number(qint64(st.st_size)))
                    + ' ' + QByteArray::number(qint64(st.st_mtim.tv_sec)) + ' '
                    + QByteArray::number(qint64(st.st_mtim.tv_nsec));
        QFile f(lock);
        return f.open(QIODevice::WriteOnly)
               && f.write(QByteArray::number(pid) + "\ntarvel\n" + host + "\n\n\n" + line + '\n')
                      > 0;
    }
    bool copyStays() const { return QFileInfo::exists(copy); }

    QTemporaryDir dir;
    const QString file;
    const QString copy;
    const QString lock;
};

// A child that sleeps until it is killed while this lives.
class SleepingChild
{
public:
    SleepingChild()
        : pid(::fork())
    {
        if (pid == 0) {
            for (;;)
                ::pause();
        }
    }
    ~SleepingChild()
    {
        if (pid <= 0)
            return;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    SleepingChild(const SleepingChild &) = delete;
    SleepingChild &operator=(const SleepingChild &) = delete;
    const pid_t pid;
};

} // namespace

// The copy a left lock notes is removed only when the lock is surely one of
// this user's own ended saves: a lock another user planted, one a running
// program holds, one of another machine or one older than the copy's last
// change (the user renamed a file to a copy's name long after) leaves it.
TEST(StoreFile, ALeftCopyIsRemovedOnlyWhenTheLockIsSurelyOurs)
{
    const QByteArray here = QSysInfo::machineHostName().toUtf8();
    enum Change { none, anotherUser, running, anotherHost, anHourOld, olderNote, damagedNote };
    const struct
    {
        const char *name;
        Change change;
        bool stays;
    } cases[] = {
        {"an ended save of ours", none, false},
        {"a running program's lock", running, true},
        {"another machine's lock", anotherHost, true},
        {"a lock an hour older than the copy's name", anHourOld, true},
        {"an older program's note of device and inode only", olderNote, true},
        {"a damaged note", damagedNote, true},
        // Last: it is skipped without the right to give a file away.
        {"another user's lock", anotherUser, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LeftLock left;
        ASSERT_TRUE(left.dir.isValid());
        SleepingChild child;
        ASSERT_GT(child.pid, 0);
        const qint64 pid = c.change == running ? qint64(child.pid)
                                               : qint64(tarvel_test::endedProcess());
        ASSERT_TRUE(left.write(pid, c.change == anotherHost ? QByteArray("elsewhere.invalid") : here,
                               c.change == olderNote     ? LeftLock::deviceAndInode
                               : c.change == damagedNote ? LeftLock::damaged
                                                         : LeftLock::whole));
        const QByteArray lock = QFile::encodeName(left.lock);
        if (c.change == anotherUser && ::chown(lock.constData(), 65534, 65534) != 0)
            GTEST_SKIP() << "giving the lock to another user needs root";
        if (c.change == anHourOld) {
            struct timespec times[2];
            ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &times[0]), 0);
            times[0].tv_sec -= 3600;
            times[1] = times[0];
            ASSERT_EQ(::utimensat(AT_FDCWD, lock.constData(), times, 0), 0);
        }
        kVR_Tarvel_removeLeftCopy(left.file);
        EXPECT_EQ(left.copyStays(), c.stays);
        EXPECT_TRUE(QFileInfo::exists(left.file));
    }
}

// A left lock stays until a store takes it over: found again unchanged, it
// is not read again nor its folder listed; changed, it is.
TEST(StoreFile, ALeftLockFoundAgainUnchangedListsTheFolderOnce)
{
    LeftLock left;
    ASSERT_TRUE(left.dir.isValid());
    // The copy has another name as well: it is none of ours and stays.
    ASSERT_EQ(::link(QFile::encodeName(left.copy).constData(),
                     QFile::encodeName(left.dir.filePath(QStringLiteral("second"))).constData()),
              0);
    ASSERT_TRUE(left.write(tarvel_test::endedProcess(), QSysInfo::machineHostName().toUtf8()));
    tarvel_test_countFolderOpens(QFile::encodeName(left.dir.path()).constData());
    for (int i = 0; i < 3; ++i)
        kVR_Tarvel_removeLeftCopy(left.file);
    EXPECT_EQ(tarvel_test_folderOpens(), 1);
    EXPECT_TRUE(left.copyStays());
    // Another left lock in its place is handled anew (made while the first
    // still is, it is another file).
    ASSERT_TRUE(QFile::rename(left.lock, left.lock + QStringLiteral(".old")));
    ASSERT_TRUE(left.write(tarvel_test::endedProcess(), QSysInfo::machineHostName().toUtf8()));
    kVR_Tarvel_removeLeftCopy(left.file);
    kVR_Tarvel_removeLeftCopy(left.file);
    EXPECT_EQ(tarvel_test_folderOpens(), 2);
    tarvel_test_countFolderOpens("");
    EXPECT_TRUE(left.copyStays());
}

// A sync with nothing to write finds whether the file can be written in the
// folder its link leads to, where it is renamed into: a full file system
// there fails it, though the link's own folder has room.
TEST_F(SettingsTest, ASyncOfALinkedStoreFileProbesTheFolderTheLinkLeadsTo)
{
    const QString elsewhere = tarvel_test::isolatedHomePath() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    {
        Mount full(elsewhere, "size=64k", false);
        if (!full.ok())
            GTEST_SKIP() << "mounting a tmpfs needs root";
        const QString target = elsewhere + QStringLiteral("/tarvel.conf");
        {
            QFile file(target);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_GT(file.write("[General]\nlanguage=de\n"), 0);
        }
        {
            // The rest of the file system is filled.
            QFile filler(elsewhere + QStringLiteral("/filler"));
            ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(4096, 'x');
            while (filler.write(block) == block.size()) {
            }
        }
        QDir().mkpath(storeFolder());
        QFile::remove(storeFile());
        ASSERT_EQ(::symlink(QFile::encodeName(target).constData(),
                            QFile::encodeName(storeFile()).constData()),
                  0);
        kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(s->language(), QStringLiteral("de"));
        EXPECT_FALSE(s->sync());
        EXPECT_EQ(s->lastSyncError(), ENOSPC);
        kVR_Tarvel_Settings::destroyInstance();
        EXPECT_EQ(readAll(target), QByteArray("[General]\nlanguage=de\n"));
        ASSERT_TRUE(QFile::remove(storeFile()));
    }
    ASSERT_TRUE(QDir(elsewhere).removeRecursively());
}

// A child that does not end is ended after the watchdog and told as no
// status: a hung child fails its test instead of the whole run.
TEST(StoreFile, AChildThatDoesNotEndIsKilledAfterTheWatchdog)
{
    QTemporaryDir dir;
    const int status = tarvel_test::storeInChild(
        dir.filePath(QStringLiteral("c.xml")), tarvel_test_storeStepNone,
        [] {
            for (;;)
                ::pause();
        },
        200);
    EXPECT_EQ(status, -1);
    EXPECT_FALSE(tarvel_test::killed(status));
}

// A program that runs has held the lock for longer than the settings library
// waits before it takes a lock for stale (a save slowed by a hung disk): the
// store does not take it over, so that the two never write the file at once
// and one of them loses its changes. The sync fails at once and says why,
// the file and the lock stay; once the holder has ended, the changes are
// written.
TEST_F(SettingsTest, ALockHeldLongByARunningProgramIsNotTakenOver)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    const QByteArray before = readAll(storeFile());
    for (const int ageSec : {40, 3600}) {
        SCOPED_TRACE(ageSec);
        tarvel_test::LockHolder holder(storeFile(), ageSec);
        ASSERT_TRUE(holder.ok());
        {
            SyncRecorder told;
            s->setLanguage(QStringLiteral("fr"));
            EXPECT_FALSE(s->sync());
            EXPECT_EQ(s->lastSyncError(), kVR_Tarvel_storeLockHeldError);
            EXPECT_EQ(s->lastSyncedFile(), kVR_Tarvel_Xml::SyncedFile::kept);
            EXPECT_EQ(told.failures(), 1);
            EXPECT_TRUE(holder.held());
            EXPECT_EQ(readAll(storeFile()), before);
        }
        holder.end();
        EXPECT_TRUE(s->sync());
        EXPECT_TRUE(libraryRead(readAll(storeFile())).value(QStringLiteral("language"))
                    == QStringLiteral("fr"));
        s->setLanguage(QStringLiteral("de"));
        ASSERT_TRUE(s->sync());
    }
    // A holder that lets its lock go soon is waited for.
    {
        tarvel_test::LockHolder holder(storeFile(), 0);
        ASSERT_TRUE(holder.ok());
        std::thread release([] {
            ::usleep(200 * 1000);
            QFile::remove(storeFile() + QStringLiteral(".lock"));
        });
        s->setLanguage(QStringLiteral("it"));
        EXPECT_TRUE(s->sync());
        release.join();
        EXPECT_TRUE(libraryRead(readAll(storeFile())).value(QStringLiteral("language"))
                    == QStringLiteral("it"));
    }
}

// A write-back of the settings refused for a lock held long by a running
// program is told, and the changes made after it are written back once the
// lock is free, without a sync asked for (the file gone meanwhile too: the
// changes are kept in the store, not in the file). The settings library asks
// for no write-back while the one it asked for has not run, and a refused
// one never runs it.
TEST_F(SettingsTest, ChangesAfterARefusedWriteBackAreWrittenBackOnceTheLockIsFree)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    // Write-backs asked for before this test have run.
    QCoreApplication::processEvents();
    {
        tarvel_test::LockHolder holder(storeFile(), 40);
        ASSERT_TRUE(holder.ok());
        SyncRecorder told;
        s->setLanguage(QStringLiteral("fr"));
        QCoreApplication::processEvents();
        ASSERT_EQ(told.results.size(), 1u);
        EXPECT_EQ(told.results.front(), std::make_pair(false, kVR_Tarvel_storeLockHeldError));
        EXPECT_TRUE(holder.held());
        EXPECT_EQ(libraryRead(readAll(storeFile())).value(QStringLiteral("language")).toString(),
                  QStringLiteral("de"));
        // The file goes meanwhile: the changes are not in it, they stay.
        ASSERT_TRUE(QFile::remove(storeFile()));
    }
    QFile::remove(storeFile() + QStringLiteral(".lock"));
    SyncRecorder told;
    s->setShowGamutWarning(true);
    QCoreApplication::processEvents();
    ASSERT_EQ(told.results.size(), 1u);
    EXPECT_TRUE(told.results.front().first);
    const QSettings::SettingsMap stored = libraryRead(readAll(storeFile()));
    EXPECT_EQ(stored.value(QStringLiteral("language")).toString(), QStringLiteral("fr"));
    EXPECT_TRUE(stored.value(QStringLiteral("showGamutWarning")).toBool());
}

// A lock is read one way for every use. A running process of this machine
// with the program its note names is waited for and never taken over. A
// note cut short before its program's line ends (its writer writes it whole
// at once: it ended while writing, or a crash lost the rest) is taken over
// once old, as the settings library does, so that a writer killed at any
// moment never leaves a lock that refuses every later save. A holder surely
// ended, and one of this process (an earlier process of the same number: no
// write of this process is under way), is taken over, never waited for
// without end.
TEST_F(SettingsTest, ALockIsTakenOverOnlyWhenItsNoteTellsNoRunningHolder)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    const QByteArray here = QSysInfo::machineHostName().toUtf8();
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    SleepingChild child;
    ASSERT_GT(child.pid, 0);
    const QByteArray running = QByteArray::number(qint64(child.pid));
    const QByteArray ended = QByteArray::number(qint64(tarvel_test::endedProcess()));
    const QByteArray self = QByteArray::number(qint64(::getpid()));
    const struct
    {
        const char *name;
        QByteArray note;
        bool takenOver;
    } cases[] = {
        {"an empty note", "", true},
        {"a process number cut short", running, true},
        {"a note that names no program", running + '\n', true},
        {"an empty program line", running + "\n\n" + here + '\n', true},
        {"a program line cut short", running + '\n' + program, true},
        {"a note without its machine", running + '\n' + program + '\n', false},
        {"a whole note of a running program", running + '\n' + program + '\n' + here + '\n',
         false},
        {"an ended program's short note", ended + '\n', true},
        {"an ended program's whole note", ended + '\n' + program + '\n' + here + '\n', true},
        {"this process's note", self + '\n' + program + '\n' + here + '\n', true},
    };
    const QString lock = storeFile() + QStringLiteral(".lock");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        {
            QFile file(lock);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(c.note), c.note.size());
        }
        {
            QFile file(lock);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(-40),
                                         QFileDevice::FileModificationTime));
        }
        SyncRecorder told;
        s->setLanguage(QStringLiteral("fr"));
        EXPECT_EQ(s->sync(), c.takenOver);
        EXPECT_EQ(s->lastSyncError(), c.takenOver ? 0 : kVR_Tarvel_storeLockHeldError);
        EXPECT_EQ(told.failures(), c.takenOver ? 0 : 1);
        EXPECT_EQ(QFile::exists(lock) && readAll(lock) == c.note, !c.takenOver);
        EXPECT_EQ(libraryRead(readAll(storeFile())).value(QStringLiteral("language")).toString(),
                  c.takenOver ? QStringLiteral("fr") : QStringLiteral("de"));
        QFile::remove(lock);
        s->setLanguage(QStringLiteral("de"));
        ASSERT_TRUE(s->sync());
    }
}

namespace {

// The error a child syncing as another user is to meet.
int errorAsAnotherUser = 0;

// Syncs a change of the settings in a child running as user 65534, who may
// read its way to the settings folder (given folderMode) and write the file;
// the modes are put back after. The child's status, -1 when it did not end
// within watchdogMs: exit 0 the sync failed with error, 1 it succeeded, 2 it
// failed otherwise.
int syncAsAnotherUser(mode_t folderMode, int error, int watchdogMs)
{
    const QString home = tarvel_test::isolatedHomePath();
    struct Mode
    {
        QString path;
        mode_t mode;
        mode_t before;
    } modes[] = {{home, 0711, 0}, {home + QStringLiteral("/config"), 0711, 0},
                 {storeFolder(), folderMode, 0}, {storeFile(), 0666, 0}};
    for (Mode &m : modes) {
        struct stat st;
        if (::stat(QFile::encodeName(m.path).constData(), &st) != 0)
            return -1;
        m.before = st.st_mode & 07777;
        ::chmod(QFile::encodeName(m.path).constData(), m.mode);
    }
    errorAsAnotherUser = error;
    const int status = tarvel_test::storeInChild(
        storeFile(), tarvel_test_storeStepNone,
        [] {
            const uid_t user = 65534;
            if (::setgid(user) != 0 || ::setuid(user) != 0)
                ::_exit(4);
            kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
            s->setLanguage(QStringLiteral("en"));
            if (s->sync())
                ::_exit(1);
            ::_exit(s->lastSyncError() == errorAsAnotherUser ? 0 : 2);
        },
        watchdogMs);
    for (const Mode &m : modes)
        ::chmod(QFile::encodeName(m.path).constData(), m.before);
    return status;
}

} // namespace

// A lock held by a running program this user cannot tell (another user's
// process, whose program is not readable) is, for the settings library, a
// running holder it takes over only once the lock is old: the store waits
// for it as for any running holder and does not take it over.
TEST_F(SettingsTest, ALockOfAnotherUsersRunningProgramIsNotTakenOver)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    kVR_Tarvel_Settings::destroyInstance();
    const QByteArray before = readAll(storeFile());
    tarvel_test::LockHolder holder(storeFile(), 40);
    ASSERT_TRUE(holder.ok());
    // The store runs as another user, who may write the folder and the file.
    const int status = syncAsAnotherUser(0777, kVR_Tarvel_storeLockHeldError, 60000);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "the sync did not end: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readAll(storeFile()), before);
    EXPECT_TRUE(holder.held());
}

// A stale lock in a settings folder this user cannot write: the settings
// library would try for ever to remove it. The sync fails at once and says
// why; the file stays as it was.
TEST_F(SettingsTest, AStaleLockInAWriteProtectedFolderFailsTheSyncAtOnce)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    kVR_Tarvel_Settings::destroyInstance();
    const QByteArray before = readAll(storeFile());
    const QString lock = storeFile() + QStringLiteral(".lock");
    ASSERT_TRUE(tarvel_test::plantStaleLock(lock));
    // The store runs as another user, who may read its way to the folder and
    // write the file, not the folder.
    const int status = syncAsAnotherUser(0755, kVR_Tarvel_storeLockNotRemovableError, 20000);
    ASSERT_TRUE(status != -1 && WIFEXITED(status)) << "the sync did not end: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readAll(storeFile()), before);
    EXPECT_TRUE(QFileInfo::exists(lock));
    QFile::remove(lock);
}

namespace {

// Another object over the application's store, as the session writer makes
// one beside the settings.
class OtherStore : public kVR_Tarvel_Xml
{
public:
    OtherStore() = default;
};

} // namespace

// A store made while another keeps changes that a lock held long by a
// running program kept from the file (the settings library would take it
// over) does not write them as it opens the file: the lock and the file
// stay, the new store sees the changes, and they are written once the lock
// is free. So for a store beside the settings, and for new settings after
// the ones that kept them were deleted, at every step.
TEST_F(SettingsTest, ANewStoreWritesNoChangesPastALockHeldLong)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    QCoreApplication::processEvents();
    const QByteArray before = readAll(storeFile());
    auto storedLanguage = [] {
        return libraryRead(readAll(storeFile())).value(QStringLiteral("language")).toString();
    };
    enum class Made { besideTheSettings, afterTheSettings };
    for (const Made made : {Made::besideTheSettings, Made::afterTheSettings}) {
        SCOPED_TRACE(made == Made::besideTheSettings ? "beside" : "after");
        {
            tarvel_test::LockHolder holder(storeFile(), 40);
            ASSERT_TRUE(holder.ok());
            kVR_Tarvel_Settings::instance()->setLanguage(QStringLiteral("fr"));
            EXPECT_FALSE(kVR_Tarvel_Settings::instance()->sync());
            if (made == Made::afterTheSettings)
                kVR_Tarvel_Settings::destroyInstance();
            EXPECT_TRUE(holder.held());
            {
                OtherStore other;
                EXPECT_TRUE(holder.held());
                EXPECT_EQ(readAll(storeFile()), before);
                EXPECT_EQ(other.language(), QStringLiteral("fr"));
                EXPECT_FALSE(other.sync());
                EXPECT_EQ(other.lastSyncError(), kVR_Tarvel_storeLockHeldError);
            }
            EXPECT_TRUE(holder.held());
            EXPECT_EQ(readAll(storeFile()), before);
            EXPECT_EQ(kVR_Tarvel_Settings::instance()->language(), QStringLiteral("fr"));
            EXPECT_TRUE(holder.held());
            EXPECT_EQ(readAll(storeFile()), before);
        }
        // The holder has ended: its lock is taken over.
        EXPECT_TRUE(kVR_Tarvel_Settings::instance()->sync());
        EXPECT_EQ(storedLanguage(), QStringLiteral("fr"));
        kVR_Tarvel_Settings::instance()->setLanguage(QStringLiteral("de"));
        ASSERT_TRUE(kVR_Tarvel_Settings::instance()->sync());
        QCoreApplication::processEvents();
    }
}

// Changes the last store over the file could not write as it was deleted
// are not handed to a new store's opening of the file either: a new store
// made while the lock is still held leaves it and the file alone, and the
// changes are written back once it is free, without a sync asked for.
TEST_F(SettingsTest, ChangesADeletedStoreCouldNotWriteWaitForTheLock)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    QCoreApplication::processEvents();
    const QByteArray before = readAll(storeFile());
    {
        tarvel_test::LockHolder holder(storeFile(), 40);
        ASSERT_TRUE(holder.ok());
        {
            OtherStore other;
            other.setLanguage(QStringLiteral("fr"));
        }
        kVR_Tarvel_Settings::destroyInstance();
        EXPECT_TRUE(holder.held());
        EXPECT_EQ(kVR_Tarvel_Settings::instance()->language(), QStringLiteral("fr"));
        QCoreApplication::processEvents();
        EXPECT_TRUE(holder.held());
        EXPECT_EQ(readAll(storeFile()), before);
    }
    SyncRecorder told;
    kVR_Tarvel_Settings::instance()->setShowGamutWarning(true);
    QCoreApplication::processEvents();
    ASSERT_FALSE(told.results.empty());
    EXPECT_TRUE(told.results.back().first);
    const QSettings::SettingsMap stored = libraryRead(readAll(storeFile()));
    EXPECT_EQ(stored.value(QStringLiteral("language")).toString(), QStringLiteral("fr"));
    EXPECT_TRUE(stored.value(QStringLiteral("showGamutWarning")).toBool());
}

// The settings' write-back, asked for by a change another thread makes
// within a Batch, does not wait on the main thread for the Batch to end: it
// is put off and runs once the Batch has ended, unless a sync within the
// Batch wrote the changes.
TEST_F(SettingsTest, AWriteBackDoesNotWaitForAnotherThreadsBatch)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    QCoreApplication::processEvents();
    auto storedLanguage = [] {
        return libraryRead(readAll(storeFile())).value(QStringLiteral("language")).toString();
    };
    struct Case
    {
        const char *name;
        bool syncInBatch;
        const char *language;
    };
    const Case cases[] = {
        {"written back after the batch", false, "fr"},
        {"synced within the batch", true, "it"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex mutex;
        std::condition_variable changed;
        bool inBatch = false;
        bool eventsRun = false;
        bool eventsRunWithinBatch = false;
        std::thread worker([&] {
            const kVR_Tarvel_Xml::Batch batch(s);
            s->setLanguage(QString::fromLatin1(c.language));
            std::unique_lock<std::mutex> lock(mutex);
            inBatch = true;
            changed.notify_all();
            // The wait only ends a main thread stuck on the store lock.
            eventsRunWithinBatch =
                changed.wait_for(lock, std::chrono::seconds(30), [&] { return eventsRun; });
            lock.unlock();
            if (c.syncInBatch)
                s->sync();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return inBatch; });
        }
        QCoreApplication::processEvents();
        {
            std::lock_guard<std::mutex> lock(mutex);
            eventsRun = true;
        }
        changed.notify_all();
        worker.join();
        EXPECT_TRUE(eventsRunWithinBatch);
        EXPECT_EQ(storedLanguage(), QString::fromLatin1(c.syncInBatch ? c.language : "de"));
        // The batch's sync wrote everything: no write-back is asked again.
        // One that ran would have nothing to write and tell nothing, but it
        // looks at the file's locks first: a running program's lock held
        // long makes it tell its refusal.
        std::unique_ptr<tarvel_test::LockHolder> holder;
        if (c.syncInBatch) {
            holder = std::make_unique<tarvel_test::LockHolder>(storeFile(), 40);
            ASSERT_TRUE(holder->ok());
        }
        SyncRecorder told;
        QCoreApplication::processEvents();
        EXPECT_EQ(told.results.empty(), c.syncInBatch);
        holder.reset();
        EXPECT_EQ(storedLanguage(), QString::fromLatin1(c.language));
    }
}

// The last store over the file deleted in a worker thread leaves the
// object (which belongs to the main thread) to the next store: new
// settings take it over with the changes it keeps, write them once the
// file's lock lets them, and their own changes are written back from the
// main thread's event loop.
TEST_F(SettingsTest, TheLastStoreDeletedInAWorkerThreadIsTakenOverByNewSettings)
{
    kVR_Tarvel_Settings::instance()->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(kVR_Tarvel_Settings::instance()->sync());
    QCoreApplication::processEvents();
    auto stored = [] { return libraryRead(readAll(storeFile())); };
    for (const bool lockHeld : {false, true}) {
        SCOPED_TRACE(lockHeld ? "lock held long meanwhile" : "lock free");
        kVR_Tarvel_Settings::destroyInstance();
        const QByteArray before = readAll(storeFile());
        std::unique_ptr<tarvel_test::LockHolder> holder;
        if (lockHeld) {
            holder = std::make_unique<tarvel_test::LockHolder>(storeFile(), 40);
            ASSERT_TRUE(holder->ok());
        }
        std::thread([] {
            OtherStore other;
            other.setLanguage(QStringLiteral("fr"));
        }).join();
        kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
        EXPECT_EQ(s->language(), QStringLiteral("fr"));
        if (holder) {
            EXPECT_TRUE(holder->held());
            EXPECT_EQ(readAll(storeFile()), before);
            holder.reset();
        }
        s->setShowGamutWarning(lockHeld);
        QCoreApplication::processEvents();
        EXPECT_EQ(stored().value(QStringLiteral("language")).toString(), QStringLiteral("fr"));
        EXPECT_EQ(stored().value(QStringLiteral("showGamutWarning")).toBool(), lockHeld);
        s->setLanguage(QStringLiteral("de"));
        ASSERT_TRUE(s->sync());
        QCoreApplication::processEvents();
    }
}

// The stores that share the object over the user's file share the result
// of the last sync or write-back: what one of them met is what the
// settings tell.
TEST_F(SettingsTest, StoresOverTheFileShareTheLastSyncResult)
{
    kVR_Tarvel_Settings *s = kVR_Tarvel_Settings::instance();
    s->setLanguage(QStringLiteral("de"));
    ASSERT_TRUE(s->sync());
    QCoreApplication::processEvents();
    OtherStore other;
    {
        tarvel_test::LockHolder holder(storeFile(), 40);
        ASSERT_TRUE(holder.ok());
        other.setLanguage(QStringLiteral("fr"));
        EXPECT_FALSE(other.sync());
        EXPECT_EQ(other.lastSyncError(), kVR_Tarvel_storeLockHeldError);
        EXPECT_EQ(s->lastSyncError(), kVR_Tarvel_storeLockHeldError);
    }
    EXPECT_TRUE(other.sync());
    EXPECT_EQ(s->lastSyncError(), 0);
    EXPECT_EQ(other.lastSyncError(), 0);
}
