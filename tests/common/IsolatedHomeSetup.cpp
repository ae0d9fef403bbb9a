// Every test of an executable that links this file runs with HOME and the
// XDG folders in a private temporary folder, under the application's own
// names (the settings store and the data folders are chosen by them).
#include "common/IsolatedHome.h"

#include "app/core/kVR_Tarvel_Application.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace {

class ApplicationNames : public ::testing::Environment
{
public:
    void SetUp() override
    {
        QCoreApplication::setOrganizationName(kVR_Tarvel_Application::vendorName());
        QCoreApplication::setApplicationName(kVR_Tarvel_Application::productName());
        kVR_Tarvel_Application::cacheAppLocalDataPath();
    }
};

const ::testing::Environment *const applicationNames =
    ::testing::AddGlobalTestEnvironment(new ApplicationNames);

} // namespace
