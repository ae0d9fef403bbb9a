// QTX text files of spectral measurements (a standard sample and batch
// samples, keys "STD_..." and "BAT_...") turned into CGATS reference files.

#include "ChartConverters.h"

#include "MeasurementGuards.h"
#include "MeasurementText.h"
#include "PixelBudget.h"
#include "ReferenceFileWriter.h"

#include "engine/kVR_ColorSignatures.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

using namespace measurementtext;

namespace {

// State carried from line to line while one file is scanned: the latest sample name and spectral
// layout, with -1 for a setting not yet seen. STD_ and BAT_ keys write into the same state, so a
// batch sample without its own settings takes those of the sample before it.
struct QtxState
{
    char name[measurementTextLength + 1] = "";
    long points = -1;
    long interval = -1;
    long low = -1;
};

// '\0' counts as a separator so that value scanning stops at the end of the buffer.
bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n' || c == '\0';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

// Moves to the next separator and past the blanks, tabs and commas after it;
// never past the end of the line.
const char *nextValue(const char *p)
{
    while (!isSeparator(*p))
        ++p;
    while (*p == ' ' || *p == '\t' || *p == ',')
        ++p;
    return p;
}

// A value with no digits reads as 0, which the R= branch treats like an unset REFLLOW or
// REFLINTERVAL.
long integerAfter(const char *p)
{
    long v = 0;
    return parseInteger(p, &v) ? v : 0;
}

// The prefix and key must follow each other directly: at "BAT_R=0.1" with prefix "BAT_" and key
// "R=", value points at "0.1".
bool keyAt(const char *c, const char *prefix, const char *key, const char **value)
{
    const size_t pl = std::strlen(prefix);
    const size_t kl = std::strlen(key);
    if (std::strncmp(c, prefix, pl) != 0 || std::strncmp(c + pl, key, kl) != 0)
        return false;
    *value = c + pl + kl;
    return true;
}

// Applies the keys of one sample kind at the cursor. -108 when a patch cannot
// be added, else 0; the cursor moves past the values of a reflectance line.
// Patches collect in a table that grows geometrically, checked against the
// memory budget as they are added.
short applyKeys(const char *&c, const char *prefix, QtxState &state,
                std::vector<MeasurementPatch> &patches)
{
    const char *v = nullptr;
    if (keyAt(c, prefix, "NAME=", &v)) {
        const char *end = v;
        while (!isLineEnd(*end) && *end != ' ' && *end != '\t')
            ++end;
        // The name ends at a blank, tab or line end and is cut to 63 characters.
        copyText(state.name, sizeof(state.name), v, size_t(end - v));
    } else if (keyAt(c, prefix, "REFLPOINTS=", &v)) {
        state.points = integerAfter(v);
    } else if (keyAt(c, prefix, "REFLINTERVAL=", &v)) {
        state.interval = integerAfter(v);
    } else if (keyAt(c, prefix, "REFLLOW=", &v)) {
        state.low = integerAfter(v);
    } else if (keyAt(c, prefix, "R=", &v)) {
        // Values are stored only into the patch this line creates.
        if (state.low <= 0 || state.interval <= 0)
            return measurementOk;
        // The count stays below the int32 maximum so that it can later be passed as an int. The
        // budget is asked about the table as it would be with this patch added.
        if (patches.size() >= std::size_t(std::numeric_limits<std::int32_t>::max()) ||
            !PixelBudget::fits(patches.size() + 1, 1, 1, sizeof(MeasurementPatch)))
            return measurementNoMemory;
        try {
            patches.emplace_back();
        } catch (const std::bad_alloc &) {
            return measurementNoMemory;
        }
        MeasurementPatch &patch = patches.back();
        presetMeasurementPatch(&patch);
        copyText(patch.sampleName, sizeof(patch.sampleName), state.name, sizeof(state.name));
        // Computed in long long so the product cannot overflow: 31 points from 400 every 10 end at
        // 30 x 10 + 400 = 700. The result is then clamped to the int range, with -1 as its floor.
        const long long end = (long long)(state.points - 1) * state.interval + state.low;
        patch.spectrum.start = int(state.low);
        patch.spectrum.interval = int(state.interval);
        patch.spectrum.end = int(std::clamp<long long>(end, -1, 0x7fffffffLL));
        const char *p = nextValue(c);
        // At most points values are read, and the line end stops the loop early; values past
        // spectrumCapacity are parsed but not stored.
        for (long i = 0; i < state.points && !isLineEnd(*p); ++i) {
            double number = 0.0;
            // An unreadable value counts as 0 and still takes its place in the spectrum.
            if (!parseNumber(p, 100, &number))
                number = 0.0;
            if (i < spectrumCapacity)
                patch.spectrum.values[i] = number;
            p = nextValue(p);
        }
        // The caller's cursor moves past the values read, so the BAT_ pass on the same line starts
        // there rather than at the key.
        c = p;
    }
    return measurementOk;
}

} // namespace

short convertQtxFile(const char *qtxPath, const char *referencePath)
{
    return convertQtxFile(qtxPath, referencePath, nullptr, nullptr);
}

short convertQtxFile(const char *qtxPath, const char *referencePath,
                     bool (*cancelQuery)(void *context), void *context)
{
    MeasurementData record;
    initMeasurementData(&record);
    RecordGuard guard{&record};
    record.connectionSpace = kVR_Color_sigLab;
    record.channelCount = 3;
    record.isSpectral = true;

    char *buffer = nullptr;
    int size = 0;
    switch (readWholeFile(qtxPath, &buffer, &size)) {
    case ReadResult::ok:
        break;
    case ReadResult::cannotOpen:
        return measurementFileError;
    case ReadResult::cannotPosition:
        return measurementSeekError;
    case ReadResult::noMemory:
        return measurementNoMemory;
    case ReadResult::cannotRead:
        return measurementReadError;
    }
    std::unique_ptr<char, FreeDeleter> owner(buffer);

    QtxState state;
    std::vector<MeasurementPatch> patches;
    char *c = buffer;
    int remaining = size;
    for (unsigned line = 0; remaining > 0; ++line) {
        // Cancel is asked only on every 1024th line, starting before the first one.
        if (cancelQuery && line % 1024 == 0 && cancelQuery(context))
            return measurementCancelled;
        const char *cursor = c;
        // Each line is tried as a standard key and then as a batch key; an error from either ends
        // the conversion with that code.
        short result = applyKeys(cursor, "STD_", state, patches);
        if (result == measurementOk)
            result = applyKeys(cursor, "BAT_", state, patches);
        if (result != measurementOk)
            return result;
        // Ends the scan once the text is used up, even when the last line has no line break.
        if (skipToNextLine(&c, &remaining))
            break;
    }
    if (!patches.empty()) {
        // The int cast holds because applyKeys keeps the count below the int32 maximum.
        if (allocatePatches(&record, int(patches.size())) != measurementOk)
            return measurementNoMemory;
        std::memcpy(record.patches, patches.data(), sizeof(MeasurementPatch) * patches.size());
    }
    // A file that yielded no patches is still written, with none.
    return writeReferenceFile(&record, referencePath, referenceSampleLoc | referenceSpectral, 0,
                              nullptr);
}
