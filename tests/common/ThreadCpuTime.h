#ifndef TARVEL_TESTS_THREADCPUTIME_H
#define TARVEL_TESTS_THREADCPUTIME_H

// CPU time of the calling thread: what the work itself costs, whatever else
// the machine is busy with. A bound on how quickly something is done is put
// on this time (or on a count of the work done), never on the wall clock.

#include <ctime>

namespace tarvel_test {

inline double threadCpuMs()
{
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

} // namespace tarvel_test

#endif
