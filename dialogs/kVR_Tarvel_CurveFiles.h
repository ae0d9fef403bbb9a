#ifndef KVR_TARVEL_CURVEFILES_H
#define KVR_TARVEL_CURVEFILES_H

#include "aaAaaCurves.h"

#include <QByteArray>
#include <QVector>

// The text of the editor's curve files (".curv"): a header line, an empty
// line, then one line per curve record with its bounds and control points.
// Numbers are always written and read with a decimal point, whatever the
// user's locale.

// Files larger than this are not read.
constexpr qint64 kVR_Tarvel_maxCurveFileSize = qint64(1) << 20;

// The whole file text for the records, in their order.
QByteArray kVR_Tarvel_curveFileText(const QVector<aaAaa::aaCurveRecord> &records);

// Why the text of a curve file was not taken.
struct kVR_Tarvel_CurveFileProblem
{
    enum Kind {
        None,
        NotACurveFile, // no header, or an editor of another record count
        TooFewPoints,  // a record would get fewer than two points
        NotIncreasing  // a record's x values would not increase strictly
    };
    Kind kind = None;
    int record = -1; // the index of the record at fault
};

// Reads the text of a curve file into records (an editor's 1 or 4 records;
// other record counts are left alone). The records are found by position,
// by the names the writer gives them: "RGB(", then "R(", "G(", "B(" (or
// "Red(", "Green(", "Blue("); a key counts only where a record begins (at
// the start of a line or after the ";" of the record before), and a record
// ends at its own ";". Records of the file beyond those given are not read.
// A record whose key is missing, or whose point count does not read, stays
// as it was; bounds that do not read or are not finite keep their values;
// the point count is capped by the pairs present, and the points end at the
// first pair that does not read or is not finite. Every record read must end
// with at least two points in strictly increasing x, the only curves the
// editor can draw and apply. False, nothing changed and the reason in problem
// (when given), when the text does not start with the header or a record
// fails that rule.
// The records are changed in place: a list not shared with another keeps
// its storage, so pointers to its records stay valid.
bool kVR_Tarvel_readCurveFileText(const QByteArray &text, QVector<aaAaa::aaCurveRecord> *records,
                                  kVR_Tarvel_CurveFileProblem *problem = nullptr);

#endif
