#include "engine/kVR_ColorMonitorProfile.h"
#include "engine/kVR_ColorProfile.h"
#include "engine/kVR_ColorProfileFolders.h"
#include "engine/kVR_ColorX11IccProperty.h"

#include "ScopedEnvironment.h"
#include "absoluteIntentTable.h"
#include "test_ColorProfileFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QHash>

#include <memory>

// Xlib last: its macros clash with Qt's and GoogleTest's names.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

const char kOverrideVariable[] = "TARVEL_MONITOR_PROFILE";

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Clears both override sources for the life of a test.
class MonitorProfile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        kVR_Color_setMonitorProfileOverride(QString());
    }
    void TearDown() override { kVR_Color_setMonitorProfileOverride(QString()); }
    QString at(const char *name) const { return m_dir.path() + '/' + name; }

    QTemporaryDir m_dir;
    ScopedEnvironment m_noVariable{kOverrideVariable, QByteArray()};
};

TEST_F(MonitorProfile, NothingSetGivesNothing)
{
    // No GUI application here: neither colord nor X11 is asked.
    for (int display : {0, 1, -1}) {
        EXPECT_TRUE(kVR_Color_monitorProfileOverride().isEmpty());
        EXPECT_TRUE(kVR_Color_monitorProfilePath(display).isEmpty()) << display;
        EXPECT_TRUE(kVR_Color_monitorProfileBytes(display).isEmpty()) << display;
        EXPECT_TRUE(kVR_Color_monitorProfileProperty(display).isEmpty()) << display;
    }
}

TEST_F(MonitorProfile, OverridesInOrderOfPrecedence)
{
    const QByteArray fromVariable("variable profile bytes");
    const QByteArray fromSetter("setter profile bytes");
    ASSERT_TRUE(writeFile(at("variable.icc"), fromVariable));
    ASSERT_TRUE(writeFile(at("setter.icc"), fromSetter));

    kVR_Color_setMonitorProfileOverride(at("setter.icc"));
    for (int display : {0, 3}) {
        EXPECT_EQ(kVR_Color_monitorProfilePath(display), at("setter.icc"));
        EXPECT_EQ(kVR_Color_monitorProfileBytes(display), fromSetter);
    }
    {
        // The environment variable wins over the application's path ...
        ScopedEnvironment variable(kOverrideVariable, at("variable.icc").toLocal8Bit());
        EXPECT_EQ(kVR_Color_monitorProfileOverride(), at("variable.icc"));
        EXPECT_EQ(kVR_Color_monitorProfilePath(0), at("variable.icc"));
        EXPECT_EQ(kVR_Color_monitorProfileBytes(0), fromVariable);
    }
    {
        // ... but not when it is empty.
        ScopedEnvironment variable(kOverrideVariable, QByteArray(""));
        EXPECT_EQ(kVR_Color_monitorProfilePath(0), at("setter.icc"));
    }
    kVR_Color_setMonitorProfileOverride(QString());
    EXPECT_TRUE(kVR_Color_monitorProfilePath(0).isEmpty());
}

