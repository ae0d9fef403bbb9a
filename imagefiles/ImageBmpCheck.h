#ifndef IMAGEBMPCHECK_H
#define IMAGEBMPCHECK_H

#include <QString>

#include <cstdint>

// What the headers of a BMP file say of its picture, as Qt's reader takes
// them.
struct BmpLayout
{
    // The file starts with "BM"; nothing else below is set otherwise.
    bool isBmp = false;
    std::uint32_t width = 0;
    // The rows, whichever way they run (a negative height in the header
    // stores them top-down).
    std::uint32_t height = 0;
    bool topDown = false;
    // Bits a pixel: 1, 4, 8, 16, 24 or 32.
    int bits = 0;
    // 0 uncompressed, 1 RLE8, 2 RLE4, 3 bit fields.
    int compression = 0;
    // Qt's reader decodes into ARGB32 (bit fields with an alpha mask) rather
    // than RGB32.
    bool alpha = false;
    // The palette's colours (pictures of 1 to 8 bits).
    int paletteEntries = 0;
    // Where the pixel data start: the header's offset, or the end of the
    // palette where the offset lies before it (Qt's reader reads on there).
    std::uint64_t dataStart = 0;
    // Where the pixel data end: after the last row, or after the run-length
    // code that ends the bitmap or its last row.
    std::uint64_t dataEnd = 0;
};

// Whether the picture of a BMP file (an open regular file, given by its
// descriptor, which stays open and whose position is not relied upon) lies
// within the file, its headers read as untrusted bytes: the information
// header (OS/2's 12 bytes, Windows' 40, OS/2's 64, version 4's 108 or version
// 5's 124), the bit count and compression Qt's reader takes, the colour
// masks and palette, and the pixel data from their offset - every row of an
// uncompressed picture, and for run-length data a walk of its codes up to
// the end of the bitmap or its last row. Qt's reader leaves the rows it
// could not read as they were in memory and reports success: a file whose
// data end early is false here, with why saying what is missing; so is a
// header Qt's reader would refuse. True, with layout (when given) filled
// in, for a whole BMP, and for a file that does not start with "BM" (layout
// says so).
bool bmpDataWithinFile(int fileDescriptor, BmpLayout *layout = nullptr, QString *why = nullptr);

// Whether two checks of a file found the same picture: every field alike.
bool sameBmpLayout(const BmpLayout &a, const BmpLayout &b);

#endif
