#ifndef KVR_COLORDCPBYTES_H
#define KVR_COLORDCPBYTES_H

#include <QByteArray>
#include <QString>

// Edits of the raw bytes of a DNG camera profile, for the curve editor and
// the renaming of camera profiles. Every offset and count from the bytes is
// checked in 64 bits against their length before anything is read or
// written; bytes that are not a camera profile, or lack the entry, are left
// as they are.

// Finds the ProfileToneCurve values of little-endian ("IIRC") profile bytes
// in place: channels 1, count = the entry's value count / 2 (pairs x, y of
// 32-bit floats), bits 32, byteSwap false, table0 = the address of the first
// x inside *bytes, table1 and table2 null. The array is detached first, so
// edits through table0 change this array alone; the address stays valid while
// the array is neither resized nor copied on write. Any output may be null.
// False, with no output written, for null or short bytes, big-endian bytes
// (whose values cannot be edited as native floats), a directory outside the
// bytes, or no ProfileToneCurve entry of type FLOAT whose values lie inside.
bool kVR_Color_readDcpToneCurve(QByteArray *bytes, int *channels, int *count, int *bits,
                                bool *byteSwap, char **table0, char **table1, char **table2);

// Rewrites the ProfileName (the first entry of type ASCII whose value lies
// inside the bytes) with the name in Latin-1 (characters outside become '?'),
// without a terminating zero: the old value is zeroed; a value that ends the
// bytes is replaced there and the bytes are cut or grown to end with the new
// name; otherwise a name that fits is written over the old value and a longer
// one is appended at the end. The entry's count and offset are written in the
// bytes' own order; no other entry or value moves. False, bytes unchanged,
// when there is no such entry, the bytes are not a camera profile, the old
// value overlaps the header or the directory, or the result would be too big.
bool kVR_Color_setDcpProfileName(QByteArray *bytes, const QString &name);

#endif
