#ifndef KVR_TARVEL_SPECTRUMWIDGET_H
#define KVR_TARVEL_SPECTRUMWIDGET_H

#include <QColor>
#include <QVector>
#include <QWidget>

// Draws one spectrum (the samples of a spectral pixel or of an illuminant) as
// a row of equal-width bars coloured by wavelength, with a black outline,
// 10 nm tick marks, a grey frame and a dotted line at the value 1.0.
// The samples are evenly spaced from minLambda to maxLambda; 1.0 is 100 %.
class kVR_Tarvel_SpectrumWidget : public QWidget
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_SpectrumWidget(QWidget *parent = nullptr,
                                       Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_SpectrumWidget() override;

public slots:
    // Nothing when the samples equal the stored ones (a NaN never does);
    // otherwise keeps them and repaints.
    void setImagePixel(const QVector<double> &rawPixel);
    // Wavelengths of the first and the last sample, in nm.
    void setLambdaRange(double minLambda, double maxLambda);
    // The value drawn at the top of the plot. A value that is not a positive
    // finite number leaves the plot without bars and without the 1.0 line.
    void setMaxValue(double maxValue);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void updateBarColors();

    double minLambda;
    double maxLambda;
    double maxValue;
    QVector<double> rawPixel;
    QVector<QColor> barColors;
};

#endif
