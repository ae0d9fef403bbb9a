#ifndef KVR_TARVEL_LABLISTUNPACKING_H
#define KVR_TARVEL_LABLISTUNPACKING_H

#include "kVR_Tarvel_ImageArrival.h"

#include <condition_variable>
#include <mutex>

// A view's two Lab lists unpacked into the lists the gamut views take (a
// heap block per sample), by whichever comes first: a job on another thread,
// handed over as the view is shown, or the view when it is asked for them.
// Either unpacks them once; the other takes what it made or does nothing.
class kVR_Tarvel_LabListUnpacking
{
public:
    kVR_Tarvel_LabListUnpacking(kVR_Tarvel_ImageArrival::LabList original,
                                kVR_Tarvel_ImageArrival::LabList mapped);

    // The job: unpacks both lists unless the view began first or let go.
    void unpack();
    // The view: both lists, unpacked here when the job has not begun,
    // waited for when it runs.
    void take(QList<kVR_ColorimetryIF::LabColor> &original,
              QList<kVR_ColorimetryIF::LabColor> &mapped);
    // The view no longer wants them: a job that has not begun does nothing,
    // one that runs is waited for.
    void abandon();

private:
    enum class State { Waiting, Unpacking, Done, Abandoned };
    // Claims the work when nobody has begun it.
    bool claim();
    void unpackClaimed();

    std::mutex m_mutex;
    std::condition_variable m_done;
    State m_state = State::Waiting;
    kVR_Tarvel_ImageArrival::LabList m_original;
    kVR_Tarvel_ImageArrival::LabList m_mapped;
    QList<kVR_ColorimetryIF::LabColor> m_originalList;
    QList<kVR_ColorimetryIF::LabColor> m_mappedList;
};

#endif
