/*
 * Reads a spectral cube described by a text header plus a raw sample file of the same name ending
 * in .raw or .RAW. readHeader parses into members the counts, data type, interleave, byte order,
 * header offset, wavelength units and one wavelength per band. readCube then checks the cube size
 * against those values and picks one band for each of targetCount targets at 400, 410, … nm. It
 * writes every pixel's picked bands as 16-bit values scaled so 100% is 65535, into either the
 * internal store or a caller's buffer. copySamples later copies the internal store out. fail
 * records the reason for the last refusal.
 */
#include "CBinaryFileLuci.h"

#include "PixelBudget.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A decimal number at pos (blanks skipped first): optional sign, digits,
// optional fraction and exponent. Nothing else (no "inf", "nan" or hex).
bool scanNumber(const std::string &text, std::size_t pos, double &value)
{
    // After the blanks, pos points at the sign or first digit; the negation at the end relies on
    // that.
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    std::size_t i = pos;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // The sign is left out of the from_chars range and applied afterwards, so "+2" and "-2" are
    // both handled; for example "-3.5" parses "3.5" and negates it.
    const std::size_t mantissa = i;
    bool digits = false;
    while (i < text.size() && isDigit(text[i])) {
        ++i;
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && isDigit(text[i])) {
            ++i;
            digits = true;
        }
    }
    if (!digits)
        return false;
    // An exponent is taken only when digits follow it, so "2e" yields 2.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            ++e;
        if (e < text.size() && isDigit(text[e])) {
            while (e < text.size() && isDigit(text[e]))
                ++e;
            i = e;
        }
    }
    double v = 0.0;
    const auto r = std::from_chars(text.data() + mantissa, text.data() + i, v);
    if (r.ec != std::errc() && r.ec != std::errc::result_out_of_range)
        return false;
    if (r.ec == std::errc::result_out_of_range)
        v = std::numeric_limits<double>::infinity();
    value = text[pos] == '-' ? -v : v;
    return true;
}

// The value after the first occurrence of key; false when the key is
// missing or no number follows.
bool numberAfter(const std::string &text, const char *key, double &value)
{
    // Only the first occurrence counts, so an earlier place holding the same key text wins.
    const std::size_t at = text.find(key);
    return at != std::string::npos && scanNumber(text, at + std::strlen(key), value);
}

// A count: cut toward zero, at least 1 and within int.
bool countOf(double v, int &count)
{
    // The negated comparisons also reject NaN; 3.9 becomes 3, while 0.5 and 2^31 are refused.
    if (!(v >= 1.0) || !(v < 2147483648.0))
        return false;
    count = int(v);
    return true;
}

// The word after key, lower-cased; empty when the key is missing.
std::string wordAfter(const std::string &text, const char *key, bool &found)
{
    const std::size_t at = text.find(key);
    found = at != std::string::npos;
    std::string word;
    if (!found)
        return word;
    std::size_t i = at + std::strlen(key);
    while (i < text.size() && isBlank(text[i]))
        ++i;
    // The word stops at whitespace, a comma or a closing brace; for example, "interleave = BSQ}"
    // gives "bsq".
    while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) &&
           text[i] != ',' && text[i] != '}')
        word.push_back(char(std::tolower(static_cast<unsigned char>(text[i++]))));
    return word;
}

// A percentage to the stored 16-bit value: cut toward zero, clamped.
std::uint16_t stored(float percentage)
{
    // 655.35 is 65535/100, so 100% maps to 65535 and 50% to 32767 (32767.5 cut). Negative values
    // and NaN map to 0.
    const double v = double(percentage) * 655.35;
    if (!(v > 0.0))
        return 0;
    if (v >= 65535.0)
        return 65535;
    return std::uint16_t(v);
}

