/*
 * Turns a measurement file into a 16-bit chart TIFF, and offers small text helpers that search a
 * whole file's bytes for a key's value, a comment line or a string. writeChartTiff reads the
 * record and looks up its settings through these helpers. It may reorder patches measured by
 * columns, picks a chart kind (spectral, Lab, CMYK or RGB) from the record's colour spaces, and
 * fixes a grid; writeChart then packs each patch's samples and writes the scanlines. A Cancel
 * value carries the caller's query through every stage, and each patch, pixel row and file lookup
 * asks it first. The chart is written to a hidden temporary file beside the target and renamed
 * into place only after a complete, uncancelled write.
 */
#include "ChartConverters.h"

#include "MeasurementGuards.h"
#include "MeasurementText.h"
#include "PixelBudget.h"

#include "engine/kVR_ColorSignatures.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

using namespace measurementtext;

namespace {

// Returns the first occurrence of needle's bytes in haystack, or null. An empty needle, or one
// longer than the buffer, finds nothing. The first-byte test spares a memcmp at most positions.
const char *findBytes(const char *haystack, size_t size, const char *needle, size_t length)
{
    if (length == 0 || length > size)
        return nullptr;
    for (size_t i = 0; i + length <= size; ++i) {
        if (haystack[i] == needle[0] && std::memcmp(haystack + i, needle, length) == 0)
            return haystack + i;
    }
    return nullptr;
}

// Black pixels on every side of the chart, across and down.
constexpr int border = 20;
// Samples per pixel of a spectral chart: 400 to 700 nm in 10 nm steps.
constexpr int spectralSamples = 31;

// The cancel query of a chart's writing, asked before every unit of work.
struct Cancel
{
    // May be null; then requested() is false.
    bool (*query)(void *context);
    void *context;

