#include "kVR_Tarvel_ImageMemory.h"

#include "kVR_Tarvel_ImageMatcher.h"

#include <algorithm>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace kVR_Tarvel_ImageMemory {

namespace {

// The views by recency, the least recent first.
std::vector<kVR_Tarvel_ImageMatcher *> &views()
{
    static std::vector<kVR_Tarvel_ImageMatcher *> list;
    return list;
}

qint64 currentBudget = -1;
int releasedSoFar = 0;

} // namespace

qint64 physicalMemory()
{
#if defined(Q_OS_UNIX) && defined(_SC_PHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        return qint64(pages) * qint64(pageSize);
#endif
    return 0;
}

qint64 defaultBudget()
{
    constexpr qint64 mib = 1024 * 1024;
    const qint64 physical = physicalMemory();
    if (physical <= 0)
        return 256 * mib;
    return std::max<qint64>(128 * mib, std::min<qint64>(512 * mib, physical / 32));
}

qint64 budget()
{
    if (currentBudget < 0)
        currentBudget = defaultBudget();
    return currentBudget;
}

void setBudget(qint64 bytes)
{
    currentBudget = bytes < 0 ? defaultBudget() : bytes;
    trim();
}

void held(kVR_Tarvel_ImageMatcher *view)
{
    std::vector<kVR_Tarvel_ImageMatcher *> &list = views();
    list.erase(std::remove(list.begin(), list.end(), view), list.end());
    list.push_back(view);
    trim();
}

void trim()
{
    std::vector<kVR_Tarvel_ImageMatcher *> &list = views();
    qint64 total = heldBytes();
    const qint64 limit = budget();
    for (std::size_t i = 0; i < list.size() && total > limit;) {
        kVR_Tarvel_ImageMatcher *view = list[i];
        const qint64 bytes = view->imageBytes();
        if (view->releaseImage()) {
            total -= bytes;
            ++releasedSoFar;
            // It holds nothing now; it comes back when it is shown.
            list.erase(list.begin() + std::ptrdiff_t(i));
        } else {
            ++i;
        }
    }
}

void forget(kVR_Tarvel_ImageMatcher *view)
{
    std::vector<kVR_Tarvel_ImageMatcher *> &list = views();
    list.erase(std::remove(list.begin(), list.end(), view), list.end());
}

qint64 heldBytes()
{
    qint64 total = 0;
    for (const kVR_Tarvel_ImageMatcher *view : views())
        total += view->imageBytes();
    return total;
}

int viewsHolding()
{
    int n = 0;
    for (const kVR_Tarvel_ImageMatcher *view : views())
        n += view->imageBytes() > 0 ? 1 : 0;
    return n;
}

int releases()
{
    return releasedSoFar;
}

} // namespace kVR_Tarvel_ImageMemory
