#ifndef KVR_COLORBACKENDENTRYPOINTS_H
#define KVR_COLORBACKENDENTRYPOINTS_H

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>

// Entry points that each back end answers in its own way (each program links
// one back end). The main program's back end answers the profile-byte
// helpers and the module list with nothing, as each says; callers cope with
// that. The read-only flag is common.

// The process-wide read-only flag for opening profile files; the start-up
// sets it to 1. Any thread.
void kVR_Color_setReadOnly(int flag);
// The flag as last set (0 before any call).
int kVR_Color_readOnly();

// The editable 16-bit input curves of the LUT tag `tag` in ICC bytes: channel
// count, entries per curve, bits per entry, byte-swap flag and the positions
// of up to three tables inside the bytes (detached first, so the positions
// belong to them alone). Main back end: false, and no output is written.
bool kVR_Color_readLutCurves(QByteArray *bytes, std::uint32_t tag, int *channels, int *count,
                             int *bits, bool *byteSwap, char **table0, char **table1,
                             char **table2);

// Whether ICC bytes hold an 'A2B0' tag. Main back end: always false.
bool kVR_Color_hasA2B0Tag(const QByteArray &bytes);

// Renames ICC profile bytes in place (kVR_Color_setProfileName's ICC branch).
// Main back end: false, the bytes unchanged.
bool kVR_Color_setIccProfileName(QByteArray *bytes, const QString &name);

// The installed colour-management modules: identifiers and names. Main back
// end: 0, and neither list is touched.
int kVR_Color_installedCmms(QStringList *ids, QStringList *names);

#endif
