#ifndef IMAGEJPEGCHECK_H
#define IMAGEJPEGCHECK_H

#include <QString>

#include <cstdint>

struct jpeg_decompress_struct;

// Whether the JPEG data of an open regular file (given by its descriptor,
// which stays open and whose position is not relied upon) decodes whole:
// every scan's entropy-coded data is decoded (at the smallest output scale,
// so that little more than the decoding itself is done) and any corrupt or
// missing data, a file cut short before its end-of-image marker included,
// makes it false with why naming the library's complaint. Qt's reader
// hands out an image for such files with no error, grey where data is
// missing. The check ends at the first complaint, and a frame larger than
// the file's data can hold (jpegDataCanHoldFrame) is refused before any of
// it is decoded.
bool jpegDataIntact(int fileDescriptor, QString *why = nullptr);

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

#endif
