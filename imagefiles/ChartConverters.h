#ifndef CHARTCONVERTERS_H
#define CHARTCONVERTERS_H

#include "MeasurementData.h"

#include <cstddef>

#include <tiffio.h>

// Converters on top of the measurement records: the first spectrum of a
// measurement file, synthetic chart images made from measurement files, and
// QTX spectral measurements turned into CGATS reference files.

// The spectrum of the first patch of a measurement file, as a new record the
// caller deletes; null when the file cannot be read or holds no patches.
SpectrumData *readFirstSpectrum(const char *path);

// Writes a 16-bit chart TIFF: one patchSize x patchSize square per patch on
// a 20-pixel black border, columns x rows cells (columns -1: chosen from the
// patch count). An existing file at tiffPath is removed first; the chart is
// written beside it under a temporary name and renamed into place.
// 0 when the chart was written; -1 when the measurement file cannot be read
// or the TIFF cannot be written (also patchSize below 1); -108 out of memory
// or a chart too large; -32761 no patches.
short writeChartTiff(const char *measurementPath, const char *tiffPath, int columns, int rows,
                     int patchSize);
// The same, asking cancelQuery (when given) with context before every line
// and patch of the measurement file's read (readMeasurementFile), every
// look through the file for a setting and every patch and pixel row of the
// chart; a true answer ends with measurementCancelled and writes nothing.
short writeChartTiff(const char *measurementPath, const char *tiffPath, int columns, int rows,
                     int patchSize, bool (*cancelQuery)(void *context), void *context);

// Turns a QTX file of spectral samples into a reference file (sample names
// and spectral columns). 0, -1, -2, -3, -108, -32761 or -32756.
short convertQtxFile(const char *qtxPath, const char *referencePath);
// The same, asking cancelQuery (when given) with context now and then; a true
// answer ends the conversion with measurementCancelled and writes nothing.
short convertQtxFile(const char *qtxPath, const char *referencePath,
                     bool (*cancelQuery)(void *context), void *context);

TIFF *openTiffForWriting(const char *path);

// The line after the first line that begins with BEGIN_COMMENT (its line
// break included), cut to outSize - 1 characters. 0, -1 or -108; also 0 when
// the file cannot be opened (out unchanged).
short readFirstCommentLine(const char *path, char *out, std::size_t outSize);

// The value after the first occurrence of key anywhere in the file, up to the
// next TAB or LF (a value in single quotes without them), cut to outSize - 1
// characters. 0, -1 or -108; also 0 when the file cannot be opened (out
// unchanged).
short readFileValue(const char *path, const char *key, char *out, std::size_t outSize);

bool fileContainsText(const char *path, const char *text);

#endif
