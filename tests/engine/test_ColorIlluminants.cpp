/*
 * Checks the illuminant and observer lookups. Each index maps to a display name and to a spectral
 * table index, or -1 where there is none. A light-source code maps to a colour temperature, or 0.
 * First calls made from several threads at the same time must all return the same answers.
 */
#include "engine/kVR_ColorIlluminants.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

TEST(ColorIlluminants, NamesAndSpectralTables)
{
    // Gaps such as 0, 21 and 40, and the out-of-range indices 42 and -1, give an empty name and
    // -1. Named illuminants such as F1 and F10 also have no table.
    const struct { int index; const char *name; int table; } cases[] = {
        {1, "CIE D50", 4},   {2, "CIE A", 1},    {3, "CIE D65", 6},    {4, "CIE F1", -1},
        {5, "CIE F2", 9},    {13, "CIE F10", -1}, {14, "CIE F11", 10}, {16, "CIE E", 0},
        {17, "CIE D55", 5},  {18, "CIE D75", 7},  {19, "CIE B", 2},    {20, "CIE C", 3},
        {41, "CIE LED B3", 11}, {0, "", -1},      {21, "", -1},        {40, "", -1},
        {42, "", -1},        {-1, "", -1},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(kVR_Color_illuminantName(c.index), QString::fromUtf8(c.name)) << c.index;
        EXPECT_EQ(kVR_Color_spectralIlluminant(c.index), c.table) << c.index;
    }
}

TEST(ColorIlluminants, Observers)
{
    EXPECT_EQ(kVR_Color_observerName(0), QString::fromUtf8("CIE 2\u00B0 (1931)"));
    EXPECT_EQ(kVR_Color_observerName(1), QString::fromUtf8("CIE 10\u00B0 (1964)"));
    EXPECT_TRUE(kVR_Color_observerName(2).isEmpty());
    EXPECT_EQ(kVR_Color_spectralObserver(0), 0);
    EXPECT_EQ(kVR_Color_spectralObserver(1), 1);
    EXPECT_EQ(kVR_Color_spectralObserver(-1), -1);
    EXPECT_EQ(kVR_Color_spectralObserver(2), -1);
}

TEST(ColorIlluminants, LightSourceTemperatures)
{
    // Codes without a temperature, including 18 and the out-of-range 0 and 255, give 0.
    const struct { int code; double kelvin; } cases[] = {
        {17, 3000.0}, {18, 0.0}, {20, 5500.0}, {21, 6500.0},
        {22, 7500.0}, {23, 5000.0}, {0, 0.0}, {255, 0.0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(kVR_Color_illuminantTemperature(c.code), c.kelvin) << c.code;
}

TEST(ColorIlluminants, FirstUseFromManyThreadsAgrees)
{
    // Eight threads race on the first use of the lookups, so any unsynchronised lazy setup would
    // show as a wrong or differing sum.
    std::vector<std::thread> threads;
    std::vector<int> seen(8, 0);
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([i, &seen] {
            // Three lookups are folded into one number per thread, so a single comparison checks
            // all of them: 11 + 6500 + the name length.
            seen[i] = kVR_Color_spectralIlluminant(41) +
                      int(kVR_Color_illuminantTemperature(21)) +
                      kVR_Color_observerName(1).size();
        });
    for (auto &t : threads)
        t.join();
    for (int v : seen)
        EXPECT_EQ(v, 11 + 6500 + int(QString::fromUtf8("CIE 10\u00B0 (1964)").size()));
}

} // namespace
