// The table of matches under every intent between profiles of differing media
// whites, against the colour-management module, on the main program's back
// end.
#include "absoluteIntentTable.h"

class AbsoluteIntent : public testing::TestWithParam<absoluteintent::Case>
{
};

TEST_P(AbsoluteIntent, MatchFollowsTheModuleUnderEveryIntent)
{
    absoluteintent::runCase(GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(Profiles, AbsoluteIntent, testing::ValuesIn(absoluteintent::cases()),
                         absoluteintent::caseName);
INSTANTIATE_TEST_SUITE_P(MediaWhites, AbsoluteIntent,
                         testing::ValuesIn(absoluteintent::whiteCases()),
                         absoluteintent::caseName);

TEST(AbsoluteIntentFlatColours, PrintableColoursComeBackAndBlueDoesNot)
{
    absoluteintent::runFlatColours();
}

TEST(AbsoluteIntentRewrittenProfile, FollowsTheBytesNowInTheFile)
{
    absoluteintent::runRewrittenProfile(true);
}

TEST(AbsoluteIntentCameraSource, TheHubStepFollowsTheModule)
{
    absoluteintent::runCameraSource(true);
}

TEST(AbsoluteIntentDeviceLink, LinksWhatTheModuleLinks)
{
    absoluteintent::runDeviceLink(true);
}
