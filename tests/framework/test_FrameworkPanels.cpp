/*
 * Tests the about, support, help and splash panels of kVRPanels on the program folder that
 * UpdateFixture builds. A modal panel goes through inspectPanel, which uses driveModal to find the
 * dialog by type among the active modal widgets, hands it to a check once and then closes it. What
 * a panel opens is caught by CaughtUrls, which routes chosen URL schemes to a UrlCatcher slot
 * instead of the desktop. rebuild rewrites the product description and makes a new
 * kVRFrameworkCore, so a case that varies the description must call it before opening a panel.
 */
#include "FakeUpdateService.h"
#include "UpdateTestSupport.h"

#include "framework/AboutDialog.h"
#include "framework/CorSOAPRequest.h"
#include "framework/SplashScreen.h"
#include "framework/SupportDialog.h"
#include "framework/UpdateDialog.h"
#include "framework/kVRFrameworkPanels.h"

#include <QDesktopServices>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QRegularExpression>
#include <QTextDocumentFragment>
#include <QTranslator>
#include <QUrlQuery>

namespace {

// QDesktopServices::setUrlHandler calls the handler by slot name, so open must be a slot;
// Q_OBJECT, and the moc include at the end of the file, are needed for that.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Every handled URL is appended in call order, so tests can use size() to count opens and
    // last() to see the newest.
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

// Catches what the panels open, for the given schemes.
class CaughtUrls
{
public:
    // Each scheme's handler stays registered until destruction; handlers are process-wide, so
    // without the destructor later tests would still deliver URLs to a destroyed catcher.
    explicit CaughtUrls(QStringList schemes) : m_schemes(std::move(schemes))
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::setUrlHandler(scheme, &m_catcher, "open");
    }
    ~CaughtUrls()
    {
        for (const QString &scheme : m_schemes)
            QDesktopServices::unsetUrlHandler(scheme);
    }
    const QList<QUrl> &opened() const { return m_catcher.opened; }

private:
    QStringList m_schemes;
    UrlCatcher m_catcher;
};

// QImage::save does not create folders, so the parent folder is made first; the result is save's
// success, and a 16x16 red image is enough for the panels to find a non-null picture.
bool writePng(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(16, 16, QImage::Format_ARGB32);
    image.fill(Qt::red);
    return image.save(path, "PNG");
}

// extraStyle() returns m_extraStyle, which is empty when SetUp runs, so each test starts from the
// plain test description.
class FrameworkPanels : public fwtest::UpdateFixture
{
protected:
    QByteArray extraStyle() const override { return m_extraStyle; }
    // Builds the framework again with more elements in the description.
    void rebuild(const QByteArray &extra)
    {
        // The old core is destroyed before style.xml is rewritten and a new core reads it;
        // m_extraStyle keeps extraStyle() in step with what was written.
        m_extraStyle = extra;
        m_core.reset();
        ASSERT_TRUE(m_folder.write("Resources/style.xml", fwtest::testStyle(extra)));
        m_core = std::make_unique<kVRFrameworkCore>(m_folder.path());
    }

    // Runs a modal panel and hands it to inspect() before closing it.
    template <typename Dialog>
    void inspectPanel(const std::function<void()> &open,
                      const std::function<void(Dialog *)> &inspect)
    {
        // The poll runs every 10 ms and may meet the same dialog again before close takes effect;
        // seen limits inspect to the first sighting, while close is sent on every one.
        bool seen = false;
        fwtest::driveModal(open, [&](QWidget *modal) {
            if (auto *dialog = qobject_cast<Dialog *>(modal)) {
                if (!seen) {
                    seen = true;
                    inspect(dialog);
                }
                dialog->close();
            }
        });
        // False when no dialog of that type ever became the active modal widget before open
        // returned.
        EXPECT_TRUE(seen);
    }

    QByteArray m_extraStyle;
};

