/*
 * Tests the kVRProxy helpers that scramble passwords and build a QNetworkProxy from the framework
 * store, the ProxyDialog that edits that store, and kVRProxyPassword, which runs reads and writes
 * through a queue. With the secret store unreachable in these runs, passwords land in a private
 * fallback file beside the settings. Writes finish later, so tests wait for the queue to go idle
 * before looking at the store or the file. Each fixture test starts with cleared framework and
 * product stores and no password file.
 */
#include "UpdateTestSupport.h"

#include "framework/ProxyDialog.h"
#include "framework/kVRProxyPassword.h"
#include "framework/kVRProxySettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

namespace {

using fwtest::frameworkStore;

void writePassword(const QSettings &store, const QString &password)
{
    // write only queues the operation; without the wait a following check could run before the
    // password is stored.
    kVRProxyPassword::write(kVRProxyPassword::locationOf(store), password);
    EXPECT_TRUE(fwtest::waitForPasswordQueue());
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    // A file that cannot be opened gives empty bytes, the same as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

template <typename T>
T *child(QWidget *parent, const char *name)
{
    T *widget = parent->findChild<T *>(QLatin1String(name));
    // A missing widget records a failure naming it, and the null pointer is returned.
    EXPECT_NE(widget, nullptr) << name;
    return widget;
}

class ProxySettings : public fwtest::UpdateFixture
{
};

TEST(ProxyScrambling, RoundTrips)
{
    // The cases cover the empty password, lengths on both sides of eight, multibyte UTF-8 up to a
    // four-byte sequence, and a newline with quotes.
    const QString passwords[] = {QString(), QStringLiteral("a"), QStringLiteral("12345678"),
                                 QStringLiteral("123456789"),
                                 QString::fromUtf8("p\xc3\xa4ssw\xc3\xb6rd \xe2\x82\xac \xf0\x9f\x94\x91"),
                                 QStringLiteral("with\nline and \"quotes\"")};
    for (const QString &password : passwords) {
        const QByteArray scrambled = kVRProxy::scramble(password);
        EXPECT_EQ(kVRProxy::unscramble(scrambled), password);
        if (!password.isEmpty()) {
            // The scrambled form is Base64 of something other than the plain UTF-8, and the plain
            // bytes never appear in it.
            EXPECT_NE(QByteArray::fromBase64(scrambled), password.toUtf8());
            EXPECT_FALSE(scrambled.contains(password.toUtf8()));
        }
    }
    EXPECT_TRUE(kVRProxy::scramble(QString()).isEmpty()); // the Base64 of nothing
}

TEST_F(ProxySettings, ProxyFromTheStoredKeys)
{
    // The type is matched exactly: only "SOCKS5" gives a SOCKS5 proxy and combo index 1; lower
    // case, a trailing blank, an unknown name or no key all give HTTP and index 0.
    const struct {
        const char *type;
        QNetworkProxy::ProxyType expected;
        int comboIndex;
    } types[] = {{nullptr, QNetworkProxy::HttpProxy, 0},
                 {"HTTP", QNetworkProxy::HttpProxy, 0},
                 {"SOCKS5", QNetworkProxy::Socks5Proxy, 1},
                 {"socks5", QNetworkProxy::HttpProxy, 0},
                 {"SOCKS5 ", QNetworkProxy::HttpProxy, 0},
                 {"FTP", QNetworkProxy::HttpProxy, 0}};
    for (const auto &t : types) {
        SCOPED_TRACE(t.type ? t.type : "(absent)");
        auto store = frameworkStore();
        store->clear();
        store->setValue("puseproxy", true);
        store->setValue("phost", "proxy.example.invalid");
        store->setValue("pport", "65535");
        if (t.type)
            store->setValue("ptype", t.type);
        const QNetworkProxy proxy = kVRProxy::proxyFromStore(*store, QStringLiteral("pw"));
        EXPECT_EQ(proxy.type(), t.expected);
        EXPECT_EQ(proxy.hostName(), QStringLiteral("proxy.example.invalid"));
        // The port is stored as the string "65535" and read back as the largest 16-bit port.
        EXPECT_EQ(proxy.port(), 65535);
        // Without plogin the user and the given password "pw" are both left out.
        EXPECT_TRUE(proxy.user().isEmpty()); // no login
        EXPECT_TRUE(proxy.password().isEmpty());

        ProxyDialog dialog(nullptr, store.get());
        EXPECT_EQ(child<QComboBox>(&dialog, "comboBoxType")->currentIndex(), t.comboIndex);
    }

    // The store still holds the last row's values, with type FTP, and login is switched on for the
    // remaining checks.
    auto store = frameworkStore();
    store->setValue("plogin", true);
    store->setValue("puser", "user");
    QNetworkProxy proxy = kVRProxy::proxyFromStore(*store, QStringLiteral("secret"));
    EXPECT_EQ(proxy.user(), QStringLiteral("user"));
    EXPECT_EQ(proxy.password(), QStringLiteral("secret"));
    // An empty password sets none.
    proxy = kVRProxy::proxyFromStore(*store, QString());
    EXPECT_TRUE(proxy.password().isEmpty());
}

// Ok with the host and port fields as the table says.
TEST_F(ProxySettings, OkStoresTheForm)
{
    // The proxy stays on only when both host and port are filled in; otherwise puseproxy turns
    // off, the old host and port 3128 stay, and no type is written. Port 0 is stored as given.
    const struct {
        const char *host;
        const char *port;
        bool useProxy;
        const char *storedHost;
        const char *storedPort;
    } cases[] = {
        {"proxy.example.invalid", "", false, "old.example.invalid", "3128"},
        {"", "8080", false, "old.example.invalid", "3128"},
        {"", "", false, "old.example.invalid", "3128"},
        {"proxy.example.invalid", "8080", true, "proxy.example.invalid", "8080"},
        {"proxy.example.invalid", "0", true, "proxy.example.invalid", "0"},
        {"proxy.example.invalid", "65535", true, "proxy.example.invalid", "65535"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.host) + ":" + c.port);
        auto store = frameworkStore();
        store->clear();
        store->setValue("puseproxy", true);
        store->setValue("phost", "old.example.invalid");
        store->setValue("pport", "3128");
        ProxyDialog dialog(nullptr, store.get());
        EXPECT_EQ(child<QLineEdit>(&dialog, "lineEditHost")->text(),
                  QStringLiteral("old.example.invalid"));
        child<QLineEdit>(&dialog, "lineEditHost")->setText(QString::fromLatin1(c.host));
        child<QLineEdit>(&dialog, "lineEditPort")->setText(QString::fromLatin1(c.port));
        // Index 1 is SOCKS5, which is only stored when the form is accepted.
        child<QComboBox>(&dialog, "comboBoxType")->setCurrentIndex(1);
        dialog.pOK();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(store->value("puseproxy").toBool(), c.useProxy);
        EXPECT_EQ(store->value("phost").toString(), QString::fromLatin1(c.storedHost));
        EXPECT_EQ(store->value("pport").toString(), QString::fromLatin1(c.storedPort));
        EXPECT_EQ(store->value("ptype").toString(),
                  c.useProxy ? QStringLiteral("SOCKS5") : QString());
        if (c.useProxy) {
            // The stored port string round-trips through proxyFromStore to the same number, 0 and
            // 65535 included.
            EXPECT_EQ(kVRProxy::proxyFromStore(*store, QString()).port(),
                      QString::fromLatin1(c.storedPort).toUShort());
        }
    }
}

TEST_F(ProxySettings, CancelSwitchesTheProxyOff)
{
    auto store = frameworkStore();
    store->setValue("puseproxy", true);
    store->setValue("phost", "proxy.example.invalid");
    store->setValue("pport", "8080");
    ProxyDialog dialog(nullptr, store.get());
    // Cancel switches the proxy off but leaves the host and port as they were.
    child<QDialogButtonBox>(&dialog, "buttonBox")->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_FALSE(store->value("puseproxy").toBool());
    EXPECT_EQ(store->value("phost").toString(), QStringLiteral("proxy.example.invalid"));
}

TEST_F(ProxySettings, LoginOffKeepsUserAndPassword)
{
    auto store = frameworkStore();
    store->setValue("puseproxy", true);
    store->setValue("phost", "proxy.example.invalid");
    store->setValue("pport", "8080");
    store->setValue("plogin", true);
    store->setValue("puser", "someone");
    writePassword(*store, QStringLiteral("kept secret"));

    ProxyDialog dialog(nullptr, store.get());
    // The password arrives from the queue after construction; reading the field before it is
    // loaded would give an empty text.
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return dialog.isPasswordLoaded(); }));
    auto *login = child<QCheckBox>(&dialog, "checkBoxNeedLogin");
    EXPECT_TRUE(login->isChecked());
    EXPECT_TRUE(child<QLineEdit>(&dialog, "lineEditUser")->isEnabled());
    EXPECT_EQ(child<QLineEdit>(&dialog, "lineEditPassword")->text(), QStringLiteral("kept secret"));
    EXPECT_EQ(child<QLineEdit>(&dialog, "lineEditPassword")->echoMode(), QLineEdit::Password);
    // Unchecking login disables both fields; the user typed into the disabled field afterwards is
    // not stored, so puser stays "someone".
    login->click();
    EXPECT_FALSE(child<QLineEdit>(&dialog, "lineEditUser")->isEnabled());
    EXPECT_FALSE(child<QLineEdit>(&dialog, "lineEditPassword")->isEnabled());
    child<QLineEdit>(&dialog, "lineEditUser")->setText("changed");
    dialog.pOK();
    ASSERT_TRUE(fwtest::waitForPasswordQueue());

    EXPECT_FALSE(store->value("plogin").toBool());
    EXPECT_EQ(store->value("puser").toString(), QStringLiteral("someone"));
    // The stored password survives login being off; proxyFromStore leaves user and password out
    // because plogin is false.
    EXPECT_EQ(fwtest::readPassword(*store), QStringLiteral("kept secret"));
    const QNetworkProxy proxy = kVRProxy::proxyFromStore(*store, QStringLiteral("kept secret"));
    EXPECT_TRUE(proxy.user().isEmpty());
    EXPECT_TRUE(proxy.password().isEmpty());
}

