#include "RawImage.h"

#include <QtEndian>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace {

const char blobTag[8] = {'R', 'a', 'w', 'I', 'm', 'a', 'g', 'e'};

constexpr int offTag = 8;
constexpr int offVersion = 16;
constexpr int offSampleType = 24;
constexpr int offWidth = 28;
constexpr int offHeight = 32;
constexpr int offChannels = 36;
constexpr int offSourceWidth = 40;
constexpr int offSourceHeight = 44;
constexpr int offMake = 48;
constexpr int offModel = 112;
constexpr int offReserved = 176;
constexpr int offLength = 240;

int sampleTypeOfBits(std::uint16_t bits)
{
    switch (bits) {
    case 8:
        return 1;
    case 16:
        return 2;
    case 32:
        return 3;
    default:
        return 0;
    }
}

std::uint16_t bitsOfSampleType(std::uint32_t type)
{
    switch (type) {
    case 1:
        return 8;
    case 2:
        return 16;
    case 3:
        return 32;
    default:
        return 0;
    }
}

void copyText(char *target, const char *source)
{
    std::memset(target, 0, RawImage::cameraTextSize);
    if (source)
        std::strncpy(target, source, RawImage::cameraTextSize - 1);
}

void putFloat(uchar *p, float v)
{
    quint32 bits;
    std::memcpy(&bits, &v, sizeof bits);
    qToLittleEndian<quint32>(bits, p);
}

