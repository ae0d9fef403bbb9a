#include "kVR_Tarvel_HotfolderFiles.h"

#include "imageview/kVR_Tarvel_TiffExportFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kVR_Tarvel_HotfolderFiles {

namespace {

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Tags that describe the source's pixels or colour space rather than the
// picture, in any group (EXIF, XMP, Photoshop): the result has a layout and
// colour space of its own, told by its own TIFF tags and profile. A TIFF
// source's layout tags, which the TIFF result keeps to itself, would
// otherwise land in its XMP. The result's resolution is the one the export
// writes from what the reader took; a JPEG's density without a unit would
// otherwise turn it into 1 by 1 without a unit.
const char *const layoutTags[] = {
    "ImageWidth",        "ImageHeight",           "ExifImageWidth",     "ExifImageHeight",
    "XResolution",       "YResolution",           "ResolutionUnit",
    "BitsPerSample",     "Compression",           "PhotometricInterpretation",
    "SamplesPerPixel",   "PlanarConfiguration",   "YCbCrSubSampling",   "YCbCrPositioning",
    "YCbCrCoefficients", "ReferenceBlackWhite",   "TransferFunction",   "WhitePoint",
    "PrimaryChromaticities", "ColorSpace",        "ComponentsConfiguration",
    "CompressedBitsPerPixel", "ColorMode",        "ICCProfileName",     "NativeDigest",
};

qint64 nanoseconds(const struct timespec &t)
{
    return qint64(t.tv_sec) * 1000000000 + qint64(t.tv_nsec);
}

} // namespace

QString tiffTargetPath(const QString &path)
{
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".tif");
}

QString uniquePath(const QString &path)
{
    const QFileInfo info(path);
    const QString stem = info.path() + QLatin1Char('/') + info.completeBaseName();
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    for (int n = 0; n <= 9999; ++n) {
        const QString candidate =
            n == 0 ? stem + suffix : stem + QLatin1Char('_') + QString::number(n) + suffix;
        if (!pathExists(candidate))
            return candidate;
    }
    return QString();
}

bool pathExists(const QString &path)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0;
}

bool renameNoReplace(const QString &from, const QString &to)
{
    return kVR_Tarvel_renameNoReplace(from, to);
}

