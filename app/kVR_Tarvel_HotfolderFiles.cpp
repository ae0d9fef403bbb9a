#include "kVR_Tarvel_HotfolderFiles.h"
#include "kVR_Tarvel_MetadataToolPool.h"
#include "kVR_Tarvel_TiffStrips.h"

#include "imagefiles/Image.h"
#include "imageview/kVR_Tarvel_TiffExportFile.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <xxhash.h>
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

NumberedNames::NumberedNames(const QString &fileName)
{
    // The suffix is the name's end from its last dot on: a name that ends
    // in a dot keeps it ("trail.tif." gives "trail.tif_1.").
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    m_base = dot > 0 ? fileName.left(dot) : fileName;
    m_suffix = dot > 0 ? fileName.mid(dot) : QString();
    m_baseBytes = encoded(m_base).size();
    m_suffixBytes = encoded(m_suffix).size();
}

QString NumberedNames::at(int n)
{
    if (n < 0 || n > lastNameNumber)
        return QString();
    const QString number = n == 0 ? QString() : QLatin1Char('_') + QString::number(n);
    if (m_baseBytes + number.size() + m_suffixBytes <= maxNameBytes)
        return m_base + number + m_suffix;
    // A long name: its base cut to leave room for the number.
    const int length = number.size();
    if (!m_cut[length]) {
        m_cut[length] = true;
        m_cutBases[length] =
            kVR_Tarvel_cutToBytes(m_base, maxNameBytes - m_suffixBytes - number.size());
    }
    const QString &cut = m_cutBases[length];
    return cut.isEmpty() ? QString() : cut + number + m_suffix;
}