float getFloat(const uchar *p)
{
    const quint32 bits = qFromLittleEndian<quint32>(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

#if defined(__linux__) && defined(MADV_HUGEPAGE)
// The size of the system's large pages (the pages of a page directory
// entry), as the kernel states it; 0 when it states none.
std::uint64_t readLargePageBytes()
{
    std::ifstream size("/sys/kernel/mm/transparent_hugepage/hpage_pmd_size");
    unsigned long long bytes = 0;
    if (!(size >> bytes))
        return 0;
    // A size that is no power of two, or so large that aligning to it
    // would waste more than it saves, is not used.
    if (bytes < 4096 || (bytes & (bytes - 1)) != 0 || bytes > 32ull * 1024 * 1024)
        return 0;
    return bytes;
}

// The free large pages the system states now (0 when it states none).
std::uint64_t readFreeLargePages(std::uint64_t largePageBytes)
{
    int order = 0;
    while ((std::uint64_t(4096) << order) < largePageBytes)
        ++order;
    std::ifstream in("/proc/buddyinfo");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return RawImage::freeBlocksOfOrder(text, order);
}

// Whether the system hands its free large pages back to the machine it
// runs on (read once: the order is set when the reporting device starts).
bool readFreeLargePagesGoBack(std::uint64_t largePageBytes)
{
    return RawImage::freeLargePagesGoBack(largePageBytes, RawImage::pageReportingOrder());
}
#endif

// The block of a buffer, the C library's. A large block asks the system to
// back its whole large pages with them (its first touch then costs one fault
// per large page instead of one per small page, which is most of what
// filling a fresh image block costs) only while the system has them free:
// where it would have to reclaim or compact memory for them, the first
// touch waits for that (on a busy machine for longer than all the faults
// it saves), and such a block takes small pages as it is touched. Nor does
// it ask where the system hands free large pages back to the machine it
// runs on: their first touch would wait for that machine. (Pages are
// never mapped in ahead of the rows a reader writes next, mapRowsIn: a file
// may claim a size its data never fill.)
void *allocateBlock(std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    static const std::uint64_t largePage = readLargePageBytes();
    static const bool goBack = largePage != 0 && readFreeLargePagesGoBack(largePage);
    if (largePage != 0 && !goBack && bytes >= RawImage::largeBlockBytes
        && RawImage::asksForLargePages(bytes, largePage, readFreeLargePages(largePage))) {
        void *block = nullptr;
        if (posix_memalign(&block, std::size_t(largePage), bytes) != 0)
            return nullptr;
        // Only whole large pages; a system that does not take the advice
        // backs them with small pages as before.
        const std::size_t whole = bytes & ~std::size_t(largePage - 1);
        ::madvise(block, whole, MADV_HUGEPAGE);
        return block;
    }
#endif
    return std::malloc(bytes);
}

} // namespace

bool RawImage::asksForLargePages(std::uint64_t bytes, std::uint64_t largePageBytes,
                                 std::uint64_t freeLargePages)
{
    if (largePageBytes == 0 || bytes < largeBlockBytes || bytes < 2 * largePageBytes)
        return false;
    const std::uint64_t needed = bytes / largePageBytes;
    // Twice over and a reserve: the block's own pages never take the last
    // free ones, and other threads' blocks of the moment find theirs.
    const std::uint64_t reserve = largePageReserveBytes / largePageBytes;
    return freeLargePages >= 2 * needed + reserve;
}

bool RawImage::freeLargePagesGoBack(std::uint64_t largePageBytes, const std::string &reportingOrder)
{
    if (largePageBytes == 0)
        return false;
    // A small number, alone on its line but for blanks; the order of no
    // reporting device (-1 as an unsigned number) is none.
    std::size_t at = reportingOrder.find_first_not_of(" \t");
    std::size_t end = reportingOrder.find_last_not_of(" \t\n");
    if (at == std::string::npos || end == std::string::npos || end - at > 2)
        return false;
    int order = 0;
    for (; at <= end; ++at) {
        if (reportingOrder[at] < '0' || reportingOrder[at] > '9')
            return false;
        order = order * 10 + (reportingOrder[at] - '0');
    }
    int largeOrder = 0;
    while ((std::uint64_t(4096) << largeOrder) < largePageBytes && largeOrder < 40)
        ++largeOrder;
    return order <= largeOrder;
}

std::uint64_t RawImage::freeBlocksOfOrder(const std::string &buddyinfo, int order)
{
    if (order < 0 || order > 30)
        return 0;
    // "Node 0, zone   Normal   a0 a1 a2 ...": the free blocks of each order
    // from 0 up, per zone.
    std::uint64_t total = 0;
    std::size_t lineStart = 0;
    while (lineStart < buddyinfo.size()) {
        std::size_t lineEnd = buddyinfo.find('\n', lineStart);
        if (lineEnd == std::string::npos)
            lineEnd = buddyinfo.size();
        const std::string line = buddyinfo.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        const std::size_t zone = line.find("zone");
        if (zone == std::string::npos)
            continue;
        std::size_t at = line.find_first_of(" \t", zone + 4);
        at = at == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", at);
        // The zone's name, then its counts.
        at = at == std::string::npos ? std::string::npos : line.find_first_of(" \t", at);
        for (int k = 0; at != std::string::npos && k < 31; ++k) {
            at = line.find_first_not_of(" \t", at);
            if (at == std::string::npos || line[at] < '0' || line[at] > '9')
                break;
            std::uint64_t count = 0;
            while (at < line.size() && line[at] >= '0' && line[at] <= '9') {
                // A count beyond any memory is taken as none.
                count = count > (std::uint64_t(1) << 40) ? count : count * 10 + std::uint64_t(line[at] - '0');
                ++at;
            }
            if (k >= order && count <= (std::uint64_t(1) << 40))
                total += count << std::min(k - order, 20);
        }
    }
    return total;
}

namespace {

// The freed large block kept for the next buffer of its size. Filling a
// fresh block costs the system a fault for every page it maps in (and
// zeroes); a kept block is mapped in already. One block at most is kept, and
// only for the hold time: a thread that runs only while a block is kept
// gives it back to the system when nothing took it by then. A buffer of
// another large size lets go of the kept block before it takes its own, so
// the two are never held at once.
class SpareBlock
{
public:
    // Never destroyed: buffers freed by other objects at the end of the
    // program still find it.
    static SpareBlock &instance()
    {
        static SpareBlock *const spare = new SpareBlock;
        return *spare;
    }

    // The kept block when it has this size (zeroed, as a block fresh from
    // the system is), else nullptr.
    void *take(std::size_t bytes)
    {
        void *block = nullptr;
        void *other = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_block)
                return nullptr;
            if (m_bytes == bytes) {
                block = m_block;
                ++m_reuses;
            } else {
                other = m_block;
            }
            m_block = nullptr;
            m_bytes = 0;
        }
        std::free(other);
        if (block)
            std::memset(block, 0, bytes);
        return block;
    }

    // Keeps the block (instead of the one kept so far) or frees it when no
    // block is to be kept, or no thread can be started to give it back.
    void keep(void *block, std::size_t bytes)
    {
        void *older = block;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_hold.count() > 0 && startWatch()) {
                older = m_block;
                m_block = block;
                m_bytes = bytes;
                m_deadline = std::chrono::steady_clock::now() + m_hold;
                m_changed.notify_all();
            }
        }
        std::free(older);
    }

    void setHold(int milliseconds)
    {
        void *kept = nullptr;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hold = std::chrono::milliseconds(std::max(milliseconds, 0));
            kept = m_block;
            m_block = nullptr;
            m_bytes = 0;
            m_changed.notify_all();
        }
        std::free(kept);
    }

    int hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return int(m_hold.count());
    }

    std::uint64_t keptBytes()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_block ? m_bytes : 0;
    }

    long reuses()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_reuses;
    }

