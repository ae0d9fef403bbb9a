#ifndef IMAGETIFFREADER_H
#define IMAGETIFFREADER_H

#include <tiffio.h>

class Image;

// Fills a reset image record from an open TIFF file: the pixels of the first
// directory (contiguous strips of 8, 16 or 32-bit samples, or 1, 2 or 4-bit
// samples copied packed; JPEG strips decoded by libtiff), the embedded ICC
// profile, the transfer curves, the IPTC block and the colour kind. Takes
// over the handle and closes it. False when the layout is not one the
// reader handles, a strip cannot be read in full, or the load was cancelled.
bool readTiffImage(Image &image, TIFF *tif);

#endif
