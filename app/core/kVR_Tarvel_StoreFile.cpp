#include "kVR_Tarvel_StoreFile.h"

#include "engine/kVR_ColorIniText.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QMutex>
#include <QMutexLocker>
#include <QSysInfo>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <ctime>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char hexDigits[] = "0123456789ABCDEF";

// A key (or section name) in the store's text: "/" becomes "\", letters,
// digits, "_", "-" and "." stay, every other character is written as %XX or
// %UXXXX.
void appendKey(const QString &key, QByteArray &out)
{
    for (const QChar c : key) {
        const ushort ch = c.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')
                   || ch == '_' || ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += hexDigits[ch / 16];
            out += hexDigits[ch % 16];
        } else {
            out += "%U";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += hexDigits[(ch >> shift) & 0xF];
        }
    }
}

// A text value: control characters, quotes and backslashes escaped, every
// character from 0x7F on as \x<hex> (a following hex digit escaped as well,
// so that it does not join the number), and the whole quoted when it holds
// ";", "," or "=" or begins or ends with a space.
void appendText(const QString &text, QByteArray &out)
{
    const int start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfHex = false;
    for (const QChar c : text) {
        const ushort ch = c.unicode();
        if (ch == ';' || ch == ',' || ch == '=')
            needsQuotes = true;
        if (escapeNextIfHex
            && ((ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F'))) {
            out += "\\x" + QByteArray::number(ch, 16);
            continue;
        }
        escapeNextIfHex = false;
        switch (ch) {
        case 0:
            out += "\\0";
            escapeNextIfHex = true;
            break;
        case '\a':
            out += "\\a";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\v':
            out += "\\v";
            break;
        case '"':
        case '\\':
            out += '\\';
            out += char(ch);
            break;
        default:
            if (ch <= 0x1F || ch >= 0x7F) {
                out += "\\x" + QByteArray::number(ch, 16);
                escapeNextIfHex = true;
            } else {
                out += char(ch);
            }
        }
    }
    if (needsQuotes
        || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// A value as the store's text holds it before escaping: texts and numbers as
// their text (a leading "@" doubled), rectangles, sizes and points in their
// own form, anything else as its data stream (date-times in their own).
QString valueText(const QVariant &v)
{
    switch (v.userType()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray a = v.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(a.constData(), a.size())
               + QLatin1Char(')');
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double:
    case QMetaType::QKeySequence: {
        QString result = v.toString();
        if (result.contains(QChar::Null))
            result = QLatin1String("@String(") + result + QLatin1Char(')');
        else if (result.startsWith(QLatin1Char('@')))
            result.prepend(QLatin1Char('@'));
        return result;
    }
    case QMetaType::QRect: {
        const QRect r = v.toRect();
        return QString::asprintf("@Rect(%d %d %d %d)", r.x(), r.y(), r.width(), r.height());
    }
    case QMetaType::QSize: {
        const QSize s = v.toSize();
        return QString::asprintf("@Size(%d %d)", s.width(), s.height());
    }
    case QMetaType::QPoint: {
        const QPoint p = v.toPoint();
        return QString::asprintf("@Point(%d %d)", p.x(), p.y());
    }
    default: {
        // A date-time in the stream version that keeps its offset or time
        // zone.
        const bool dateTime = v.userType() == QMetaType::QDateTime;
        QByteArray a;
        {
            QDataStream s(&a, QIODevice::WriteOnly);
            s.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            s << v;
        }
        return QLatin1String(dateTime ? "@DateTime(" : "@Variant(")
               + QLatin1String(a.constData(), a.size()) + QLatin1Char(')');
    }
    }
}

void appendValue(const QVariant &value, QByteArray &out)
{
    const bool list = value.userType() == QMetaType::QStringList
        || (value.userType() == QMetaType::QVariantList && value.toList().size() != 1);
    if (!list) {
        appendText(valueText(value), out);
        return;
    }
    const QVariantList items = value.toList();
    if (items.isEmpty()) {
        // An empty list, told apart from a list of one empty text.
        out += "@Invalid()";
        return;
    }
    for (int i = 0; i < items.size(); ++i) {
        if (i != 0)
            out += ", ";
        appendText(valueText(items.at(i)), out);
    }
}

struct ThreadWrite
{
    kVR_Tarvel_StoreWrite last;
};
thread_local ThreadWrite threadWrite;

// The reason every write is refused (0: none).
std::atomic<int> writeRefused{0};

// The skipped lines not told yet.
QMutex skipsMutex;
QList<kVR_Tarvel_StoreSkip> untoldSkips;

// Writes all of bytes to fd; the errno of the failure, 0 when every byte was
// written.
int writeAll(int fd, const char *bytes, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, bytes + done, size_t(size - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno ? errno : EIO;
        }
        if (n == 0)
            return ENOSPC;
        done += n;
    }
    return 0;
}

kVR_Tarvel_FileStamp stampOf(const struct stat &st)
{
    kVR_Tarvel_FileStamp stamp;
    stamp.present = true;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.size = qint64(st.st_size);
    stamp.changed = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

bool readStore(QIODevice &device, QSettings::SettingsMap &map)
{
    // Too large to be read in memory: nothing may be written over it either.
    if (device.size() > kVR_Tarvel_maxStoreFileSize) {
        kVR_Tarvel_refuseStoreWrites(kVR_Tarvel_storeTooLargeError);
        return false;
    }
    // Read no further than the largest file, should it grow meanwhile.
    QByteArray text;
    for (;;) {
        const QByteArray chunk = device.read(1 << 20);
        if (chunk.isEmpty())
            break;
        if (text.size() + qint64(chunk.size()) > kVR_Tarvel_maxStoreFileSize) {
            kVR_Tarvel_refuseStoreWrites(kVR_Tarvel_storeTooLargeError);
            return false;
        }
        text += chunk;
    }
    // A read that stopped early is no store: nothing may be written over a
    // file that was not read.
    if (text.size() != device.size()) {
        kVR_Tarvel_refuseStoreWrites(kVR_Tarvel_storeNotReadError);
        return false;
    }
    // A damaged line costs that line, not the store.
    QList<int> skipped;
    if (!kVR_Tarvel_readStoreText(text, &map, &skipped)) {
        const QFileDevice *file = qobject_cast<const QFileDevice *>(&device);
        QMutexLocker lock(&skipsMutex);
        untoldSkips.append({file ? file->fileName() : QString(), skipped});
    }
    return true;
}

bool writeStore(QIODevice &device, const QSettings::SettingsMap &map)
{
    kVR_Tarvel_StoreWrite &last = threadWrite.last;
    last = kVR_Tarvel_StoreWrite();
    last.called = true;
    if (const int refused = writeRefused) {
        last.error = refused;
        return false;
    }
    const QByteArray text = kVR_Tarvel_storeText(map);
    QFileDevice *file = qobject_cast<QFileDevice *>(&device);
    const int fd = file ? file->handle() : -1;
    // The save file's name is the file it replaces.
    if (file)
        last.before = kVR_Tarvel_fileStamp(file->fileName());
    if (fd < 0) {
        // No descriptor to check the writes on: the device's own count.
        errno = 0;
        if (device.write(text) != text.size() || (file && !file->flush())) {
            last.error = errno ? errno : EIO;
            return false;
        }
    } else {
        errno = 0;
        if (!file->flush()) {
            last.error = errno ? errno : EIO;
            return false;
        }
        last.error = writeAll(fd, text.constData(), text.size());
        if (last.error)
            return false;
        // On the disk before the file is put in place of the old one.
        while (::fsync(fd) != 0) {
            if (errno != EINTR) {
                last.error = errno ? errno : EIO;
                return false;
            }
        }
        // Known by its inode once it is renamed into place.
        struct stat st;
        if (::fstat(fd, &st) != 0) {
            last.error = errno ? errno : EIO;
            return false;
        }
        last.written = stampOf(st);
        // Whole: a copy a killed run leaves can now be known for ours.
        kVR_Tarvel_noteStoreCopy(device);
    }
    last.ok = true;
    last.size = text.size();
    return true;
}

} // namespace

QSettings::Format kVR_Tarvel_storeFormat()
{
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), readStore, writeStore, Qt::CaseSensitive);
    return format;
}

QByteArray kVR_Tarvel_storeText(const QSettings::SettingsMap &map)
{
    // Section name -> (key within the section -> value); the keys without a
    // section are the section "General", written first.
    QMap<QString, QMap<QString, QVariant>> sections;
    for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
        const QString &key = it.key();
        const int slash = key.indexOf(QLatin1Char('/'));
        if (slash < 0)
            sections[QString()].insert(key, it.value());
        else
            sections[key.left(slash)].insert(key.mid(slash + 1), it.value());
    }
    QByteArray out;
    bool first = true;
    for (auto s = sections.constBegin(); s != sections.constEnd(); ++s) {
        QByteArray name;
        appendKey(s.key(), name);
        if (name.isEmpty())
            name = "[General]";
        else if (qstricmp(name.constData(), "general") == 0)
            name = "[%General]";
        else
            name = '[' + name + ']';
        if (!first)
            out += '\n';
        first = false;
        out += name;
        out += '\n';
        for (auto k = s.value().constBegin(); k != s.value().constEnd(); ++k) {
            appendKey(k.key(), out);
            out += '=';
            appendValue(k.value(), out);
            out += '\n';
        }
    }
    return out;
}

