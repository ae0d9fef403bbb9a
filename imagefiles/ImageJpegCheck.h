#ifndef IMAGEJPEGCHECK_H
#define IMAGEJPEGCHECK_H

#include <QString>

// Whether the JPEG data of an open regular file (given by its descriptor,
// which stays open and whose position is not relied upon) decodes whole:
// every scan's entropy-coded data is decoded (at the smallest output scale,
// so that little more than the decoding itself is done) and any corrupt or
// missing data, a file cut short before its end-of-image marker included,
// makes it false with why naming the library's complaint. Qt's reader
// hands out an image for such files with no error, grey where data is
// missing.
bool jpegDataIntact(int fileDescriptor, QString *why = nullptr);

#endif
