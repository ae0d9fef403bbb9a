#ifndef TARVEL_TESTS_PLANTEDFILES_H
#define TARVEL_TESTS_PLANTEDFILES_H

// Files planted beside a store's file by "someone else" (a FIFO, a folder, a
// lock left by a program that has ended), and a watch that notices when the
// program waits on one of them.

#include "Watchdog.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <atomic>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarvel_test {

// A process id that no process has: that of a child that has ended.
inline pid_t endedProcess()
{
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

// Writes at path a lock as the settings library writes it, of a program
// that has ended; false when it cannot.
inline bool plantStaleLock(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly)
           && file.write(QByteArray::number(qint64(endedProcess())) + "\n\n\n") > 0;
}

// Watches the planted paths while it lives: a FIFO someone waits to read is
// opened for writing and closed at once (the reader then reads an empty file
// and goes on), and is counted. Should the watch still live after the
// watchdog, those of the paths that are no regular file are removed so that
// whatever waits on them can go on.
class PlantedWatch
{
public:
    explicit PlantedWatch(QStringList paths)
        : m_paths(std::move(paths))
        , m_thread([this] { run(); })
    {
    }
    ~PlantedWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    PlantedWatch(const PlantedWatch &) = delete;
    PlantedWatch &operator=(const PlantedWatch &) = delete;

    // How often a reader waited on one of the FIFOs.
    int readersMet() const { return m_readers; }
    // Whether the watchdog removed the paths.
    bool removed() const { return m_removed; }

private:
    void run()
    {
        QElapsedTimer watchdog;
        watchdog.start();
        while (!m_stop) {
            for (const QString &path : m_paths) {
                const QByteArray p = QFile::encodeName(path);
                struct stat st;
                if (::lstat(p.constData(), &st) != 0 || !S_ISFIFO(st.st_mode))
                    continue;
                const int fd = ::open(p.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd < 0)
                    continue;
                if (::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode))
                    ++m_readers;
                ::close(fd);
            }
            if (!m_removed && watchdog.elapsed() > watchdogMs) {
                for (const QString &path : m_paths) {
                    const QByteArray p = QFile::encodeName(path);
                    struct stat st;
                    if (::lstat(p.constData(), &st) != 0 || S_ISREG(st.st_mode))
                        continue;
                    ::rmdir(p.constData());
                    ::unlink(p.constData());
                }
                m_removed = true;
            }
            ::usleep(1000);
        }
    }

    const QStringList m_paths;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_readers{0};
    std::atomic<bool> m_removed{false};
    std::thread m_thread;
};

} // namespace tarvel_test

#endif
