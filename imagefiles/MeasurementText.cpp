/*
 * Scans the text of measurement files. A file is read whole into a NUL-terminated heap buffer,
 * then walked with a cursor and an int count of the bytes left, which skipToNextLine moves from
 * line to line. On each line, names are compared over the shorter length and keyword values are
 * copied into fixed buffers of measurementTextLength + 1 characters. Numbers and integers are
 * parsed without the C locale. The closing NUL that readWholeFile adds lets the scanners stop at
 * the end of the buffer as well as at a line end.
 */
#include "MeasurementText.h"

#include <charconv>
#include <cmath>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "engine/kVR_ColorRegularFile.h"

#include <QByteArray>

#include <unistd.h>

int namesMatch(const char *a, const char *b)
{
    if (!a || !b)
        return 0;
    // Each length is capped at 255 and only the shorter one is compared: "AB" and "ABC" give n = 2
    // and match, while "AC" and "AB" do not.
    const std::size_t la = strnlen(a, 255);
    const std::size_t lb = strnlen(b, 255);
    const std::size_t n = la < lb ? la : lb;
    return std::strncmp(a, b, n) == 0 ? 1 : 0;
}

bool skipToNextLine(char **cursor, int *remaining)
{
    // Missing arguments read as text used up, so a caller's loop ends.
    if (!cursor || !*cursor || !remaining)
        return true;
    char *p = *cursor;
    int left = *remaining;
    while (left > 0 && *p != '\r' && *p != '\n') {
        ++p;
        --left;
    }
    if (left > 0) { // the line break itself
        ++p;
        --left;
    }
    // A second line break in the listed order is swallowed too. So "a\r\n  b" leaves the cursor on
    // b with 5 fewer bytes left, and "x\n\ny" skips the empty line.
    for (char c : {'\n', '\r', '\n'}) {
        if (left > 0 && *p == c) {
            ++p;
            --left;
        }
    }
    while (left > 0 && (*p == ' ' || *p == '\t')) {
        ++p;
        --left;
    }
    *cursor = p;
    *remaining = left;
    return left <= 0;
}

int readKeywordValue(const char *line, const char *keyword, char *value)
{
    if (!line || !keyword || !value)
        return 0;
    const std::size_t kl = std::strlen(keyword);
    if (std::strncmp(line, keyword, kl) != 0)
        return 0;
    const char *p = line + kl;
    // One character after the keyword is skipped whatever it is, such as the = of "NAME=x" or a
    // blank; at the end of the text nothing is skipped.
    if (*p != '\0') // the separator
        ++p;
    while (*p == ' ' || *p == '\t')
        ++p;
    int n = 0;
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"' && n < measurementTextLength)
            value[n++] = *p++;
    } else {
        while (*p != '\0' && *p != '\r' && *p != '\n' && n < measurementTextLength) {
            if (*p == ' ' && n > 0)
                break;
            value[n++] = *p++;
        }
    }
    // Trailing blanks and tabs are trimmed, from quoted values as well.
    while (n > 0 && (value[n - 1] == ' ' || value[n - 1] == '\t'))
        --n;
    // n is at most measurementTextLength here, so the NUL lands inside the measurementTextLength +
    // 1 characters the caller provides.
    value[n] = '\0';
    return 1;
}

namespace measurementtext {

// Null until a test sets it; mayGoOn loads it relaxed, as only the pointer itself is shared.
std::atomic<WorkObserver> workObserver{nullptr};

ReadResult readWholeFile(const char *path, char **buffer, int *size)
{
    *buffer = nullptr;
    *size = 0;
    if (!path)
        return ReadResult::cannotOpen;
    // Never blocks: a pipe, a device or a folder does not open.
    const int fd = kVR_Color_openRegularFile(QByteArray(path));
    if (fd < 0)
        return ReadResult::cannotOpen;
    std::FILE *f = fdopen(fd, "rb");
    if (!f) {
        ::close(fd);
        return ReadResult::cannotOpen;
    }
    if (fseeko(f, 0, SEEK_END) != 0) {
        std::fclose(f);
        return ReadResult::cannotPosition;
    }
    const off_t length = ftello(f);
    if (length < 0 || fseeko(f, 0, SEEK_SET) != 0) {
        std::fclose(f);
        return ReadResult::cannotPosition;
    }
    // The scanners count the remaining bytes in an int.
    if (length >= off_t(INT_MAX)) {
        std::fclose(f);
        return ReadResult::noMemory;
    }
    // One byte more than the file, for the closing NUL the scanners stop at.
    char *data = static_cast<char *>(std::malloc(std::size_t(length) + 1));
    if (!data) {
        std::fclose(f);
        return ReadResult::noMemory;
    }
    const std::size_t got = length > 0 ? std::fread(data, 1, std::size_t(length), f) : 0;
    std::fclose(f);
    // An empty file and a short read both report cannotRead, and the buffer is released so the
    // outputs stay null and 0.
    if (length == 0 || got != std::size_t(length)) {
        std::free(data);
        return ReadResult::cannotRead;
    }
    data[length] = '\0';
    *buffer = data;
    *size = int(length);
    return ReadResult::ok;
}

bool parseNumber(const char *text, std::size_t maxLength, double *value, const char **stop)
{
    if (!text)
        return false;
    const std::size_t len = strnlen(text, maxLength);
    const char *p = text;
    const char *end = text + len;
    bool negative = false;
    // The sign is taken here because std::from_chars accepts no leading plus. For example,
    // "-1.5e2" reads 1.5e2 = 150 and stores -150, with stop after the 2.
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Only digits or a point may start the number: "inf", "nan" and
    // hexadecimal forms are no numbers here.
    if (p >= end || !((*p >= '0' && *p <= '9') || *p == '.'))
        return false;
    double v = 0.0;
    const std::from_chars_result r = std::from_chars(p, end, v, std::chars_format::general);
    // Out-of-range input makes from_chars report an error, and a lone point parses as nothing, so
    // both return false.
    if (r.ec != std::errc() || !std::isfinite(v))
        return false;
    *value = negative ? -v : v;
    if (stop)
        *stop = r.ptr;
    return true;
}

bool parseInteger(const char *text, long *value, const char **stop)
{
    if (!text)
        return false;
    const char *p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    if (*p < '0' || *p > '9')
        return false;
    long v = 0;
    while (*p >= '0' && *p <= '9') {
        // Digits past the cap are still consumed, so stop lands after the whole number.
        // "12345678901" reaches 1234567890 after ten digits, ignores the eleventh and is clamped
        // to 1000000000.
        if (v < 1000000000L)
            v = v * 10 + (*p - '0');
        ++p;
    }
    if (v > 1000000000L)
        v = 1000000000L;
    *value = negative ? -v : v;
    if (stop)
        *stop = p;
    return true;
}

void copyText(char *out, std::size_t capacity, const char *text, std::size_t length)
{
    if (!out || capacity == 0)
        return;
    std::size_t n = 0;
    if (text) {
        // length bounds the read as well as the first NUL; a null text yields an empty string.
        n = strnlen(text, length);
        if (n > capacity - 1)
            n = capacity - 1;
        std::memcpy(out, text, n);
    }
    out[n] = '\0';
}

} // namespace measurementtext
