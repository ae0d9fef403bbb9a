#ifndef TARVEL_TESTS_DIALOGS_EDITORFIXTURES_H
#define TARVEL_TESTS_DIALOGS_EDITORFIXTURES_H

// Camera profiles with a tone curve for the tone-curve editor's tests.

#include "engine/dcpTestBuilder.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QVector>

#include <cstring>
#include <utility>

namespace editor_test {

using Pairs = QVector<std::pair<float, float>>;

// A little-endian camera profile: a colour matrix, the tone curve, then the
// ProfileName last, so that renaming resizes the bytes.
inline QByteArray dcpWithToneCurve(const Pairs &pairs, const QByteArray &name = "Original name",
                                   bool bigEndian = false)
{
    QVector<float> values;
    for (const auto &p : pairs)
        values << p.first << p.second;
    return DcpTestBuilder(bigEndian)
        .matrix(DcpTag::ColorMatrix1, DcpSample::matrix1)
        .inlineShort(DcpTag::CalibrationIlluminant1, 21)
        .floats(DcpTag::ProfileToneCurve, values)
        .ascii(DcpTag::ProfileName, name)
        .build();
}

// Offset of the tone-curve values in bytes made by dcpWithToneCurve.
inline int toneCurveOffset()
{
    DcpTestBuilder b;
    b.matrix(DcpTag::ColorMatrix1, DcpSample::matrix1)
        .inlineShort(DcpTag::CalibrationIlluminant1, 21)
        .floats(DcpTag::ProfileToneCurve, {0, 0})
        .ascii(DcpTag::ProfileName, "x");
    return int(b.valueOffset(2));
}

inline std::pair<float, float> pairAt(const QByteArray &bytes, int offset, int j)
{
    float x = 0, y = 0;
    std::memcpy(&x, bytes.constData() + offset + 8 * j, 4);
    std::memcpy(&y, bytes.constData() + offset + 8 * j + 4, 4);
    return {x, y};
}

inline bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

inline QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace editor_test

#endif
