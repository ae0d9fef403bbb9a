#ifndef TARVEL_TESTS_DIALOGS_XSTACKING_H
#define TARVEL_TESTS_DIALOGS_XSTACKING_H

#include <QtGlobal>

// The X server's stacking order of two top-level windows (children of the
// root window, as they are without a window manager): 1 when upper lies
// above lower, 0 when below, -1 when the order cannot be read (no X display,
// a window not found).
int tarvel_xStackedAbove(quintptr upper, quintptr lower);

#endif
