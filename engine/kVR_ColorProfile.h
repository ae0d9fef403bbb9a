#ifndef KVR_COLORPROFILE_H
#define KVR_COLORPROFILE_H

#include "kVR_ColorProfileIF.h"

// Common base of the ICC profile back-ends. It answers what an ICC profile has
// nothing to say about (camera-profile operations, tag kinds a back-end does
// not read) with false, zero or empty, and builds the composite operations
// (private data, colorants and matrices, tone curves, saving) on the tag
// operations that a back-end overrides. Header, description, data, path and
// validity are the back-end's.
class kVR_ColorProfile : public kVR_ColorProfileIF
{
public:
    kVR_ColorProfile() = default;
    kVR_ColorProfile(const kVR_ColorProfile &) = delete;
    kVR_ColorProfile &operator=(const kVR_ColorProfile &) = delete;

    bool isDcp() const override;
    bool isDualIlluminant() const override;
    int calibrationIlluminant1() const override;
    int calibrationIlluminant2() const override;
    // "Corvane", then key and text of each of the text tags 'Exif', 'wofl',
    // 'targ' that textTag reads, joined by single NUL bytes; empty when no
    // text tag was read.
    QByteArray privateData() const override;
    double temperature() const override;
    void setTemperature(double kelvin) override;
    QString cameraModel() const override;

    // Writes data(), the bytes the profile was made from (whatever its file
    // holds by now); false when there is nothing to write. The target is
    // replaced through a temporary file, so saving onto the profile's own
    // file leaves it intact.
    bool saveAs(const QString &targetPath) override;

    bool colorants(double *red, double *green, double *blue) const override;
    bool colorantRows(double *matrix) const override;
    bool rgbToXyzMatrix(double *matrix) const override;
    // Reads 'rTRC', 'gTRC', 'bTRC' through curveTag. Per channel: the table;
    // the curve's own gamma (pure-gamma flag set) when curveTag reports one
    // above 0, else a gamma fitted to the table; and whether the table is the
    // CIE L* curve to the 16-bit step. The outputs are cleared first; false
    // for a null output or as soon as a curve cannot be read.
    bool toneCurves(QVector<int> *tables, double *gammas, bool *pureGamma,
                    bool *lStarCurve) const override;

    bool matrixTag(std::uint32_t tag, double *matrix) const override;
    bool textTag(std::uint32_t tag, QString &text) const override;
    bool xyzTag(std::uint32_t tag, double *xyz, int *error) const override;
    bool setXyzTag(std::uint32_t tag, const double *xyz, int *error) override;
    bool curveTag(std::uint32_t tag, QVector<int> &table, double &gamma) const override;
    bool reservedOpA() override;
    bool rawTag(std::uint32_t tag, std::uint32_t &size, char *buffer, int *error) const override;
    bool setRawTag(std::uint32_t tag, std::uint32_t &size, const char *bytes,
                   int *error) override;
    bool reservedOpB() override;

    // Exchanges the contents with another profile of the same back-end; false
    // (nothing exchanged) for any other.
    virtual bool swap(kVR_ColorProfile &other);
};

// The exponent g of y = x^g fitted to a 16-bit tone-curve table by least
// squares in log-log space over the entries strictly between 0 and 65535;
// 1.0 when there are no such entries.
double kVR_Color_estimateGamma(const QVector<int> &table);

// True when entry i of an n-entry table (n >= 2) equals floor(65535 Y + 0.5),
// Y being the relative luminance of L* = 100 i / (n - 1).
bool kVR_Color_isLStarTable(const QVector<int> &table);

#endif