    bool mayGoOn(WorkUnit unit) const { return measurementtext::mayGoOn(unit, query, context); }
    // Asked once more when all work is done, before the chart is put in place.
    bool requested() const { return query && query(context); }
};

enum class ChartKind { spectral, lab, cmyk, rgb };

// Non-positive values and NaN give 0, since a NaN fails v > 0.0. Values at or over 65535 give
// 65535, and anything between is truncated: 32767.5 gives 32767.
std::uint16_t clamp16(double v)
{
    if (!(v > 0.0))
        return 0;
    if (v >= 65535.0)
        return 65535;
    return std::uint16_t(v);
}

// Truncates toward zero, maps NaN to 0, clamps to the int16 range and keeps the two's-complement
// bits: -12.5 * 256 = -3200 is stored as 0xF380.
std::uint16_t signed16(double v)
{
    double t = std::isnan(v) ? 0.0 : std::trunc(v);
    t = std::clamp(t, -32768.0, 32767.0);
    return std::uint16_t(std::int16_t(t));
}

// The samples of one patch in the chart's pixel layout.
void patchSamples(const MeasurementPatch &p, ChartKind kind, double maxValue, std::uint16_t *out)
{
    // Writes 31, 3, 4 or 3 values into out for spectral, Lab, CMYK and RGB; the caller reserves
    // that many.
    switch (kind) {
    case ChartKind::spectral: {
        SpectrumData s = p.spectrum;
        resampleSpectrum(&s, 400, 700, 10);
        // A spectrum that could not be brought onto the 400-700/10 grid is drawn as all zeros; on
        // the grid, a value of 100 maps to 65535.
        const bool onGrid = s.start == 400 && s.end == 700 && s.interval == 10;
        for (int i = 0; i < spectralSamples; ++i)
            out[i] = onGrid ? clamp16(s.values[i] * 655.35) : 0;
        break;
    }
    case ChartKind::lab:
        // L from 0 to 100 spans the whole 16-bit range (L 50 gives 32767); a and b are signed with
        // 8 fraction bits.
        out[0] = clamp16(double(p.lab[0]) * 65535.0 / 100.0);
        out[1] = signed16(double(p.lab[1]) * 256.0);
        out[2] = signed16(double(p.lab[2]) * 256.0);
        break;
    case ChartKind::cmyk:
        for (int c = 0; c < 4; ++c)
            out[c] = clamp16(double(p.device[c]) * 65535.0 / maxValue);
        break;
    case ChartKind::rgb:
        for (int c = 0; c < 3; ++c)
            out[c] = clamp16(double(p.device[c]) * 65535.0 / maxValue);
        break;
    }
}

// Column order to row order for files measured by columns from the top left.
short reorderByColumns(MeasurementData &record, int rows, const Cancel &cancel)
{
    const int n = record.patchCount;
    // Zero or one patch needs no reordering.
    if (n < 2)
        return measurementOk;
    auto *sorted = static_cast<MeasurementPatch *>(std::malloc(sizeof(MeasurementPatch) * size_t(n)));
    if (!sorted)
        return measurementNoMemory;
    // s walks the source index: it steps by rows, and past the end it steps back by n - 1. With n
    // = 6 and rows = 2 it visits 0, 2, 4, 1, 3, 5, so the first output row gathers the first patch
    // of each column. The wrap lands on the right index when n is a multiple of rows.
    long long s = 0;
    for (int i = 0; i < n; ++i) {
        // Cancelling frees the new array and leaves record.patches untouched.
        if (!cancel.mayGoOn(WorkUnit::chartPatch)) {
            std::free(sorted);
            return measurementCancelled;
        }
        sorted[i] = record.patches[s];
        s += rows;
        while (s >= n)
            s -= n - 1;
    }
    // The record takes ownership of the malloc'd array, and its old array is released with free.
    std::free(record.patches);
    record.patches = sorted;
    return measurementOk;
}

// The 288-patch chart shown in a 24 x 16 grid with neutral cells around it.
short padTo384(MeasurementData &record)
{
    // 24 x 16 = 384 cells.
    auto *padded = static_cast<MeasurementPatch *>(std::malloc(sizeof(MeasurementPatch) * 384));
    if (!padded)
        return measurementNoMemory;
    for (int i = 0; i < 384; ++i) {
        // Every cell starts as a preset patch with neutral Lab (50, 0, 0), so the frame and the
        // unused cells draw as mid grey.
        presetMeasurementPatch(&padded[i]);
        padded[i].lab[0] = 50.0f;
        padded[i].lab[1] = padded[i].lab[2] = 0.0f;
    }
    const MeasurementPatch *src = record.patches;
    // Source patches 0..263 fill rows 1 to 12, cells 1 to 22, at 22 per row. Row 0, row 13, and
    // the first and last cell of rows 1 to 12 stay grey.
    for (int row = 1; row <= 12; ++row) {
        for (int k = 0; k < 22; ++k)
            std::memcpy(padded[row * 24 + 1 + k].lab, src[(row - 1) * 22 + k].lab, sizeof(float) * 3);
    }
    // The last 24 source patches (264..287) fill both row 14 and row 15, so each appears twice.
    // Only Lab is copied; every other field of the padded cells stays as preset.
    for (int k = 0; k < 24; ++k) {
        std::memcpy(padded[14 * 24 + k].lab, src[264 + k].lab, sizeof(float) * 3);
        std::memcpy(padded[15 * 24 + k].lab, src[264 + k].lab, sizeof(float) * 3);
    }
    std::free(record.patches);
    record.patches = padded;
    record.patchCount = 384;
    return measurementOk;
}

// Picks the smallest column count, from ceil(sqrt(n)) up, that divides n, which gives an exact
// grid: n = 12 gives 4 x 3. When nothing below n divides it, as for a prime, it takes
// floor(sqrt(n)) columns and one row more than n / columns: n = 7 gives 2 columns and 4 rows.
void automaticLayout(int n, long long &columns, long long &rows)
{
    // Zero or one patch gets a single cell.
    if (n <= 1) {
        columns = rows = 1;
        return;
    }
    for (long long c = (long long)std::ceil(std::sqrt(double(n))); c < n; ++c) {
        if (c * c >= n && n % c == 0) {
            columns = c;
            rows = n / c;
            return;
        }
    }
    columns = (long long)std::floor(std::sqrt(double(n)));
    rows = n / columns + 1;
}

// Reads key's value as a number. found is true whenever a non-empty value is present, even one
// that does not parse; such a value then reads as 0.
double fileNumber(const char *path, const char *key, bool *found)
{
    char value[measurementTextLength + 1] = "";
    *found = readFileValue(path, key, value, sizeof(value)) == measurementOk && value[0] != '\0';
    double v = 0.0;
    if (*found && !parseNumber(value, sizeof(value), &v))
        v = 0.0;
    return v;
}

// Writes the chart to an open TIFF. 0, -1 (a write failed), -108 or -128
// (cancelled).
short writeChart(TIFF *tif, const MeasurementData &record, ChartKind kind, double maxValue,
                 long long columns, long long rows, int patchSize, const char *make,
                 const char *model, const char *uniqueModel, const Cancel &cancel)
{
    // The samples per pixel and the photometric interpretation follow the kind. RGB keeps the
    // defaults set here, and a spectral chart has 31 samples under the RGB tag.
    int samples = 3;
    uint16_t photometric = PHOTOMETRIC_RGB;
    if (kind == ChartKind::spectral) {
        samples = spectralSamples;
    } else if (kind == ChartKind::lab) {
        photometric = PHOTOMETRIC_CIELAB;
    } else if (kind == ChartKind::cmyk) {
        photometric = PHOTOMETRIC_SEPARATED;
        samples = 4;
    }
    // The caller has already checked these against the 32-bit limits and the pixel budget, so the
    // uint32 casts below keep their values.
    const long long width = patchSize * columns + 2 * border;
    const long long height = patchSize * rows + 2 * border;
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(16));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(samples));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // One row per strip matches writing one line at a time with TIFFWriteScanline.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, uint32_t(1));
    // An empty unique model is left out rather than written as an empty tag.
    if (uniqueModel[0])
        TIFFSetField(tif, TIFFTAG_UNIQUECAMERAMODEL, uniqueModel);
    TIFFSetField(tif, TIFFTAG_MAKE, make);
    TIFFSetField(tif, TIFFTAG_MODEL, model);

    const int n = record.patchCount;
    std::vector<std::uint16_t> values;
    // One scanline of 16-bit samples, reused for every line written.
    std::unique_ptr<std::uint16_t, FreeDeleter> line(
        static_cast<std::uint16_t *>(std::malloc(size_t(width) * size_t(samples) * 2)));
    try {
        // Each patch's samples are computed once here and copied into its cells below.
        values.resize(size_t(n) * size_t(samples));
    } catch (const std::bad_alloc &) {
        return measurementNoMemory;
    }
    if (!line)
        return measurementNoMemory;
    for (int i = 0; i < n; ++i) {
        if (!cancel.mayGoOn(WorkUnit::chartPatch))
            return measurementCancelled;
        patchSamples(record.patches[i], kind, maxValue, &values[size_t(i) * size_t(samples)]);
    }

    std::uint16_t *buffer = line.get();
    const size_t lineValues = size_t(width) * size_t(samples);
    uint32_t y = 0;
    bool cancelled = false;
    // Asks cancel before each scanline, then writes it at the next y. A false result means either
    // a cancel or a failed write, and the cancelled flag tells failure() which.
    auto writeLine = [&]() {
        if (!cancel.mayGoOn(WorkUnit::chartRow)) {
            cancelled = true;
            return false;
        }
        return TIFFWriteScanline(tif, buffer, y++, 0) == 1;
    };
    const auto failure = [&]() { return cancelled ? measurementCancelled : measurementFileError; };

    // Top border: 20 black lines.
    std::fill(buffer, buffer + lineValues, std::uint16_t(0));
    for (int i = 0; i < border; ++i) {
        if (!writeLine())
            return failure();
    }
    // Each grid row is drawn into the buffer once and written patchSize times. For example,
    // patchSize 10 with 3 columns gives a 70-pixel line: 20 black, three 10-pixel cells, 20 black.
    for (long long j = 0; j < rows; ++j) {
        std::fill(buffer, buffer + lineValues, std::uint16_t(0));
        for (long long k = 0; k < columns; ++k) {
            const long long patch = j * columns + k;
            if (patch >= n)
                break; // cells beyond the last patch stay black
            const std::uint16_t *v = &values[size_t(patch) * size_t(samples)];
            // Cell k starts border + k * patchSize pixels in; px advances one pixel, that is
            // samples values, at a time.
            std::uint16_t *px = buffer + size_t(border + k * patchSize) * size_t(samples);
            for (int x = 0; x < patchSize; ++x, px += samples)
                std::memcpy(px, v, sizeof(std::uint16_t) * size_t(samples));
        }
        for (int r = 0; r < patchSize; ++r) {
            if (!writeLine())
                return failure();
        }
    }
    // Bottom border, the same as the top.
    std::fill(buffer, buffer + lineValues, std::uint16_t(0));
    for (int i = 0; i < border; ++i) {
        if (!writeLine())
            return failure();
    }
    return measurementOk;
}

