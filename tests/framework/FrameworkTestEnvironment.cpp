// Every framework test runs with its settings and standard folders in a
// private temporary folder: nothing is read from or written to the user's own
// folders.
#include "FrameworkTestSupport.h"

#include <memory>

namespace {

QString &configPath()
{
    static QString path;
    return path;
}

class FrameworkTestEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        QStandardPaths::setTestModeEnabled(true);
        m_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_dir->isValid());
        configPath() = m_dir->path() + QStringLiteral("/config");
        const QString system = m_dir->path() + QStringLiteral("/system");
        QDir().mkpath(configPath());
        QDir().mkpath(system);
        for (QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
            QSettings::setPath(format, QSettings::UserScope, configPath());
            QSettings::setPath(format, QSettings::SystemScope, system);
        }
    }
    void TearDown() override { m_dir.reset(); }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};

[[maybe_unused]] ::testing::Environment *const registered =
    ::testing::AddGlobalTestEnvironment(new FrameworkTestEnvironment);

} // namespace

QString fwtest::configFolder()
{
    return configPath();
}
