#include "kVR_Tarvel_CurveFiles.h"

#include <QByteArrayList>
#include <QString>

#include <charconv>
#include <cmath>
#include <limits>

namespace {

const char header[] = "Corvane tarvel curve";

// "%5.2f" in the C locale.
QByteArray number(float value)
{
    return QString::asprintf("%5.2f", double(value)).toLatin1();
}

// A reader over one span of the text that follows scanf's rules for the
// patterns of the format: a number may have blanks before it; a literal
// character must follow at once.
struct Scanner
{
    const char *p;
    const char *end;

    void skipBlanks()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v'
                           || *p == '\f'))
            ++p;
    }
    bool literal(char c)
    {
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    // A floating-point number; it may be "nan" or "inf", which the caller
    // judges.
    bool real(double &value)
    {
        skipBlanks();
        const char *start = p;
        if (start < end && *start == '+')
            ++start;
        const auto result = std::from_chars(start, end, value, std::chars_format::general);
        if (result.ec == std::errc::invalid_argument)
            return false;
        if (result.ec == std::errc::result_out_of_range)
            value = std::numeric_limits<double>::infinity();
        p = result.ptr;
        return true;
    }
    bool integer(long long &value)
    {
        skipBlanks();
        const char *start = p;
        if (start < end && *start == '+')
            ++start;
        const auto result = std::from_chars(start, end, value, 10);
        if (result.ec != std::errc())
            return false;
        p = result.ptr;
        return true;
    }
};

bool finiteFloat(double value)
{
    return std::isfinite(value) && std::fabs(value) <= std::numeric_limits<float>::max();
}

// Whether the key at index at begins a record: only blanks lie between it
// and the start of its line or the ";" that ends the record before it.
bool startsRecord(const QByteArray &text, int at)
{
    int i = at - 1;
    while (i >= 0 && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r'))
        --i;
    return i < 0 || text[i] == '\n' || text[i] == ';';
}

// The index just after the first key of keys that begins a record, or -1.
int recordStart(const QByteArray &text, const QByteArrayList &keys)
{
    int found = -1;
    int foundEnd = -1;
    for (const QByteArray &key : keys) {
        for (int at = text.indexOf(key); at >= 0 && (found < 0 || at < found);
             at = text.indexOf(key, at + 1)) {
            if (startsRecord(text, at)) {
                found = at;
                foundEnd = at + key.size();
                break;
            }
        }
    }
    return foundEnd;
}

// Whether the record's points were replaced. A record runs from its key to
// its own ";" (or the end of the text).
bool readRecord(const QByteArray &text, const QByteArrayList &keys, aaAaa::aaCurveRecord &record)
{
    const int from = recordStart(text, keys);
    if (from < 0)
        return false;
    const int semicolon = text.indexOf(';', from);
    const int to = semicolon >= 0 ? semicolon : text.size();
    const char *begin = text.constData() + from;
    const char *end = text.constData() + to;

    // Bounds: yMin, xMin - yMax, xMax.
    Scanner bounds{begin, end};
    float *fields[4] = {&record.yMin, &record.xMin, &record.yMax, &record.xMax};
    const char separators[4] = {',', '-', ',', '\0'};
    for (int i = 0; i < 4; ++i) {
        double value = 0;
        if (!bounds.real(value))
            break;
        if (finiteFloat(value))
            *fields[i] = float(value);
        if (separators[i] && !bounds.literal(separators[i]))
            break;
    }

    // The point count follows the first ':'; the points the second.
    const char *colon = static_cast<const char *>(memchr(begin, ':', size_t(end - begin)));
    if (!colon)
        return false;
    Scanner countScanner{colon + 1, end};
    long long count = 0;
    if (!countScanner.integer(count) || count > std::numeric_limits<int>::max())
        return false;
    const char *second = static_cast<const char *>(memchr(colon + 1, ':', size_t(end - colon - 1)));
    QVector<QPair<float, float>> points;
    if (second) {
        Scanner pairs{second + 1, end};
        for (long long i = 0; i < count; ++i) {
            double x = 0;
            double y = 0;
            if (!pairs.real(x) || !finiteFloat(x) || !pairs.literal(',') || !pairs.real(y)
                || !finiteFloat(y))
                break;
            points.append(qMakePair(float(x), float(y)));
            pairs.literal(',');
        }
    }
    record.points = points;
    return true;
}

kVR_Tarvel_CurveFileProblem::Kind pointsProblem(const aaAaa::aaCurveRecord &record)
{
    if (record.points.size() < 2)
        return kVR_Tarvel_CurveFileProblem::TooFewPoints;
    for (int i = 1; i < record.points.size(); ++i)
        if (!(record.points[i - 1].first < record.points[i].first))
            return kVR_Tarvel_CurveFileProblem::NotIncreasing;
    return kVR_Tarvel_CurveFileProblem::None;
}

} // namespace

QByteArray kVR_Tarvel_curveFileText(const QVector<aaAaa::aaCurveRecord> &records)
{
    QByteArray text = QByteArray(header) + "\n\n";
    for (const aaAaa::aaCurveRecord &r : records) {
        text += r.name + '(' + number(r.yMin) + ',' + number(r.xMin) + '-' + number(r.yMax) + ','
                + number(r.xMax) + "):" + QByteArray::number(r.points.size()) + ':';
        for (int i = 0; i < r.points.size(); ++i) {
            text += number(r.points[i].first) + ',' + number(r.points[i].second);
            text += i + 1 < r.points.size() ? "," : ";\n";
        }
    }
    return text;
}

bool kVR_Tarvel_readCurveFileText(const QByteArray &text, QVector<aaAaa::aaCurveRecord> *records,
                                  kVR_Tarvel_CurveFileProblem *problem)
{
    kVR_Tarvel_CurveFileProblem found;
    if (!records || (records->size() != 1 && records->size() != 4) || !text.startsWith(header)) {
        found.kind = kVR_Tarvel_CurveFileProblem::NotACurveFile;
        if (problem)
            *problem = found;
        return false;
    }
    // Read into a copy: the records change only when every curve read can
    // be drawn and applied.
    QVector<aaAaa::aaCurveRecord> read = *records;
    // The names the writer writes, and the long channel names of older files.
    static const QByteArrayList keys[4] = {{"RGB("}, {"R(", "Red("}, {"G(", "Green("},
                                           {"B(", "Blue("}};
    for (int h = 0; h < read.size() && found.kind == kVR_Tarvel_CurveFileProblem::None; ++h) {
        if (readRecord(text, keys[h], read[h])) {
            found.kind = pointsProblem(read[h]);
            found.record = h;
        }
    }
    if (found.kind != kVR_Tarvel_CurveFileProblem::None) {
        if (problem)
            *problem = found;
        return false;
    }
    // In place: a list of its own keeps its storage, so the canvas and
    // anything else pointing at one of its records stays on it.
    aaAaa::aaCurveRecord *out = records->data();
    for (int h = 0; h < read.size(); ++h)
        out[h] = read[h];
    if (problem)
        *problem = kVR_Tarvel_CurveFileProblem();
    return true;
}
