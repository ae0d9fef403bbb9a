/*
 * Reads the first page of a PDF as ink separations by running Ghostscript twice in a private
 * temporary folder. readSeparations first checks the document's header. checkPageSize then runs a
 * -dPDFINFO pass, and pageSizeFromInfo turns its output into a page size that is checked against
 * the pixel budget before anything is rendered. render then runs the tiffsep device; the ink names
 * in its output are turned by separationFileName into file names. readSeparationFiles opens those
 * files with libtiff and interleaves their inverted bytes into the store or a RawImage target.
 * Every read starts with reset, and fail records the reason and returns false, so callers can
 * write return fail(...).
 */
#include "CBinaryFilePDF.h"

#include "PixelBudget.h"
#include "ShortPathName.h"
#include "app/core/kVR_Tarvel_Application.h"
#include "engine/kVR_ColorRegularFile.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

namespace {

// Ghostscript's output is only scanned for separation names; more than this
// is dropped.
constexpr int maxOutputBytes = 1 << 20;
// The PDF header may follow some bytes of other data.
constexpr int headerWindow = 1024;

// The order here fixes channels 0 to 3 of every read; isProcessInk uses the same list to keep
// these names out of the spot inks.
const char *const processInks[] = {"Cyan", "Magenta", "Yellow", "Black"};

// Deleter for TiffHandle, so every separation opened in readSeparationFiles is closed on each
// early return as well as at the end.
struct TiffCloser
{
    void operator()(TIFF *tif) const
    {
        if (tif)
            TIFFClose(tif);
    }
};
using TiffHandle = std::unique_ptr<TIFF, TiffCloser>;

// Exact, case-sensitive byte comparison: "cyan" is not a process ink here and would be kept as a
// spot ink.
bool isProcessInk(const QByteArray &name)
{
    for (const char *ink : processInks)
        if (name == ink)
            return true;
    return false;
}

} // namespace

CBinaryFilePDF::CBinaryFilePDF()
{
    reset();
}

CBinaryFilePDF::~CBinaryFilePDF()
{
    m_store.clear();
    close();
}

// Puts the resolutions back to 100 per inch, so checkPageSize and render work at that value after
// each reset.
void CBinaryFilePDF::reset()
{
    m_width = 0;
    m_height = 0;
    m_channels = 0;
    m_horizontalResolution = 100.0;
    m_verticalResolution = 100.0;
    m_store.clear();
    m_names.clear();
    m_failure.clear();
}

bool CBinaryFilePDF::fail(const QString &why)
{
    m_failure = why;
    if (verbose)
        std::fprintf(stderr, "CBinaryFilePDF - %s\n", qPrintable(why));
    return false;
}

bool CBinaryFilePDF::openRead(const char *path)
{
    // Clears the previous read's sizes, names and failure before the base class opens the file.
    reset();
    if (verbose)
        std::fprintf(stderr, "CBinaryFilePDF - File '%s'\n", path ? path : "");
    return CBinaryFile::openRead(path);
}

// Example: "%%SeparationName: Gold" gives "Gold", and '%%SeparationColor: "Gold" 100% ink = ...'
// gives "Gold" as well, so names can repeat; readSeparations drops the repeats.
std::vector<QByteArray> CBinaryFilePDF::parseSeparationNames(const QByteArray &output)
{
    static const QByteArray nameMarker("%%SeparationName: ");
    static const QByteArray colorMarker("%%SeparationColor: \"");
    static const QByteArray colorTail("\" 100% ink = ");
    std::vector<QByteArray> names;
    for (QByteArray line : output.split('\n')) {
        // Output with CR LF line ends would otherwise leave a trailing CR in the name, and its
        // file name would never match.
        if (line.endsWith('\r'))
            line.chop(1);
        int at = line.indexOf(nameMarker);
        if (at >= 0) {
            names.push_back(line.mid(at + nameMarker.size()));
            continue;
        }
        at = line.indexOf(colorMarker);
        if (at >= 0) {
            // The name is quoted as it is, quotes inside included.
            const QByteArray rest = line.mid(at + colorMarker.size());
            // The last occurrence of the tail is taken, so a quote inside the name stays part of
            // it; without the tail the last quote ends the name, and a line with neither adds
            // nothing.
            int end = rest.lastIndexOf(colorTail);
            if (end < 0)
                end = rest.lastIndexOf('"');
            if (end >= 0)
                names.push_back(rest.left(end));
        }
    }
    return names;
}