QString uniquePath(const QString &path, int *next)
{
    const QFileInfo info(path);
    const QString folder = info.path() + QLatin1Char('/');
    NumberedNames names(info.fileName());
    for (int n = next ? std::max(0, *next) : 0; n <= lastNameNumber; ++n) {
        const QString name = names.at(n);
        if (name.isEmpty())
            return QString();
        const QString candidate = folder + name;
        if (!pathExists(candidate)) {
            if (next)
                *next = n + 1;
            return candidate;
        }
    }
    if (next)
        *next = lastNameNumber + 1;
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

std::atomic<quint64> copiedBytes{0};

// Copies what is left of in into out; false on a read or write error, with
// errno ECANCELED when cancel is seen set before a part is copied, and with
// EFBIG when more than maxBytes come (no limit when negative).
bool copyData(int in, int out, qint64 *copied, const std::atomic<bool> *cancel,
              const std::function<void()> &copying, qint64 maxBytes)
{
    constexpr std::size_t bufferSize = std::size_t(1) << 20;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[bufferSize]);
    if (!buffer)
        return false;
    *copied = 0;
    for (;;) {
        if (copying)
            copying();
        if (cancel && cancel->load()) {
            errno = ECANCELED;
            return false;
        }
        const ssize_t got = ::read(in, buffer.get(), bufferSize);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return true;
        copiedBytes += quint64(got);
        if (maxBytes >= 0 && *copied + got > maxBytes) {
            errno = EFBIG;
            return false;
        }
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
                const std::function<void()> &copied, const std::atomic<bool> *cancel,
                const std::function<void()> &copying,
                const std::function<bool(const QString &)> &naming, qint64 maxBytes)
{
    const QByteArray source = encoded(from);
    // Only a plain file is copied: a link is never followed.
    const int in = ::open(source.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (in < 0)
        return false;
    struct stat original;
    if (::fstat(in, &original) != 0 || !S_ISREG(original.st_mode)) {
        ::close(in);
        errno = EINVAL;
        return false;
    }
    if (maxBytes >= 0 && qint64(original.st_size) > maxBytes) {
        // Never read, let alone copied.
        ::close(in);
        errno = EFBIG;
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
    qint64 bytes = 0;
    struct stat written;
    bool ok = copyData(in, out, &bytes, cancel, copying, maxBytes);
    int code = ok ? 0 : errno == ECANCELED || errno == EFBIG ? errno : EIO;
    ok = ok && bytes == qint64(original.st_size);
    if (ok) {
        // The copy keeps the file's permissions and times, as a rename
        // would, where the file system takes them: best effort, as cp's.
        const struct timespec times[2] = {original.st_atim, original.st_mtim};
        (void)::fchmod(out, original.st_mode & 0777);
        (void)::futimens(out, times);
    }
    ok = ok && ::fsync(out) == 0 && ::fstat(out, &written) == 0;
    ok = ::close(out) == 0 && ok;
    const QByteArray copy = encoded(temporary);
    if (ok && naming && !naming(to)) {
        code = errno != 0 ? errno : EIO;
        ok = false;
    }
    if (!ok || !renameNoReplace(temporary, to)) {
        code = ok ? errno : code != 0 ? code : EIO;
        ::close(in);
        ::unlink(copy.constData());
        errno = code;
        return false;
    }
    syncPath(QFileInfo(to).path());
    if (copied)
        copied();
    // Only the file copied goes, by the name it was copied from, and only
    // while it is what was copied: a writer that went on meanwhile (a copy
    // that paused) would write into a removed file.
    struct stat now;
    struct stat source_now;
    const bool same = ::fstat(in, &source_now) == 0 && source_now.st_size == original.st_size &&
                      source_now.st_mtim.tv_sec == original.st_mtim.tv_sec &&
                      source_now.st_mtim.tv_nsec == original.st_mtim.tv_nsec;
    ::close(in);
    if (::lstat(source.constData(), &now) != 0 || !sameInode(now, original))
        return true;
    int failure = 0;
    if (!same)
        failure = EAGAIN;
    else if (::unlink(source.constData()) != 0)
        failure = errno;
    if (failure != 0) {
        // The source stays: the copy goes instead (while it is the copy),
        // so that the file stays in exactly one place.
        const QByteArray target = encoded(to);
        if (::lstat(target.constData(), &now) == 0 && sameInode(now, written))
            ::unlink(target.constData());
        errno = failure;
        return false;
    }
    return true;
}

} // namespace

bool moveNoReplace(const QString &from, const QString &to, const QString &tag,
                   const std::function<void()> &copied, const std::atomic<bool> *cancel,
                   const std::function<void()> &copying,
                   const std::function<bool(const QString &)> &naming, qint64 maxBytes)
{
    if (renameNoReplace(from, to))
        return true;
    if (errno != EXDEV)
        return false;
    return copyAcross(from, to, tag, copied, cancel, copying, naming, maxBytes);
}

quint64 bytesCopied()
{
    return copiedBytes.load();
}

bool moveEntryNoReplace(const QString &from, const QString &to)
{
    if (renameNoReplace(from, to))
        return true;
    if (errno != EXDEV)
        return false;
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    struct stat original;
    if (::lstat(source.constData(), &original) != 0)
        return false;
    // Made anew on the other file system; symlink and mkfifo never replace.
    if (S_ISLNK(original.st_mode)) {
        if (original.st_size < 0 || original.st_size > 65536) {
            errno = EINVAL;
            return false;
        }
        QByteArray target_of(int(original.st_size) + 1, '\0');
        const ssize_t n = ::readlink(source.constData(), target_of.data(),
                                     std::size_t(target_of.size()));
        if (n < 0 || n >= target_of.size()) {
            errno = n < 0 ? errno : EINVAL;
            return false;
        }
        target_of.truncate(int(n));
        if (::symlink(target_of.constData(), target.constData()) != 0)
            return false;
    } else if (S_ISFIFO(original.st_mode)) {
        if (::mkfifo(target.constData(), original.st_mode & 0777) != 0)
            return false;
    } else {
        errno = EXDEV;
        return false;
    }
    struct stat now;
    if (::lstat(source.constData(), &now) == 0 && sameInode(now, original) &&
        ::unlink(source.constData()) == 0)
        return true;
    // It changed meanwhile, or cannot go: the new entry goes again.
    const int code = errno;
    ::unlink(target.constData());
    errno = code != 0 ? code : EAGAIN;
    return false;
}

namespace {

QString randomPart()
{
    return QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36);
}

} // namespace

TakeResult takeFile(const QString &path, const ListedFile &expected, const QString &tag,
                    QString *takenPath, const std::function<void()> &checked,
                    TakenRecord *takenRecord, const std::atomic<bool> *cancel)
{
    ListedFile now;
    ListedFile wanted = expected;
    if (!statFile(path, &now) || !unchangedFile(path, now, &wanted, cancel))
        return TakeResult::changed;
    if (checked)
        checked();
    const QFileInfo info(path);
    const QString folder = info.path();
    const QString name = info.fileName();
    // ".", ".", up to 8 random digits, ".", the tag, ".taken".
    const int around = 1 + 1 + 8 + 1 + encoded(tag).size() + 6;
    const bool whole = encoded(name).size() + around <= maxNameBytes;
    const QString stem = folder + QStringLiteral("/.") +
                         (whole ? name : kVR_Tarvel_cutToBytes(name, maxNameBytes - around)) +
                         QLatin1Char('.');
    QString taken;
    int code = EEXIST;
    for (int attempt = 0; attempt < 64 && taken.isEmpty() && code == EEXIST; ++attempt) {
        const QString random = randomPart();
        const QString record = recordPath(folder, random, tag);
        TakenRecord content;
        if (takenRecord) {
            takenRecord->name = name;
            content = *takenRecord;
        }
        content.name = name;
        const bool recorded = !whole || takenRecord;
        if (recorded) {
            // The whole name is on disk before the file loses it.
            if (!writeRecord(record, content)) {
                code = errno;
                continue;
            }
            syncPath(folder);
        }
        const QString candidate = stem + random + QLatin1Char('.') + tag + QStringLiteral(".taken");
        if (renameNoReplace(path, candidate)) {
            taken = candidate;
        } else {
            code = errno;
            if (recorded)
                ::unlink(encoded(record).constData());
        }
    }
    if (taken.isEmpty()) {
        errno = code;
        return code == ENOENT ? TakeResult::changed : TakeResult::failed;
    }
    // The file taken must be the file expected (a plain file, as statFile
    // sees it); the rename has set its change time, which was compared
    // above.
    if (sameContentAfterRename(taken, expected, cancel)) {
        *takenPath = taken;
        return TakeResult::taken;
    }
    putBack(taken, path);
    return TakeResult::changed;
}

bool sameContentAfterRename(const QString &path, const ListedFile &then,
                            const std::atomic<bool> *cancel, ListedFile *now)
{
    ListedFile after;
    if (!statFile(path, &after) || after.size != then.size)
        return false;
    // Where the file system keeps the file's number and time through a
    // rename, they tell; where it gives a renamed file a new time (FAT
    // through FUSE) or a new number, its bytes do.
    const bool kept = after.device == then.device && after.inode == then.inode &&
                      after.modified == then.modified;
    if (!kept && then.size != 0 &&
        !hasContentDigest(path, then.digest, cancel))
        return false;
    if (now) {
        after.digest = then.digest;
        after.name = then.name;
        *now = after;
    }
    return true;
}

QString putBack(const QString &takenPath, const QString &path, int *next)
{
    QString back;
    if (renameNoReplace(takenPath, path))
        back = path;
    for (int attempt = 0; attempt < 8 && back.isEmpty() && errno == EEXIST; ++attempt) {
        const QString free = uniquePath(path, next);
        if (free.isEmpty())
            break;
        if (renameNoReplace(takenPath, free))
            back = free;
    }
    if (!back.isEmpty())
        forgetTaken(takenPath);
    return back;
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

namespace {

std::atomic<quint64> listedEntries{0};

} // namespace

QList<ListedFile> listFolder(const QString &folder, QStringList *unnamed,
                             QList<ListedFile> *others)
{
    QList<ListedFile> files;
    DIR *dir = ::opendir(encoded(folder).constData());
    if (!dir)
        return files;
    const QByteArray prefix = encoded(folder) + '/';
    while (const struct dirent *entry = ::readdir(dir)) {
        ++listedEntries;
        const QByteArray raw(entry->d_name);
        if (raw.isEmpty() || raw.startsWith('.'))
            continue;
        const QString name = QFile::decodeName(raw);
        struct stat st;
        if (::lstat((prefix + raw).constData(), &st) != 0 || S_ISDIR(st.st_mode))
            continue;
        if (encoded(name) != raw) {
            // No path this system builds from the name reaches the file.
            if (unnamed)
                unnamed->append(name);
            continue;
        }
        ListedFile file;
        file.name = name;
        file.size = qint64(st.st_size);
        file.modified = nanoseconds(st.st_mtim);
        file.changed = nanoseconds(st.st_ctim);
        file.device = quint64(st.st_dev);
        file.inode = quint64(st.st_ino);
        if (!S_ISREG(st.st_mode)) {
            file.kind = S_ISLNK(st.st_mode) ? ListedFile::link : ListedFile::special;
            if (others)
                others->append(file);
        } else if (::access((prefix + raw).constData(), R_OK) == 0) {
            files.append(file);
        }
    }
    ::closedir(dir);
    const auto oldestFirst = [](const ListedFile &a, const ListedFile &b) {
        return a.modified != b.modified ? a.modified < b.modified : a.name < b.name;
    };
    std::sort(files.begin(), files.end(), oldestFirst);
    if (others)
        std::sort(others->begin(), others->end(), oldestFirst);
    if (unnamed)
        unnamed->sort();
    return files;
}

quint64 entriesListed()
{
    return listedEntries.load();
}

namespace {

// What a listing knows of a plain file, from its status.
bool fromStatus(const struct stat &st, ListedFile *file)
{
    if (!S_ISREG(st.st_mode))
        return false;
    file->size = qint64(st.st_size);
    file->modified = nanoseconds(st.st_mtim);
    file->changed = nanoseconds(st.st_ctim);
    file->device = quint64(st.st_dev);
    file->inode = quint64(st.st_ino);
    file->kind = ListedFile::plain;
    return true;
}

} // namespace

bool listedFile(const QString &folder, const QString &name, ListedFile *file)
{
    const QByteArray raw = encoded(name);
    if (name.isEmpty() || raw.startsWith('.') || name.contains(QLatin1Char('/')) ||
        QFile::decodeName(raw) != name)
        return false;
    const QByteArray path = encoded(folder) + '/' + raw;
    struct stat st;
    if (::lstat(path.constData(), &st) != 0 || !fromStatus(st, file) ||
        ::access(path.constData(), R_OK) != 0)
        return false;
    file->name = name;
    return true;
}

bool statFile(const QString &path, ListedFile *file)
{
    struct stat st;
    return ::lstat(encoded(path).constData(), &st) == 0 && fromStatus(st, file);
}

QByteArray fileIdentity(const ListedFile &file)
{
    return QByteArray::number(file.device) + ':' + QByteArray::number(file.inode) + ':' +
           QByteArray::number(file.modified);
}

bool sameFile(const ListedFile &a, const ListedFile &b)
{
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified == b.modified && a.changed == b.changed;
}

bool unchangedFile(const QString &path, const ListedFile &now, ListedFile *then,
                   const std::atomic<bool> *cancel)
{
    if (sameFile(now, *then))
        return true;
    if (now.device != then->device || now.inode != then->inode || now.size != then->size ||
        now.modified != then->modified || then->digest.isEmpty())
        return false;
    if (!hasContentDigest(path, then->digest, cancel))
        return false;
    // Read while it stayed as it was statted.
    ListedFile after;
    if (!statFile(path, &after) || !sameFile(after, now))
        return false;
    then->changed = now.changed;
    return true;
}

bool unchangedFile(const QString &path, ListedFile *then, const std::atomic<bool> *cancel)
{
    ListedFile now;
    return statFile(path, &now) && unchangedFile(path, now, then, cancel);
}

bool statOpenFile(int fd, ListedFile *file)
{
    struct stat st;
    return fd >= 0 && ::fstat(fd, &st) == 0 && fromStatus(st, file);
}

bool unchangedOpenFile(int fd, ListedFile *then, const std::atomic<bool> *cancel)
{
    ListedFile now;
    if (!statOpenFile(fd, &now))
        return false;
    if (sameFile(now, *then))
        return true;
    if (now.device != then->device || now.inode != then->inode || now.size != then->size ||
        now.modified != then->modified || then->digest.isEmpty())
        return false;
    if (!hasContentDigest(fd, then->digest, cancel, then->size))
        return false;
    ListedFile after;
    if (!statOpenFile(fd, &after) || !sameFile(after, now))
        return false;
    then->changed = now.changed;
    return true;
}

namespace {
std::atomic<quint64> digestBytes{0};
} // namespace

DigestKind digestKindOf(const QByteArray &digest)
{
    return digest.size() == 20 ? DigestKind::sha1 : DigestKind::current;
}

bool hasContentDigest(const QString &path, const QByteArray &digest,
                      const std::atomic<bool> *cancel, qint64 maxBytes)
{
    return !digest.isEmpty() &&
           contentDigest(path, cancel, maxBytes, nullptr, digestKindOf(digest)) == digest;
}

bool hasContentDigest(int fd, const QByteArray &digest, const std::atomic<bool> *cancel,
                      qint64 maxBytes)
{
    return !digest.isEmpty() &&
           contentDigest(fd, cancel, maxBytes, nullptr, digestKindOf(digest)) == digest;
}

QByteArray contentDigest(const QString &path, const std::atomic<bool> *cancel, qint64 maxBytes,
                         DigestFailure *why, DigestKind kind)
{
    Refusal refusal = Refusal::none;
    const int fd = openPlainFile(path, false, maxBytes, &refusal);
    if (fd < 0) {
        if (why)
            *why = refusal == Refusal::tooLarge ? DigestFailure::tooLarge
                                                : DigestFailure::unreadable;
        return QByteArray();
    }
    const QByteArray digest = contentDigest(fd, cancel, maxBytes, why, kind);
    ::close(fd);
    return digest;
}

QByteArray contentDigest(int fd, const std::atomic<bool> *cancel, qint64 maxBytes,
                         DigestFailure *why, DigestKind kind)
{
    DigestFailure failure = DigestFailure::unreadable;
    const auto fail = [&]() {
        if (why)
            *why = failure;
        return QByteArray();
    };
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return fail();
    if (maxBytes >= 0 && qint64(st.st_size) > maxBytes) {
        failure = DigestFailure::tooLarge;
        return fail();
    }
    constexpr std::size_t step = std::size_t(1) << 20;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[step]);
    // SHA-1 (of records of earlier runs) through libcrypto, which uses the
    // processor's SHA instructions where it has them.
    const bool sha1 = kind == DigestKind::sha1;
    const std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX *)> hash(
        sha1 ? EVP_MD_CTX_new() : nullptr, &EVP_MD_CTX_free);
    const std::unique_ptr<XXH3_state_t, XXH_errorcode (*)(XXH3_state_t *)> xxh(
        sha1 ? nullptr : XXH3_createState(), &XXH3_freeState);
    qint64 total = 0;
    bool ok = buffer != nullptr &&
              (sha1 ? hash && EVP_DigestInit_ex(hash.get(), EVP_sha1(), nullptr) == 1
                    : xxh && XXH3_128bits_reset(xxh.get()) == XXH_OK);
    while (ok) {
        if (cancel && cancel->load()) {
            failure = DigestFailure::cancelled;
            ok = false;
            break;
        }
        // From the file's start, whatever the descriptor's offset.
        const ssize_t got = ::pread(fd, buffer.get(), step, off_t(total));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ok = false;
            break;
        }
        if (got == 0)
            break;
        digestBytes += quint64(got);
        total += got;
        if (maxBytes >= 0 && total > maxBytes) {
            // It grew past the limit while it was read.
            failure = DigestFailure::tooLarge;
            ok = false;
            break;
        }
        ok = sha1 ? EVP_DigestUpdate(hash.get(), buffer.get(), std::size_t(got)) == 1
                  : XXH3_128bits_update(xxh.get(), buffer.get(), std::size_t(got)) == XXH_OK;
    }
    if (!ok)
        return fail();
    QByteArray digest;
    if (sha1) {
        unsigned char bytes[EVP_MAX_MD_SIZE];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(hash.get(), bytes, &length) != 1)
            return fail();
        digest = QByteArray(reinterpret_cast<const char *>(bytes), int(length));
    } else {
        XXH128_canonical_t canonical;
        XXH128_canonicalFromHash(&canonical, XXH3_128bits_digest(xxh.get()));
        digest = QByteArray(reinterpret_cast<const char *>(canonical.digest),
                            int(sizeof canonical.digest));
    }
    if (why)
        *why = DigestFailure::none;
    return digest;
}