bool endsWithHdr(const std::string &path)
{
    if (path.size() < 4)
        return false;
    // The extension is compared without case, so "scene.HDR" matches.
    std::string tail = path.substr(path.size() - 4);
    std::transform(tail.begin(), tail.end(), tail.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return tail == ".hdr";
}

} // namespace

CBinaryFileLuci::CBinaryFileLuci()
{
    reset();
}

CBinaryFileLuci::~CBinaryFileLuci()
{
    m_store.clear();
    m_wavelengths.clear();
    close();
}

void CBinaryFileLuci::reset()
{
    m_samples = 0;
    m_lines = 0;
    m_dataType = 0;
    m_bands = 0;
    m_interleave = bil;
    m_headerOffset = 0;
    m_bigEndianSamples = false;
    m_wavelengths.clear();
    m_horizontalResolution = 72.0;
    m_verticalResolution = 72.0;
    m_store.clear();
    m_bandTable.fill(0);
    m_failure.clear();
}

bool CBinaryFileLuci::fail(const std::string &why)
{
    m_failure = why;
    if (verbose)
        std::fprintf(stderr, "CBinaryFileLuci - %s\n", why.c_str());
    return false;
}

bool CBinaryFileLuci::openRead(const char *path)
{
    reset();
    if (verbose)
        std::fprintf(stderr, "CBinaryFileLuci - File '%s'\n", path ? path : "");
    return CBinaryFile::openRead(path);
}

int CBinaryFileLuci::sampleSize() const
{
    switch (m_dataType) {
    // Only these data types are read; any other gives 0, which readHeader and readCube refuse.
    case 1: // bytes
    case 8:
        return 1;
    case 4: // 32-bit floats
        return 4;
    case 12: // unsigned 16-bit
        return 2;
    default:
        return 0;
    }
}

std::string CBinaryFileLuci::cubePath(const std::string &headerPath)
{
    if (!endsWithHdr(headerPath))
        return std::string();
    // For example, "scene.hdr" gives "scene.raw"; a path not ending in .hdr gives an empty string,
    // which readCube refuses.
    return headerPath.substr(0, headerPath.size() - 4) + ".raw";
}

int CBinaryFileLuci::bandOfTarget(int k) const
{
    // Gives -1 for any k outside 0 to targetCount-1.
    return k >= 0 && k < targetCount ? m_bandTable[std::size_t(k)] : -1;
}

