// The "Hot Folders" window in English and German; with TARVEL_SCREENSHOT_DIR
// set, a picture of each.
#include "HotfolderTestSupport.h"

#include "app/kVR_Tarvel_HotfolderFiles.h"
#include "app/kVR_Tarvel_HotfolderList.h"
#include "app/kVR_Tarvel_HotfolderListWidget.h"
#include "imageview/kVR_Tarvel_ElidedLabel.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QToolButton>
#include <QToolTip>
#include <QTranslator>

#include <cerrno>
#include <cstdlib>

using hot_test::Folders;
using hot_test::waitFor;

// A value-parameterised fixture. Each TEST_P below runs once for each language code listed at the
// instantiation at the end. Each run gets a fresh Folders set f.
class HotfolderWindowLanguage : public ::testing::TestWithParam<const char *>
{
protected:
    // Runs before each test body, after f is constructed, so the profiles under f.root are in
    // place before any hot folder list is made.
    void SetUp() override { hot_test::setUpProfiles(f.root); }
    // Destroys the settings instance after each test, so the next run (the other language, or the
    // next test) does not go on with the instance this run used.
    void TearDown() override { kVR_Tarvel_Settings::destroyInstance(); }
    // The program's texts in language through translator (English needs
    // none); false when its translation cannot be loaded.
    static bool useLanguage(const QString &language, QTranslator *translator)
    {
        // The test expects English texts with no translator installed, so English needs nothing
        // loaded. The caller's translator stays unused and uninstalled, and removing it later has
        // nothing to undo.
        if (language == QLatin1String("en"))
            return true;
        // Builds the base name from TARVEL_RESOURCES_DIR, for example "de" gives ".../tarvel_de";
        // QTranslator::load tries its usual suffixes such as ".qm". When loading fails, nothing is
        // installed and the caller's ASSERT ends the test.
        if (!translator->load(QStringLiteral(TARVEL_RESOURCES_DIR "/tarvel_") + language))
            return false;
        // Installed application-wide, so widgets made after this point use its texts. The
        // translator lives on the test's stack, so each test removes it before returning.
        QApplication::installTranslator(translator);
        return true;
    }
    // Input, processed, done and error folders under one root, shared by the fixture's setup and
    // each test body.
    Folders f;
};

TEST_P(HotfolderWindowLanguage, RowsShowTheirTextsInTheLanguage)
{
    // GetParam yields the const char* passed to ::testing::Values, here "en" or "de".
    const QString language = QString::fromLatin1(GetParam());
    QTranslator translator;
    ASSERT_TRUE(useLanguage(language, &translator));
    struct Expected
    {
        const char *path, *deleteText, *notPrepared;
    };
    // Only "de" selects the German texts; any other parameter expects English. The '%1' in
    // notPrepared is filled with the missing folder's path at the check below.
    const Expected expected =
        language == QLatin1String("de")
            ? Expected{"Pfad:", "Löschen",
                       "Fehler: nicht vorbereitet: der Ordner '%1' existiert nicht"}
            : Expected{"Path:", "Delete", "Error: not prepared: the folder '%1' does not exist"};
    {
        // Made inside an inner block, so the window and list are destroyed before the translator
        // is removed at the end of the test.
        kVR_Tarvel_HotfolderList list(nullptr);
        // A second folder set whose done folder is deleted, so the hot folder built on it lacks
        // one of its folders.
        Folders broken;
        QDir(broken.done).removeRecursively();
        // Items are numbered from 1: this working hot folder is item and row 1, and the broken one
        // appended next is item and row 2.
        list.append(kVR_Tarvel_ImageParameter(), f.in, f.processed, f.done, f.error, "Hot");
        list.append(kVR_Tarvel_ImageParameter(), broken.in, broken.processed, broken.done,
                    broken.error, "Hot");
        // Shows the list as a tool window with no parent; rows are looked up by the same index as
        // the list items.
        kVR_Tarvel_HotfolderListWidget window(&list, nullptr, Qt::Tool);
        window.setMinimumSize(500, 300);
        window.setWindowTitle(QStringLiteral("Hot Folders"));
        window.show();
        // Switching item 2 off and on again makes it start with its done folder missing, and the
        // test expects that to leave the "not prepared" error on its row.
        list.setItemIsActive(2, false);
        list.setItemIsActive(2, true);
        kVR_Tarvel_HotfolderItemWidget *row = window.row(2);
        // Labels are found by object name, so renaming a widget in the row's form breaks these
        // lookups.
        EXPECT_EQ(row->findChild<QLabel *>("lblPath")->text(), QString::fromUtf8(expected.path));
        EXPECT_EQ(row->findChild<QToolButton *>("tbnDelete")->text(),
                  QString::fromUtf8(expected.deleteText));
        // completeText is compared rather than the visible text, which a narrow label may elide;
        // the %1 becomes the deleted folder's path.
        EXPECT_EQ(row->findChild<kVR_Tarvel_ElidedLabel *>("stxStatus")->completeText(),
                  QString::fromUtf8(expected.notPrepared).arg(broken.done));
        // Row 1 is given an active look, a 42% bar and a processing text only so the screenshot
        // shows a busy row; nothing below checks these.
        window.row(1)->setActiveLook(true);
        window.row(1)->setProgress(0.42);
        window.row(1)->setStatus(QStringLiteral("Processing 'photo.jpg' ..."));
        // Lets pending layout and paint events run, so the grab below shows the window as laid
        // out.
        QCoreApplication::processEvents();
        // Screenshots are taken only when TARVEL_SCREENSHOT_DIR is set, one per language, for
        // example "hotfolders-de.png".
        if (const char *shots = std::getenv("TARVEL_SCREENSHOT_DIR"))
            window.grab().save(QString::fromLocal8Bit(shots) + "/hotfolders-" + language + ".png");
    }
    // Removed after the window and list are gone, so the next parameter run does not start with
    // German texts installed.
    QApplication::removeTranslator(&translator);
}