bool kVR_Tarvel_readStoreText(const QByteArray &text, QSettings::SettingsMap *map,
                              QList<int> *skippedLines)
{
    QList<int> skipped;
    *map = kVR_Color_readIniText(text, &skipped);
    if (skippedLines)
        *skippedLines = skipped;
    return skipped.isEmpty();
}

QList<kVR_Tarvel_StoreSkip> kVR_Tarvel_takeStoreSkips()
{
    QMutexLocker lock(&skipsMutex);
    QList<kVR_Tarvel_StoreSkip> skips;
    skips.swap(untoldSkips);
    return skips;
}

void kVR_Tarvel_resetStoreWrite()
{
    threadWrite.last = kVR_Tarvel_StoreWrite();
}

kVR_Tarvel_StoreWrite kVR_Tarvel_lastStoreWrite()
{
    return threadWrite.last;
}

void kVR_Tarvel_noteRefusedStoreWrite(int error)
{
    kVR_Tarvel_StoreWrite &last = threadWrite.last;
    last = kVR_Tarvel_StoreWrite();
    last.called = true;
    last.error = error ? error : writeRefused ? int(writeRefused) : EIO;
}

void kVR_Tarvel_refuseStoreWrites(int error)
{
    if (error == 0) {
        writeRefused = 0;
        return;
    }
    int none = 0;
    writeRefused.compare_exchange_strong(none, error);
}

