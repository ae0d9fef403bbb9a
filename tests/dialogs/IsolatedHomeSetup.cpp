// Every test of this executable runs with HOME and the XDG folders in a
// private temporary folder.
#include "common/IsolatedHome.h"