// Example: ink "Spot/1" gives "p001(Spot%2F1).tif", and "50%" gives "p001(50%25).tif". The "p001"
// matches the p%03d output pattern of page 1 in render.
QString CBinaryFilePDF::separationFileName(const QByteArray &inkName)
{
    // Ghostscript writes bytes it cannot put in a file name on this system
    // ("/", "\", ":", NUL), "%" and every byte above 126 as "%" and two
    // upper-case hexadecimal digits.
    static const char hex[] = "0123456789ABCDEF";
    QString name = QStringLiteral("p001(");
    for (char ch : inkName) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c >= 127 || c == 0 || c == '/' || c == '\\' || c == ':' || c == '%') {
            name += QLatin1Char('%');
            name += QLatin1Char(hex[c >> 4]);
            name += QLatin1Char(hex[c & 15]);
        } else {
            name += QLatin1Char(char(c));
        }
    }
    return name + QStringLiteral(").tif");
}

bool CBinaryFilePDF::render(const QString &pdf, const QString &folder, QByteArray &output)
{
    QString outputPattern = folder;
    // Ghostscript reads "%" in OutputFile as a format directive, so a "%" in the folder is doubled
    // and only %03d is replaced by the page number.
    outputPattern.replace(QLatin1Char('%'), QStringLiteral("%%"));
    outputPattern += QStringLiteral("/p%03d.tif");
    // FirstPage and LastPage limit the work to page 1, and "-f" makes the next argument the input
    // file. PrintSpotCMYK is passed so the output names the spot inks for parseSeparationNames.
    const QStringList arguments = {
        QStringLiteral("-dSAFER"),
        QStringLiteral("-dBATCH"),
        QStringLiteral("-dNOPAUSE"),
        QStringLiteral("-dNOPROMPT"),
        QStringLiteral("-sDEVICE=tiffsep"),
        QStringLiteral("-dPrintSpotCMYK=true"),
        QStringLiteral("-r%1x%2").arg(m_horizontalResolution).arg(m_verticalResolution),
        QStringLiteral("-dFirstPage=1"),
        QStringLiteral("-dLastPage=1"),
        QStringLiteral("-sOutputFile=") + outputPattern,
        QStringLiteral("-f"),
        pdf,
    };
    return runGhostscript(arguments, folder, output);
}

bool CBinaryFilePDF::runGhostscript(const QStringList &arguments, const QString &folder,
                                    QByteArray &output)
{
    // The command line is logged through qDebug whether or not verbose is set.
    qDebug("gs %s", qPrintable(arguments.join(QLatin1Char(' '))));

    QProcess gs;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("GS_OPTIONS")); // could lift the safe mode
    gs.setProcessEnvironment(environment);
    gs.setWorkingDirectory(folder);
    // Merged channels put Ghostscript's messages from both streams into output, where the ink
    // names and page info are searched.
    gs.setProcessChannelMode(QProcess::MergedChannels);
    // Started directly from PATH with an argument list, so no shell parses the arguments.
    gs.start(QStringLiteral("gs"), arguments, QIODevice::ReadOnly);
    if (!gs.waitForStarted(30000))
        return fail(QStringLiteral("Ghostscript (gs) does not start"));

    QElapsedTimer clock;
    clock.start();
    // Keeps at most maxOutputBytes; later bytes are still read and dropped, so the pipe keeps
    // draining and Ghostscript does not block on it.
    auto collect = [&] {
        const QByteArray more = gs.readAll();
        if (output.size() < maxOutputBytes)
            output.append(more.left(maxOutputBytes - output.size()));
    };
    auto stop = [&] {
        gs.kill();
        gs.waitForFinished(5000);
    };
    // Polling every 50 ms checks the cancel hook and the time limit about twenty times a second.
    // waitForFinished also returns false once the process is no longer running, so the state check
    // prevents an endless loop.
    while (!gs.waitForFinished(50)) {
        collect();
        if (gs.state() == QProcess::NotRunning)
            break;
        if (cancelled()) {
            stop();
            return fail(QStringLiteral("cancelled"));
        }
        if (clock.elapsed() > timeLimitMs) {
            stop();
            return fail(QStringLiteral("Ghostscript took longer than its time limit"));
        }
    }
    // Picks up what was written between the last poll and the exit.
    collect();
    // A crash or any nonzero exit code fails, even if some separation files were written.
    if (gs.exitStatus() != QProcess::NormalExit || gs.exitCode() != 0)
        return fail(QStringLiteral("Ghostscript failed (exit code %1)").arg(gs.exitCode()));
    return true;
}

