// The application's translators: which files are installed, in which order,
// and the translation files the build ships.
#include "TranslationTools.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_StoreFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTranslator>
#include <QVector>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A Resources folder and a Qt translations folder, each holding fixtures that
// translate the same texts differently.
class Translators : public ::testing::Test
{
protected:
    // Writes the fixture files into a fresh temporary folder through makeQm, each under the
    // context "Order". Every translation names its folder and language, so a lookup shows which of
    // the three layers answered it.
    void SetUp() override
    {
        // Every fixture path is built on the temporary folder, so the test stops here if it could
        // not be made.
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir().mkpath(resources()));
        ASSERT_TRUE(QDir().mkpath(system()));
        // "All" is in every file, "QtOnly" in both Qt files, "SystemOnly"
        // only in the system's.
        for (const QString &lang : {QStringLiteral("de"), QStringLiteral("en")}) {
            // The system's Qt file is the only one with "SystemOnly", so that text can only be
            // answered from the Qt folder.
            ASSERT_TRUE(makeQm(system() + "/qt_" + lang + ".qm", "Order",
                               {{"All", "system " + lang},
                                {"QtOnly", "system " + lang},
                                {"SystemOnly", "system " + lang}}));
            // The Resources copy of Qt's file covers "All" and "QtOnly", so it shadows the system
            // file for those two once it is installed after it.
            ASSERT_TRUE(makeQm(resources() + "/qtbase_" + lang + ".qm", "Order",
                               {{"All", "resources " + lang}, {"QtOnly", "resources " + lang}}));
            // The product file holds only "All", so it can shadow the other two files for that one
            // text only.
            ASSERT_TRUE(makeQm(resources() + "/tarvel_" + lang + ".qm", "Order",
                               {{"All", "product " + lang}}));
        }
    }

    // The translators are the process's (never deleted); they are only
    // taken out of the application again.
    void TearDown() override { uninstall(); }
    // Takes each installed translator back out of the application and empties the list. A test can
    // then call installTranslators a second time without the earlier translators still answering
    // lookups.
    void uninstall()
    {
        for (QTranslator *t : installed)
            QCoreApplication::removeTranslator(t);
        installed.clear();
    }

    // The tests check that installed file paths end in "/Resources/..." or "/qt/...", so these
    // folder names must stay as they are.
    QString resources() const { return dir.path() + "/Resources"; }
    QString system() const { return dir.path() + "/qt"; }
    // Qt asks the installed translators from the last one installed to the first, and the first
    // one holding the text wins. A text no translator holds comes back as its source, as
    // "Untranslated" does below.
    static QString tr(const char *text) { return QCoreApplication::translate("Order", text); }

    // Removed together with the fixture files when the fixture is destroyed.
    QTemporaryDir dir;
    // What installTranslators returned, in the order it installed them, which the tests compare
    // against the expected order.
    QList<QTranslator *> installed;
};

} // namespace

TEST_F(Translators, ProductWinsOverResourcesQtOverSystemQt)
{
    installed = kVR_Tarvel_Application::installTranslators("de", resources(), system());
    // Expected: the system Qt file, the Resources Qt file, then the product file, each for "de".
    ASSERT_EQ(installed.size(), 3);
    EXPECT_TRUE(installed.at(0)->filePath().endsWith("/qt/qt_de.qm"));
    EXPECT_TRUE(installed.at(1)->filePath().endsWith("/Resources/qtbase_de.qm"));
    EXPECT_TRUE(installed.at(2)->filePath().endsWith("/Resources/tarvel_de.qm"));
    // Traced: the product file was installed last and holds "All", so it answers first with
    // "product de".
    EXPECT_EQ(tr("All"), QStringLiteral("product de"));
    // The product file lacks "QtOnly", so the next most recent translator, qtbase_de in Resources,
    // answers it.
    EXPECT_EQ(tr("QtOnly"), QStringLiteral("resources de"));
    // Only qt_de in the system folder holds "SystemOnly", so it answers even though it was
    // installed first.
    EXPECT_EQ(tr("SystemOnly"), QStringLiteral("system de"));
    EXPECT_EQ(tr("Untranslated"), QStringLiteral("Untranslated"));
}

