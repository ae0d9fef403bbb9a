/*
 * Tests a lookup that asks colord over D-Bus which ICC profile file belongs to a display output,
 * and a cache built on it, against fake colord objects on a private dbus-daemon started for each
 * test. The client asks the manager for the device with a given XRANDR_name. It then asks the
 * device for its profile with the single qualifier "*", and falls back to the first path in the
 * device's Profiles property when nothing matches. Finally it reads the profile's Filename
 * property. Each stage can fail or stay silent, and every such case is expected to give an empty
 * path.
 */
#include "engine/kVR_ColorColordClient.h"
#include "engine/kVR_ColorMonitorProfileCache.h"

#include <QCoreApplication>

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace {

// Every object path below is built from these prefixes: devices are named after the output with
// its dash removed, profiles after a short key.
const char kService[] = "org.freedesktop.ColorManager";
const char kDevices[] = "/org/freedesktop/ColorManager/devices/";
const char kProfiles[] = "/org/freedesktop/ColorManager/profiles/";

// A stand-in for colord: the manager finds devices by their XRANDR_name.
class FakeManager : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ColorManager")

public:
    // Counts FindDeviceByProperty calls across all tests in the process; it is bumped on the
    // service thread and read on the test thread, hence atomic, and tests check only its
    // difference over a span.
    static std::atomic<int> calls;

public slots:
    QDBusObjectPath FindDeviceByProperty(const QString &key, const QString &value)
    {
        ++calls;
        // Only the XRANDR_name key can match; any other key or an unknown value falls through to
        // the NotFound error.
        if (key == QLatin1String("XRANDR_name")) {
            for (const char *known : {"DP-1", "DP-2", "DP-3", "HDMI-9"}) {
                if (value == QLatin1String(known))
                    return QDBusObjectPath(kDevices + QString(known).remove('-'));
            }
        }
        sendErrorReply(QStringLiteral("org.freedesktop.ColorManager.NotFound"), "no such device");
        // Once an error reply is sent through QDBusContext, this empty path is not what the caller
        // receives.
        return QDBusObjectPath();
    }
};

std::atomic<int> FakeManager::calls{0};

class FakeDevice : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ColorManager.Device")
    Q_PROPERTY(QList<QDBusObjectPath> Profiles READ profiles)

public:
    // qualified: the answer to GetProfileForQualifiers (empty: no match).
    // silent: never answer that call.
    FakeDevice(const QString &qualified, const QStringList &profiles, bool silent = false)
        : m_qualified(qualified), m_profiles(profiles), m_silent(silent)
    {
    }

    QList<QDBusObjectPath> profiles() const
    {
        QList<QDBusObjectPath> result;
        for (const QString &profile : m_profiles)
            result << QDBusObjectPath(kProfiles + profile);
        return result;
    }

public slots:
    QDBusObjectPath GetProfileForQualifiers(const QStringList &qualifiers)
    {
        if (m_silent) {
            // A delayed reply that is never sent leaves the caller waiting until its own time
            // limit, which the time-limit test relies on for HDMI-9.
            setDelayedReply(true);
            return QDBusObjectPath();
        }
        // Matches only when asked with exactly the one qualifier "*"; DP-2, DP-3 and HDMI-9 are
        // built without a qualified profile, so the client must fall back to the Profiles
        // property.
        if (m_qualified.isEmpty() || qualifiers != QStringList{"*"}) {
            sendErrorReply(QStringLiteral("org.freedesktop.ColorManager.Device.NothingMatched"),
                           "nothing matched");
            return QDBusObjectPath();
        }
        return QDBusObjectPath(kProfiles + m_qualified);
    }

private:
    QString m_qualified;
    QStringList m_profiles;
    bool m_silent;
};

class FakeProfile : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ColorManager.Profile")
    Q_PROPERTY(QString Filename READ filename)

public:
    explicit FakeProfile(const QString &filename) : m_filename(filename) {}
    QString filename() const { return m_filename; }

private:
    QString m_filename;
};

