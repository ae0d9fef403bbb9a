#ifndef KVR_COLORMONITORPROFILECACHE_H
#define KVR_COLORMONITORPROFILECACHE_H

#include <QDBusConnection>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QString>

#include <atomic>

// colord's answers per display output, kept until colord reports a change:
// asking colord costs a round of D-Bus calls (up to the time limit) on every
// rendering otherwise. Listens on the bus for colord's change signals (the
// manager's device and profile signals, any device's Changed) and forgets
// every answer when one arrives. An empty answer is kept as well.
//
// The object receives the signals in the thread it lives in (which needs an
// event loop); lookups may come from any thread.
class kVR_ColorMonitorProfileCache : public QObject
{
    Q_OBJECT

public:
    kVR_ColorMonitorProfileCache(const QDBusConnection &bus, int timeoutMs,
                                 QObject *parent = nullptr);

    // The file of colord's profile for the output (kVR_ColorColordClient.h),
    // asked once per output until the next change.
    QString profilePath(const QString &outputName);

    // Forgets every answer.
    void invalidate();

    // How many times colord was asked (for inspection).
    int lookups() const { return m_lookups.load(); }

    // The cache on the system bus, made on first use in the calling thread
    // (the GUI thread) and kept for the process.
    static kVR_ColorMonitorProfileCache *systemCache(int timeoutMs);

private slots:
    void colordChanged();

private:
    QDBusConnection m_bus;
    int m_timeoutMs;
    QMutex m_mutex;
    QHash<QString, QString> m_paths;
    std::atomic<int> m_lookups{0};
};

#endif
