#ifndef KVR_COLORPROFILEDCP_H
#define KVR_COLORPROFILEDCP_H

#include "kVR_ColorProfileDCPIF.h"
#include "kVR_ColorProfileFile.h"

#include <QByteArray>
#include <QString>
#include <QVector>

#include <map>

class kVR_ColorDcpContainer;

// A DNG camera profile (".dcp"), read from a file or from bytes in either
// byte order. Unreadable files, bad marks and entries of the wrong type, count
// or size leave the members at their defaults; nothing is reported. Colour
// matrices with a zero denominator, other non-finite entries or a zero
// determinant are ignored like a missing matrix; a stored but singular colour
// matrix 1 keeps the colour space 'RGB '.
//
// A profile made from bytes is valid when the bytes are not empty; one opened
// from a path is valid while the file exists, whether or not it could be read.
class kVR_ColorProfileDCP : public kVR_ColorProfileDCPIF
{
public:
    struct TonePoint
    {
        double x;
        double y;
    };

    // Files larger than this are not read.
    static constexpr qint64 maxFileSize = kVR_Color_maxProfileFileSize;

    // An empty, invalid profile.
    kVR_ColorProfileDCP();
    // Copies the bytes and reads them.
    explicit kVR_ColorProfileDCP(const QByteArray &bytes);
    // Keeps the path, names the profile after the file and reads the file;
    // the bytes are not kept.
    explicit kVR_ColorProfileDCP(const QString &path);
    // Takes the other's temperature and private data; when the other is a
    // valid camera profile, everything else is read again from its file (or,
    // without a file, from its bytes), so a copy reflects the file on disk.
    explicit kVR_ColorProfileDCP(const kVR_ColorProfileIF *other);
    ~kVR_ColorProfileDCP() override;

    kVR_ColorProfileDCP(const kVR_ColorProfileDCP &) = delete;
    kVR_ColorProfileDCP &operator=(const kVR_ColorProfileDCP &) = delete;

    // kVR_ColorProfileIF
    bool isDcp() const override;
    bool isDualIlluminant() const override;
    int calibrationIlluminant1() const override;
    int calibrationIlluminant2() const override;
    QByteArray privateData() const override;
    double temperature() const override;
    void setTemperature(double kelvin) override;
    QString cameraModel() const override;
    bool isValid() const override;
    std::uint32_t colorSpace() const override;
    std::uint32_t pcs() const override;
    std::uint32_t deviceClass() const override;
    QString description() const override;
    QByteArray data() const override;
    QString filePath() const override;
    bool saveAs(const QString &targetPath) override;
    bool colorants(double *red, double *green, double *blue) const override;
    bool colorantRows(double *matrix) const override;
    bool rgbToXyzMatrix(double *matrix) const override;
    bool toneCurves(QVector<int> *tables, double *gammas, bool *pureGamma,
                    bool *lStarCurve) const override;
    bool matrixTag(std::uint32_t tag, double *matrix) const override;
    bool textTag(std::uint32_t tag, QString &text) const override;
    bool xyzTag(std::uint32_t tag, double *xyz, int *error) const override;
    bool setXyzTag(std::uint32_t tag, const double *xyz, int *error) override;
    bool curveTag(std::uint32_t tag, QVector<int> &table, double &gamma) const override;
    bool reservedOpA() override;
    bool rawTag(std::uint32_t tag, std::uint32_t &size, char *buffer, int *error) const override;
    bool setRawTag(std::uint32_t tag, std::uint32_t &size, const char *bytes, int *error) override;
    bool reservedOpB() override;

    // kVR_ColorProfileDCPIF
    bool cameraToXyz(const kVR_ColorImageIF *source, kVR_ColorImageIF *destination,
                     const double *whiteBalance) const override;
    void swap(kVR_ColorProfileDCP &other) override;

    // What was read (for the conversion and for inspection).
    const double *colorMatrix1() const { return m_colorMatrix1; }
    const double *colorMatrix2() const { return m_colorMatrix2; }
    // ProfileToneCurve points in ascending x; equal x keep the last y read.
    const QVector<TonePoint> &toneCurve() const { return m_tonePoints; }
    int hueSatMapEncoding() const { return m_hueSatMapEncoding; }
    // Hue, saturation and value divisions; empty until read.
    const QVector<int> &hueSatMapDimensions() const { return m_hueSatMapDims; }
    // Three values per entry: hue shift (degrees), saturation scale, value scale.
    const QVector<double> &hueSatMapData1() const { return m_hueSatMapData1; }
    const QVector<double> &hueSatMapData2() const { return m_hueSatMapData2; }

private:
    void read(const QByteArray &bytes);
    void insertTonePoints(const kVR_ColorDcpContainer &container, std::uint64_t offset,
                          std::uint32_t count);

    QByteArray m_data;
    QString m_filePath;
    QString m_name;
    std::map<double, double> m_toneCurve;
    QVector<TonePoint> m_tonePoints;
    int m_hueSatMapEncoding = 0;
    QVector<int> m_hueSatMapDims;
    QVector<double> m_hueSatMapData1;
    QVector<double> m_hueSatMapData2;
    double m_colorMatrix1[9] = {};
    // Colour matrix 1 was present with finite, non-zero values (even when it
    // cannot be inverted and so stays zero above).
    bool m_colorMatrix1Stored = false;
    double m_colorMatrix2[9] = {};
    int m_calibrationIlluminant1 = 0;
    int m_calibrationIlluminant2 = 0;
    double m_temperature = 0.0;
    QByteArray m_privateData;
    QString m_cameraModel;
};

// Factories: the new profile when it is valid, else null (also for a null
// profile to copy). The caller owns the result.
kVR_ColorProfileDCP *kVR_Color_newDcpFromData(const QByteArray &bytes);
kVR_ColorProfileDCP *kVR_Color_newDcpFromFile(const QString &path);
kVR_ColorProfileDCP *kVR_Color_newDcpCopy(const kVR_ColorProfileIF *profile);

#endif