// Example: "Page 1 ... MediaBox: [0 0 612 792]" gives 612 x 792 points; with "UserUnit: 2" it
// gives 1224 x 1584. fabs keeps a box given with its corners reversed positive. A UserUnit that is
// missing counts as 1, while one that is zero, negative or not a number gives false.
bool CBinaryFilePDF::pageSizeFromInfo(const QByteArray &output, double &width, double &height)
{
    static const QRegularExpression page(
        QStringLiteral("Page 1 (?:.*UserUnit: ([-+0-9.eE]+))?.*MediaBox: \\[\\s*([-+0-9.eE]+)\\s+"
                       "([-+0-9.eE]+)\\s+([-+0-9.eE]+)\\s+([-+0-9.eE]+)\\s*\\]"));
    const QRegularExpressionMatch m = page.match(QString::fromLatin1(output));
    if (!m.hasMatch())
        return false;
    bool ok = true;
    double unit = 1.0;
    if (!m.captured(1).isEmpty())
        unit = m.captured(1).toDouble(&ok);
    double box[4];
    for (int i = 0; i < 4 && ok; ++i)
        box[i] = m.captured(i + 2).toDouble(&ok);
    if (!ok || !std::isfinite(unit) || !(unit > 0.0))
        return false;
    width = std::fabs(box[2] - box[0]) * unit;
    height = std::fabs(box[3] - box[1]) * unit;
    return std::isfinite(width) && std::isfinite(height);
}

bool CBinaryFilePDF::checkPageSize(const QString &pdf, const QString &folder)
{
    // Only the document's path is allowed through --permit-file-read, which lets the safe-mode
    // info pass read it.
    const QStringList arguments = {
        QStringLiteral("-dNODISPLAY"),
        QStringLiteral("-dSAFER"),
        QStringLiteral("-dBATCH"),
        QStringLiteral("-dNOPAUSE"),
        QStringLiteral("-dNOPROMPT"),
        QStringLiteral("-q"),
        QStringLiteral("-dPDFINFO"),
        QStringLiteral("-dFirstPage=1"),
        QStringLiteral("-dLastPage=1"),
        QStringLiteral("--permit-file-read=") + pdf,
        QStringLiteral("-f"),
        pdf,
    };
    QByteArray output;
    if (!runGhostscript(arguments, folder, output))
        return false;
    double width = 0.0, height = 0.0;
    // Without a page size the rendered separations are still checked before
    // they are read.
    if (!pageSizeFromInfo(output, width, height))
        return true;
    // Points are 1/72 inch. Example: 612 x 792 pt at 100 per inch gives ceil(850) = 850 columns
    // and 1100 rows.
    const double columns = std::ceil(width / 72.0 * m_horizontalResolution);
    const double rows = std::ceil(height / 72.0 * m_verticalResolution);
    QString why;
    // The negated comparisons also reject NaN and infinity before the conversion to 64 bits; the
    // budget assumes the four process inks at one byte each.
    if (!(columns < 4.0e9) || !(rows < 4.0e9) ||
        !PixelBudget::fits(std::uint64_t(columns), std::uint64_t(rows), 4, 1, &why))
        return fail(QStringLiteral("the page of %1 x %2 pt is too large: %3")
                        .arg(width)
                        .arg(height)
                        .arg(why.isEmpty() ? QStringLiteral("beyond every limit") : why));
    return true;
}

