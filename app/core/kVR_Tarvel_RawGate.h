#ifndef KVR_TARVEL_RAWGATE_H
#define KVR_TARVEL_RAWGATE_H

#include <QString>

#include <atomic>

class kVR_Tarvel_AccessLimiter;

// The raw-decoding gate: the whole process decodes at most one camera raw
// file (or other file outside the common raster formats) at a time. The
// image view's load workers and the hot-folder workers take the gate before
// they touch such a file and give it back after the load, whatever its
// result.
//
// The gate is one mutex and one wait condition around an access limiter of
// limit 1; all three live for the whole process, so a worker that is still
// running while the application shuts down never meets a destroyed gate.
// Every release wakes every waiter; each tests the limiter again and exactly
// one of them gets the place.

// Whether a file must pass the gate before it is loaded: its suffix (the
// text after the last "." of the path, the whole path when there is none,
// lower-cased) is not one of "aix ase bmp jpg jpeg png tif tiff".
bool rawGateNeeded(const QString &path);

// Blocks, without time limit, until the caller holds the gate.
void acquireRawGate();

// Blocks until the caller holds the gate (true) or, while it waits, the
// cancel flag is seen set (false; the gate is not taken). A flag already set
// on entry gives false at once. The flag is looked at whenever a waiter is
// woken and at short intervals in between, so a flag set by an owner that
// cannot reach the waiter is noticed too. A null flag waits like
// acquireRawGate().
bool acquireRawGate(const std::atomic<bool> *cancelFlag);

// Gives the place back and wakes every waiter. A release without a holder
// changes nothing (but still wakes the waiters).
void releaseRawGate();

// Wakes every waiter so that it looks at its cancel flag now.
void wakeRawGateWaiters();

// How many callers are waiting at the gate right now.
int rawGateWaiting();

// The limiter behind the gate (limit 1); it lives for the whole process.
// The settings object hands out this one as its access limiter.
kVR_Tarvel_AccessLimiter *rawGateLimiter();

#endif
