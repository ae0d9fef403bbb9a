#ifndef IMAGEJPEGCHECK_H
#define IMAGEJPEGCHECK_H

#include <QString>

#include <cstdint>

struct jpeg_decompress_struct;

// Whether dataBytes of entropy-coded data (the file's bytes from the start of
// its first scan's data to its end) can hold the first scan of the frame
// whose header info has read (jpeg_read_header done): a Huffman-coded block
// takes at least one bit (its DC difference code), in a sequential scan at
// least two (and an end-of-block code); the scan codes every block of its
// components. A file whose data is shorter decodes with a complaint of
// missing data, so it is refused at once, with why saying so, however large
// the frame it claims. Arithmetic-coded data has no such least size and
// always passes.
bool jpegDataCanHoldFrame(const jpeg_decompress_struct &info, std::uint64_t dataBytes,
                          QString *why = nullptr);

// The bytes of the coefficient buffer the library takes for the whole image
// of a multi-scan file (progressive, or sequential with scans of fewer than
// all components) whose header info has read: 64 coefficients of 2 bytes for
// every block of every component, its rows and columns rounded up to whole
// rows and columns of blocks of an MCU. 0 for a file of one scan, which the
// library decodes row by row.
std::uint64_t jpegCoefficientBytes(const jpeg_decompress_struct &info);

#endif
