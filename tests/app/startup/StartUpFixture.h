#ifndef TARVEL_TESTS_STARTUPFIXTURE_H
#define TARVEL_TESTS_STARTUPFIXTURE_H

#include "app/core/kVR_Tarvel_StoreFile.h"
#include "app/kVR_Tarvel_CollectionWindow.h"
#include "app/kVR_Tarvel_MainApplication.h"
#include "common/IsolatedHome.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include <gtest/gtest.h>

#include <memory>

// The store's file as it is on disk now, its bytes read in memory as the
// settings library reads them. A settings object over the same file in this
// process would share the program's pending changes; a copy of the file
// would need a temporary folder.
struct OnDisk
{
    explicit OnDisk(const QString &file)
    {
        QFile f(file);
        if (f.open(QIODevice::ReadOnly))
            kVR_Tarvel_readStoreText(f.readAll(), &keys);
    }
    QVariant value(const QString &key, const QVariant &fallback = QVariant()) const
    {
        return keys.value(key, fallback);
    }
    QVariant value(const char *key, const QVariant &fallback = QVariant()) const
    {
        return value(QLatin1String(key), fallback);
    }
    bool contains(const QString &key) const { return keys.contains(key); }
    QSettings::SettingsMap keys;
};

// Every test starts from an empty settings store and empty data folders, and
// starts the program (constructs its application object) when it is ready.
class StartUp : public ::testing::Test
{
protected:
    void SetUp() override
    {
        store().clear();
        store().sync();
        QDir(dataHome()).removeRecursively();
    }

    void TearDown() override { app.reset(); }

    // Constructs the application object: the whole start-up runs.
    kVR_Tarvel_MainApplication *start()
    {
        static int argc = 1;
        static char name[] = "test_app_startup";
        static char *argv[] = {name, nullptr};
        app.reset();
        app = std::make_unique<kVR_Tarvel_MainApplication>(argc, argv);
        return app.get();
    }

    // The application's settings store, opened directly (shared with the
    // program's own while both are open).
    static QSettings &store()
    {
        static QSettings settings(QStringLiteral("Corvane"), QStringLiteral("tarvel"));
        return settings;
    }

    static QString dataHome() { return tarvel_test::isolatedHomePath() + "/data"; }
    static QString spotLists() { return dataHome() + "/Corvane/tarvel/spotLists"; }

    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static bool writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(path.section(QLatin1Char('/'), 0, -2));
        QFile file(path);
        return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
    }

    // A stored collection entry, written as the store keeps it.
    static void storeEntry(int index, const QString &name, const QRect &geometry,
                           const QStringList &images = QStringList())
    {
        const QString entry = QStringLiteral("collectionList/%1/").arg(index + 1);
        if (!name.isEmpty())
            store().setValue(entry + "name", name);
        if (!geometry.isNull()) {
            store().setValue(entry + "windowGeometry/x", geometry.x());
            store().setValue(entry + "windowGeometry/y", geometry.y());
            store().setValue(entry + "windowGeometry/w", geometry.width());
            store().setValue(entry + "windowGeometry/h", geometry.height());
        }
        store().setValue(entry + "imageList/size", images.size());
        for (int k = 0; k < images.size(); ++k)
            store().setValue(entry + QStringLiteral("imageList/%1/path").arg(k + 1), images.at(k));
    }

    // The menu entry of a window's menu bar shown as text.
    static QAction *menuEntry(QMainWindow *window, const QString &text)
    {
        for (QAction *menu : window->menuBar()->actions()) {
            if (!menu->menu())
                continue;
            for (QAction *entry : menu->menu()->actions()) {
                if (entry->text() == text)
                    return entry;
            }
        }
        return nullptr;
    }

    // "Collection <n>" in the current language.
    static QString defaultTitle(int n)
    {
        return kVR_Tarvel_Application::tr("Collection %1", "Window title").arg(n);
    }

    std::unique_ptr<kVR_Tarvel_MainApplication> app;
};

#endif
