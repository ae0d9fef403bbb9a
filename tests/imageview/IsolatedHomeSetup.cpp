// Every test of this executable runs with HOME and the XDG folders in a
// private temporary folder (the spectral export and the default profiles go
// through the application's data folders).
#include "common/IsolatedHome.h"
