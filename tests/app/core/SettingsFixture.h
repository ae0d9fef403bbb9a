#ifndef TARVEL_TESTS_SETTINGSFIXTURE_H
#define TARVEL_TESTS_SETTINGSFIXTURE_H

#include "app/core/kVR_Tarvel_Settings.h"

#include <QCoreApplication>
#include <QSettings>

#include <gtest/gtest.h>

// Every test starts with a fresh settings singleton over an empty store of
// organisation Corvane, application tarvel (in the test run's private home).
class SettingsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(QStringLiteral("Corvane"));
        QCoreApplication::setApplicationName(QStringLiteral("tarvel"));
        kVR_Tarvel_Settings::destroyInstance();
        rawStore().clear();
        rawStore().sync();
    }

    void TearDown() override
    {
        kVR_Tarvel_Settings::destroyInstance();
        rawStore().clear();
        rawStore().sync();
    }

    // The same store as the singleton's, opened directly to plant values the
    // program itself never writes.
    static QSettings &rawStore()
    {
        static QSettings store(QStringLiteral("Corvane"), QStringLiteral("tarvel"));
        return store;
    }
};

#endif
