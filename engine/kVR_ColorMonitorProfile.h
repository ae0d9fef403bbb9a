#ifndef KVR_COLORMONITORPROFILE_H
#define KVR_COLORMONITORPROFILE_H

#include <QByteArray>
#include <QPoint>
#include <QString>

class kVR_ColorProfile;

// Where the profile of a monitor comes from. A display index is the index of
// a screen in QGuiApplication::screens(). The sources, in order:
//   1. An override path, the same for every display: the environment variable
//      TARVEL_MONITOR_PROFILE when it is set and not empty, else the path the
//      application handed over with kVR_Color_setMonitorProfileOverride.
//   2. colord over the D-Bus system bus, for the screen's output name
//      (QScreen::name()); needs a QGuiApplication, at most 500 ms.
//   3. The root-window property _ICC_PROFILE / _ICC_PROFILE_n of the X11
//      display, only when Qt runs on X11 (platform "xcb"); this source gives
//      bytes, not a path.
// colord's answer is kept per output until colord reports a change
// (kVR_ColorMonitorProfileCache.h); the override and the X11 property are read
// on every call. A source that answers with a path ends the search, whether
// or not that file opens as a profile.
//
// A profile opened from a path keeps its path, so a caller that wants a
// profile first asks kVR_Color_monitorProfilePath and opens that file; only
// when it is empty does it open the bytes of kVR_Color_monitorProfileProperty.
// kVR_Color_monitorProfileBytes does both for callers that need bytes only.
//
// Sources 2 and 3 look at the application's screens: call these from the GUI
// thread. Setting and reading the override may happen in any thread.

// The monitor profile of the screen showing a point of the virtual desktop:
// that screen's index in QGuiApplication::screens(), else the primary
// screen's, else (no GUI application, no screens) 0. A path from
// kVR_Color_monitorProfilePath opens as an ICC profile from that file and is
// returned whether or not it opened; without a path, the bytes of
// kVR_Color_monitorProfileProperty open as an ICC profile (null when they do
// not). Null when no source gives anything. The caller owns the result.
// Each back end opens the profile as its own class.
kVR_ColorProfile *kVR_Color_monitorProfileAt(const QPoint &point);

// The index in QGuiApplication::screens() of the screen showing the point,
// else of the primary screen, else (no GUI application, no screens) 0.
int kVR_Color_screenIndexAt(const QPoint &point);

// kVR_Color_monitorProfileAt, with an invalid profile deleted: a valid
// profile or null.
kVR_ColorProfile *kVR_Color_monitorProfile(const QPoint &point);

// Sets the override path handed over by the application (from its settings);
// an empty path removes it.
void kVR_Color_setMonitorProfileOverride(const QString &path);

// The override in force: TARVEL_MONITOR_PROFILE when set and not empty, else
// the path set above, else empty.
QString kVR_Color_monitorProfileOverride();

// The path of the profile of that display: the override, else colord's
// profile file for the display's output. Empty when neither gives one.
QString kVR_Color_monitorProfilePath(int displayIndex);

// The bytes of the X11 root-window profile property of that screen, empty
// when Qt does not run on X11, no display opens, there is no such property
// or it is larger than 64 MiB.
QByteArray kVR_Color_monitorProfileProperty(int screenIndex);

// The monitor profile's bytes: the file of kVR_Color_monitorProfilePath when
// it gives a path (empty when that file cannot be read or is larger than
// 64 MiB), else kVR_Color_monitorProfileProperty.
QByteArray kVR_Color_monitorProfileBytes(int screenIndex);

#endif
