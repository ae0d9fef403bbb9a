// The table of matches under every intent between profiles of differing media
// whites, against the colour-management module, on the second program's back
// end.
#include "engine/absoluteIntentTable.h"

class AbsoluteIntent : public testing::TestWithParam<absoluteintent::Case>
{
};

TEST_P(AbsoluteIntent, MatchFollowsTheModuleUnderEveryIntent)
{
    // The layer's bitmaps hold CMYK in 8 bits only.
    absoluteintent::runCase(GetParam(), false);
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
    // The layer's bitmaps hold CMYK in 8 bits only.
    absoluteintent::runRewrittenProfile(false);
}

TEST(AbsoluteIntentCameraSource, TheHubStepFollowsTheModule)
{
    absoluteintent::runCameraSource(false);
}

TEST(AbsoluteIntentDeviceLink, LinksWhatTheModuleLinks)
{
    absoluteintent::runDeviceLink(false);
}
