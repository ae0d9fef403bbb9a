/*
 * Checks the running application object: its names, the local data folder it fixes at start-up,
 * the keyPress and keyRelease signals raised for key events, and that its event filter returns
 * false for every event. The tests reach the object through QCoreApplication::instance, so they
 * rely on that instance being a kVR_Tarvel_Application. Otherwise the tests that assert on it stop
 * at that assertion.
 */
#include "app/core/kVR_Tarvel_Application.h"
#include "app/core/kVR_Tarvel_Settings.h"

#include <QKeyEvent>
#include <QSettings>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <vector>

namespace {

// qobject_cast yields null when the running instance is of another class, and the callers turn
// that into a failed assertion rather than a crash.
kVR_Tarvel_Application *application()
{
    return qobject_cast<kVR_Tarvel_Application *>(QCoreApplication::instance());
}

// Records every event that reaches it, to show that the filter lets them
// through.
class Receiver : public QObject
{
public:
    // Event types in arrival order; KeyEventsAreSignalledAndStillDelivered compares this with the
    // three events it sends.
    std::vector<QEvent::Type> events;

protected:
    // The type is recorded before QObject::event runs, so every event counts, whether or not the
    // default handling accepts it.
    bool event(QEvent *e) override
    {
        events.push_back(e->type());
        return QObject::event(e);
    }
};

// One emission of keyPress or keyRelease, copied out of the signal's arguments.
struct KeySeen
{
    int key;
    Qt::KeyboardModifiers modifiers;
};

TEST(ApplicationObject, NamesTheApplication)
{
    ASSERT_NE(application(), nullptr);
    EXPECT_EQ(QCoreApplication::organizationName(), QStringLiteral("Corvane"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("tarvel"));
    EXPECT_EQ(QCoreApplication::applicationVersion(), QStringLiteral("2.0.3"));
    EXPECT_FALSE(QCoreApplication::organizationDomain().isEmpty());
    EXPECT_TRUE(QGuiApplication::quitOnLastWindowClosed());
}

// The names are moved away and put back at the end, because SettingsUseTheApplicationsStore opens
// its store under the original organisation and application names.
TEST(ApplicationObject, AppLocalDataFolderIsFixedAtStartUp)
{
    const QString atStart = kVR_Tarvel_Application::appLocalDataPath();
    EXPECT_TRUE(atStart.endsWith(QStringLiteral("/Corvane/tarvel")));
    // Renaming the application later, as the framework does, moves nothing.
    QCoreApplication::setApplicationName(QStringLiteral("Product Name"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vendor"));
    EXPECT_EQ(kVR_Tarvel_Application::appLocalDataPath(), atStart);
    EXPECT_EQ(kVR_Tarvel_Application::rawConvCachePath(), atStart + QStringLiteral("/rawConvCache"));
    QCoreApplication::setApplicationName(QStringLiteral("tarvel"));
    QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
}

// The events go to a plain QObject, yet the signals fire, so the application sees them on their
// way to any receiver. The QEvent::User event shows that other types raise no signal, and the
// receiver's record shows that none was swallowed.
TEST(ApplicationObject, KeyEventsAreSignalledAndStillDelivered)
{
    kVR_Tarvel_Application *app = application();
    ASSERT_NE(app, nullptr);
    std::vector<KeySeen> pressed, released;
    const QMetaObject::Connection c1 = QObject::connect(
        app, &kVR_Tarvel_Application::keyPress,
        [&](int key, Qt::KeyboardModifiers m) { pressed.push_back({key, m}); });
    const QMetaObject::Connection c2 = QObject::connect(
        app, &kVR_Tarvel_Application::keyRelease,
        [&](int key, Qt::KeyboardModifiers m) { released.push_back({key, m}); });

    Receiver receiver;
    QKeyEvent press(QEvent::KeyPress, Qt::Key_B, Qt::ShiftModifier);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    QEvent other(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &press);
    QCoreApplication::sendEvent(&receiver, &release);
    QCoreApplication::sendEvent(&receiver, &other);

    ASSERT_EQ(pressed.size(), 1u);
    EXPECT_EQ(pressed[0].key, int(Qt::Key_B));
    EXPECT_EQ(pressed[0].modifiers, Qt::KeyboardModifiers(Qt::ShiftModifier));
    ASSERT_EQ(released.size(), 1u);
    EXPECT_EQ(released[0].key, int(Qt::Key_A));
    EXPECT_EQ(released[0].modifiers, Qt::ControlModifier | Qt::AltModifier);
    const std::vector<QEvent::Type> expected = {QEvent::KeyPress, QEvent::KeyRelease, QEvent::User};
    EXPECT_EQ(receiver.events, expected);

    // The lambdas capture this test's local vectors by reference, so they must not stay connected
    // after the test returns.
    QObject::disconnect(c1);
    QObject::disconnect(c2);
}

TEST(ApplicationObject, FilterNeverConsumes)
{
    kVR_Tarvel_Application *app = application();
    ASSERT_NE(app, nullptr);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QEvent other(QEvent::Timer);
    // A null object and a null event are accepted, and the result is still false.
    EXPECT_FALSE(app->eventFilter(nullptr, nullptr));
    EXPECT_FALSE(app->eventFilter(app, &press));
    EXPECT_FALSE(app->eventFilter(app, &other));
}

TEST(ApplicationObject, SettingsUseTheApplicationsStore)
{
    // Writing through the singleton and reading through a separately opened QSettings shows that
    // both use the same organisation and application store.
    kVR_Tarvel_Settings::instance()->setLanguage(QStringLiteral("it"));
    QSettings direct(QStringLiteral("Corvane"), QStringLiteral("tarvel"));
    EXPECT_EQ(direct.value(QStringLiteral("language")).toString(), QStringLiteral("it"));
}

} // namespace
