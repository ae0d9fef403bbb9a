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

// The rows of blocks of the first scan whose header info has read: the
// most rows of blocks of any component it codes.
std::uint64_t jpegScanBlockRows(const jpeg_decompress_struct &info);

// The least entropy-coded data an arithmetic-coded scan of blockRows rows of
// blocks is taken with: a byte for every jpegArithmeticRowsPerByte rows (none
// below that many rows). The coder leaves out the zero bytes that would end
// a scan's data, and its decoder makes as many of its own where a marker or
// the end of the file ends the data, so a picture that is flat from some row
// on takes no bytes for those rows; but a uniform picture still takes a few
// bytes, while data that a marker ends rows before the last with hardly any
// bytes (or none) is damaged: its decode would make a picture of any claimed
// size out of nothing.
constexpr std::uint64_t jpegArithmeticRowsPerByte = 128;

// The coded bytes of the scan whose data start at offset `start` of the
// file (an open regular file given by its descriptor, whose position is not
// relied upon): up to the marker that ends the scan (restart markers and
// stuffed bytes not counted) or the end of the file, the zero bytes before
// that end left out (the decoder supplies those itself). Counting stops once
// `enough` bytes are found, so the walk reads no further than it needs.
std::uint64_t jpegScanCodedBytes(int fileDescriptor, std::uint64_t start, std::uint64_t enough);

// Whether an arithmetic-coded first scan of info, with codedBytes as
// jpegScanCodedBytes counts them, holds the least data its rows of blocks
// take (always true for Huffman coding, which jpegDataCanHoldFrame judges);
// otherwise false with why saying so.
bool jpegArithmeticScanHasData(const jpeg_decompress_struct &info, std::uint64_t codedBytes,
                               QString *why = nullptr);

// The bytes of the coefficient buffer the library takes for the whole image
// of a multi-scan file (progressive, or sequential with scans of fewer than
// all components) whose header info has read: 64 coefficients of 2 bytes for
// every block of every component, its rows and columns rounded up to whole
// rows and columns of blocks of an MCU. 0 for a file of one scan, which the
// library decodes row by row.
std::uint64_t jpegCoefficientBytes(const jpeg_decompress_struct &info);

#endif
