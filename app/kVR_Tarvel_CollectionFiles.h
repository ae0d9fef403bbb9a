#ifndef KVR_TARVEL_COLLECTIONFILES_H
#define KVR_TARVEL_COLLECTIONFILES_H

#include <QString>

class kVR_Tarvel_CollectionWindow;

// Reading and writing collection files for the "&Open..." and "&Save..."
// commands, behind one object that tests replace (setInstance).
class kVR_Tarvel_CollectionFiles
{
public:
    virtual ~kVR_Tarvel_CollectionFiles();

    // Writes the collection of window to path (as a whole, over a temporary
    // file, so that a failed write leaves an existing file intact); nothing
    // of an older file at path is kept. False with *errorText set on
    // failure.
    virtual bool write(const kVR_Tarvel_CollectionWindow &window, const QString &path,
                       QString *errorText);
    // Gives window the collection of the file at path (a freshly created
    // window). False with *errorText set when the file cannot be read or is
    // no well-formed document; a document without the group "collection"
    // gives an empty collection.
    virtual bool read(const QString &path, kVR_Tarvel_CollectionWindow *window,
                      QString *errorText);

    // The object in use; the default one unless a test set another.
    static kVR_Tarvel_CollectionFiles *instance();
    // Uses files (not owned) from now on; null goes back to the default.
    static void setInstance(kVR_Tarvel_CollectionFiles *files);
};

#endif
