/*
 * Keeps the read-only flag in one atomic; relaxed loads and stores avoid data races but order no
 * other memory.
 */
#include "engine/kVR_ColorBackendEntryPoints.h"

#include <atomic>

namespace {

std::atomic<int> g_readOnly{0};

} // namespace

void kVR_Color_setReadOnly(int flag)
{
    g_readOnly.store(flag, std::memory_order_relaxed);
}

int kVR_Color_readOnly()
{
    return g_readOnly.load(std::memory_order_relaxed);
}