// A private message bus with the fake colord on it. Its objects live in a
// thread of their own, so that the blocking calls of the client, made from
// the test's thread, are answered.
class ColordClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            GTEST_SKIP() << "no dbus-daemon";
        // The bus's socket lies in a folder of the test: the daemon is
        // killed at the end and leaves it behind.
        ASSERT_TRUE(m_socketDir.isValid());
        // --print-address writes the bus address on one line of standard output, read below;
        // --nofork keeps the daemon as the child process that TearDown kills.
        m_daemon.start(daemon, {"--session", "--nofork", "--print-address",
                                "--address=unix:dir=" + m_socketDir.path()});
        ASSERT_TRUE(m_daemon.waitForStarted(60000));
        QByteArray address;
        // Output may arrive in pieces, so reading goes on until the newline that ends the address,
        // or until a wait fails.
        while (!address.contains('\n') && m_daemon.waitForReadyRead(60000))
            address += m_daemon.readAllStandardOutput();
        address = address.trimmed();
        ASSERT_FALSE(address.isEmpty());

        // Two separately named connections, so the client's calls travel through the daemon to
        // another connection, as they would to a real colord.
        m_service = QDBusConnection::connectToBus(QString::fromLocal8Bit(address), "fake-colord");
        m_client = QDBusConnection::connectToBus(QString::fromLocal8Bit(address), "colord-client");
        ASSERT_TRUE(m_service.isConnected());
        ASSERT_TRUE(m_client.isConnected());

        // The thread runs before any object is moved to it, so exported slots are served while the
        // test thread blocks in a call.
        m_thread.start();
        add("/org/freedesktop/ColorManager", new FakeManager);
        add(kDevices + QString("DP1"), new FakeDevice("p1", {"p2", "p1"}));
        add(kDevices + QString("DP2"), new FakeDevice(QString(), {"p2", "p1"}));
        add(kDevices + QString("DP3"), new FakeDevice(QString(), {}));
        add(kDevices + QString("HDMI9"), new FakeDevice(QString(), {}, true));
        add(kProfiles + QString("p1"), new FakeProfile("/var/lib/colord/icc/one.icc"));
        add(kProfiles + QString("p2"), new FakeProfile("/home/user/.local/share/icc/two.icc"));
        // The well-known name is claimed last, once every object is exported.
        ASSERT_TRUE(m_service.registerService(kService));
    }

    void TearDown() override
    {
        // Also runs after a skip or a failed assertion in SetUp, so each step checks what got set
        // up; the objects are deleted only after their thread has finished.
        if (m_service.isConnected()) {
            m_service.unregisterService(kService);
            QDBusConnection::disconnectFromBus("fake-colord");
        }
        if (m_client.isConnected())
            QDBusConnection::disconnectFromBus("colord-client");
        m_thread.quit();
        m_thread.wait();
        m_objects.clear();
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.kill();
            m_daemon.waitForFinished(60000);
        }
    }

    void add(const QString &path, QObject *object)
    {
        // The fixture keeps ownership; the object is moved to the service thread before it is
        // exported, so incoming calls are dispatched there, and a failed registration fails the
        // test.
        m_objects.emplace_back(object);
        object->moveToThread(&m_thread);
        ASSERT_TRUE(m_service.registerObject(path, object,
                                             QDBusConnection::ExportAllSlots |
                                                 QDBusConnection::ExportAllProperties));
    }

    QTemporaryDir m_socketDir;
    QProcess m_daemon;
    QThread m_thread;
    std::vector<std::unique_ptr<QObject>> m_objects;
    // Unconnected until SetUp assigns the connections to the private bus.
    QDBusConnection m_service{QString()};
    QDBusConnection m_client{QString()};
};

