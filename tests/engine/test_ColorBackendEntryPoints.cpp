/*
 * Tests the colour backend's plain entry points. A read-only flag stores whatever int it is given.
 * LUT-curve reading, A2B0 tag detection and CMM listing all report nothing and leave every output
 * they are handed unchanged.
 */
#include "engine/kVR_ColorBackendEntryPoints.h"

#include <gtest/gtest.h>

namespace {

TEST(ColorBackendEntryPoints, ReadOnlyFlagIsStored)
{
    // Save the global flag so it can be restored at the end and later tests see it unchanged.
    const int before = kVR_Color_readOnly();
    // The values 7 and -1 show that the flag is stored as given and not folded to 0 or 1.
    for (int flag : {1, 0, 7, -1}) {
        kVR_Color_setReadOnly(flag);
        EXPECT_EQ(kVR_Color_readOnly(), flag);
    }
    kVR_Color_setReadOnly(before);
}

TEST(ColorBackendEntryPoints, LutCurvesAreNotReadAndOutputsStayUntouched)
{
    QByteArray bytes("acsp....A2B0mft2");
    const QByteArray original = bytes;
    // Sentinels: any write by the reader would change one of these.
    int channels = -5, count = -6, bits = -7;
    bool byteSwap = true;
    char marker = 'm';
    // All three table pointers aim at one marker, so a reassignment of any of them shows.
    char *tables[3] = {&marker, &marker, &marker};
    EXPECT_FALSE(kVR_Color_readLutCurves(&bytes, 0x41324230u, &channels, &count, &bits, &byteSwap,
                                         &tables[0], &tables[1], &tables[2]));
    EXPECT_EQ(channels, -5);
    EXPECT_EQ(count, -6);
    EXPECT_EQ(bits, -7);
    EXPECT_TRUE(byteSwap);
    for (char *table : tables)
        EXPECT_EQ(table, &marker);
    EXPECT_EQ(bytes, original);
    // An all-null call must also just return false.
    EXPECT_FALSE(kVR_Color_readLutCurves(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr));

    EXPECT_FALSE(kVR_Color_hasA2B0Tag(original));
    EXPECT_FALSE(kVR_Color_hasA2B0Tag(QByteArray()));
}

TEST(ColorBackendEntryPoints, NoColorManagementModulesAreListed)
{
    // Non-empty lists prove the call neither clears nor appends.
    QStringList ids{"keep"}, names{"these"};
    EXPECT_EQ(kVR_Color_installedCmms(&ids, &names), 0);
    EXPECT_EQ(ids, QStringList{"keep"});
    EXPECT_EQ(names, QStringList{"these"});
    EXPECT_EQ(kVR_Color_installedCmms(nullptr, nullptr), 0);
}

} // namespace
