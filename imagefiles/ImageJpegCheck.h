#ifndef IMAGEJPEGCHECK_H
#define IMAGEJPEGCHECK_H

#include <QString>

#include <cstddef>
#include <cstdint>

// Whether the JPEG data of an open regular file (given by its descriptor,
// which stays open and whose position is not relied upon) decodes whole:
// every scan's entropy-coded data is decoded (at the smallest output scale,
// so that little more than the decoding itself is done) and any corrupt or
// missing data, a file cut short before its end-of-image marker included,
// makes it false with why naming the library's complaint. Qt's reader
// hands out an image for such files with no error, grey where data is
// missing.
bool jpegDataIntact(int fileDescriptor, QString *why = nullptr);

// The same check made on the bytes of a file as they stream past, so that
// the file is read once for the check and for the decoder that reads it at
// the same time: the caller feeds every byte from the file's start, in
// order and each once, and calls finish when the file has no more. The
// verdict is jpegDataIntact's. Progressive and arithmetic-coded data is
// checked whole only (needsWholeFile): the library cannot suspend in
// arithmetic-coded data, and a progressive check holds the whole image's
// coefficients beside the decoder's; the caller then asks jpegDataIntact.
class JpegStreamCheck
{
public:
    JpegStreamCheck();
    ~JpegStreamCheck();
    JpegStreamCheck(const JpegStreamCheck &) = delete;
    JpegStreamCheck &operator=(const JpegStreamCheck &) = delete;

    // The file's next count bytes (those behind all bytes fed so far).
    void feed(const char *bytes, std::size_t count);
    // How many bytes of the file were fed.
    std::uint64_t fedBytes() const;
    // More bytes are needed for a verdict (the bytes fed are taken into
    // account first).
    bool wantsMore();
    bool needsWholeFile() const;
    // The file ends behind the bytes fed: true when its data decoded whole,
    // else false with why naming the library's complaint (also for data
    // that needs the whole-file check).
    bool finish(QString *why = nullptr);

private:
    struct State;
    State *d;
};

#endif