bool CBinaryFileLuci::readHeader(const char *headerPath)
{
    // All header state is cleared first, so a failed parse leaves nothing from an earlier header;
    // the store and band table are not touched here.
    m_samples = m_lines = m_dataType = m_bands = 0;
    m_horizontalResolution = m_verticalResolution = 72.0;
    m_interleave = bil;
    m_headerOffset = 0;
    m_bigEndianSamples = false;
    m_wavelengths.clear();
    m_failure.clear();

    std::string text;
    {
        CBinaryFile header;
        // A header that does not open leaves the text empty, which is then reported as a missing
        // samples value.
        if (header.openRead(headerPath)) {
            // The size limit is checked before the text buffer is sized from the file.
            if (header.fileSize() > maxHeaderSize)
                return fail("the header file is too large");
            text.resize(std::size_t(header.fileSize()));
            if (!header.readBytes(&text[0], text.size()))
                text.clear();
        }
    }

    double v = 0.0;
    // Each key may stand anywhere in the text; only the value after it is read.
    if (!numberAfter(text, "samples = ", v) || !countOf(v, m_samples))
        return fail("no valid samples value");
    if (!numberAfter(text, "bands = ", v) || !countOf(v, m_bands))
        return fail("no valid bands value");
    if (!numberAfter(text, "lines = ", v) || !countOf(v, m_lines))
        return fail("no valid lines value");
    if (!numberAfter(text, "data type = ", v) || !countOf(v, m_dataType))
        return fail("no valid data type");
    if (sampleSize() == 0)
        return fail("data type " + std::to_string(m_dataType) + " is not read");

    // Keys the layout depends on, beyond those above.
    bool found = false;
    const std::string interleave = wordAfter(text, "interleave = ", found);
    if (found) {
        if (interleave == "bil")
            m_interleave = bil;
        else if (interleave == "bip")
            m_interleave = bip;
        else if (interleave == "bsq")
            m_interleave = bsq;
        else
            return fail("interleave '" + interleave + "' is not read");
    }
    // Byte order must be exactly 0 or 1; 1 marks the samples as big-endian for the cube reader.
    if (text.find("byte order = ") != std::string::npos) {
        if (!numberAfter(text, "byte order = ", v) || (v != 0.0 && v != 1.0))
            return fail("byte order is neither 0 nor 1");
        m_bigEndianSamples = v == 1.0;
    }
    if (text.find("header offset = ") != std::string::npos) {
        // The offset must be a whole number from 0 up to below 2^62.
        if (!numberAfter(text, "header offset = ", v) || !(v >= 0.0) || !(v < 4611686018427387904.0) ||
            v != std::floor(v))
            return fail("no valid header offset");
        m_headerOffset = std::uint64_t(v);
    }
    // The unit factor brings wavelengths to nanometres; for example, 0.55 micrometres becomes 550.
    float unit = 1.0f;
    const std::string units = wordAfter(text, "wavelength units = ", found);
    if (found) {
        if (units == "nanometers" || units == "nanometer" || units == "nanometres" ||
            units == "nanometre" || units == "nm")
            unit = 1.0f;
        else if (units == "micrometers" || units == "micrometer" || units == "micrometres" ||
                 units == "micrometre" || units == "microns" || units == "micron" || units == "um" ||
                 units == "\xc2\xb5m")
            unit = 1000.0f;
        else
            return fail("wavelength units '" + units + "' are not read");
    }

    // One wavelength per line, the first on the line after the brace.
    const std::size_t list = text.find("avelength = {");
    // Leaving out the first letter lets both "wavelength = {" and "Wavelength = {" match.
    if (list == std::string::npos)
        return fail("no wavelength list");
    std::size_t pos = list + std::strlen("avelength = {");
    // Text after the brace on its own line is skipped, only the first number on each following
    // line is used, and lines beyond the band count are ignored.
    for (int b = 0; b < m_bands; ++b) {
        const std::size_t newline = text.find('\n', pos);
        if (newline == std::string::npos)
            return fail("fewer wavelengths than bands");
        pos = newline + 1;
        if (!scanNumber(text, pos, v))
            return fail("fewer wavelengths than bands");
        m_wavelengths.push_back(float(v) * unit);
    }
    if (verbose)
        std::fprintf(stderr, "CBinaryFileLuci - samples %d lines %d bands %d data type %d\n",
                     m_samples, m_lines, m_bands, m_dataType);
    // countOf has already ensured every count is at least 1, so reaching here returns true.
    return m_samples >= 1 && m_lines >= 1 && m_bands >= 1 && m_dataType >= 1;
}

void CBinaryFileLuci::pickBands()
{
    // With the strict comparison, ties go to the lower band index. When some band lies within 99
    // nm of the target, pick and nearest agree. Otherwise the nearest band overall is used.
    for (int k = 0; k < targetCount; ++k) {
        const float target = float(400 + 10 * k);
        int pick = -1;
        float best = 99.0f;
        // The nearest band overall stands in when none lies within 99 nm.
        int nearest = 0;
        float nearestDistance = std::numeric_limits<float>::infinity();
        for (int i = 0; i < m_bands; ++i) {
            const float d = std::fabs(m_wavelengths[std::size_t(i)] - target);
            if (d < best) {
                best = d;
                pick = i;
            }
            if (d < nearestDistance) {
                nearestDistance = d;
                nearest = i;
            }
        }
        m_bandTable[std::size_t(k)] = pick >= 0 ? pick : nearest;
    }
}

