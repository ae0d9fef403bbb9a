// Reader of CGATS/IT8 measurement text files: one pass for the structure
// (field list, keywords, spectrum block, number of data lines), one for the
// values, then the derived values of the whole record.

#include "MeasurementData.h"
#include "MeasurementGuards.h"
#include "MeasurementText.h"

#include "engine/kVR_ColorSignatures.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace measurementtext;

namespace {

// Capacity of the keyword table, the field table, the per-field rules and the wavelength list in
// spectralLayout; addName drops names past this count.
constexpr int tableEntries = 120;
// The token buffer in readDataLine holds this many characters plus a terminator, and parseNumber
// is given this length as its limit.
constexpr int tokenLookLength = 100;
// One name of a table: measurementTextLength characters plus the terminator.
typedef char NameEntry[measurementTextLength + 1];

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n' || c == '\0';
}

// Compares only when enough counted characters remain, so the comparison stays inside the text's
// counted size. For example, with 5 characters left, "KEYWORD" (7) gives false without comparing.
bool startsWith(const char *cursor, int remaining, const char *keyword)
{
    const int n = int(std::strlen(keyword));
    return remaining >= n && std::strncmp(cursor, keyword, size_t(n)) == 0;
}

bool isBeginData(const char *c, int remaining)
{
    // BEGIN_DATA_FORMAT also starts with BEGIN_DATA, so it is excluded here; isEndData does the
    // same for END_DATA_FORMAT.
    return startsWith(c, remaining, "BEGIN_DATA") && !startsWith(c, remaining, "BEGIN_DATA_FORMAT");
}

bool isEndData(const char *c, int remaining)
{
    return startsWith(c, remaining, "END_DATA") && !startsWith(c, remaining, "END_DATA_FORMAT");
}

// What a spectral field name gives: not spectral, spectral with a wavelength,
// or spectral without a usable number.
enum class Spectral { no, wavelength, noNumber };

// The prefixes are tried in order, longer before shorter: SPECTRAL_NM_ before SPECTRAL_NM before
// SPECTRAL_. In the other order, "SPECTRAL_NM_380" would leave "_380" to parse instead of "380".
// The rest, after blanks, must parse as an integer from 0 to 100000, which is stored in *nm;
// otherwise the name is spectral without a number.
Spectral spectralName(const char *name, int *nm)
{
    const char *rest = nullptr;
    if (namesMatch(name, "R_"))
        rest = name + std::min<size_t>(std::strlen(name), 2);
    else if (std::strncmp(name, "SPECTRAL_NM_", 12) == 0)
        rest = name + 12;
    else if (std::strncmp(name, "SPECTRAL_NM", 11) == 0)
        rest = name + 11;
    else if (std::strncmp(name, "NM_", 3) == 0)
        rest = name + 3;
    else if (std::strncmp(name, "SPECTRAL_", 9) == 0)
        rest = name + 9;
    else if (namesMatch(name, "nm"))
        rest = name + std::min<size_t>(std::strlen(name), 2);
    else
        return Spectral::no;
    long v = 0;
    while (*rest == ' ' || *rest == '\t')
        ++rest;
    if (!parseInteger(rest, &v) || v < 0 || v > 100000)
        return Spectral::noNumber;
    *nm = int(v);
    return Spectral::wavelength;
}

// How a field of the data format is read; decided once from its name.
enum class Target {
    none,
    sampleId,       // id from the number (followed by SAMPLE_LOC)
    sampleLocName,  // name (SAMPLE_LOC after SAMPLE_ID)
    sampleIdName,   // name from the SAMPLE_ID text
    // Columns after index 116 name a wavelength (spectral), a device channel, a colorimetric
    // component, ΔE2000, or an unnamed column of a BEGIN_SPECTRUM file (sequential).
    spectral,
    device,
    xyz,
    xyY_x,
    xyY_y,
    xyY_Y,
    deltaE,
    lab,
    lch,
    sequential,
};

// The reading rule of one column of the field list, built by classifyFields at the same position p
// as the field name and applied by readDataLine to the p-th token of each data line.
struct FieldRule
{
    bool copyName = false;
    bool copyControl = false;
    Target target = Target::none;
    int index = 0;  // channel, component or wavelength
    // False for a spectral name without a usable number; readDataLine skips the values of such
    // columns.
    bool hasWavelength = false;
};

// A known device column: its field name, its fixed channel, the color signature it sets as the
// device code (0 leaves the code unchanged) and the channel name stored in the record.
struct DeviceRow
{
    const char *field;
    int channel;
    std::uint32_t code; // 0: none
    const char *channelName;
};

// Only the first RGB and CMYK rows carry the signature, so a list with just RGB_G and RGB_B does
// not set the device code. Every CMY row carries it.
const DeviceRow rgbRows[] = {{"RGB_R", 0, kVR_Color_sigRgb, "RGB_R"},
                             {"RGB_G", 1, 0, "RGB_G"},
                             {"RGB_B", 2, 0, "RGB_B"}};
