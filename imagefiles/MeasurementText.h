#ifndef MEASUREMENTTEXT_H
#define MEASUREMENTTEXT_H

#include <cstddef>

// Text scanning shared by the measurement-file readers and converters.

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

} // namespace measurementtext

#endif