// Reads a file for the value helpers. Without a buffer, the helper's result:
// 0 when the file cannot be opened or positioned (its output stays as it
// was), -1 when it cannot be read, -108 without memory.
short readForHelper(const char *path, char **buffer, int *size)
{
    // Only ok, noMemory and cannotRead are told apart. Any other result returns 0 with buffer
    // still null, so callers return 0 and leave their output as it was.
    switch (readWholeFile(path, buffer, size)) {
    case ReadResult::ok:
        return measurementOk;
    case ReadResult::noMemory:
        return measurementNoMemory;
    case ReadResult::cannotRead:
        return measurementFileError;
    default:
        return measurementOk;
    }
}

} // namespace

// A failed read, a record without patches or a failed allocation each give null. RecordGuard
// releases the record on every return.
SpectrumData *readFirstSpectrum(const char *path)
{
    MeasurementData data;
    initMeasurementData(&data);
    RecordGuard guard{&data};
    MeasurementData *pointer = &data;
    if (readMeasurementFile(path, &pointer) != measurementOk || data.patchCount < 1 || !data.patches)
        return nullptr;
    // The caller deletes the result with delete.
    SpectrumData *s = new (std::nothrow) SpectrumData;
    if (s)
        *s = data.patches[0].spectrum;
    return s;
}

