#ifndef TARVEL_TESTS_PLANTEDFILES_H
#define TARVEL_TESTS_PLANTEDFILES_H

// Files planted beside a store's file by "someone else" (a FIFO, a folder, a
// lock left by a program that has ended), and a watch that notices when the
// program waits on one of them.

#include "Watchdog.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QSysInfo>

#include <atomic>
#include <thread>
#include <utility>

#include <csignal>
#include <cerrno>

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

// A program of this machine that holds the lock of file while it lives, as
// the settings library writes it, and whose lock last changed ageSec ago.
class LockHolder
{
public:
    LockHolder(const QString &file, int ageSec)
    {
        m_holder = ::fork();
        if (m_holder == 0) {
            for (;;)
                ::pause();
        }
        m_lock = file + QStringLiteral(".lock");
        m_text = QByteArray::number(qint64(m_holder)) + '\n'
                 + QFile::encodeName(QCoreApplication::applicationFilePath()) + '\n'
                 + QSysInfo::machineHostName().toUtf8() + '\n';
        {
            QFile lock(m_lock);
            m_ok = m_holder > 0 && lock.open(QIODevice::WriteOnly)
                   && lock.write(m_text) == m_text.size();
        }
        QFile lock(m_lock);
        m_ok = m_ok && lock.open(QIODevice::ReadOnly)
               && lock.setFileTime(QDateTime::currentDateTime().addSecs(-ageSec),
                                   QFileDevice::FileModificationTime);
    }
    ~LockHolder() { end(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool ok() const { return m_ok; }
    // Whether the lock is still the holder's, as it wrote it.
    bool held() const { return contents(m_lock) == m_text; }
    // The holder ends, leaving its lock.
    void end()
    {
        if (m_holder <= 0)
            return;
        ::kill(m_holder, SIGKILL);
        int status = 0;
        while (::waitpid(m_holder, &status, 0) < 0 && errno == EINTR) {
        }
        m_holder = -1;
    }

private:
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    pid_t m_holder = -1;
    QString m_lock;
    QByteArray m_text;
    bool m_ok = false;
};


} // namespace tarvel_test

#endif
