/*
 * Writes an uncompressed TIFF through libtiff into a temporary file, created exclusively in the
 * target's folder, and then moves that file onto the target. A file object is used in order. open
 * creates the temporary file and the TIFF handle, and writeTags sets the tags and checks the strip
 * size. Pixels then go in as one whole strip (allocateStrip and writeStrip), row by row
 * (writeRows), or as strips of given rows (writeEncodedStrip). finish flushes and closes the file,
 * and commit or commitWithoutReplacing renames it. discard, which the destructor and most failure
 * paths also run, frees the buffer, closes the file and unlinks the temporary.
 */
#include "kVR_Tarvel_TiffExportFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <tiffio.h>

#include <cerrno>
#include <cmath>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
// Supplies the kernel's flag value for renameat2 when the headers do not define it.
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

// The write buffer of files written row by row.
constexpr std::uint64_t rowBufferBytes = 1u << 20;

void setError(QString *error, const QString &text)
{
    // A null error pointer means the caller does not want the message.
    if (error)
        *error = text;
}

} // namespace

QString kVR_Tarvel_cutToBytes(const QString &text, int maxBytes)
{
    if (maxBytes < 1)
        return QString();
    QString cut = text;
    // Chops characters from the end until the encoded name fits. A trailing low surrogate is
    // removed together with its high half, so no half pair is left behind.
    while (QFile::encodeName(cut).size() > maxBytes)
        cut.chop(cut.size() >= 2 && cut.at(cut.size() - 1).isLowSurrogate() ? 2 : 1);
    return cut;
}

int kVR_Tarvel_createTemporaryBeside(const QString &targetPath, const QString &tag,
                                     QString *temporaryPath)
{
    const QFileInfo target(targetPath);
    const QString folder = target.absolutePath();
    // ".", ".", up to 8 random digits, the tag with its dot, ".part".
    const int around = 1 + 1 + 8 + (tag.isEmpty() ? 0 : 1 + tag.toUtf8().size()) + 5;
    // 40 random bits written in base 36 take at most 8 digits. Example: tag "a" makes around
    // 1+1+8+2+5 = 17, so the target's name is cut to 223 bytes.
    const QString name = kVR_Tarvel_cutToBytes(target.fileName(), 240 - around);
    // Only a name clash (EEXIST) leads to another try. Any other error returns at once with errno
    // unchanged.
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QString candidate =
            folder + QStringLiteral("/.") + name + QLatin1Char('.') +
            QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36) +
            (tag.isEmpty() ? QString() : QLatin1Char('.') + tag) + QStringLiteral(".part");
        const QByteArray encoded = QFile::encodeName(candidate);
        // O_EXCL makes the call fail when the name exists, so the file is never one another
        // process made. The 0666 mode is reduced by the process umask.
        const int fd = ::open(encoded.constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            *temporaryPath = candidate;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    // When all 64 names are taken, the result is -1 and errno holds EEXIST from the last try.
    return -1;
}

float kVR_Tarvel_tiffResolution(double dpi)
{
    // Example: 300 gives 300, while 0, a negative value, NaN, infinity or 2e6 gives 72.
    return std::isfinite(dpi) && dpi > 0.0 && dpi <= 1.0e6 ? float(dpi) : 72.0f;
}

namespace {
// Read by every thread that renames. Being atomic, it can be switched while other threads rename.
std::atomic<bool> plainRenameOnly{false};
} // namespace

void kVR_Tarvel_setRenameWithoutFlagOrLink(bool on)
{
    plainRenameOnly.store(on);
}