const DeviceRow cmykRows[] = {{"CMYK_C", 0, kVR_Color_sigCmyk, "CMYK_C"},
                              {"CMYK_M", 1, 0, "CMYK_M"},
                              {"CMYK_Y", 2, 0, "CMYK_Y"},
                              {"CMYK_K", 3, 0, "CMYK_K"}};
const DeviceRow cmyRows[] = {{"CMY_C", 0, kVR_Color_sigCmy, "CMY_C"},
                             {"CMY_M", 1, kVR_Color_sigCmy, "CMY_M"},
                             {"CMY_Y", 2, kVR_Color_sigCmy, "CMY_Y"}};

// State shared by both passes. The recording pass fills the name tables, the BEGIN_SPECTRUM
// values, extraColumns and dataLines. spectralLayout and classifyFields then derive the grid and
// the rules. The value pass fills the record from them.
struct Reader
{
    // The whole file in one buffer of size bytes. The Reader does not own it; readMeasurementFile
    // does.
    char *text = nullptr;
    int size = 0;
    // Zero-filled tables from calloc. The keyword table starts with a preset entry at index 0.
    std::unique_ptr<NameEntry[], FreeDeleter> keywords;
    int keywordCount = 0;
    std::unique_ptr<NameEntry[], FreeDeleter> fields;
    int fieldCount = 0;
    // Only a counted list gets a spectral grid in spectralLayout. A later SAMPLE_ID line replaces
    // the list and clears this flag.
    bool fieldListCounted = false; // from BEGIN_DATA_FORMAT (not a SAMPLE_ID line)
    bool sequentialFile = false;
    // Read from the three lines after BEGIN_SPECTRUM. They give the start, end and interval of
    // sequential columns, truncated by toInt.
    double sequentialStart = 0, sequentialEnd = 0, sequentialInc = 0;
    // Counts KEYWORD lines other than SAMPLE_LOC and CONTROL. It is capped at SHRT_MAX because
    // complete() stores it in an int16 field.
    int extraColumns = 0;
    // A long long, so that counts above INT_MAX are caught before the cast to int for
    // allocatePatches.
    long long dataLines = 0;

    // Spectral layout of a counted field list.
    int spectralFields = 0;
    bool spectralAbsent = false;
    int spectralStart = -1, spectralEnd = -1, spectralInterval = -1;

    // Per field.
    FieldRule rules[tableEntries];
    // Channels assigned so far. It is also the channel an extra device column takes.
    int channelCount = 0;
    std::uint32_t deviceCode = 0;
    // Set by the first component of an XYZ, xyY, Lab or LCh column. complete() replaces it with
    // Lab for spectral records.
    std::uint32_t connectionCode = 0;
    // The CLR number of the last CLR2 to CLR8 or MCH4 to MCH8 column classified, not the highest.
    // When it is 2 or more, complete() replaces the color space with the nCLR signature.
    int lastClrNumber = 0;

    // Pass 2.
    MeasurementData *record = nullptr;
    // The next patch to fill. Data lines past patchCount are ignored.
    int patchIndex = 0;
    // The last token that parsed as a number. A token that does not parse reuses it, even across
    // lines. For example, in the line "A1 0.5 x", the x column gets 0.5.
    double lastNumber = 0.0;
    // Hold xyY_x and xyY_y until the xyY_Y column converts all three to XYZ. If x or y comes after
    // Y in the field order, the values left from the previous line (or 0) are used.
    float rememberedX = 0.0f, rememberedY = 0.0f;
    // Set once any sample id reads 0. Ids are then kept as read instead of being shifted down by
    // one.
    bool zeroBasedIds = false;
    bool idFromIndex = false;
    // Set once any stored spectral value exceeds 2.0. The whole record is then taken as percent;
    // otherwise complete() multiplies spectra and XYZ by 100.
    bool percent = false;
    // Asked before every line of both passes and every patch preset and
    // converted; a true answer ends the reading.
    bool (*cancelQuery)(void *context) = nullptr;
    void *cancelContext = nullptr;
    bool cancelled = false;

    // False, from the first true answer of the cancel query on, when the
    // unit of work is not to be done.
    bool mayGoOn(WorkUnit unit)
    {
        // Once cancelled, the query is not asked again and every later call answers false.
        if (!cancelled && !measurementtext::mayGoOn(unit, cancelQuery, cancelContext))
            cancelled = true;
        return !cancelled;
    }
};

void addName(NameEntry *table, int &count, const char *text, size_t length)
{
    // Names past tableEntries are dropped without notice.
    if (count < tableEntries) {
        copyText(table[count], sizeof(NameEntry), text, length);
        ++count;
    }
}

void skipBlanks(char *&c, int &remaining)
{
    while (remaining > 0 && isBlank(*c)) {
        ++c;
        --remaining;
    }
}

// Lets the cancel query tell the recording pass (structure lines) from the value pass (value
// lines).
WorkUnit lineUnit(bool record)
{
    return record ? WorkUnit::structureLine : WorkUnit::valueLine;
}