TEST_F(MonitorProfile, OverrideThatCannotBeReadGivesItsPathButNoBytes)
{
    // A sparse file one byte above the limit, a missing file and a folder.
    QFile huge(at("huge.icc"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(kVR_Color_maxProfileFileSize + 1));
    huge.close();

    for (const char *name : {"huge.icc", "missing.icc", ""}) {
        kVR_Color_setMonitorProfileOverride(at(name));
        EXPECT_EQ(kVR_Color_monitorProfilePath(0), at(name)) << name;
        EXPECT_TRUE(kVR_Color_monitorProfileBytes(0).isEmpty()) << name;
    }
}

// The monitor profile as an object. No GUI application runs here, so only
// the override can answer (screen index 0).
const QPoint kPoints[] = {QPoint(0, 0), QPoint(5000, -300)};

TEST_F(MonitorProfile, NoProfileObjectWithNothingSet)
{
    for (const QPoint &point : kPoints) {
        EXPECT_EQ(std::unique_ptr<kVR_ColorProfile>(kVR_Color_monitorProfileAt(point)), nullptr);
        EXPECT_EQ(std::unique_ptr<kVR_ColorProfile>(kVR_Color_monitorProfile(point)), nullptr);
    }
}

TEST_F(MonitorProfile, ProfileObjectOpensFromTheOverride)
{
    ASSERT_TRUE(writeFile(at("display.icc"), profilefixtures::rgbProfile(2.1)));
    for (bool fromVariable : {false, true}) {
        ScopedEnvironment variable("TARVEL_MONITOR_PROFILE",
                                   fromVariable ? at("display.icc").toLocal8Bit() : QByteArray());
        if (!fromVariable)
            kVR_Color_setMonitorProfileOverride(at("display.icc"));
        for (const QPoint &point : kPoints) {
            for (auto lookup : {kVR_Color_monitorProfile, kVR_Color_monitorProfileAt}) {
                const std::unique_ptr<kVR_ColorProfile> profile(lookup(point));
                ASSERT_NE(profile, nullptr);
                EXPECT_TRUE(profile->isValid());
                EXPECT_FALSE(profile->isDcp());
                EXPECT_EQ(profile->filePath(), at("display.icc"));
                EXPECT_EQ(profile->colorSpace(), kVR_Color_sigRgb);
                EXPECT_EQ(profile->deviceClass(), kVR_Color_sigDisplayClass);
            }
        }
        kVR_Color_setMonitorProfileOverride(QString());
    }
}

TEST_F(MonitorProfile, OverrideThatDoesNotOpenGivesAnInvalidObject)
{
    // A text file, a camera profile, a missing file: the lookup hands out the
    // invalid ICC profile, the checked lookup nothing.
    ASSERT_TRUE(writeFile(at("text.icc"), "no profile here"));
    ASSERT_TRUE(writeFile(at("camera.dcp"), QByteArray("IIRC\x08\0\0\0\0\0", 10)));
    for (const char *name : {"text.icc", "camera.dcp", "missing.icc"}) {
        kVR_Color_setMonitorProfileOverride(at(name));
        for (const QPoint &point : kPoints) {
            const std::unique_ptr<kVR_ColorProfile> unchecked(kVR_Color_monitorProfileAt(point));
            ASSERT_NE(unchecked, nullptr) << name;
            EXPECT_FALSE(unchecked->isValid()) << name;
            EXPECT_FALSE(unchecked->isDcp()) << name;
            EXPECT_EQ(std::unique_ptr<kVR_ColorProfile>(kVR_Color_monitorProfile(point)), nullptr)
                << name;
        }
    }
}

TEST(X11IccProperty, PropertyNames)
{
    EXPECT_EQ(kVR_Color_x11IccPropertyName(0), QByteArray("_ICC_PROFILE"));
    EXPECT_EQ(kVR_Color_x11IccPropertyName(1), QByteArray("_ICC_PROFILE_1"));
    EXPECT_EQ(kVR_Color_x11IccPropertyName(12), QByteArray("_ICC_PROFILE_12"));
}

// An X display of the test run (DISPLAY), with a property written on its root
// window and removed again at the end.
class X11Property : public ::testing::Test
{
protected:
    // Screen numbers no real set-up uses, so that a developer's own monitor
    // profile on screen 0 is never touched; one pair per test, since ctest
    // runs the tests of this fixture at the same time on one X server.
    int kScreen = 57;

    void SetUp() override
    {
        const char *name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        kScreen = 100 + 2 * int(qHash(QByteArray(name)) % 400u);
        m_display = XOpenDisplay(nullptr);
        if (!m_display)
            GTEST_SKIP() << "no X display";
        m_atom = XInternAtom(m_display, kVR_Color_x11IccPropertyName(kScreen).constData(), False);
        m_root = RootWindow(m_display, DefaultScreen(m_display));
    }
    void TearDown() override
    {
        if (!m_display)
            return;
        XDeleteProperty(m_display, m_root, m_atom);
        XCloseDisplay(m_display);
    }

    void write(const QByteArray &bytes, int format = 8)
    {
        const int items = format == 8 ? bytes.size() : bytes.size() / (format / 8);
        // Xlib takes 32-bit items as longs.
        QVector<long> longs;
        const unsigned char *data = reinterpret_cast<const unsigned char *>(bytes.constData());
        if (format == 32) {
            for (int i = 0; i < items; ++i)
                longs.append(long(bytes.at(i)));
            data = reinterpret_cast<const unsigned char *>(longs.constData());
        }
        XChangeProperty(m_display, m_root, m_atom, XA_CARDINAL, format, PropModeReplace, data,
                        items);
        XSync(m_display, False);
    }

    Display *m_display = nullptr;
    Atom m_atom = 0;
    Window m_root = 0;
};

QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + 3) & 0xff);
    return bytes;
}