TIFF *openTiffForWriting(const char *path)
{
    // A null path gives null without calling libtiff.
    return path ? TIFFOpen(path, "w") : nullptr;
}

short readFileValue(const char *path, const char *key, char *out, std::size_t outSize)
{
    char *buffer = nullptr;
    int size = 0;
    const short read = readForHelper(path, &buffer, &size);
    // With no buffer, readForHelper's result is passed on: 0 for a file that cannot be opened,
    // with out left untouched.
    if (!buffer)
        return read;
    std::unique_ptr<char, FreeDeleter> owner(buffer);
    // The arguments are checked after the read, so a null key with an unopenable file still
    // returns 0.
    if (!key || !out || outSize == 0)
        return measurementFileError;
    const size_t keyLength = std::strlen(key);
    // The key may appear anywhere in the file, not only at the start of a line; its first
    // occurrence wins.
    const char *found = findBytes(buffer, size_t(size), key, keyLength);
    if (!found)
        return measurementFileError;
    const char *p = found + keyLength;
    const char *end = buffer + size;
    // One opening single quote is skipped, and the value then ends at the closing quote, or at a
    // TAB or LF. "DataRange=100\n" yields "100", and "CameraModel='A B'\t" yields "A B".
    const bool quoted = p < end && *p == '\'';
    if (quoted)
        ++p;
    const char *q = p;
    while (q < end && *q != '\t' && *q != '\n' && !(quoted && *q == '\''))
        ++q;
    // A value with no terminator before the end of the file is refused.
    if (q >= end)
        return measurementFileError;
    copyText(out, outSize, p, size_t(q - p));
    return measurementOk;
}

