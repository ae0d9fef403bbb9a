/*
 * Divides an image's rows into strips and adds each strip's reported progress into one percentage,
 * while it counts the strips that are still pending so that an owner can block until all have
 * completed. reset fills in the first row, row count and share of each strip under the wait mutex.
 * report finds the strip by its exact first row and row count, stores its share, passes the summed
 * percent to the callback and, on completion or cancelling, lowers the pending count and wakes any
 * waiter. waitForStrips, pendingStrips and sum read the same state under the wait mutex.
 */
#include "kVR_Tarvel_StripProgress.h"

#include <QThread>

#include <algorithm>
#include <cmath>

int kVR_Tarvel_StripProgress::stripCount(int requested)
{
    // Example: a request of 16 where idealThreadCount() is 8 gives 8, and a request of 0 or less
    // gives 1.
    return std::max(1, std::min(requested, QThread::idealThreadCount()));
}

int kVR_Tarvel_StripProgress::stripStart(int strip, int height, int count)
{
    if (count <= 0)
        return 0;
    // Products use 64 bits so that strip x height cannot overflow an int. Example: with height 10
    // and count 3 the starts are 0, 3 and 6 and the end is 10, so the strips have 3, 3 and 4 rows.
    return int((long long)strip * (long long)height / (long long)count);
}

void kVR_Tarvel_StripProgress::reset(int height, int count)
{
    QMutexLocker wait(&m_stripWaitMutex);
    m_height = height;
    m_pendingStrips = count;
    // Every share starts again at zero, so nothing reported in an earlier run carries weight.
    m_stripProgress = QVector<double>(count, 0.0);
    m_stripStart.resize(count);
    m_stripRows.resize(count);
    for (int j = 0; j < count; ++j) {
        m_stripStart[j] = stripStart(j, height, count);
        // Each row count is the next start minus this start, so the counts add up to height
        // exactly. With more strips than rows, some strips get 0 rows.
        m_stripRows[j] = stripStart(j + 1, height, count) - m_stripStart[j];
    }
}

// The strip that reported. Strips without rows add nothing to the sum; the
// others have distinct first rows. (An index computed from the first row
// alone, qRound(startY x count / height), gives two strips the same index
// whenever the height is not a multiple of the count.)
int kVR_Tarvel_StripProgress::indexOf(int startY, int countY) const
{
    if (countY <= 0)
        return -1;
    for (int j = 0; j < m_stripStart.size(); ++j)
        if (m_stripStart[j] == startY && m_stripRows[j] == countY)
            return j;
    return -1;
}

void kVR_Tarvel_StripProgress::report(int startY, int countY, int permille, bool isCancelling,
                                      const std::function<void(int)> &onProgress)
{
    QMutexLocker start(&m_stripMutex);
    QMutexLocker wait(&m_stripWaitMutex);
    const int index = indexOf(startY, countY);
    // A report that matches no strip changes no share, but it still reaches the callback and the
    // completion count below.
    if (index >= 0 && m_height > 0) {
        const int bounded = std::max(0, std::min(permille, 1000));
        // Example: with height 100, a 40-row strip at 500 permille has share 0.5 x 40 / 100 = 0.2.
        // When every strip reports 1000, the shares add up to 1.
        m_stripProgress[index] = bounded / 1000.0 * double(countY) / double(m_height);
    }
    if (onProgress) {
        double total = 0.0;
        for (double share : qAsConst(m_stripProgress))
            total += share;
        onProgress(int(std::round(100.0 * total)));
    }
    // Any permille above 999 counts as done. The pending count stops at zero.
    if (isCancelling || permille > 999) {
        if (m_pendingStrips > 0)
            --m_pendingStrips;
        m_stripCondition.wakeAll();
    }
}

void kVR_Tarvel_StripProgress::waitForStrips()
{
    QMutexLocker wait(&m_stripWaitMutex);
    // The loop waits again after a wakeup while strips are still pending. report changes the count
    // and wakes waiters under this same mutex, so no wakeup is lost.
    while (m_pendingStrips > 0)
        m_stripCondition.wait(&m_stripWaitMutex);
}

int kVR_Tarvel_StripProgress::pendingStrips()
{
    QMutexLocker wait(&m_stripWaitMutex);
    return m_pendingStrips;
}

double kVR_Tarvel_StripProgress::sum()
{
    QMutexLocker wait(&m_stripWaitMutex);
    double total = 0.0;
    for (double share : qAsConst(m_stripProgress))
        total += share;
    return total;
}
