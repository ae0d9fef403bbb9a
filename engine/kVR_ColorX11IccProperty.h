#ifndef KVR_COLORX11ICCPROPERTY_H
#define KVR_COLORX11ICCPROPERTY_H

#include <QByteArray>
#include <QString>

#include <cstddef>

// The ICC profile that X11 colour tools publish on the root window of the
// display: property "_ICC_PROFILE" for screen 0, "_ICC_PROFILE_n" for screen
// n, 8-bit items holding the profile's bytes.

// The property name for a screen index ("_ICC_PROFILE", "_ICC_PROFILE_1", ...).
QByteArray kVR_Color_x11IccPropertyName(int screenIndex);

// Reads the property of that screen from the display named by displayName
// (null: the DISPLAY environment variable). Empty when no display opens, the
// property is missing or not of 8-bit items, or it holds more than maxBytes
// bytes. The default display (null) is read over one connection kept for the
// process, another display over a connection of its own for the call; every
// read asks the server, so a changed property is seen at once. May be called
// from any thread.
QByteArray kVR_Color_readX11IccProperty(int screenIndex, qint64 maxBytes,
                                        const char *displayName = nullptr);

// How many display connections the reads have opened since the process
// started (for inspection).
std::size_t kVR_Color_x11ConnectionsOpened();

#endif
