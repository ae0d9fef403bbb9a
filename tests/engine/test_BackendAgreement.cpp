// The shared table of match cases on the main program's back end.
#include "backendAgreementTable.h"

TEST(BackendAgreement, MatchCasesFollowTheModule)
{
    backendagreement::runTable();
}