TEST_F(FrameworkPanels, AboutVersionLines)
{
    // The argument, when not empty, replaces libversion: with libversion 4.5.6 and argument 2.0.0
    // the second line reads 2.0.0; with neither, only the version line remains, ending in a
    // newline.
    const struct {
        const char *extra;
        const char *argument;
        const char *lines;
    } cases[] = {
        {"", "", "Version: 2.0.3, build 7\n"},
        {"<libversion>4.5.6</libversion>", "", "Version: 2.0.3, build 7\nProfiler version: 4.5.6"},
        {"<libversion>4.5.6</libversion>", "2.0.0", "Version: 2.0.3, build 7\nProfiler version: 2.0.0"},
        {"", "1.1", "Version: 2.0.3, build 7\nProfiler version: 1.1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.extra);
        // Rebuilding per case makes libversion present or absent as the row says.
        rebuild(c.extra);
        inspectPanel<AboutDialog>(
            [&] { kVRPanels::aboutPanel(*m_core, nullptr, QString::fromLatin1(c.argument)); },
            [&](AboutDialog *dialog) {
                EXPECT_EQ(dialog->findChild<QLabel *>("label_3")->text(),
                          QString::fromLatin1(c.lines));
                EXPECT_EQ(dialog->findChild<QLabel *>("label_2")->text(),
                          QStringLiteral("Testvendor Testproduct"));
                EXPECT_EQ(dialog->findChild<QLabel *>("label_4")->text(),
                          QString::fromUtf8("\xc2\xa9 Testvendor"));
                EXPECT_EQ(dialog->size(), QSize(280, 200));
                EXPECT_TRUE(dialog->windowFlags() & Qt::Tool);
            });
    }
}

TEST_F(FrameworkPanels, SupportTextAndMail)
{
    // Catching mailto keeps the link click from starting a mail program and records the URL it
    // builds.
    CaughtUrls caught({"mailto"});
    inspectPanel<SupportDialog>(
        [&] { kVRPanels::supportPanel(*m_core, nullptr, QString()); },
        [&](SupportDialog *dialog) {
            const QString text = dialog->findChild<QLabel *>("label")->text();
            // With no libversion and an empty argument the panel writes N/A; the missing %1 shows
            // every placeholder was filled.
            EXPECT_TRUE(text.contains("Profiler version: N/A<br>")) << text.toStdString();
            EXPECT_TRUE(text.contains("or by Phone: +49 30 1234")) << text.toStdString();
            EXPECT_TRUE(text.contains(">help@testvendor.invalid</a>")) << text.toStdString();
            EXPECT_FALSE(text.contains("%1")) << text.toStdString();
            EXPECT_TRUE(text.endsWith("OS Version: " + QSysInfo::prettyProductName()))
                << text.toStdString();
            const QRegularExpressionMatch href =
                QRegularExpression("href=\"([^\"]*)\"").match(text);
            ASSERT_TRUE(href.hasMatch());
            // What a click hands over: the attribute's value, unescaped.
            const QString link = QTextDocumentFragment::fromHtml(href.captured(1)).toPlainText();
            // linkClicked is reached by name through the meta-object, as a click would call it, so
            // it must stay a slot or invokable.
            QMetaObject::invokeMethod(dialog, "linkClicked", Q_ARG(QString, link));
        });
    ASSERT_EQ(caught.opened().size(), 1);
    const QUrl mail = caught.opened().first();
    EXPECT_TRUE(mail.isValid()) << mail.errorString().toStdString();
    EXPECT_EQ(mail.scheme(), QStringLiteral("mailto"));
    EXPECT_EQ(mail.path(), QStringLiteral("help@testvendor.invalid"));
    const QUrlQuery query(mail);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded),
              QStringLiteral("Support-Request Testvendor Testproduct 2.0.3"));
    const QString body = query.queryItemValue("body", QUrl::FullyDecoded);
    // The body joins lines with plain newlines, unlike the label's <br>, and adds 64bit after the
    // build.
    EXPECT_EQ(body, "\n\nProduct: Testvendor Testproduct\nVersion: 2.0.3, build 7 64bit\n"
                    "Profiler version: N/A\nOS Version: "
                        + QSysInfo::prettyProductName());
    EXPECT_FALSE(body.contains("<br>"));
}

