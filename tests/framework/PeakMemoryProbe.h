#ifndef PEAKMEMORYPROBE_H
#define PEAKMEMORYPROBE_H

// How much more memory the process held at its peak since start() than at
// start(), for tests that bound what a piece of work holds at once.
//
// Normally this is the peak resident size (VmHWM, reset to the resident size
// by writing 5 to /proc/self/clear_refs) against the resident size at
// start(). Under AddressSanitizer the resident size also holds freed blocks
// kept in its quarantine (up to 256 MiB), so there the probe counts the heap
// blocks the allocator hands out and takes back, and reports the peak of
// what was live beyond the start.

#include "common/ProcessMemory.h"

#include <QtGlobal>

#include <atomic>
#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TARVEL_PROBE_COUNTS_HEAP 1
extern "C" {
int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *, size_t),
                                              void (*free_hook)(const volatile void *));
size_t __sanitizer_get_allocated_size(const volatile void *p);
}
#endif

namespace fwtest {

class PeakMemoryProbe
{
public:
    // False when the probe cannot measure in this process.
    bool start()
    {
#ifdef TARVEL_PROBE_COUNTS_HEAP
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(&mallocHook, &freeHook) != 0;
        counting().store(false);
        live().store(0);
        peak().store(0);
        counting().store(installed);
        return installed;
#else
        if (!tarvel_test::resetPeak())
            return false;
        m_start = tarvel_test::statusKib("VmRSS");
        return m_start > 0;
#endif
    }

    // The peak growth since start(), in bytes.
    qint64 peakGrowth() const
    {
#ifdef TARVEL_PROBE_COUNTS_HEAP
        counting().store(false);
        return peak().load();
#else
        return (tarvel_test::statusKib("VmHWM") - m_start) * 1024;
#endif
    }

private:
#ifdef TARVEL_PROBE_COUNTS_HEAP
    static std::atomic<bool> &counting()
    {
        static std::atomic<bool> on{false};
        return on;
    }
    static std::atomic<qint64> &live()
    {
        static std::atomic<qint64> bytes{0};
        return bytes;
    }
    static std::atomic<qint64> &peak()
    {
        static std::atomic<qint64> bytes{0};
        return bytes;
    }
    static void mallocHook(const volatile void *, size_t size)
    {
        if (!counting().load(std::memory_order_relaxed))
            return;
        const qint64 now = live().fetch_add(qint64(size)) + qint64(size);
        qint64 high = peak().load();
        while (now > high && !peak().compare_exchange_weak(high, now)) {
        }
    }
    static void freeHook(const volatile void *p)
    {
        if (p && counting().load(std::memory_order_relaxed))
            live().fetch_sub(qint64(__sanitizer_get_allocated_size(p)));
    }
#else
    qint64 m_start = 0;
#endif
};

} // namespace fwtest

#endif
