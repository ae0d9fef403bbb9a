#ifndef MEASUREMENTDATA_H
#define MEASUREMENTDATA_H

#include "SpectralColorimetry.h"

#include <cstdint>

// Measurement data: plain records of a CGATS/IT8 measurement file, filled and
// released by explicit calls, memory from malloc/free. Every function returns
// one of the result codes below.

constexpr short measurementOk = 0;
constexpr short measurementFileError = -1;      // open, position, read or write failed
constexpr short measurementSeekError = -2;      // QTX file cannot be positioned
constexpr short measurementReadError = -3;      // QTX file cannot be read
constexpr short measurementNoMemory = -108;
constexpr short measurementCancelled = -128;
constexpr short measurementNoPatches = -32761;
constexpr short measurementNotRgbOrCmyk = -32765;
constexpr short measurementTooManyBands = -32756;

constexpr int measurementDeviceChannels = 8;
constexpr int measurementChannelNames = 18;
constexpr int measurementNameSize = 64;
constexpr int measurementReservedValues = 7;
constexpr int saturationGridColumns = 51;
constexpr int saturationGridRows = 21;

// One row of measurement data. A value of -1 (and -999 for a*, b*, C, h)
// means "no value".
struct MeasurementPatch
{
    char sampleName[32];
    char controlText[12];
    std::int32_t sampleId;
    std::int32_t reservedInts[8];
    float device[measurementDeviceChannels]; // in file order and scale
    float xyz[3];
    float lab[3];
    float lch[3];
    float deltaE2000;
    SpectrumData spectrum; // in percent after reading; start -1 without one
};

// One measurement file.
struct MeasurementData
{
    std::int32_t patchCount;
    std::uint32_t colorSpace;      // device space, or the connection space without device columns
    std::int16_t channelCount;     // device channels, extra columns included
    std::uint32_t connectionSpace; // with device columns; blank otherwise
    std::int16_t connectionChannels;
    bool isSpectral;
    MeasurementPatch *patches;     // patchCount patches, owned
    float *saturationGrid;         // 51 x 21 cells, owned; null unless built
    float reservedValues[measurementReservedValues];
    std::int16_t extraColumnCount; // KEYWORD declarations other than SAMPLE_LOC and CONTROL
    char channelNames[measurementChannelNames][measurementNameSize];
};

MeasurementData *initMeasurementData(MeasurementData *record);
void freeMeasurementData(MeasurementData *record);

// Reads a CGATS/IT8 text file (a ".CIEX" file is stored byte-complemented)
// into the freshly initialised record *record. 0, -1, -108, or -32761 when
// the file holds no patches.
short readMeasurementFile(const char *path, MeasurementData **record);
// The same, asking cancelQuery (when given) with context before every line
// of the text and every patch preset and converted; a true answer ends the
// reading with measurementCancelled, and the record's values are then not to
// be used.
short readMeasurementFile(const char *path, MeasurementData **record,
                          bool (*cancelQuery)(void *context), void *context);

// Every new patch is preset to "no values" (empty texts, id -1, device, XYZ,
// Lab and LCh -1 / -999, no spectrum).
short allocatePatches(MeasurementData *record, int count);
short resizePatches(MeasurementData *record, int newCount);
short copyMeasurementData(const MeasurementData *source, MeasurementData *target);
short buildSaturationGrid(MeasurementData *record);

// The preset of a patch as allocated.
void presetMeasurementPatch(MeasurementPatch *patch);

#endif