// Delimiters and blanks in the values stay inside them.
TEST(SupportMail, ValuesWithDelimiters)
{
    // Each value holds a URL delimiter or a blank: + in the address, & and = and # in names, ? in
    // the version, %20 in the build, quotes in the system name.
    const QUrl mail = SupportDialog::supportMail("a+b@x.invalid", "A&B", "P=Q #1", "1.0?",
                                                 "b%20", "N/A", "64bit", "Linux \"x\"");
    // Parsing the fully encoded form strictly only succeeds if every delimiter was
    // percent-encoded; exactly two query items show that & and = inside values split nothing.
    const QUrl parsed(mail.toString(QUrl::FullyEncoded), QUrl::StrictMode);
    ASSERT_TRUE(parsed.isValid()) << parsed.errorString().toStdString();
    const QUrlQuery query(parsed);
    EXPECT_EQ(query.queryItemValue("subject", QUrl::FullyDecoded),
              QStringLiteral("Support-Request A&B P=Q #1 1.0?"));
    EXPECT_TRUE(query.queryItemValue("body", QUrl::FullyDecoded)
                    .contains("Version: 1.0?, build b%20 64bit\n"));
    EXPECT_EQ(parsed.path(), QStringLiteral("a+b@x.invalid"));
    EXPECT_EQ(query.queryItems().size(), 2);
}

TEST_F(FrameworkPanels, PicturesAndIcons)
{
    // Only under Resources/Images: the about panel finds it, the support
    // panel's icon does not.
    ASSERT_TRUE(writePng(m_folder.resources() + "/Images/about.png"));
    inspectPanel<AboutDialog>([&] { kVRPanels::aboutPanel(*m_core, nullptr, QString()); },
                              [&](AboutDialog *dialog) {
                                  const QPixmap picture =
                                      dialog->findChild<QLabel *>("label")->pixmap(Qt::ReturnByValue);
                                  EXPECT_FALSE(picture.isNull());
                                  EXPECT_FALSE(dialog->windowIcon().isNull());
                              });
    inspectPanel<SupportDialog>([&] { kVRPanels::supportPanel(*m_core, nullptr, QString()); },
                                [&](SupportDialog *dialog) {
                                    EXPECT_TRUE(dialog->windowIcon().isNull());
                                });
    // In pics_oem both find it.
    ASSERT_TRUE(writePng(m_folder.resources() + "/pics_oem/about.png"));
    inspectPanel<SupportDialog>([&] { kVRPanels::supportPanel(*m_core, nullptr, QString()); },
                                [&](SupportDialog *dialog) {
                                    EXPECT_FALSE(dialog->windowIcon().isNull());
                                });
}