TEST_F(Translators, EnglishLoadsNoQtTranslation)
{
    // Both English Qt fixtures exist, yet only the product file is installed for "en".
    installed = kVR_Tarvel_Application::installTranslators("en", resources(), system());
    ASSERT_EQ(installed.size(), 1);
    EXPECT_TRUE(installed.at(0)->filePath().endsWith("/Resources/tarvel_en.qm"));
    EXPECT_EQ(tr("All"), QStringLiteral("product en"));
    // With no Qt translator installed, "QtOnly" falls through to its source text.
    EXPECT_EQ(tr("QtOnly"), QStringLiteral("QtOnly"));
}

TEST_F(Translators, MissingProductTranslationFallsBackToEnglish)
{
    // No file at all for "fr": Qt's are skipped, the product's is the English.
    installed = kVR_Tarvel_Application::installTranslators("fr", resources(), system());
    // One translator: the product file for "fr" is missing, so tarvel_en.qm stands in, while the
    // Qt files for "fr" are simply left out.
    ASSERT_EQ(installed.size(), 1);
    EXPECT_EQ(tr("All"), QStringLiteral("product en"));

    // Clears the "fr" run first, or its English product translator would still answer "All".
    uninstall();
    // Without a Qt folder (other systems) and without any product file.
    QFile::remove(resources() + "/tarvel_en.qm");
    // An empty system folder skips the Qt folder altogether. Only tarvel_en.qm was removed, so
    // tarvel_de.qm is still found.
    installed = kVR_Tarvel_Application::installTranslators("de", resources(), QString());
    // Two: qtbase_de from Resources and tarvel_de.
    ASSERT_EQ(installed.size(), 2);
    EXPECT_EQ(tr("All"), QStringLiteral("product de"));
    // Without the system folder nothing holds "SystemOnly".
    EXPECT_EQ(tr("SystemOnly"), QStringLiteral("SystemOnly"));
}

TEST(ShippedTranslations, ResourcesHoldTheProductAndFrameworkFiles)
{
    // The folder comes from the build and holds the compiled files, not the fixtures.
    const QString resources = QStringLiteral(TARVEL_RESOURCES_DIR);
    for (const char *name : {"tarvel_de.qm", "tarvel_en.qm", "libkVRFramework/kVRFramework_de.qm",
                             "libkVRFramework/kVRFramework_en.qm"})
        EXPECT_TRUE(QFile::exists(resources + "/" + name)) << name;

    QTranslator german;
    // Loaded but not installed, so lookups here go only through this translator.
    ASSERT_TRUE(german.load(resources + "/tarvel_de.qm"));
    const struct
    {
        const char *source, *comment, *expected;
    } cases[] = {
        {"Collection %1", "Window title", "Sammlung %1"},
        {"&Quit", "Menu entry", "&Beenden"},
        {"Collection", "Title in Menu Bar", "Sammlung"},
    };
    // The context, source and disambiguation comment must all match. A wrong comment finds no
    // entry, so translate returns an empty string and the comparison fails.
    for (const auto &c : cases)
        EXPECT_EQ(german.translate("kVR_Tarvel_Application", c.source, c.comment),
                  QString::fromUtf8(c.expected))
            << c.source;
}