// Reads the names of a data format up to END_DATA_FORMAT; the cursor starts
// on the line after BEGIN_DATA_FORMAT. measurementFileError when the text
// runs out first; measurementCancelled when the cancel query, asked at the
// start and at every line break, says so.
short readFieldList(Reader &r, char *&c, int &remaining, bool record)
{
    if (!r.mayGoOn(lineUnit(record)))
        return measurementCancelled;
    // Only the recording pass replaces the field list. The value pass walks the same names to move
    // the cursor past them.
    if (record) {
        r.fieldCount = 0;
        r.fieldListCounted = true;
    }
    for (;;) {
        // Blanks and line breaks between names are skipped. The query is asked at each \r or \n,
        // so a \r\n break asks it twice.
        while (remaining > 0 && (isBlank(*c) || *c == '\r' || *c == '\n')) {
            if (!isBlank(*c) && !r.mayGoOn(lineUnit(record)))
                return measurementCancelled;
            ++c;
            --remaining;
        }
        // Running out of text, or reaching a NUL, before END_DATA_FORMAT is a file error.
        if (remaining <= 0 || *c == '\0')
            return measurementFileError;
        const char *token = c;
        int length = 0;
        while (remaining > 0 && !isBlank(*c) && !isLineEnd(*c)) {
            ++c;
            --remaining;
            ++length;
        }
        // An exact 15-character match, so a longer token such as END_DATA_FORMATX is stored as an
        // ordinary name.
        if (length == 15 && std::strncmp(token, "END_DATA_FORMAT", 15) == 0)
            return measurementOk;
        if (record)
            addName(r.fields.get(), r.fieldCount, token, size_t(length));
    }
}

// c points at the start of the SAMPLE_ID line, so every token of that line, the SAMPLE_ID word
// included, becomes a field. The loop stops at the first \r, \n or NUL.
void readSampleIdLine(Reader &r, const char *c)
{
    r.fieldCount = 0;
    r.fieldListCounted = false;
    while (!isLineEnd(*c)) {
        while (isBlank(*c))
            ++c;
        const char *token = c;
        while (!isBlank(*c) && !isLineEnd(*c))
            ++c;
        if (c > token)
            addName(r.fields.get(), r.fieldCount, token, size_t(c - token));
    }
}

double readDecimal(const char *text)
{
    // Gives 0 when the text does not parse as a number.
    double v = 0.0;
    return parseNumber(text, tokenLookLength, &v) ? v : 0.0;
}

// Walks the lines of the text, asking the cancel query before each. Structure
// lines are recorded when record is set; every data line is handed to
// onData. -1 when a data format or a comment inside the data runs out of
// text, -128 when cancelled, else 0.
template <class OnData>
short walkLines(Reader &r, bool record, OnData onData)
{
    char *c = r.text;
    int remaining = r.size;
    // Leading blanks are skipped only at the very start of the text.
    skipBlanks(c, remaining);
    bool inData = false;
    bool closingLine = false;
    char value[measurementTextLength + 1];

    while (remaining > 0) {
        if (!r.mayGoOn(lineUnit(record)))
            return measurementCancelled;
        // closingLine is set only by a complete BEGIN_SPECTRUM block and is cleared on the next
        // line.
        if (closingLine) {
            // The line that closes a spectrum block is only checked for the
            // start or end of the data.
            closingLine = false;
            if (isBeginData(c, remaining))
                inData = true;
            else if (isEndData(c, remaining))
                inData = false;
        } else if (!inData) {
            if (startsWith(c, remaining, "BEGIN_DATA_FORMAT")) {
                // A true result from skipToNextLine is treated throughout as the end of the text.
                if (skipToNextLine(&c, &remaining))
                    return measurementFileError;
                const short fieldList = readFieldList(r, c, remaining, record);
                if (fieldList != measurementOk)
                    return fieldList;
            } else if (startsWith(c, remaining, "BEGIN_SPECTRUM")) {
                if (record)
                    r.sequentialFile = true;
                const char *keys[3] = {"SPECTRUM_START", "SPECTRUM_END", "SPECTRUM_INC"};
                double *targets[3] = {&r.sequentialStart, &r.sequentialEnd, &r.sequentialInc};
                bool ended = false;
                for (int i = 0; i < 3 && !ended; ++i) {
                    ended = skipToNextLine(&c, &remaining);
                    if (!ended && record) {
                        *targets[i] = 0.0;
                        if (readKeywordValue(c, keys[i], value))
                            *targets[i] = readDecimal(value);
                    }
                }
                // Text that ends inside the block ends the walk without an error.
                if (ended || skipToNextLine(&c, &remaining))
                    break;
                closingLine = true;
                continue;
            } else if (readKeywordValue(c, "SAMPLE_ID", value)) {
                if (record)
                    readSampleIdLine(r, c);
            } else if (startsWith(c, remaining, "KEYWORD")) {
                if (record && readKeywordValue(c, "KEYWORD", value)) {
                    // Past the table's capacity, the last entry is overwritten, so the newest
                    // keyword is still matched by classifyFields.
                    if (r.keywordCount < tableEntries)
                        addName(r.keywords.get(), r.keywordCount, value, sizeof(value));
                    else
                        copyText(r.keywords[tableEntries - 1], sizeof(NameEntry), value,
                                 sizeof(value));
                    if (!namesMatch(value, "SAMPLE_LOC") && !namesMatch(value, "CONTROL") &&
                        r.extraColumns < SHRT_MAX)
                        ++r.extraColumns;
                }
            } else if (isEndData(c, remaining)) {
                inData = false;
            } else if (isBeginData(c, remaining)) {
                inData = true;
            }
            // NUMBER_OF_FIELDS and every other header line: nothing to keep.
        } else {
            if (isEndData(c, remaining)) {
                inData = false;
            } else if (isBeginData(c, remaining)) {
                // not a data line
            } else if (*c == '#') {
                // Comment lines are skipped only inside the data. The continue avoids the skip at
                // the end of the loop, because the cursor has already moved.
                if (skipToNextLine(&c, &remaining))
                    return measurementFileError;
                continue;
            } else {
                // onData gets the cursor at the start of the data line. Pass 1 counts the line;
                // pass 2 reads it.
                onData(c, remaining);
            }
        }
        if (skipToNextLine(&c, &remaining))
            break;
    }
    // A cancel answered on the last line still cancels.
    return r.cancelled ? measurementCancelled : measurementOk;
}

