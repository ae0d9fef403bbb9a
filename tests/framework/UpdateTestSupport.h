#ifndef UPDATETESTSUPPORT_H
#define UPDATETESTSUPPORT_H

// A program folder with a product description for the proxy, update and
// panel tests, with clean preference stores and no stored password.

#include "FrameworkTestSupport.h"

#include "common/Watchdog.h"
#include "framework/kVRFrameworkCore.h"
#include "framework/kVRProxyPassword.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

namespace fwtest {

const char *const kTestVendor = "Testvendor";
const char *const kTestOrganisation = "Testvendor.test";

inline QByteArray testStyle(const QByteArray &extra = QByteArray())
{
    return styleXml("<product>Testproduct</product><vendor>Testvendor</vendor>"
                    "<prefdomain>test</prefdomain><version>2.0.3</version><build>7</build>"
                    "<productid>P&lt;1&gt;</productid><copyright>&#169; Testvendor</copyright>"
                    "<suppemail>help@testvendor.invalid</suppemail>"
                    "<suppphone>+49 30 1234</suppphone>"
                    + extra);
}

// The framework-scope store of the test vendor.
inline std::unique_ptr<QSettings> frameworkStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(kTestOrganisation),
                                       QStringLiteral("kVRFramework"));
}

inline std::unique_ptr<QSettings> productStore()
{
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QString::fromLatin1(kTestOrganisation),
                                       QStringLiteral("Testproduct"));
}

inline bool waitForPasswordQueue()
{
    return tarvel_test::waitUntil([] { return kVRProxyPassword::queue()->isIdle(); });
}

// The stored proxy password, once the secret store has answered.
inline QString readPassword(const QSettings &store)
{
    QString result;
    bool done = false;
    kVRProxyPassword::read(kVRProxyPassword::locationOf(store), nullptr,
                           [&](const QString &password) {
                               result = password;
                               done = true;
                           });
    EXPECT_TRUE(tarvel_test::waitUntil([&] { return done; }));
    return result;
}

// Empties both stores and removes the password file.
inline void clearStores()
{
    waitForPasswordQueue();
    for (auto *make : {&frameworkStore, &productStore}) {
        auto store = make();
        store->clear();
        store->sync();
    }
    QFile::remove(kVRProxyPassword::fallbackPath(kVRProxyPassword::locationOf(*frameworkStore())));
}

// A framework on a program folder of its own, with clean stores.
class UpdateFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.write("Resources/style.xml", testStyle(extraStyle())));
        m_core = std::make_unique<kVRFrameworkCore>(m_folder.path());
        clearStores();
    }
    void TearDown() override
    {
        waitForPasswordQueue();
        m_core.reset();
    }
    virtual QByteArray extraStyle() const { return QByteArray(); }

    ApplicationStateGuard m_guard;
    ProgramFolder m_folder;
    std::unique_ptr<kVRFrameworkCore> m_core;
};

// Runs `act` (which opens a modal dialog) while `step` is called every few
// milliseconds with the active modal widget (or null); `step` closes what it
// is done with. A watchdog closes every modal widget after timeoutMs.
inline void driveModal(const std::function<void()> &act,
                       const std::function<void(QWidget *)> &step, int timeoutMs = tarvel_test::watchdogMs)
{
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] { step(QApplication::activeModalWidget()); });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        ADD_FAILURE() << "a modal dialog was still open after the watchdog";
        for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i)
            QApplication::activeModalWidget()->close();
    });
    poll.start();
    watchdog.start(timeoutMs);
    act();
}

// Closes every modal dialog that opens while it lives.
class ModalCloser
{
public:
    ModalCloser()
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [] {
            if (QWidget *modal = QApplication::activeModalWidget())
                modal->close();
        });
        m_timer.start();
    }

private:
    QTimer m_timer;
};

// Processes events and deferred deletions until done() holds.
inline bool settle(const std::function<bool()> &done, int timeoutMs = tarvel_test::watchdogMs)
{
    return tarvel_test::waitUntil(
        [&] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return done();
        },
        timeoutMs);
}

} // namespace fwtest

#endif
