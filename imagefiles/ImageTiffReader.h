#ifndef IMAGETIFFREADER_H
#define IMAGETIFFREADER_H

#include <QString>

#include <tiffio.h>

class Image;

// Opens the file at path for reading with libtiff, when it is a regular file
// (never blocking on a pipe or device); null otherwise or when libtiff
// refuses it. Each allocation libtiff makes for its own is at most the pixel
// budget (or 2 MB where the budget is lower); their sum beside the pixels is
// not bounded by it. tooLarge, when given, tells whether libtiff refused the
// file because the offsets or byte counts of its directory's strips (or
// tiles) would take an allocation beyond that; a tag it passes over for that
// reason does not count.
TIFF *openTiffFile(const QString &path, bool *tooLarge = nullptr);

// Fills a reset image record from an open TIFF file: the pixels of the first
// directory (contiguous strips of 8, 16 or 32-bit samples, 1, 2 or 4-bit
// samples unpacked to one byte each, 32-bit unsigned integers as floats from
// 0 to 1, grey from black whichever way the file counts it; JPEG strips
// decoded by libtiff), the embedded ICC profile, the transfer curves, the
// IPTC block and the colour kind. Takes over the handle and closes it. False
// when the layout is not one the reader handles (tiled images among them),
// the image (with a strip of the file's layout that is read before it is
// converted, and the coefficients libjpeg holds for a strip of progressive
// JPEG data) exceeds the pixel budget, decoding a strip would make libtiff
// allocate beyond it, a strip cannot be read in full (or its JPEG frame is
// larger than the strip and its coefficients beyond the budget, or its JPEG
// data are too short for a frame of the strip's size), or the load was
// cancelled.
bool readTiffImage(Image &image, TIFF *tif);

#endif
