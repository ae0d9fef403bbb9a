#ifndef TARVEL_TESTS_STUCKWRITER_H
#define TARVEL_TESTS_STUCKWRITER_H

// A writer stuck inside one write() to a file, as a process whose source
// memory never arrives would be: it writes from a page that the kernel must
// ask this helper for (userfaultfd), and the page is handed over only on
// release(). While stuck, the write has set the file's modification time and
// holds what a write holds throughout (on ext4, tmpfs and btrfs the file's
// inode lock), so anything that waits on that lock waits until release().
//
// Where the machine does not allow userfaultfd (an unprivileged user without
// vm.unprivileged_userfaultfd, a kernel or container without it), why()
// names the reason and the test skips.

#include "Watchdog.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/userfaultfd.h>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace tarvel_test {

class StuckWriter
{
public:
    // Starts writing bytes at the start of the existing file at path and
    // returns once the writer is stuck inside the write (or why() is set).
    StuckWriter(const QString &path, const QByteArray &bytes) : m_bytes(bytes)
    {
        const long page = ::sysconf(_SC_PAGESIZE);
        m_length = std::size_t((bytes.size() + page - 1) / page * page);
        if (m_length == 0)
            m_length = std::size_t(page);
#ifdef SYS_userfaultfd
        m_uffd = int(::syscall(SYS_userfaultfd, O_CLOEXEC | O_NONBLOCK));
#else
        errno = ENOSYS;
#endif
        if (m_uffd < 0) {
            fail("userfaultfd is not available", errno);
            return;
        }
        uffdio_api api{};
        api.api = UFFD_API;
        if (::ioctl(m_uffd, UFFDIO_API, &api) != 0) {
            fail("userfaultfd refused its interface", errno);
            return;
        }
        void *region = ::mmap(nullptr, m_length, PROT_READ | PROT_WRITE,
                              MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (region == MAP_FAILED) {
            fail("no memory to write from", errno);
            return;
        }
        m_region = static_cast<char *>(region);
        uffdio_register range{};
        range.range.start = reinterpret_cast<unsigned long>(m_region);
        range.range.len = m_length;
        range.mode = UFFDIO_REGISTER_MODE_MISSING;
        if (::ioctl(m_uffd, UFFDIO_REGISTER, &range) != 0) {
            fail("userfaultfd cannot watch memory", errno);
            return;
        }
        m_fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
        if (m_fd < 0) {
            fail("the file does not open for writing", errno);
            return;
        }
        m_thread = std::thread([this] {
            m_written = ::pwrite(m_fd, m_region, std::size_t(m_bytes.size()), 0);
            m_finished = true;
        });
        // The write asks for its first page: it is inside write() now.
        pollfd p{m_uffd, POLLIN, 0};
        int waited = 0;
        while (::poll(&p, 1, 10) != 1) {
            if (m_finished) {
                fail("the write ended without asking for its memory", EFAULT);
                return;
            }
            waited += 10;
            if (waited > watchdogMs) {
                fail("the writer never asked for its memory", ETIMEDOUT);
                return;
            }
        }
        uffd_msg message{};
        if (::read(m_uffd, &message, sizeof message) != ssize_t(sizeof message) ||
            message.event != UFFD_EVENT_PAGEFAULT) {
            fail("userfaultfd reported something else", errno);
            return;
        }
        m_stuck = true;
    }

    ~StuckWriter()
    {
        release();
        if (m_thread.joinable())
            m_thread.join();
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_region)
            ::munmap(m_region, m_length);
        if (m_uffd >= 0)
            ::close(m_uffd);
    }

    StuckWriter(const StuckWriter &) = delete;
    StuckWriter &operator=(const StuckWriter &) = delete;

    // Empty when the writer is stuck inside its write.
    const std::string &why() const { return m_why; }
    bool stuck() const { return m_stuck && !m_finished; }

    // Hands the writer its memory (the bytes given): the write goes on and
    // ends. Returns what write() returned.
    ssize_t release()
    {
        if (m_stuck) {
            m_stuck = false;
            std::string source(m_length, '\0');
            std::memcpy(&source[0], m_bytes.constData(), std::size_t(m_bytes.size()));
            uffdio_copy copy{};
            copy.dst = reinterpret_cast<unsigned long>(m_region);
            copy.src = reinterpret_cast<unsigned long>(source.data());
            copy.len = m_length;
            if (::ioctl(m_uffd, UFFDIO_COPY, &copy) != 0) {
                ::close(m_uffd); // the write fails instead of waiting for good
                m_uffd = -1;
            }
        } else if (m_uffd >= 0 && m_thread.joinable()) {
            // Never stuck for long: the writer must not wait for a page
            // that no one will hand over.
            ::close(m_uffd);
            m_uffd = -1;
        }
        if (m_thread.joinable())
            m_thread.join();
        return m_written;
    }

private:
    void fail(const char *what, int error)
    {
        m_why = std::string(what) + ": " + std::strerror(error);
        if (error == EPERM)
            m_why += " (it needs root, CAP_SYS_PTRACE or vm.unprivileged_userfaultfd = 1)";
    }

    QByteArray m_bytes;
    std::size_t m_length = 0;
    int m_uffd = -1;
    int m_fd = -1;
    char *m_region = nullptr;
    std::thread m_thread;
    std::atomic<bool> m_finished{false};
    bool m_stuck = false;
    ssize_t m_written = -1;
    std::string m_why;
};

} // namespace tarvel_test

#endif
