#ifndef IMAGEPNGCHECK_H
#define IMAGEPNGCHECK_H

#include <QByteArray>
#include <QString>

// Whether the chunks of a PNG file (an open regular file, given by its
// descriptor, which stays open and whose position is not relied upon) lie
// within the file: each chunk's claimed length, up to the image-end chunk,
// must fit in the bytes that follow it. A chunk that claims more than the
// file holds makes it false with why naming the chunk; Qt's reader would
// reserve the claimed length before it finds the file too short. True for a
// file that does not start with the PNG signature.
bool pngChunksWithinFile(int fileDescriptor, QString *why = nullptr);

// The resolution a PNG (its pHYs chunk in pixels per metre) or BMP file (the
// pixels per metre of its information header) states, in dots per inch, into
// x and y. False, leaving them untouched, when the file states none (no
// pHYs, a pHYs of unknown unit, 0 pixels per metre, an OS/2 header) or is
// neither; Qt's reader gives such a file the screen's density.
bool rasterStatedResolution(int fileDescriptor, double *x, double *y);

// What a PNG file says of its colours before its image data (pngChunksWithinFile
// has passed it): the ICC profile of its first iCCP chunk, inflated (at most
// pngProfileLimit bytes), and whether it has an sRGB chunk. A damaged or
// oversized iCCP chunk leaves profile empty.
struct PngColourChunks
{
    QByteArray profile;
    bool srgb = false;
};
constexpr int pngProfileLimit = 32 * 1024 * 1024;
PngColourChunks pngColourChunks(int fileDescriptor);

#endif
