#include "kVR_Tarvel_OutputProfileDialogForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// "01" .. "16" for rows 0..15.
QString rowNumber(int row)
{
    return QStringLiteral("%1").arg(row + 1, 2, 10, QLatin1Char('0'));
}

template <class Widget>
Widget *named(Widget *widget, const QString &name)
{
    widget->setObjectName(name);
    return widget;
}

QScrollArea *scrollArea(QGroupBox *group, const char *areaName, const char *contentName,
                        QWidget **content)
{
    auto *layout = new QVBoxLayout(group);
    auto *area = named(new QScrollArea(group), QLatin1String(areaName));
    area->setWidgetResizable(true);
    *content = named(new QWidget(), QLatin1String(contentName));
    area->setWidget(*content);
    layout->addWidget(area);
    return area;
}

} // namespace

namespace Ui {

void kVR_Tarvel_OutputProfileDialog::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("kVR_Tarvel_OutputProfileDialog"));
    dialog->resize(560, 300);
    verticalLayout = named(new QVBoxLayout(dialog), QStringLiteral("verticalLayout"));

    grpProfileType = named(new QGroupBox(dialog), QStringLiteral("grpProfileType"));
    auto *typeLayout = new QVBoxLayout(grpProfileType);
    for (QRadioButton **button : {&rdbMonitor, &rdbRGBPrinter, &rdbCMYKPrinter,
                                  &rdbMultiChPrinter, &rdbCMYKandSpots, &rdbSpotsOnly}) {
        *button = new QRadioButton(grpProfileType);
        typeLayout->addWidget(*button);
    }
    rdbMonitor->setObjectName(QStringLiteral("rdbMonitor"));
    rdbRGBPrinter->setObjectName(QStringLiteral("rdbRGBPrinter"));
    rdbCMYKPrinter->setObjectName(QStringLiteral("rdbCMYKPrinter"));
    rdbMultiChPrinter->setObjectName(QStringLiteral("rdbMultiChPrinter"));
    rdbCMYKandSpots->setObjectName(QStringLiteral("rdbCMYKandSpots"));
    rdbSpotsOnly->setObjectName(QStringLiteral("rdbSpotsOnly"));
    verticalLayout->addWidget(grpProfileType);

    grpProfile = named(new QGroupBox(dialog), QStringLiteral("grpProfile"));
    auto *profileLayout = new QVBoxLayout(grpProfile);
    cbbProfile = named(new QComboBox(grpProfile), QStringLiteral("cbbProfile"));
    cbxUseKVRProfilesOnly = named(new QCheckBox(grpProfile), QStringLiteral("cbxUseKVRProfilesOnly"));
    profileLayout->addWidget(cbbProfile);
    profileLayout->addWidget(cbxUseKVRProfilesOnly);
    verticalLayout->addWidget(grpProfile);

    grpRendering = named(new QGroupBox(dialog), QStringLiteral("grpRendering"));
    auto *renderingLayout = new QVBoxLayout(grpRendering);
    cbbRendering = named(new QComboBox(grpRendering), QStringLiteral("cbbRendering"));
    renderingLayout->addWidget(cbbRendering);
    verticalLayout->addWidget(grpRendering);

    grpSpotList = named(new QGroupBox(dialog), QStringLiteral("grpSpotList"));
    auto *spotListLayout = new QHBoxLayout(grpSpotList);
    lblSpotList = named(new QLabel(grpSpotList), QStringLiteral("lblSpotList"));
    QSizePolicy stretched(QSizePolicy::Preferred, QSizePolicy::Preferred);
    stretched.setHorizontalStretch(1);
    lblSpotList->setSizePolicy(stretched);
    pbnSpotList = named(new QPushButton(grpSpotList), QStringLiteral("pbnSpotList"));
    spotListLayout->addWidget(lblSpotList);
    spotListLayout->addWidget(pbnSpotList);
    verticalLayout->addWidget(grpSpotList);

    // Channel rows: label, spot choice, on/off.
    grpSpots = named(new QGroupBox(dialog), QStringLiteral("grpSpots"));
    scaSpots = scrollArea(grpSpots, "scaSpots", "wgtSpots", &wgtSpots);
    scaSpots->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scaSpots->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridLayout = named(new QGridLayout(wgtSpots), QStringLiteral("gridLayout"));
    QSizePolicy comboPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    comboPolicy.setHorizontalStretch(1);
    for (int r = 0; r < rowCount; ++r) {
        const QString n = rowNumber(r);
        lblChannel[r] = named(new QLabel(wgtSpots), QStringLiteral("lblChannel") + n);
        cbbChannel[r] = named(new QComboBox(wgtSpots), QStringLiteral("cbbChannel") + n);
        cbbChannel[r]->setSizePolicy(comboPolicy);
        chbChannel[r] = named(new QCheckBox(wgtSpots), QStringLiteral("chbChannel") + n);
        gridLayout->addWidget(lblChannel[r], r, 0);
        gridLayout->addWidget(cbbChannel[r], r, 1);
        gridLayout->addWidget(chbChannel[r], r, 2);
    }
    verticalLayout->addWidget(grpSpots);

    // Spot rows: label, opacity in percent, reset button, reset value.
    grpOpacities = named(new QGroupBox(dialog), QStringLiteral("grpOpacities"));
    scaOpacities = scrollArea(grpOpacities, "scaOpacities", "wgtOpacities", &wgtOpacities);
    gridLayout_2 = named(new QGridLayout(wgtOpacities), QStringLiteral("gridLayout_2"));
    for (int i = 0; i < rowCount; ++i) {
        const QString n = rowNumber(i);
        lblOpacitySpot[i] = named(new QLabel(wgtOpacities), QStringLiteral("lblOpacitySpot") + n);
        ledOpacitySpot[i] = named(new QLineEdit(wgtOpacities), QStringLiteral("ledOpacitySpot") + n);
        ledOpacitySpot[i]->setMaximumWidth(60);
        pbnOpacitySpot[i] = named(new QPushButton(wgtOpacities), QStringLiteral("pbnOpacitySpot") + n);
        stxOpacitySpot[i] = named(new QLabel(wgtOpacities), QStringLiteral("stxOpacitySpot") + n);
        gridLayout_2->addWidget(lblOpacitySpot[i], i, 0);
        gridLayout_2->addWidget(ledOpacitySpot[i], i, 1);
        gridLayout_2->addWidget(pbnOpacitySpot[i], i, 2);
        gridLayout_2->addWidget(stxOpacitySpot[i], i, 3);
    }
    gridLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding),
                          rowCount, 2);
    verticalLayout->addWidget(grpOpacities);

    buttonBox = named(new QDialogButtonBox(dialog), QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    verticalLayout->addWidget(buttonBox);

    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

void kVR_Tarvel_OutputProfileDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "Choose Output Profile"));
    grpProfileType->setTitle(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "1.: Choose Profile Type"));
    rdbMonitor->setText(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "Monitor"));
    rdbRGBPrinter->setText(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "RGB Printer"));
    rdbCMYKPrinter->setText(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "CMYK Printer"));
    rdbMultiChPrinter->setText(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "MultiChannel Printer"));
    rdbCMYKandSpots->setText(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "CMYK/MultiChannel + Spots"));
    rdbSpotsOnly->setText(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "Spots only"));
    grpProfile->setTitle(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "2a.: Choose Profile"));
    cbxUseKVRProfilesOnly->setText(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "Show Corvane profiles, only"));
    grpRendering->setTitle(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "2b.: Choose Rendering Intent"));
    grpSpotList->setTitle(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "2c.: Choose Spot List"));
    lblSpotList->setText(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "<none>"));
    pbnSpotList->setText(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "..."));
    grpSpots->setTitle(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "2d.: Choose Spots for Color Channels"));
    grpOpacities->setTitle(QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "2e.: Choose Spot's Opacity"));

    // The process channels by their letters, the further ones by number.
    const QString processLetters[] = {
        QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "C:"),
        QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "M:"),
        QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "Y:"),
        QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "K:")};
    const QString spotText = QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "Spot %1:");
    const QString resetText = QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "Reset to:");
    const QString origText = QCoreApplication::translate("kVR_Tarvel_OutputProfileDialog", "orig");
    for (int r = 0; r < rowCount; ++r) {
        lblChannel[r]->setText(r < 4 ? processLetters[r] : QStringLiteral("%1:").arg(r + 1));
        chbChannel[r]->setText(QString());
        lblOpacitySpot[r]->setText(spotText.arg(r + 1));
        pbnOpacitySpot[r]->setText(resetText);
        stxOpacitySpot[r]->setText(origText);
    }
}

} // namespace Ui
