#ifndef TARVEL_TESTS_THREADREADS_H
#define TARVEL_TESTS_THREADREADS_H

// What the calling thread reads from files (and pipes): the bytes its read
// calls returned and how many it made, as the kernel counts them in
// /proc/thread-self/io. A count of work done, whatever else the machine is
// busy with.

#include <cstdint>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tarvel_test {

struct ThreadReads
{
    std::uint64_t bytes = 0;
    std::uint64_t calls = 0;
};

class ThreadReadCounter
{
public:
    ThreadReadCounter() { restart(); }
    // Whether the kernel counts the thread's reads here.
    bool valid() const { return m_valid; }
    // The reads since the counter was made (or last restarted), without the
    // counter's own.
    ThreadReads since()
    {
        ThreadReads now;
        std::uint64_t ignored = 0;
        if (!m_valid || !sample(&now, &ignored))
            return ThreadReads();
        return {now.bytes - m_start.bytes - m_startOwnBytes, now.calls - m_start.calls - 1};
    }
    void restart() { m_valid = sample(&m_start, &m_startOwnBytes); }

private:
    // Reads the counts with a single read call of ownBytes, which the next
    // sample counts.
    bool sample(ThreadReads *out, std::uint64_t *ownBytes)
    {
        const int fd = ::open("/proc/thread-self/io", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        char text[1024];
        const ssize_t n = ::pread(fd, text, sizeof text - 1, 0);
        ::close(fd);
        if (n <= 0)
            return false;
        text[n] = '\0';
        const char *rchar = std::strstr(text, "rchar:");
        const char *syscr = std::strstr(text, "syscr:");
        unsigned long long bytes = 0;
        unsigned long long calls = 0;
        if (!rchar || !syscr || std::sscanf(rchar, "rchar: %llu", &bytes) != 1 ||
            std::sscanf(syscr, "syscr: %llu", &calls) != 1)
            return false;
        out->bytes = bytes;
        out->calls = calls;
        *ownBytes = std::uint64_t(n);
        return true;
    }

    ThreadReads m_start;
    std::uint64_t m_startOwnBytes = 0;
    bool m_valid = false;
};

} // namespace tarvel_test

#endif
