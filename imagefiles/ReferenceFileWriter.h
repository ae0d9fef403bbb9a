#ifndef REFERENCEFILEWRITER_H
#define REFERENCEFILEWRITER_H

#include "MeasurementData.h"

#include <cstdint>

// Column flags of writeReferenceFile. Columns appear in the order
// SAMPLE_ID, SAMPLE_LOC, CONTROL, CMYK, CMY, RGB, MCH, DE2000, extra columns,
// spectral, XYZ, xyY, u'v'Y, Lab, LCh.
constexpr std::uint16_t referenceSampleLoc = 0x0001;
constexpr std::uint16_t referenceSampleId = 0x0002;
constexpr std::uint16_t referenceSpectral = 0x0004;
constexpr std::uint16_t referenceXYZ = 0x0008;
constexpr std::uint16_t referenceXyY = 0x0010;
constexpr std::uint16_t referenceUvY = 0x0020;
constexpr std::uint16_t referenceLab = 0x0040;
constexpr std::uint16_t referenceRGB = 0x0080;
constexpr std::uint16_t referenceCMYK = 0x0100;
constexpr std::uint16_t referenceCMY = 0x0200;
constexpr std::uint16_t referenceMultiChannel = 0x0400;
constexpr std::uint16_t referenceLCh = 0x0800;
constexpr std::uint16_t referenceControl = 0x1000;
constexpr std::uint16_t referenceDeltaE2000 = 0x2000;
constexpr std::uint16_t referenceExtraColumns = 0x4000;
constexpr std::uint16_t referenceSkipIgnored = 0x8000; // no line for control texts starting with I

// Writes the record as a CGATS "Reference File". A comment number above 0 is
// written as a comment block (the chart's column count); text, when not
// null, as free text. Every patch gets the spectral band count of the first
// patch. The file is written to a temporary file beside the target and
// renamed into place, so a failure leaves an existing file as it was.
// 0, -1 (cannot write), -32761 (no patches), -32756 (the first patch's
// spectrum has more than 119 bands or no usable interval).
short writeReferenceFile(const MeasurementData *record, const char *path, std::uint16_t flags,
                         int commentNumber, const char *text);

#endif