TEST_P(HotfolderWindowLanguage, AFailureRowSaysWhyAndAChangedFileLeavesNoPartialBar)
{
    const QString language = QString::fromLatin1(GetParam());
    const bool german = language == QLatin1String("de");
    QTranslator translator;
    ASSERT_TRUE(useLanguage(language, &translator));
    // A TIFF stored in tiles and JPEGs that do not open.
    fixtures::TiffLayout tiled;
    // A 32 by 32 tiled TIFF, which the test expects to be refused with the "stored in tiles"
    // reason.
    tiled.tiled = true;
    tiled.width = 32;
    tiled.height = 32;
    ASSERT_TRUE(fixtures::writeTiff(f.root + QStringLiteral("/tiled.tif"), tiled));
    QByteArray jpeg;
    {
        // The buffer writes straight into the jpeg byte array, which is cut short below.
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // Pixels follow a varying pattern rather than one colour, so the encoded file has real
        // picture data after its header to cut into.
        QImage picture(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (x * y) & 0xFF, (y * 53) & 0xFF));
        // Quality 95 in JPEG format; the ASSERT ends the test if Qt cannot encode it.
        ASSERT_TRUE(picture.save(&buffer, "JPEG", 95));
    }
    // Its header whole, its picture data cut short.
    fixtures::writeFile(f.root + QStringLiteral("/damaged.jpg"), jpeg.left(jpeg.size() * 3 / 4));
    // A grey JPEG, and one cut inside its profile segment.
    fixtures::JpegSpec grey;
    grey.components = 1;
    // A single-component JPEG, which the test expects to be refused as a grey image.
    fixtures::writeFile(f.root + QStringLiteral("/grey.jpg"), fixtures::encodeJpeg(grey));
    fixtures::writeFile(f.root + QStringLiteral("/cut60.jpg"), fixtures::jpegCutInItsProfile(60));
    // Listed in alphabetical order, the order in which the check after processing expects
    // Folders::files to list the error folder.
    const QStringList names{"cut60.jpg", "damaged.jpg", "grey.jpg", "tiled.tif"};
    for (const QString &name : names) {
        // Written long ago: no copy still grows them.
        hot_test::backdate(f.root + QLatin1Char('/') + name);
        // Each file is made complete in f.root first and then renamed into the input folder, so it
        // arrives there whole rather than being written in place.
        ASSERT_TRUE(QFile::rename(f.root + QLatin1Char('/') + name, f.in + QLatin1Char('/') + name));
    }

    // The order of these texts does not matter: the wait below only checks that each one appears
    // among the statuses.
    const QStringList failures =
        german ? QStringList{QString::fromUtf8("Verarbeite 'tiled.tif' ... Fehler: Das Bild ist in "
                                               "Kacheln gespeichert; nur TIFF-Bilder in Streifen "
                                               "können geöffnet werden."),
                             QString::fromUtf8("Verarbeite 'damaged.jpg' ... Fehler: Die Daten der "
                                               "Datei sind beschädigt."),
                             QString::fromUtf8("Verarbeite 'grey.jpg' ... Fehler: "
                                               "Graustufenbilder können nicht geöffnet werden."),
                             QString::fromUtf8("Verarbeite 'cut60.jpg' ... Fehler: Die Daten der "
                                               "Datei sind beschädigt.")}
               : QStringList{QStringLiteral("Processing 'tiled.tif' ... error: The image is stored "
                                            "in tiles; only TIFF images stored in strips can be "
                                            "opened."),
                             QStringLiteral("Processing 'damaged.jpg' ... error: The file's data "
                                            "are damaged."),
                             QStringLiteral("Processing 'grey.jpg' ... error: Grey images cannot "
                                            "be opened."),
                             QStringLiteral("Processing 'cut60.jpg' ... error: The file's data "
                                            "are damaged.")};
    // The status expected once the worker reports c.tif as changed meanwhile.
    const QString changed =
        german ? QString::fromUtf8("Verarbeite 'c.tif' ... inzwischen geändert, bleibt für den "
                                   "nächsten Durchgang")
               : QStringLiteral("Processing 'c.tif' ... changed meanwhile, left for the next pass");
    {
        kVR_Tarvel_HotfolderList list(nullptr);
        // A single hot folder, item 1, watching f.in, which already holds the four files.
        list.append(kVR_Tarvel_ImageParameter(), f.in, f.processed, f.done, f.error, "Hot");
        // The folder's tidying is done before the window starts its desktop
        // services (a sanitized build's fork for them must not meet a busy
        // allocator).
        ASSERT_TRUE(list.waitForTidying(60000));
        kVR_Tarvel_HotfolderListWidget window(&list, nullptr, Qt::Tool);
        // The window is kept narrow; the tool-tip check below relies on the row being too narrow
        // for the long reasons.
        window.resize(499, 230);
        window.setWindowTitle(QStringLiteral("Hot Folders"));
        window.show();
        QStringList statuses;
        // Connected before item 1 is activated, so each status the list reports for any item is
        // collected in arrival order.
        QObject::connect(&list, &kVR_Tarvel_HotfolderList::itemStatusChanged,
                         [&](int, const QString &status) { statuses << status; });
        // Activation starts item 1 on the four files already in its input folder.
        list.setItemIsActive(1, true);
        ASSERT_TRUE(list.item(1)->isActive());
        // Every file ends in the error folder, its row saying why.
        ASSERT_TRUE(waitFor(
            [&] {
                for (const QString &failure : failures)
                    if (!statuses.contains(failure))
                        return false;
                return Folders::files(f.error).size() == names.size();
            },
            60000))
            << statuses.join(QLatin1Char('\n')).toStdString();
        // Exactly the four names, and only those, must end in the error folder.
        EXPECT_EQ(Folders::files(f.error), names);
        kVR_Tarvel_HotfolderItemWidget *row = window.row(1);
        // The row shows the last status reported, not an earlier one.
        EXPECT_EQ(row->findChild<kVR_Tarvel_ElidedLabel *>("stxStatus")->completeText(),
                  statuses.last());
        // A row too narrow for the reason shows it on the pointer.
        EXPECT_EQ(row->findChild<kVR_Tarvel_ElidedLabel *>("stxStatus")->toolTip(),
                  statuses.last());
        QCoreApplication::processEvents();
        if (const char *shots = std::getenv("TARVEL_SCREENSHOT_DIR")) {
            const QString folder = QString::fromLocal8Bit(shots);
            window.grab().save(folder + "/hotfolders-failure-" + language + ".png");
            // The row's status with its tool tip, as the screen shows it.
            auto *status = row->findChild<kVR_Tarvel_ElidedLabel *>("stxStatus");
            // A point 20 pixels in from the label's left edge and halfway down, in screen
            // coordinates, where the tip is shown.
            const QPoint at = status->mapToGlobal(QPoint(20, status->height() / 2));
            QToolTip::showText(at, status->toolTip(), status);
            // Waits for the tip to become visible; the result is not checked, since this is only
            // for the picture.
            waitFor([] { return QToolTip::isVisible(); }, tarvel_test::watchdogMs);
            // Gives the tip time to be drawn on screen before the screen grab reads its pixels.
            QThread::msleep(300);
            QCoreApplication::processEvents();
            // The grabbed area spans the window frame plus a 900 by 60 box from the tip's point,
            // so a long tip fits.
            QRect area = window.frameGeometry().united(QRect(at, QSize(900, 60)));
            // Window id 0 grabs from the whole primary screen, so the tip, a separate window, is
            // included.
            QGuiApplication::primaryScreen()
                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                .save(folder + "/hotfolders-failure-tip-" + language + ".png");
            // Hides the tip so it does not stay over later steps.
            QToolTip::hideText();
        }

        // The worker says a file changed before it was filed after it set
        // the progress back to 0: the row shows that, not "Processing".
        list.item(1)->setIsActive(false);
        // Waits for item 1 to stop, so its own worker sends no further status while the calls
        // below feed it one by hand.
        ASSERT_TRUE(waitFor([&] { return !list.item(1)->isActive(); }, tarvel_test::watchdogMs));
        // Slots are called by name. The checks follow right after with no event processing, so the
        // test expects these calls to take effect at once.
        QMetaObject::invokeMethod(list.item(1), "catchWorkerProgress", Q_ARG(double, 0.4));
        QMetaObject::invokeMethod(list.item(1), "catchWorkerProcessing",
                                  Q_ARG(QString, QStringLiteral("c.tif")));
        QMetaObject::invokeMethod(list.item(1), "catchWorkerProgress", Q_ARG(double, 0.0));
        QMetaObject::invokeMethod(list.item(1), "catchWorkerChangedMeanwhile",
                                  Q_ARG(QString, QStringLiteral("c.tif")));
        // Although progress was reset to 0 before the changed-meanwhile report, the row shows that
        // report rather than "Processing 'c.tif'".
        EXPECT_EQ(row->findChild<kVR_Tarvel_ElidedLabel *>("stxStatus")->completeText(), changed);
        // The bar reads 0, so no partial bar from the earlier 0.4 is left.
        EXPECT_EQ(row->findChild<QProgressBar *>("progressBar")->value(), 0);
    }
    QApplication::removeTranslator(&translator);
}