int kVR_Tarvel_storeWritesRefused()
{
    return writeRefused;
}

kVR_Tarvel_FileStamp kVR_Tarvel_fileStamp(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return kVR_Tarvel_FileStamp();
    return stampOf(st);
}

bool kVR_Tarvel_sameFile(const kVR_Tarvel_FileStamp &a, const kVR_Tarvel_FileStamp &b)
{
    return a.present && b.present && a.device == b.device && a.inode == b.inode;
}

QString kVR_Tarvel_firstSpecialFile(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        const QByteArray name = QFile::encodeName(path);
        struct stat st;
        if (::stat(name.constData(), &st) == 0) {
            if (!S_ISREG(st.st_mode))
                return path;
            continue;
        }
        // A lock that is a link leading to nothing (or round in a loop): the
        // settings library can neither make its lock there nor read whose it
        // is, and waits for ever. Anything else absent has nothing to wait on.
        if ((path.endsWith(QLatin1String(".lock")) || path.endsWith(QLatin1String(".rmlock")))
            && ::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
            return path;
    }
    return QString();
}

QString kVR_Tarvel_firstLockNotRemovable(const QStringList &locks)
{
    const uid_t user = ::getuid();
    for (const QString &lock : locks) {
        const QByteArray name = QFile::encodeName(lock);
        struct stat st;
        if (lock.isEmpty() || ::lstat(name.constData(), &st) != 0)
            continue;
        const QByteArray folder = QFile::encodeName(QFileInfo(lock).absolutePath());
        struct stat dir;
        if (::stat(folder.constData(), &dir) != 0 || ::access(folder.constData(), W_OK | X_OK) != 0)
            return lock;
        if ((dir.st_mode & S_ISVTX) && user != 0 && st.st_uid != user && dir.st_uid != user)
            return lock;
    }
    return QString();
}

