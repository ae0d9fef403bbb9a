/*
 * Implements the counting gate: tryAcquire and release change the count under one mutex, so
 * concurrent callers never push it past the limit or below zero, and tryAcquire returns at once
 * instead of waiting.
 */
#include "kVR_Tarvel_AccessLimiter.h"

#include <QMutexLocker>

kVR_Tarvel_AccessLimiter::kVR_Tarvel_AccessLimiter(int limit)
    : m_limit(limit)
{
}

kVR_Tarvel_AccessLimiter::~kVR_Tarvel_AccessLimiter() = default;

bool kVR_Tarvel_AccessLimiter::tryAcquire()
{
    QMutexLocker lock(&m_mutex);
    if (m_count < m_limit) {
        ++m_count;
        return true;
    }
    return false;
}

void kVR_Tarvel_AccessLimiter::release()
{
    QMutexLocker lock(&m_mutex);
    if (m_count > 0)
        --m_count;
}

int kVR_Tarvel_AccessLimiter::limit() const
{
    return m_limit;
}

int kVR_Tarvel_AccessLimiter::count() const
{
    QMutexLocker lock(&m_mutex);
    return m_count;
}
