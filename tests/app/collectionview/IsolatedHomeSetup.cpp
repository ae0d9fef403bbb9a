// Every test of this executable runs with HOME and the XDG folders in a
// private temporary folder, under the application's own names.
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
        tarvel_test::isolatedHome();
        QCoreApplication::setOrganizationName(kVR_Tarvel_Application::vendorName());
        QCoreApplication::setApplicationName(kVR_Tarvel_Application::productName());
        kVR_Tarvel_Application::cacheAppLocalDataPath();
    }
};

const ::testing::Environment *const applicationNames =
    ::testing::AddGlobalTestEnvironment(new ApplicationNames);

} // namespace
