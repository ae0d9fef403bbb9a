/*
 * Writes a measurement record as a tab-separated reference text file: a header with keywords, the
 * patch count, an optional comment number and free text, and a data format line naming the columns
 * the flags select, then one line per patch and END_DATA. writeReferenceFile checks the record and
 * path and derives a Layout once. The Layout holds the channel count, where the multi-channel and
 * extra columns start, and the spectral band count, and formatHeader and formatPatch both read it
 * to pick their columns. Output goes through QSaveFile, so the target file is replaced only when
 * every write and the commit succeed.
 */
#include "ReferenceFileWriter.h"

#include <QSaveFile>
#include <QString>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// printf's "%W.Pf", independent of the C locale's decimal separator.
void appendFixed(std::string &out, double v, int width, int precision)
{
    // 400 bytes hold the fixed form of any double at the precisions used here (2 to 4). The
    // largest double has 309 integer digits. If to_chars still fails, length is 0 and only padding
    // and the tab are written. Example: v = 3.14159, width 5, precision 2 gives "3.14", one space
    // of padding, so " 3.14\t".
    char buffer[400];
    const std::to_chars_result r =
        std::to_chars(buffer, buffer + sizeof(buffer), v, std::chars_format::fixed, precision);
    const size_t length = r.ec == std::errc() ? size_t(r.ptr - buffer) : 0;
    if (int(length) < width)
        out.append(size_t(width) - length, ' ');
    out.append(buffer, length);
    out += '\t';
}

void appendInt(std::string &out, const char *format, long long v)
{
    char buffer[32];
    // The format must take exactly one long long; snprintf truncates anything beyond 31
    // characters.
    std::snprintf(buffer, sizeof(buffer), format, v);
    out += buffer;
}

void appendText(std::string &out, const char *text, size_t capacity)
{
    // strnlen stops at capacity, so a name that fills its array without a NUL is not read past its
    // end.
    out.append(text, strnlen(text, capacity));
}

// Built once per write from the flags and the record, and shared by the header and every patch
// line.
struct Layout
{
    std::uint16_t flags = 0;
    int channels = 0;        // device channels that exist in a patch
    int mchFirst = 0;        // first channel of the MCH columns
    int extraFirst = 0;      // first extra column
    int bands = 0;           // spectral values per patch (0: no spectral columns)
};

std::string formatHeader(const MeasurementData &record, const Layout &l, int commentNumber,
                         const char *text)
{
    std::string h = "Reference File\n\nKEYWORD\tCONTROL\nKEYWORD\tSAMPLE_LOC\n";
    // Extra columns are declared as keywords before use, in the same order as their data format
    // names below.
    if (l.flags & referenceExtraColumns) {
        for (int i = l.extraFirst; i < l.channels; ++i) {
            h += "KEYWORD\t";
            appendText(h, record.channelNames[i], measurementNameSize);
            h += '\n';
        }
        h += '\n';
    }
    appendInt(h, "PATCHES %lld\n\n", record.patchCount);
    // A comment number of zero or less writes no comment block.
    if (commentNumber > 0) {
        h += "\nBEGIN_COMMENT\n";
        appendInt(h, "%lld\n", commentNumber);
        h += "END_COMMENT\n";
    }
    if (text) {
        h += '\n';
        h += text;
        h += '\n';
    }
    h += "\nBEGIN_DATA_FORMAT\n";
    const std::uint16_t f = l.flags;
    if (f & referenceSampleId)
        h += "SAMPLE_ID\t";
    if (f & referenceSampleLoc)
        h += "SAMPLE_LOC\t";
    if (f & referenceControl)
        h += "CONTROL\t";
    if (f & referenceCMYK)
        h += "CMYK_C\tCMYK_M\tCMYK_Y\tCMYK_K\t";
    if (f & referenceCMY)
        h += "CMY_C\tCMY_M\tCMY_Y\t";
    if (f & referenceRGB)
        h += "RGB_R\tRGB_G\tRGB_B\t";
    if (f & referenceMultiChannel) {
        const int count = record.channelCount;
        // MCH0 is named only when RGB or CMY leave channel 3 to the multi-channel columns. MCH1 to
        // MCH4 follow for channel counts 5 to 8.
        if (count >= 4 && (f & (referenceRGB | referenceCMY)))
            h += "MCH0\t";
        for (int m = 1; m <= 4; ++m) {
            if (count >= 4 + m)
                appendInt(h, "MCH%lld\t", m);
        }
    }
    if (f & referenceDeltaE2000)
        h += "DE2000\t";
    if (f & referenceExtraColumns) {
        for (int i = l.extraFirst; i < l.channels; ++i) {
            appendText(h, record.channelNames[i], measurementNameSize);
            h += '\t';
        }
    }
    if (l.bands > 0) {
        const SpectrumData &s = record.patches[0].spectrum;
        // Names come from the first patch's grid. Example: start 380 and interval 10 give R_380,
        // R_390, and so on.
        for (int i = 0; i < l.bands; ++i)
            appendInt(h, "R_%lld\t", (long long)s.start + (long long)i * s.interval);
    }
    if (f & referenceXYZ)
        h += "XYZ_X\tXYZ_Y\tXYZ_Z\t";
    if (f & referenceXyY)
        h += "XYY_X\tXYY_Y\tXYY_CAPY\t";
    if (f & referenceUvY)
        h += "UVY_U\tUVY_V\tUVY_Y\t";
    if (f & referenceLab)
        h += "LAB_L\tLAB_A\tLAB_B\t";
    if (f & referenceLCh)
        h += "LCH_L\tLCH_C\tLCH_H\t";
    h += "\nEND_DATA_FORMAT\n\nBEGIN_DATA\n";
    return h;
}