bool CBinaryFilePDF::readSeparations(const char *pdfPath, RawImage *target)
{
    reset();
    // A relative path is made absolute, so the document is still found after Ghostscript's working
    // directory is set to the temporary folder.
    const QString path = QFileInfo(QFile::decodeName(pdfPath ? pdfPath : "")).absoluteFilePath();
    {
        QFile pdf;
        if (!kVR_Color_openRegularFile(pdf, path))
            return fail(QStringLiteral("the document does not open"));
        // The "%PDF-" marker may appear anywhere in the first headerWindow bytes; the scope closes
        // the file before Ghostscript runs.
        if (!pdf.read(headerWindow).contains("%PDF-"))
            return fail(QStringLiteral("not a PDF document"));
    }

    // The XXXXXX part becomes a unique name, and the folder is removed when this object goes out
    // of scope, on every return.
    QTemporaryDir folder(kVR_Tarvel_Application::tempPath() + QStringLiteral("/tarvelPDF-XXXXXX"));
    if (!folder.isValid())
        return fail(QStringLiteral("no temporary folder"));
    // Ghostscript reads the document through a link of a plain name in the
    // private folder, so that nothing of the document's own name (quotes,
    // "%" device prefixes, a leading "-" or "@") reaches its arguments.
    const QString document = folder.path() + QStringLiteral("/document.pdf");
    // If the link cannot be made, the real path is passed instead.
    const QString input = QFile::link(path, document) ? document : path;
    if (!checkPageSize(input, folder.path()))
        return false;
    QByteArray output;
    if (!render(input, folder.path(), output))
        return false;

    // The process inks, then every listed spot ink once.
    std::vector<QByteArray> inks;
    for (const char *ink : processInks)
        inks.emplace_back(ink);
    // Empty names, process inks and names already listed are skipped, so each ink gets at most one
    // channel.
    for (const QByteArray &name : parseSeparationNames(output)) {
        if (name.isEmpty() || isProcessInk(name) ||
            std::find(inks.begin(), inks.end(), name) != inks.end())
            continue;
        inks.push_back(name);
    }
    QStringList files;
    // An ink gets a channel only if its file is a regular file and not a link. Files and m_names
    // grow together, so separationNames lines up with the channels; inks without a file are left
    // out without failing.
    for (const QByteArray &ink : inks) {
        const QFileInfo file(folder.path() + QLatin1Char('/') + separationFileName(ink));
        if (!file.isFile() || file.isSymLink())
            continue;
        files << file.filePath();
        m_names << QString::fromUtf8(ink);
    }
    if (files.isEmpty())
        return fail(QStringLiteral("Ghostscript wrote no separations"));
    return readSeparationFiles(files, target);
}

