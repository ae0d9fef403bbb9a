#include "kVR_Tarvel_FixedDensiListWidget.h"

#include "ui_kVR_Tarvel_FixedDensiListWidget.h"

#include "kVR_Tarvel_DensitometerWidget.h"

#include "app/core/kVR_Tarvel_Application.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLayoutItem>
#include <QSaveFile>
#include <QScrollBar>
#include <QSpacerItem>
#include <QTimer>

#include <cmath>

namespace {

// The CSV describes 39 values from 360 to 740 nm in 10 nm steps; the
// spectra are taken as 31 bands from 400 to 700 nm, the ends repeated.
constexpr int csvFirstNm = 360;
constexpr int csvLastNm = 740;
constexpr int csvStepNm = 10;
constexpr int csvCells = 39;

QByteArray emptyCells(int count)
{
    return QByteArray(count, ';');
}

// Sample index of a wavelength of the CSV.
int bandOf(int nm)
{
    if (nm <= 400)
        return 0;
    if (nm >= 700)
        return 30;
    return (nm - 400) / 10;
}

} // namespace

kVR_Tarvel_FixedDensiListWidget::kVR_Tarvel_FixedDensiListWidget(QWidget *parent,
                                                                 Qt::WindowFlags flags)
    : QWidget(parent, flags),
      form(new Ui::kVR_Tarvel_FixedDensiListWidget),
      scrollTimer(new QTimer(this))
{
    form->setupUi(this);
    scrollTimer->setSingleShot(true);
    scrollTimer->setInterval(100);
    connect(scrollTimer, &QTimer::timeout, this,
            &kVR_Tarvel_FixedDensiListWidget::catchScrollDownToEnd);
}

kVR_Tarvel_FixedDensiListWidget::~kVR_Tarvel_FixedDensiListWidget()
{
    delete form;
}

QString kVR_Tarvel_FixedDensiListWidget::exportFilePath()
{
    const QString folder = kVR_Tarvel_Application::appLocalDataPath();
    if (folder.isEmpty())
        return QString();
    return folder + QStringLiteral("/Ombrix_Colors.csv");
}

bool kVR_Tarvel_FixedDensiListWidget::isRow(int index) const
{
    return index >= 0 && index < densiWidgets.size();
}

void kVR_Tarvel_FixedDensiListWidget::catchItemAdded(int imageColorSpace, int imageChannels)
{
    auto *widget = new kVR_Tarvel_DensitometerWidget(this);
    widget->setAllowOriginalLab(true);
    widget->setAllowWorkLab(true);
    widget->setAllowOutputChs(true);
    widget->setVisibleOriginalChannels(imageChannels);
    widget->setOriginalColorSpace(imageColorSpace);
    widget->setVisibleCustomColumn(true);
    connect(widget, &kVR_Tarvel_DensitometerWidget::customLabEdited, this,
            &kVR_Tarvel_FixedDensiListWidget::catchCustomLabEdited);
    densiWidgets.append(widget);

    auto *box = new QGroupBox(form->scrollAreaWidgetContents);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(6, 6, 6, 6);
    row->addWidget(widget);
    row->addItem(new QSpacerItem(0, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    // Before the trailing spacer.
    form->vly->insertWidget(densiWidgets.size() - 1, box);

    scrollTimer->start();
}

void kVR_Tarvel_FixedDensiListWidget::catchItemRemoved(int index)
{
    if (!isRow(index))
        return;
    densiWidgets.removeAt(index);
    QLayoutItem *item = form->vly->takeAt(index);
    if (item) {
        delete item->widget();
        delete item;
    }
}

void kVR_Tarvel_FixedDensiListWidget::catchCustomLabEdited(double lab_L, double lab_a,
                                                           double lab_b)
{
    auto *widget = qobject_cast<kVR_Tarvel_DensitometerWidget *>(sender());
    if (!widget)
        return;
    const int index = densiWidgets.indexOf(widget);
    if (index >= 0)
        emit itemCustomLabEdited(index, lab_L, lab_a, lab_b);
}

void kVR_Tarvel_FixedDensiListWidget::catchItemCustomDeltaE(int index, double deltaE)
{
    if (isRow(index))
        densiWidgets.at(index)->setCustomDeltaE(deltaE);
}

void kVR_Tarvel_FixedDensiListWidget::catchItemOutputDeltaE(int index, double deltaE)
{
    if (isRow(index))
        densiWidgets.at(index)->setOutputDeltaE(deltaE);
}

void kVR_Tarvel_FixedDensiListWidget::catchItemWorkDeltaE(int index, double deltaE)
{
    if (isRow(index))
        densiWidgets.at(index)->setWorkDeltaE(deltaE);
}

void kVR_Tarvel_FixedDensiListWidget::catchItemPixel(
    int index, const QPoint &imagePos, int orgSpace, const QVector<double> &orgPixel,
    const kVR_ColorimetryIF::LabColor &orgLab, int workSpace,
    const kVR_ColorimetryIF::rgbColor &wrkRGB, const kVR_ColorimetryIF::LabColor &wrkLab,
    int outSpace, const QVector<double> &outPixel, const kVR_ColorimetryIF::LabColor &outLab)
{
    if (isRow(index))
        densiWidgets.at(index)->setImagePixel(imagePos, orgSpace, orgPixel, orgLab, workSpace,
                                              wrkRGB, wrkLab, outSpace, outPixel, outLab);
    exportItems();
}

void kVR_Tarvel_FixedDensiListWidget::catchSelectItem(int index)
{
    const int rows = densiWidgets.size();
    for (int i = 0; i < rows; ++i) {
        if (auto *box = qobject_cast<QGroupBox *>(densiWidgets.at(i)->parentWidget()))
            box->setFlat(i == index);
    }
    if (!isRow(index))
        return;
    QScrollBar *bar = form->scrollArea->verticalScrollBar();
    if (rows == 1)
        bar->setValue(0);
    else
        bar->setValue(qRound(double(bar->maximum()) * index / (rows - 1)));
}

void kVR_Tarvel_FixedDensiListWidget::catchScrollDownToEnd()
{
    QScrollBar *bar = form->scrollArea->verticalScrollBar();
    bar->setValue(bar->maximum());
}

void kVR_Tarvel_FixedDensiListWidget::exportItems()
{
    QByteArray text;
    // Header: reflectance in percent, 360 to 740 nm in 10 nm steps, 39 values.
    for (const char *head : {"100", "REF", "360", "740", "10", "39", "1"})
        text += QByteArray(head) + emptyCells(csvCells - 1) + '\n';
    text += QByteArray::number(densiWidgets.size()) + emptyCells(csvCells - 1) + '\n';

    for (const kVR_Tarvel_DensitometerWidget *widget : densiWidgets) {
        const QVector<double> &spectrum = widget->lastSpectrum();
        if (spectrum.isEmpty())
            continue;
        for (int nm = csvFirstNm; nm <= csvLastNm; nm += csvStepNm) {
            const int band = bandOf(nm);
            // A spectrum of fewer than 31 bands, or a value that is not a
            // number, leaves its cell empty.
            if (band < spectrum.size() && std::isfinite(spectrum.at(band)))
                text += QString::asprintf("%10.6f;", 100.0 * spectrum.at(band)).toLatin1();
            else
                text += ';';
        }
        text += '\n';
    }

    const QString path = exportFilePath();
    if (path.isEmpty())
        return;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(text);
    file.commit();
}
