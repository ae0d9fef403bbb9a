#include "kVR_Tarvel_StoreFile.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTemporaryFile>
#include <QVariant>

#include <atomic>
#include <cerrno>
#include <cstring>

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
// own form, anything else as its data stream.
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
        QByteArray a;
        {
            QDataStream s(&a, QIODevice::WriteOnly);
            s.setVersion(QDataStream::Qt_4_0);
            s << v;
        }
        return QLatin1String("@Variant(") + QLatin1String(a.constData(), a.size())
               + QLatin1Char(')');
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

std::atomic<bool> writeRefused{false};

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

bool readStore(QIODevice &device, QSettings::SettingsMap &map)
{
    const QByteArray text = device.readAll();
    // A read that stopped early is no store either.
    if (text.size() != device.size() || !kVR_Tarvel_readStoreText(text, &map)) {
        // Nothing may be written over a file that was not read.
        writeRefused = true;
        return false;
    }
    return true;
}

bool writeStore(QIODevice &device, const QSettings::SettingsMap &map)
{
    kVR_Tarvel_StoreWrite &last = threadWrite.last;
    last = kVR_Tarvel_StoreWrite();
    last.called = true;
    if (writeRefused) {
        last.error = EIO;
        return false;
    }
    const QByteArray text = kVR_Tarvel_storeText(map);
    QFileDevice *file = qobject_cast<QFileDevice *>(&device);
    const int fd = file ? file->handle() : -1;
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

bool kVR_Tarvel_readStoreText(const QByteArray &text, QSettings::SettingsMap *map)
{
    map->clear();
    if (text.isEmpty())
        return true;
    // The library reads INI text from files only: the text goes to a
    // temporary file of a name of its own, which no other settings object
    // has read before.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/tarvel-store-XXXXXX.ini"));
    if (!file.open() || file.write(text) != text.size() || !file.flush())
        return false;
    int fd = file.handle();
    struct stat st;
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size != text.size())
        return false;
    file.close();
    {
        QSettings ini(file.fileName(), QSettings::IniFormat);
        const QStringList keys = ini.allKeys();
        for (const QString &key : keys)
            map->insert(key, ini.value(key));
        if (ini.status() != QSettings::NoError)
            return false;
    }
    return true;
}

void kVR_Tarvel_resetStoreWrite()
{
    threadWrite.last = kVR_Tarvel_StoreWrite();
}

kVR_Tarvel_StoreWrite kVR_Tarvel_lastStoreWrite()
{
    return threadWrite.last;
}

void kVR_Tarvel_setStoreWriteRefused(bool refused)
{
    writeRefused = refused;
}

QString kVR_Tarvel_firstSpecialFile(const QStringList &paths)
{
    for (const QString &path : paths) {
        if (path.isEmpty())
            continue;
        struct stat st;
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            continue; // absent (or not reachable): nothing there to wait on
        if (!S_ISREG(st.st_mode))
            return path;
    }
    return QString();
}

QString kVR_Tarvel_storeErrorText(int error)
{
    const char *context = "kVR_Tarvel_Application";
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QCoreApplication::translate(context, "the disk is full", "Reason of a failed store");
    case EROFS:
        return QCoreApplication::translate(context, "the folder is read-only",
                                           "Reason of a failed store");
    case EACCES:
    case EPERM:
        return QCoreApplication::translate(context, "there is no permission to write there",
                                           "Reason of a failed store");
    case EISDIR:
    case EINVAL:
        return QCoreApplication::translate(context, "the settings file is not a regular file",
                                           "Reason of a failed store");
    case EFBIG:
        return QCoreApplication::translate(context, "the file would be too large",
                                           "Reason of a failed store");
    default:
        return QCoreApplication::translate(context, "input/output error (%1)",
                                           "Reason of a failed store")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}
