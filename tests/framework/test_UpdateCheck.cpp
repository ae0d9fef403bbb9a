/*
 * These tests check the update request against an in-process fake service. The fixture points the
 * static endpoint at that service, and each case installs a responder that scripts the answer. A
 * test sends the request and reads the single code it emits through finishedVersionRequest, plus
 * latestVersion and fileName. As the cases show, 0 is a usable answer, 2 an unusable one, 8 a
 * time-out, and 9 a refused connection or an HTTP error. UpdateDialog tests run the dialog modally
 * through driveModal, whose callback polls whichever modal window is open. The endpoint and the
 * timeout are process-wide, which is why TearDown resets both.
 */
#include "FakeUpdateService.h"
#include "FloodingService.h"
#include "PeakMemoryProbe.h"
#include "UpdateTestSupport.h"

#include "framework/CorAnswerBody.h"
#include "framework/CorSOAPRequest.h"
#include "framework/ProxyDialog.h"
#include "framework/UpdateDialog.h"
#include "framework/kVRFrameworkPanels.h"
#include "framework/kVRProxySettings.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QTranslator>
#include <QDialogButtonBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>

#include <zlib.h>

#include <cstring>

namespace {

using fwtest::FakeUpdateService;
using fwtest::HttpRequest;
using fwtest::HttpResponse;
using fwtest::productResult;

// Points the update service at the fake one and restores the built-in
// settings afterwards.
class UpdateCheck : public fwtest::UpdateFixture
{
protected:
    void SetUp() override
    {
        fwtest::UpdateFixture::SetUp();
        // The fake service must be listening before its endpoint is handed out. Every
        // CorSOAPRequest created afterwards uses that endpoint.
        ASSERT_TRUE(m_service.isListening());
        CorSOAPRequest::setServiceEndpoint(QUrl(m_service.endpoint()));
    }
    void TearDown() override
    {
        // An empty URL and a timeout of 0 give back the built-in values, so a case that shortened
        // the timeout or switched endpoints cannot leak into the next case.
        CorSOAPRequest::setServiceEndpoint(QUrl());
        CorSOAPRequest::setTimeoutMs(0);
        fwtest::UpdateFixture::TearDown();
    }

    // Sends one request and waits for its one result.
    int ask(CorSOAPRequest &request, const QString &key = CorSOAPRequest::accessKey(),
            const QString &productId = QStringLiteral("P-1"))
    {
        // Every emitted code is collected, not just the first, so that a second emission fails the
        // size check below.
        QList<int> codes;
        QObject::connect(&request, &CorSOAPRequest::finishedVersionRequest,
                         [&](int code) { codes.append(code); });
        request.requestProductData(key, productId);
        // -1 means no result arrived within waitUntil's limit. It cannot be confused with any real
        // code.
        if (!tarvel_test::waitUntil([&] { return !codes.isEmpty(); }))
            return -1;
        // Processing events once more lets a late duplicate signal arrive before the count is
        // checked.
        QCoreApplication::processEvents();
        EXPECT_EQ(codes.size(), 1);
        return codes.first();
    }

    // Runs a manual check; returns the result label's text (empty when none
    // was shown).
    QString manualCheck(const QString &installed)
    {
        QString shown;
        // The dialog is created on the heap and deleted after the modal run. The final true passed
        // to startVersionRequest, against false in AutomaticMode, selects the manual check.
        auto *dialog = new UpdateDialog(nullptr, m_core.get());
        fwtest::driveModal(
            [&] {
                dialog->startVersionRequest("Testvendor", "Testproduct", installed, QString(),
                                            "P-1", true);
            },
            [&](QWidget *modal) {
                // The poll also sees other modal windows; those are ignored.
                if (modal != dialog)
                    return;
                auto *label = dialog->findChild<QLabel *>("label");
                // The label only becomes visible once a result is shown. Its text is captured at
                // that point and the dialog is closed.
                if (label->isVisible()) {
                    shown = label->text();
                    dialog->close();
                }
            });
        delete dialog;
        return shown;
    }

