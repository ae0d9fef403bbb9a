#ifndef KVR_COLORX11ICCPROPERTY_H
#define KVR_COLORX11ICCPROPERTY_H

#include <QByteArray>
#include <QString>

// The ICC profile that X11 colour tools publish on the root window of the
// display: property "_ICC_PROFILE" for screen 0, "_ICC_PROFILE_n" for screen
// n, 8-bit items holding the profile's bytes.

// The property name for a screen index ("_ICC_PROFILE", "_ICC_PROFILE_1", ...).
QByteArray kVR_Color_x11IccPropertyName(int screenIndex);

// Reads the property of that screen from the display named by displayName
// (null: the DISPLAY environment variable). Empty when no display opens, the
// property is missing or not of 8-bit items, or it holds more than maxBytes
// bytes. Opens and closes its own connection; may be called from any thread.
QByteArray kVR_Color_readX11IccProperty(int screenIndex, qint64 maxBytes,
                                        const char *displayName = nullptr);

#endif
