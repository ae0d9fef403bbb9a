#ifndef KVR_TARVEL_COLLECTIONXML_H
#define KVR_TARVEL_COLLECTIONXML_H

#include "kVR_Tarvel_Xml.h"

#include <QSettings>

// The store over one collection file, in the "xml" settings format. It reads
// the file when it is created (and removes the copy of it a run killed while
// storing it left behind, kVR_Tarvel_removeLeftCopy) and writes its changes
// at the latest when it is deleted, unless its last sync or write-back was
// refused for the file's locks (both look at them right before they write);
// the collection lies in the group "collection".
class kVR_Tarvel_CollectionXml : public kVR_Tarvel_Xml
{
public:
    explicit kVR_Tarvel_CollectionXml(const QString &fileName);
    ~kVR_Tarvel_CollectionXml() override;

    // Removes every key, also those read from the file.
    void clear();
    // The first error the settings library met: FormatError when the file
    // did not read as XML, AccessError when it could not be written.
    QSettings::Status status() const;
};

#endif