short readFirstCommentLine(const char *path, char *out, std::size_t outSize)
{
    char *buffer = nullptr;
    int size = 0;
    const short read = readForHelper(path, &buffer, &size);
    if (!buffer)
        return read;
    std::unique_ptr<char, FreeDeleter> owner(buffer);
    if (!out || outSize == 0)
        return measurementFileError;
    char *c = buffer;
    int remaining = size;
    // Steps line by line until a line begins with BEGIN_COMMENT; running out of lines is an error.
    while (!(remaining >= 13 && std::strncmp(c, "BEGIN_COMMENT", 13) == 0)) {
        if (skipToNextLine(&c, &remaining))
            return measurementFileError;
    }
    // The line after the marker is taken. Another line must follow it, so that c - start covers
    // its text and its line break.
    if (skipToNextLine(&c, &remaining))
        return measurementFileError;
    char *start = c;
    if (skipToNextLine(&c, &remaining))
        return measurementFileError;
    copyText(out, outSize, start, size_t(c - start));
    return measurementOk;
}

bool fileContainsText(const char *path, const char *text)
{
    char *buffer = nullptr;
    int size = 0;
    // A null text, or a file that cannot be read in full, reads as not found; an empty text finds
    // nothing.
    if (!text || readWholeFile(path, &buffer, &size) != ReadResult::ok)
        return false;
    std::unique_ptr<char, FreeDeleter> owner(buffer);
    return findBytes(buffer, size_t(size), text, std::strlen(text)) != nullptr;
}

short writeChartTiff(const char *measurementPath, const char *tiffPath, int columns, int rows,
                     int patchSize)
{
    // Without a cancel query, the chart runs to the end.
    return writeChartTiff(measurementPath, tiffPath, columns, rows, patchSize, nullptr, nullptr);
}

