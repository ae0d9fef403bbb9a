// The proxy password in a real secret store. These cases run only inside a
// private session bus with an unlocked keyring of their own
// (run_in_secret_session.sh, which CTest uses for them); elsewhere they are
// skipped.
#include "UpdateTestSupport.h"

#include "framework/ProxyDialog.h"
#include "framework/kVRProxyPassword.h"
#include "framework/kVRProxySettings.h"

#include <QCheckBox>
#include <QDirIterator>
#include <QLineEdit>

#include <qt5keychain/keychain.h>

namespace {

// Any non-empty value of this environment variable counts; when it is unset or empty, SetUp skips
// every case.
bool inPrivateSession()
{
    return !qEnvironmentVariableIsEmpty("TARVEL_TEST_SECRET_SERVICE");
}

// Files under the folder (outside the keyring's own) that hold any of the
// byte strings.
QStringList filesHolding(const QString &folder, const QList<QByteArray> &needles)
{
    // The walk goes through subfolders and includes hidden and system files, so dot-folders in the
    // home folder are searched too.
    QStringList found;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // The keyring's own files are left out, since the store under test is meant to hold the
        // secret there.
        if (path.contains(QLatin1String("/keyrings/")))
            continue;
        QFile file(path);
        // Files over 16 MiB, or files that cannot be opened, are skipped. This keeps the scan
        // quick, but those files go unchecked.
        if (file.size() > 16 * 1024 * 1024 || !file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray bytes = file.readAll();
        // A file that holds two of the needles is listed twice. The callers only compare against
        // an empty list, so these duplicates never matter.
        for (const QByteArray &needle : needles) {
            if (bytes.contains(needle))
                found << path;
        }
    }
    return found;
}

class SecretService : public fwtest::UpdateFixture
{
protected:
    // The skip comes before the base SetUp, so a skipped case prepares no fixture.
    void SetUp() override
    {
        if (!inPrivateSession())
            GTEST_SKIP() << "runs inside its own session bus (run_in_secret_session.sh)";
        fwtest::UpdateFixture::SetUp();
        // The keyring outlives each case: start without an entry.
        auto *job = new QKeychain::DeletePasswordJob(
            kVRProxyPassword::serviceName(kVRProxyPassword::locationOf(*fwtest::frameworkStore())));
        job->setKey(QStringLiteral("ppassword"));
        bool done = false;
        QObject::connect(job, &QKeychain::Job::finished, [&] { done = true; });
        job->start();
        // If the keyring never answers within waitUntil's limit, the case stops here instead of
        // running against a leftover entry.
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return done; }));
    }
};

TEST_F(SecretService, PasswordRoundTripsThroughTheKeyring)
{
    // The password mixes ASCII with multi-byte UTF-8 sequences, so any byte-level mangling on the
    // way into or out of the keyring would show.
    const QString password =
        QString::fromUtf8("Schl\xc3\xbcssel \xe2\x82\xac \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x94\x91");
    auto store = fwtest::frameworkStore();
    store->setValue("puseproxy", true);
    store->setValue("phost", "proxy.example.invalid");
    store->setValue("pport", "8080");
    {
        // The dialog is scoped so that it is destroyed before the checks. Its password loads
        // asynchronously, and the login fields are only filled in once loading has finished.
        ProxyDialog dialog(nullptr, store.get());
        ASSERT_TRUE(tarvel_test::waitUntil([&] { return dialog.isPasswordLoaded(); }));
        dialog.findChild<QCheckBox *>("checkBoxNeedLogin")->click();
        dialog.findChild<QLineEdit *>("lineEditUser")->setText("someone");
        dialog.findChild<QLineEdit *>("lineEditPassword")->setText(password);
        dialog.pOK();
    }
    // pOK queues the keyring write, so the queue must drain before anything is read back.
    ASSERT_TRUE(fwtest::waitForPasswordQueue());
    store->sync();

    // The password reads back, and it appears neither in the fallback file nor as a settings
    // entry.
    EXPECT_EQ(fwtest::readPassword(*store), password);
    const auto location = kVRProxyPassword::locationOf(*store);
    EXPECT_FALSE(QFileInfo::exists(kVRProxyPassword::fallbackPath(location)));
    EXPECT_FALSE(store->contains("ppassword"));

    // A fresh dialog must load the same password from the keyring.
    ProxyDialog again(nullptr, store.get());
    ASSERT_TRUE(tarvel_test::waitUntil([&] { return again.isPasswordLoaded(); }));
    EXPECT_EQ(again.findChild<QLineEdit *>("lineEditPassword")->text(), password);

    // The search covers the plain UTF-8 bytes, the scrambled form and base64. None of these may
    // appear in the home folder or the configuration folder.
    const QList<QByteArray> needles = {password.toUtf8(), kVRProxy::scramble(password),
                                       password.toUtf8().toBase64()};
    EXPECT_EQ(filesHolding(QDir::homePath(), needles), QStringList());
    EXPECT_EQ(filesHolding(fwtest::configFolder(), needles), QStringList());
}

TEST_F(SecretService, LegacyPasswordMovesIntoTheKeyring)
{
    const QString password = QStringLiteral("from another installation");
    auto store = fwtest::frameworkStore();
    // This is a scrambled settings value, as the older storage kept it.
    store->setValue("ppassword", kVRProxy::scramble(password));
    store->sync();

    // The first read returns the legacy value and queues its move into the keyring. After the
    // queue drains, the settings entry and the fallback file are gone, and a second read still
    // returns the password.
    EXPECT_EQ(fwtest::readPassword(*store), password);
    ASSERT_TRUE(fwtest::waitForPasswordQueue());
    store->sync();
    EXPECT_FALSE(store->contains("ppassword"));
    EXPECT_FALSE(QFileInfo::exists(
        kVRProxyPassword::fallbackPath(kVRProxyPassword::locationOf(*store))));
    EXPECT_EQ(fwtest::readPassword(*store), password);
    EXPECT_EQ(filesHolding(fwtest::configFolder(), {kVRProxy::scramble(password)}),
              QStringList());
}

// A password kept in the private file while no secret store answered moves
// into the keyring once one does.
TEST_F(SecretService, PasswordFileMovesIntoTheKeyring)
{
    auto store = fwtest::frameworkStore();
    const auto location = kVRProxyPassword::locationOf(*store);
    const QString path = kVRProxyPassword::fallbackPath(location);
    // The fallback file holds the scrambled form. Reading it returns the password, and the drained
    // queue removes the file.
    ASSERT_TRUE(fwtest::writeFile(path, kVRProxy::scramble(QStringLiteral("kept in a file"))));

    EXPECT_EQ(fwtest::readPassword(*store), QStringLiteral("kept in a file"));
    ASSERT_TRUE(fwtest::waitForPasswordQueue());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(fwtest::readPassword(*store), QStringLiteral("kept in a file"));
}

} // namespace
