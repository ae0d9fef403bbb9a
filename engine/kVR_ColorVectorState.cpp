/*
 * Clears the upper halves of the 256-bit vector registers when the x86 processor reports AVX;
 * elsewhere the function does nothing.
 */
#include "kVR_ColorVectorState.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

__attribute__((target("avx"))) void zeroUpperHalves()
{
    _mm256_zeroupper();
}

bool hasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx");
}

} // namespace

void kVR_Color_clearVectorState()
{
    // The processor is probed only once, on the first call.
    static const bool avx = hasAvx();
    if (avx)
        zeroUpperHalves();
}

#else

void kVR_Color_clearVectorState() {}

#endif
