#include "kVR_Tarvel_HotfolderTaken.h"

#include "kVR_Tarvel_HotfolderFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QPair>
#include <QRandomGenerator>
#include <QSet>
#include <QSysInfo>
#include <QVector>

#include <cerrno>
#include <csignal>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kVR_Tarvel_HotfolderFiles {

namespace {

std::atomic<quint64> recordReads{0};
std::atomic<quint64> listings{0};

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// A lock holds five short lines.
constexpr qint64 maxLockBytes = 4096;

// A lock that is not whole is taken for one being written while it is at
// most this old (by its modification time), and stale after.
constexpr qint64 lockGraceNanoseconds = qint64(5) * 1000000000;

QString randomPart()
{
    return QString::number(QRandomGenerator::global()->generate64() & 0xFFFFFFFFFFull, 36);
}

bool isRandomPart(const QString &part)
{
    if (part.isEmpty() || part.size() > 8)
        return false;
    for (const QChar c : part) {
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    }
    return true;
}

bool isTagPart(const QString &part)
{
    return !part.isEmpty() && !part.contains(QLatin1Char('.'));
}

// A tag temporaryTag gives: "hot" and ten hexadecimal digits.
bool isHotTag(const QString &tag)
{
    if (tag.size() != 13 || !tag.startsWith(QLatin1String("hot")))
        return false;
    for (int i = 3; i < tag.size(); ++i) {
        const QChar c = tag.at(i);
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
              (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    }
    return true;
}

// Renames taken back to path or the next free name, never over a file and
// without touching any record. The name it got, or empty. next: as for
// uniquePath.
QString renameBack(const QString &taken, const QString &path, int *next)
{
    if (kVR_Tarvel_HotfolderFiles::renameNoReplace(taken, path))
        return path;
    for (int attempt = 0; attempt < 8 && errno == EEXIST; ++attempt) {
        const QString free = kVR_Tarvel_HotfolderFiles::uniquePath(path, next);
        if (free.isEmpty())
            break;
        if (kVR_Tarvel_HotfolderFiles::renameNoReplace(taken, free))
            return free;
    }
    return QString();
}

bool closeKeepingErrno(int fd)
{
    const int code = errno;
    ::close(fd);
    errno = code;
    return false;
}

// A descriptor closed when it goes, errno kept.
struct OpenFile
{
    int fd = -1;
    ~OpenFile()
    {
        if (fd >= 0)
            closeKeepingErrno(fd);
    }
};

} // namespace

int openPlainFile(const QString &path, bool ownOnly, qint64 maxBytes, Refusal *why, qint64 *size)
{
    Refusal refusal = Refusal::none;
    const int fd =
        ::open(encoded(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (fd < 0) {
        // O_NOFOLLOW fails with ELOOP on a link; a folder opens.
        refusal = errno == ENOENT ? Refusal::missing
                  : errno == ELOOP ? Refusal::link
                                   : Refusal::unreadable;
    } else if (::fstat(fd, &st) != 0) {
        refusal = Refusal::unreadable;
    } else if (!S_ISREG(st.st_mode)) {
        refusal = Refusal::notAFile;
    } else if (ownOnly && st.st_uid != ::geteuid()) {
        refusal = Refusal::notOwned;
    } else if (maxBytes >= 0 && qint64(st.st_size) > maxBytes) {
        refusal = Refusal::tooLarge;
    } else {
        // Reads of a plain file do not block: the descriptor may as well
        // say so to the readers that follow.
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags != -1)
            (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
        if (size)
            *size = qint64(st.st_size);
        if (why)
            *why = Refusal::none;
        return fd;
    }
    if (fd >= 0)
        closeKeepingErrno(fd);
    if (why)
        *why = refusal;
    return -1;
}

bool readPlainFile(const QString &path, bool ownOnly, qint64 maxBytes, QByteArray *content,
                   Refusal *why)
{
    qint64 size = 0;
    const int fd = openPlainFile(path, ownOnly, maxBytes, why, &size);
    if (fd < 0)
        return false;
    // At most the limit, whatever the file grows to meanwhile.
    const qint64 limit = maxBytes >= 0 ? maxBytes : size;
    QByteArray bytes;
    bytes.resize(int(std::min<qint64>(limit, 1 << 20)) + 1);
    qint64 got = 0;
    bool ok = true;
    while (got < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + got, std::size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        got += n;
    }
    ::close(fd);
    if (!ok || got > limit) {
        if (why)
            *why = ok ? Refusal::tooLarge : Refusal::unreadable;
        return false;
    }
    bytes.truncate(int(got));
    *content = bytes;
    return true;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    for (qint64 written = 0; written < bytes.size();) {
        const ssize_t n =
            ::write(fd, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        written += n;
    }
    return true;
}

HiddenName parseHiddenName(const QString &fileName)
{
    HiddenName hidden;
    if (!fileName.startsWith(QLatin1Char('.')))
        return hidden;
    const QStringList parts = fileName.split(QLatin1Char('.'));
    // "", name..., random, tag, "taken" / "", random, tag, "name".
    if (parts.size() == 4 && parts.last() == QLatin1String("name") && isRandomPart(parts.at(1)) &&
        isTagPart(parts.at(2))) {
        hidden.kind = HiddenName::record;
        hidden.random = parts.at(1);
        hidden.tag = parts.at(2);
        return hidden;
    }
    if (parts.size() >= 5 && parts.last() == QLatin1String("taken") &&
        isRandomPart(parts.at(parts.size() - 3)) && isTagPart(parts.at(parts.size() - 2))) {
        const int tail = parts.at(parts.size() - 3).size() + parts.at(parts.size() - 2).size() +
                         int(sizeof(".taken") - 1) + 2;
        hidden.name = fileName.mid(1, fileName.size() - 1 - tail);
        if (hidden.name.isEmpty())
            return HiddenName();
        hidden.kind = HiddenName::taken;
        hidden.random = parts.at(parts.size() - 3);
        hidden.tag = parts.at(parts.size() - 2);
    }
    return hidden;
}

QString recordPath(const QString &folder, const QString &random, const QString &tag)
{
    return folder + QStringLiteral("/.") + random + QLatin1Char('.') + tag +
           QStringLiteral(".name");
}

QString recordPathOf(const QString &takenPath)
{
    const QFileInfo info(takenPath);
    const HiddenName hidden = parseHiddenName(info.fileName());
    if (hidden.kind != HiddenName::taken)
        return QString();
    return recordPath(info.path(), hidden.random, hidden.tag);
}

namespace {

// The record's bytes: the whole name, then, after a NUL each, named fields
// (a record of the name alone is what earlier runs wrote).
QByteArray recordBytes(const TakenRecord &record)
{
    QByteArray bytes = encoded(record.name);
    const auto field = [&bytes](const char *key, const QByteArray &value) {
        bytes += '\0';
        bytes += key;
        bytes += '=';
        bytes += value;
    };
    if (!record.sourceDigest.isEmpty())
        field("digest", record.sourceDigest.toHex());
    if (record.sourceSize >= 0)
        field("size", QByteArray::number(record.sourceSize));
    if (!record.result.isEmpty()) {
        field("result", encoded(record.result).toHex());
        field("resultsize", QByteArray::number(record.resultSize));
        field("resultid", record.resultIdentity.toHex());
        if (!record.resultDigest.isEmpty())
            field("resultdigest", record.resultDigest.toHex());
    }
    if (!record.copy.isEmpty())
        field("copy", encoded(record.copy).toHex());
    return bytes;
}

bool validName(const QByteArray &bytes)
{
    return !bytes.isEmpty() && bytes.size() <= maxNameBytes && !bytes.contains('/') &&
           bytes != "." && bytes != ".." && encoded(QFile::decodeName(bytes)) == bytes;
}

} // namespace

bool writeRecord(const QString &path, const TakenRecord &record)
{
    const QByteArray file = encoded(path);
    const int fd =
        ::open(file.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    errno = 0;
    const bool written = writeAll(fd, recordBytes(record)) && ::fsync(fd) == 0;
    int code = errno;
    if (::close(fd) == 0 && written)
        return true;
    code = code != 0 ? code : errno != 0 ? errno : EIO;
    ::unlink(file.constData());
    errno = code;
    return false;
}

bool rewriteRecord(const QString &path, const TakenRecord &record)
{
    const int fd = ::open(encoded(path).constData(),
                          O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return closeKeepingErrno(fd);
    if (qint64(st.st_size) > maxRecordBytes) {
        errno = EFBIG;
        return closeKeepingErrno(fd);
    }
    // The new content is mostly as long as the old or longer (fields are
    // added, numbered names grow): a run killed in the write leaves a record
    // the reader refuses at worst, which puts the file back. A shorter one
    // is filled up with NULs, never truncated.
    QByteArray bytes = recordBytes(record);
    if (bytes.size() < qint64(st.st_size))
        bytes.append(QByteArray(int(st.st_size) - bytes.size(), '\0'));
    const bool ok = writeAll(fd, bytes) && ::fsync(fd) == 0;
    if (!ok)
        return closeKeepingErrno(fd);
    return ::close(fd) == 0;
}

bool readRecord(const QString &path, TakenRecord *record)
{
    ++recordReads;
    QByteArray bytes;
    if (!readPlainFile(path, true, maxRecordBytes, &bytes))
        return false;
    const QList<QByteArray> parts = bytes.split('\0');
    if (!validName(parts.first()))
        return false;
    TakenRecord r;
    r.name = QFile::decodeName(parts.first());
    for (int i = 1; i < parts.size(); ++i) {
        const QByteArray &part = parts.at(i);
        const int equals = part.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray key = part.left(equals);
        const QByteArray value = part.mid(equals + 1);
        bool ok = true;
        if (key == "digest")
            r.sourceDigest = QByteArray::fromHex(value);
        else if (key == "size")
            r.sourceSize = value.toLongLong(&ok);
        else if (key == "result")
            r.result = QFile::decodeName(QByteArray::fromHex(value));
        else if (key == "resultsize")
            r.resultSize = value.toLongLong(&ok);
        else if (key == "resultid")
            r.resultIdentity = QByteArray::fromHex(value);
        else if (key == "resultdigest")
            r.resultDigest = QByteArray::fromHex(value);
        else if (key == "copy")
            r.copy = QFile::decodeName(QByteArray::fromHex(value));
        if (!ok)
            return false;
    }
    *record = r;
    return true;
}

bool isTakenOf(const QString &fileName, const QString &tag, QString *name)
{
    if (tag.isEmpty())
        return false;
    const HiddenName hidden = parseHiddenName(fileName);
    if (hidden.kind != HiddenName::taken || hidden.tag != tag)
        return false;
    if (name)
        *name = hidden.name;
    return true;
}

void forgetTaken(const QString &takenPath)
{
    const QString record = recordPathOf(takenPath);
    if (!record.isEmpty())
        ::unlink(encoded(record).constData());
}

namespace {

// A plain file opened to be judged, never through a link: its owner, its
// status and its content are all read from the one descriptor, so that what
// is judged is the file checked, whatever has its name meanwhile.
class JudgedFile
{
public:
    explicit JudgedFile(const QString &path)
    {
        m_open.fd = openPlainFile(path, false, -1, nullptr);
        struct stat st;
        m_ok = m_open.fd >= 0 && ::fstat(m_open.fd, &st) == 0 &&
               statOpenFile(m_open.fd, &m_status);
        if (m_ok)
            m_owner = st.st_uid;
    }
    JudgedFile(const JudgedFile &) = delete;
    JudgedFile &operator=(const JudgedFile &) = delete;

    bool isOpen() const { return m_ok; }
    bool isOwnedBy(uid_t owner) const { return m_ok && m_owner == owner; }
    uid_t owner() const { return m_owner; }
    const ListedFile &status() const { return m_status; }
    // Its content's digest (of kind), read as far as the size statted.
    QByteArray digest(DigestKind kind = DigestKind::current) const
    {
        return m_ok ? contentDigest(m_open.fd, nullptr, m_status.size, nullptr, kind)
                    : QByteArray();
    }
    bool hasDigest(const QByteArray &digest) const
    {
        return m_ok && hasContentDigest(m_open.fd, digest, nullptr, m_status.size);
    }

private:
    OpenFile m_open;
    ListedFile m_status;
    uid_t m_owner = 0;
    bool m_ok = false;
};

// Whether the file open in result is the result recorded: its size, and its
// identity or, where the file system changed that, its content's digest.
bool sameResult(const JudgedFile &result, const TakenRecord &record)
{
    if (!result.isOpen() || result.status().size != record.resultSize)
        return false;
    if (fileIdentity(result.status()) == record.resultIdentity)
        return true;
    return result.hasDigest(record.resultDigest);
}

// Whether path names a file right in one of folders (not below, not the
// folder itself), as written or through the folder's canonical path.
bool isFileIn(const QString &path, const QStringList &folders)
{
    const QFileInfo info(path);
    const QString name = info.fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    const QString parent = QDir::cleanPath(info.path());
    const QString canonicalParent = QFileInfo(parent).canonicalFilePath();
    for (const QString &folder : folders) {
        if (folder.isEmpty())
            continue;
        if (QDir::cleanPath(folder) == parent)
            return true;
        const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
        if (!canonicalFolder.isEmpty() && canonicalFolder == canonicalParent)
            return true;
    }
    return false;
}

// Whether a and b are two files, not one.
bool otherFile(const ListedFile &a, const ListedFile &b)
{
    return a.device != b.device || a.inode != b.inode;
}

// Whether the whole copy of taken named in record stands: a plain file of
// the done or error folder that this user made (the copy's), not the taken
// file, of the same size and content.
bool copyStands(const QString &takenPath, const TakenRecord &record,
                const QStringList &filingFolders)
{
    if (record.copy.isEmpty() || !isFileIn(record.copy, filingFolders))
        return false;
    const JudgedFile copy(record.copy);
    if (!copy.isOwnedBy(::geteuid()))
        return false;
    const JudgedFile taken(takenPath);
    if (!taken.isOpen() || !otherFile(taken.status(), copy.status()) ||
        taken.status().size != copy.status().size)
        return false;
    const QByteArray digest = taken.digest();
    return !digest.isEmpty() && copy.hasDigest(digest);
}

// Whether the result recorded for the source at sourcePath stands, a plain
// file of processedFolder that this user wrote, not the source, and the
// source is still the file converted.
bool resultStands(const QString &sourcePath, const TakenRecord &record,
                  const QString &processedFolder)
{
    if (record.result.isEmpty() || record.sourceDigest.isEmpty() ||
        !isFileIn(record.result, {processedFolder}))
        return false;
    const JudgedFile result(record.result);
    if (!result.isOwnedBy(::geteuid()) || !sameResult(result, record))
        return false;
    const JudgedFile source(sourcePath);
    return source.isOpen() && otherFile(source.status(), result.status()) &&
           source.status().size == record.sourceSize && source.hasDigest(record.sourceDigest);
}

// Files a taken file whose result stands into doneFolder; false when it
// cannot (it stays taken). next: as for uniquePath.
bool fileConverted(const QString &takenPath, TakenRecord record, const QString &doneFolder,
                   const QString &tag, int *next = nullptr)
{
    const QString recordFile = recordPathOf(takenPath);
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QString target = uniquePath(doneFolder + QLatin1Char('/') + record.name, next);
        if (target.isEmpty())
            return false;
        const auto naming = [&](const QString &copy) {
            record.copy = copy;
            return rewriteRecord(recordFile, record);
        };
        if (moveNoReplace(takenPath, target, tag, nullptr, nullptr, nullptr, naming)) {
            forgetTaken(takenPath);
            syncPath(doneFolder);
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// The files of some folders, listed once, when first asked for: the taken
// files that have more than one name cost one listing of the folders,
// however many they are. A taken file's other name is found by its inode,
// or among the names the filing of its name gives (name, name_1 ... as far
// as they exist), each such run of a name found once and each file of it
// statted once, and opened only when its owner and size fit (once for each
// kind of digest the records of a pass ask for).
class FiledNames
{
public:
    explicit FiledNames(const QStringList &folders) : m_folders(folders) {}

    // A name in the folders of the plain file that file is (its device and
    // inode); empty when there is none.
    QString nameOf(const struct stat &file)
    {
        if (!m_listed)
            list();
        for (auto it = m_byInode.constFind(quint64(file.st_ino));
             it != m_byInode.constEnd() && it.key() == quint64(file.st_ino); ++it) {
            struct stat st;
            if (::lstat(encoded(it.value()).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                st.st_dev == file.st_dev && st.st_ino == file.st_ino)
                return it.value();
        }
        return QString();
    }

    // The first of the names the filing of name gives in the folders, as
    // far as they exist, that is a plain file of owner with size bytes and
    // digest (owner, size and content read through one descriptor); empty
    // when there is none.
    QString numberedWith(const QString &name, uid_t owner, qint64 size, const QByteArray &digest)
    {
        if (!m_listed)
            list();
        const DigestKind kind = digestKindOf(digest);
        for (const QString &folder : qAsConst(m_folders)) {
            if (folder.isEmpty())
                continue;
            const Run &run = runOf(folder, name);
            // Only the files of that size and owner, in the run's order.
            const auto fitting = run.bySize.constFind(qMakePair(size, owner));
            if (fitting == run.bySize.constEnd())
                continue;
            for (const int at : *fitting) {
                Candidate &c = m_candidates[at];
                QByteArray &known = c.digests[int(kind)];
                if (!c.digested[int(kind)]) {
                    c.digested[int(kind)] = true;
                    // Judged anew through one descriptor: still that file.
                    const JudgedFile file(c.path);
                    if (file.isOwnedBy(c.owner) && file.status().size == c.size)
                        known = file.digest(kind);
                }
                if (!known.isEmpty() && known == digest)
                    return c.path;
            }
        }
        return QString();
    }

private:
    // A file of a run, as its name showed it first.
    struct Candidate
    {
        QString path;
        uid_t owner = 0;
        qint64 size = -1;
        bool digested[2] = {false, false};
        QByteArray digests[2];
    };
    // The plain files of a run by size and owner, in the run's order.
    struct Run
    {
        QHash<QPair<qint64, uid_t>, QVector<int>> bySize;
    };

    void list()
    {
        m_listed = true;
        for (const QString &folder : qAsConst(m_folders)) {
            if (folder.isEmpty())
                continue;
            QSet<QString> &names = m_names[folder];
            DIR *dir = ::opendir(encoded(folder).constData());
            if (!dir)
                continue;
            while (const struct dirent *entry = ::readdir(dir)) {
                const QString name = QFile::decodeName(entry->d_name);
                names.insert(name);
                m_byInode.insert(quint64(entry->d_ino), folder + QLatin1Char('/') + name);
            }
            ::closedir(dir);
        }
    }

    // The names uniquePath gives for name in folder, name itself first, as
    // far as the listing has them; each statted once, when first met.
    const Run &runOf(const QString &folder, const QString &name)
    {
        const QString key = folder + QLatin1Char('/') + name;
        const auto found = m_runs.constFind(key);
        if (found != m_runs.constEnd())
            return *found;
        Run &run = m_runs[key];
        const QSet<QString> &names = m_names[folder];
        NumberedNames numbered(name);
        for (int n = 0; n <= lastNameNumber; ++n) {
            const QString candidate = numbered.at(n);
            if (candidate.isEmpty() || !names.contains(candidate))
                break;
            const QString path = folder + QLatin1Char('/') + candidate;
            auto at = m_candidateAt.constFind(path);
            if (at == m_candidateAt.constEnd()) {
                // Sorted by what its name shows; only a file that fits is
                // opened, and judged through its descriptor then.
                Candidate c;
                c.path = path;
                struct stat st;
                if (::lstat(encoded(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
                    c.owner = st.st_uid;
                    c.size = qint64(st.st_size);
                }
                m_candidates.append(c);
                at = m_candidateAt.insert(path, m_candidates.size() - 1);
            }
            const Candidate &c = m_candidates.at(*at);
            if (c.size >= 0)
                run.bySize[qMakePair(c.size, c.owner)].append(*at);
        }
        return run;
    }

    QStringList m_folders;
    bool m_listed = false;
    QMultiHash<quint64, QString> m_byInode;
    QHash<QString, QSet<QString>> m_names;
    QHash<QString, Run> m_runs;
    QVector<Candidate> m_candidates;
    QHash<QString, int> m_candidateAt;
};

// The other name in folders of a taken file that has more than one (a run
// killed between the link and the unlink of a move on a file system whose
// rename cannot refuse to replace): a name of the same inode (names holds
// those of folders), or one of the names the move gives whose file has the
// size and digest recorded and the taken file's owner (a move keeps it).
// Empty when there is none.
QString otherNameOf(const QString &takenPath, const struct stat &taken, const TakenRecord &record,
                    FiledNames &names)
{
    const QString same = names.nameOf(taken);
    if (!same.isEmpty())
        return same;
    if (record.sourceDigest.isEmpty() || record.sourceSize != qint64(taken.st_size))
        return QString();
    const QString other =
        names.numberedWith(record.name, taken.st_uid, record.sourceSize, record.sourceDigest);
    if (other.isEmpty())
        return QString();
    // And the taken file, still the one statted, has the content recorded.
    const JudgedFile file(takenPath);
    if (!file.isOwnedBy(taken.st_uid) || file.status().device != quint64(taken.st_dev) ||
        file.status().inode != quint64(taken.st_ino) || file.status().size != record.sourceSize ||
        !file.hasDigest(record.sourceDigest))
        return QString();
    return other;
}

// The record left at recordFile for a source of folder that was put back
// beside its result (putBackWithResult): while the source is still the file
// recorded and its result stands, it is taken and filed into doneFolder.
// True when the record is dealt with: the source is filed and its record
// gone, or its filing failed and the record stays for the next start to
// try again; false when the record tells nothing any more and is to go.
bool fileKept(const QString &folder, const QString &recordFile, TakenRecord record,
              const QString &processedFolder, const QString &doneFolder, const QString &tag,
              QList<SourceNotFiled> *notFiled, int *next)
{
    // Sources are visible files: a hidden name is none of them.
    if (record.result.isEmpty() || record.sourceDigest.isEmpty() ||
        record.name.startsWith(QLatin1Char('.')))
        return false;
    const QString source = folder + QLatin1Char('/') + record.name;
    ListedFile file;
    if (!statFile(source, &file) || file.size != record.sourceSize ||
        !resultStands(source, record, processedFolder))
        return false;
    file.digest = record.sourceDigest;
    TakenRecord content = record;
    content.copy.clear();
    QString taken;
    const TakeResult take = takeFile(source, file, tag, &taken, nullptr, &content);
    if (take != TakeResult::taken)
        return take == TakeResult::failed;
    if (fileConverted(taken, content, doneFolder, tag, next)) {
        ::unlink(encoded(recordFile).constData());
        return true;
    }
    const int code = errno;
    const QString back = putBack(taken, source);
    // Left taken, with its own record of the result: that one tells.
    if (back.isEmpty())
        return false;
    record.name = QFileInfo(back).fileName();
    if (back != source)
        rewriteRecord(recordFile, record);
    if (notFiled)
        notFiled->append({record.name, code});
    return true;
}

} // namespace

int restoreTaken(const QString &folder, const QString &tag, const QString &doneFolder,
                 bool otherTags, QStringList *ignored, const QString &errorFolder,
                 const QString &processedFolder, QList<SourceNotFiled> *notFiled)
{
    int restored = 0;
    if (tag.isEmpty())
        return 0;
    // One listing: the taken files and the records of this tag.
    ++listings;
    QVector<QPair<QString, HiddenName>> taken;
    QVector<QPair<QString, HiddenName>> takenByOthers;
    QHash<QString, QString> records; // random -> file name
    // The numbers of the names given back so far, by name: many files of
    // one name look at each of its numbers once.
    QHash<QString, int> numbers;
    // And of the names given in the done folder.
    QHash<QString, int> doneNumbers;
    FiledNames filedNames({doneFolder, errorFolder});
    QSet<QString> takenRandoms;
    if (DIR *dir = ::opendir(encoded(folder).constData())) {
        while (const struct dirent *entry = ::readdir(dir)) {
            if (entry->d_name[0] != '.')
                continue;
            const QString name = QFile::decodeName(entry->d_name);
            const HiddenName hidden = parseHiddenName(name);
            if (hidden.kind == HiddenName::taken && hidden.tag != tag && otherTags &&
                isHotTag(hidden.tag))
                takenByOthers.append(qMakePair(name, hidden));
            if (hidden.kind == HiddenName::none || hidden.tag != tag)
                continue;
            if (hidden.kind == HiddenName::taken) {
                taken.append(qMakePair(name, hidden));
                takenRandoms.insert(hidden.random);
            } else {
                records.insert(hidden.random, name);
            }
        }
        ::closedir(dir);
    }
    for (const auto &t : qAsConst(taken)) {
        const QString takenPath = folder + QLatin1Char('/') + t.first;
        QString name = t.second.name;
        TakenRecord record;
        const bool hasRecord = records.contains(t.second.random);
        const bool recorded =
            hasRecord &&
            readRecord(folder + QLatin1Char('/') + records.value(t.second.random), &record);
        if (hasRecord && !recorded && ignored)
            ignored->append(records.value(t.second.random));
        // A name cut in the taken name is whole in its record.
        if (recorded && record.name.startsWith(name))
            name = record.name;
        else
            record = TakenRecord();
        record.name = name;
        struct stat links;
        if (::lstat(encoded(takenPath).constData(), &links) == 0 && S_ISREG(links.st_mode) &&
            links.st_nlink > 1) {
            // A move through link and unlink was cut between the two. Back
            // in the input folder (the take, or its way back): the taken
            // name stays, and the file goes on from there. Into the done or
            // error folder: it is filed there, and the taken name goes.
            const QByteArray plain = encoded(folder + QLatin1Char('/') + name);
            struct stat st;
            if (::lstat(plain.constData(), &st) == 0 && st.st_dev == links.st_dev &&
                st.st_ino == links.st_ino) {
                ::unlink(plain.constData());
            } else if (!otherNameOf(takenPath, links, record, filedNames).isEmpty()) {
                if (::unlink(encoded(takenPath).constData()) == 0)
                    forgetTaken(takenPath);
                continue;
            }
        }
        if (recorded && copyStands(takenPath, record, {doneFolder, errorFolder})) {
            // Killed after its whole copy was named in the other folder:
            // the copy is the file; the taken name goes.
            struct stat st;
            if (::lstat(encoded(takenPath).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
                ::unlink(encoded(takenPath).constData()) == 0)
                forgetTaken(takenPath);
            continue;
        }
        const bool converted =
            recorded && !doneFolder.isEmpty() && resultStands(takenPath, record, processedFolder);
        if (converted && fileConverted(takenPath, record, doneFolder, tag, &doneNumbers[name]))
            continue;
        const int code = converted ? errno : 0;
        // Back under its name; one whose result stands keeps a record of it,
        // so that it is filed, not converted again, once the done folder
        // takes it.
        const QString path = folder + QLatin1Char('/') + name;
        int *next = &numbers[name];
        const QString back = converted ? putBackWithResult(takenPath, path, record, tag, next)
                                       : putBack(takenPath, path, next);
        if (back.isEmpty())
            continue;
        ++restored;
        if (converted && notFiled)
            notFiled->append({QFileInfo(back).fileName(), code});
    }
    // Files taken under another tag: by a hot folder on this folder under
    // the path it had before it was renamed. Their records are never read
    // (anyone may have planted them): a plain file goes back under the name
    // its taken name holds, nothing else.
    for (const auto &t : qAsConst(takenByOthers)) {
        const QString takenPath = folder + QLatin1Char('/') + t.first;
        struct stat st;
        if (::lstat(encoded(takenPath).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
            !renameBack(takenPath, folder + QLatin1Char('/') + t.second.name,
                        &numbers[t.second.name])
                 .isEmpty())
            ++restored;
    }
    // Records whose file was filed, or never taken, before a run was killed;
    // and those of sources put back beside their result, which are filed
    // now where they can be.
    for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
        if (takenRandoms.contains(it.key()))
            continue;
        const QString recordFile = folder + QLatin1Char('/') + it.value();
        const QByteArray path = encoded(recordFile);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0)
            continue;
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
            if (ignored)
                ignored->append(it.value());
            continue;
        }
        TakenRecord record;
        if (!doneFolder.isEmpty() && readRecord(recordFile, &record) &&
            fileKept(folder, recordFile, record, processedFolder, doneFolder, tag, notFiled,
                     &doneNumbers[record.name]))
            continue;
        ::unlink(path.constData());
    }
    return restored;
}

QString putBackWithResult(const QString &takenPath, const QString &path,
                          const TakenRecord &record, const QString &tag, int *next)
{
    const QString folder = QFileInfo(path).path();
    TakenRecord kept = record;
    kept.name = QFileInfo(path).fileName();
    kept.copy.clear();
    // The record is on disk before the file is back: a run killed between
    // the two leaves the file taken with its own record, which files it.
    QString keptPath;
    for (int attempt = 0; attempt < 16 && keptPath.isEmpty(); ++attempt) {
        const QString candidate = recordPath(folder, randomPart(), tag);
        if (writeRecord(candidate, kept))
            keptPath = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (!keptPath.isEmpty())
        syncPath(folder);
    const QString back = putBack(takenPath, path, next);
    if (keptPath.isEmpty())
        return back;
    if (back.isEmpty()) {
        ::unlink(encoded(keptPath).constData());
    } else if (back != path) {
        kept.name = QFileInfo(back).fileName();
        rewriteRecord(keptPath, kept);
    }
    return back;
}

QString folderLockPath(const QString &inputFolder)
{
    return inputFolder + QStringLiteral("/.tarvel-hotfolder.lock");
}

namespace {

QString processName(qint64 pid)
{
    QString target = QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid));
    if (target.endsWith(QLatin1String(" (deleted)")))
        target.chop(10);
    return QFileInfo(target).fileName();
}

// The locks the FolderLocks of this process hold, by device and inode, and
// the number of locks being made now on each device (between the first
// step of their making and their entry here): a lock being made on a hung
// share holds up no judging of locks on other disks. A folder whose device
// cannot be told counts by its lock's path instead, for itself alone. Read
// and changed only under the mutex, which is never held while a disk or
// /proc is waited for.
QMutex heldLocksMutex;
QSet<QPair<quint64, quint64>> heldLocks;
typedef QPair<quint64, QString> MakingPlace; // a device, or 0 and a lock's path
QHash<MakingPlace, int> locksBeingMade;

QMutex lockHookMutex;
std::function<void()> lockHook;

QByteArray lockContent()
{
    const qint64 pid = qint64(::getpid());
    return QByteArray::number(pid) + '\n' + processName(pid).toUtf8() + '\n' +
           QSysInfo::machineHostName().toUtf8() + '\n' + QSysInfo::machineUniqueId() + '\n' +
           QSysInfo::bootUniqueId() + '\n';
}

} // namespace

FolderLock::FolderLock(const QString &inputFolder) : m_path(folderLockPath(inputFolder)) {}

FolderLock::~FolderLock()
{
    unlock();
}

bool FolderLock::isStillHeld() const
{
    struct stat st;
    return m_fd >= 0 && ::lstat(encoded(m_path).constData(), &st) == 0 &&
           quint64(st.st_dev) == m_device && quint64(st.st_ino) == m_inode;
}

void FolderLock::unlock()
{
    if (m_fd < 0)
        return;
    // Only the lock this object made goes; where its folder was renamed,
    // under the name it has now.
    struct stat st;
    QByteArray path = encoded(m_path);
    if (!isStillHeld()) {
        const QString now =
            QFile::symLinkTarget(QStringLiteral("/proc/self/fd/") + QString::number(m_fd));
        path = now.isEmpty() || now.endsWith(QLatin1String(" (deleted)")) ? QByteArray()
                                                                          : encoded(now);
    }
    if (!path.isEmpty() && ::lstat(path.constData(), &st) == 0 &&
        quint64(st.st_dev) == m_device && quint64(st.st_ino) == m_inode)
        ::unlink(path.constData());
    QMutexLocker locker(&heldLocksMutex);
    heldLocks.remove(qMakePair(m_device, m_inode));
    ::close(m_fd);
    m_fd = -1;
    m_state = State::unlocked;
}

namespace {

// The hidden temporary a lock is written into before it gets the lock's
// name: the lock's name, ".", up to 8 random digits, ".new".
QString lockTemporary(const QString &lockPath)
{
    return lockPath + QLatin1Char('.') + randomPart() + QStringLiteral(".new");
}

bool isLockTemporary(const QString &fileName)
{
    const QString prefix = QFileInfo(folderLockPath(QStringLiteral("."))).fileName() +
                           QLatin1Char('.');
    if (!fileName.startsWith(prefix) || !fileName.endsWith(QLatin1String(".new")))
        return false;
    return isRandomPart(fileName.mid(prefix.size(), fileName.size() - prefix.size() - 4));
}

qint64 nowNanoseconds()
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + qint64(now.tv_nsec);
}

qint64 ageNanoseconds(const struct stat &st)
{
    return nowNanoseconds() -
           (qint64(st.st_mtim.tv_sec) * 1000000000 + qint64(st.st_mtim.tv_nsec));
}

// Writes content into a temporary beside lockPath and gives it the lock's
// name in one step, never over a file: no one ever sees the lock without
// its content. The descriptor of the lock, or -1 with errno set (EEXIST:
// there is a lock).
int publishLock(const QString &lockPath, const QByteArray &content)
{
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString temporary = lockTemporary(lockPath);
        const QByteArray file = encoded(temporary);
        const int fd =
            ::open(file.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return -1;
        // Its native lock before it has the lock's name, as other programs'
        // locks of the same kind have it: a program that finds it stale
        // (wrongly) cannot remove it.
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        errno = 0;
        if (!writeAll(fd, content) || ::fsync(fd) != 0 ||
            !kVR_Tarvel_HotfolderFiles::renameNoReplace(temporary, lockPath)) {
            const int code = errno != 0 ? errno : EIO;
            ::close(fd);
            ::unlink(file.constData());
            errno = code;
            return -1;
        }
        return fd;
    }
    errno = EEXIST;
    return -1;
}

// Removes the lock temporaries of folder that a run killed between the
// lock's link and the removal of its temporary left: this user's plain
// files older than the lock's grace whose native lock no one holds. The
// age, in nanoseconds, of the youngest left because it was younger or
// held (one that may still be being made; a held one counts as new), or
// -1 when none was.
qint64 removeLockTemporaries(const QString &folder)
{
    qint64 youngest = -1;
    DIR *dir = ::opendir(encoded(folder).constData());
    if (!dir)
        return youngest;
    while (const struct dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.')
            continue;
        const QString name = QFile::decodeName(entry->d_name);
        if (!isLockTemporary(name))
            continue;
        const QString file = folder + QLatin1Char('/') + name;
        const QByteArray path = encoded(file);
        struct stat st;
        if (::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid())
            continue;
        qint64 age = ageNanoseconds(st);
        if (age > lockGraceNanoseconds) {
            // Its time may be another computer's, or its making slow: the
            // program making it holds its native lock from its start, and
            // one held is left as new.
            const int fd = openPlainFile(file, true, -1, nullptr);
            if (fd < 0)
                continue;
            struct stat opened;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
                age = 0;
            } else if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev &&
                       opened.st_ino == st.st_ino) {
                ::unlink(path.constData());
            }
            ::close(fd);
        }
        if (age <= lockGraceNanoseconds && (youngest < 0 || age < youngest))
            youngest = std::max<qint64>(age, 0);
    }
    ::closedir(dir);
    return youngest;
}

} // namespace

void FolderLock::noteTemporariesLeft(qint64 youngestAge)
{
    m_temporariesLeft = youngestAge >= 0;
    if (m_temporariesLeft) {
        // Looked at again once the youngest has passed the grace.
        m_temporariesDue.start();
        m_temporariesWaitMs = (lockGraceNanoseconds - youngestAge) / 1000000 + 1;
    }
}

void FolderLock::removeTemporariesLeft()
{
    if (m_fd < 0 || !m_temporariesLeft || m_temporariesDue.elapsed() < m_temporariesWaitMs)
        return;
    noteTemporariesLeft(removeLockTemporaries(QFileInfo(m_path).path()));
}

FolderLock::State FolderLock::tryLock()
{
    if (m_fd >= 0)
        return m_state;
    m_holder.clear();
    m_refusal = Refusal::none;
    m_error = 0;
    const QByteArray path = encoded(m_path);
    const QByteArray content = lockContent();
    // The disk of the lock's folder (the folder's own device number, which
    // tries of the same folder find alike); a folder that cannot be statted
    // is a place of its own.
    struct stat folder;
    const MakingPlace place =
        ::stat(encoded(QFileInfo(m_path).path()).constData(), &folder) == 0
            ? MakingPlace(quint64(folder.st_dev), QString())
            : MakingPlace(0, m_path);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // A lock of this process is known as being made on its folder's
        // disk before it has its name, and as one of its own before that
        // ends: a try of another thread never takes it for a copy. The disk
        // is waited for without the mutex: a folder on a hung share holds up
        // no other folder.
        {
            QMutexLocker locker(&heldLocksMutex);
            ++locksBeingMade[place];
        }
        std::function<void()> hook;
        {
            QMutexLocker locker(&lockHookMutex);
            hook = lockHook;
        }
        if (hook)
            hook();
        const int fd = publishLock(m_path, content);
        const int published = errno;
        // The lock's own number, which a rename on some file systems
        // changes: only that file goes at unlock.
        struct stat made;
        const bool known =
            fd >= 0 && (::lstat(path.constData(), &made) == 0 || ::fstat(fd, &made) == 0);
        const int numbered = errno;
        {
            QMutexLocker locker(&heldLocksMutex);
            if (--locksBeingMade[place] <= 0)
                locksBeingMade.remove(place);
            if (known)
                heldLocks.insert(qMakePair(quint64(made.st_dev), quint64(made.st_ino)));
        }
        if (fd >= 0) {
            if (!known) {
                m_error = numbered != 0 ? numbered : EIO;
                ::close(fd);
                return m_state = State::cannotCreate;
            }
            m_fd = fd;
            m_device = quint64(made.st_dev);
            m_inode = quint64(made.st_ino);
            noteTemporariesLeft(removeLockTemporaries(QFileInfo(m_path).path()));
            return m_state = State::held;
        }
        errno = published;
        if (errno != EEXIST) {
            m_error = errno;
            return m_state = State::cannotCreate;
        }
        // Something has the name: read it as a lock, if it is one.
        ++recordReads;
        qint64 size = 0;
        Refusal why = Refusal::none;
        const int existing = openPlainFile(m_path, false, maxLockBytes, &why, &size);
        if (existing < 0) {
            if (why == Refusal::missing)
                continue; // gone meanwhile: try again
            m_refusal = why;
            return m_state = State::notAFile;
        }
        // Open until it is judged (and removed): no new lock can have its
        // number meanwhile.
        const OpenFile judged{existing};
        struct stat st;
        ::fstat(existing, &st);
        QByteArray bytes(int(maxLockBytes), '\0');
        const ssize_t got = ::read(existing, bytes.data(), std::size_t(bytes.size()));
        bytes.truncate(got > 0 ? int(got) : 0);
        const QList<QByteArray> lines = bytes.split('\n');
        const auto line = [&lines](int i) {
            return i < lines.size() ? lines.at(i).trimmed() : QByteArray();
        };
        if (st.st_uid != ::geteuid()) {
            // Another user's: neither judged nor removed.
            m_refusal = Refusal::notOwned;
            m_holder = QString::fromUtf8(line(2));
            return m_state = State::heldElsewhere;
        }
        bool pidOk = false;
        const qint64 pid = line(0).toLongLong(&pidOk);
        const QByteArray program = line(1);
        const QByteArray host = line(2);
        const QByteArray machine = line(3);
        const QByteArray boot = line(4);
        bool stale = false;
        if (!pidOk || pid <= 0 || program.isEmpty() || (host.isEmpty() && machine.isEmpty())) {
            // Not a whole lock: cut short by a kill or a power loss while
            // an earlier run wrote it in place, or planted. One this young
            // may still be being written (by a program that writes it in
            // place): it is waited for.
            if (ageNanoseconds(st) <= lockGraceNanoseconds) {
                m_holder = QSysInfo::machineHostName();
                return m_state = State::heldHere;
            }
            stale = true;
        } else {
            const QByteArray ourMachine = QSysInfo::machineUniqueId();
            const bool thisMachine = !machine.isEmpty() && !ourMachine.isEmpty()
                                         ? machine == ourMachine
                                         : host == QSysInfo::machineHostName().toUtf8();
            if (!thisMachine) {
                m_holder = QString::fromUtf8(host);
                return m_state = State::heldElsewhere;
            }
            const QByteArray ourBoot = QSysInfo::bootUniqueId();
            if (!boot.isEmpty() && !ourBoot.isEmpty() && boot != ourBoot)
                stale = true; // made before the machine last started
            if (!stale && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
                stale = true;
            if (!stale) {
                // A process of that id that runs another program now.
                const QString running = processName(pid);
                if (!running.isEmpty() && running != QString::fromUtf8(program))
                    stale = true;
            }
            // One that names this process but is none of its locks, nor
            // one being made: a copy (the folder copied, or put back from a
            // copy, while it was served).
            if (!stale && pid == qint64(::getpid())) {
                QMutexLocker locker(&heldLocksMutex);
                stale = !locksBeingMade.contains(place) &&
                        !heldLocks.contains(qMakePair(quint64(st.st_dev), quint64(st.st_ino)));
            }
            if (!stale) {
                m_holder = QString::fromUtf8(host);
                return m_state = State::heldHere;
            }
        }
        // The lock of an ended process: removed while it is the file read,
        // and only with its native lock, which a program that removes it
        // holds as well. Of two that find it stale, one removes it; the
        // other never removes the lock the first made in its place.
        if (::flock(existing, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
            m_holder = QSysInfo::machineHostName();
            return m_state = State::heldHere;
        }
        struct stat now;
        if (::lstat(path.constData(), &now) == 0 && now.st_dev == st.st_dev &&
            now.st_ino == st.st_ino)
            ::unlink(path.constData());
    }
    m_holder = QSysInfo::machineHostName();
    return m_state = State::heldHere;
}

void removeLeftovers(const QString &inputFolder, const QStringList &outputFolders,
                     QStringList *ignored, QList<SourceNotFiled> *notFiled)
{
    const QString tag = temporaryTag(inputFolder);
    for (const QString &folder : outputFolders) {
        if (!folder.isEmpty())
            removeTemporaries(folder, tag);
    }
    // Only the holder of the folder's lock takes files there: every taken
    // file of the tag is a killed run's.
    const QString processed = outputFolders.value(0);
    const QString done = outputFolders.value(1);
    const QString error = outputFolders.value(2);
    restoreTaken(inputFolder, tag, done, true, ignored, error, processed, notFiled);
}

namespace {

// The tidies of this process at work on a lock's path: how many there are
// (from before their try of the lock to after they let go of it) and how
// many have ended, while any tidy or try of tryLockBesideTidy is at work on
// the path (watching: the tries); a path no one works on has no entry, so
// that the entries follow the folders at work, not all ever tidied. Read
// and changed only under the mutex, which is never held while a lock is
// tried: a folder on a hung share holds up no other.
struct Tidies
{
    int atWork = 0;
    int watching = 0;
    quint64 ended = 0;
};
QMutex tidyMutex;
QHash<QString, Tidies> tidies;

QMutex tidyHookMutex;
std::function<void()> tidyHook;
std::atomic<quint64> tidyLocksMetSoFar{0};

// A tidy's or a try's share in the entry of a lock's path, for its life:
// let go of on every way out, an exception's too.
class TidyShare
{
public:
    TidyShare(const QString &lockPath, bool tidy) : m_path(lockPath), m_tidy(tidy)
    {
        QMutexLocker locker(&tidyMutex);
        Tidies &t = tidies[m_path];
        ++(m_tidy ? t.atWork : t.watching);
    }
    ~TidyShare()
    {
        QMutexLocker locker(&tidyMutex);
        const auto at = tidies.find(m_path);
        if (at == tidies.end())
            return;
        if (m_tidy) {
            --at->atWork;
            ++at->ended;
        } else {
            --at->watching;
        }
        if (at->atWork <= 0 && at->watching <= 0)
            tidies.erase(at);
    }
    TidyShare(const TidyShare &) = delete;
    TidyShare &operator=(const TidyShare &) = delete;

    Tidies now() const
    {
        QMutexLocker locker(&tidyMutex);
        return tidies.value(m_path);
    }

private:
    const QString m_path;
    const bool m_tidy;
};

} // namespace

bool removeLeftoversUnlessServed(const QString &inputFolder, const QStringList &outputFolders)
{
    if (inputFolder.isEmpty() || !QFileInfo(inputFolder).isDir())
        return false;
    // At work from before the try to after the lock is let go of, on every
    // way out.
    const TidyShare atWork(folderLockPath(inputFolder), true);
    FolderLock lock(inputFolder);
    if (lock.tryLock() != FolderLock::State::held)
        return false;
    std::function<void()> hook;
    {
        QMutexLocker locker(&tidyHookMutex);
        hook = tidyHook;
    }
    if (hook)
        hook();
    removeLeftovers(inputFolder, outputFolders);
    lock.unlock();
    return true;
}

FolderLock::State tryLockBesideTidy(FolderLock &lock, bool *byTidy)
{
    // A lock met that a tidy of this process held at any time of the try
    // is the tidy's: one at work before the try or after it, or one that
    // ended meanwhile.
    const TidyShare watching(lock.path(), false);
    const Tidies before = watching.now();
    const FolderLock::State state = lock.tryLock();
    *byTidy = false;
    if (state == FolderLock::State::heldHere) {
        const Tidies after = watching.now();
        *byTidy = before.atWork > 0 || after.atWork > 0 || after.ended != before.ended;
    }
    if (*byTidy)
        ++tidyLocksMetSoFar;
    return state;
}

int tidyPathsKept()
{
    QMutexLocker locker(&tidyMutex);
    return tidies.size();
}

void setLockHook(const std::function<void()> &hook)
{
    QMutexLocker locker(&lockHookMutex);
    lockHook = hook;
}

void setTidyHook(const std::function<void()> &hook)
{
    QMutexLocker locker(&tidyHookMutex);
    tidyHook = hook;
}

quint64 tidyLocksMet()
{
    return tidyLocksMetSoFar.load();
}

quint64 recordsRead()
{
    return recordReads.load();
}

quint64 takenListings()
{
    return listings.load();
}

} // namespace kVR_Tarvel_HotfolderFiles
