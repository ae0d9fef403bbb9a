#ifndef KVR_TARVEL_TIFFEXPORTFILE_H
#define KVR_TARVEL_TIFFEXPORTFILE_H

#include "kVR_Tarvel_ExportLayout.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <cstdint>

typedef struct tiff TIFF;

// The resolution tag value for a resolution in dots per inch: the value
// itself when it is finite and in (0, 1e6], else 72.
float kVR_Tarvel_tiffResolution(double dpi);

// Renames from onto to only when to does not exist; atomic where the file
// system offers it, else through a hard link. False (errno set; EEXIST when
// to exists) when it cannot.
// On a file system with neither (FAT and exFAT through FUSE), a plain
// rename after a look that to is free: not atomic there.
bool kVR_Tarvel_renameNoReplace(const QString &from, const QString &to);
// For tests: renameNoReplace as on a file system that refuses the flag
// (EINVAL) and hard links (EPERM), in every thread, while on.
void kVR_Tarvel_setRenameWithoutFlagOrLink(bool on);

// text cut at a character so that its UTF-8 form has at most maxBytes
// bytes (empty when maxBytes is below 1).
QString kVR_Tarvel_cutToBytes(const QString &text, int maxBytes);

// A new file beside the target that no one else has: ".<name>.<random>.part"
// (".<name>.<random>.<tag>.part" with a tag), created exclusively and open
// for reading and writing; the name of the target is cut so that the
// temporary's name keeps within 240 bytes (room for a tool's suffix below
// the file systems' 255). The descriptor, or -1 on failure.
int kVR_Tarvel_createTemporaryBeside(const QString &targetPath, const QString &tag,
                                     QString *temporaryPath);

// Tags of a TIFF file beyond the export's own.
struct kVR_Tarvel_TiffMoreTags
{
    // Rows of each strip; 0: the whole image in one strip.
    std::uint32_t rowsPerStrip = 0;
    // InkSet (332) "not CMYK".
    bool multiInk = false;
    // The IPTC record (33723), when not empty.
    QByteArray iptc;
};

// One exported TIFF file: uncompressed, the whole image in one strip (or
// strips of given rows). The file is written under a temporary name in the
// target's folder and renamed onto the target only by commit(); a file that
// is never committed (an error, a cancelled export) is removed again, so a
// failed export leaves no file and never replaces an existing one. Used by
// one thread.
class kVR_Tarvel_TiffExportFile
{
    Q_DECLARE_TR_FUNCTIONS(kVR_Tarvel_TiffExportFile)

public:
    kVR_Tarvel_TiffExportFile() = default;
    ~kVR_Tarvel_TiffExportFile();

    kVR_Tarvel_TiffExportFile(const kVR_Tarvel_TiffExportFile &) = delete;
    kVR_Tarvel_TiffExportFile &operator=(const kVR_Tarvel_TiffExportFile &) = delete;

    // Creates the temporary file beside targetPath (with the permissions of
    // an existing target) and opens it with libtiff. Its name is
    // ".<target's name>.<random>.part", or ".<target's name>.<random>.<tag>.part"
    // with a tag.
    bool open(const QString &targetPath, QString *error, const QString &tag = QString());

    // Sets the tags in this order: BitsPerSample, Compression (none),
    // ImageWidth, ImageLength, Photometric, PlanarConfig (contiguous),
    // ResolutionUnit (inch), RowsPerStrip (the height, or more's rows),
    // SamplesPerPixel, XResolution, YResolution, InkSet when more asks for
    // it, the ICC profile when iccProfile is not empty, and more's IPTC
    // record. Fails when libtiff refuses any of them.
    bool writeTags(const kVR_Tarvel_ExportLayout &layout, std::uint32_t width,
                   std::uint32_t height, double xResolution, double yResolution,
                   const QByteArray &iccProfile, QString *error,
                   const kVR_Tarvel_TiffMoreTags &more = kVR_Tarvel_TiffMoreTags());

    // libtiff's size of the one strip (the first strip) for the tags
    // written; 0 before.
    std::uint64_t stripSize() const;
    // A zeroed strip buffer of stripSize() bytes from libtiff's allocator,
    // owned by the file (freed by the destructor); null when it cannot be
    // allocated.
    unsigned char *allocateStrip();
    unsigned char *strip() const { return m_strip; }

    // Writes the whole strip buffer as strip 0.
    bool writeStrip(QString *error);
    // Writes the next rows of the one strip from the caller's buffer (rows
    // after each other, rowBytes() each), so that no buffer of the whole
    // image is needed. Rows are written in order from the top; a file is
    // written either this way or by writeStrip.
    bool writeRows(int rows, unsigned char *data, QString *error);
    // Bytes of one row for the tags written; 0 before.
    std::uint64_t rowBytes() const;
    // Writes strip number strip from data, bytes long (the rows of that
    // strip); a file written in strips of given rows is written this way.
    bool writeEncodedStrip(std::uint32_t strip, const unsigned char *data, std::uint64_t bytes,
                           QString *error);

    // Writes the directory, puts the data on the disk and closes the file,
    // which stays under its temporary name (temporaryPath()) for other
    // programs to finish, until commit or discard. Without toDisk the data
    // are left for the caller to put on the disk (the file another program
    // finishes is written anew, and only that one needs to be).
    bool finish(QString *error, bool toDisk = true);
    // Finishes the file and renames it onto the target.
    bool commit(QString *error);
    // Finishes the file and renames it to path when nothing has that name;
    // when something has, *nameTaken is set and the file stays, so that
    // another name can be tried.
    bool commitWithoutReplacing(const QString &path, bool *nameTaken, QString *error);
    // Closes and removes the temporary file (also done by the destructor).
    void discard();

    QString temporaryPath() const { return m_temporaryPath; }

private:
    void closeTiff();

    TIFF *m_tiff = nullptr;
    QString m_targetPath;
    QString m_temporaryPath;
    unsigned char *m_strip = nullptr;
    std::uint32_t m_nextRow = 0;
    bool m_rowBufferSet = false;
    std::uint64_t m_stripSize = 0;
    bool m_finished = false;
};

#endif
