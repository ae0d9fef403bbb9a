/*
 * Opens user paths read-only and keeps only regular files. openRegular opens the path
 * non-blocking, so a named pipe with no writer or a device cannot hold up the call. It then checks
 * the type with fstat and clears O_NONBLOCK before handing the descriptor on. The three public
 * functions share it: one returns the descriptor itself, one gives it to a QFile that then owns
 * it, and one only tests the path and closes it. Resource paths beginning ":/" skip openRegular
 * and open through QFile directly.
 */
#include "kVR_ColorRegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The descriptor or -1; why names the reason on failure.
int openRegular(const QByteArray &encodedPath, QString *why)
{
    auto failed = [why](const QString &reason) {
        if (why)
            *why = reason;
        return -1;
    };
    if (encodedPath.isEmpty())
        return failed(QStringLiteral("no file name"));
    int fd = -1;
    do {
        // The open is retried while a signal interrupts it, so EINTR never reaches the caller as a
        // failure.
        fd = ::open(encodedPath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return failed(QStringLiteral("not a regular file"));
    }
    const int flags = fcntl(fd, F_GETFL);
    // Blocking mode is restored only after the type check, so later reads on the regular file wait
    // for data as ordinary reads do.
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    }
    return fd;
}

} // namespace

int kVR_Color_openRegularFile(const QByteArray &encodedPath)
{
    return openRegular(encodedPath, nullptr);
}

bool kVR_Color_openRegularFile(QFile &file, const QString &path, QString *why)
{
    // The program's own resources (the built-in profiles) are compiled in:
    // no pipe or device can stand there.
    if (path.startsWith(QLatin1String(":/"))) {
        file.setFileName(path);
        if (file.open(QIODevice::ReadOnly))
            return true;
        if (why)
            *why = file.errorString();
        return false;
    }
    const int fd = openRegular(QFile::encodeName(path), why);
    if (fd < 0)
        return false;
    // When QFile refuses the descriptor, it is closed here so it does not leak.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        if (why)
            *why = file.errorString();
        return false;
    }
    return true;
}

bool kVR_Color_isReadableRegularFile(const QString &path, QString *why)
{
    const int fd = openRegular(QFile::encodeName(path), why);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}