bool syncPath(const QString &path)
{
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

namespace {

// Copies what is left of in into out; false on a read or write error.
bool copyData(int in, int out, qint64 *copied)
{
    constexpr std::size_t bufferSize = std::size_t(1) << 20;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[bufferSize]);
    if (!buffer)
        return false;
    *copied = 0;
    for (;;) {
        const ssize_t got = ::read(in, buffer.get(), bufferSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        for (ssize_t written = 0; written < got;) {
            const ssize_t n = ::write(out, buffer.get() + written, std::size_t(got - written));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            written += n;
        }
        *copied += got;
    }
}

bool sameInode(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The move of from to to on another file system: see moveNoReplace.
bool copyAcross(const QString &from, const QString &to, const QString &tag,
                const std::function<void()> &copied)
{
    const QByteArray source = encoded(from);
    // A symbolic link is moved as the file it names, as the hot folder
    // took it.
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (in < 0)
        return false;
    struct stat original;
    if (::fstat(in, &original) != 0 || !S_ISREG(original.st_mode)) {
        ::close(in);
        errno = EINVAL;
        return false;
    }
    QString temporary;
    const int out = kVR_Tarvel_createTemporaryBeside(to, tag, &temporary);
    if (out < 0) {
        const int code = errno;
        ::close(in);
        errno = code;
        return false;
    }
    // The copy keeps the file's permissions and times, as a rename would.
    qint64 bytes = 0;
    const struct timespec times[2] = {original.st_atim, original.st_mtim};
    struct stat written;
    bool ok = copyData(in, out, &bytes) && bytes == qint64(original.st_size) &&
              ::fchmod(out, original.st_mode & 0777) == 0 && ::futimens(out, times) == 0 &&
              ::fsync(out) == 0 && ::fstat(out, &written) == 0;
    ok = ::close(out) == 0 && ok;
    ::close(in);
    const QByteArray copy = encoded(temporary);
    if (!ok || !renameNoReplace(temporary, to)) {
        const int code = ok ? errno : EIO;
        ::unlink(copy.constData());
        errno = code;
        return false;
    }
    syncPath(QFileInfo(to).path());
    if (copied)
        copied();
    // Only the file copied goes, by the name it was copied from.
    struct stat now;
    if (::stat(source.constData(), &now) != 0 || !sameInode(now, original))
        return true;
    if (::unlink(source.constData()) != 0) {
        // The source cannot go: the copy goes instead (while it is the
        // copy), so that the file stays in exactly one place.
        const int code = errno;
        const QByteArray target = encoded(to);
        if (::lstat(target.constData(), &now) == 0 && sameInode(now, written))
            ::unlink(target.constData());
        errno = code;
        return false;
    }
    return true;
}

} // namespace

bool moveNoReplace(const QString &from, const QString &to, const QString &tag,
                   const std::function<void()> &copied)
{
    if (renameNoReplace(from, to))
        return true;
    if (errno != EXDEV)
        return false;
    return copyAcross(from, to, tag, copied);
}

namespace {

// The part of a file's name in the name of its taken file: the name, cut
// (at a character) to 200 bytes so that the taken name stays within the
// file system's limit.
QString takenNamePart(const QString &name)
{
    QString part = name;
    while (encoded(part).size() > 200)
        part.chop(part.size() >= 2 && part.at(part.size() - 1).isLowSurrogate() ? 2 : 1);
    return part;
}

QString randomPart()
{
    return QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36);
}

QRegularExpression takenPattern(const QString &tag)
{
    return QRegularExpression(QStringLiteral("^\\.(.+)\\.[0-9a-z]{1,8}\\.") +
                                  QRegularExpression::escape(tag) +
                                  QStringLiteral("\\.taken\\z"),
                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

TakeResult takeFile(const QString &path, const ListedFile &expected, const QString &tag,
                    QString *takenPath, const std::function<void()> &checked)
{
    ListedFile now;
    if (!statFile(path, &now) || !sameFile(now, expected))
        return TakeResult::changed;
    if (checked)
        checked();
    const QFileInfo info(path);
    const QString stem =
        info.path() + QStringLiteral("/.") + takenNamePart(info.fileName()) + QLatin1Char('.');
    QString taken;
    int code = EEXIST;
    for (int attempt = 0; attempt < 64 && taken.isEmpty() && code == EEXIST; ++attempt) {
        const QString candidate =
            stem + randomPart() + QLatin1Char('.') + tag + QStringLiteral(".taken");
        if (renameNoReplace(path, candidate))
            taken = candidate;
        else
            code = errno;
    }
    if (taken.isEmpty())
        return code == ENOENT ? TakeResult::changed : TakeResult::failed;
    // The file taken must be the file expected (seen through a symbolic
    // link as statFile sees it); the rename has set its change time, which
    // was compared above.
    struct stat st;
    if (::stat(encoded(taken).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        quint64(st.st_dev) == expected.device && quint64(st.st_ino) == expected.inode &&
        qint64(st.st_size) == expected.size && nanoseconds(st.st_mtim) == expected.modified) {
        *takenPath = taken;
        return TakeResult::taken;
    }
    putBack(taken, path);
    return TakeResult::changed;
}

QString putBack(const QString &takenPath, const QString &path)
{
    if (renameNoReplace(takenPath, path))
        return path;
    for (int attempt = 0; attempt < 8 && errno == EEXIST; ++attempt) {
        const QString free = uniquePath(path);
        if (free.isEmpty())
            break;
        if (renameNoReplace(takenPath, free))
            return free;
    }
    return QString();
}

bool isTakenOf(const QString &fileName, const QString &tag, QString *name)
{
    if (tag.isEmpty())
        return false;
    const QRegularExpressionMatch match = takenPattern(tag).match(fileName);
    if (!match.hasMatch())
        return false;
    if (name)
        *name = match.captured(1);
    return true;
}

int restoreTaken(const QString &folder, const QString &tag)
{
    int restored = 0;
    if (tag.isEmpty())
        return 0;
    const QStringList names = QDir(folder).entryList(
        {QStringLiteral(".*.") + tag + QStringLiteral(".taken")},
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString &taken : names) {
        QString name;
        if (isTakenOf(taken, tag, &name) &&
            !putBack(folder + QLatin1Char('/') + taken, folder + QLatin1Char('/') + name).isEmpty())
            ++restored;
    }
    return restored;
}

QString temporaryTag(const QString &inputFolder)
{
    const QFileInfo info(inputFolder);
    const QString path =
        info.canonicalFilePath().isEmpty() ? info.absoluteFilePath() : info.canonicalFilePath();
    return QStringLiteral("hot") +
           QString::fromLatin1(
               QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha1).toHex().left(10));
}

namespace {

QRegularExpression temporaryPattern(const QString &tag)
{
    return QRegularExpression(QStringLiteral("^\\.(.+\\.)?[0-9a-z]{1,8}\\.") +
                                  QRegularExpression::escape(tag) +
                                  QStringLiteral("\\.part(_exiftool_tmp)?\\z"),
                              QRegularExpression::DotMatchesEverythingOption);
}

} // namespace

bool isTemporaryOf(const QString &fileName, const QString &tag)
{
    return !tag.isEmpty() && temporaryPattern(tag).match(fileName).hasMatch();
}

int removeTemporaries(const QString &folder, const QString &tag)
{
    int removed = 0;
    if (tag.isEmpty())
        return 0;
    // Only names that carry the tag are listed; the pattern then checks them.
    const QRegularExpression pattern = temporaryPattern(tag);
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".*.") + tag + QStringLiteral(".part*")},
                               QDir::Files | QDir::Hidden | QDir::System, QDir::NoSort);
    for (const QString &name : names) {
        if (!pattern.match(name).hasMatch())
            continue;
        const QByteArray path = encoded(folder + QLatin1Char('/') + name);
        struct stat st;
        if (::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            ::unlink(path.constData()) == 0)
            ++removed;
    }
    return removed;
}

QList<ListedFile> listFolder(const QString &folder)
{
    QList<ListedFile> files;
    const QStringList names =
        QDir(folder).entryList(QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names) {
        ListedFile file;
        file.name = name;
        if (statFile(folder + QLatin1Char('/') + name, &file))
            files.append(file);
    }
    std::stable_sort(files.begin(), files.end(), [](const ListedFile &a, const ListedFile &b) {
        return a.modified < b.modified;
    });
    return files;
}

bool statFile(const QString &path, ListedFile *file)
{
    struct stat st;
    if (::stat(encoded(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    file->size = qint64(st.st_size);
    file->modified = nanoseconds(st.st_mtim);
    file->changed = nanoseconds(st.st_ctim);
    file->device = quint64(st.st_dev);
    file->inode = quint64(st.st_ino);
    return true;
}

bool sameFile(const ListedFile &a, const ListedFile &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified == b.modified && a.changed == b.changed;
}

QStringList stableFiles(const QList<ListedFile> &first, const QList<ListedFile> &second)
{
    QStringList names;
    for (const ListedFile &now : second) {
        if (now.size <= 0)
            continue;
        const auto before = std::find_if(first.begin(), first.end(), [&](const ListedFile &f) {
            return f.name == now.name;
        });
        if (before != first.end() && before->size == now.size &&
            before->modified == now.modified)
            names.append(now.name);
    }
    return names;
}

QString exiftoolProgram()
{
    const QString local = QCoreApplication::applicationDirPath() + QStringLiteral("/exiftool");
    const QFileInfo info(local);
    if (info.isFile() && info.isExecutable())
        return info.absoluteFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("exiftool"));
}

ToolResult copyMetadata(const QString &program, const QString &source, const QString &target,
                        int timeoutMs, const std::atomic<bool> *cancel, bool copyOrientation)
{
    if (program.isEmpty())
        return ToolResult::missing;
    // exiftool reads a -TagsFromFile name that holds "%d", "%f", "%e" and the
    // like as a pattern of the target's name, and has no escape for "%": the
    // source goes to it as a symbolic link of a plain name in a private
    // folder. The link keeps a plain suffix, which exiftool may go by.
    QTemporaryDir linkFolder;
    if (!linkFolder.isValid() || linkFolder.path().contains(QLatin1Char('%')))
        return ToolResult::failed;
    const QString suffix = QFileInfo(source).suffix();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
    const QString sourceArgument =
        linkFolder.path() + QStringLiteral("/source") +
        (plain.match(suffix).hasMatch() ? QLatin1Char('.') + suffix : QString());
    if (!QFile::link(QFileInfo(source).absoluteFilePath(), sourceArgument))
        return ToolResult::failed;
    QProcess tool;
    tool.setProcessChannelMode(QProcess::MergedChannels);
    tool.setStandardOutputFile(QProcess::nullDevice());
    tool.setStandardInputFile(QProcess::nullDevice());
    QStringList arguments = {QStringLiteral("-TagsFromFile"), sourceArgument};
    for (const char *tag : layoutTags)
        arguments << QStringLiteral("--") + QLatin1String(tag);
    if (!copyOrientation)
        arguments << QStringLiteral("--Orientation");
    arguments << QStringLiteral("-overwrite_original") << QFileInfo(target).absoluteFilePath();
    tool.start(program, arguments);
    if (!tool.waitForStarted(10000))
        return ToolResult::failed;
    QElapsedTimer clock;
    clock.start();
    ToolResult stopped = ToolResult::done;
    while (!tool.waitForFinished(50)) {
        if (tool.state() == QProcess::NotRunning)
            break;
        if (cancel && cancel->load())
            stopped = ToolResult::cancelled;
        else if (clock.elapsed() >= timeoutMs)
            stopped = ToolResult::timedOut;
        if (stopped != ToolResult::done) {
            tool.kill();
            tool.waitForFinished(5000);
            // The tool writes through a file of its own beside the target.
            QFile::remove(QFileInfo(target).absoluteFilePath() +
                          QStringLiteral("_exiftool_tmp"));
            return stopped;
        }
    }
    if (tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0)
        return ToolResult::failed;
    return ToolResult::done;
}

} // namespace kVR_Tarvel_HotfolderFiles
