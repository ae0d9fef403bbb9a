#ifndef KVR_COLORBACKENDENTRYPOINTS_H
#define KVR_COLORBACKENDENTRYPOINTS_H

#include <QByteArray>
#include <QStringList>

#include <cstdint>

// Entry points whose work only the Windows colour-system back end does. This
// back end answers them with nothing, as each says; callers cope with that.

// The process-wide read-only flag for opening profile files; the start-up
// sets it to 1. This back end stores it and does not act on it. Any thread.
void kVR_Color_setReadOnly(int flag);
// The flag as last set (0 before any call).
int kVR_Color_readOnly();

// The editable 16-bit input curves of the LUT tag `tag` in ICC bytes: channel
// count, entries per curve, bits per entry, byte-swap flag and the positions
// of up to three tables inside the bytes. This back end reads no LUT curves:
// false, and no output is written.
bool kVR_Color_readLutCurves(QByteArray *bytes, std::uint32_t tag, int *channels, int *count,
                             int *bits, bool *byteSwap, char **table0, char **table1,
                             char **table2);

// Whether ICC bytes hold an 'A2B0' tag. This back end: always false.
bool kVR_Color_hasA2B0Tag(const QByteArray &bytes);

// The installed colour-management modules: identifiers and names. This back
// end: 0, and neither list is touched.
int kVR_Color_installedCmms(QStringList *ids, QStringList *names);

#endif