// The reasons of a failed store and the messages that name them read German
// from the built translation (their contexts are ones lupdate sees).
TEST(ShippedTranslations, StoreFailuresReadGerman)
{
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(TARVEL_RESOURCES_DIR) + "/tarvel_de.qm"));
    // Installed because kVR_Tarvel_storeErrorText and kVR_Tarvel_Application::tr look up their
    // texts through the application's translators.
    ASSERT_TRUE(QCoreApplication::installTranslator(&german));
    const struct
    {
        // Either an errno value or one of the kVR_Tarvel_store codes.
        int error;
        const char *expected;
    } reasons[] = {
        {ENOSPC, "der Datenträger ist voll"},
        {EROFS, "der Ordner ist schreibgeschützt"},
        {EACCES, "dort fehlt die Schreibberechtigung"},
        {EINVAL, "die Einstellungsdatei ist keine gewöhnliche Datei"},
        {kVR_Tarvel_storeNotRegularError, "die Einstellungsdatei ist keine gewöhnliche Datei"},
        {kVR_Tarvel_storeNotReadError,
         "die Einstellungsdatei konnte beim Start nicht vollständig gelesen werden"},
        {EFBIG, "die Datei wäre zu groß"},
        {kVR_Tarvel_storeChangedError,
         "die Datei wurde während des Speicherns von anderer Seite geändert"},
        {kVR_Tarvel_storeTooLargeError, "die Einstellungsdatei ist zu groß, um gelesen zu werden"},
    };
    // Each reason maps to a fixed text. EINVAL and kVR_Tarvel_storeNotRegularError share one text.
    for (const auto &r : reasons)
        EXPECT_EQ(kVR_Tarvel_storeErrorText(r.error), QString::fromUtf8(r.expected)) << r.error;
    // EIO has no entry of its own, so only the German prefix and the opening parenthesis are
    // checked, not what the parentheses hold.
    EXPECT_TRUE(kVR_Tarvel_storeErrorText(EIO).startsWith(QString::fromUtf8("Ein-/Ausgabefehler (")))
        << qPrintable(kVR_Tarvel_storeErrorText(EIO));

    // arg with two strings fills %1 and %2 in a single pass, so a percent sign inside the path or
    // the reason is not substituted again.
    const QString message =
        kVR_Tarvel_Application::tr("The collections could not be stored in '%1': %2.\n"
                                   "Nothing more is stored in this run.",
                                   "Messagebox when a store fails")
            .arg(QStringLiteral("/home/u/.config/Corvane/tarvel.conf"),
                 kVR_Tarvel_storeErrorText(ENOSPC));
    EXPECT_EQ(message, QString::fromUtf8("Die Sammlungen konnten nicht in "
                                         "'/home/u/.config/Corvane/tarvel.conf' gespeichert "
                                         "werden: der Datenträger ist voll.\n"
                                         "In dieser Sitzung wird nichts mehr gespeichert."));
    // Left unfilled, so the comparison also shows that the translation keeps both %1 and %2.
    const QString quit =
        kVR_Tarvel_Application::tr("The collections could not be stored in '%1': %2.\n"
                                   "The next start brings back only what was stored there "
                                   "before, not the collections as they are now.\n"
                                   "Do you want to quit anyway?",
                                   "Messagebox when quitting");
    EXPECT_EQ(quit, QString::fromUtf8("Die Sammlungen konnten nicht in '%1' gespeichert werden: "
                                      "%2.\n"
                                      "Beim nächsten Start kommt nur zurück, was zuvor dort "
                                      "gespeichert war, nicht die Sammlungen in ihrem jetzigen "
                                      "Stand.\n"
                                      "Möchten Sie trotzdem beenden?"));
    const QString tried =
        kVR_Tarvel_Application::tr("The collections could not be stored in '%1': %2.\n"
                                   "The file keeps what was stored in it before; storing is "
                                   "tried again at the next change.",
                                   "Messagebox when a store fails");
    EXPECT_EQ(tried, QString::fromUtf8("Die Sammlungen konnten nicht in '%1' gespeichert werden: "
                                       "%2.\n"
                                       "Die Datei behält, was zuvor darin gespeichert war; bei der "
                                       "nächsten Änderung wird das Speichern erneut versucht."));
    // A store that failed after the new file took the old one's place.
    const struct
    {
        const char *source;
        const char *comment;
        const char *expected;
    } afterRename[] = {
        {"The collections were written to '%1', but could not be forced to the disk: %2.\n"
         "The file holds them as they are now, but a crash of the system or a power failure may "
         "still bring back what was stored in it before; storing is tried again at the next "
         "change.",
         "Messagebox when a store fails",
         "Die Sammlungen wurden in '%1' geschrieben, konnten aber nicht sicher auf den "
         "Datenträger gebracht werden: %2.\n"
         "Die Datei enthält sie in ihrem jetzigen Stand, doch ein Systemabsturz oder ein "
         "Stromausfall kann noch zurückbringen, was zuvor darin gespeichert war; bei der nächsten "
         "Änderung wird das Speichern erneut versucht."},
        {"The collections could not be stored in '%1': %2.\n"
         "What the file holds now is not known; storing is tried again at the next change.",
         "Messagebox when a store fails",
         "Die Sammlungen konnten nicht in '%1' gespeichert werden: %2.\n"
         "Was die Datei jetzt enthält, ist nicht bekannt; bei der nächsten Änderung wird das "
         "Speichern erneut versucht."},
        {"The collections were written to '%1', but could not be forced to the disk: %2.\n"
         "The next start brings them back as they are now, unless the system crashes or loses "
         "power before they reach the disk.\n"
         "Do you want to quit anyway?",
         "Messagebox when quitting",
         "Die Sammlungen wurden in '%1' geschrieben, konnten aber nicht sicher auf den "
         "Datenträger gebracht werden: %2.\n"
         "Beim nächsten Start kommen sie in ihrem jetzigen Stand zurück, sofern das System nicht "
         "abstürzt oder der Strom ausfällt, bevor sie auf dem Datenträger sind.\n"
         "Möchten Sie trotzdem beenden?"},
        {"The collections could not be stored in '%1': %2.\n"
         "What the next start brings back is not known.\n"
         "Do you want to quit anyway?",
         "Messagebox when quitting",
         "Die Sammlungen konnten nicht in '%1' gespeichert werden: %2.\n"
         "Was beim nächsten Start zurückkommt, ist nicht bekannt.\n"
         "Möchten Sie trotzdem beenden?"},
        // A store that failed with no file in place.
        {"The collections could not be stored in '%1': %2.\n"
         "The file is missing: none of them is stored; storing is tried again at the next change.",
         "Messagebox when a store fails",
         "Die Sammlungen konnten nicht in '%1' gespeichert werden: %2.\n"
         "Die Datei fehlt: keine von ihnen ist gespeichert; bei der nächsten Änderung wird das "
         "Speichern erneut versucht."},
        {"The collections could not be stored in '%1': %2.\n"
         "The file is missing: the next start brings back none of them.\n"
         "Do you want to quit anyway?",
         "Messagebox when quitting",
         "Die Sammlungen konnten nicht in '%1' gespeichert werden: %2.\n"
         "Die Datei fehlt: beim nächsten Start kommt keine von ihnen zurück.\n"
         "Möchten Sie trotzdem beenden?"},
    };
    // The same lookup with the context kVR_Tarvel_Application, for each wording of a failed store.
    for (const auto &m : afterRename)
        EXPECT_EQ(kVR_Tarvel_Application::tr(m.source, m.comment), QString::fromUtf8(m.expected))
            << m.source;
    // The translator is a local variable, so it is taken out of the application before it goes out
    // of scope.
    QCoreApplication::removeTranslator(&german);
}

