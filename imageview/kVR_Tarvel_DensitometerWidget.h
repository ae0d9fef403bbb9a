#ifndef KVR_TARVEL_DENSITOMETERWIDGET_H
#define KVR_TARVEL_DENSITOMETERWIDGET_H

#include "engine/kVR_ColorimetryIF.h"

#include <QCoreApplication>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>

#include <cstdint>
#include <vector>

class QLabel;
class QLineEdit;

namespace Ui {
class kVR_Tarvel_DensitometerWidget;
}

// What a densitometer widget shows, as plain data: the text and the shown or
// hidden state of every field of its grid, the spectrum it draws and the
// entries of the custom L*a*b*. It takes the same calls as the widget and
// decides everything the widget shows; the widget only copies it onto its
// labels. A list of many readings keeps these and makes widgets only for the
// readings someone looks at.
class kVR_Tarvel_DensitometerReadout
{
    Q_DECLARE_TR_FUNCTIONS(kVR_Tarvel_DensitometerWidget)

public:
    // One field of the grid. A field whose text was never set keeps the
    // form's text.
    struct Field
    {
        QString text;
        bool textSet = false;
        bool hidden = false;

        void setText(const QString &t)
        {
            text = t;
            textSet = true;
        }
        void clear() { setText(QString()); }
        void setVisible(bool visible) { hidden = !visible; }
        void show() { hidden = false; }
        void hide() { hidden = true; }
    };

    static constexpr int channelRows = 8;

    // As a new widget shows it: three RGB rows of the original column only.
    kVR_Tarvel_DensitometerReadout();

    const QVector<double> &lastSpectrum() const { return lastSpectrumValues; }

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
    void setVisibleOriginalChannels(int channels);
    void setVisibleOutputChannels(int channels);
    void setVisibleCustomColumn(bool isVisible);
    // The entries as the user typed them.
    void takeTypedCustomLab(const QString &lab_L, const QString &lab_a, const QString &lab_b);

    // The fields, named after the widget's form.
    Field stxPosX, stxPosY;
    Field lblOriginal, orgNames[channelRows], orgValues[channelRows];
    Field lblSpectrum, wgtSpectrum;
    Field sepOrgLab, lblOrgL, lblOrgA, lblOrgB, stxOrgL, stxOrgA, stxOrgB;
    Field sepOrgWrk, lblWork, wrkNames[3], wrkValues[3];
    Field sepWrkLab, lblWrkL, lblWrkA, lblWrkB, stxWrkL, stxWrkA, stxWrkB, lblWrkDE, stxWrkDE;
    Field sepWrkOut, lblOutput, outNames[channelRows], outValues[channelRows];
    Field sepOutLab, lblOutL, lblOutA, lblOutB, stxOutL, stxOutA, stxOutB, lblOutDE, stxOutDE;
    Field sepOutCmp, lblCustom, cmpNames[3], cmpEntries[3], lblCmpDE, stxCmpDE;

    // The samples the spectrum draws; spectrumSerial counts their changes,
    // customSerial the custom L*a*b* set by a call (not by typing).
    QVector<double> spectrumPixel;
    int spectrumSerial = 0;
    int customSerial = 0;

private:
    // The row names of a colour space's components; empty for other spaces.
    static QStringList componentNames(std::uint32_t space);

    void showOriginalColumn(bool on);
    void showOriginalLab(bool on);
    void showWorkColumn(bool channels, bool lab);
    void hideWorkLab();
    void showOutputColumn(bool channels, bool lab);
    void showOriginalValues(std::uint32_t space, const QVector<double> &pixel);

    std::uint32_t orgSpace;
    std::uint32_t outSpace;
    int visibleOriginalChannels;
    int visibleOutputChannels;
    bool allowOriginalLab;
    bool allowWorkLab;
    bool allowOutputChs;
    QVector<double> lastSpectrumValues;
};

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

    // Shows a reading kept without a widget, as if every call it took had
    // come to this widget.
    void showReadout(const kVR_Tarvel_DensitometerReadout &readout);

    // Lays out the texts of the labels it shows ahead of their first paint.
    void prepareLabels();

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
    using Field = kVR_Tarvel_DensitometerReadout::Field;

    // A field of the readout and the form's widget that shows it; label is
    // set when the widget shows the field's text.
    struct Binding
    {
        const Field *field;
        QWidget *widget;
        QLabel *label;
    };

    // Copies the readout onto the form.
    void apply();

    Ui::kVR_Tarvel_DensitometerWidget *form;
    kVR_Tarvel_DensitometerReadout readout;
    std::vector<Binding> bindings;
    QLineEdit *cmpEntries[3];
    int shownSpectrumSerial = 0;
    int shownCustomSerial = 0;
};

#endif