bool kVR_Tarvel_renameNoReplace(const QString &from, const QString &to)
{
    const QByteArray a = QFile::encodeName(from);
    const QByteArray b = QFile::encodeName(to);
    // With the switch on, the code goes through the same branches as on a file system that refuses
    // first the flag and then hard links.
    const bool shim = plainRenameOnly.load();
    if (shim)
        errno = EINVAL;
    else if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // Any error other than a refused flag (EINVAL) or a missing call (ENOSYS) is final; an
    // existing target, for example, returns false with EEXIST.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a hard link never replaces either.
    if (shim)
        errno = EPERM;
    // link fails with EEXIST when to exists. That code is not among those accepted below, so it
    // returns false and keeps the no-replace rule.
    if (shim || ::link(a.constData(), b.constData()) != 0) {
        // Nor hard links (FAT and exFAT through FUSE, some network shares):
        // a plain rename once the name is seen free. Not atomic: a file
        // made at to between the look and the rename would be replaced.
        if (errno != EPERM && errno != EOPNOTSUPP && errno != ENOSYS && errno != EMLINK)
            return false;
        struct stat st;
        // lstat, so a symbolic link at to, even a dangling one, counts as taken.
        if (::lstat(b.constData(), &st) == 0) {
            errno = EEXIST;
            return false;
        }
        // Errors other than "does not exist", such as a refused permission, return false rather
        // than rename blindly.
        if (errno != ENOENT)
            return false;
        return ::rename(a.constData(), b.constData()) == 0;
    }
    // After the link, both names refer to the file, and removing from completes the move. If that
    // removal fails, the new name is removed again so the file stays only under from, and errno
    // reports the first failure.
    if (::unlink(a.constData()) != 0) {
        const int code = errno;
        ::unlink(b.constData());
        errno = code;
        return false;
    }
    return true;
}

kVR_Tarvel_TiffExportFile::~kVR_Tarvel_TiffExportFile()
{
    // A file that was never committed is removed.
    discard();
}

bool kVR_Tarvel_TiffExportFile::open(const QString &targetPath, QString *error,
                                     const QString &tag)
{
    // Any earlier file of this object is dropped first, so one object can be opened again.
    discard();
    if (targetPath.isEmpty()) {
        setError(error, tr("No file name was given."));
        return false;
    }
    QString temporary;
    const int fd = kVR_Tarvel_createTemporaryBeside(targetPath, tag, &temporary);
    if (fd < 0) {
        setError(error, tr("The file %1 cannot be created: %2")
                            .arg(targetPath, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    // An existing file keeps its permissions when it is replaced.
    struct stat existing;
    // Only a regular file's mode is copied; 07777 keeps the permission, set-id and sticky bits. If
    // fchmod fails, the file keeps its creation mode.
    if (::stat(QFile::encodeName(targetPath).constData(), &existing) == 0 &&
        S_ISREG(existing.st_mode))
        (void)::fchmod(fd, existing.st_mode & 07777);

    const QByteArray encoded = QFile::encodeName(temporary);
    // If libtiff does not take the descriptor, the descriptor and the new file are closed and
    // removed right here, since no member holds them yet.
    m_tiff = TIFFFdOpen(fd, encoded.constData(), "w");
    if (!m_tiff) {
        ::close(fd);
        ::unlink(encoded.constData());
        setError(error, tr("The file %1 cannot be created.").arg(targetPath));
        return false;
    }
    m_targetPath = targetPath;
    m_temporaryPath = temporary;
    return true;
}

bool kVR_Tarvel_TiffExportFile::writeTags(const kVR_Tarvel_ExportLayout &layout,
                                          std::uint32_t width, std::uint32_t height,
                                          double xResolution, double yResolution,
                                          const QByteArray &iccProfile, QString *error,
                                          const kVR_Tarvel_TiffMoreTags &more)
{
    // open must have succeeded, both sizes must be nonzero, and samples must be 8 or 16 bits wide.
    if (!m_tiff || width == 0 || height == 0 || layout.samplesPerPixel <= 0 ||
        (layout.bitsPerSample != 8 && layout.bitsPerSample != 16)) {
        setError(error, tr("The image cannot be written in this layout."));
        return false;
    }
    bool ok = TIFFSetField(m_tiff, TIFFTAG_BITSPERSAMPLE, uint16_t(layout.bitsPerSample)) &&
              TIFFSetField(m_tiff, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_NONE)) &&
              TIFFSetField(m_tiff, TIFFTAG_IMAGEWIDTH, width) &&
              TIFFSetField(m_tiff, TIFFTAG_IMAGELENGTH, height) &&
              TIFFSetField(m_tiff, TIFFTAG_PHOTOMETRIC, uint16_t(layout.photometric)) &&
              TIFFSetField(m_tiff, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG)) &&
              TIFFSetField(m_tiff, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH)) &&
              TIFFSetField(m_tiff, TIFFTAG_ROWSPERSTRIP,
                           more.rowsPerStrip > 0 ? more.rowsPerStrip : height) &&
              TIFFSetField(m_tiff, TIFFTAG_SAMPLESPERPIXEL, uint16_t(layout.samplesPerPixel)) &&
              TIFFSetField(m_tiff, TIFFTAG_XRESOLUTION, kVR_Tarvel_tiffResolution(xResolution)) &&
              TIFFSetField(m_tiff, TIFFTAG_YRESOLUTION, kVR_Tarvel_tiffResolution(yResolution));
    if (ok && more.multiInk)
        ok = TIFFSetField(m_tiff, TIFFTAG_INKSET, uint16_t(INKSET_MULTIINK));
    if (ok && !iccProfile.isEmpty())
        ok = TIFFSetField(m_tiff, TIFFTAG_ICCPROFILE, uint32_t(iccProfile.size()),
                          iccProfile.constData());
    if (ok && !more.iptc.isEmpty())
        // The count in bytes: libtiff types the tag as bytes.
        ok = TIFFSetField(m_tiff, TIFFTAG_RICHTIFFIPTC, uint32_t(more.iptc.size()),
                          more.iptc.constData());
    if (!ok) {
        setError(error, tr("The TIFF tags cannot be written."));
        return false;
    }
    // Example: width 100, 50 rows in one strip, 3 samples of 16 bits give 100 x 50 x 3 x 2 = 30000
    // bytes. Any other size from libtiff, or one too large for tmsize_t, fails, so buffers and
    // writes always match the tags.
    const uint64_t size = TIFFStripSize64(m_tiff);
    // The strip must hold exactly the rows the tags describe.
    const uint32_t stripRows =
        more.rowsPerStrip > 0 ? std::min(more.rowsPerStrip, height) : height;
    const uint64_t expected = uint64_t(width) * uint64_t(stripRows) *
                              uint64_t(layout.samplesPerPixel) *
                              uint64_t(layout.bitsPerSample / 8);
    if (size == 0 || size != expected ||
        size > uint64_t(std::numeric_limits<tmsize_t>::max())) {
        setError(error, tr("The image is too large for one TIFF strip."));
        return false;
    }
    // A nonzero m_stripSize marks the tags as written; allocateStrip and rowBytes depend on it.
    m_stripSize = size;
    return true;
}