namespace {

// One message of a TS file.
struct TsMessage
{
    // Taken from the <name> of the enclosing <context>, which comes before its messages.
    QString context;
    QString source;
    QString comment;
    QString translation;
    // A translation with any of these types counts as not done in GermanIsComplete.
    QString type; // "unfinished", "vanished", "obsolete" or empty
};

// The messages of the build's copy of a TS file, which lupdate has brought
// up to date with the texts of the code. Empty on a read error (reported).
QVector<TsMessage> readTsMessages(const QString &stem)
{
    QVector<TsMessage> messages;
    // The build's copy under TARVEL_TRANSLATIONS_BUILD_DIR, not the source copy in
    // Resources/translations/.
    QFile file(QStringLiteral(TARVEL_TRANSLATIONS_BUILD_DIR) + "/" + stem + ".ts");
    // The failure is recorded and an empty list is returned, which the callers' size checks also
    // catch.
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << stem.toStdString();
        return messages;
    }
    QXmlStreamReader xml(&file);
    QString context;
    TsMessage message;
    while (!xml.atEnd()) {
        // Only start elements matter. End elements and text between them are skipped.
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("name")) {
            context = xml.readElementText();
        } else if (xml.name() == QLatin1String("message")) {
            // Starts a clean record for each message, so a missing <comment> does not inherit the
            // previous message's.
            message = TsMessage();
            message.context = context;
        } else if (xml.name() == QLatin1String("source")) {
            message.source = xml.readElementText();
        } else if (xml.name() == QLatin1String("comment")) {
            message.comment = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // The type attribute is read first, because readElementText moves the reader past the
            // start element.
            message.type = xml.attributes().value("type").toString();
            // IncludeChildElements joins the text of child elements such as plural forms instead
            // of failing on them.
            message.translation = xml.readElementText(QXmlStreamReader::IncludeChildElements);
            // A message is stored when its <translation> is read, so it relies on <source> and
            // <comment> coming earlier in the message.
            messages.append(message);
        }
    }
    // A parse error drops the partial list, so no test runs on half a file.
    if (xml.hasError()) {
        ADD_FAILURE() << stem.toStdString() << ": " << xml.errorString().toStdString();
        messages.clear();
    }
    return messages;
}

