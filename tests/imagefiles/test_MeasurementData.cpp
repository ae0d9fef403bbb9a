/*
 * Tests the measurement record's set-up and upkeep: presetting a record, allocating and resizing
 * its patches, copying one record into another, and building the saturation grid from device
 * values. Each test keeps its data in a Record and reaches the patches through it. expectPreset
 * gives the sentinel values a fresh patch must hold; other tests rely on them to tell an unread
 * field from one the file filled.
 */
#include "MeasurementTestSupport.h"

#include <QTemporaryDir>

using namespace measurementtest;

namespace {

// A preset patch has empty name and control text, id -1, device values and XYZ at -1, L* at -1, a*
// and LCh hue at -999, and spectrum start -1.
void expectPreset(const MeasurementPatch &p)
{
    EXPECT_STREQ(p.sampleName, "");
    EXPECT_STREQ(p.controlText, "");
    EXPECT_EQ(p.sampleId, -1);
    for (float v : p.device)
        EXPECT_EQ(v, -1.0f);
    EXPECT_EQ(p.xyz[1], -1.0f);
    EXPECT_EQ(p.lab[0], -1.0f);
    EXPECT_EQ(p.lab[1], -999.0f);
    EXPECT_EQ(p.lch[2], -999.0f);
    EXPECT_EQ(p.spectrum.start, -1);
}

TEST(MeasurementData, InitPresetsTheRecord)
{
    MeasurementData d;
    // Filling with 0x5a first means every value checked below was written by init, not left over
    // in the stack slot.
    std::memset(&d, 0x5a, sizeof(d));
    // init hands back the pointer it was given, and for nullptr it returns nullptr without
    // touching anything.
    EXPECT_EQ(initMeasurementData(&d), &d);
    EXPECT_EQ(d.patchCount, 0);
    // Four spaces is the empty signature, for the colour space and the connection space alike.
    EXPECT_EQ(d.colorSpace, sig("    "));
    EXPECT_EQ(d.connectionSpace, sig("    "));
    EXPECT_EQ(d.channelCount, 0);
    EXPECT_FALSE(d.isSpectral);
    EXPECT_EQ(d.patches, nullptr);
    EXPECT_EQ(d.saturationGrid, nullptr);
    // Checks deep into the arrays show they are preset beyond their first entries.
    EXPECT_EQ(d.reservedValues[6], -1.0f);
    EXPECT_STREQ(d.channelNames[17], "");
    freeMeasurementData(&d);
    EXPECT_EQ(initMeasurementData(nullptr), nullptr);
}

TEST(MeasurementData, AllocatedAndGrownPatchesArePreset)
{
    Record r;
    // allocatePatches returns 0 on success and sets patchCount; each new patch carries the
    // presets.
    ASSERT_EQ(allocatePatches(&r.data, 3), 0);
    ASSERT_EQ(r.data.patchCount, 3);
    for (int i = 0; i < 3; ++i)
        expectPreset(r.patch(i));

    // With isSpectral set, patches added by resize take the spectrum range and interval set on
    // patch 0; their other fields get presets (patch 4's id is -1), and existing patches keep
    // their contents.
    r.data.isSpectral = true;
    r.data.patches[0].spectrum.start = 400;
    r.data.patches[0].spectrum.end = 700;
    r.data.patches[0].spectrum.interval = 10;
    std::strcpy(r.data.patches[2].sampleName, "kept");
    ASSERT_EQ(resizePatches(&r.data, 5), 0);
    ASSERT_EQ(r.data.patchCount, 5);
    EXPECT_STREQ(r.patch(2).sampleName, "kept");
    EXPECT_EQ(r.patch(4).spectrum.start, 400);
    EXPECT_EQ(r.patch(4).spectrum.interval, 10);
    EXPECT_EQ(r.patch(4).sampleId, -1);
    // Shrinking to 1 and then to 0 both succeed; a count of 0 is an empty record, not an error.
    ASSERT_EQ(resizePatches(&r.data, 1), 0);
    EXPECT_EQ(r.data.patchCount, 1);
    ASSERT_EQ(resizePatches(&r.data, 0), 0);
    EXPECT_EQ(r.data.patchCount, 0);
}

TEST(MeasurementData, CopyTakesPatchesAndRebuildsTheGrid)
{
    Record source;
    source.data.colorSpace = sig("RGB ");
    source.data.channelCount = 3;
    ASSERT_EQ(allocatePatches(&source.data, 2), 0);
    const float colours[2][3] = {{255, 0, 0}, {0, 0, 255}};
    for (int i = 0; i < 2; ++i)
        std::memcpy(source.data.patches[i].device, colours[i], sizeof(colours[i]));
    ASSERT_EQ(buildSaturationGrid(&source.data), 0);

    Record target;
    // The target starts with 7 patches, so the copy must replace its count with the source's 2,
    // not merge.
    ASSERT_EQ(allocatePatches(&target.data, 7), 0);
    ASSERT_EQ(copyMeasurementData(&source.data, &target.data), 0);
    EXPECT_EQ(target.data.patchCount, 2);
    EXPECT_EQ(target.data.colorSpace, sig("RGB "));
    EXPECT_FLOAT_EQ(target.patch(1).device[2], 255.0f);
    // The target gets a grid of its own, holding the same floats as the source's, compared byte
    // for byte over columns × rows.
    ASSERT_NE(target.data.saturationGrid, nullptr);
    EXPECT_EQ(std::memcmp(target.data.saturationGrid, source.data.saturationGrid,
                          sizeof(float) * saturationGridColumns * saturationGridRows),
              0);
    // Copying a record onto itself returns 0 and leaves its 2 patches in place.
    EXPECT_EQ(copyMeasurementData(&source.data, &source.data), 0);
    EXPECT_EQ(source.data.patchCount, 2);
}

TEST(MeasurementData, SaturationGrid)
{
    Record none;
    none.data.colorSpace = sig("RGB ");
    // An RGB record without patches gives measurementNoPatches, while a Lab record that has a
    // patch gives measurementNotRgbOrCmyk.
    EXPECT_EQ(buildSaturationGrid(&none.data), measurementNoPatches);

    Record lab;
    lab.data.colorSpace = sig("Lab ");
    ASSERT_EQ(allocatePatches(&lab.data, 1), 0);
    EXPECT_EQ(buildSaturationGrid(&lab.data), measurementNotRgbOrCmyk);

    // Red (hue 0) and blue (hue 170/255) at lightness 127/255: row 10; their
    // cells hold saturation 100 and the cells between them are filled.
    Record rgb;
    rgb.data.colorSpace = sig("RGB ");
    ASSERT_EQ(allocatePatches(&rgb.data, 3), 0);
    // The third colour is out of range on every channel; the build must still return 0 with it.
    const float colours[3][3] = {{255, 0, 0}, {0, 0, 255}, {-5, 300, 1e30f}};
    for (int i = 0; i < 3; ++i)
        std::memcpy(rgb.data.patches[i].device, colours[i], sizeof(colours[i]));
    ASSERT_EQ(buildSaturationGrid(&rgb.data), 0);
    const float *row = rgb.data.saturationGrid + 10 * saturationGridColumns;
    EXPECT_EQ(row[0], 100.0f);
    EXPECT_EQ(row[33], 100.0f); // round(170 / 255 * 100 * 0.5)
    EXPECT_EQ(row[20], 100.0f);
    // Column 34 lies just past blue's cell at 33, and cell 0 of row 0 is far from both, so -1
    // marks cells no patch reached.
    EXPECT_EQ(row[34], -1.0f);
    EXPECT_EQ(rgb.data.saturationGrid[0], -1.0f);

    // CMYK in percent: C 100 makes cyan (hue 127/255: column 25).
    Record cmyk;
    // 127/255 × 100 × 0.5 = 24.9, rounded to column 25, in row 10 as for red and blue.
    cmyk.data.colorSpace = sig("CMYK");
    ASSERT_EQ(allocatePatches(&cmyk.data, 1), 0);
    const float c[4] = {100, 0, 0, 0};
    std::memcpy(cmyk.data.patches[0].device, c, sizeof(c));
    ASSERT_EQ(buildSaturationGrid(&cmyk.data), 0);
    EXPECT_EQ(cmyk.data.saturationGrid[10 * saturationGridColumns + 25], 100.0f);
}

} // namespace
