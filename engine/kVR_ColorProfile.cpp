/*
 * Default behaviour shared by the ICC profile back ends. The camera and tag queries answer false,
 * zero or empty, and the composite queries are built on textTag, xyzTag and curveTag, so they give
 * results only when a back end overrides those. Saving uses the back end's data(); nothing here
 * keeps state of its own.
 */
#include "kVR_ColorProfile.h"

#include "kVR_ColorProfileFile.h"
#include "kVR_ColorSignatures.h"

#include <QFile>
#include <QList>

#include <cmath>

bool kVR_ColorProfile::isDcp() const
{
    return false;
}

bool kVR_ColorProfile::isDualIlluminant() const
{
    return false;
}

int kVR_ColorProfile::calibrationIlluminant1() const
{
    return 0;
}

int kVR_ColorProfile::calibrationIlluminant2() const
{
    return 0;
}

QByteArray kVR_ColorProfile::privateData() const
{
    static const struct
    {
        std::uint32_t tag;
        const char *key;
    } textTags[] = {
        {kVR_Color_tagExif, "Exif"},
        {kVR_Color_tagWofl, "wofl"},
        {kVR_Color_tagTarg, "targ"},
    };
    // Example: when only the 'Exif' text tag reads, as "abc", the result is Corvane, NUL, Exif,
    // NUL, abc. If the list still holds only its first entry, no tag was read.
    QList<QByteArray> entries{QByteArrayLiteral("Corvane")};
    for (const auto &t : textTags) {
        QString text;
        if (!textTag(t.tag, text))
            continue;
        entries << QByteArray(t.key) << text.toUtf8();
    }
    if (entries.size() == 1)
        return QByteArray();
    return entries.join('\0');
}

double kVR_ColorProfile::temperature() const
{
    return 0.0;
}

void kVR_ColorProfile::setTemperature(double)
{
}

QString kVR_ColorProfile::cameraModel() const
{
    return QString();
}

bool kVR_ColorProfile::saveAs(const QString &targetPath)
{
    // The bytes the profile was made from, not its file again: the file may
    // have been rewritten since. They are held before the target is touched,
    // and the target is replaced by renaming, so a target equal to the
    // profile's own file keeps its bytes until the new ones are complete.
    const QByteArray bytes = data();
    if (bytes.isEmpty())
        return false;
    return kVR_Color_writeFileReplacing(targetPath, bytes);
}

bool kVR_ColorProfile::colorants(double *red, double *green, double *blue) const
{
    // A null output is skipped. The first tag that fails ends the call with false, and the outputs
    // before it have already been written.
    if (red && !xyzTag(kVR_Color_tagRedColorant, red, nullptr))
        return false;
    if (green && !xyzTag(kVR_Color_tagGreenColorant, green, nullptr))
        return false;
    if (blue && !xyzTag(kVR_Color_tagBlueColorant, blue, nullptr))
        return false;
    return true;
}

bool kVR_ColorProfile::colorantRows(double *matrix) const
{
    if (!matrix)
        return false;
    // The red, green and blue XYZ values become rows 0, 1 and 2.
    return colorants(matrix, matrix + 3, matrix + 6);
}

bool kVR_ColorProfile::rgbToXyzMatrix(double *matrix) const
{
    if (!matrix)
        return false;
    double rows[9];
    if (!colorantRows(rows))
        return false;
    // Transposing puts each colorant in a column, so matrix[1] = rows[3], the green X. Applied to
    // RGB, the matrix then gives R times red plus G times green plus B times blue.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            matrix[3 * r + c] = rows[3 * c + r];
    return true;
}

bool kVR_ColorProfile::toneCurves(QVector<int> *tables, double *gammas, bool *pureGamma,
                                  bool *lStarCurve) const
{
    if (!tables || !gammas || !pureGamma || !lStarCurve)
        return false;
    for (int c = 0; c < 3; ++c) {
        tables[c].clear();
        gammas[c] = 0.0;
        pureGamma[c] = false;
        lStarCurve[c] = false;
    }
    static const std::uint32_t curves[3] = {kVR_Color_tagRedTrc, kVR_Color_tagGreenTrc,
                                            kVR_Color_tagBlueTrc};
    for (int c = 0; c < 3; ++c) {
        QVector<int> table;
        double gamma = 0.0;
        // A failure here leaves the earlier channels filled and this one and the later ones
        // cleared.
        if (!curveTag(curves[c], table, gamma))
            return false;
        if (gamma > 0.0) {
            gammas[c] = gamma;
            pureGamma[c] = true;
        } else {
            gammas[c] = kVR_Color_estimateGamma(table);
        }
        lStarCurve[c] = kVR_Color_isLStarTable(table);
        tables[c] = table;
    }
    return true;
}

// These tag operations report failure by default; a back end overrides the ones it can read or
// write.
bool kVR_ColorProfile::matrixTag(std::uint32_t, double *) const
{
    return false;
}

bool kVR_ColorProfile::textTag(std::uint32_t, QString &) const
{
    return false;
}

bool kVR_ColorProfile::xyzTag(std::uint32_t, double *, int *) const
{
    return false;
}

bool kVR_ColorProfile::setXyzTag(std::uint32_t, const double *, int *)
{
    return false;
}

bool kVR_ColorProfile::curveTag(std::uint32_t, QVector<int> &, double &) const
{
    return false;
}

bool kVR_ColorProfile::reservedOpA()
{
    return false;
}

bool kVR_ColorProfile::rawTag(std::uint32_t, std::uint32_t &, char *, int *) const
{
    return false;
}

bool kVR_ColorProfile::setRawTag(std::uint32_t, std::uint32_t &, const char *, int *)
{
    return false;
}

bool kVR_ColorProfile::reservedOpB()
{
    return false;
}

bool kVR_ColorProfile::swap(kVR_ColorProfile &)
{
    return false;
}

double kVR_Color_estimateGamma(const QVector<int> &table)
{
    const int n = table.size();
    double sumXY = 0.0;
    double sumXX = 0.0;
    // Only interior entries strictly between 0 and 65535 enter the fit, which passes through the
    // origin: g = sum(lx ly) / sum(lx lx). Example: a 3-entry table whose middle entry is 16384
    // gives about ln(0.25) / ln(0.5) = 2; tables of fewer than 3 entries give 1.0.
    for (int i = 1; i + 1 < n; ++i) {
        if (table[i] <= 0 || table[i] >= 65535)
            continue;
        const double lx = std::log(double(i) / double(n - 1));
        const double ly = std::log(double(table[i]) / 65535.0);
        sumXY += lx * ly;
        sumXX += lx * lx;
    }
    return sumXX > 0.0 ? sumXY / sumXX : 1.0;
}

bool kVR_Color_isLStarTable(const QVector<int> &table)
{
    const int n = table.size();
    if (n < 2)
        return false;
    for (int i = 0; i < n; ++i) {
        const double lStar = 100.0 * i / (n - 1);
        const double f = (lStar + 16.0) / 116.0;
        // This is the inverse of the CIE L* function: the linear segment up to L* = 8, else f
        // cubed. Example: n = 2 needs entries 0 and 65535, so a plain two-point table counts as
        // L*.
        const double y = lStar <= 8.0 ? lStar / 903.2962962962963 : f * f * f;
        if (table[i] != int(std::floor(65535.0 * y + 0.5)))
            return false;
    }
    return true;
}