private:
    SpareBlock()
#if defined(__SANITIZE_ADDRESS__)
        // The address sanitizer finds a use of a freed buffer only when
        // every freed block goes to its quarantine.
        : m_hold(0)
#else
        : m_hold(RawImage::spareBlockHoldMs)
#endif
    {
    }

    // The thread that gives the kept block back runs (the lock held).
    bool startWatch()
    {
        if (m_running)
            return true;
        try {
            std::thread([this] { run(); }).detach();
        } catch (const std::system_error &) {
            return false;
        }
        m_running = true;
        return true;
    }

    // Gives the kept block back once its time is up; ends when none is kept.
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (m_block) {
            const std::chrono::steady_clock::time_point until = m_deadline;
            if (std::chrono::steady_clock::now() < until) {
                m_changed.wait_until(lock, until);
                continue;
            }
            void *expired = m_block;
            m_block = nullptr;
            m_bytes = 0;
            lock.unlock();
            std::free(expired);
            lock.lock();
        }
        m_running = false;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    void *m_block = nullptr;
    std::size_t m_bytes = 0;
    std::chrono::steady_clock::time_point m_deadline;
    std::chrono::milliseconds m_hold;
    bool m_running = false;
    long m_reuses = 0;
};

// A buffer's block: the kept one when it has the size, else a new one.
void *takeBlock(std::size_t bytes)
{
    if (bytes >= RawImage::largeBlockBytes)
        if (void *kept = SpareBlock::instance().take(bytes))
            return kept;
    return allocateBlock(bytes);
}

void freeBlock(void *block, std::size_t bytes)
{
    if (block && bytes >= RawImage::largeBlockBytes && bytes <= RawImage::spareBlockMaxBytes)
        SpareBlock::instance().keep(block, bytes);
    else
        std::free(block);
}

} // namespace

void RawImage::setSpareBlockHold(int milliseconds)
{
    SpareBlock::instance().setHold(milliseconds);
}

int RawImage::spareBlockHold()
{
    return SpareBlock::instance().hold();
}

std::uint64_t RawImage::spareBlockBytes()
{
    return SpareBlock::instance().keptBytes();
}

long RawImage::spareBlockReuses()
{
    return SpareBlock::instance().reuses();
}

RawImage::RawImage() = default;

RawImage::RawImage(std::uint32_t width, std::uint32_t height, std::uint16_t channels,
                   std::uint16_t bits, const char *make, const char *model, float sourceWidth,
                   float sourceHeight)
{
    allocate(width, height, channels, bits, make, model, sourceWidth, sourceHeight);
}

RawImage::RawImage(const RawImageIF &source)
{
    std::memcpy(m_reservedHeader, source.reservedHeader(), reservedHeaderSize);
    if (source.sampleType() == 0)
        return;
    if (allocate(source.width(), source.height(), source.channels(), source.bitsPerSample(),
                 source.cameraMake(), source.cameraModel(), source.sourceWidth(),
                 source.sourceHeight()))
        std::memcpy(m_data, source.row8(0), byteSize());
}

