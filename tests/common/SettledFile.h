#ifndef TARVEL_TESTS_SETTLEDFILE_H
#define TARVEL_TESTS_SETTLEDFILE_H

// Writing a file whose modification time lies in the past, as a user's
// profiles do: files that have settled.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace tarvel_test {

inline bool writeSettled(const QString &path, const QByteArray &bytes, int secondsAgo)
{
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    timespec times[2];
    clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec -= secondsAgo;
    times[1] = times[0];
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0;
}

} // namespace tarvel_test

#endif
