#ifndef TARVEL_BENCH_BUSYLOOPS_H
#define TARVEL_BENCH_BUSYLOOPS_H

// Busy loops beside a run, as other work keeps a shared machine busy.

#include <QByteArray>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

// That many shell processes spinning for the life of the object, ended and
// waited for by its destructor (their processor time enters the children's
// time of the process only then).
class BusyLoops
{
public:
    explicit BusyLoops(int count)
    {
        for (int i = 0; i < count; ++i) {
            auto loop = std::make_unique<QProcess>();
            loop->start(QStringLiteral("/bin/sh"),
                        {QStringLiteral("-c"), QStringLiteral("while :; do :; done")});
            if (loop->waitForStarted(-1))
                m_loops.push_back(std::move(loop));
        }
    }

    ~BusyLoops()
    {
        for (const std::unique_ptr<QProcess> &loop : m_loops) {
            loop->kill();
            loop->waitForFinished(-1);
        }
    }

    BusyLoops(const BusyLoops &) = delete;
    BusyLoops &operator=(const BusyLoops &) = delete;

    int count() const { return int(m_loops.size()); }

private:
    std::vector<std::unique_ptr<QProcess>> m_loops;
};

// The busy loops TARVEL_BENCH_BUSY_LOOPS asks for (a number, or "cores" for
// one per processor); fallback when it is unset.
inline int benchBusyLoops(int fallback = 0)
{
    const char *env = std::getenv("TARVEL_BENCH_BUSY_LOOPS");
    if (!env)
        return fallback;
    if (QByteArray(env) == "cores")
        return std::max(1, QThread::idealThreadCount());
    return std::max(0, std::min(256, std::atoi(env)));
}

#endif
