// The monitor profile as an object. These tests run without a GUI
// application, so only the override can answer (screen index 0).
#include "engine/kVR_ColorMonitorProfile.h"
#include "engine/kVR_ColorProfile.h"

#include "ScopedEnvironment.h"
#include "test_ColorProfileFixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

// True only when the file opens for writing and every byte lands; a short write counts as failure
// just like a failed open.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

class MonitorProfileObject : public ::testing::Test
{
protected:
    // The override is cleared before each test, so no path from an earlier test in the process can
    // answer.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        kVR_Color_setMonitorProfileOverride(QString());
    }
    // Clearing again on exit keeps an override set inside a test from reaching later tests,
    // including after a failed assertion.
    void TearDown() override { kVR_Color_setMonitorProfileOverride(QString()); }
    QString at(const char *name) const { return m_dir.path() + '/' + name; }

    QTemporaryDir m_dir;
    // Keeps the monitor-profile variable empty for the fixture's lifetime, so only what a test
    // sets can answer.
    ScopedEnvironment m_noVariable{"TARVEL_MONITOR_PROFILE", QByteArray()};
};

// One point at the origin and one far off with a negative coordinate: every test expects the same
// answer at both, which shows the result does not depend on the point.
const QPoint kPoints[] = {QPoint(0, 0), QPoint(5000, -300)};

TEST_F(MonitorProfileObject, NothingSetGivesNull)
{
    for (const QPoint &point : kPoints) {
        EXPECT_EQ(std::unique_ptr<kVR_ColorProfile>(kVR_Color_monitorProfileAt(point)), nullptr);
        EXPECT_EQ(std::unique_ptr<kVR_ColorProfile>(kVR_Color_monitorProfile(point)), nullptr);
    }
}

TEST_F(MonitorProfileObject, OverrideOpensFromItsPath)
{
    ASSERT_TRUE(writeFile(at("display.icc"), profilefixtures::rgbProfile(2.1)));
    // The same checks run twice: once with the path given by the environment variable alone, once
    // by the override alone.
    for (bool fromVariable : {false, true}) {
        ScopedEnvironment variable("TARVEL_MONITOR_PROFILE",
                                   fromVariable ? at("display.icc").toLocal8Bit() : QByteArray());
        if (!fromVariable)
            kVR_Color_setMonitorProfileOverride(at("display.icc"));
        for (const QPoint &point : kPoints) {
            // Both the checked and the unchecked lookup must give the same valid RGB display
            // profile, opened from the written path.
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
        // Cleared before the next round, so the variable round gets no help from the override.
        kVR_Color_setMonitorProfileOverride(QString());
    }
}

TEST_F(MonitorProfileObject, OverrideThatDoesNotOpen)
{
    // A text file, a camera profile, a missing file: the lookup hands out the
    // invalid ICC profile, the checked lookup nothing.
    ASSERT_TRUE(writeFile(at("text.icc"), "no profile here"));
    // A short binary file with a camera-profile name; missing.icc in the loop below is never
    // written.
    ASSERT_TRUE(writeFile(at("camera.dcp"), QByteArray("IIRC\x08\0\0\0\0\0", 10)));
    for (const char *name : {"text.icc", "camera.dcp", "missing.icc"}) {
        kVR_Color_setMonitorProfileOverride(at(name));
        for (const QPoint &point : kPoints) {
            // The unchecked lookup still returns an object here, but one that is neither valid nor
            // a camera profile.
            const std::unique_ptr<kVR_ColorProfile> unchecked(kVR_Color_monitorProfileAt(point));
            ASSERT_NE(unchecked, nullptr) << name;
            EXPECT_FALSE(unchecked->isValid()) << name;
            EXPECT_FALSE(unchecked->isDcp()) << name;
            // For the same three files the checked lookup returns null.
            EXPECT_EQ(std::unique_ptr<kVR_ColorProfile>(kVR_Color_monitorProfile(point)), nullptr)
                << name;
        }
    }
}

} // namespace