TEST_F(X11Property, ReadsBytesUpToTheCap)
{
    const qint64 limit = kVR_Color_maxProfileFileSize;
    const struct {
        int size;
        qint64 cap;
        bool read;
    } cases[] = {
        {3000, limit, true},
        {3001, limit, true}, // not a multiple of four
        {1, limit, true},
        {3000, 3000, true},
        {3000, 2999, false},
        {3 * 1024 * 1024 + 5, limit, true},
        {3000, 0, false},
    };
    for (const auto &c : cases) {
        const QByteArray bytes = pattern(c.size);
        write(bytes);
        const QByteArray read = kVR_Color_readX11IccProperty(kScreen, c.cap);
        if (c.read)
            EXPECT_EQ(read, bytes) << c.size << " cap " << c.cap;
        else
            EXPECT_TRUE(read.isEmpty()) << c.size << " cap " << c.cap;
    }

    XDeleteProperty(m_display, m_root, m_atom);
    XSync(m_display, False);
    EXPECT_TRUE(kVR_Color_readX11IccProperty(kScreen, limit).isEmpty());
}

TEST_F(X11Property, ReadsOfTheDefaultDisplayShareOneConnectionAndSeeEveryChange)
{
    const std::size_t before = kVR_Color_x11ConnectionsOpened();
    for (int size = 1; size <= 40; ++size) {
        // Another client changes the property between two reads.
        const QByteArray bytes = pattern(size * 37);
        write(bytes);
        EXPECT_EQ(kVR_Color_readX11IccProperty(kScreen, kVR_Color_maxProfileFileSize), bytes)
            << size;
    }
    XDeleteProperty(m_display, m_root, m_atom);
    XSync(m_display, False);
    EXPECT_TRUE(kVR_Color_readX11IccProperty(kScreen, kVR_Color_maxProfileFileSize).isEmpty());
    // At most the first read opened a connection (none when an earlier test
    // of this process did).
    EXPECT_LE(kVR_Color_x11ConnectionsOpened() - before, 1u);
}

TEST_F(X11Property, MalformedPropertiesGiveNothing)
{
    // 32-bit items are not profile bytes; an empty property holds none.
    write(pattern(64), 32);
    EXPECT_TRUE(kVR_Color_readX11IccProperty(kScreen, kVR_Color_maxProfileFileSize).isEmpty());
    write(QByteArray());
    EXPECT_TRUE(kVR_Color_readX11IccProperty(kScreen, kVR_Color_maxProfileFileSize).isEmpty());
    // Another screen's property, a negative screen and a display that does
    // not exist.
    write(pattern(16));
    EXPECT_TRUE(kVR_Color_readX11IccProperty(kScreen + 1, kVR_Color_maxProfileFileSize).isEmpty());
    EXPECT_TRUE(kVR_Color_readX11IccProperty(-1, kVR_Color_maxProfileFileSize).isEmpty());
    EXPECT_TRUE(kVR_Color_readX11IccProperty(kScreen, kVR_Color_maxProfileFileSize,
                                             ":4093").isEmpty());
}

// A monitor profile that arrives as the root window's property is read as
// the same bytes from a file would be: a press proofed on it with absolute
// colorimetric follows the module, the white of a version-2 display profile
// taken as D50, that of a version-4 one as stated.
TEST_F(X11Property, MonitorProfileOfThePropertyTakesTheModulesWhite)
{
    using namespace absoluteintent;
    const QByteArray monitors[] = {v2Display(), v4Display(),
                                   rgbVariant(0x02100000u, cmsSigDisplayClass, WhiteTag::Missing)};
    for (const QByteArray &monitor : monitors) {
        ASSERT_FALSE(monitor.isEmpty());
        write(monitor);
        const QByteArray read = kVR_Color_readX11IccProperty(kScreen, kVR_Color_maxProfileFileSize);
        ASSERT_EQ(read, monitor);
        runPressOnMonitor(read);
    }
}

} // namespace