TEST_F(ColordClient, ProfileFileOfAnOutput)
{
    // Each row takes one path through the client; DP-2 lists p2 before p1, so the fallback must
    // pick the first listed profile rather than the qualified-lookup order.
    const struct {
        const char *output;
        const char *file;
    } cases[] = {
        {"DP-1", "/var/lib/colord/icc/one.icc"},         // the profile for any qualifier
        {"DP-2", "/home/user/.local/share/icc/two.icc"}, // none matches: the first profile
        {"DP-3", ""},                                    // a device without profiles
        {"VGA-1", ""},                                   // no such device
        {"", ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kVR_Color_colordProfilePathOn(m_client, c.output, 5000), QString(c.file))
            << c.output;
}

TEST_F(ColordClient, UnansweredCallEndsEmptyAtTheTimeLimit)
{
    // HDMI-9's device never replies, so this must come back empty after about 200 ms; a limit of 0
    // gives nothing even for DP-1, which otherwise resolves.
    EXPECT_TRUE(kVR_Color_colordProfilePathOn(m_client, "HDMI-9", 200).isEmpty());
    EXPECT_TRUE(kVR_Color_colordProfilePathOn(m_client, "DP-1", 0).isEmpty());
}

TEST_F(ColordClient, NoColordOnTheBusGivesNothing)
{
    // The objects stay exported, but without the well-known name the manager cannot be reached.
    m_service.unregisterService(kService);
    EXPECT_TRUE(kVR_Color_colordProfilePathOn(m_client, "DP-1", 5000).isEmpty());
}

// The cache asks colord once per output, and again after colord reports a
// change of its manager or of a device.
TEST_F(ColordClient, CacheAsksAgainOnlyAfterAChange)
{
    kVR_ColorMonitorProfileCache cache(m_client, 5000);
    // calls is shared by every test, so only the change from this point is checked.
    const int before = FakeManager::calls.load();
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(cache.profilePath("DP-1"), QString("/var/lib/colord/icc/one.icc"));
        EXPECT_TRUE(cache.profilePath("VGA-1").isEmpty());
    }
    // Six queries over three rounds reach the manager only twice, once per output, so the empty
    // answer for VGA-1 is cached as well.
    EXPECT_EQ(FakeManager::calls.load() - before, 2);
    EXPECT_EQ(cache.lookups(), 2);

    const struct {
        const char *path;
        const char *interface;
    } changes[] = {
        {"/org/freedesktop/ColorManager", "org.freedesktop.ColorManager"},
        {"/org/freedesktop/ColorManager/devices/DP1", "org.freedesktop.ColorManager.Device"},
    };
    // Lookups so far: one for DP-1 and one for VGA-1; each change below should add exactly one.
    int expected = 2;
    for (const auto &change : changes) {
        ASSERT_TRUE(
            m_service.send(QDBusMessage::createSignal(change.path, change.interface, "Changed")));
        // Delivered through this thread's events: until then the old answer stands.
        bool askedAgain = false;
        // Polls up to 500 times with 10 ms sleeps, about five seconds, pumping this thread's
        // events each time; every answer in the meantime must still be the old file.
        for (int i = 0; i < 500 && !askedAgain; ++i) {
            QCoreApplication::processEvents();
            EXPECT_EQ(cache.profilePath("DP-1"), QString("/var/lib/colord/icc/one.icc"));
            askedAgain = cache.lookups() == expected + 1;
            if (!askedAgain)
                QThread::msleep(10);
        }
        EXPECT_TRUE(askedAgain) << change.interface;
        ++expected;
        // After the refresh the same file comes back, and this call is served from the cache
        // without another lookup.
        EXPECT_EQ(cache.profilePath("DP-1"), QString("/var/lib/colord/icc/one.icc"));
        EXPECT_EQ(cache.lookups(), expected);
    }
}

TEST(ColordSystemBus, UnknownOutputGivesNothing)
{
    // Whether or not this machine has a system bus and colord, no device has
    // this output name.
    EXPECT_TRUE(kVR_Color_colordProfilePath(QString()).isEmpty());
    // Goes through the machine's system bus rather than the fixture's private one, so only the
    // empty result is checked.
    EXPECT_TRUE(kVR_Color_colordProfilePath("tarvel-test-no-such-output").isEmpty());
}

} // namespace

#include "test_ColordClient.moc"
