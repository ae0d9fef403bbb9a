#ifndef CBINARYFILEPDF_H
#define CBINARYFILEPDF_H

#include "CBinaryFile.h"
#include "RawImage.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

// Turns the first page of a PDF document into separations: one 8-bit channel
// per printing ink, cyan, magenta, yellow and black first, then the spot
// inks in the order Ghostscript lists them. Ghostscript ("gs" from PATH) is
// run with its "tiffsep" device into a private temporary folder, without a
// shell, in its safe mode, with a time limit and the load's cancel hook;
// the separation files are then read with libtiff and interleaved with their
// ink amounts inverted (0 no ink, 255 full ink). The folder is removed when
// the read ends, whatever the outcome.
class CBinaryFilePDF : public CBinaryFile
{
public:
    // The reader's per-file tables hold this many separations.
    static constexpr int maxSeparations = 64;

    CBinaryFilePDF();
    ~CBinaryFilePDF() override;

    bool openRead(const char *path) override;

    // Renders page 1 of the document and fills width, height, channels and
    // the pixel store, or with a target the target (then allocated as width
    // x height x channels 8-bit samples) and not the store. The page's size
    // is asked of Ghostscript first: a page whose pixels at the rendering
    // resolution would exceed the pixel budget fails before it is rendered.
    bool readSeparations(const char *pdfPath, RawImage *target = nullptr);
    // The second half of readSeparations: reads the separation files (at
    // most 64, all of one size, 8 bits of one sample each, within the pixel
    // budget) line by line and interleaves them with their ink amounts
    // inverted. A line that cannot be read fails the read.
    bool readSeparationFiles(const QStringList &files, RawImage *target = nullptr);
    // Copies the pixel store into width x height pixels of channels 8-bit
    // samples; asks the cancel callback before every row.
    bool copySamples(int width, int height, int channels, std::uint8_t *destination) const;

    int width() const { return m_width; }
    int height() const { return m_height; }
    int channels() const { return m_channels; }
    double horizontalResolution() const { return m_horizontalResolution; }
    double verticalResolution() const { return m_verticalResolution; }
    // The inks of the channels, in channel order.
    const QStringList &separationNames() const { return m_names; }
    // Why the last read failed (empty when it did not).
    const QString &failure() const { return m_failure; }

    // The separation names in Ghostscript's output: "%%SeparationName: "
    // lines (the rest of the line) and "%%SeparationColor: "..."" lines.
    static std::vector<QByteArray> parseSeparationNames(const QByteArray &output);
    // The name of a separation file of page 1 as Ghostscript writes it:
    // "p001(" + the ink name with its file-name escapes + ").tif".
    static QString separationFileName(const QByteArray &inkName);
    // The size in points of page 1 (user units applied) from the output of
    // Ghostscript's document information ("Page 1 ... MediaBox: [x0 y0 x1
    // y1]"); false when the output holds none.
    static bool pageSizeFromInfo(const QByteArray &output, double &width, double &height);

    // Milliseconds Ghostscript may take.
    int timeLimitMs = 120000;
    bool verbose = false;

private:
    void reset();
    bool fail(const QString &why);
    bool render(const QString &pdf, const QString &folder, QByteArray &output);
    // Runs gs with the arguments in folder, its output collected into output,
    // under the time limit and the cancel hook.
    bool runGhostscript(const QStringList &arguments, const QString &folder, QByteArray &output);
    // Fails when page 1 of the document, rendered at the reader's resolution
    // into the four process inks, would exceed the pixel budget.
    bool checkPageSize(const QString &pdf, const QString &folder);

    int m_width = 0;
    int m_height = 0;
    int m_channels = 0;
    double m_horizontalResolution = 100.0;
    double m_verticalResolution = 100.0;
    std::vector<std::uint8_t> m_store; // height x width x channels
    QStringList m_names;
    QString m_failure;
};

#endif