std::uint64_t kVR_Tarvel_TiffExportFile::stripSize() const
{
    return m_stripSize;
}

unsigned char *kVR_Tarvel_TiffExportFile::allocateStrip()
{
    // A second call returns the same buffer, and before the tags are written it returns null.
    if (m_strip || m_stripSize == 0)
        return m_strip;
    m_strip = static_cast<unsigned char *>(_TIFFmalloc(tmsize_t(m_stripSize)));
    if (m_strip)
        std::memset(m_strip, 0, size_t(m_stripSize));
    return m_strip;
}

bool kVR_Tarvel_TiffExportFile::writeStrip(QString *error)
{
    if (!m_tiff || !m_strip ||
        TIFFWriteEncodedStrip(m_tiff, 0, m_strip, tmsize_t(m_stripSize)) != tmsize_t(m_stripSize)) {
        setError(error, tr("The pixels cannot be written."));
        return false;
    }
    return true;
}

std::uint64_t kVR_Tarvel_TiffExportFile::rowBytes() const
{
    // 0 until writeTags has succeeded, and writeRows treats 0 as a failure.
    return m_tiff && m_stripSize > 0 ? std::uint64_t(TIFFScanlineSize64(m_tiff)) : 0;
}

bool kVR_Tarvel_TiffExportFile::writeRows(int rows, unsigned char *data, QString *error)
{
    const std::uint64_t bytes = rowBytes();
    if (!m_tiff || !data || rows < 0 || bytes == 0) {
        setError(error, tr("The pixels cannot be written."));
        return false;
    }
    // libtiff would otherwise set up a write buffer of the whole strip.
    if (m_nextRow == 0 && !m_rowBufferSet) {
        const tmsize_t size = tmsize_t(std::max<std::uint64_t>(bytes, rowBufferBytes));
        if (TIFFWriteBufferSetup(m_tiff, nullptr, size) != 1) {
            setError(error, tr("There is not enough memory to export the image."));
            return false;
        }
        m_rowBufferSet = true;
    }
    // m_nextRow carries over between calls, so each call continues where the last one stopped.
    // With 0 rows the call writes nothing and succeeds.
    for (int r = 0; r < rows; ++r, ++m_nextRow)
        if (TIFFWriteScanline(m_tiff, data + std::size_t(r) * std::size_t(bytes), m_nextRow, 0) !=
            1) {
            setError(error, tr("The pixels cannot be written."));
            return false;
        }
    return true;
}