QString kVR_Tarvel_storeErrorText(int error)
{
    // The reasons, each with the context and comment lupdate sees here.
    struct Reason
    {
        const char *source;
        const char *comment;
    };
    static const char *const context = "kVR_Tarvel_Application";
    static const Reason diskFull =
        QT_TRANSLATE_NOOP3("kVR_Tarvel_Application", "the disk is full", "Reason of a failed store");
    static const Reason readOnly = QT_TRANSLATE_NOOP3(
        "kVR_Tarvel_Application", "the folder is read-only", "Reason of a failed store");
    static const Reason noPermission =
        QT_TRANSLATE_NOOP3("kVR_Tarvel_Application", "there is no permission to write there",
                           "Reason of a failed store");
    static const Reason notRegular =
        QT_TRANSLATE_NOOP3("kVR_Tarvel_Application", "the settings file is not a regular file",
                           "Reason of a failed store");
    static const Reason tooLarge = QT_TRANSLATE_NOOP3(
        "kVR_Tarvel_Application", "the file would be too large", "Reason of a failed store");
    static const Reason notRead = QT_TRANSLATE_NOOP3(
        "kVR_Tarvel_Application", "the settings file could not be read whole at the start",
        "Reason of a failed store");
    static const Reason tooLargeToRead = QT_TRANSLATE_NOOP3(
        "kVR_Tarvel_Application", "the settings file is too large to be read",
        "Reason of a failed store");
    static const Reason changed = QT_TRANSLATE_NOOP3(
        "kVR_Tarvel_Application", "the file was changed by something else while it was stored",
        "Reason of a failed store");
    static const Reason lockNotRemovable = QT_TRANSLATE_NOOP3(
        "kVR_Tarvel_Application",
        "its lock file cannot be removed: it is another user's, or its folder is write-protected",
        "Reason of a failed store");
    static const Reason lockHeld = QT_TRANSLATE_NOOP3(
        "kVR_Tarvel_Application",
        "another program has been writing it for a long time and has not finished",
        "Reason of a failed store");
    static const Reason ioError = QT_TRANSLATE_NOOP3(
        "kVR_Tarvel_Application", "input/output error (%1)", "Reason of a failed store");
    Reason text = ioError;
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        text = diskFull;
        break;
    case EROFS:
        text = readOnly;
        break;
    case EACCES:
    case EPERM:
        text = noPermission;
        break;
    case EISDIR:
    case EINVAL:
    case kVR_Tarvel_storeNotRegularError:
        text = notRegular;
        break;
    case EFBIG:
        text = tooLarge;
        break;
    case kVR_Tarvel_storeNotReadError:
        text = notRead;
        break;
    case kVR_Tarvel_storeChangedError:
        text = changed;
        break;
    case kVR_Tarvel_storeTooLargeError:
        text = tooLargeToRead;
        break;
    case kVR_Tarvel_storeLockNotRemovableError:
        text = lockNotRemovable;
        break;
    case kVR_Tarvel_storeLockHeldError:
        text = lockHeld;
        break;
    default:
        return QCoreApplication::translate(context, ioError.source, ioError.comment)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    return QCoreApplication::translate(context, text.source, text.comment);
}

