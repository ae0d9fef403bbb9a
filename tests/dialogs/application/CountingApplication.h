/*
 * The test application object: updateGamutWarning only counts its calls, so a test can read
 * through instance() how often a dialog asked for a refresh; main builds the application as this
 * type.
 */
#ifndef TARVEL_TESTS_DIALOGS_COUNTINGAPPLICATION_H
#define TARVEL_TESTS_DIALOGS_COUNTINGAPPLICATION_H

#include "common/IsolatedHome.h"

#include "app/core/kVR_Tarvel_Application.h"

#include <QCoreApplication>

class CountingApplication : public kVR_Tarvel_Application
{
public:
    using kVR_Tarvel_Application::kVR_Tarvel_Application;

    void updateGamutWarning() override { ++gamutWarningUpdates; }

    int gamutWarningUpdates = 0;

    static CountingApplication *instance()
    {
        return static_cast<CountingApplication *>(QCoreApplication::instance());
    }
};

#endif