bool kVR_Tarvel_TiffExportFile::writeEncodedStrip(std::uint32_t strip, const unsigned char *data,
                                                  std::uint64_t bytes, QString *error)
{
    // bytes may be fewer than stripSize(), for a strip with fewer rows, but never more.
    if (!m_tiff || !data || bytes == 0 || bytes > m_stripSize ||
        TIFFWriteEncodedStrip(m_tiff, strip, const_cast<unsigned char *>(data), tmsize_t(bytes)) !=
            tmsize_t(bytes)) {
        setError(error, tr("The pixels cannot be written."));
        return false;
    }
    return true;
}

bool kVR_Tarvel_TiffExportFile::finish(QString *error, bool toDisk)
{
    // A second call after a success does nothing, so commit works after an explicit finish.
    if (m_finished)
        return true;
    if (!m_tiff) {
        setError(error, tr("The file was not written."));
        return false;
    }
    // TIFFFlush writes the directory and reports a failed write (a full
    // disk); TIFFClose alone would hide it.
    bool flushed = TIFFFlush(m_tiff) == 1;
    // The data reach the disk before the name does.
    flushed = flushed && (!toDisk || ::fsync(TIFFFileno(m_tiff)) == 0);
    if (m_strip) {
        _TIFFfree(m_strip);
        m_strip = nullptr;
    }
    // The handle is closed on failure too, so discard below only needs to unlink the file.
    closeTiff();
    if (!flushed) {
        // The target is copied because discard clears it.
        const QString target = m_targetPath;
        discard();
        setError(error, tr("The file %1 cannot be written.").arg(target));
        return false;
    }
    // Lets commit call finish again without touching the closed handle.
    m_finished = true;
    return true;
}

bool kVR_Tarvel_TiffExportFile::commitWithoutReplacing(const QString &path, bool *nameTaken,
                                                       QString *error)
{
    if (nameTaken)
        *nameTaken = false;
    if (!finish(error))
        return false;
    // On success both names are cleared, so a later discard or the destructor cannot unlink the
    // file that now has the target's name.
    if (kVR_Tarvel_renameNoReplace(m_temporaryPath, path)) {
        m_temporaryPath.clear();
        m_targetPath.clear();
        m_finished = false;
        return true;
    }
    const int code = errno;
    setError(error, tr("The file %1 cannot be written: %2")
                        .arg(path, QString::fromLocal8Bit(std::strerror(code))));
    // With EEXIST the finished temporary file stays so that another path can be tried; any other
    // error removes it.
    if (code == EEXIST) {
        if (nameTaken)
            *nameTaken = true;
    } else {
        discard();
    }
    return false;
}

bool kVR_Tarvel_TiffExportFile::commit(QString *error)
{
    if (!finish(error))
        return false;
    const QByteArray from = QFile::encodeName(m_temporaryPath);
    const QByteArray to = QFile::encodeName(m_targetPath);
    // A plain rename, which replaces an existing target. The temporary file lies in the target's
    // folder, so the rename does not cross file systems.
    if (::rename(from.constData(), to.constData()) != 0) {
        const int code = errno;
        discard();
        setError(error, tr("The file %1 cannot be written: %2")
                            .arg(m_targetPath, QString::fromLocal8Bit(std::strerror(code))));
        return false;
    }
    m_temporaryPath.clear();
    m_targetPath.clear();
    m_finished = false;
    return true;
}

void kVR_Tarvel_TiffExportFile::closeTiff()
{
    if (m_tiff) {
        // TIFFClose also closes the descriptor that was handed to TIFFFdOpen.
        TIFFClose(m_tiff);
        m_tiff = nullptr;
    }
}

void kVR_Tarvel_TiffExportFile::discard()
{
    if (m_strip) {
        _TIFFfree(m_strip);
        m_strip = nullptr;
    }
    m_stripSize = 0;
    m_finished = false;
    closeTiff();
    // The file is unlinked only while its name is still held, which a successful commit has
    // cleared.
    if (!m_temporaryPath.isEmpty()) {
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
        m_temporaryPath.clear();
    }
    m_targetPath.clear();
}
