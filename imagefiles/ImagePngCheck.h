#ifndef IMAGEPNGCHECK_H
#define IMAGEPNGCHECK_H

#include <QString>

// Whether the chunks of a PNG file (an open regular file, given by its
// descriptor, which stays open and whose position is not relied upon) lie
// within the file: each chunk's claimed length, up to the image-end chunk,
// must fit in the bytes that follow it. A chunk that claims more than the
// file holds makes it false with why naming the chunk; Qt's reader would
// reserve the claimed length before it finds the file too short. True for a
// file that does not start with the PNG signature.
bool pngChunksWithinFile(int fileDescriptor, QString *why = nullptr);

#endif