    FakeUpdateService m_service;
};

TEST_F(UpdateCheck, BodyAndHeaders)
{
    CorSOAPRequest request(m_folder.path());
    // The key and product id carry XML special characters. The expected body shows that <, & and >
    // are escaped in both, and " in the key, while ' stays as it is.
    EXPECT_EQ(ask(request, QStringLiteral("key<&>\"'"), QStringLiteral("P<1>")), 0);
    ASSERT_EQ(m_service.requests().size(), 1);
    const HttpRequest &sent = m_service.requests().first();
    EXPECT_EQ(sent.method, QByteArray("POST"));
    EXPECT_EQ(sent.target, QByteArray("/service/update"));
    EXPECT_EQ(sent.headers.value("content-type"), QByteArray("text/xml; charset=utf-8"));
    EXPECT_EQ(sent.headers.value("soapaction"),
              CorSOAPRequest::serviceNamespace().toUtf8() + "/GetProductData");
    // Without a proxy, no proxy credentials are sent.
    EXPECT_FALSE(sent.headers.contains("proxy-authorization"));
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<soap:Envelope xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" "
        "xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\">\n"
        "<soap:Body>\n"
        "<GetProductData xmlns=\"" + CorSOAPRequest::serviceNamespace().toUtf8() + "\">\n"
        "<key>key&lt;&amp;&gt;&quot;'</key>\n"
        "<proId>P&lt;1&gt;</proId>\n"
        "</GetProductData>\n"
        "</soap:Body>\n"
        "</soap:Envelope>\n";
    EXPECT_EQ(sent.body, expected);
    // The static requestBody builds the same bytes without any network, so body changes can be
    // checked without the service.
    EXPECT_EQ(CorSOAPRequest::requestBody(QStringLiteral("key<&>\"'"), QStringLiteral("P<1>")),
              expected);
    // The built-in settings: a 25-character key.
    EXPECT_EQ(CorSOAPRequest::accessKey().size(), 25);
    // The download host must not be empty, because the link tests and ManualResultTexts build
    // their URLs from it.
    EXPECT_FALSE(CorSOAPRequest::downloadHost().isEmpty());
}

TEST_F(UpdateCheck, Answers)
{
    // A 2 MiB tail of filler makes the otherwise valid answer too large.
    const QByteArray big(2 * 1024 * 1024, 'x');
    const struct {
        const char *name;
        HttpResponse response;
        int code;
        const char *version;
    } cases[] = {
        {"version with a blank", FakeUpdateService::answer(productResult("2.1.0 beta")), 0,
         "2.1.0"},
        {"plain version", FakeUpdateService::answer(productResult("2.1.0")), 0, "2.1.0"},
        {"leading blank stays", FakeUpdateService::answer(productResult(" 2.1.0")), 0, " 2.1.0"},
        {"other element", FakeUpdateService::answer("<foo/>"), 2, ""},
        {"not XML", FakeUpdateService::answer("this is <not xml"), 2, ""},
        {"empty", FakeUpdateService::answer(""), 2, ""},
        {"no ProVersion",
         FakeUpdateService::answer(fwtest::soapAnswer(
             "<GetProductDataResult><ProFilename>a.pkg</ProFilename></GetProductDataResult>")),
         2, ""},
        {"version not a number", FakeUpdateService::answer(productResult("beta 2")), 2, ""},
        {"empty version", FakeUpdateService::answer(productResult("")), 2, ""},
        {"file name with a path", FakeUpdateService::answer(productResult("2.1.0", "../x")), 2,
         ""},
        {"file name with a slash", FakeUpdateService::answer(productResult("2.1.0", "a/b")), 2,
         ""},
        {"hidden file name", FakeUpdateService::answer(productResult("2.1.0", ".x")), 2, ""},
        {"file name with a quote",
         FakeUpdateService::answer(productResult("2.1.0", "a&quot;b")), 2, ""},
        {"no file name",
         FakeUpdateService::answer(fwtest::soapAnswer(
             "<GetProductDataResult><ProVersion>2.1.0</ProVersion></GetProductDataResult>")),
         2, ""},
        {"2 MiB", FakeUpdateService::answer(productResult("2.1.0", "a.pkg") + big), 2, ""},
        {"HTTP 500", FakeUpdateService::answer(productResult("2.1.0"), 500, "Server Error"), 9,
         ""},
        {"HTTP 404", FakeUpdateService::answer("", 404, "Not Found"), 9, ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // The responder captures c by reference. That is fine because the request finishes within
        // the same loop iteration.
        m_service.setResponder([&](const HttpRequest &) { return c.response; });
        CorSOAPRequest request(m_folder.path());
        // Only the text before the first blank is kept, so "2.1.0 beta" gives "2.1.0", yet a
        // leading blank survives, so " 2.1.0" stays as it is. File names with a path, a slash, a
        // leading dot or a quote are refused with code 2, as are oversized bodies. HTTP errors
        // give 9.
        EXPECT_EQ(ask(request), c.code);
        EXPECT_EQ(request.latestVersion(), QString::fromLatin1(c.version));
        if (c.code == 0) {
            // With one argument, productResult's answer yields this file name.
            EXPECT_EQ(request.fileName(), QStringLiteral("tarvel-update.pkg"));
        }
    }
}

// A raw deflate block of one MiB of zeros that ends on a full flush: it
// stands alone, so that any number of copies make a valid stream.
QByteArray zeroMebibyteBlock()
{
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    // windowBits of -15 gives raw deflate with no zlib or gzip wrapper, so the block can be
    // spliced into the gzip stream that gzipOf builds.
    EXPECT_EQ(deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray zeros(1024 * 1024, '\0');
    // At maximum compression, 1 MiB of zeros shrinks to roughly a kilobyte, well within this 64
    // KiB buffer, so a single deflate call is enough.
    QByteArray out(64 * 1024, '\0');
    z.next_in = reinterpret_cast<Bytef *>(zeros.data());
    z.avail_in = uInt(zeros.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    // A full flush ends on a byte boundary and resets the dictionary without setting the
    // final-block bit. That is what lets copies be concatenated and still decode.
    EXPECT_EQ(deflate(&z, Z_FULL_FLUSH), Z_OK);
    // Only the bytes deflate actually wrote are kept.
    out.truncate(int(out.size() - z.avail_out));
    deflateEnd(&z);
    return out;
}

// A gzip stream: header, the given deflate data, a final empty block and a
// trailer for `size` bytes of zeros.
QByteArray gzipOf(const QByteArray &deflated, quint32 size)
{
    // This is a fixed 10-byte gzip header.
    QByteArray b("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    b += deflated;
    b += QByteArray("\x03\x00", 2);
    uLong crc = crc32(0L, Z_NULL, 0);
    const QByteArray zero(64 * 1024, '\0');
    // The CRC covers the zeros in 64 KiB steps, which is exact only when size is a multiple of
    // 65536. Both calls here, 0 and 260 MiB, meet that; for 0 the initial CRC is used.
    for (quint32 done = 0; done < size; done += quint32(zero.size()))
        crc = crc32(crc, reinterpret_cast<const Bytef *>(zero.constData()), uInt(zero.size()));
    // The trailer is the CRC, then the length, each as 4 little-endian bytes. 260 MiB still fits
    // in 32 bits.
    for (quint32 v : {quint32(crc), size})
        for (int i = 0; i < 4; ++i)
            b += char((v >> (8 * i)) & 0xFF);
    return b;
}

QByteArray compressedAnswer(const QByteArray &answer)
{
    // The output buffer is the input size plus 1 KiB. That covers deflate's worst-case growth for
    // answers this small, so one Z_FINISH call completes.
    QByteArray out(answer.size() + 1024, '\0');
    z_stream z;
    std::memset(&z, 0, sizeof(z));
    // 15 + 16 asks zlib for a gzip wrapper, matching the "gzip" Content-Encoding.
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    QByteArray in = answer;
    z.next_in = reinterpret_cast<Bytef *>(in.data());
    z.avail_in = uInt(in.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.truncate(int(out.size() - z.avail_out));
    deflateEnd(&z);
    return out;
}

HttpResponse encoded(const QByteArray &body, const QByteArray &encoding)
{
    HttpResponse response = FakeUpdateService::answer(body);
    response.headers.append(qMakePair(QByteArray("Content-Encoding"), encoding));
    return response;
}

// Answers of a few hundred kilobytes that would exhaust the stack or the
// memory: each is refused as unusable ("could not be checked"), at once.
TEST_F(UpdateCheck, HostileAnswersAreUnusable)
{
    const QByteArray block = zeroMebibyteBlock();
    ASSERT_FALSE(block.isEmpty());
    // 30,000 levels in about 210,000 bytes stay under 256 KiB, so this answer is refused for its
    // depth, not its size.
    const QByteArray nested = QByteArray("<a>").repeated(30000) + QByteArray("</a>").repeated(30000);
    ASSERT_LT(nested.size(), 256 * 1024);
    QByteArray bombData;
    for (int i = 0; i < 260; ++i)
        bombData += block;
    // 260 one-MiB blocks claim 260 MiB once inflated, while the compressed body stays under 512
    // KiB.
    const QByteArray bomb = gzipOf(bombData, 260u * 1024 * 1024);
    ASSERT_LT(bomb.size(), 512 * 1024);
    // The body starts with only the 10-byte gzip header. Each call of more adds 16 blocks, 16 MiB
    // when inflated, and no trailer ever follows.
    HttpResponse endless = encoded(gzipOf(QByteArray(), 0).left(10), "gzip");
    endless.more = [block] { return block.repeated(16); };

    // Wrapped in the SOAP envelope, 40 levels become the 44 named in the case. The answer is
    // small, so only its depth can make it unusable.
    const QByteArray deepButSmall =
        fwtest::soapAnswer(QByteArray("<x>").repeated(40) + QByteArray("</x>").repeated(40));
    const struct
    {
        const char *name;
        HttpResponse response;
        int code;
    } cases[] = {
        {"30,000 nested elements", FakeUpdateService::answer(nested), 2},
        {"elements nested 44 deep", FakeUpdateService::answer(deepButSmall), 2},
        {"a gzip bomb", encoded(bomb, "gzip"), 2},
        {"an endless compressed body", endless, 2},
        {"an encoding that was not asked for", encoded(productResult("2.1.0"), "br"), 2},
        {"damaged compressed data", encoded("\x1f\x8b\x08\x00garbage-garbage", "gzip"), 2},
        // A compressed answer of honest size is read.
        {"a compressed answer", encoded(compressedAnswer(productResult("2.1.0")), "gzip"), 0},
        {"a deflated answer",
         encoded(qCompress(productResult("2.1.0")).mid(4), "deflate"), 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_service.setResponder([&](const HttpRequest &) { return c.response; });
        CorSOAPRequest request(m_folder.path());
        EXPECT_EQ(ask(request), c.code);
        EXPECT_EQ(request.latestVersion(), QString::fromLatin1(c.code == 0 ? "2.1.0" : ""));
    }
    // The request advertises only gzip and deflate, which is why "br" counts as an encoding that
    // was not asked for.
    EXPECT_EQ(m_service.requests().last().headers.value("accept-encoding"),
              QByteArray("gzip, deflate"));

    // The dialog says the answer could not be used.
    m_service.setResponder([&](const HttpRequest &) { return encoded(bomb, "gzip"); });
    // Code 2 shows as rErrParse in the dialog.
    EXPECT_EQ(manualCheck("2.0.3"), UpdateDialog::tr("rErrParse"));
}

// An answer without end is read up to the cap and no further: what the check
// holds meanwhile stays within the cap and a few buffers, whether the body
// comes in many chunks as fast as the connection takes them, or in one chunk
// of a declared huge size at the speed of a fast link (16 MB/s). (Faster
// than the network thread can copy it, one chunk is taken whole by Qt's
// reader before anything else is looked at; no read buffer bounds that.)
TEST_F(UpdateCheck, AnEndlessAnswerIsHeldWithinTheCap)
{
    // Bounded is what the request itself holds: where it stops reading, at
    // the cap (when it reports the answer unusable), and at any time before.
    // Not bounded by the cap is how far Qt's network thread reads ahead of
    // the request meanwhile, which depends on how busy the machine is. The
    // sanitizer build's probe counts the request's thread's own blocks; the
    // resident size of the normal build also holds what the network thread
    // read ahead, which is never more than the service sent.
    const struct
    {
        const char *name;
        QByteArray chunkSize;
    } cases[] = {
        {"endless chunks of 64 KiB", QByteArray()},
        {"one chunk of 2^44 bytes", "100000000000"},
    };
    // The slack covers buffers beyond the cap.
    const qint64 slack = 4 * 1024 * 1024;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        fwtest::FloodingService flood(c.chunkSize, 16);
        ASSERT_TRUE(flood.isListening());
        CorSOAPRequest::setServiceEndpoint(QUrl(flood.endpoint()));
        fwtest::PeakMemoryProbe probe;
        ASSERT_TRUE(probe.start());
        int code = -1;
        qint64 atStop = -1;
        {
            CorSOAPRequest request(m_folder.path());
            QObject::connect(&request, &CorSOAPRequest::finishedVersionRequest,
                             [&] { atStop = probe.growthNow(); });
            code = ask(request);
        }
        const qint64 growth = probe.peakGrowth();
        EXPECT_EQ(code, 2);
        // The service did send more than the cap.
        const qint64 sent = flood.sent();
        EXPECT_GT(sent, CorSOAPRequest::kMaxAnswerSize);
        // A probe that counts only this thread's blocks is held to the cap. Resident size also
        // includes what the network thread read ahead, and that can be as much as was sent.
        const qint64 bound = fwtest::PeakMemoryProbe::kCountsOwnThread
                                 ? CorSOAPRequest::kMaxAnswerSize + slack
                                 : std::max(sent, CorSOAPRequest::kMaxAnswerSize) + slack;
        EXPECT_LT(atStop, bound) << atStop << " bytes, " << sent << " sent";
        EXPECT_LT(growth, bound) << growth << " bytes, " << sent << " sent";
    }
}

TEST_F(UpdateCheck, ClosedPortAndSilence)
{
    {
        // The endpoint is taken from a service that is then closed, so nothing listens there and
        // the refused connection gives 9.
        FakeUpdateService closed;
        const QUrl endpoint(closed.endpoint());
        closed.close();
        CorSOAPRequest::setServiceEndpoint(endpoint);
        CorSOAPRequest request(m_folder.path());
        EXPECT_EQ(ask(request), 9);
    }
    CorSOAPRequest::setServiceEndpoint(QUrl(m_service.endpoint()));
    m_service.setResponder([](const HttpRequest &) {
        HttpResponse silent;
        silent.hold = true;
        return silent;
    });
    // A held response never answers, so the 200 ms timeout gives 8. manualCheck below still runs
    // with this timeout, and TearDown resets it.
    CorSOAPRequest::setTimeoutMs(200);
    CorSOAPRequest request(m_folder.path());
    EXPECT_EQ(ask(request), 8);

    // The dialog shows the time-out and stops its progress bar.
    const QString shown = manualCheck("2.0.3");
    EXPECT_EQ(shown, UpdateDialog::tr("rTimeout"));
}

// The nesting check reads a document to its end or refuses it: a document
// broken early cannot hide how deep it nests later.
TEST(UpdateAnswerNesting, DepthIsCountedOrTheDocumentRefused)
{
    // The limit is 32: 32 levels pass and 33 fail. A malformed start must not let the deep tail
    // slip through as shallow.
    const QByteArray deep = QByteArray("<a>").repeated(40) + QByteArray("</a>").repeated(40);
    const struct
    {
        const char *name;
        QByteArray xml;
        bool within;
    } cases[] = {
        {"flat", "<a><b/><c>text</c></a>", true},
        {"at the limit", QByteArray("<a>").repeated(32) + QByteArray("</a>").repeated(32), true},
        {"one deeper", QByteArray("<a>").repeated(33) + QByteArray("</a>").repeated(33), false},
        {"deep", deep, false},
        {"broken before the nesting", "<a><b></a>" + deep, false},
        {"not XML", "plain text", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(corXmlNestingWithin(c.xml, 32), c.within) << c.name;
}

TEST(UpdateVersions, Comparison)
{
    const struct {
        const char *installed;
        const char *latest;
        bool newer;
    } cases[] = {
        {"2.0.3", "2.0.4", true},   {"2.0.9", "2.0.10", true}, {"2.0.10", "2.0.9", false},
        {"2.0.3", "2.0.3", false},  {"2.0.4", "2.0.3", false}, {" 2.0.3 ", "2.0.3", false},
        {"2.0.3", " 2.0.4", true},  {"2.0", "2.0.1", true},    {"2.0.0", "2.0", false},
        {"2.0.3", "2.1.0beta", true}, {"10.0", "9.9.9", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.installed) + " / " + c.latest);
        // Versions compare numerically per component, so 2.0.10 beats 2.0.9 and 10.0 beats 9.9.9.
        // Surrounding blanks are ignored. "2.0.1" is newer than "2.0", but "2.0" is not newer than
        // "2.0.0". A suffix as in "2.1.0beta" still compares as newer than 2.0.3.
        EXPECT_EQ(UpdateDialog::isNewer(c.installed, c.latest), c.newer);
    }
}

TEST_F(UpdateCheck, ManualResultTexts)
{
    m_service.setResponder(
        [](const HttpRequest &) { return FakeUpdateService::answer(productResult("2.0.10")); });
    QString shown = manualCheck("2.0.9");
    EXPECT_TRUE(shown.contains("Latest version: 2.0.10")) << shown.toStdString();
    EXPECT_TRUE(shown.contains("Installed version: 2.0.9")) << shown.toStdString();
    // The download link joins the download host with the file name from the answer.
    EXPECT_TRUE(shown.contains("href=\"http://" + CorSOAPRequest::downloadHost()
                               + "/files/tarvel-update.pkg\""))
        << shown.toStdString();

    shown = manualCheck("2.0.10");
    EXPECT_EQ(shown, UpdateDialog::tr("%1 %2 is up-to-date.").arg("Testvendor", "Testproduct"));

    // Markup in the answer shows as text.
    m_service.setResponder([](const HttpRequest &) {
        // The XML parser turns the escaped markup into literal <i> text. The dialog must escape it
        // again, so the label shows it rather than rendering it.
        return FakeUpdateService::answer(productResult("9.0&lt;i&gt;x&lt;/i&gt;"));
    });
    shown = manualCheck("2.0.3");
    EXPECT_TRUE(shown.contains("9.0&lt;i&gt;x&lt;/i&gt;")) << shown.toStdString();
    EXPECT_FALSE(shown.contains("<i>")) << shown.toStdString();

    const struct {
        HttpResponse response;
        const char *key;
    } errors[] = {{FakeUpdateService::answer("<foo/>"), "rErrParse"},
                  {FakeUpdateService::answer("", 500, "Server Error"), "rErrUnknown"}};
    for (const auto &e : errors) {
        m_service.setResponder([&](const HttpRequest &) { return e.response; });
        EXPECT_EQ(manualCheck("2.0.3"), UpdateDialog::tr(e.key));
    }
}

// The readable texts behind the result keys, in the shipped translations.
TEST(UpdateTexts, ReadableInEnglishAndGerman)
{
    for (const char *language : {"en", "de"}) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(TARVEL_RESOURCES_DIR)
                                    + "/libkVRFramework/kVRFramework_" + language + ".qm"));
        for (const char *key : {"rErrParse", "rTimeout", "rErrUnknown"}) {
            // translate returns an empty string for a missing key. The length check over 20
            // characters also rejects a key that was merely copied as its own text.
            const QString text = translator.translate("UpdateDialog", key);
            EXPECT_FALSE(text.isEmpty()) << language << " " << key;
            EXPECT_GT(text.size(), 20) << language << " " << key;
        }
    }
}

TEST_F(UpdateCheck, AutomaticMode)
{
    const struct {
        const char *checkUpdate;
        bool newer;
        bool requested;
        bool shown;
    } cases[] = {
        {nullptr, true, false, false}, {nullptr, false, false, false},
        {"0", true, false, false},     {"0", false, false, false},
        {"1", true, true, true},       {"1", false, true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.checkUpdate ? c.checkUpdate : "(absent)")
                     + (c.newer ? " newer" : " not newer"));
        auto product = fwtest::productStore();
        if (c.checkUpdate)
            product->setValue("checkUpdate", c.checkUpdate);
        else
            product->remove("checkUpdate");
        product->sync();
        const int before = m_service.requests().size();
        m_service.setResponder([&](const HttpRequest &) {
            return FakeUpdateService::answer(productResult(c.newer ? "2.0.4" : "2.0.3"));
        });

        // In this mode the dialog deletes itself once it is done. QPointer lets the test notice
        // that instead of touching freed memory.
        QPointer<UpdateDialog> dialog = new UpdateDialog(nullptr, m_core.get());
        QPointer<CorSOAPRequest> request;
        bool shown = false;
        QString text;
        fwtest::driveModal(
            [&] {
                dialog->startVersionRequest("Testvendor", "Testproduct", "2.0.3", QString(),
                                            "P-1", false);
                // The guard is needed because without a request the dialog may already be gone
                // here.
                if (dialog)
                    request = dialog->currentRequest();
                // Released once the result is in (or at once without a request).
                EXPECT_TRUE(fwtest::settle([&] { return dialog.isNull(); }));
            },
            [&](QWidget *modal) {
                if (modal && modal == dialog) {
                    shown = true;
                    text = dialog->findChild<QLabel *>("label")->text();
                    modal->close();
                }
            });
        EXPECT_EQ(shown, c.shown);
        if (c.shown) {
            EXPECT_TRUE(text.contains("Latest version: 2.0.4")) << text.toStdString();
        }
        EXPECT_EQ(m_service.requests().size() - before, c.requested ? 1 : 0);
        // The request object must be released too, not only the dialog.
        EXPECT_TRUE(fwtest::settle([&] { return request.isNull(); }));
    }
}

// The proxy asks for a login; the request comes again with the stored
// password.
TEST_F(UpdateCheck, ThroughProxyWithLogin)
{
    // The colon in the password is kept, since Basic authentication splits user and password only
    // at the first colon.
    const QString password = QStringLiteral("pr0xy:pw");
    auto store = fwtest::frameworkStore();
    store->setValue("puseproxy", true);
    store->setValue("phost", "127.0.0.1");
    store->setValue("pport", QString::number(m_service.port()));
    store->setValue("ptype", "HTTP");
    store->setValue("plogin", true);
    store->setValue("puser", "someone");
    store->sync();
    kVRProxyPassword::write(kVRProxyPassword::locationOf(*store), password);

    const QByteArray expected = "Basic " + QByteArray("someone:" + password.toUtf8()).toBase64();
    // The fake service plays the proxy on 127.0.0.1. A request without the expected credentials
    // gets 407 with a Basic challenge, and the retry carries them.
    m_service.setResponder([&](const HttpRequest &request) {
        if (request.headers.value("proxy-authorization") != expected) {
            HttpResponse denied;
            denied.status = 407;
            denied.reason = "Proxy Authentication Required";
            denied.headers.append(
                qMakePair(QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"test proxy\"")));
            return denied;
        }
        return FakeUpdateService::answer(productResult("3.0"));
    });
    // The endpoint is the built-in one: only the proxy on 127.0.0.1 is asked.
    CorSOAPRequest::setServiceEndpoint(QUrl());
    CorSOAPRequest request(m_folder.path());
    EXPECT_TRUE(request.usesProxy());
    EXPECT_EQ(ask(request), 0);
    EXPECT_EQ(request.latestVersion(), QStringLiteral("3.0"));
    ASSERT_GE(m_service.requests().size(), 2);
    EXPECT_FALSE(m_service.requests().first().headers.contains("proxy-authorization"));
    EXPECT_EQ(m_service.requests().last().headers.value("proxy-authorization"), expected);
    // Through a proxy, the request line carries the full URL of the built-in endpoint instead of
    // just the path.
    EXPECT_EQ(m_service.requests().last().target, CorSOAPRequest::serviceEndpoint().toEncoded());
}

// Switching the proxy on and cancelling its dialog sends the request again,
// directly; the first request's late answer changes nothing.
TEST_F(UpdateCheck, ProxyCancelledThenDirect)
{
    int answered = 0;
    // The first request is held unanswered. Every later request is answered and counted.
    m_service.setResponder([&](const HttpRequest &) {
        if (m_service.requests().size() == 1) {
            HttpResponse held;
            held.hold = true;
            return held;
        }
        ++answered;
        return FakeUpdateService::answer(productResult("2.0.3"));
    });

    auto *dialog = new UpdateDialog(nullptr, m_core.get());
    int stage = 0;
    QString afterSecond;
    QString afterLate;
    QElapsedTimer lateTimer;
    fwtest::driveModal(
        [&] {
            dialog->startVersionRequest("Testvendor", "Testproduct", "2.0.3", QString(), "P-1",
                                        true);
        },
        [&](QWidget *modal) {
            auto *label = dialog->findChild<QLabel *>("label");
            auto *proxyBox = dialog->findChild<QCheckBox *>("checkBox_2");
            // The stages run in order: the first request is pending, the proxy dialog is opened,
            // it is cancelled, the direct answer is shown, and the late answer has had 300 ms.
            if (stage == 0 && modal == dialog && m_service.requests().size() == 1) {
                stage = 1;
                // Opens the proxy dialog modally: from the event loop, not
                // from inside this poll.
                QTimer::singleShot(0, proxyBox, &QCheckBox::click);
            } else if (stage == 1 && qobject_cast<ProxyDialog *>(modal)) {
                stage = 2;
                modal->findChild<QDialogButtonBox *>("buttonBox")
                    ->button(QDialogButtonBox::Cancel)
                    ->click();
            } else if (stage == 2 && modal == dialog && label->isVisible()) {
                stage = 3;
                EXPECT_FALSE(proxyBox->isChecked());
                afterSecond = label->text();
                // The held first request now gets a newer version. Neither the label nor the proxy
                // choice may change because of it.
                m_service.answerHeld(FakeUpdateService::answer(productResult("9.9.9")));
                lateTimer.start();
            } else if (stage == 3 && lateTimer.elapsed() > 300) {
                stage = 4;
                afterLate = label->text();
                dialog->close();
            }
        });
    delete dialog;
    EXPECT_EQ(stage, 4);
    // Only the second, direct request reached the answering branch.
    EXPECT_EQ(answered, 1);
    ASSERT_EQ(m_service.requests().size(), 2);
    // Direct: the request line names the path, not a proxy's full address.
    EXPECT_EQ(m_service.requests().at(1).target, QByteArray("/service/update"));
    EXPECT_FALSE(fwtest::frameworkStore()->value("puseproxy").toBool());
    EXPECT_EQ(afterSecond,
              UpdateDialog::tr("%1 %2 is up-to-date.").arg("Testvendor", "Testproduct"));
    EXPECT_EQ(afterLate, afterSecond);
}

// Closing the dialog before the answer gives the request up and releases it.
TEST_F(UpdateCheck, ClosedBeforeTheAnswer)
{
    // The answer is held so that the dialog can be closed while the request is still pending.
    m_service.setResponder([](const HttpRequest &) {
        HttpResponse held;
        held.hold = true;
        return held;
    });
    auto *dialog = new UpdateDialog(nullptr, m_core.get());
    QPointer<CorSOAPRequest> request;
    fwtest::driveModal(
        [&] {
            dialog->startVersionRequest("Testvendor", "Testproduct", "2.0.3", QString(), "P-1",
                                        true);
        },
        [&](QWidget *modal) {
            if (modal == dialog && m_service.requests().size() == 1) {
                // The request is caught while it is pending, so its release can be observed after
                // the dialog is deleted.
                request = dialog->currentRequest();
                dialog->close();
            }
        });
    EXPECT_FALSE(request.isNull());
    delete dialog;
    EXPECT_TRUE(fwtest::settle([&] { return request.isNull(); }));
    // Answering the held connection after the release must reach no freed object. The call to
    // processEvents delivers that answer.
    m_service.answerHeld(FakeUpdateService::answer(productResult("9.0")));
    QCoreApplication::processEvents();
}

// Registered as the URL handler, this catcher receives the URLs that QDesktopServices would
// otherwise open.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    // The slot is reached by its name "open", as given to setUrlHandler.
    void open(const QUrl &url) { opened.append(url); }
};

TEST_F(UpdateCheck, DownloadLinksOnlyToTheDownloadHost)
{
    LinkCatcher catcher;
    for (const char *scheme : {"http", "https", "file", "ftp", "javascript"})
        QDesktopServices::setUrlHandler(scheme, &catcher, "open");
    const QString host = CorSOAPRequest::downloadHost();
    const struct {
        QString link;
        bool opened;
    } cases[] = {
        {"http://" + host + "/files/tarvel-2.1.pkg", true},
        {"https://" + host.toUpper() + "/files/a.pkg", true},
        {"http://" + host + ".example/files/a.pkg", false},
        {"http://evil.invalid/files/a.pkg", false},
        {"http://user@evil.invalid/" + host, false},
        {"file:///etc/passwd", false},
        {"ftp://" + host + "/files/a.pkg", false},
        {"javascript:alert(1)", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.link.toStdString());
        catcher.opened.clear();
        UpdateDialog dialog(nullptr, m_core.get());
        // linkClicked is invoked by name with the link text, as a click on the label's link would
        // do.
        QMetaObject::invokeMethod(&dialog, "linkClicked", Q_ARG(QString, c.link));
        EXPECT_EQ(catcher.opened.size(), c.opened ? 1 : 0);
    }
    // The handlers are removed so that later tests open URLs normally.
    for (const char *scheme : {"http", "https", "file", "ftp", "javascript"})
        QDesktopServices::unsetUrlHandler(scheme);
}

TEST_F(UpdateCheck, AutomaticCheckBoxStoresTheChoice)
{
    UpdateDialog dialog(nullptr, m_core.get());
    auto *box = dialog.findChild<QCheckBox *>("checkBox");
    EXPECT_FALSE(box->isChecked());
    box->click();
    // Each click stores "1" or "0" as checkUpdate in the product preferences, the value
    // AutomaticMode reads.
    EXPECT_EQ(m_core->prefsValue("checkUpdate", false), QStringLiteral("1"));
    box->click();
    EXPECT_EQ(m_core->prefsValue("checkUpdate", false), QStringLiteral("0"));
}

} // namespace

#include "test_UpdateCheck.moc"
