#ifndef KVR_COLORPROFILEIF_H
#define KVR_COLORPROFILEIF_H

#include <QByteArray>
#include <QString>
#include <QVector>

#include <cstdint>

// The one type through which the application handles a colour profile: an
// ICC profile or a DNG camera profile. Profiles are made by the engine's
// factories (which never hand out an invalid one), owned by whoever made them
// and deleted through the virtual destructor. A profile is used by one thread
// at a time; workers get their own copies.
//
// Signatures are ICC four-character codes (see kVR_ColorSignatures.h);
// header values are reported as stored, 0x20202020 when there is nothing to
// report. Matrices are nine doubles, row by row. Error-code outputs, where a
// back-end fills them, are 0 for success and -1 for failure; they may be null.
class kVR_ColorProfileIF
{
public:
    virtual ~kVR_ColorProfileIF() = default;

    virtual bool isDcp() const = 0;
    virtual bool isDualIlluminant() const = 0;
    virtual int calibrationIlluminant1() const = 0;
    virtual int calibrationIlluminant2() const = 0;
    virtual QByteArray privateData() const = 0;
    virtual double temperature() const = 0;
    virtual void setTemperature(double kelvin) = 0;
    virtual QString cameraModel() const = 0;

    virtual bool isValid() const = 0;
    virtual std::uint32_t colorSpace() const = 0;
    virtual std::uint32_t pcs() const = 0;
    virtual std::uint32_t deviceClass() const = 0;
    virtual QString description() const = 0;
    virtual QByteArray data() const = 0;
    virtual QString filePath() const = 0;
    virtual bool saveAs(const QString &targetPath) = 0;

    // Colorants 'rXYZ', 'gXYZ', 'bXYZ' into the non-null outputs (three
    // doubles each); false as soon as a requested tag cannot be read.
    virtual bool colorants(double *red, double *green, double *blue) const = 0;
    // The colorants as rows 0, 1, 2 of a 3x3 matrix.
    virtual bool colorantRows(double *matrix) const = 0;
    // The RGB to XYZ matrix: the colorants as columns 0, 1, 2.
    virtual bool rgbToXyzMatrix(double *matrix) const = 0;
    // Tone curves 'rTRC', 'gTRC', 'bTRC': tables, gammas, pure-gamma flags and
    // L*-curve flags, three of each.
    virtual bool toneCurves(QVector<int> *tables, double *gammas, bool *pureGamma,
                            bool *lStarCurve) const = 0;

    virtual bool matrixTag(std::uint32_t tag, double *matrix) const = 0;
    virtual bool textTag(std::uint32_t tag, QString &text) const = 0;
    virtual bool xyzTag(std::uint32_t tag, double *xyz, int *error) const = 0;
    virtual bool setXyzTag(std::uint32_t tag, const double *xyz, int *error) = 0;
    virtual bool curveTag(std::uint32_t tag, QVector<int> &table, double &gamma) const = 0;
    virtual bool reservedOpA() = 0;
    // With a null buffer, size receives the tag's size in bytes; otherwise up
    // to size bytes are copied and size receives the count copied.
    virtual bool rawTag(std::uint32_t tag, std::uint32_t &size, char *buffer,
                        int *error) const = 0;
    virtual bool setRawTag(std::uint32_t tag, std::uint32_t &size, const char *bytes,
                           int *error) = 0;
    virtual bool reservedOpB() = 0;
};

#endif