TEST_P(HotfolderWindowLanguage, RowsSayWhyAFileWasNotFiledAndWhenAnotherServesTheFolder)
{
    const QString language = QString::fromLatin1(GetParam());
    const bool german = language == QLatin1String("de");
    QTranslator translator;
    ASSERT_TRUE(useLanguage(language, &translator));
    {
        kVR_Tarvel_HotfolderList list(nullptr);
        // Two hot folders on one input folder: the second waits.
        list.append(kVR_Tarvel_ImageParameter(), f.in, f.processed, f.done, f.error, "First");
        // Both items watch the same f.in; the second is activated only after the first holds the
        // folder.
        list.append(kVR_Tarvel_ImageParameter(), f.in, f.processed, f.done, f.error, "Second");
        // Same reason as the tidying wait in the previous test: it is done before the window
        // starts.
        ASSERT_TRUE(list.waitForTidying(60000));
        kVR_Tarvel_HotfolderListWidget window(&list, nullptr, Qt::Tool);
        window.resize(499, 300);
        window.setWindowTitle(QStringLiteral("Hot Folders"));
        window.show();
        // The lock file at folderLockPath(f.in) is taken as the sign that item 1 now serves the
        // input folder.
        list.setItemIsActive(1, true);
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(
                                             kVR_Tarvel_HotfolderFiles::folderLockPath(f.in)); },
                            60000));
        // Activated only once the lock exists, so item 2 is the one that must wait.
        list.setItemIsActive(2, true);
        const QString waiting =
            german ? QStringLiteral("Wartet: ein anderer Hotfolder oder ein anderes Programm "
                                    "bedient diesen Eingangsordner")
                   : QStringLiteral("Waiting: another hot folder or program serves this input "
                                    "folder");
        // On timeout the item's current status is printed with the failure.
        ASSERT_TRUE(waitFor([&] { return list.item(2)->status() == waiting; }, 60000))
            << list.item(2)->status().toStdString();
        EXPECT_EQ(window.row(2)->findChild<kVR_Tarvel_ElidedLabel *>("stxStatus")->completeText(),
                  waiting);
        QCoreApplication::processEvents();
        // The screenshot, when taken, shows row 2 waiting.
        if (const char *shots = std::getenv("TARVEL_SCREENSHOT_DIR"))
            window.grab().save(QString::fromLocal8Bit(shots) + "/hotfolders-waiting-" +
                               language + ".png");
        // The one that served it ends: the second serves the folder now.
        list.setItemIsActive(1, false);
        // Once item 1 stops, the test expects item 2's status to go empty as it takes over the
        // folder.
        ASSERT_TRUE(waitFor([&] { return list.item(2)->status().isEmpty(); }, 60000));
        list.setItemIsActive(2, false);
        // Item 2 is stopped too, so no worker changes statuses while the slots below are called on
        // item 1.
        ASSERT_TRUE(waitFor([&] { return !list.item(2)->isActive(); }, 60000));

        // A slot name, the errno it is given (0 where the slot takes no code), and the text
        // expected in each language.
        struct Case
        {
            const char *slot;
            int errorCode;
            const char *english;
            const char *german;
        } cases[] = {
            {"catchWorkerFailedBecause", ENAMETOOLONG,
             "Processing 'p.tif' ... error: the name is too long for the folder",
             "Verarbeite 'p.tif' ... Fehler: der Name ist zu lang für den Ordner"},
            {"catchWorkerFailedBecause", EEXIST,
             "Processing 'p.tif' ... error: every name for it in the folder is taken",
             "Verarbeite 'p.tif' ... Fehler: jeder Name dafür ist im Ordner vergeben"},
            {"catchWorkerGone", 0, "Processing 'p.tif' ... gone from the input folder",
             "Verarbeite 'p.tif' ... nicht mehr im Eingangsordner"},
            {"catchWorkerNameNotUsable", 0, "'p.tif' is left alone: its name is not valid UTF-8",
             "'p.tif' bleibt unberührt: sein Name ist kein gültiges UTF-8"},
        };
        for (const Case &c : cases) {
            // Labels any failure in this loop with the case's English text.
            SCOPED_TRACE(c.english);
            const QString file = QStringLiteral("p.tif");
            // The failed-because slot takes a file, a code and a folder, here an empty folder. The
            // other slots take only the file name.
            if (c.errorCode != 0)
                ASSERT_TRUE(QMetaObject::invokeMethod(list.item(1), c.slot, Q_ARG(QString, file),
                                                      Q_ARG(int, c.errorCode),
                                                      Q_ARG(QString, QString())));
            else
                ASSERT_TRUE(QMetaObject::invokeMethod(list.item(1), c.slot, Q_ARG(QString, file)));
            // Checked on row 1's label, so the row follows the item's status.
            EXPECT_EQ(window.row(1)->findChild<kVR_Tarvel_ElidedLabel *>("stxStatus")->completeText(),
                      QString::fromUtf8(german ? c.german : c.english));
        }
    }
    QApplication::removeTranslator(&translator);
}