TEST_F(FrameworkPanels, ManualLookup)
{
    // The help lookup is checked step by step: a described manual is opened only once it exists, a
    // Resources manual named "manual <vendor> <product>.pdf" beats it, and with a German
    // translator installed the translated word picks the Handbuch file.
    CaughtUrls caught({"file"});
    const QString english = m_folder.resources() + "/manual Testvendor Testproduct.pdf";
    const QString german = m_folder.resources() + "/Handbuch Testvendor Testproduct.pdf";
    const QString described = m_folder.path() + "/docs/guide.pdf";

    // Nothing there: nothing opens.
    kVRPanels::showHelp(*m_core);
    EXPECT_TRUE(caught.opened().isEmpty());

    // The description's manual, in the program's folder.
    rebuild("<manual>docs/guide.pdf</manual>");
    kVRPanels::showHelp(*m_core);
    EXPECT_TRUE(caught.opened().isEmpty()); // named, but not there
    ASSERT_TRUE(m_folder.write("docs/guide.pdf", "%PDF-1.4\n"));
    kVRPanels::showHelp(*m_core);
    ASSERT_EQ(caught.opened().size(), 1);
    EXPECT_EQ(caught.opened().last(), QUrl::fromLocalFile(described));

    // The manual under the translated word wins.
    ASSERT_TRUE(m_folder.write("Resources/manual Testvendor Testproduct.pdf", "%PDF-1.4\n"));
    ASSERT_TRUE(m_folder.write("Resources/Handbuch Testvendor Testproduct.pdf", "%PDF-1.4\n"));
    kVRPanels::showHelp(*m_core);
    // Two entries mean the failed call above opened nothing and each successful call opened
    // exactly one file.
    ASSERT_EQ(caught.opened().size(), 2);
    EXPECT_EQ(caught.opened().last(), QUrl::fromLocalFile(english));

    QTemporaryDir work;
    const QString qm = work.path() + "/manual_de.qm";
    if (fwtest::lreleasePath().isEmpty())
        GTEST_SKIP() << "lrelease is not installed";
    // The word "manual" is translated in the QObject context, so that is the context the lookup
    // translates it in.
    ASSERT_TRUE(fwtest::makeQm(qm, "de", {{"manual", "Handbuch"}}, "QObject"));
    QTranslator translator;
    ASSERT_TRUE(translator.load(qm));
    QCoreApplication::installTranslator(&translator);
    kVRPanels::showHelp(*m_core);
    // The translator is removed right after the call so later tests see untranslated words; it is
    // a local, so it must not stay installed.
    QCoreApplication::removeTranslator(&translator);
    ASSERT_EQ(caught.opened().size(), 3);
    EXPECT_EQ(caught.opened().last(), QUrl::fromLocalFile(german));
}

// The splash closes after its time although the update check it started is
// still waiting for an answer.
TEST_F(FrameworkPanels, SplashClosesWhileTheCheckWaits)
{
    // hold keeps each request unanswered until answerHeld, so the check stays waiting as long as
    // the test needs.
    fwtest::FakeUpdateService service([](const fwtest::HttpRequest &) {
        fwtest::HttpResponse silent;
        silent.hold = true;
        return silent;
    });
    CorSOAPRequest::setServiceEndpoint(QUrl(service.endpoint()));
    // The display time and endpoint are static settings shared by all tests; the end of this test
    // sets them back to 0 and an empty URL.
    SplashScreen::setDisplayTime(200);
    m_core->setPrefsValue("checkUpdate", "1", false);
    ASSERT_TRUE(writePng(m_folder.resources() + "/splash.png"));

    // splashPanel returns without blocking; the top-level widgets are scanned for the splash and
    // the check it started, and the QPointers turn null once either is deleted.
    kVRPanels::splashPanel(*m_core);
    QPointer<SplashScreen> splash;
    QPointer<UpdateDialog> check;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *s = qobject_cast<SplashScreen *>(widget))
            splash = s;
        if (auto *u = qobject_cast<UpdateDialog *>(widget))
            check = u;
    }
    ASSERT_FALSE(splash.isNull());
    ASSERT_FALSE(check.isNull());
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(check->isVisible());

    // The service holds the question (its time limit is 15 s); the splash
    // goes meanwhile.
    EXPECT_TRUE(fwtest::settle([&] { return splash.isNull(); }));
    // settle also delivers deferred deletions, so a widget released with deleteLater counts as
    // gone; one request shows the check did reach the service.
    EXPECT_TRUE(fwtest::settle([&] { return service.requests().size() == 1; }));
    EXPECT_FALSE(check.isNull());
    EXPECT_FALSE(check->isVisible());

    // An up-to-date answer ends the check unseen and releases it.
    EXPECT_TRUE(service.answerHeld(fwtest::FakeUpdateService::answer(fwtest::productResult("2.0.3"))));
    EXPECT_TRUE(fwtest::settle([&] { return check.isNull(); }));
    SplashScreen::setDisplayTime(0);
    CorSOAPRequest::setServiceEndpoint(QUrl());
}

} // namespace

#include "test_FrameworkPanels.moc"