std::string formatPatch(const MeasurementPatch &p, int position, const Layout &l)
{
    std::string line;
    const std::uint16_t f = l.flags;
    if (f & referenceSampleId)
        appendInt(line, "%04lld\t", p.sampleId);
    if (f & referenceSampleLoc) {
        // A patch without a name is located by its 1-based position in the record.
        if (p.sampleName[0]) {
            appendText(line, p.sampleName, sizeof(p.sampleName));
            line += '\t';
        } else {
            appendInt(line, "%lld\t", position);
        }
    }
    if (f & referenceControl) {
        // An empty control text is written as N.
        if (p.controlText[0])
            appendText(line, p.controlText, sizeof(p.controlText));
        else
            line += 'N';
        line += '\t';
    }
    if (f & referenceCMYK) {
        for (int c = 0; c < 4; ++c)
            appendFixed(line, p.device[c], 5, 2);
    }
    if (f & referenceCMY) {
        for (int c = 0; c < 3; ++c)
            appendFixed(line, p.device[c], 5, 2);
    }
    if (f & referenceRGB) {
        for (int c = 0; c < 3; ++c)
            appendFixed(line, p.device[c], 5, 2);
    }
    if (f & referenceMultiChannel) {
        for (int c = l.mchFirst; c < l.channels; ++c)
            appendFixed(line, p.device[c], 5, 2);
    }
    if (f & referenceDeltaE2000)
        appendFixed(line, p.deltaE2000, 5, 2);
    if (f & referenceExtraColumns) {
        for (int c = l.extraFirst; c < l.channels; ++c)
            appendFixed(line, p.device[c], 5, 2);
    }
    for (int i = 0; i < l.bands; ++i)
        appendFixed(line, p.spectrum.values[i], 7, 4);
    if (f & referenceXYZ) {
        for (int c = 0; c < 3; ++c)
            appendFixed(line, p.xyz[c], 6, 3);
    }
    if (f & referenceXyY) {
        float xyY[3];
        // x and y get four decimals and Y three, matching the XYY column names in the header.
        xyzToxyY(p.xyz, xyY);
        appendFixed(line, xyY[0], 6, 4);
        appendFixed(line, xyY[1], 6, 4);
        appendFixed(line, xyY[2], 6, 3);
    }
    if (f & referenceUvY) {
        float uv[2];
        xyzToUvPrime(p.xyz, uv);
        appendFixed(line, uv[0], 6, 4);
        appendFixed(line, uv[1], 6, 4);
        appendFixed(line, p.xyz[1], 6, 3);
    }
    if (f & referenceLab) {
        for (int c = 0; c < 3; ++c)
            appendFixed(line, p.lab[c], 6, 3);
    }
    if (f & referenceLCh) {
        for (int c = 0; c < 3; ++c)
            appendFixed(line, p.lch[c], 6, 3);
    }
    line += '\n';
    return line;
}

bool writeAll(QSaveFile &file, const std::string &text)
{
    return file.write(text.data(), qint64(text.size())) == qint64(text.size());
}

} // namespace

short writeReferenceFile(const MeasurementData *record, const char *path, std::uint16_t flags,
                         int commentNumber, const char *text)
{
    // Argument checks come before the file is opened, so a refused call leaves any existing file
    // untouched.
    if (!record || record->patchCount < 1 || !record->patches)
        return measurementNoPatches;
    if (!path || !*path)
        return measurementFileError;

    Layout l;
    l.flags = flags;
    // Only channels that exist in a patch are written, whatever channelCount says.
    l.channels = std::clamp<int>(record->channelCount, 0, measurementDeviceChannels);
    // With RGB or CMY only three device columns come first, so multi-channel output starts at
    // channel 3, otherwise at 4.
    l.mchFirst = (flags & (referenceRGB | referenceCMY)) ? 3 : 4;
    // The last extraColumnCount channels are the extra columns. Example: 6 channels and 2 extra
    // give 4; a count above the channel count gives 0.
    l.extraFirst = std::max(0, l.channels - std::max<int>(record->extraColumnCount, 0));
    const SpectrumData &first = record->patches[0].spectrum;
    // A first patch with end 0 or less writes no spectral columns.
    if ((flags & referenceSpectral) && first.end > 0) {
        // The band count of the first patch holds for every patch.
        if (first.start < 0 || first.interval <= 0 || first.end < first.start)
            return measurementTooManyBands;
        // Example: start 380, end 730, interval 10 give 36 bands, which must stay below
        // spectrumCapacity.
        const long long bands = ((long long)first.end - first.start) / first.interval + 1;
        if (bands >= spectrumCapacity)
            return measurementTooManyBands;
        l.bands = int(bands);
    }

    QSaveFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return measurementFileError;
    bool ok = writeAll(file, formatHeader(*record, l, commentNumber, text));
    for (int i = 0; ok && i < record->patchCount; ++i) {
        const MeasurementPatch &p = record->patches[i];
        // Skipped patches still advance i, so the positions of later unnamed patches keep their
        // place in the record.
        if ((flags & referenceSkipIgnored) && p.controlText[0] == 'I')
            continue;
        ok = writeAll(file, formatPatch(p, i + 1, l));
    }
    ok = ok && writeAll(file, "END_DATA\n");
    if (!ok) {
        // Discards the partial output and leaves any earlier file at the path as it was.
        file.cancelWriting();
        return measurementFileError;
    }
    // The file at the path is replaced only when commit succeeds.
    return file.commit() ? measurementOk : measurementFileError;
}