// Without a secret store the scrambled password goes to a private file; the
// settings file never holds it.
TEST_F(ProxySettings, PasswordFileWithoutSecretStore)
{
    const QString password = QString::fromUtf8("p\xc3\xa4ssw\xc3\xb6rd \xe2\x82\xac");
    auto store = frameworkStore();
    store->setValue("puseproxy", true);
    store->setValue("phost", "proxy.example.invalid");
    store->setValue("pport", "8080");
    {
        ProxyDialog dialog(nullptr, store.get());
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return dialog.isPasswordLoaded(); }));
        EXPECT_TRUE(child<QLineEdit>(&dialog, "lineEditPassword")->text().isEmpty());
        child<QCheckBox>(&dialog, "checkBoxNeedLogin")->click();
        child<QLineEdit>(&dialog, "lineEditUser")->setText("someone");
        child<QLineEdit>(&dialog, "lineEditPassword")->setText(password);
        dialog.pOK();
    }
    ASSERT_TRUE(fwtest::waitForPasswordQueue());
    // Syncing writes the settings to disk before their raw bytes are read below.
    store->sync();

    const QString path = kVRProxyPassword::fallbackPath(kVRProxyPassword::locationOf(*store));
    ASSERT_TRUE(QFileInfo::exists(path));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // Only the owner may read and write the file: mode 0600.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fileBytes(path), kVRProxy::scramble(password));
    EXPECT_FALSE(store->contains("ppassword"));
    // The raw settings file is searched for the plain password, its scrambled form and the key
    // name.
    const QByteArray settings = fileBytes(store->fileName());
    EXPECT_FALSE(settings.isEmpty());
    EXPECT_FALSE(settings.contains(password.toUtf8()));
    EXPECT_FALSE(settings.contains(kVRProxy::scramble(password)));
    EXPECT_FALSE(settings.contains("ppassword"));

    EXPECT_EQ(fwtest::readPassword(*store), password);
    // A new dialog loads the password back from the file.
    ProxyDialog again(nullptr, store.get());
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return again.isPasswordLoaded(); }));
    EXPECT_EQ(child<QLineEdit>(&again, "lineEditPassword")->text(), password);

    // A file left 0644 by someone else is made private again when written.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    writePassword(*store, QStringLiteral("other"));
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(fwtest::readPassword(*store), QStringLiteral("other"));

    // A new password goes into a new file: a reader that opened the old one
    // never sees it, and no temporary is left beside it.
    QFile earlier(path);
    // The handle is opened before the next write; it still reads the old content afterwards, which
    // holds when the write replaces the file rather than rewriting it in place.
    ASSERT_TRUE(earlier.open(QIODevice::ReadOnly));
    writePassword(*store, QStringLiteral("third"));
    EXPECT_EQ(earlier.readAll(), kVRProxy::scramble(QStringLiteral("other")));
    EXPECT_EQ(fwtest::readPassword(*store), QStringLiteral("third"));
    // No file matching .ppassword-* may remain in the folder after the write.
    EXPECT_TRUE(QDir(QFileInfo(path).absolutePath())
                    .entryList({QStringLiteral(".ppassword-*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

// Something other than a regular file at the password file's place (a pipe
// that nobody writes, a folder) is not read: the read ends at once without
// a password instead of holding up the program.
TEST_F(ProxySettings, PasswordFileThatIsNoRegularFileIsRefusedAtOnce)
{
    auto store = frameworkStore();
    const QString path = kVRProxyPassword::fallbackPath(kVRProxyPassword::locationOf(*store));
    QDir().mkpath(QFileInfo(path).absolutePath());
    for (const char *kind : {"pipe", "folder"}) {
        SCOPED_TRACE(kind);
        // Whatever the previous case left is removed first so mkfifo or mkdir can succeed.
        QFile::remove(path);
        QDir(path).removeRecursively();
        if (QByteArray(kind) == "pipe")
            ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else
            ASSERT_TRUE(QDir().mkdir(path));
        // A read that blocks would never let the check below run.
        std::atomic<bool> done{false};
        // A blocked read on the main thread cannot be ended by the test itself; this thread aborts
        // the process after 600 waits of 100 ms, 60 seconds, unless done is set first.
        std::thread watchdog([&done] {
            for (int i = 0; i < 600 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!done) {
                std::fprintf(stderr, "watchdog: the password read blocked\n");
                std::abort();
            }
        });
        EXPECT_TRUE(fwtest::readPassword(*store).isEmpty());
        done = true;
        watchdog.join();
    }
    // QFile::remove does not delete a folder, so removeRecursively also runs to leave the place
    // empty for later tests.
    QFile::remove(path);
    QDir(path).removeRecursively();
}

// A password another installation kept in the settings store is read, then
// stored safely and removed from the settings store.
TEST_F(ProxySettings, LegacyPasswordIsMoved)
{
    const QString password = QString::fromUtf8("legacy \xc3\xa9t\xc3\xa9");
    auto store = frameworkStore();
    // The scrambled password is placed under the old ppassword key and synced, so the settings
    // file holds it as before.
    store->setValue("ppassword", kVRProxy::scramble(password));
    store->sync();
    ASSERT_TRUE(fileBytes(store->fileName()).contains("ppassword"));

    // The read returns the legacy password and queues the move: once the queue is idle the key is
    // gone from store and file and the fallback file holds the scrambled password.
    EXPECT_EQ(fwtest::readPassword(*store), password);
    ASSERT_TRUE(fwtest::waitForPasswordQueue());
    store->sync();
    EXPECT_FALSE(store->contains("ppassword"));
    EXPECT_FALSE(fileBytes(store->fileName()).contains("ppassword"));
    const QString path = kVRProxyPassword::fallbackPath(kVRProxyPassword::locationOf(*store));
    EXPECT_EQ(fileBytes(path), kVRProxy::scramble(password));
    EXPECT_EQ(fwtest::readPassword(*store), password);

    // With a safe copy present, a legacy key is only removed.
    store->setValue("ppassword", kVRProxy::scramble(QStringLiteral("stale")));
    store->sync();
    // A stale legacy value is ignored in favour of the safe copy, and its key is still removed.
    EXPECT_EQ(fwtest::readPassword(*store), password);
    ASSERT_TRUE(fwtest::waitForPasswordQueue());
    store->sync();
    EXPECT_FALSE(store->contains("ppassword"));
}

// Operations run in the order they were asked for: a read after a write
// sees the written password.
TEST_F(ProxySettings, ReadAfterWriteSeesTheWrite)
{
    auto store = frameworkStore();
    const auto location = kVRProxyPassword::locationOf(*store);
    QStringList seen;
    // None of these calls waits, so all five operations sit in the queue together and run in the
    // order given.
    kVRProxyPassword::write(location, QStringLiteral("first"));
    kVRProxyPassword::read(location, nullptr, [&](const QString &p) { seen << p; });
    kVRProxyPassword::write(location, QStringLiteral("second"));
    kVRProxyPassword::read(location, nullptr, [&](const QString &p) { seen << p; });
    // A reader that is gone by then is not called.
    {
        QObject gone;
        // gone is destroyed before the queue reaches this read, so its callback never runs and
        // seen keeps two entries.
        kVRProxyPassword::read(location, &gone, [&](const QString &p) { seen << "gone:" + p; });
    }
    ASSERT_TRUE(fwtest::waitForPasswordQueue());
    EXPECT_EQ(seen, (QStringList{"first", "second"}));
}

} // namespace