void setChannelName(MeasurementData *record, int channel, const char *name)
{
    // Names are bounded by measurementChannelNames, separately from the device-channel limit.
    if (channel >= 0 && channel < measurementChannelNames)
        copyText(record->channelNames[channel], measurementNameSize, name, measurementNameSize);
}

// A device column: channel fixed by the name, or the next free channel for
// an extra column. Columns beyond the record's channels are ignored.
void addDeviceRule(Reader &r, FieldRule &rule, int channel, std::uint32_t code, const char *name,
                   MeasurementData *record)
{
    // A channel of -1 asks for the next free channel. For example, after RGB_R, RGB_G and RGB_B,
    // an unknown column gets channel 3.
    if (channel < 0)
        channel = r.channelCount;
    // Once channelCount reaches measurementDeviceChannels, later device columns keep Target::none.
    // channelCount grows for fixed channels too.
    if (channel >= measurementDeviceChannels || r.channelCount >= measurementDeviceChannels)
        return;
    rule.target = Target::device;
    rule.index = channel;
    if (code)
        r.deviceCode = code;
    setChannelName(record, channel, name);
    ++r.channelCount;
}

bool matchRow(const DeviceRow *rows, int count, const char *name, const DeviceRow **row)
{
    for (int i = 0; i < count; ++i) {
        if (namesMatch(name, rows[i].field)) {
            *row = &rows[i];
            return true;
        }
    }
    return false;
}