bool CBinaryFileLuci::readCube(const char *headerPath)
{
    return readCube(headerPath, nullptr);
}

bool CBinaryFileLuci::readCube(const char *headerPath, std::uint16_t *destination)
{
    m_failure.clear();
    m_store.clear();
    // readHeader must have succeeded before this call: a sample size and one wavelength per band
    // are required.
    const int size = sampleSize();
    if (m_samples < 1 || m_lines < 1 || m_bands < 1 || size == 0 ||
        m_wavelengths.size() != std::size_t(m_bands))
        return fail("no valid header was read");

    const std::string path = cubePath(headerPath ? headerPath : "");
    if (path.empty())
        return fail("the header name does not end in .hdr");
    CBinaryFile cube;
    cube.bigEndian = m_bigEndianSamples ? 1 : 0;
    if (!cube.openRead(path.c_str())) {
        // The upper-case extension is tried as a second name.
        const std::string upper = path.substr(0, path.size() - 4) + ".RAW";
        if (!cube.openRead(upper.c_str()))
            return fail("the cube file does not open");
    }

    // Every sample the header promises must be in the file.
    const std::uint64_t samples = std::uint64_t(m_samples);
    const std::uint64_t lines = std::uint64_t(m_lines);
    const std::uint64_t bands = std::uint64_t(m_bands);
    std::uint64_t lineValues = 0, lineBytes = 0, cubeBytes = 0, end = 0;
    // The overflow-checked product samples × bands × sample size × lines, plus the offset, must
    // fit in the file. For example, 640 × 200 × 2 × 480 = 122,880,000 bytes plus the offset.
    if (__builtin_mul_overflow(samples, bands, &lineValues) ||
        __builtin_mul_overflow(lineValues, std::uint64_t(size), &lineBytes) ||
        __builtin_mul_overflow(lineBytes, lines, &cubeBytes) ||
        __builtin_add_overflow(cubeBytes, m_headerOffset, &end) || end > cube.fileSize())
        return fail("the cube file is shorter than its header says");

    // At least one band must lie within 99 nm of some target; targets with no band in reach then
    // take the nearest band in pickBands.
    bool anyNear = false;
    for (int k = 0; k < targetCount && !anyNear; ++k)
        for (float w : m_wavelengths)
            if (std::fabs(w - float(400 + 10 * k)) < 99.0f) {
                anyNear = true;
                break;
            }
    if (!anyNear)
        return fail("no band lies within 99 nm of 400 to 700 nm");
    pickBands();

    // samples x lines is below the cube's size, checked above.
    if (samples * lines > std::numeric_limits<std::size_t>::max() / (targetCount * 2))
        return fail("the image is too large");
    const std::uint64_t storeValues = samples * lines * targetCount;
    QString why;
    // The budget check runs before any image memory is allocated, and its reason is added to the
    // failure text.
    if (!PixelBudget::fits(samples, lines, targetCount, sizeof(std::uint16_t), &why))
        return fail("the image is too large: " + why.toStdString());
    // With a caller buffer, the store stays empty, so copySamples refuses afterwards. That buffer
    // must hold samples × lines × targetCount values.
    if (!destination) {
        try {
            m_store.assign(std::size_t(storeValues), 0);
        } catch (const std::bad_alloc &) {
            return fail("no memory for the image");
        }
    }

    // One line buffer: a whole line (bil, bip) or the picked bands' runs (bsq).
    std::vector<int> picked(m_bandTable.begin(), m_bandTable.end());
    // The distinct picked bands, in order, give each bsq band a run of samples values in the line
    // buffer; slotOfBand maps a band to its run.
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    std::vector<int> slotOfBand(std::size_t(m_bands), -1);
    for (std::size_t s = 0; s < picked.size(); ++s)
        slotOfBand[std::size_t(picked[s])] = int(s);
    const std::uint64_t bufferValues = m_interleave == bsq ? samples * picked.size() : lineValues;
    std::vector<unsigned char> buffer;
    try {
        buffer.resize(std::size_t(bufferValues * std::uint64_t(size)));
    } catch (const std::bad_alloc &) {
        return fail("no memory for a line");
    }

    // Chooses the 1-, 2- or 4-byte reader of the cube to match the sample size.
    auto readValues = [&](unsigned char *to, std::uint64_t count) {
        switch (size) {
        case 1:
            return cube.readBytes(to, count);
        case 2:
            return cube.read16(to, count);
        default:
            return cube.read32(to, count);
        }
    };
    // Floats are taken as fractions of 1. A 16-bit value of 4095 and a byte of 255 both give 100%;
    // higher 16-bit values exceed 100 and are clamped later in stored.
    auto percentage = [&](const unsigned char *p) -> float {
        switch (m_dataType) {
        case 4: {
            float f;
            std::memcpy(&f, p, 4);
            return f * 100.0f;
        }
        case 12: {
            std::uint16_t u;
            std::memcpy(&u, p, 2);
            return float(u / 40.95);
        }
        default:
            return float(*p / 2.55);
        }
    };

    std::uint16_t *out = destination ? destination : m_store.data();
    for (std::uint64_t y = 0; y < lines; ++y) {
        if (cancelled()) {
            m_store.clear();
            return fail("cancelled");
        }
        if (m_interleave == bsq) {
            for (std::size_t s = 0; s < picked.size(); ++s) {
                const std::uint64_t at =
                    m_headerOffset + ((std::uint64_t(picked[s]) * lines + y) * samples) * size;
                if (!cube.seek(std::int64_t(at)) ||
                    !readValues(buffer.data() + s * samples * size, samples))
                    return fail("the cube file ends early");
            }
        } else {
            if ((y == 0 && !cube.seek(std::int64_t(m_headerOffset))) ||
                !readValues(buffer.data(), lineValues))
                return fail("the cube file ends early");
        }
        // Output is pixel by pixel, with the targetCount values of a pixel together, row after
        // row.
        for (std::uint64_t x = 0; x < samples; ++x) {
            for (int k = 0; k < targetCount; ++k) {
                const std::uint64_t b = std::uint64_t(m_bandTable[std::size_t(k)]);
                std::uint64_t index = 0;
                switch (m_interleave) {
                case bil:
                    // A bil line holds one row of samples per band; a bip line holds each pixel's
                    // bands together.
                    index = b * samples + x;
                    break;
                case bip:
                    index = x * bands + b;
                    break;
                case bsq:
                    index = std::uint64_t(slotOfBand[std::size_t(b)]) * samples + x;
                    break;
                }
                *out++ = stored(percentage(buffer.data() + index * std::uint64_t(size)));
            }
        }
        progress(double(y + 1) / double(lines));
    }
    // After this, the band count no longer matches the wavelength list, so a second readCube
    // without a new readHeader fails the header check unless the cube had exactly targetCount
    // bands.
    m_bands = targetCount;
    return true;
}

bool CBinaryFileLuci::copySamples(int width, int height, int channels,
                                  std::uint16_t *destination) const
{
    // Only a store filled by readCube without a caller buffer, with exactly this shape, can be
    // copied.
    if (!destination || width != m_samples || height != m_lines || channels != targetCount ||
        m_store.size() != std::size_t(width) * std::size_t(height) * targetCount)
        return false;
    const std::size_t row = std::size_t(width) * std::size_t(channels);
    for (int y = 0; y < height; ++y) {
        if (cancelled())
            return false;
        std::memcpy(destination + std::size_t(y) * row, m_store.data() + std::size_t(y) * row,
                    row * sizeof(std::uint16_t));
        // Progress runs from 0.1 to 1.0 over the rows.
        progress(0.1 + 0.9 * (y + 1) / height);
    }
    return true;
}
