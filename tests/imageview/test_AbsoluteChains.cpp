// The table of soft-proof chains with absolute colorimetric at the output and
// monitor steps, against the colour-management module, on the main program's back end.
#include "imageview/absoluteChainTable.h"

class AbsoluteChain : public testing::TestWithParam<absolutechain::Chain>
{
};

TEST_P(AbsoluteChain, SoftProofFollowsTheModule)
{
    // In one band and in several, as renderings run it.
    absolutechain::runChain(GetParam(), 1);
    absolutechain::runChain(GetParam(), 3);
}

INSTANTIATE_TEST_SUITE_P(Chains, AbsoluteChain, testing::ValuesIn(absolutechain::chains()),
                         absolutechain::chainName);
