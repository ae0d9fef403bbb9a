#ifndef PEAKMEMORYPROBE_H
#define PEAKMEMORYPROBE_H

// How much more memory a piece of work held than at start(), now and at its
// peak, for tests that bound what the work holds at once.
//
// Normally this is the resident size (peak: VmHWM, reset to the resident
// size by writing 5 to /proc/self/clear_refs) against the resident size at
// start(): the whole process, with what threads the work does not control
// (a network thread reading ahead) hold meanwhile.
//
// Under AddressSanitizer the resident size also holds freed blocks kept in
// its quarantine (up to 256 MiB), so there the probe counts heap blocks: the
// ones the thread that called start() allocates, until any thread frees
// them. What other threads allocate (and how far they run ahead of the
// probed thread, which depends on how busy the machine is) is not counted.

#include "common/ProcessMemory.h"

#include <QtGlobal>

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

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
#ifdef TARVEL_PROBE_COUNTS_HEAP
    // True where only the probed thread's blocks are counted.
    static constexpr bool kCountsOwnThread = true;
#else
    static constexpr bool kCountsOwnThread = false;
#endif

    // False when the probe cannot measure in this process.
    bool start()
    {
#ifdef TARVEL_PROBE_COUNTS_HEAP
        static const bool installed =
            __sanitizer_install_malloc_and_free_hooks(&mallocHook, &freeHook) != 0;
        counting().store(false);
        for (std::size_t i = 0; i < kSlots; ++i)
            blocks()[i].store(0, std::memory_order_relaxed);
        live().store(0);
        peak().store(0);
        probed() = pthread_self();
        counting().store(installed);
        return installed;
#else
        if (!tarvel_test::resetPeak())
            return false;
        m_start = tarvel_test::statusKib("VmRSS");
        return m_start > 0;
#endif
    }

    // The growth since start() held now, in bytes.
    qint64 growthNow() const
    {
#ifdef TARVEL_PROBE_COUNTS_HEAP
        return live().load();
#else
        return (tarvel_test::statusKib("VmRSS") - m_start) * 1024;
#endif
    }

    // The peak growth since start(), in bytes; counting ends here.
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
    // The probed thread's blocks still held, by address (open addressing;
    // 0 free, 1 a block freed since). A block that finds no slot is not
    // counted.
    static constexpr std::size_t kSlots = std::size_t(1) << 18;
    static constexpr std::uintptr_t kFreed = 1;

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
    static pthread_t &probed()
    {
        static pthread_t thread;
        return thread;
    }
    static std::atomic<std::uintptr_t> *blocks()
    {
        static std::atomic<std::uintptr_t> table[kSlots];
        return table;
    }
    static std::size_t slotOf(std::uintptr_t address)
    {
        return std::size_t((address >> 4) * 0x9E3779B97F4A7C15ull) & (kSlots - 1);
    }
    static void mallocHook(const volatile void *p, size_t size)
    {
        if (!p || !counting().load(std::memory_order_relaxed)
            || !pthread_equal(pthread_self(), probed()))
            return;
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
        std::atomic<std::uintptr_t> *table = blocks();
        // Only the probed thread adds blocks; other threads only take theirs away.
        for (std::size_t i = slotOf(address), n = 0; n < 64; i = (i + 1) & (kSlots - 1), ++n) {
            std::uintptr_t seen = table[i].load();
            if ((seen == 0 || seen == kFreed) && table[i].compare_exchange_strong(seen, address)) {
                const qint64 now = live().fetch_add(qint64(size)) + qint64(size);
                qint64 high = peak().load();
                while (now > high && !peak().compare_exchange_weak(high, now)) {
                }
                return;
            }
        }
    }
    static void freeHook(const volatile void *p)
    {
        if (!p || !counting().load(std::memory_order_relaxed))
            return;
        const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(p);
        std::atomic<std::uintptr_t> *table = blocks();
        for (std::size_t i = slotOf(address), n = 0; n < 64; i = (i + 1) & (kSlots - 1), ++n) {
            std::uintptr_t seen = table[i].load();
            if (seen == 0)
                return;
            if (seen == address && table[i].compare_exchange_strong(seen, kFreed)) {
                live().fetch_sub(qint64(__sanitizer_get_allocated_size(p)));
                return;
            }
        }
    }
#else
    qint64 m_start = 0;
#endif
};

} // namespace fwtest

#endif
