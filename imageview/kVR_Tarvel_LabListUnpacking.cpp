/*
 * Turns two packed Lab lists into QLists once, for whichever caller comes first, under a mutex and
 * a condition variable. claim moves the state from Waiting to Unpacking for one caller only.
 * unpackClaimed converts outside the lock, stores the results under it and wakes the waiters. take
 * and abandon return only once no conversion is running.
 */
#include "kVR_Tarvel_LabListUnpacking.h"

kVR_Tarvel_LabListUnpacking::kVR_Tarvel_LabListUnpacking(kVR_Tarvel_ImageArrival::LabList original,
                                                         kVR_Tarvel_ImageArrival::LabList mapped)
    : m_original(std::move(original)), m_mapped(std::move(mapped))
{
}

bool kVR_Tarvel_LabListUnpacking::claim()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Unpacking, Done and Abandoned all refuse a claim, so the conversion runs at most once.
    if (m_state != State::Waiting)
        return false;
    m_state = State::Unpacking;
    return true;
}

void kVR_Tarvel_LabListUnpacking::unpackClaimed()
{
    // Outside the lock: the other side only waits for the end.
    QList<kVR_ColorimetryIF::LabColor> original = m_original.toList();
    QList<kVR_ColorimetryIF::LabColor> mapped = m_mapped.toList();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_originalList = std::move(original);
    m_mappedList = std::move(mapped);
    m_state = State::Done;
    m_done.notify_all();
}

void kVR_Tarvel_LabListUnpacking::unpack()
{
    if (claim())
        unpackClaimed();
}

void kVR_Tarvel_LabListUnpacking::take(QList<kVR_ColorimetryIF::LabColor> &original,
                                       QList<kVR_ColorimetryIF::LabColor> &mapped)
{
    if (claim())
        unpackClaimed();
    std::unique_lock<std::mutex> lock(m_mutex);
    // After abandon the claim fails, this wait passes at once and the lists handed back are empty.
    m_done.wait(lock, [this] { return m_state != State::Unpacking; });
    original = m_originalList;
    mapped = m_mappedList;
}

void kVR_Tarvel_LabListUnpacking::abandon()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A running conversion is not stopped; abandon waits until it has stored its results.
    if (m_state == State::Waiting)
        m_state = State::Abandoned;
    m_done.wait(lock, [this] { return m_state != State::Unpacking; });
}