// Runs once between the passes and needs the allocated record, where it stores the channel names.
// The order of the tests sets the priority: sample columns, copied text, spectral names, device
// names, then colorimetric names. Unknown names become extra device channels.
void classifyFields(Reader &r, MeasurementData *record)
{
    for (int p = 0; p < r.fieldCount; ++p) {
        FieldRule &rule = r.rules[p];
        rule = FieldRule();
        const char *f = r.fields[p];

        // Every keyword is tested, including the preset at index 0. A matching keyword can mark
        // the column for copying as the name and as the control text.
        for (int k = 0; k < r.keywordCount; ++k) {
            if (!namesMatch(r.keywords[k], f))
                continue;
            if (namesMatch(r.keywords[k], "SAMPLE") || namesMatch(r.keywords[k], "Sample"))
                rule.copyName = true;
            if (namesMatch(r.keywords[k], "CONTROL"))
                rule.copyControl = true;
        }
        // When SAMPLE_ID is directly followed by SAMPLE_LOC, the SAMPLE_ID column gives the
        // numeric id and the SAMPLE_LOC column gives the name.
        if (namesMatch(f, "SAMPLE_ID") && p + 1 < r.fieldCount &&
            namesMatch(r.fields[p + 1], "SAMPLE_LOC")) {
            rule.target = Target::sampleId;
            continue;
        }
        if (p > 0 && namesMatch(r.fields[p - 1], "SAMPLE_ID") && namesMatch(f, "SAMPLE_LOC")) {
            rule.target = Target::sampleLocName;
            continue;
        }
        // A column copied as text gets no other target.
        if (rule.copyName || rule.copyControl)
            continue;
        // A lone SAMPLE_ID column gives the name. The id then comes from the patch index in
        // readDataLine.
        if (namesMatch(f, "SAMPLE_ID")) {
            rule.target = Target::sampleIdName;
            continue;
        }
        int nm = 0;
        const Spectral s = spectralName(f, &nm);
        if (s != Spectral::no) {
            rule.target = Target::spectral;
            rule.hasWavelength = s == Spectral::wavelength;
            rule.index = nm;
            continue;
        }

        const DeviceRow *row = nullptr;
        const size_t length = std::strlen(f);
        // The name from its second character on, used to match CLR_n after any leading character.
        // It is null for one-character names.
        const char *afterFirst = length >= 2 ? f + 1 : nullptr;
        // Single-letter C, M, Y and K columns are the CMYK channels.
        if (length == 1 && std::strchr("CMYK", f[0])) {
            row = &cmykRows[std::strchr("CMYK", f[0]) - "CMYK"];
            addDeviceRule(r, rule, row->channel, row->code, row->channelName, record);
        } else if (matchRow(rgbRows, 3, f, &row) || matchRow(cmykRows, 4, f, &row)) {
            addDeviceRule(r, rule, row->channel, row->code, row->channelName, record);
        } else if (afterFirst && namesMatch(afterFirst, "CLR_1")) {
            addDeviceRule(r, rule, 0, 0, "CLR1", record);
        } else if (afterFirst && (namesMatch(afterFirst, "CLR_2") || namesMatch(afterFirst, "CLR_3"))) {
            // CLR_n goes to channel n-1 and sets the signature with digit n. For example, a name
            // ending in CLR_3 gives channel 2, the name "CLR3" and lastClrNumber 3.
            const int n = namesMatch(afterFirst, "CLR_2") ? 2 : 3;
            const char names[2][5] = {"CLR2", "CLR3"};
            addDeviceRule(r, rule, n - 1, kVR_Color_sig(char('0' + n), 'C', 'L', 'R'), names[n - 2],
                          record);
            r.lastClrNumber = n;
        } else {
            int clr = 0;
            // Tests CLR_4 to CLR_8 after the first character, or MCH4 to MCH8 as the whole name;
            // the first matching n is taken.
            for (int n = 4; n <= 8 && !clr; ++n) {
                char clrName[6] = {'C', 'L', 'R', '_', char('0' + n), 0};
                char mchName[5] = {'M', 'C', 'H', char('0' + n), 0};
                if ((afterFirst && namesMatch(afterFirst, clrName)) || namesMatch(f, mchName))
                    clr = n;
            }
            if (clr) {
                char name[5] = {'C', 'L', 'R', char('0' + clr), 0};
                addDeviceRule(r, rule, clr - 1, kVR_Color_sig(char('0' + clr), 'C', 'L', 'R'), name,
                              record);
                r.lastClrNumber = clr;
            } else if (matchRow(cmyRows, 3, f, &row)) {
                addDeviceRule(r, rule, row->channel, row->code, row->channelName, record);
            } else if (namesMatch(f, "XYZ_X") || namesMatch(f, "XYZ_Y") || namesMatch(f, "XYZ_Z")) {
                rule.target = Target::xyz;
                rule.index = namesMatch(f, "XYZ_X") ? 0 : (namesMatch(f, "XYZ_Y") ? 1 : 2);
                if (rule.index == 0)
                    r.connectionCode = kVR_Color_sigXyz;
            } else if (namesMatch(f, "xyY_x")) {
                rule.target = Target::xyY_x;
                r.connectionCode = kVR_Color_sigXyz;
            } else if (namesMatch(f, "xyY_y")) {
                rule.target = Target::xyY_y;
            } else if (namesMatch(f, "xyY_Y")) {
                rule.target = Target::xyY_Y;
            } else if (namesMatch(f, "DE2000")) {
                rule.target = Target::deltaE;
            } else if (namesMatch(f, "LAB_L") || namesMatch(f, "Lab_L")) {
                rule.target = Target::lab;
                rule.index = 0;
                r.connectionCode = kVR_Color_sigLab;
            } else if (namesMatch(f, "LAB_A") || namesMatch(f, "Lab_a")) {
                rule.target = Target::lab;
                rule.index = 1;
            } else if (namesMatch(f, "LAB_B") || namesMatch(f, "Lab_b")) {
                rule.target = Target::lab;
                rule.index = 2;
            } else if (namesMatch(f, "LCH_L") || namesMatch(f, "LCH_C") || namesMatch(f, "LCH_H")) {
                rule.target = Target::lch;
                rule.index = namesMatch(f, "LCH_L") ? 0 : (namesMatch(f, "LCH_C") ? 1 : 2);
                if (rule.index == 0)
                    r.connectionCode = kVR_Color_sig('L', 'c', 'h', ' ');
            } else if (r.sequentialFile) {
                rule.target = Target::sequential;
            } else {
                addDeviceRule(r, rule, -1, 0, f, record);
            }
        }
    }
}

