#ifndef KVR_TARVEL_STRIPPROGRESS_H
#define KVR_TARVEL_STRIPPROGRESS_H

#include <QMutex>
#include <QVector>
#include <QWaitCondition>

#include <functional>

// The bookkeeping of row strips that render or export one image in
// parallel. Each strip reports (startY, countY, permille, isCancelling); its
// share of the whole is permille / 1000 x countY / height, and the sum of
// the shares is the progress in percent. A strip has completed when it
// reports 1000 permille or reports with isCancelling set; the owner waits
// until every strip has completed.
//
// Lock order: startMutex, then the wait mutex. The owner holds startMutex
// while it starts the strips, so no report is counted before every strip
// and the pending count are set up.
class kVR_Tarvel_StripProgress
{
public:
    // The strip count for a requested count: at most
    // QThread::idealThreadCount(), at least 1.
    static int stripCount(int requested);
    // First row of strip j of count strips over height rows (64-bit
    // arithmetic): j x height / count.
    static int stripStart(int strip, int height, int count);

    // Held by the owner while it starts the strips.
    QMutex &startMutex() { return m_stripMutex; }

    // Sets up count strips over height rows; call with startMutex held.
    void reset(int height, int count);

    // Records a report and, while the report is still under the locks (so
    // that reports reach it in the order they were counted), calls
    // onProgress (when set) with the progress in percent, rounded to the
    // nearest integer, halves away from zero.
    void report(int startY, int countY, int permille, bool isCancelling,
                const std::function<void(int percent)> &onProgress);

    // Blocks until every strip has completed.
    void waitForStrips();

    int pendingStrips();
    double sum();

private:
    int indexOf(int startY, int countY) const;

    QMutex m_stripMutex;
    QMutex m_stripWaitMutex;
    QWaitCondition m_stripCondition;
    int m_pendingStrips = 0;
    int m_height = 0;
    QVector<double> m_stripProgress;
    QVector<int> m_stripStart;
    QVector<int> m_stripRows;
};

#endif
