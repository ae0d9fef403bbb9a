#ifndef KVR_TARVEL_STOREFILE_H
#define KVR_TARVEL_STOREFILE_H

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

// The file of the application's settings store: the INI text the settings
// library reads and writes for it, written by this module so that every
// write is checked.
//
// The settings library replaces the file through a temporary file and a
// rename, but does not notice when the last buffered bytes of that temporary
// file could not be written (a full disk): it renames a short file over a
// whole one. The store therefore uses a settings format of its own with the
// same file name and the same INI text: its write function builds the whole
// text, writes it with every write and the total checked, forces it to the
// disk and fails otherwise, so that the library removes the temporary file
// and leaves the old one in place.

// The store's format (extension "conf", case-sensitive keys), registered with
// the settings library on the first call.
QSettings::Format kVR_Tarvel_storeFormat();

// The INI text of map exactly as the settings library writes it for a map
// whose keys it has not read from a file: the section "General" for keys
// without a "/", then the other sections by name, each key of a section by
// name.
QByteArray kVR_Tarvel_storeText(const QSettings::SettingsMap &map);

// Reads INI text as the settings library reads it. False when the text could
// not be handed to it.
bool kVR_Tarvel_readStoreText(const QByteArray &text, QSettings::SettingsMap *map);

// What the last write of the store's file in this thread did.
struct kVR_Tarvel_StoreWrite
{
    // Whether the format's write function was called.
    bool called = false;
    // Whether it wrote the whole text to the temporary file and the disk.
    bool ok = false;
    // The errno of the failed write (0 when it succeeded).
    int error = 0;
    // The bytes it wrote.
    qint64 size = 0;
};
// Forgets what the last write did; the next write of this thread is then
// found by kVR_Tarvel_lastStoreWrite().
void kVR_Tarvel_resetStoreWrite();
kVR_Tarvel_StoreWrite kVR_Tarvel_lastStoreWrite();

// Whether a write of the store's file must fail although the text could be
// written: set while the file the store was read from could not be read
// whole, so that a store that was not read is never written over it.
void kVR_Tarvel_setStoreWriteRefused(bool refused);

// The first of paths that exists (following links) and is not a regular file
// (a FIFO, a device, a folder, a socket), empty when there is none. Looked at
// without opening anything, so it never waits.
QString kVR_Tarvel_firstSpecialFile(const QStringList &paths);

// An errno of a failed store as the user reads it, in the program's language.
QString kVR_Tarvel_storeErrorText(int error);

#endif