quint64 digestBytesRead()
{
    return digestBytes.load();
}

QHash<QString, int> indexByName(const QList<ListedFile> &files)
{
    QHash<QString, int> at;
    at.reserve(files.size());
    for (int i = 0; i < files.size(); ++i)
        at.insert(files.at(i).name, i);
    return at;
}

QStringList stableFiles(const QList<ListedFile> &first, const QList<ListedFile> &second)
{
    QStringList names;
    const QHash<QString, int> firstAt = indexByName(first);
    for (const ListedFile &now : second) {
        if (now.size <= 0)
            continue;
        const auto at = firstAt.constFind(now.name);
        if (at == firstAt.constEnd())
            continue;
        const ListedFile &before = first.at(*at);
        if (before.size == now.size && before.modified == now.modified)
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

MetadataTool::MetadataTool(const QString &program, const QString &tag)
    : m_program(program), m_tag(tag)
{
}

MetadataTool::~MetadataTool() = default;

quint64 MetadataTool::started()
{
    return MetadataToolPool::started();
}

qint64 MetadataTool::lastProcessId()
{
    return MetadataToolPool::lastProcessId();
}

void MetadataTool::prepare()
{
    MetadataToolPool::prepare(m_program);
}

ToolResult MetadataTool::copy(int sourceDescriptor, const QString &sourceName,
                              const QString &target, int timeoutMs,
                              const std::atomic<bool> *cancel, bool copyOrientation)
{
    if (m_program.isEmpty())
        return ToolResult::missing;
    const QString opened = Image::descriptorPath(sourceDescriptor);
    if (opened.isEmpty())
        return ToolResult::failed;
    // One argument a line: a line break would make two. A target whose name
    // holds one is worked on under a plain hidden name with the tag beside
    // it (a temporary of the tag, which a killed run's successor removes),
    // and renamed back.
    const QFileInfo targetInfo(target);
    const QString folder = targetInfo.absolutePath();
    const auto breaks = [](const QString &text) {
        return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    };
    if (breaks(folder))
        return ToolResult::failed;
    if (!breaks(targetInfo.fileName()))
        return rewrite(opened, sourceName, targetInfo.absoluteFilePath(), timeoutMs, cancel,
                       copyOrientation);
    if (m_tag.isEmpty())
        return ToolResult::failed;
    QString plain;
    for (int attempt = 0; attempt < 8 && plain.isEmpty(); ++attempt) {
        const QString candidate = folder + QStringLiteral("/.") + randomPart() + QLatin1Char('.') +
                                  m_tag + QStringLiteral(".part");
        if (renameNoReplace(targetInfo.absoluteFilePath(), candidate))
            plain = candidate;
        else if (errno != EEXIST)
            return ToolResult::failed;
    }
    if (plain.isEmpty())
        return ToolResult::failed;
    ToolResult result = rewrite(opened, sourceName, plain, timeoutMs, cancel, copyOrientation);
    if (!renameNoReplace(plain, targetInfo.absoluteFilePath())) {
        ::unlink(encoded(plain).constData());
        result = ToolResult::failed;
    }
    return result;
}

namespace {

std::atomic<quint64> givenBytes{0};
std::atomic<bool> carrierUsed{true};
std::mutex assemblyHookLock;
std::function<void()> assemblyHook;

// What a tool makes of a carrier is read whole; more than this is not a
// carrier's.
constexpr qint64 maxRewrittenCarrier = qint64(256) << 20;

// Copies bytes of in from inAt to out at outAt, a part at a time with
// cancel looked at before each (errno ECANCELED); in the kernel where the
// file systems allow, else through a buffer.
bool copyRange(int in, std::uint64_t inAt, int out, std::uint64_t outAt, std::uint64_t bytes,
               const std::atomic<bool> *cancel, bool *kernelCopy)
{
    constexpr std::uint64_t part = std::uint64_t(16) << 20;
    std::unique_ptr<char[]> buffer;
    while (bytes > 0) {
        std::function<void()> hook;
        {
            const std::lock_guard<std::mutex> lock(assemblyHookLock);
            hook = assemblyHook;
        }
        if (hook)
            hook();
        if (cancel && cancel->load()) {
            errno = ECANCELED;
            return false;
        }
        const std::size_t step = std::size_t(std::min(bytes, part));
        ssize_t done = -1;
        if (*kernelCopy) {
            loff_t from = loff_t(inAt);
            loff_t to = loff_t(outAt);
            done = ::copy_file_range(in, &from, out, &to, step, 0);
            if (done < 0 && errno == EINTR)
                continue;
            if (done < 0 && (errno == ENOSYS || errno == EXDEV || errno == EINVAL ||
                             errno == EOPNOTSUPP || errno == EPERM)) {
                *kernelCopy = false;
                continue;
            }
        } else {
            if (!buffer)
                buffer.reset(new (std::nothrow) char[part]);
            if (!buffer)
                return false;
            done = ::pread(in, buffer.get(), step, off_t(inAt));
            if (done < 0 && errno == EINTR)
                continue;
            for (ssize_t written = 0; done > 0 && written < done;) {
                const ssize_t n = ::pwrite(out, buffer.get() + written,
                                           std::size_t(done - written), off_t(outAt) + written);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    return false;
                written += n;
            }
        }
        if (done <= 0) {
            // Shorter than its strips said: not the file read.
            if (done == 0)
                errno = EIO;
            return false;
        }
        inAt += std::uint64_t(done);
        outAt += std::uint64_t(done);
        bytes -= std::uint64_t(done);
    }
    return true;
}

} // namespace

quint64 MetadataTool::bytesGiven()
{
    return givenBytes.load();
}

void MetadataTool::setCarrierUsed(bool on)
{
    carrierUsed.store(on);
}

void MetadataTool::setAssemblyHook(const std::function<void()> &hook)
{
    const std::lock_guard<std::mutex> lock(assemblyHookLock);
    assemblyHook = hook;
}

ToolResult MetadataTool::rewrite(const QString &opened, const QString &sourceName,
                                 const QString &targetPath, int timeoutMs,
                                 const std::atomic<bool> *cancel, bool copyOrientation)
{
    namespace Strips = kVR_Tarvel_TiffStrips;
    // The target as it was written, read for its tags and strips; closed on
    // every return.
    struct Descriptor
    {
        int fd;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
    } const targetFile{::open(encoded(targetPath).constData(),
                              O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK)};
    struct stat original;
    Strips::Layout layout;
    if (targetFile.fd < 0 || ::fstat(targetFile.fd, &original) != 0 ||
        !S_ISREG(original.st_mode))
        return ToolResult::failed;
    if (!Strips::readLayout(targetFile.fd, &layout)) {
        // No file of strips: the tool's work on the file itself, believed.
        givenBytes += quint64(original.st_size);
        return run(opened, sourceName, targetPath, timeoutMs, cancel, copyOrientation);
    }
    if (carrierUsed.load()) {
        bool taken = false;
        const ToolResult result =
            throughCarrier(opened, sourceName, targetPath, targetFile.fd, layout, timeoutMs,
                           cancel, copyOrientation, &taken);
        if (taken)
            return result;
    }
    return throughCopy(opened, sourceName, targetPath, targetFile.fd, layout, timeoutMs, cancel,
                       copyOrientation);
}

ToolResult MetadataTool::throughCopy(const QString &opened, const QString &sourceName,
                                     const QString &targetPath, int in,
                                     const kVR_Tarvel_TiffStrips::Layout &layout, int timeoutMs,
                                     const std::atomic<bool> *cancel, bool copyOrientation)
{
    namespace Strips = kVR_Tarvel_TiffStrips;
    // The tool rewrites a copy; the target stays as written until the copy
    // has been read back as its picture.
    QString copyPath;
    const int out = kVR_Tarvel_createTemporaryBeside(targetPath, m_tag, &copyPath);
    if (out < 0)
        return ToolResult::failed;
    const QByteArray copy = encoded(copyPath);
    struct stat original;
    bool kernelCopy = true;
    bool ok = ::fstat(in, &original) == 0 &&
              copyRange(in, 0, out, 0, std::uint64_t(original.st_size), cancel, &kernelCopy);
    if (ok)
        (void)::fchmod(out, original.st_mode & 07777);
    ok = ::close(out) == 0 && ok;
    if (!ok) {
        ::unlink(copy.constData());
        return cancel && cancel->load() ? ToolResult::cancelled : ToolResult::failed;
    }
    givenBytes += quint64(original.st_size);
    ToolResult result = run(opened, sourceName, copyPath, timeoutMs, cancel, copyOrientation);
    if (result == ToolResult::done) {
        const int back = ::open(copy.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        Strips::Layout got;
        const bool same = back >= 0 && Strips::readPicture(back, &got) &&
                          Strips::samePicture(layout, got) &&
                          Strips::sameStrips(in, layout, back, got, cancel);
        if (back >= 0)
            ::close(back);
        if (!same)
            result = cancel && cancel->load() ? ToolResult::cancelled : ToolResult::failed;
    }
    // In one step under the target's name.
    if (result != ToolResult::done || ::rename(copy.constData(), encoded(targetPath).constData()) != 0) {
        ::unlink(copy.constData());
        return result == ToolResult::done ? ToolResult::failed : result;
    }
    return ToolResult::done;
}

ToolResult MetadataTool::throughCarrier(const QString &opened, const QString &sourceName,
                                        const QString &targetPath, int in,
                                        const kVR_Tarvel_TiffStrips::Layout &layout,
                                        int timeoutMs, const std::atomic<bool> *cancel,
                                        bool copyOrientation, bool *taken)
{
    namespace Strips = kVR_Tarvel_TiffStrips;
    *taken = false;
    const QByteArray target = encoded(targetPath);
    struct stat original;
    if (::fstat(in, &original) != 0)
        return ToolResult::failed;
    const QByteArray carrier = Strips::carrierOf(layout);
    const QString folder = m_tag.isEmpty() ? MetadataToolPool::folder() : QString();
    if (carrier.isEmpty() || (m_tag.isEmpty() && folder.isEmpty()))
        return ToolResult::failed;

    // The carrier: a temporary of the tag beside the target, which a killed
    // run's successor removes, or without a tag in the private folder.
    QString carrierPath;
    const int c = kVR_Tarvel_createTemporaryBeside(
        m_tag.isEmpty() ? folder + QStringLiteral("/carrier") : targetPath, m_tag, &carrierPath);
    if (c < 0)
        return ToolResult::failed;
    const QByteArray carrierName = encoded(carrierPath);
    bool written = writeAll(c, carrier);
    written = ::close(c) == 0 && written;
    if (!written) {
        ::unlink(carrierName.constData());
        return ToolResult::failed;
    }
    givenBytes += quint64(carrier.size());
    const ToolResult result =
        run(opened, sourceName, carrierPath, timeoutMs, cancel, copyOrientation);
    // A carrier the tool refused goes to it as a copy of the target: only
    // its work on the whole file counts.
    if (result != ToolResult::done) {
        ::unlink(carrierName.constData());
        *taken = result != ToolResult::failed;
        return result;
    }

    // What the tool made of the carrier, with the target's strips put after
    // it: only when it is a carrier of this picture, whatever the tool
    // answered (else the target goes to it as a copy).
    QByteArray rewritten;
    {
        const int r = ::open(carrierName.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat st;
        bool read = r >= 0 && ::fstat(r, &st) == 0 && S_ISREG(st.st_mode) &&
                    st.st_size <= maxRewrittenCarrier;
        if (read) {
            rewritten.resize(int(st.st_size));
            qint64 at = 0;
            while (read && at < rewritten.size()) {
                const ssize_t got = ::pread(r, rewritten.data() + at,
                                            std::size_t(rewritten.size() - at), off_t(at));
                if (got < 0 && errno == EINTR)
                    continue;
                read = got > 0;
                at += got > 0 ? got : 0;
            }
        }
        if (r >= 0)
            ::close(r);
        ::unlink(carrierName.constData());
        if (!read || !Strips::placeStrips(&rewritten, layout))
            return ToolResult::failed;
    }
    *taken = true;

    // The new file beside the target: what the tool wrote, then the strips.
    QString assembledPath;
    const int out = kVR_Tarvel_createTemporaryBeside(targetPath, m_tag, &assembledPath);
    if (out < 0)
        return ToolResult::failed;
    const QByteArray assembled = encoded(assembledPath);
    bool kernelCopy = true;
    bool ok = writeAll(out, rewritten);
    const std::uint64_t stripsAt = std::uint64_t(rewritten.size());
    std::uint64_t at = stripsAt;
    rewritten = QByteArray();
    // Strips that follow each other in the target are copied together.
    for (int s = 0; ok && s < layout.offsets.size();) {
        const std::uint64_t from = layout.offsets.at(s);
        std::uint64_t bytes = 0;
        int next = s;
        while (next < layout.offsets.size() && layout.offsets.at(next) == from + bytes)
            bytes += layout.byteCounts.at(next++);
        ok = copyRange(in, from, out, at, bytes, cancel, &kernelCopy);
        at += bytes;
        s = next;
    }
    const bool cancelled = !ok && cancel && cancel->load();
    // Read back: the target's picture, its strips where they were put.
    if (ok) {
        Strips::Layout got;
        ok = Strips::readPicture(out, &got) && Strips::samePicture(layout, got);
        std::uint64_t expected = stripsAt;
        for (int s = 0; ok && s < got.offsets.size(); ++s) {
            ok = got.offsets.at(s) == expected;
            expected += got.byteCounts.at(s);
        }
    }
    if (ok)
        (void)::fchmod(out, original.st_mode & 07777);
    ok = ::close(out) == 0 && ok;
    // In one step under the target's name.
    if (!ok || ::rename(assembled.constData(), target.constData()) != 0) {
        ::unlink(assembled.constData());
        return cancelled ? ToolResult::cancelled : ToolResult::failed;
    }
    return ToolResult::done;
}

ToolResult MetadataTool::run(const QString &opened, const QString &sourceName,
                             const QString &targetPath, int timeoutMs,
                             const std::atomic<bool> *cancel, bool copyOrientation)
{
    // exiftool reads a -TagsFromFile name that holds "%d", "%f", "%e" and the
    // like as a pattern of the target's name: the source goes to it as a
    // link of a plain name in the private folder, which keeps a plain
    // suffix (the tool may go by it).
    const QString folder = MetadataToolPool::folder();
    if (folder.isEmpty())
        return ToolResult::failed;
    const QString suffix = QFileInfo(sourceName).suffix();
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]{1,16}$"));
    const QString stem = folder + QStringLiteral("/source-");
    const QString end = plain.match(suffix).hasMatch() ? QLatin1Char('.') + suffix : QString();
    QByteArray link;
    for (int attempt = 0; attempt < 8 && link.isEmpty(); ++attempt) {
        const QByteArray candidate = encoded(stem + randomPart() + end);
        if (::symlink(encoded(opened).constData(), candidate.constData()) == 0)
            link = candidate;
        else if (errno != EEXIST)
            return ToolResult::failed;
    }
    if (link.isEmpty())
        return ToolResult::failed;

    QStringList arguments = {QStringLiteral("-TagsFromFile"), QFile::decodeName(link)};
    for (const char *tag : layoutTags)
        arguments << QStringLiteral("--") + QLatin1String(tag);
    if (!copyOrientation)
        arguments << QStringLiteral("--Orientation");
    const QByteArray id = QByteArray::number(QRandomGenerator::global()->bounded(1, 1 << 30));
    arguments << QStringLiteral("-overwrite_original") << targetPath << QStringLiteral("-echo3")
              << QStringLiteral("{status=") + QString::fromLatin1(id) +
                     QStringLiteral(":${status}}")
              << QStringLiteral("-execute") + QString::fromLatin1(id);
    QByteArray command;
    for (const QString &argument : arguments)
        command += encoded(argument) + '\n';

    const ToolResult result = MetadataToolPool::run(m_program, command, id, timeoutMs, cancel);
    ::unlink(link.constData());
    // A tool stopped, dead or out of time (ended before its answer) may
    // have left the file of its own it writes through beside the target.
    if (result != ToolResult::done)
        ::unlink(encoded(targetPath + QStringLiteral("_exiftool_tmp")).constData());
    return result;
}

ToolResult copyMetadata(const QString &program, const QString &source, const QString &target,
                        int timeoutMs, const std::atomic<bool> *cancel, bool copyOrientation)
{
    if (program.isEmpty())
        return ToolResult::missing;
    Refusal refusal = Refusal::none;
    const int fd = openPlainFile(source, false, -1, &refusal);
    if (fd < 0)
        return ToolResult::failed;
    ToolResult result = ToolResult::failed;
    {
        MetadataTool tool(program);
        result = tool.copy(fd, source, target, timeoutMs, cancel, copyOrientation);
    }
    ::close(fd);
    return result;
}

} // namespace kVR_Tarvel_HotfolderFiles
