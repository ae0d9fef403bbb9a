#ifndef TARVEL_BENCH_BENCHTIME_H
#define TARVEL_BENCH_BENCHTIME_H

// What a run costs as the kernel counts it: processor seconds of this
// thread, this process, other processes and the children waited for, page
// faults, and djpeg decoding a JPEG as a user's peer of a load.

#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>

inline double clockSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Processor seconds of the calling thread.
inline double threadCpuSeconds()
{
    return clockSeconds(CLOCK_THREAD_CPUTIME_ID);
}

// Processor seconds of this process (all its threads, not its children).
inline double processCpuSeconds()
{
    return clockSeconds(CLOCK_PROCESS_CPUTIME_ID);
}

// Seconds on the steady clock, for wall times.
inline double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

inline rusage usageOf(int who)
{
    rusage usage{};
    getrusage(who, &usage);
    return usage;
}

inline double usageSeconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) * 1e-6;
}

// User and system seconds of a usage.
inline double usageCpuSeconds(const rusage &usage)
{
    return usageSeconds(usage.ru_utime) + usageSeconds(usage.ru_stime);
}

// Page faults of a usage (each first touch of a fresh page of memory is
// one).
inline long usageFaults(const rusage &usage)
{
    return usage.ru_minflt + usage.ru_majflt;
}

// Processor seconds of the children this process has waited for.
inline double childrenCpuSeconds()
{
    return usageCpuSeconds(usageOf(RUSAGE_CHILDREN));
}

// Kernel seconds of the calling thread so far.
inline double threadSystemSeconds()
{
    return usageSeconds(usageOf(RUSAGE_THREAD).ru_stime);
}

// Kernel seconds of the children waited for so far.
inline double childrenSystemSeconds()
{
    return usageSeconds(usageOf(RUSAGE_CHILDREN).ru_stime);
}

// Page faults of the calling thread so far.
inline long threadFaults()
{
    return usageFaults(usageOf(RUSAGE_THREAD));
}

// Page faults of the children waited for so far.
inline long childrenFaults()
{
    return usageFaults(usageOf(RUSAGE_CHILDREN));
}

// User and system seconds of a task from its /proc stat line (the fields
// after the name, which ends with the last ')': state is the first, utime
// the 12th and stime the 13th, in clock ticks); 0 when the line is not one.
inline double statCpuSeconds(const QByteArray &stat)
{
    const int close = stat.lastIndexOf(')');
    if (close < 0)
        return 0.0;
    const QList<QByteArray> fields = stat.mid(close + 2).split(' ');
    if (fields.size() <= 12)
        return 0.0;
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// Processor seconds another process has used so far, from /proc.
inline double processCpuSeconds(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    return stat.open(QIODevice::ReadOnly) ? statCpuSeconds(stat.readAll()) : 0.0;
}

// djpeg decoding the file into a PPM that goes nowhere: wall and processor
// seconds of the child, and its page faults.
inline bool runDjpeg(const QString &program, const std::string &path, double &wall,
                     double &cpu, long &faults)
{
    QProcess djpeg;
    const rusage before = usageOf(RUSAGE_CHILDREN);
    QElapsedTimer timer;
    timer.start();
    djpeg.start(program, {QStringLiteral("-outfile"), QStringLiteral("/dev/null"),
                          QString::fromStdString(path)});
    const bool ok = djpeg.waitForFinished(-1) && djpeg.exitStatus() == QProcess::NormalExit &&
                    djpeg.exitCode() == 0;
    wall = timer.nsecsElapsed() * 1e-9;
    const rusage after = usageOf(RUSAGE_CHILDREN);
    cpu = usageCpuSeconds(after) - usageCpuSeconds(before);
    faults = usageFaults(after) - usageFaults(before);
    return ok;
}

#endif
