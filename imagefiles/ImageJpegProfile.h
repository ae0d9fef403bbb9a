#ifndef IMAGEJPEGPROFILE_H
#define IMAGEJPEGPROFILE_H

#include <QString>

class Image;
class QFile;

// Reads the ICC profile embedded in a JPEG file: walks the marker segments
// up to the start of scan (skipping fill bytes before a marker, and the
// markers that carry no segment), collects the chunks of the APP2 "ICC_PROFILE"
// segments and joins them in sequence order. True when a complete profile
// was stored into image.iccProfile; false leaves the record untouched.
bool readJpegProfile(const QString &path, Image &image);
// The same for an open file, read from its start; it stays open, its
// position anywhere.
bool readJpegProfile(QFile &file, Image &image);

#endif