bool CBinaryFilePDF::readSeparationFiles(const QStringList &files, RawImage *target)
{
    // Sizes stay zero until the very end, so a failed read leaves width, height and channels at 0.
    m_width = m_height = m_channels = 0;
    m_store.clear();
    if (files.isEmpty())
        return fail(QStringLiteral("no separations"));
    if (files.size() > maxSeparations)
        return fail(QStringLiteral("more than %1 separations").arg(maxSeparations));
    std::vector<TiffHandle> tiffs;
    std::uint32_t width = 0, height = 0;
    for (const QString &f : files) {
        TiffHandle tif(TIFFOpen(nativeFileName(f).constData(), "r"));
        if (!tif)
            return fail(QStringLiteral("a separation file does not open"));
        std::uint32_t w = 0, h = 0;
        std::uint16_t bits = 0, samples = 0;
        if (!TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w) ||
            !TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h) ||
            !TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits) ||
            !TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &samples))
            return fail(QStringLiteral("a separation file has no size"));
        // The first file sets the size that every other file must match.
        if (tiffs.empty()) {
            width = w;
            height = h;
        }
        // Sizes beyond int are refused because m_width and m_height are int.
        if (w != width || h != height || w == 0 || h == 0 ||
            w > std::uint32_t(std::numeric_limits<int>::max()) ||
            h > std::uint32_t(std::numeric_limits<int>::max()))
            return fail(QStringLiteral("the separations differ in size"));
        // A scanline size equal to the width guarantees that TIFFReadScanline fills exactly one
        // width-sized line buffer.
        if (bits != 8 || samples != 1 || TIFFIsTiled(tif.get()) ||
            TIFFScanlineSize64(tif.get()) != tmsize_t(w))
            return fail(QStringLiteral("a separation is not 8 bits of one sample"));
        tiffs.push_back(std::move(tif));
    }

    const std::size_t channels = tiffs.size();
    std::uint64_t bytes = 0;
    // width x height cannot overflow in 64 bits; only the product with the channel count is
    // checked. Example: 850 x 1100 x 5 inks gives 4,675,000 bytes, which must also fit in size_t.
    if (__builtin_mul_overflow(std::uint64_t(width) * height, std::uint64_t(channels), &bytes) ||
        bytes > std::uint64_t(std::numeric_limits<std::size_t>::max()))
        return fail(QStringLiteral("the separations are too large"));
    QString why;
    if (!PixelBudget::fits(width, height, channels, 1, &why))
        return fail(QStringLiteral("the separations are too large: ") + why);
    std::vector<std::vector<std::uint8_t>> lines;
    std::uint8_t *out = nullptr;
    try {
        if (target) {
            // A failed allocate is turned into bad_alloc, so both destinations share one cleanup
            // path.
            if (!target->allocate(width, height, std::uint16_t(channels), 8, nullptr, nullptr, 0.0f,
                                  0.0f))
                throw std::bad_alloc();
            out = target->row8(0);
        } else {
            m_store.assign(std::size_t(bytes), 0);
            out = m_store.data();
        }
        lines.assign(channels, std::vector<std::uint8_t>(width));
    } catch (const std::bad_alloc &) {
        m_store.clear();
        if (target)
            target->clear();
        return fail(QStringLiteral("no memory for the separations"));
    }

    for (std::uint32_t y = 0; y < height; ++y) {
        // Cancellation and progress apply only when reading into a target; a read into the store
        // runs to the end.
        if (target && cancelled()) {
            target->clear();
            return fail(QStringLiteral("cancelled"));
        }
        for (std::size_t k = 0; k < channels; ++k)
            if (TIFFReadScanline(tiffs[k].get(), lines[k].data(), y, 0) < 0) {
                m_store.clear();
                if (target)
                    target->clear();
                return fail(QStringLiteral("a separation line cannot be read"));
            }
        // Pixel x receives one byte from each channel in turn, inverted: a file byte of 255
        // becomes 0 (no ink), and 0 becomes 255.
        for (std::uint32_t x = 0; x < width; ++x)
            for (std::size_t k = 0; k < channels; ++k)
                *out++ = std::uint8_t(255 - lines[k][x]);
        // Progress goes from 0.1 toward 1.0. Example: with a height of 1100, the last row reports
        // 0.1 + 0.9 x 1100 / 1100 = 1.0.
        if (target)
            progress(0.1 + 0.9 * (y + 1) / height);
    }
    m_width = int(width);
    m_height = int(height);
    m_channels = int(channels);
    return true;
}

bool CBinaryFilePDF::copySamples(int width, int height, int channels,
                                 std::uint8_t *destination) const
{
    // The store is empty after a read into a target, so the size check makes the copy fail then,
    // as it does for any width, height or channel count that differs.
    if (!destination || width != m_width || height != m_height || channels != m_channels ||
        m_store.size() != std::size_t(width) * std::size_t(height) * std::size_t(channels))
        return false;
    const std::size_t row = std::size_t(width) * std::size_t(channels);
    for (int y = 0; y < height; ++y) {
        if (cancelled())
            return false;
        std::memcpy(destination + std::size_t(y) * row, m_store.data() + std::size_t(y) * row, row);
        progress(0.1 + 0.9 * (y + 1) / height);
    }
    return true;
}