// The spectral layout of a counted field list: start, end and interval, or
// absent when the wavelengths give no usable grid (a single column, repeated
// wavelengths, an increment of 0, or more values than a spectrum holds).
void spectralLayout(Reader &r)
{
    // Lists taken from a SAMPLE_ID line get no grid, so readDataLine places their spectral values
    // by running index.
    if (!r.fieldListCounted)
        return;
    int minNm = 10000, maxNm = 0;
    int wavelengths[tableEntries];
    for (int p = 0; p < r.fieldCount; ++p) {
        int nm = 0;
        if (spectralName(r.fields[p], &nm) != Spectral::wavelength)
            continue;
        // A repeated wavelength marks the layout absent, but counting goes on. fieldCount never
        // exceeds tableEntries, so the wavelengths array always has room.
        for (int i = 0; i < r.spectralFields; ++i) {
            if (wavelengths[i] == nm)
                r.spectralAbsent = true;
        }
        wavelengths[r.spectralFields++] = nm;
        minNm = std::min(minNm, nm);
        maxNm = std::max(maxNm, nm);
    }
    if (r.spectralFields == 0)
        return;
    if (r.spectralFields < 2 || maxNm <= minNm) {
        r.spectralAbsent = true;
        return;
    }
    // Integer division. For example, 36 columns from 380 to 730 give 350/35 = 10, and 350/10 + 1 =
    // 36 values. Columns 380, 390 and 410 give 30/2 = 15, so readDataLine keeps 380 and 410
    // (offsets 0 and 30) and drops 390.
    const int interval = (maxNm - minNm) / (r.spectralFields - 1);
    if (interval <= 0 || (maxNm - minNm) / interval + 1 > spectrumCapacity)
        r.spectralAbsent = true;
    if (r.spectralAbsent)
        return;
    r.spectralStart = minNm;
    r.spectralEnd = maxNm;
    r.spectralInterval = interval;
}

float toFloat(double v)
{
    // Clamped below the float maximum, so the narrowing cannot overflow.
    return float(std::clamp(v, -3.0e38, 3.0e38));
}

int toInt(double v)
{
    // Truncates toward zero, then clamps; for example, 3.9 gives 3 and -2.5 gives -2.
    return int(std::clamp(std::trunc(v), double(INT_MIN + 1), double(INT_MAX)));
}

void storeSpectral(Reader &r, SpectrumData &s, int index, double v)
{
    // Indexes outside the spectrum's capacity are dropped. Every stored value above 2.0 sets the
    // percent flag for the whole record.
    if (index < 0 || index >= spectrumCapacity)
        return;
    s.values[index] = v;
    if (v > 2.0)
        r.percent = true;
}

void readDataLine(Reader &r, char *c)
{
    MeasurementData *record = r.record;
    if (r.patchIndex >= record->patchCount)
        return;
    MeasurementPatch &patch = record->patches[r.patchIndex];
    // Every patch starts from presets: -1 for ids, device, XYZ, L and LCh L, and -999 for Lab a
    // and b and for LCh C and H. Fields a short line does not reach keep these values.
    patch.sampleName[0] = '\0';
    patch.controlText[0] = '\0';
    patch.sampleId = -1;
    for (std::int32_t &v : patch.reservedInts)
        v = -1;
    for (float &v : patch.device)
        v = -1.0f;
    for (float &v : patch.xyz)
        v = -1.0f;
    patch.lab[0] = patch.lch[0] = -1.0f;
    patch.lab[1] = patch.lab[2] = patch.lch[1] = patch.lch[2] = -999.0f;

    SpectrumData &s = patch.spectrum;
    // true when the field list named wavelengths; values then go to grid slots. Otherwise the slot
    // is a running index.
    const bool counted = r.spectralFields > 0;
    if (counted && !r.spectralAbsent) {
        s.start = r.spectralStart;
        s.end = r.spectralEnd;
        s.interval = r.spectralInterval;
    } else {
        s.start = s.end = s.interval = -1;
    }
    // The slot of the last value stored by running index, shared by spectral and sequential
    // columns; -1 before any.
    int k = -1;

    char text[tokenLookLength + 1];
    // Tokens are consumed in field order. Tokens beyond fieldCount are not read.
    for (int p = 0; p < r.fieldCount; ++p) {
        while (isBlank(*c))
            ++c;
        if (isLineEnd(*c))
            break; // a short line: the missing fields keep their presets
        const char *token = c;
        while (!isBlank(*c) && !isLineEnd(*c))
            ++c;
        copyText(text, sizeof(text), token, size_t(c - token));
        double number = 0.0;
        if (parseNumber(text, tokenLookLength, &number))
            r.lastNumber = number;
        const double v = r.lastNumber;
        const FieldRule &rule = r.rules[p];

        if (rule.copyName)
            copyText(patch.sampleName, sizeof(patch.sampleName), text, sizeof(text));
        if (rule.copyControl)
            copyText(patch.controlText, sizeof(patch.controlText), text, sizeof(text));

        switch (rule.target) {
        case Target::none:
            break;
        case Target::sampleId:
            patch.sampleId = toInt(v);
            // An id of 0 marks the file's ids as zero-based for complete().
            if (v == 0.0)
                r.zeroBasedIds = true;
            break;
        case Target::sampleLocName:
        case Target::sampleIdName:
            copyText(patch.sampleName, sizeof(patch.sampleName), text, sizeof(text));
            break;
        case Target::spectral:
            if (!rule.hasWavelength)
                break;
            if (counted) {
                if (r.spectralAbsent)
                    break;
                // Only wavelengths on the grid are stored, at offset/interval. For example, with
                // start 380 and interval 10, the 400 column goes to slot 2.
                const int offset = rule.index - r.spectralStart;
                if (offset >= 0 && offset % r.spectralInterval == 0)
                    storeSpectral(r, s, offset / r.spectralInterval, v);
            } else {
                // The first column sets the start; the second sets the end and the interval from
                // the difference; each later column moves the end. For example, 400, 410 and 420
                // give start 400, interval 10, end 420 and slots 0, 1 and 2.
                if (k == -1) {
                    s.start = rule.index;
                } else if (k == 0) {
                    s.end = rule.index;
                    s.interval = rule.index - s.start;
                } else {
                    s.end = rule.index;
                }
                storeSpectral(r, s, k + 1, v);
                ++k;
            }
            break;
        case Target::sequential:
            // Every line takes start, end and interval from the BEGIN_SPECTRUM values, and stores
            // the values in column order.
            s.start = toInt(r.sequentialStart);
            s.end = toInt(r.sequentialEnd);
            s.interval = toInt(r.sequentialInc);
            storeSpectral(r, s, k + 1, v);
            ++k;
            break;
        case Target::device:
            patch.device[rule.index] = toFloat(v);
            break;
        case Target::xyz:
            patch.xyz[rule.index] = toFloat(v);
            break;
        case Target::xyY_x:
            r.rememberedX = toFloat(v);
            break;
        case Target::xyY_y:
            r.rememberedY = toFloat(v);
            break;
        case Target::xyY_Y: {
            const float xyY[3] = {r.rememberedX, r.rememberedY, toFloat(v)};
            xyYToXYZ(xyY, patch.xyz);
            break;
        }
        case Target::deltaE:
            patch.deltaE2000 = toFloat(v);
            break;
        case Target::lab:
            patch.lab[rule.index] = toFloat(v);
            break;
        case Target::lch:
            patch.lch[rule.index] = toFloat(v);
            break;
        }
        while (isBlank(*c))
            ++c;
    }

    // A spectrum for which spectrumValueCount reports no values is marked absent.
    if (spectrumValueCount(&s) == 0)
        s.start = s.end = s.interval = -1;
    // Any patch with a spectrum makes the record spectral. Its XYZ is computed from the spectrum
    // with the D50 illuminant entry, replacing XYZ columns read earlier.
    if (s.start >= 0) {
        record->isSpectral = true;
        spectrumToXYZ(&s, patch.xyz, spectralIlluminants, spectralIlluminantD50, spectralObservers, 0);
    }
    if (patch.sampleId < 0) {
        patch.sampleId = r.patchIndex;
        r.idFromIndex = true;
    }
    ++r.patchIndex;
}

