// Every test of this executable runs with HOME and the XDG folders in a
// private temporary folder (the raw-conversion cache lies below them).
#include "common/IsolatedHome.h"