short writeChartTiff(const char *measurementPath, const char *tiffPath, int columns, int rows,
                     int patchSize, bool (*cancelQuery)(void *context), void *context)
{
    if (!tiffPath || !*tiffPath)
        return measurementFileError;
    if (!measurementPath)
        return measurementFileError;
    const QString target = QString::fromUtf8(tiffPath);
    const QFileInfo targetInfo(target);
    // A chart is never written over the measurement file it is made from.
    if (targetInfo.exists() &&
        targetInfo.canonicalFilePath() == QFileInfo(QString::fromUtf8(measurementPath)).canonicalFilePath())
        return measurementFileError;
    // A chart left from an earlier run must never stand for this file.
    QFile::remove(target);
    // This is checked after the old chart is removed, so even a refused patch size leaves no stale
    // chart behind.
    if (patchSize < 1)
        return measurementFileError;

    MeasurementData data;
    initMeasurementData(&data);
    RecordGuard guard{&data};
    MeasurementData *pointer = &data;
    // The read asks the same cancel query for each line and patch.
    short result = readMeasurementFile(measurementPath, &pointer, cancelQuery, context);
    if (result != measurementOk)
        return result;
    // Returns -32761 when the file holds no patches.
    if (data.patchCount < 1 || !data.patches)
        return measurementNoPatches;
    const Cancel cancel{cancelQuery, context};
    // Each setting is one look through the file.
    const auto lookUp = [&cancel]() { return cancel.mayGoOn(WorkUnit::lookup); };

    // 255 unless the file states otherwise.
    double maxValue = 255.0;
    bool found = false;
    if (!lookUp())
        return measurementCancelled;
    // DataRange= sets the scale only when it is positive.
    double v = fileNumber(measurementPath, "DataRange=", &found);
    if (found && v > 0.0)
        maxValue = v;
    if (!lookUp())
        return measurementCancelled;
    // MaxValue= is read after DataRange= and overrides it, never going below 255. DataRange=100
    // alone gives 100, but MaxValue=100 gives 255.
    v = fileNumber(measurementPath, "MaxValue=", &found);
    if (found)
        maxValue = std::max(v, 255.0);

    char make[measurementTextLength + 1] = "";
    char model[measurementTextLength + 1] = "";
    char uniqueModel[measurementTextLength + 1] = "";
    if (!lookUp())
        return measurementCancelled;
    // A missing setting leaves its text empty, and the chart is still written.
    readFileValue(measurementPath, "CameraMake=", make, sizeof(make));
    if (!lookUp())
        return measurementCancelled;
    readFileValue(measurementPath, "CameraModel=", model, sizeof(model));
    if (!lookUp())
        return measurementCancelled;
    readFileValue(measurementPath, "UniqueCameraModel=", uniqueModel, sizeof(uniqueModel));

    // Column order applies only when the caller gives a row count and the file holds both TOP_LEFT
    // and BY_COLUMNS somewhere in its text. The second search runs only when the first succeeds.
    if (rows >= 1) {
        if (!lookUp())
            return measurementCancelled;
        bool byColumns = fileContainsText(measurementPath, "TOP_LEFT");
        if (byColumns) {
            if (!lookUp())
                return measurementCancelled;
            byColumns = fileContainsText(measurementPath, "BY_COLUMNS");
        }
        if (byColumns) {
            result = reorderByColumns(data, rows, cancel);
            if (result != measurementOk)
                return result;
        }
    }

    // The chart kind.
    std::uint32_t connection = data.connectionSpace;
    // A spectral record counts as Lab here, though its kind stays spectral below. A record with no
    // connection space but with XYZ or Lab data uses its data space instead.
    if (data.isSpectral)
        connection = kVR_Color_sigLab;
    else if (connection == kVR_Color_noSignature &&
             (data.colorSpace == kVR_Color_sigXyz || data.colorSpace == kVR_Color_sigLab))
        connection = data.colorSpace;
    ChartKind kind;
    if (data.isSpectral) {
        kind = ChartKind::spectral;
    } else if (connection == kVR_Color_sigLab) {
        kind = ChartKind::lab;
    } else if (connection == kVR_Color_sigXyz) {
        // XYZ data is drawn as Lab, converted patch by patch with the first patch's XYZ taken as
        // the white.
        kind = ChartKind::lab;
        float white[3];
        std::memcpy(white, data.patches[0].xyz, sizeof(white));
        for (int i = 0; i < data.patchCount; ++i) {
            if (!cancel.mayGoOn(WorkUnit::chartPatch))
                return measurementCancelled;
            xyzToLabWhiteClampL(data.patches[i].xyz, data.patches[i].lab, white);
        }
    } else {
        // No connection space, or LCh values beside the device values: the
        // device values are drawn.
        kind = data.colorSpace == kVR_Color_sigCmyk ? ChartKind::cmyk : ChartKind::rgb;
    }

    // The layout.
    long long cols = 0, rws = 0;
    // Fixed layouts come first: 864 patches are drawn 36 x 24, and a 288-patch Lab chart is padded
    // to 384 and drawn 24 x 16. Otherwise the caller's columns apply, and without them
    // automaticLayout chooses.
    if (data.patchCount == 864) {
        cols = 36;
        rws = 24;
    } else if (data.patchCount == 288 && kind == ChartKind::lab) {
        cols = 24;
        rws = 16;
        result = padTo384(data);
        if (result != measurementOk)
            return result;
    } else if (columns >= 1) {
        cols = columns;
        rws = rows;
        // When columns x rows does not match the patch count, the rows follow from it: 96 patches
        // with 12 columns and rows 5 draw 8 rows.
        if (cols * rws != data.patchCount)
            rws = data.patchCount / cols;
    } else {
        automaticLayout(data.patchCount, cols, rws);
    }
    char comment[measurementTextLength + 1] = "";
    if (!lookUp())
        return measurementCancelled;
    // A first comment line holding a whole number overrides every layout above, with the rows
    // rounded up. For example, 100 patches and a comment of "12" give 12 columns and 9 rows, the
    // last row holding 4 patches.
    if (readFirstCommentLine(measurementPath, comment, sizeof(comment)) == measurementOk) {
        long count = 0;
        const char *p = comment;
        while (*p == ' ' || *p == '\t')
            ++p;
        // A column count outside 1..n cannot lay the patches out.
        if (parseInteger(p, &count) && count >= 1 && count <= data.patchCount) {
            cols = count;
            rws = data.patchCount / cols + (data.patchCount % cols ? 1 : 0);
        }
    }
    // Computed in 64 bits, so a large patch size cannot overflow before the check below.
    const long long width = (long long)patchSize * cols + 2 * border;
    const long long height = (long long)patchSize * rws + 2 * border;
    // The dimensions must fit the 32-bit TIFF tags, and a row of up to 31 samples per pixel must
    // stay within int range.
    if (width > 0x7fffffffLL || height > 0x7fffffffLL || width * 31 > 0x7fffffffLL)
        return measurementNoMemory;
    // The chart is loaded as an image afterwards: it must fit the pixel
    // budget, or it is not written at all.
    QString why;
    if (width < 1 || height < 1 ||
        !PixelBudget::fits(std::uint64_t(width), std::uint64_t(height),
                           kind == ChartKind::spectral ? spectralSamples
                           : kind == ChartKind::cmyk   ? 4
                                                       : 3,
                           2, &why)) {
        std::fprintf(stderr, "Error, the chart for %s is too large: %s\n", measurementPath,
                     qPrintable(why));
        return measurementNoMemory;
    }

    // Written beside the target under a temporary name, renamed when complete.
    QTemporaryFile temporary(targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() +
                             QStringLiteral(".XXXXXX"));
    // The temporary file sits in the target's folder, hidden by its leading dot, so std::rename
    // stays on one file system. If any step below fails, the QTemporaryFile object removes the
    // file when it goes out of scope.
    if (!temporary.open()) {
        std::fprintf(stderr, "Error, cannot create %s\n", tiffPath);
        return measurementFileError;
    }
    const QByteArray temporaryPath = QFile::encodeName(temporary.fileName());
    // Closed so that libtiff can open it by name. QTemporaryFile keeps the name and still removes
    // the file on destruction.
    temporary.close();
    TIFF *tif = openTiffForWriting(temporaryPath.constData());
    if (!tif) {
        std::fprintf(stderr, "Error, cannot create %s\n", tiffPath);
        return measurementFileError;
    }
    result = writeChart(tif, data, kind, maxValue, cols, rws, patchSize, make, model, uniqueModel,
                        cancel);
    // TIFFFlush is checked because TIFFClose reports no error, so a failed final write would
    // otherwise go unnoticed.
    if (result == measurementOk && TIFFFlush(tif) != 1)
        result = measurementFileError;
    TIFFClose(tif);
    // A cancel that came with the last row still leaves no chart.
    if (result == measurementOk && cancel.requested())
        result = measurementCancelled;
    if (result != measurementOk)
        return result;
    // QTemporaryFile creates its file readable by the owner only; the chart gets read-write for
    // the owner and read for everyone else.
    temporary.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                             QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // On POSIX systems, rename replaces an existing target in one step.
    if (std::rename(temporaryPath.constData(), QFile::encodeName(target).constData()) != 0)
        return measurementFileError;
    // The temporary file stops being auto-removed only after the rename, since its name now
    // belongs to the chart.
    temporary.setAutoRemove(false);
    return measurementOk;
}
