/*
 * Tells whether one top-level window lies above another by opening a new X connection, listing the
 * root window's children in bottom-to-top order and comparing the two windows' positions in that
 * list.
 */
#include "XStacking.h"

#include <X11/Xlib.h>

int tarvel_xStackedAbove(quintptr upper, quintptr lower)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return -1;
    Window root = 0, parent = 0;
    Window *children = nullptr;
    unsigned int count = 0;
    int upperAt = -1, lowerAt = -1;
    // Children come bottom to top.
    if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i) {
            if (children[i] == upper)
                upperAt = int(i);
            if (children[i] == lower)
                lowerAt = int(i);
        }
        XFree(children);
    }
    XCloseDisplay(display);
    // A failed query, or either window absent from the list, gives -1.
    if (upperAt < 0 || lowerAt < 0)
        return -1;
    return upperAt > lowerAt ? 1 : 0;
}
