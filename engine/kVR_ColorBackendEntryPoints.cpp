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

bool kVR_Color_readLutCurves(QByteArray *, std::uint32_t, int *, int *, int *, bool *, char **,
                             char **, char **)
{
    return false;
}

bool kVR_Color_hasA2B0Tag(const QByteArray &)
{
    return false;
}

int kVR_Color_installedCmms(QStringList *, QStringList *)
{
    return 0;
}