namespace {

// The lock the settings library takes to write fileName.
QByteArray lockOf(const QString &fileName)
{
    return QFile::encodeName(fileName + QStringLiteral(".lock"));
}

// A lock holds a few short lines: the holder's process id, its name, its
// machine and ids of the machine and its boot, then the copies noted.
const qint64 maxLockSize = 4096;
const char copyLine[] = "copy ";

// Opens path for reading or appending without following a last link and
// without waiting; -1 unless it is a regular file of at most maxLockSize
// bytes (st receives its status). Anything else is not opened at all.
int openLock(const QByteArray &path, int flags, struct stat *st)
{
    if (::lstat(path.constData(), st) != 0 || !S_ISREG(st->st_mode))
        return -1;
    int fd;
    do {
        fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return -1;
    if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || st->st_size > maxLockSize) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The lines of the lock open at fd (at most maxLockSize bytes).
QList<QByteArray> lockLines(int fd)
{
    QByteArray text(int(maxLockSize), '\0');
    qint64 done = 0;
    while (done < maxLockSize) {
        const ssize_t n = ::pread(fd, text.data() + done, size_t(maxLockSize - done), done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    text.truncate(int(done));
    return text.split('\n');
}

// The file name of the program running as pid, as the settings library finds
// it; empty when it is not known (no such process, or another user's).
QByteArray programOf(qint64 pid)
{
    const QByteArray link = "/proc/" + QByteArray::number(pid) + "/exe";
    QByteArray target(4096, '\0');
    const ssize_t n = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (n <= 0 || n >= target.size())
        return QByteArray();
    target.truncate(int(n));
    const QByteArray deleted = " (deleted)";
    if (target.endsWith(deleted))
        target.chop(deleted.size());
    return target.mid(target.lastIndexOf('/') + 1);
}

// Who holds a lock, as its note tells.
enum class LockHolder {
    // The note names no process or no program: it is empty, or cut short
    // before its program's line ends. Its writer writes it whole at once,
    // so an old one was left by a writer that ended while writing it (or a
    // crash lost it): the settings library takes it over once it is old.
    unknown,
    // A program of another machine.
    elsewhere,
    // This process.
    thisProcess,
    // A program of this machine that has ended.
    ended,
    // The process runs another program than the note names: the holder has
    // ended and its number was given to another.
    otherProgram,
    // A process of this machine that runs the program the note names, or
    // one whose program cannot be told (another user's process): it may
    // still hold the lock.
    running,
};

// A lock's note: only its whole lines (each ended by its newline), as a
// line cut short reads as another number or name.
struct LockNote
{
    LockHolder holder = LockHolder::unknown;
    QList<QByteArray> lines;
};

// The first lines of a note: the holder's process id, its program, its
// machine; the copies noted follow them.
const int headerLines = 3;

// Reads the note of the lock open at fd, the one reading of a lock's holder
// for every use: a process of this machine that may run the program its
// note names (another user's, whose program cannot be told, included) is
// taken for one that runs.
LockNote readLockNote(int fd)
{
    LockNote note;
    note.lines = lockLines(fd);
    note.lines.removeLast();
    bool ok = false;
    const qint64 pid = note.lines.isEmpty() ? 0 : note.lines.first().toLongLong(&ok);
    if (!ok || pid <= 0)
        return note;
    // A note without its machine is this machine's, as the settings library
    // reads it.
    const QByteArray host = note.lines.size() > 2 ? note.lines.at(2) : QByteArray();
    if (!host.isEmpty() && host != QSysInfo::machineHostName().toUtf8()) {
        note.holder = LockHolder::elsewhere;
        return note;
    }
    if (pid == qint64(::getpid())) {
        note.holder = LockHolder::thisProcess;
        return note;
    }
    if (::kill(pid_t(pid), 0) != 0 && errno == ESRCH) {
        note.holder = LockHolder::ended;
        return note;
    }
    // Without the program's line, a running process of that number tells
    // nothing: after a restart most small numbers run something.
    if (note.lines.size() < 2 || note.lines.at(1).isEmpty())
        return note;
    note.holder = LockHolder::running;
    QFileInfo named(QFile::decodeName(note.lines.at(1)));
    if (named.isSymLink())
        named.setFile(named.symLinkTarget());
    const QByteArray program = programOf(pid);
    if (!program.isEmpty() && program != QFile::encodeName(named.fileName()))
        note.holder = LockHolder::otherProgram;
    return note;
}

// Whether name is that of a copy of the file named base: base, a dot and six
// letters.
bool isCopyName(const char *name, const QByteArray &base)
{
    const size_t length = std::strlen(name);
    if (length != size_t(base.size()) + 7 || std::strncmp(name, base.constData(), base.size()) != 0
        || name[base.size()] != '.')
        return false;
    for (size_t i = size_t(base.size()) + 1; i < length; ++i) {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
            return false;
    }
    return true;
}

// The path a chain of symbolic links from fileName ends at (fileName when
// there are none, or too many), as the settings library's save file follows
// them.
QFileInfo renamedInto(const QString &fileName)
{
    QFileInfo file(fileName);
    int depth = 128;
    while (--depth && file.isSymLink())
        file.setFile(file.symLinkTarget());
    return depth > 0 ? file : QFileInfo(fileName);
}

} // namespace

void kVR_Tarvel_noteStoreCopy(QIODevice &device)
{
    QFileDevice *file = qobject_cast<QFileDevice *>(&device);
    const int fd = file ? file->handle() : -1;
    // Its last bytes in the file first: its size and modification time are
    // then those it keeps.
    struct stat copy;
    if (fd < 0 || !file->flush() || ::fstat(fd, &copy) != 0)
        return;
    struct stat st;
    const int lock = openLock(lockOf(file->fileName()), O_RDWR | O_APPEND, &st);
    if (lock < 0)
        return;
    // Only a lock this process holds.
    if (readLockNote(lock).holder == LockHolder::thisProcess) {
        const QByteArray line = copyLine + QByteArray::number(quint64(copy.st_dev)) + ' '
                                + QByteArray::number(quint64(copy.st_ino)) + ' '
                                + QByteArray::number(qint64(copy.st_size)) + ' '
                                + QByteArray::number(qint64(copy.st_mtim.tv_sec)) + ' '
                                + QByteArray::number(qint64(copy.st_mtim.tv_nsec)) + '\n';
        writeAll(lock, line.constData(), line.size());
    }
    ::close(lock);
}

namespace {

// A lock as it was when its folder was listed: the same lock found again
// (a stale one stays until a store takes it over) is not read again.
struct HandledLock
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 modifiedSec = 0;
    qint64 modifiedNsec = 0;
    bool operator==(const HandledLock &other) const
    {
        return device == other.device && inode == other.inode
               && modifiedSec == other.modifiedSec && modifiedNsec == other.modifiedNsec;
    }
};

HandledLock handledLockOf(const struct stat &st)
{
    return {quint64(st.st_dev), quint64(st.st_ino), qint64(st.st_mtim.tv_sec),
            qint64(st.st_mtim.tv_nsec)};
}

QMutex handledLocksMutex;
QMap<QByteArray, HandledLock> handledLocks;

// A left copy is named within the save that noted it in the lock: its
// status changed at most this long from the lock's last change.
const qint64 copyNamedWithinSec = 60;

} // namespace

void kVR_Tarvel_removeLeftCopy(const QString &fileName)
{
    const QByteArray lockPath = lockOf(fileName);
    struct stat st;
    const int lock = openLock(lockPath, O_RDONLY, &st);
    if (lock < 0)
        return;
    // Only a lock this user made: one planted by another in a folder others
    // can write to names no copy of ours.
    if (st.st_uid != ::getuid()) {
        ::close(lock);
        return;
    }
    const HandledLock handled = handledLockOf(st);
    {
        QMutexLocker locker(&handledLocksMutex);
        const auto it = handledLocks.constFind(lockPath);
        if (it != handledLocks.constEnd() && *it == handled) {
            ::close(lock);
            return;
        }
    }
    const LockNote note = readLockNote(lock);
    ::close(lock);
    // Only a lock of this machine whose process has ended: one of this
    // process may be a save under way, and a process that runs may be the
    // holder still, whatever program it runs.
    if (note.holder != LockHolder::ended)
        return;
    // Its program has ended: the lock stays as it is until a store takes it
    // over, and what it notes is handled once.
    {
        QMutexLocker locker(&handledLocksMutex);
        handledLocks.insert(lockPath, handled);
    }
    // The copy noted last: its device, inode, size and modification time
    // (seconds, nanoseconds). An inode number alone may have been given to
    // another file since (one of the user's, once the copy was removed).
    quint64 noted[5] = {};
    bool found = false;
    for (const QByteArray &line : note.lines.mid(headerLines)) {
        if (!line.startsWith(copyLine))
            continue;
        const QList<QByteArray> numbers = line.mid(int(sizeof copyLine) - 1).split(' ');
        if (numbers.size() != 5)
            continue;
        quint64 values[5];
        bool ok = true;
        for (int n = 0; n < 5 && ok; ++n)
            values[n] = numbers.at(n).toULongLong(&ok);
        if (ok) {
            std::copy(values, values + 5, noted);
            found = true;
        }
    }
    if (!found)
        return;
    const QFileInfo target = renamedInto(fileName);
    const QByteArray folder = QFile::encodeName(target.absolutePath());
    const QByteArray base = QFile::encodeName(target.fileName());
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    while (const dirent *entry = ::readdir(dir)) {
        if (!isCopyName(entry->d_name, base))
            continue;
        const QByteArray path = folder + '/' + entry->d_name;
        struct stat copy;
        if (::lstat(path.constData(), &copy) == 0 && S_ISREG(copy.st_mode)
            && quint64(copy.st_dev) == noted[0] && quint64(copy.st_ino) == noted[1]
            && quint64(copy.st_size) == noted[2] && quint64(copy.st_mtim.tv_sec) == noted[3]
            && quint64(copy.st_mtim.tv_nsec) == noted[4] && copy.st_nlink == 1
            && copy.st_uid == ::getuid()
            && qAbs(qint64(copy.st_ctim.tv_sec) - handled.modifiedSec) <= copyNamedWithinSec)
            ::unlink(path.constData());
    }
    ::closedir(dir);
}

namespace {

// A lock held by a program that runs is taken for stale by the settings
// library once it has not changed for 30 s; it is waited for while it has
// changed within this time, well before.
const qint64 lockWaitedForMs = 20000;

// The milliseconds between now and the lock's last change (either way).
qint64 lockAgeMs(const struct stat &st)
{
    struct timespec now;
    ::clock_gettime(CLOCK_REALTIME, &now);
    const qint64 ms = (qint64(now.tv_sec) - qint64(st.st_mtim.tv_sec)) * 1000
                      + (qint64(now.tv_nsec) - qint64(st.st_mtim.tv_nsec)) / 1000000;
    return qAbs(ms);
}

} // namespace

bool kVR_Tarvel_waitForLockHolder(const QString &fileName)
{
    const QByteArray lockPath = lockOf(fileName);
    QElapsedTimer waited;
    waited.start();
    for (unsigned pauseMs = 5;; pauseMs = std::min(2 * pauseMs, 200u)) {
        struct stat st;
        const int lock = openLock(lockPath, O_RDONLY, &st);
        if (lock < 0)
            return true;
        const LockHolder holder = readLockNote(lock).holder;
        ::close(lock);
        // The settings library takes over at once the lock of a holder that
        // has ended; one of another machine and one of this process once it
        // is old. This process's is left by an earlier process of the same
        // number: the settings store writes under one lock, and a file is
        // saved in one thread; waiting for it would never end. A note that
        // names no process or program is taken over once old, as the library
        // does: its writer ended while writing it. A holder that may run is
        // waited for, and never taken over.
        if (holder != LockHolder::running)
            return true;
        if (lockAgeMs(st) >= lockWaitedForMs || waited.elapsed() >= lockWaitedForMs)
            return false;
        ::usleep(pauseMs * 1000);
    }
}

int kVR_Tarvel_lockRefusal(const QString &fileName, QString *lock)
{
    const QString lockName = fileName + QStringLiteral(".lock");
    const QStringList locks = {lockName, lockName + QStringLiteral(".rmlock")};
    QString found = kVR_Tarvel_firstSpecialFile(locks);
    int error = 0;
    if (!found.isEmpty()) {
        error = kVR_Tarvel_storeNotRegularError;
    } else if (!(found = kVR_Tarvel_firstLockNotRemovable(locks)).isEmpty()) {
        error = kVR_Tarvel_storeLockNotRemovableError;
    } else if (!kVR_Tarvel_waitForLockHolder(fileName)) {
        error = kVR_Tarvel_storeLockHeldError;
        found = lockName;
    }
    if (lock)
        *lock = found;
    return error;
}

QString kVR_Tarvel_renamedIntoFolder(const QString &fileName)
{
    return renamedInto(fileName).absolutePath();
}

int kVR_Tarvel_syncFolder(const QString &folder)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(folder).constData(),
                    O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return errno ? errno : EIO;
    int error = 0;
    while (::fsync(fd) != 0) {
        if (errno != EINTR) {
            // A file system that cannot sync folders has nothing to force.
            if (errno != EINVAL && errno != EROFS)
                error = errno ? errno : EIO;
            break;
        }
    }
    ::close(fd);
    return error;
}
