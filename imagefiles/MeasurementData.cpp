/*
 * Allocates, presets, resizes, copies and frees the malloc'd patch arrays of measurement records,
 * and derives a saturation grid from their device values. Patch arrays come from newPatches, which
 * checks the size against the pixel budget and presets every patch, polling for cancellation as it
 * goes. buildSaturationGrid maps each patch to HSL, stores rounded saturation in a
 * lightness-by-hue grid, then fills gaps along each row by linear interpolation.
 */
#include "MeasurementData.h"

#include "MeasurementText.h"
#include "PixelBudget.h"
#include "engine/kVR_ColorSignatures.h"

#include <QDebug>

#include <cmath>
#include <cstdlib>
#include <cstring>

void presetMeasurementPatch(MeasurementPatch *patch)
{
    // Zeroing first leaves the sample name and control text empty; the numeric fields below are
    // then set to their "no value" marks.
    std::memset(patch, 0, sizeof(*patch));
    patch->sampleId = -1;
    for (std::int32_t &v : patch->reservedInts)
        v = -1;
    for (float &v : patch->device)
        v = -1.0f;
    for (float &v : patch->xyz)
        v = -1.0f;
    patch->lab[0] = -1.0f;
    // a*, b*, C and h take -999 rather than -1 as their "no value" mark.
    patch->lab[1] = patch->lab[2] = -999.0f;
    patch->lch[0] = -1.0f;
    patch->lch[1] = patch->lch[2] = -999.0f;
    patch->deltaE2000 = -1.0f;
    patch->spectrum.start = patch->spectrum.end = patch->spectrum.interval = -1;
}

// Pointers are set to null without freeing anything, so this suits a fresh record; a null record
// is returned as is.
MeasurementData *initMeasurementData(MeasurementData *record)
{
    if (!record)
        return record;
    record->patchCount = 0;
    record->colorSpace = kVR_Color_noSignature;
    record->connectionSpace = kVR_Color_noSignature;
    record->channelCount = 0;
    record->connectionChannels = 0;
    record->extraColumnCount = 0;
    record->isSpectral = false;
    record->patches = nullptr;
    record->saturationGrid = nullptr;
    for (auto &name : record->channelNames)
        std::memset(name, 0, sizeof(name));
    for (float &v : record->reservedValues)
        v = -1.0f;
    return record;
}

void freeMeasurementData(MeasurementData *record)
{
    // Pointers are nulled after freeing, so a second call frees nothing twice.
    if (!record)
        return;
    std::free(record->patches);
    record->patches = nullptr;
    std::free(record->saturationGrid);
    record->saturationGrid = nullptr;
}

namespace {

// Null when the patches do not fit or when cancelled (*cancelled set).
MeasurementPatch *newPatches(int count, bool (*cancelQuery)(void *context) = nullptr,
                             void *context = nullptr, bool *cancelled = nullptr)
{
    // Patches count against the same memory budget as pixels.
    QString why;
    // The size checked is count patches of sizeof(MeasurementPatch) bytes each.
    if (!PixelBudget::fits(std::uint64_t(count), 1, 1, sizeof(MeasurementPatch), &why)) {
        qDebug("Measurement data: %d patches are too many: %s", count, qPrintable(why));
        return nullptr;
    }
    auto *p = static_cast<MeasurementPatch *>(std::malloc(sizeof(MeasurementPatch) * size_t(count)));
    if (p) {
        for (int i = 0; i < count; ++i) {
            // Cancellation is polled before each preset, and the partly preset array is freed when
            // it is cancelled.
            if (!measurementtext::mayGoOn(measurementtext::WorkUnit::newPatch, cancelQuery, context)) {
                std::free(p);
                *cancelled = true;
                return nullptr;
            }
            presetMeasurementPatch(&p[i]);
        }
    }
    return p;
}

} // namespace

short allocatePatches(MeasurementData *record, int count)
{
    return measurementtext::allocatePatches(record, count, nullptr, nullptr);
}

short measurementtext::allocatePatches(MeasurementData *record, int count,
                                       bool (*cancelQuery)(void *context), void *context)
{
    if (!record)
        return measurementNoMemory;
    // The count is zeroed first, so any failure or a count of zero or less leaves the record with
    // no counted patches.
    record->patchCount = 0;
    if (count <= 0)
        return measurementOk;
    bool cancelled = false;
    MeasurementPatch *p = newPatches(count, cancelQuery, context, &cancelled);
    // Checked before the null test, because newPatches returns null both when cancelled and when
    // out of memory.
    if (cancelled)
        return measurementCancelled;
    if (!p)
        return measurementNoMemory;
    record->patches = p;
    record->patchCount = count;
    return measurementOk;
}

short resizePatches(MeasurementData *record, int newCount)
{
    if (!record)
        return measurementNoMemory;
    if (newCount < 0)
        newCount = 0;
    const int oldCount = record->patches ? record->patchCount : 0;
    MeasurementPatch *p = nullptr;
    if (newCount > 0) {
        // The new array is built before the old one is freed, so on failure the record keeps its
        // patches and count.
        p = newPatches(newCount);
        if (!p)
            return measurementNoMemory;
    }
    // For example, going from 10 to 4 patches copies 4; going from 4 to 10 copies 4 and leaves 6
    // preset.
    const int keep = oldCount < newCount ? oldCount : newCount;
    if (keep > 0)
        std::memcpy(p, record->patches, sizeof(MeasurementPatch) * size_t(keep));
    // Added patches of a spectral record take the first patch's wavelength start, end and
    // interval.
    if (record->isSpectral && oldCount > 0 && newCount > oldCount) {
        const SpectrumData &first = record->patches[0].spectrum;
        for (int i = oldCount; i < newCount; ++i) {
            p[i].spectrum.start = first.start;
            p[i].spectrum.end = first.end;
            p[i].spectrum.interval = first.interval;
        }
    }
    std::free(record->patches);
    record->patches = p;
    record->patchCount = newCount;
    return measurementOk;
}