QString describe(const TsMessage &m)
{
    // Example: context "Ctx", source "Collection" and comment "Window title" give "Ctx: Collection
    // [Window title]".
    return m.context + ": " + m.source + (m.comment.isEmpty() ? QString() : " [" + m.comment + "]");
}

} // namespace

// Every text of the code (as lupdate finds it) has a German translation, in
// the product's file and in the framework's. When this fails, run the build
// target tarvel_lupdate and translate the new texts in
// Resources/translations/.
TEST(ShippedTranslations, GermanIsComplete)
{
    for (const char *stem : {"tarvel_de", "kVRFramework_de"}) {
        SCOPED_TRACE(stem);
        const QVector<TsMessage> messages = readTsMessages(QString::fromLatin1(stem));
        // An empty list means the file could not be read or parsed.
        EXPECT_GT(messages.size(), 0);
        QStringList missing;
        // Any non-empty type (unfinished, vanished or obsolete) counts as missing, and so does an
        // empty translation.
        for (const TsMessage &m : messages)
            if (!m.type.isEmpty() || m.translation.isEmpty())
                missing.append(describe(m));
        EXPECT_TRUE(missing.isEmpty()) << qPrintable(missing.join("\n"));
    }
}

// A German text that reads like its English source is left untranslated,
// unless German writes it the same: symbols, units and channel labels (no
// word of three letters), and the words below.
TEST(ShippedTranslations, GermanLeavesNoEnglishText)
{
    const QStringList sameInGerman = {
        "Info", "Infos", "Position", "Original", "Export", "Monitor", "Zoom", "transparent",
        "auto", "OK", "CMYK", "Support...", "Priv.Dat.", "8 Bit", "16 Bit", "orig", "Name:",
        "Status:"};
    // Three ASCII letters in a row. "8 Bit" contains "Bit" and so has to be listed, while "mm" or
    // "%1" never match.
    static const QRegularExpression word(QStringLiteral("[A-Za-z]{3}"));
    QStringList english;
    for (const TsMessage &m : readTsMessages(QStringLiteral("tarvel_de")))
        if (m.translation == m.source && m.source.contains(word) && !sameInGerman.contains(m.source))
            english.append(describe(m));
    EXPECT_TRUE(english.isEmpty()) << qPrintable(english.join("\n"));
}

// One term for one thing: a text (with its disambiguation) reads the same in
// every window. "<none>" follows the gender of what is missing.
TEST(ShippedTranslations, GermanUsesOneTranslationPerText)
{
    for (const char *stem : {"tarvel_de", "kVRFramework_de"}) {
        SCOPED_TRACE(stem);
        // Keyed by source and comment together, so the same source with a different disambiguation
        // is checked apart.
        QMap<QString, QStringList> translations;
        for (const TsMessage &m : readTsMessages(QString::fromLatin1(stem))) {
            // Indexing creates an empty list the first time a key is seen.
            QStringList &seen = translations[m.source + "\n" + m.comment];
            if (!seen.contains(m.translation))
                seen.append(m.translation);
        }
        QStringList differing;
        for (auto it = translations.cbegin(); it != translations.cend(); ++it)
            if (it.value().size() > 1 && !it.key().startsWith("<none>\n"))
                differing.append(it.key().section('\n', 0, 0) + " -> " + it.value().join(" | "));
        EXPECT_TRUE(differing.isEmpty()) << qPrintable(differing.join("\n"));
    }
}
