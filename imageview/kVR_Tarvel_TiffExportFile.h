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

// One exported TIFF file: uncompressed, the whole image in one strip. The
// file is written under a temporary name in the target's folder and renamed
// onto the target only by commit(); a file that is never committed (an
// error, a cancelled export) is removed again, so a failed export leaves no
// file and never replaces an existing one. Used by one thread.
class kVR_Tarvel_TiffExportFile
{
    Q_DECLARE_TR_FUNCTIONS(kVR_Tarvel_TiffExportFile)

public:
    kVR_Tarvel_TiffExportFile() = default;
    ~kVR_Tarvel_TiffExportFile();

    kVR_Tarvel_TiffExportFile(const kVR_Tarvel_TiffExportFile &) = delete;
    kVR_Tarvel_TiffExportFile &operator=(const kVR_Tarvel_TiffExportFile &) = delete;

    // Creates the temporary file beside targetPath (with the permissions of
    // an existing target) and opens it with libtiff.
    bool open(const QString &targetPath, QString *error);

    // Sets the tags in this order: BitsPerSample, Compression (none),
    // ImageWidth, ImageLength, Photometric, PlanarConfig (contiguous),
    // ResolutionUnit (inch), RowsPerStrip (the height), SamplesPerPixel,
    // XResolution, YResolution, and the ICC profile when iccProfile is not
    // empty.
    bool writeTags(const kVR_Tarvel_ExportLayout &layout, std::uint32_t width,
                   std::uint32_t height, double xResolution, double yResolution,
                   const QByteArray &iccProfile, QString *error);

    // libtiff's size of the one strip for the tags written; 0 before.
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

    // Closes the file and renames it onto the target.
    bool commit(QString *error);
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
};

#endif
