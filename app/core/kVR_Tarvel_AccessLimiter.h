#ifndef KVR_TARVEL_ACCESSLIMITER_H
#define KVR_TARVEL_ACCESSLIMITER_H

#include <QMutex>

// A counting gate: at most `limit` holders at once. The settings singleton
// owns the one with limit 1 that serialises the decoding of camera raw files
// in the whole process. Waiting for a place is the caller's business (the
// raw-decoding gate waits on its own mutex and wait condition).
class kVR_Tarvel_AccessLimiter
{
public:
    explicit kVR_Tarvel_AccessLimiter(int limit);
    virtual ~kVR_Tarvel_AccessLimiter();

    kVR_Tarvel_AccessLimiter(const kVR_Tarvel_AccessLimiter &) = delete;
    kVR_Tarvel_AccessLimiter &operator=(const kVR_Tarvel_AccessLimiter &) = delete;

    // Takes a place when one is free: count + 1 and true; otherwise false.
    bool tryAcquire();
    // Gives a place back; on an empty gate nothing happens.
    void release();

    int limit() const;
    int count() const;

private:
    const int m_limit;
    int m_count = 0;
    mutable QMutex m_mutex;
};

#endif
