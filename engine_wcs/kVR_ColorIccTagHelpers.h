#ifndef KVR_COLORICCTAGHELPERS_H
#define KVR_COLORICCTAGHELPERS_H

#include <QByteArray>
#include <QString>

#include <cstdint>

// Helpers of the second program that work on ICC profile bytes directly
// (kVR_Color_readLutCurves and kVR_Color_hasA2B0Tag are declared in
// engine/kVR_ColorBackendEntryPoints.h). Tags are found through the tag table
// only, and every offset, size and count is checked against the bytes.

// Rewrites the profile's 'desc' element ('desc' or 'mluc') with the name:
// the element is rewritten in place when it fits and is the last thing in
// the data or no larger, else appended; the tag-table entry, the header's
// size and (now stale) profile ID follow. An element another entry shares is
// left as it is. False, bytes unchanged, when there is no usable 'desc' tag.
bool kVR_Color_setIccDescription(QByteArray *bytes, const QString &name);

#endif
