#ifndef CBINARYFILE_H
#define CBINARYFILE_H

#include <cstdint>
#include <cstdio>

// The common base of the readers of the special image formats (AIX
// containers, ASE swatch files, ENVI cubes, PDF separations): a buffered file
// handle, the byte order of the format, readers of 16-, 32- and 64-bit arrays
// with byte-order correction, and the two callbacks through which a reader
// asks whether its load was cancelled and reports its progress.
//
// Everything read from the file is untrusted: positions are 64-bit, a seek
// past the end of the file is refused, and every read is checked against the
// bytes left in the file before anything is read, so a count taken from the
// file never makes a reader run over its destination or spin on a short
// file. A reader belongs to one load and one thread.
class CBinaryFile
{
public:
    typedef bool (*CancelHook)(void *context);
    typedef void (*ProgressHook)(void *context, double fraction);

    CBinaryFile();
    virtual ~CBinaryFile();

    CBinaryFile(const CBinaryFile &) = delete;
    CBinaryFile &operator=(const CBinaryFile &) = delete;

    // Closes any open file and opens the path (UTF-8, NUL-terminated) for
    // binary reading; true when it opened and is a regular file.
    virtual bool openRead(const char *path);
    // Closes any open file and creates the path for binary writing.
    virtual bool openWrite(const char *path);
    virtual void close();
    // Moves to offset bytes from the start; false without an open file and
    // for an offset outside 0 to the file's size.
    virtual bool seek(std::int64_t offset);

    // count values of 2, 4 or 8 bytes, byte-reversed when bigEndian is set.
    // False without an open file or when fewer bytes are left than asked for
    // (then nothing is read). A count of 0 succeeds on an open file.
    bool read16(void *destination, std::uint64_t count);
    bool read32(void *destination, std::uint64_t count);
    bool read64(void *destination, std::uint64_t count);
    // count bytes as they are.
    bool readBytes(void *destination, std::uint64_t count);
    // Moves count bytes on; false when fewer are left.
    bool skip(std::uint64_t count);

    bool isOpen() const { return file != nullptr; }
    // The size of the open file when it was opened (0 when closed) and the
    // current position.
    std::uint64_t fileSize() const { return size; }
    std::uint64_t position() const;
    std::uint64_t bytesLeft() const;

    // Asks the cancel callback; false without one.
    bool cancelled() const;
    // Tells the progress callback, when there is one.
    void progress(double fraction) const;

    int bigEndian = 1;
    CancelHook cancelHook = nullptr;
    ProgressHook progressHook = nullptr;
    void *hookContext = nullptr;

protected:
    std::FILE *file = nullptr;

private:
    bool readSwapped(void *destination, std::uint64_t count, unsigned width);

    std::uint64_t size = 0;
};

// Big-endian values from a byte buffer.
inline std::uint16_t bigEndian16(const unsigned char *p)
{
    return std::uint16_t((unsigned(p[0]) << 8) | p[1]);
}

inline std::uint32_t bigEndian32(const unsigned char *p)
{
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) |
           (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}

inline std::uint64_t bigEndian64(const unsigned char *p)
{
    return (std::uint64_t(bigEndian32(p)) << 32) | bigEndian32(p + 4);
}

#endif
