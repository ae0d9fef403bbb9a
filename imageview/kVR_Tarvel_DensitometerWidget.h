#ifndef KVR_TARVEL_DENSITOMETERWIDGET_H
#define KVR_TARVEL_DENSITOMETERWIDGET_H

#include "engine/kVR_ColorimetryIF.h"

#include <QPoint>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <cstdint>

class QLabel;
class QLineEdit;

namespace Ui {
class kVR_Tarvel_DensitometerWidget;
}

// Shows one densitometer reading as a compact grid: the pixel position, the
// spectrum of a spectral pixel, the original channels with their L*a*b*, the
// working-space values with L*a*b* and colour difference, the output channels
// with L*a*b* and colour difference, and a custom L*a*b* the user can type,
// with its colour difference. It computes nothing but display scaling.
//
// The collection window leaves the three allow flags off and the custom
// column hidden; the fixed-point list switches all of them on.
class kVR_Tarvel_DensitometerWidget : public QWidget
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_DensitometerWidget(QWidget *parent = nullptr,
                                           Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_DensitometerWidget() override;

    // The last original pixel of a 'NAME' reading that had a value above 0;
    // empty until then. Read by the fixed-point list for its spectral export.
    const QVector<double> &lastSpectrum() const;

signals:
    // The typed custom L*a*b*, or (-1, 0, 0) when an entry is empty, not a
    // number or not finite.
    void customLabEdited(double lab_L, double lab_a, double lab_b);

public slots:
    void setAllowOriginalLab(bool allow);
    void setAllowWorkLab(bool allow);
    void setAllowOutputChs(bool allow);
    void setOriginalColorSpace(int colorSpace);
    void setOutputColorSpace(int colorSpace);
    void setWorkDeltaE(double deltaE);
    void setOutputDeltaE(double deltaE);
    void setCustomDeltaE(double deltaE);
    void setCustomLab(double lab_L, double lab_a, double lab_b);
    void setImagePixel(const QPoint &imagePos, int orgSpace, const QVector<double> &orgPixel,
                       const kVR_ColorimetryIF::LabColor &orgLab, int workSpace,
                       const kVR_ColorimetryIF::rgbColor &wrkRGB,
                       const kVR_ColorimetryIF::LabColor &wrkLab, int outSpace,
                       const QVector<double> &outPixel,
                       const kVR_ColorimetryIF::LabColor &outLab);
    // 0 shows three rows; more than 8 shows eight; a negative count none.
    void setVisibleOriginalChannels(int channels);
    void setVisibleOutputChannels(int channels);
    void setVisibleCustomColumn(bool isVisible);

private slots:
    void catchCustomLabEdited();

private:
    static constexpr int channelRows = 8;

    // The row names of a colour space's components; empty for other spaces.
    static QStringList componentNames(std::uint32_t space);

    void showOriginalColumn(bool on);
    void showOriginalLab(bool on);
    void showWorkColumn(bool channels, bool lab);
    void hideWorkLab();
    void showOutputColumn(bool channels, bool lab);
    void showOriginalValues(std::uint32_t space, const QVector<double> &pixel);
    void showOutputValues(std::uint32_t space, const QVector<double> &pixel);

    Ui::kVR_Tarvel_DensitometerWidget *form;
    QLabel *orgNames[channelRows];
    QLabel *orgValues[channelRows];
    QLabel *wrkNames[3];
    QLabel *wrkValues[3];
    QLabel *outNames[channelRows];
    QLabel *outValues[channelRows];
    QLabel *cmpNames[3];
    QLineEdit *cmpEntries[3];

    std::uint32_t orgSpace;
    std::uint32_t outSpace;
    int visibleOriginalChannels;
    int visibleOutputChannels;
    bool allowOriginalLab;
    bool allowWorkLab;
    bool allowOutputChs;
    QVector<double> lastSpectrumValues;
};

#endif
