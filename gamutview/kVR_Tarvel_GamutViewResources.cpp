#include "kVR_Tarvel_GamutViewResources.h"

#include <QtGlobal>

#include <mutex>

// Q_INIT_RESOURCE must be used outside any namespace; in a static library the
// resource's own initialiser would otherwise be dropped by the linker.
static void registerResources()
{
    Q_INIT_RESOURCE(kVR_Tarvel_GamutViewResources);
}

void kVR_Tarvel_registerGamutViewResources()
{
    static std::once_flag once;
    std::call_once(once, registerResources);
}
