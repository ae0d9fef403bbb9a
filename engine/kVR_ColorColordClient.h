#ifndef KVR_COLORCOLORDCLIENT_H
#define KVR_COLORCOLORDCLIENT_H

#include <QString>

class QDBusConnection;

// Asks the colour-management daemon colord, over the D-Bus system bus, for
// the file of the profile assigned to a display output (the RandR output
// name, as QScreen::name() gives it on X11): the device whose XRANDR_name
// property is that name, its profile for any qualifier (else its default,
// the first of its profiles), that profile's Filename.
//
// All calls together take at most timeoutMs milliseconds. No system bus, no
// colord, no such device or no profile gives an empty string; nothing is
// reported. May be called from any thread.
QString kVR_Color_colordProfilePath(const QString &outputName, int timeoutMs = 500);

// The same over a given bus connection.
QString kVR_Color_colordProfilePathOn(const QDBusConnection &bus, const QString &outputName,
                                      int timeoutMs);

#endif