RawImage::RawImage(const RawImage &source)
    : RawImage(static_cast<const RawImageIF &>(source))
{
}

RawImage &RawImage::operator=(const RawImageIF &source)
{
    if (&source != this) {
        RawImage copy(source);
        swap(copy);
    }
    return *this;
}

RawImage &RawImage::operator=(const RawImage &source)
{
    return operator=(static_cast<const RawImageIF &>(source));
}

RawImage::~RawImage()
{
    clear();
}

void RawImage::swap(RawImage &other) noexcept
{
    std::swap(m_data, other.m_data);
    std::swap(m_blockBytes, other.m_blockBytes);
    std::swap(m_sampleType, other.m_sampleType);
    std::swap(m_width, other.m_width);
    std::swap(m_height, other.m_height);
    std::swap(m_channels, other.m_channels);
    std::swap(m_sourceWidth, other.m_sourceWidth);
    std::swap(m_sourceHeight, other.m_sourceHeight);
    std::swap(m_cameraMake, other.m_cameraMake);
    std::swap(m_cameraModel, other.m_cameraModel);
    std::swap(m_reservedHeader, other.m_reservedHeader);
}

bool RawImage::sampleBytes(std::uint32_t width, std::uint32_t height, std::uint16_t channels,
                           std::uint16_t bits, std::uint64_t &bytes)
{
    bytes = 0;
    const int type = sampleTypeOfBits(bits);
    if (type == 0)
        return false;
    std::uint64_t n = 0;
    if (__builtin_mul_overflow(std::uint64_t(width), std::uint64_t(height), &n) ||
        __builtin_mul_overflow(n, std::uint64_t(channels), &n) ||
        __builtin_mul_overflow(n, std::uint64_t(bits / 8), &n) ||
        n > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return false;
    bytes = n;
    return true;
}

bool RawImage::allocate(std::uint32_t width, std::uint32_t height, std::uint16_t channels,
                        std::uint16_t bits, const char *make, const char *model,
                        float sourceWidth, float sourceHeight)
{
    return allocateWithRoom(width, height, channels, bits, make, model, sourceWidth,
                            sourceHeight, 0);
}

bool RawImage::allocateWithRoom(std::uint32_t width, std::uint32_t height,
                                std::uint16_t channels, std::uint16_t bits, const char *make,
                                const char *model, float sourceWidth, float sourceHeight,
                                std::uint64_t roomBytes)
{
    clear();
    m_sourceWidth = sourceWidth;
    m_sourceHeight = sourceHeight;
    copyText(m_cameraMake, make);
    copyText(m_cameraModel, model);

    std::uint64_t bytes = 0;
    if (!sampleBytes(width, height, channels, bits, bytes) ||
        bytes > std::uint64_t(std::numeric_limits<std::size_t>::max()))
        return false;
    // An image without samples still owns a block, so that a filled buffer
    // never has null data.
    const std::uint64_t block = std::max<std::uint64_t>({bytes, roomBytes, 1});
    if (block > std::uint64_t(std::numeric_limits<std::size_t>::max()))
        return false;
    m_data = static_cast<std::uint8_t *>(takeBlock(std::size_t(block)));
    if (!m_data)
        return false;
    m_blockBytes = std::size_t(block);
    m_sampleType = sampleTypeOfBits(bits);
    m_width = width;
    m_height = height;
    m_channels = channels;
    return true;
}

bool RawImage::clear()
{
    bool released = false;
    if (m_sampleType >= 1 && m_sampleType <= 3 && m_data) {
        freeBlock(m_data, m_blockBytes);
        released = true;
    }
    m_data = nullptr;
    m_blockBytes = 0;
    m_sampleType = 0;
    m_width = 0;
    m_height = 0;
    m_channels = 0;
    return released;
}

void RawImage::shrinkToFit()
{
    if (m_sampleType == 0 || !m_data)
        return;
    // Shrinking a block gives its tail back in place; should the system
    // move it all the same, the samples move with it.
    const std::size_t bytes = std::size_t(std::max<std::uint64_t>(byteSize(), 1));
    if (void *shrunk = std::realloc(m_data, bytes)) {
        m_data = static_cast<std::uint8_t *>(shrunk);
        m_blockBytes = bytes;
    }
}

std::string RawImage::pageReportingOrder()
{
    std::ifstream in("/sys/module/page_reporting/parameters/page_reporting_order");
    std::string order;
    std::getline(in, order);
    return order;
}

std::uint32_t RawImage::rowsPerMappedBand() const
{
    const std::uint64_t rowBytes = std::max<std::uint64_t>(bytesPerRow(), 1);
    return std::uint32_t(std::max<std::uint64_t>(1, (std::uint64_t(2) << 20) / rowBytes));
}

void RawImage::mapRowsIn(std::uint32_t first, std::uint32_t count)
{
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    // A system without the call (before Linux 5.14) says so once.
    static std::atomic<bool> refused{false};
    if (m_sampleType == 0 || !m_data || first >= m_height || count == 0 ||
        refused.load(std::memory_order_relaxed))
        return;
    const std::uint32_t endRow = count > m_height - first ? m_height : first + count;
    static const std::uintptr_t page = std::uintptr_t(std::max(4096L, ::sysconf(_SC_PAGESIZE)));
    // Only the pages wholly within the rows: those they share with the rows
    // around them are faulted in by their writes.
    const std::uintptr_t begin = (std::uintptr_t(row8(first)) + page - 1) & ~(page - 1);
    const std::uintptr_t end = std::uintptr_t(row8(0) + std::uint64_t(endRow) * bytesPerRow()) & ~(page - 1);
    if (end <= begin)
        return;
    // A block whose first page here is in memory already (a kept block, a
    // large page that holds rows before) needs nothing: walking its mapped
    // pages would cost more than it saves.
    unsigned char state = 0;
    if (::mincore(reinterpret_cast<void *>(begin), page, &state) == 0 && (state & 1) != 0)
        return;
    if (::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_POPULATE_WRITE) != 0 &&
        errno == EINVAL)
        refused.store(true, std::memory_order_relaxed);
#else
    (void)first;
    (void)count;
#endif
}

