#ifndef KVR_TARVEL_GAMUTHULLCACHE_H
#define KVR_TARVEL_GAMUTHULLCACHE_H

#include "kVR_Tarvel_GamutGeometry.h"

#include <QByteArray>

#include <memory>

class kVR_ColorProfileIF;

// The gamut hulls of the process, without OpenGL: a hull's samples are
// converted once per profile content, intent and display profile and shared
// by every gamut view that shows them, for as long as one of them holds
// them. profileStamp runs on the GUI thread, as a profile is handed to a
// view; contentKey and hull run on the drawing thread, in the geometry
// engine (hull reads and fills the cache under its mutex, building a hull
// outside it); builds and buildSeconds may be read from any thread.
namespace kVR_Tarvel_GamutHullCache {

typedef std::shared_ptr<const kVR_Tarvel_GamutGeometry::GridSamples> Samples;

// What tells whether a profile handed in again is the one shown: a digest
// of the bytes it holds (kept with bytes the profile cache handed out, so no
// file is read), whatever file it came from. Empty for null.
QByteArray profileStamp(const kVR_ColorProfileIF *profile);

// A digest of the profile's bytes; empty for null.
QByteArray contentKey(const kVR_ColorProfileIF *profile);

// The samples of profileHull (workingSpace false) or of workingSpaceHull
// (true), from the cache or built now. stamp is the profile's profileStamp,
// as its caller took it when the profile was handed in (no digest is
// computed here); displayKey is the display profile's contentKey. Never
// null; empty samples for an empty hull.
Samples hull(const kVR_ColorProfileIF *profile, const QByteArray &stamp, int intent,
             bool workingSpace, const kVR_ColorProfileIF *xyzProfile,
             const kVR_ColorProfileIF *displayProfile, const QByteArray &displayKey);

// Hulls converted in this process (cache misses) and the seconds they
// took, for tests and benchmarks.
int builds();
double buildSeconds();

} // namespace kVR_Tarvel_GamutHullCache

#endif