// The record's spaces and the values derived from the ones read. False when
// cancelled; the cancel query is asked before each patch is converted.
bool complete(Reader &r)
{
    MeasurementData *record = r.record;
    std::uint32_t connection = r.connectionCode;
    // A spectral record always connects through Lab.
    if (record->isSpectral)
        connection = kVR_Color_sigLab;
    // Without device columns, the measured space becomes the color space and there is no
    // connection space. With them, the device space is the color space and the measured space is
    // the connection.
    if (!r.deviceCode) {
        record->colorSpace = connection ? connection : kVR_Color_noSignature;
        record->connectionSpace = kVR_Color_noSignature;
    } else {
        record->colorSpace = r.deviceCode;
        record->connectionSpace = connection ? connection : kVR_Color_noSignature;
    }
    record->channelCount = std::int16_t(r.channelCount);
    record->connectionChannels = record->connectionSpace != kVR_Color_noSignature ? 3 : 0;
    record->extraColumnCount = std::int16_t(r.extraColumns);

    const int n = record->patchCount;
    MeasurementPatch *patches = record->patches;
    if (record->isSpectral) {
        for (int i = 0; i < n; ++i) {
            if (!r.mayGoOn(WorkUnit::conversion))
                return false;
            MeasurementPatch &p = patches[i];
            const int count = spectrumValueCount(&p.spectrum);
            if (count == 0)
                continue;
            // Without the percent flag, values were fractions, so XYZ and every spectral value are
            // scaled by 100.
            if (!r.percent) {
                for (float &v : p.xyz)
                    v *= 100.0f;
            }
            xyzToLabD50(p.xyz, p.lab);
            if (!r.percent) {
                for (int j = 0; j < count; ++j)
                    p.spectrum.values[j] *= 100.0;
            }
            // A 20 nm spectrum is interpolated to 10 nm, and its XYZ and Lab are computed again
            // from the result.
            if (p.spectrum.interval == 20) {
                interpolateSpectrum20To10(&p.spectrum);
                spectrumToXYZD50(&p.spectrum, p.xyz);
                xyzToLabD50(p.xyz, p.lab);
            }
        }
    } else if (record->colorSpace == kVR_Color_sigXyz) {
        // Picks the patch with the largest positive Y. If that Y exceeds 100, it serves as the
        // white for Lab; otherwise Lab uses D50.
        int brightest = -1;
        for (int i = 0; i < n; ++i) {
            if (patches[i].xyz[1] > 0.0f &&
                (brightest < 0 || patches[i].xyz[1] > patches[brightest].xyz[1]))
                brightest = i;
        }
        if (brightest >= 0 && patches[brightest].xyz[1] > 100.0f) {
            float white[3];
            std::memcpy(white, patches[brightest].xyz, sizeof(white));
            for (int i = 0; i < n; ++i) {
                if (!r.mayGoOn(WorkUnit::conversion))
                    return false;
                xyzToLabWhite(patches[i].xyz, patches[i].lab, white);
            }
        } else {
            for (int i = 0; i < n; ++i) {
                if (!r.mayGoOn(WorkUnit::conversion))
                    return false;
                xyzToLabD50(patches[i].xyz, patches[i].lab);
            }
        }
    } else if (record->colorSpace == kVR_Color_sigLab) {
        for (int i = 0; i < n; ++i) {
            if (!r.mayGoOn(WorkUnit::conversion))
                return false;
            labToXYZD50(patches[i].lab, patches[i].xyz);
        }
    }

    // Ids are shifted from one-based to zero-based only when no id read 0 and none came from a
    // patch index. For example, ids 1 to 24 become 0 to 23.
    if (!r.zeroBasedIds && !r.idFromIndex) {
        for (int i = 0; i < n; ++i)
            patches[i].sampleId -= 1;
    }
    // Applied after every conversion, so the nCLR signature replaces whatever color space was set
    // above.
    if (r.lastClrNumber >= 2)
        record->colorSpace = kVR_Color_sig(char('0' + r.lastClrNumber), 'C', 'L', 'R');
    return true;
}