std::uint64_t RawImage::byteSize() const
{
    return std::uint64_t(m_height) * bytesPerRow();
}

std::uint64_t RawImage::sampleIndex(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const
{
    return (std::uint64_t(x) + std::uint64_t(y) * m_width) * m_channels + channel;
}

QByteArray RawImage::toByteArray() const
{
    if (m_sampleType == 0 || !m_data)
        return QByteArray();
    const std::uint64_t length = byteSize();
    if (length > maxBlobSampleBytes)
        return QByteArray();

    QByteArray blob;
    try {
        blob = QByteArray(int(length) + blobHeaderSize + blobTrailerSize, '\0');
    } catch (const std::bad_alloc &) {
        return QByteArray();
    }
    uchar header[blobHeaderSize] = {};
    uchar *p = header;
    std::memcpy(p + offTag, blobTag, sizeof blobTag);
    qToLittleEndian<quint32>(1, p + offVersion);
    qToLittleEndian<quint32>(quint32(m_sampleType), p + offSampleType);
    qToLittleEndian<quint32>(m_width, p + offWidth);
    qToLittleEndian<quint32>(m_height, p + offHeight);
    qToLittleEndian<quint16>(m_channels, p + offChannels);
    putFloat(p + offSourceWidth, m_sourceWidth);
    putFloat(p + offSourceHeight, m_sourceHeight);
    std::memcpy(p + offMake, m_cameraMake, cameraTextSize);
    std::memcpy(p + offModel, m_cameraModel, cameraTextSize);
    std::memcpy(p + offReserved, m_reservedHeader, reservedHeaderSize);
    qToLittleEndian<quint64>(length, p + offLength);
    char *out = blob.data();
    std::memcpy(out, header, blobHeaderSize);
    std::memcpy(out + blobHeaderSize, m_data, length);
    return blob;
}

bool RawImage::fromByteArray(const QByteArray &blob)
{
    clear();
    if (blob.size() < blobHeaderSize)
        return false;
    const uchar *p = reinterpret_cast<const uchar *>(blob.constData());
    if (std::memcmp(p + offTag, blobTag, sizeof blobTag) != 0 ||
        qFromLittleEndian<quint32>(p + offVersion) != 1)
        return false;

    const std::uint16_t bits = bitsOfSampleType(qFromLittleEndian<quint32>(p + offSampleType));
    const std::uint32_t width = qFromLittleEndian<quint32>(p + offWidth);
    const std::uint32_t height = qFromLittleEndian<quint32>(p + offHeight);
    const std::uint16_t channels = qFromLittleEndian<quint16>(p + offChannels);
    std::uint64_t length = 0;
    // The header must describe exactly the samples that follow it; no blob
    // of an empty buffer is ever written.
    if (!sampleBytes(width, height, channels, bits, length) || length == 0 ||
        length != qFromLittleEndian<quint64>(p + offLength) ||
        length > std::uint64_t(blob.size()) - blobHeaderSize)
        return false;

    char make[cameraTextSize];
    char model[cameraTextSize];
    std::memcpy(make, p + offMake, cameraTextSize);
    std::memcpy(model, p + offModel, cameraTextSize);
    make[cameraTextSize - 1] = '\0';
    model[cameraTextSize - 1] = '\0';
    if (!allocate(width, height, channels, bits, make, model, getFloat(p + offSourceWidth),
                  getFloat(p + offSourceHeight)))
        return false;
    std::memcpy(m_reservedHeader, p + offReserved, reservedHeaderSize);
    std::memcpy(m_data, p + blobHeaderSize, length);
    return true;
}

void RawImage::setData(const std::uint8_t *source)
{
    std::memcpy(m_data, source, byteSize());
}

void RawImage::setData(const std::uint16_t *source)
{
    std::memcpy(m_data, source, byteSize());
}

void RawImage::setData(const float *source)
{
    std::memcpy(m_data, source, byteSize());
}

std::uint8_t *RawImage::pixel8(std::uint32_t x, std::uint32_t y)
{
    return m_data + sampleIndex(x, y, 0);
}

const std::uint8_t *RawImage::pixel8(std::uint32_t x, std::uint32_t y) const
{
    return m_data + sampleIndex(x, y, 0);
}

std::uint8_t RawImage::sample8(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const
{
    return m_data[sampleIndex(x, y, channel)];
}

std::uint8_t RawImage::sample8At(std::uint64_t index) const
{
    return m_data[index];
}

std::uint16_t *RawImage::pixel16(std::uint32_t x, std::uint32_t y)
{
    return reinterpret_cast<std::uint16_t *>(m_data) + sampleIndex(x, y, 0);
}

const std::uint16_t *RawImage::pixel16(std::uint32_t x, std::uint32_t y) const
{
    return reinterpret_cast<const std::uint16_t *>(m_data) + sampleIndex(x, y, 0);
}

std::uint16_t RawImage::sample16(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const
{
    return reinterpret_cast<const std::uint16_t *>(m_data)[sampleIndex(x, y, channel)];
}

std::uint16_t RawImage::sample16At(std::uint64_t index) const
{
    return reinterpret_cast<const std::uint16_t *>(m_data)[index];
}

float *RawImage::pixel32(std::uint32_t x, std::uint32_t y)
{
    return reinterpret_cast<float *>(m_data) + sampleIndex(x, y, 0);
}

const float *RawImage::pixel32(std::uint32_t x, std::uint32_t y) const
{
    return reinterpret_cast<const float *>(m_data) + sampleIndex(x, y, 0);
}

float RawImage::sampleFloat(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const
{
    return reinterpret_cast<const float *>(m_data)[sampleIndex(x, y, channel)];
}

float RawImage::sampleFloatAt(std::uint64_t index) const
{
    return reinterpret_cast<const float *>(m_data)[index];
}

std::uint8_t *RawImage::row8(std::uint32_t y)
{
    return m_data + std::uint64_t(y) * bytesPerRow();
}

const std::uint8_t *RawImage::row8(std::uint32_t y) const
{
    return m_data + std::uint64_t(y) * bytesPerRow();
}

std::uint16_t *RawImage::row16(std::uint32_t y)
{
    return reinterpret_cast<std::uint16_t *>(row8(y));
}

const std::uint16_t *RawImage::row16(std::uint32_t y) const
{
    return reinterpret_cast<const std::uint16_t *>(row8(y));
}

float *RawImage::row32(std::uint32_t y)
{
    return reinterpret_cast<float *>(row8(y));
}

const float *RawImage::row32(std::uint32_t y) const
{
    return reinterpret_cast<const float *>(row8(y));
}

std::uint8_t RawImage::sample16High(std::uint32_t x, std::uint32_t y, std::uint32_t channel) const
{
    return std::uint8_t(sample16(x, y, channel) >> 8);
}

void RawImage::setSample32(std::uint32_t x, std::uint32_t y, std::uint32_t channel, float value)
{
    reinterpret_cast<float *>(m_data)[sampleIndex(x, y, channel)] = value;
}

void RawImage::setSample16(std::uint32_t x, std::uint32_t y, std::uint32_t channel,
                           std::uint16_t value)
{
    reinterpret_cast<std::uint16_t *>(m_data)[sampleIndex(x, y, channel)] = value;
}

void RawImage::setSample8(std::uint32_t x, std::uint32_t y, std::uint32_t channel,
                          std::uint8_t value)
{
    m_data[sampleIndex(x, y, channel)] = value;
}

QString RawImage::infoText() const
{
    return QString::asprintf("image width=%d, height=%d, channels=%d, bits=%d\n", int(m_width),
                             int(m_height), int(m_channels), int(bitsPerSample()));
}

int RawImage::sampleType() const
{
    return m_sampleType;
}

std::uint32_t RawImage::width() const
{
    return m_width;
}

std::uint32_t RawImage::height() const
{
    return m_height;
}

std::uint16_t RawImage::channels() const
{
    return m_channels;
}

std::uint16_t RawImage::bitsPerSample() const
{
    return m_sampleType == 3 ? 32 : m_sampleType == 2 ? 16 : 8;
}

std::uint16_t RawImage::bytesPerSample() const
{
    return m_sampleType == 3 ? 4 : m_sampleType == 2 ? 2 : 1;
}

std::uint64_t RawImage::bytesPerRow() const
{
    return std::uint64_t(m_width) * m_channels * bytesPerSample();
}

const char *RawImage::cameraMake() const
{
    return m_cameraMake;
}

const char *RawImage::cameraModel() const
{
    return m_cameraModel;
}

float RawImage::sourceWidth() const
{
    return m_sourceWidth;
}

float RawImage::sourceHeight() const
{
    return m_sourceHeight;
}

std::uint8_t *RawImage::reservedHeader()
{
    return m_reservedHeader;
}

const std::uint8_t *RawImage::reservedHeader() const
{
    return m_reservedHeader;
}

bool RawImage::channelRange(int minimum[3], int maximum[3], int required) const
{
    if (int(m_channels) < required)
        return false;
    int lo[3] = {65535, 65535, 65535};
    int hi[3] = {0, 0, 0};
    if ((m_sampleType == 1 || m_sampleType == 2) && m_data) {
        const int scanned = std::min<int>(m_channels, 3);
        const std::uint64_t pixels = std::uint64_t(m_width) * m_height;
        for (std::uint64_t i = 0; i < pixels; ++i) {
            for (int k = 0; k < scanned; ++k) {
                const std::uint64_t index = i * m_channels + k;
                const int v = m_sampleType == 1 ? sample8At(index) : sample16At(index);
                lo[k] = std::min(lo[k], v);
                hi[k] = std::max(hi[k], v);
            }
        }
    }
    for (int k = 0; k < 3; ++k) {
        minimum[k] = lo[k];
        maximum[k] = hi[k];
    }
    return true;
}
