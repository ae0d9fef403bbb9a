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
        m_dir = std::make_unique<QTemporaryDir>();
        ASSERT_TRUE(m_dir->isValid());
        configPath() = m_dir->path() + QStringLiteral("/config");
        // The standard folders are the private ones as well: the framework
        // finds the settings files there without opening a settings object.
        const QByteArray root = QFile::encodeName(m_dir->path());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(configPath()));
        qputenv("XDG_DATA_HOME", root + "/data");
        qputenv("XDG_CACHE_HOME", root + "/cache");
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
