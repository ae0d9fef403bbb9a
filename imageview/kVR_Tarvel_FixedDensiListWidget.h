#ifndef KVR_TARVEL_FIXEDDENSILISTWIDGET_H
#define KVR_TARVEL_FIXEDDENSILISTWIDGET_H

#include "engine/kVR_ColorimetryIF.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QVector>
#include <QWidget>

class QTimer;
class kVR_Tarvel_DensitometerWidget;

namespace Ui {
class kVR_Tarvel_FixedDensiListWidget;
}

// The "Infos" tool window of one image view: one densitometer widget per
// fixed measuring point, in point order, each in an untitled group box inside
// a scroll area. Row i belongs to the view's fixed point i. A custom L*a*b*
// typed into a row is reported with the row's index; after every reading the
// spectra of all rows are written to the spectral CSV.
class kVR_Tarvel_FixedDensiListWidget : public QWidget
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_FixedDensiListWidget(QWidget *parent = nullptr,
                                             Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_FixedDensiListWidget() override;

    // The spectral CSV: "Ombrix_Colors.csv" in the application-local data
    // folder; empty when the system names no such folder.
    static QString exportFilePath();

signals:
    void itemCustomLabEdited(int index, double lab_L, double lab_a, double lab_b);

public slots:
    void catchItemAdded(int imageColorSpace, int imageChannels);
    void catchItemRemoved(int index);
    void catchCustomLabEdited(double lab_L, double lab_a, double lab_b);
    void catchItemCustomDeltaE(int index, double deltaE);
    void catchItemOutputDeltaE(int index, double deltaE);
    void catchItemWorkDeltaE(int index, double deltaE);
    void catchItemPixel(int index, const QPoint &imagePos, int orgSpace,
                        const QVector<double> &orgPixel,
                        const kVR_ColorimetryIF::LabColor &orgLab, int workSpace,
                        const kVR_ColorimetryIF::rgbColor &wrkRGB,
                        const kVR_ColorimetryIF::LabColor &wrkLab, int outSpace,
                        const QVector<double> &outPixel,
                        const kVR_ColorimetryIF::LabColor &outLab);
    void catchSelectItem(int index);
    // Writes the spectral CSV; a file that cannot be written is skipped
    // silently.
    void exportItems();

private slots:
    void catchScrollDownToEnd();

private:
    bool isRow(int index) const;

    Ui::kVR_Tarvel_FixedDensiListWidget *form;
    QList<kVR_Tarvel_DensitometerWidget *> densiWidgets;
    QTimer *scrollTimer;
};

#endif
