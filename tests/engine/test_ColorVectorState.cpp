/*
 * Checks that kVR_Color_clearVectorState leaves the upper halves of the 256-bit vector registers
 * unused, read from the processor's state-in-use mask. On x86, each case first runs code that may
 * set those upper halves, then clears them and expects the mask bit to be off. On other processors
 * only the test that calls the function repeatedly is built.
 */
#include "engine/kVR_ColorVectorState.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>

namespace {

// Whether the processor reports which register states are in use
// (XGETBV with ECX = 1).
bool canReadStateInUse()
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (!__get_cpuid(1, &a, &b, &c, &d) || !(c & (1u << 27)) || !(c & (1u << 28)))
        return false; // no OSXSAVE or no AVX
    if (!__get_cpuid_count(0xD, 1, &a, &b, &c, &d))
        return false;
    return (a & (1u << 2)) != 0;
}

// Bit 2 of the state-in-use mask: the upper halves of the 256-bit registers
// hold something.
bool upperHalvesInUse()
{
    unsigned lo = 0, hi = 0;
    // XGETBV with ECX = 1 puts the in-use mask in EDX:EAX; bit 2 is in the low word, so the high
    // word is read but not used.
    __asm__ volatile("xgetbv" : "=a"(lo), "=d"(hi) : "c"(1));
    return (lo & 4u) != 0;
}

void dirtyWithAvx()
{
    // Comparing ymm1 with itself sets every bit, including the upper 128, so the in-use bit must
    // turn on; the clobber tells the compiler the register changed.
    __asm__ volatile("vpcmpeqb %%ymm1, %%ymm1, %%ymm1" ::: "xmm1");
}

void dirtyWithQtFill()
{
    QImage image(512, 512, QImage::Format_RGB32);
    image.fill(Qt::black);
}

} // namespace

TEST(ColorVectorState, ClearingLeavesTheUpperHalvesUnused)
{
    if (!canReadStateInUse())
        GTEST_SKIP() << "the processor does not report the register state in use";
    struct Case
    {
        const char *name;
        std::function<void()> dirty;
        bool mustDirty;
    };
    const Case cases[] = {{"a 256-bit instruction", dirtyWithAvx, true},
                          {"a raster fill", dirtyWithQtFill, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        c.dirty();
        const bool dirty = upperHalvesInUse();
        // Whether a raster fill uses 256-bit code depends on the Qt build and the processor, so
        // only the AVX case must show the bit set.
        if (c.mustDirty)
            EXPECT_TRUE(dirty);
        kVR_Color_clearVectorState();
        EXPECT_FALSE(upperHalvesInUse());
    }
}

#endif

// Runs on every platform and only checks that several calls in a row complete.
TEST(ColorVectorState, RepeatedClearingIsHarmless)
{
    for (int i = 0; i < 3; ++i)
        kVR_Color_clearVectorState();
    SUCCEED();
}