short copyMeasurementData(const MeasurementData *source, MeasurementData *target)
{
    // A null argument gives measurementNoPatches; copying a record onto itself changes nothing.
    if (!source || !target)
        return measurementNoPatches;
    if (source == target)
        return measurementOk;
    target->patchCount = 0;
    target->colorSpace = source->colorSpace;
    target->connectionSpace = source->connectionSpace;
    target->channelCount = source->channelCount;
    target->connectionChannels = source->connectionChannels;
    target->isSpectral = source->isSpectral;
    // Frees the target's own arrays only after its scalar fields are taken from the source.
    freeMeasurementData(target);

    const int count = source->patches ? source->patchCount : 0;
    if (count > 0) {
        if (!PixelBudget::fits(std::uint64_t(count), 1, 1, sizeof(MeasurementPatch)))
            return measurementNoMemory;
        target->patches =
            static_cast<MeasurementPatch *>(std::malloc(sizeof(MeasurementPatch) * size_t(count)));
        if (!target->patches)
            return measurementNoMemory;
        std::memcpy(target->patches, source->patches, sizeof(MeasurementPatch) * size_t(count));
        target->patchCount = count;
    }
    short result = measurementOk;
    // The grid is rebuilt from the copied patches, and its result code is returned; the patches
    // stay copied even when that fails.
    if (source->saturationGrid)
        result = buildSaturationGrid(target);
    std::memcpy(target->reservedValues, source->reservedValues, sizeof(target->reservedValues));
    return result;
}

namespace {

// Rounds halves away from zero: 2.5 gives 3, -2.5 gives -3.
long roundHalfAway(double v)
{
    return long(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

std::uint16_t to16(double v)
{
    // Negative values and NaN give 0, values from 65535 up give 65535, and fractions are
    // truncated.
    if (!(v > 0.0))
        return 0;
    if (v >= 65535.0)
        return 65535;
    return std::uint16_t(v);
}

} // namespace

short buildSaturationGrid(MeasurementData *record)
{
    if (!record || record->patchCount < 1 || !record->patches)
        return measurementNoPatches;
    const bool cmyk = record->colorSpace == kVR_Color_sigCmyk;
    // These early returns leave any existing grid in place.
    if (!cmyk && record->colorSpace != kVR_Color_sigRgb)
        return measurementNotRgbOrCmyk;
    std::free(record->saturationGrid);
    record->saturationGrid = nullptr;
    const int cells = saturationGridColumns * saturationGridRows;
    float *grid = static_cast<float *>(std::malloc(sizeof(float) * cells));
    if (!grid)
        return measurementNoMemory;
    for (int i = 0; i < cells; ++i)
        grid[i] = -1.0f;

    for (int i = 0; i < record->patchCount; ++i) {
        const float *d = record->patches[i].device;
        std::uint16_t rgb[3];
        if (cmyk) {
            // CMYK percentages become RGB percentages as (100 - C)(100 - K)/100; for C 20, K 50
            // that is 40, or 26214 on the 16-bit scale.
            for (int c = 0; c < 3; ++c)
                rgb[c] = to16((100.0 - d[c]) * (100.0 - d[3]) / 100.0 * 65535.0 / 100.0);
        } else {
            // Device values are taken on a 0–255 scale; times 257 maps 255 to 65535.
            for (int c = 0; c < 3; ++c)
                rgb[c] = to16(double(d[c]) * 257.0);
        }
        std::uint16_t hsl[3];
        rgb16ToHsl16(rgb, hsl);
        const double hue = hsl[0] * 100.0 / 65535.0;
        const double saturation = hsl[1] * 100.0 / 65535.0;
        const double lightness = hsl[2] * 100.0 / 65535.0;
        // Rows step five lightness points and columns two hue points: hue 37, lightness 52 give
        // column 19, row 10, cell 529. A later patch in the same cell overwrites an earlier one.
        const long row = roundHalfAway(lightness * 0.2);
        const long column = roundHalfAway(hue * 0.5);
        const long cell = row * saturationGridColumns + column;
        if (cell >= 0 && cell < cells)
            grid[cell] = float(roundHalfAway(saturation));
    }

    // Runs of empty cells between two filled cells are interpolated; with 40 in column 2 and 70 in
    // column 5, columns 3 and 4 get 50 and 60. Cells before the first or after the last filled
    // cell stay -1.
    for (int row = 0; row < saturationGridRows; ++row) {
        float *r = grid + row * saturationGridColumns;
        int last = -1;
        for (int c = 0; c < saturationGridColumns; ++c) {
            if (r[c] == -1.0f)
                continue;
            if (last >= 0 && c - last > 1) {
                for (int g = last + 1; g < c; ++g)
                    r[g] = r[last] + (r[c] - r[last]) * float(g - last) / float(c - last);
            }
            last = c;
        }
    }
    record->saturationGrid = grid;
    return measurementOk;
}