TEST_P(HotfolderWindowLanguage, EveryRowOfAFileFiledAsFailedOrAFolderNotServedSaysWhy)
{
    const QString language = QString::fromLatin1(GetParam());
    const bool german = language == QLatin1String("de");
    QTranslator translator;
    ASSERT_TRUE(useLanguage(language, &translator));
    {
        kVR_Tarvel_HotfolderList list(nullptr);
        list.append(kVR_Tarvel_ImageParameter(), f.in, f.processed, f.done, f.error, "First");
        ASSERT_TRUE(list.waitForTidying(60000));
        kVR_Tarvel_HotfolderListWidget window(&list, nullptr, Qt::Tool);
        window.resize(499, 300);
        window.setWindowTitle(QStringLiteral("Hot Folders"));
        window.show();
        // W names the worker class whose reason and lock constants the cases below pass as plain
        // ints.
        typedef kVR_Tarvel_HotfolderWorker W;
        // Each case pairs a not-converted reason with a file name and the text expected for it in
        // each language.
        struct Case
        {
            int reason;
            const char *name;
            const char *english;
            const char *german;
        } cases[] = {
            {W::emptyFile, "zero.tif", "Processing 'zero.tif' ... error: the file is empty",
             "Verarbeite 'zero.tif' ... Fehler: die Datei ist leer"},
            {W::noSuffix, "t",
             "Processing 't' ... error: the name has no suffix, and its data are of no image "
             "this program reads",
             "Verarbeite 't' ... Fehler: der Name hat keine Endung, und die Daten sind keine "
             "Bilddaten, die dieses Programm liest"},
            {W::unreadableData, "fake.jpg",
             "Processing 'fake.jpg' ... error: its data are of no image this program reads",
             "Verarbeite 'fake.jpg' ... Fehler: die Daten sind keine Bilddaten, die dieses "
             "Programm liest"},
            {W::notConvertible, "c.tif",
             "Processing 'c.tif' ... error: its colours cannot be converted with the hot "
             "folder's profiles",
             "Verarbeite 'c.tif' ... Fehler: die Farben lassen sich mit den Profilen des "
             "Hotfolders nicht umrechnen"},
            {W::unknownSuffix, "x.xyz",
             "Processing 'x.xyz' ... error: the suffix 'xyz' is of no image this program reads, "
             "and the file is no camera raw file it can decode",
             "Verarbeite 'x.xyz' ... Fehler: die Endung 'xyz' gehört zu keinem Bild, das dieses "
             "Programm liest, und die Datei ist keine Kamera-Rohdatei, die es entwickeln kann"},
            {W::isLink, "l.jpg", "Processing 'l.jpg' ... error: it is a link; only files are converted",
             "Verarbeite 'l.jpg' ... Fehler: es ist ein Link; nur Dateien werden umgewandelt"},
            {W::notAFile, "p.tif",
             "Processing 'p.tif' ... error: it is not a file (a pipe, socket or device); only "
             "files are converted",
             "Verarbeite 'p.tif' ... Fehler: es ist keine Datei (eine Pipe, ein Socket oder ein "
             "Gerät); nur Dateien werden umgewandelt"},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.english);
            // The reason goes in as an int, so the slot receives the constant's numeric value.
            ASSERT_TRUE(QMetaObject::invokeMethod(list.item(1), "catchWorkerNotConverted",
                                                  Q_ARG(QString, QString::fromUtf8(c.name)),
                                                  Q_ARG(int, c.reason)));
            // Checked on the item's status rather than the row; the lock cases below check that
            // the row mirrors it.
            EXPECT_EQ(list.item(1)->status(), QString::fromUtf8(german ? c.german : c.english));
        }
        // Why a file could not be written or filed; where the worker names
        // the folder, the row names it too.
        struct CodeCase
        {
            // When folder is left out it is a null pointer, and QString::fromUtf8 of a null
            // pointer gives an empty string. For example, ENOSPC without a folder expects "the
            // disk is full", but with '/out/done' it names that folder. ENOENT without a folder
            // expects "the file is gone".
            int code;
            const char *english;
            const char *german;
            const char *folder;
        } codes[] = {
            {ENOSPC, "Processing 'a.tif' ... error: the disk is full",
             "Verarbeite 'a.tif' ... Fehler: der Datenträger ist voll"},
            {EDQUOT, "Processing 'a.tif' ... error: the disk is full",
             "Verarbeite 'a.tif' ... Fehler: der Datenträger ist voll"},
            {EIO, "Processing 'a.tif' ... error: the disk could not read or write the data (I/O "
                  "error)",
             "Verarbeite 'a.tif' ... Fehler: der Datenträger konnte die Daten nicht lesen oder "
             "schreiben (Ein-/Ausgabefehler)"},
            {EILSEQ, "Processing 'a.tif' ... error: the folder's file system cannot hold this name",
             "Verarbeite 'a.tif' ... Fehler: das Dateisystem des Ordners kann diesen Namen nicht "
             "aufnehmen"},
            {EROFS, "Processing 'a.tif' ... error: the disk is read-only",
             "Verarbeite 'a.tif' ... Fehler: der Datenträger ist schreibgeschützt"},
            {EACCES, "Processing 'a.tif' ... error: the folder may not be written to",
             "Verarbeite 'a.tif' ... Fehler: in den Ordner darf nicht geschrieben werden"},
            {ENOSPC, "Processing 'a.tif' ... error: the disk of the folder '/out/done' is full",
             "Verarbeite 'a.tif' ... Fehler: der Datenträger des Ordners '/out/done' ist voll",
             "/out/done"},
            {EILSEQ,
             "Processing 'a.tif' ... error: the disk of the folder '/out/done' cannot hold this "
             "name",
             "Verarbeite 'a.tif' ... Fehler: der Datenträger des Ordners '/out/done' kann diesen "
             "Namen nicht aufnehmen",
             "/out/done"},
            {EROFS, "Processing 'a.tif' ... error: the folder '/out/done' is on a read-only disk",
             "Verarbeite 'a.tif' ... Fehler: der Ordner '/out/done' liegt auf einem "
             "schreibgeschützten Datenträger",
             "/out/done"},
            {ENOENT, "Processing 'a.tif' ... error: the folder '/out/done' does not exist",
             "Verarbeite 'a.tif' ... Fehler: der Ordner '/out/done' existiert nicht", "/out/done"},
            {ENOENT, "Processing 'a.tif' ... error: the file is gone",
             "Verarbeite 'a.tif' ... Fehler: die Datei ist nicht mehr da"},
            {EPERM, "Processing 'a.tif' ... error: the folder '/out/done' may not be written to",
             "Verarbeite 'a.tif' ... Fehler: in den Ordner '/out/done' darf nicht geschrieben "
             "werden",
             "/out/done"},
        };
        // Same file name a.tif throughout; each call replaces the previous status.
        for (const CodeCase &c : codes) {
            SCOPED_TRACE(c.english);
            ASSERT_TRUE(QMetaObject::invokeMethod(list.item(1), "catchWorkerFailedBecause",
                                                  Q_ARG(QString, QStringLiteral("a.tif")),
                                                  Q_ARG(int, c.code),
                                                  Q_ARG(QString, QString::fromUtf8(c.folder))));
            EXPECT_EQ(list.item(1)->status(), QString::fromUtf8(german ? c.german : c.english));
        }
        // Only a text handed to the slot; no file is made at this path.
        const QString lock = QStringLiteral("/in/.tarvel-hotfolder.lock");
        // A lock reason, with the text expected when the lock is held on the computer 'far' or is
        // not a lock file.
        struct LockCase
        {
            int why;
            const char *english;
            const char *german;
        } locks[] = {
            {W::lockHeldElsewhere,
             "Waiting: the computer 'far' serves this input folder (lock file "
             "'/in/.tarvel-hotfolder.lock'); if it no longer does, remove that file",
             "Wartet: der Rechner 'far' bedient diesen Eingangsordner (Sperrdatei "
             "'/in/.tarvel-hotfolder.lock'); tut er das nicht mehr, diese Datei löschen"},
            {W::lockOfAnotherUser,
             "Waiting: another user serves this input folder (lock file "
             "'/in/.tarvel-hotfolder.lock'); if no one does, remove that file",
             "Wartet: ein anderer Benutzer bedient diesen Eingangsordner (Sperrdatei "
             "'/in/.tarvel-hotfolder.lock'); tut das niemand, diese Datei löschen"},
            {W::lockNotAFile,
             "Not served: '/in/.tarvel-hotfolder.lock' is not a lock file of this program; "
             "remove it",
             "Nicht bedient: '/in/.tarvel-hotfolder.lock' ist keine Sperrdatei dieses "
             "Programms; bitte löschen"},
        };
        for (const LockCase &c : locks) {
            SCOPED_TRACE(c.english);
            // Every lock case passes host "far" and code 0; for the other-user and not-a-file
            // reasons the expected texts do not mention the host.
            ASSERT_TRUE(QMetaObject::invokeMethod(
                list.item(1), "catchWorkerInputFolderLockBlocked", Q_ARG(int, c.why),
                Q_ARG(QString, lock), Q_ARG(QString, QStringLiteral("far")), Q_ARG(int, 0)));
            EXPECT_EQ(list.item(1)->status(), QString::fromUtf8(german ? c.german : c.english));
            // The row's label must hold the same full text as the item's status.
            EXPECT_EQ(window.row(1)->findChild<kVR_Tarvel_ElidedLabel *>("stxStatus")->completeText(),
                      list.item(1)->status());
        }
        // Lets the row repaint so the picture shows the last lock text.
        QCoreApplication::processEvents();
        if (const char *shots = std::getenv("TARVEL_SCREENSHOT_DIR"))
            window.grab().save(QString::fromLocal8Bit(shots) + "/hotfolders-lock-elsewhere-" +
                               language + ".png");
        // The cannot-be-made reason with ENOSPC and no host name.
        ASSERT_TRUE(QMetaObject::invokeMethod(
            list.item(1), "catchWorkerInputFolderLockBlocked", Q_ARG(int, W::lockCannotBeMade),
            Q_ARG(QString, lock), Q_ARG(QString, QString()), Q_ARG(int, ENOSPC)));
        // Only the beginning is compared; the part after the colon is not checked. On failure the
        // whole status is printed.
        EXPECT_TRUE(list.item(1)->status().startsWith(
            german ? QStringLiteral("Nicht bedient: die Sperrdatei '/in/.tarvel-hotfolder.lock' "
                                    "kann nicht angelegt werden: ")
                   : QStringLiteral("Not served: the lock file '/in/.tarvel-hotfolder.lock' "
                                    "cannot be made: ")))
            << list.item(1)->status().toStdString();
        // Records of taken files that are none of this program's, found by
        // the worker's tidy: told once, with the first one's name.
        ASSERT_TRUE(QMetaObject::invokeMethod(list.item(1), "catchWorkerRecordsIgnored",
                                              Q_ARG(QString, QStringLiteral(".r1.hot1.name")),
                                              Q_ARG(int, 1)));
        // With a count of 1, the singular text names only the first record.
        EXPECT_EQ(list.item(1)->status(),
                  german ? QStringLiteral("'.r1.hot1.name' übergangen: kein Eintrag dieses "
                                          "Programms (ein Link, eine Pipe, ein Ordner, die Datei "
                                          "eines anderen Benutzers oder zu groß)")
                         : QStringLiteral("Ignored '.r1.hot1.name': not a record of this program "
                                          "(a link, pipe, folder, another user's or too large "
                                          "file)"));
        // A count of 4 gives the first record's name plus "3 more", that is 4 minus the one named;
        // the texts switch to the plural forms.
        ASSERT_TRUE(QMetaObject::invokeMethod(list.item(1), "catchWorkerRecordsIgnored",
                                              Q_ARG(QString, QStringLiteral(".r1.hot1.name")),
                                              Q_ARG(int, 4)));
        EXPECT_EQ(list.item(1)->status(),
                  german ? QStringLiteral("'.r1.hot1.name' und 3 weitere übergangen: keine "
                                          "Einträge dieses Programms (Links, Pipes, Ordner, "
                                          "Dateien anderer Benutzer oder zu große)")
                         : QStringLiteral("Ignored '.r1.hot1.name' and 3 more: not records of "
                                          "this program (links, pipes, folders, other users' or "
                                          "too large files)"));
    }
    // As in the other tests, removed only after the list and window in the block above are
    // destroyed.
    QApplication::removeTranslator(&translator);
}

// Runs each TEST_P of the fixture twice, once with "en" and once with "de", which GetParam then
// returns.
INSTANTIATE_TEST_SUITE_P(Languages, HotfolderWindowLanguage, ::testing::Values("en", "de"));
