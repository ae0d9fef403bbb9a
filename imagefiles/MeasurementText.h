#ifndef MEASUREMENTTEXT_H
#define MEASUREMENTTEXT_H

#include <atomic>
#include <cstddef>

// Text scanning shared by the measurement-file readers and converters.

struct MeasurementData;

// Longest keyword value, field name or token text kept (without the NUL).
constexpr int measurementTextLength = 63;

// 1 when a and b agree over the length of the shorter one (each length
// capped at 255), else 0. An empty name matches every name.
int namesMatch(const char *a, const char *b);

// Moves the cursor past the end of the current line: the first CR or LF,
// then at most one LF, one CR and one LF in this order, then the blanks and
// tabs that start the next line. True when the text is used up.
bool skipToNextLine(char **cursor, int *remaining);

// 1 when the line starts with the keyword; the value after it (one separator
// character, blanks and tabs skipped; a double-quoted value without its
// quotes, else up to the line end or the first blank) is written to value,
// which must hold measurementTextLength + 1 characters. Else 0.
int readKeywordValue(const char *line, const char *keyword, char *value);

// Module internals, used by the reader, the writer and the converters.
namespace measurementtext {

enum class ReadResult { ok, cannotOpen, cannotPosition, noMemory, cannotRead };

// Reads a whole regular file into a new malloc'd buffer with a closing NUL.
// An empty file cannot be read.
ReadResult readWholeFile(const char *path, char **buffer, int *size);

// Reads a decimal number (optional sign, fraction and exponent) at text,
// independently of the C locale, looking at no more than maxLength
// characters. False when there is no finite number there.
bool parseNumber(const char *text, std::size_t maxLength, double *value,
                 const char **stop = nullptr);

// Reads an optional sign and decimal digits; the result is limited to
// -1000000000..1000000000. False when there is no digit.
bool parseInteger(const char *text, long *value, const char **stop = nullptr);

// Copies at most capacity - 1 characters of text and terminates the copy.
void copyText(char *out, std::size_t capacity, const char *text, std::size_t length);

// The units of work of a measurement file's read and of its chart's
// writing. The cancel query of a read (when given) is asked before every
// one, so that a cancel ends the work within one unit whatever the file's
// size.
enum class WorkUnit {
    structureLine, // a line of the text in the pass over its structure
    newPatch,      // a patch of the record preset before the values are read
    valueLine,     // a line of the text in the pass over its values
    conversion,    // the colour values of one patch derived after the reading
    lookup,        // one look through the file for a setting of the chart
    chartPatch,    // the chart samples of one patch
    chartRow,      // one row of chart pixels written
};

// Told of every unit of work that goes ahead, when set: a seam for tests,
// which count with it the work done after a cancel. Null in the program.
using WorkObserver = void (*)(WorkUnit unit);
extern std::atomic<WorkObserver> workObserver;

// Asks cancelQuery (when given) with context before a unit of work: false
// when the work is to end. Otherwise the observer (when set) is told.
inline bool mayGoOn(WorkUnit unit, bool (*cancelQuery)(void *context), void *context)
{
    if (cancelQuery && cancelQuery(context))
        return false;
    if (const WorkObserver observer = workObserver.load(std::memory_order_relaxed))
        observer(unit);
    return true;
}

// allocatePatches, asking cancelQuery (when given) with context before each
// patch is preset: 0, -108, or -128 when cancelled (the record then holds
// no patches).
short allocatePatches(MeasurementData *record, int count, bool (*cancelQuery)(void *context),
                      void *context);

} // namespace measurementtext

#endif