bool endsWithCiex(const char *path)
{
    const size_t n = std::strlen(path);
    // At least one character must precede the extension, so ".ciex" alone does not match. The
    // comparison ignores case.
    if (n <= 5)
        return false;
    const char *tail = path + n - 5;
    const char *want = ".CIEX";
    for (int i = 0; i < 5; ++i) {
        char c = tail[i];
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        if (c != want[i])
            return false;
    }
    return true;
}

} // namespace

short readMeasurementFile(const char *path, MeasurementData **recordPointer)
{
    // The same read without a cancel query.
    return readMeasurementFile(path, recordPointer, nullptr, nullptr);
}

short readMeasurementFile(const char *path, MeasurementData **recordPointer,
                          bool (*cancelQuery)(void *context), void *context)
{
    // The record must already exist. It is filled in place, and its old patches are released
    // further down.
    if (!path || !recordPointer || !*recordPointer)
        return measurementFileError;
    MeasurementData *record = *recordPointer;

    Reader r;
    r.keywords.reset(static_cast<NameEntry *>(std::calloc(tableEntries, sizeof(NameEntry))));
    r.fields.reset(static_cast<NameEntry *>(std::calloc(tableEntries, sizeof(NameEntry))));
    if (!r.keywords || !r.fields)
        return measurementNoMemory;
    // The preset keyword is tested against every field in classifyFields.
    copyText(r.keywords[0], sizeof(NameEntry), "SAMPLE_NAME", 11);
    r.keywordCount = 1;

    r.cancelQuery = cancelQuery;
    r.cancelContext = context;

    char *buffer = nullptr;
    switch (readWholeFile(path, &buffer, &r.size)) {
    case ReadResult::ok:
        break;
    case ReadResult::noMemory:
        return measurementNoMemory;
    default:
        return measurementFileError;
    }
    // Frees the file buffer on every return path from here on.
    std::unique_ptr<char, FreeDeleter> owner(buffer);
    r.text = buffer;
    // For .CIEX files, every byte is bitwise inverted before either pass reads it.
    if (endsWithCiex(path)) {
        for (int i = 0; i < r.size; ++i)
            buffer[i] = char(~static_cast<unsigned char>(buffer[i]));
    }

    // Pass 1 records the structure and only counts data lines.
    short result = walkLines(r, true, [&r](char *, int) { ++r.dataLines; });
    if (result != measurementOk)
        return result;
    if (r.dataLines == 0)
        return measurementNoPatches;
    // The count must fit the int that allocatePatches takes.
    if (r.dataLines > INT_MAX)
        return measurementNoMemory;

    // A record handed in with patches would otherwise leak them.
    std::free(record->patches);
    record->patches = nullptr;
    // readDataLine only ever sets the spectral flag, so it starts out false.
    record->isSpectral = false;
    // A cancel during allocation is passed on. Every other failure is reported as a lack of
    // memory.
    result = allocatePatches(record, int(r.dataLines), cancelQuery, context);
    if (result == measurementCancelled)
        return result;
    if (result != measurementOk)
        return measurementNoMemory;

    // Both the grid and the rules have to be ready before pass 2 reads values through them.
    spectralLayout(r);
    classifyFields(r, record);
    r.record = record;
    // Pass 2 reads each data line into the next patch.
    result = walkLines(r, false, [&r](char *c, int) { readDataLine(r, c); });
    if (result != measurementOk)
        return result;
    return complete(r) ? measurementOk : measurementCancelled;
}
