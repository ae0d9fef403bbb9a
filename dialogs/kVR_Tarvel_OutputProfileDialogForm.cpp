/*
 * Builds the output profile dialog's widgets in code for the Ui::kVR_Tarvel_OutputProfileDialog
 * struct, which the dialog's constructor fills through setupUi. setupUi stacks the parts in one
 * vertical layout: the type buttons, the profile combo with the maker-only box, the intent combo,
 * the spot-list row, a scrolled grid of channel rows, a scrolled grid of opacity rows, and finally
 * an OK/Cancel box. Each widget gets an object name, and each row widget gets its name stem plus
 * the two-digit row number. retranslateUi, called last, sets every visible text, so it needs all
 * the widgets to exist.
 */
#include "kVR_Tarvel_OutputProfileDialogForm.h"

#include "kVR_Tarvel_ProfileDialogCommon.h"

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

#include <utility>

namespace {

// "01" .. "16" for rows 0..15.
QString rowNumber(int row)
{
    // Field width 2, base 10, padded with '0': row 8 gives "09" and row 15 gives "16".
    return QStringLiteral("%1").arg(row + 1, 2, 10, QLatin1Char('0'));
}

// Puts a resizable scroll area into a new vertical layout on the group and returns it, handing the
// content widget back through content; setWidget makes the area own the parentless content widget.
QScrollArea *scrollArea(QGroupBox *group, const char *areaName, const char *contentName,
                        QWidget **content)
{
    auto *layout = new QVBoxLayout(group);
    auto *area = kVR_Tarvel_named(new QScrollArea(group), areaName);
    // Resizable, so the content widget is resized with the area instead of keeping its own size
    // hint.
    area->setWidgetResizable(true);
    *content = kVR_Tarvel_named(new QWidget(), contentName);
    area->setWidget(*content);
    layout->addWidget(area);
    return area;
}

// A row's widget, named by its stem and the row's number.
template <class Widget>
Widget *rowWidget(Widget *widget, const char *stem, const QString &number)
{
    // For stem "cbbChannel" and number "03" the name is "cbbChannel03".
    widget->setObjectName(QLatin1String(stem) + number);
    return widget;
}

} // namespace

namespace Ui {

void kVR_Tarvel_OutputProfileDialog::setupUi(QDialog *dialog)
{
    // A name the caller has already given the dialog is kept.
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("kVR_Tarvel_OutputProfileDialog"));
    // This is only the starting size; the layouts still govern the minimum.
    dialog->resize(560, 300);
    verticalLayout = kVR_Tarvel_named(new QVBoxLayout(dialog), "verticalLayout");

    grpProfileType = kVR_Tarvel_named(new QGroupBox(dialog), "grpProfileType");
    auto *typeLayout = new QVBoxLayout(grpProfileType);
    // Pairs the address of each member pointer with its name, so one loop creates, names and lays
    // out all six buttons; the order matches the one outputType checks.
    const std::pair<QRadioButton **, const char *> typeButtons[] = {
        {&rdbMonitor, "rdbMonitor"},           {&rdbRGBPrinter, "rdbRGBPrinter"},
        {&rdbCMYKPrinter, "rdbCMYKPrinter"},   {&rdbMultiChPrinter, "rdbMultiChPrinter"},
        {&rdbCMYKandSpots, "rdbCMYKandSpots"}, {&rdbSpotsOnly, "rdbSpotsOnly"}};
    for (const auto &button : typeButtons) {
        *button.first = kVR_Tarvel_named(new QRadioButton(grpProfileType), button.second);
        typeLayout->addWidget(*button.first);
    }
    verticalLayout->addWidget(grpProfileType);

    grpProfile = kVR_Tarvel_named(new QGroupBox(dialog), "grpProfile");
    auto *profileLayout = new QVBoxLayout(grpProfile);
    cbbProfile = kVR_Tarvel_named(new QComboBox(grpProfile), "cbbProfile");
    cbxUseKVRProfilesOnly = kVR_Tarvel_named(new QCheckBox(grpProfile), "cbxUseKVRProfilesOnly");
    profileLayout->addWidget(cbbProfile);
    profileLayout->addWidget(cbxUseKVRProfilesOnly);
    verticalLayout->addWidget(grpProfile);

    grpRendering = kVR_Tarvel_named(new QGroupBox(dialog), "grpRendering");
    auto *renderingLayout = new QVBoxLayout(grpRendering);
    cbbRendering = kVR_Tarvel_named(new QComboBox(grpRendering), "cbbRendering");
    renderingLayout->addWidget(cbbRendering);
    verticalLayout->addWidget(grpRendering);

    grpSpotList = kVR_Tarvel_named(new QGroupBox(dialog), "grpSpotList");
    auto *spotListLayout = new QHBoxLayout(grpSpotList);
    lblSpotList = kVR_Tarvel_named(new QLabel(grpSpotList), "lblSpotList");
    // Stretch 1 lets the label take the free width while the "..." button keeps its size.
    QSizePolicy stretched(QSizePolicy::Preferred, QSizePolicy::Preferred);
    stretched.setHorizontalStretch(1);
    lblSpotList->setSizePolicy(stretched);
    pbnSpotList = kVR_Tarvel_named(new QPushButton(grpSpotList), "pbnSpotList");
    spotListLayout->addWidget(lblSpotList);
    spotListLayout->addWidget(pbnSpotList);
    verticalLayout->addWidget(grpSpotList);

    // Channel rows: label, spot choice, on/off.
    grpSpots = kVR_Tarvel_named(new QGroupBox(dialog), "grpSpots");
    scaSpots = scrollArea(grpSpots, "scaSpots", "wgtSpots", &wgtSpots);
    // The vertical bar is always shown and the horizontal bar never, so the rows keep the area's
    // width.
    scaSpots->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scaSpots->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    gridLayout = kVR_Tarvel_named(new QGridLayout(wgtSpots), "gridLayout");
    // A fixed height keeps each combo to one line; the horizontal stretch makes the spot choice
    // the widest column.
    QSizePolicy comboPolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    comboPolicy.setHorizontalStretch(1);
    // Row r goes into grid row r, with the channel label in column 0, the spot combo in column 1
    // and the check box in column 2; each array holds rowCount entries.
    for (int r = 0; r < rowCount; ++r) {
        const QString n = rowNumber(r);
        lblChannel[r] = rowWidget(new QLabel(wgtSpots), "lblChannel", n);
        cbbChannel[r] = rowWidget(new QComboBox(wgtSpots), "cbbChannel", n);
        cbbChannel[r]->setSizePolicy(comboPolicy);
        chbChannel[r] = rowWidget(new QCheckBox(wgtSpots), "chbChannel", n);
        gridLayout->addWidget(lblChannel[r], r, 0);
        gridLayout->addWidget(cbbChannel[r], r, 1);
        gridLayout->addWidget(chbChannel[r], r, 2);
    }
    verticalLayout->addWidget(grpSpots);

    // Spot rows: label, opacity in percent, reset button, reset value.
    grpOpacities = kVR_Tarvel_named(new QGroupBox(dialog), "grpOpacities");
    scaOpacities = scrollArea(grpOpacities, "scaOpacities", "wgtOpacities", &wgtOpacities);
    gridLayout_2 = kVR_Tarvel_named(new QGridLayout(wgtOpacities), "gridLayout_2");
    for (int i = 0; i < rowCount; ++i) {
        const QString n = rowNumber(i);
        lblOpacitySpot[i] = rowWidget(new QLabel(wgtOpacities), "lblOpacitySpot", n);
        ledOpacitySpot[i] = rowWidget(new QLineEdit(wgtOpacities), "ledOpacitySpot", n);
        ledOpacitySpot[i]->setMaximumWidth(60);
        pbnOpacitySpot[i] = rowWidget(new QPushButton(wgtOpacities), "pbnOpacitySpot", n);
        stxOpacitySpot[i] = rowWidget(new QLabel(wgtOpacities), "stxOpacitySpot", n);
        gridLayout_2->addWidget(lblOpacitySpot[i], i, 0);
        gridLayout_2->addWidget(ledOpacitySpot[i], i, 1);
        gridLayout_2->addWidget(pbnOpacitySpot[i], i, 2);
        gridLayout_2->addWidget(stxOpacitySpot[i], i, 3);
    }
    // The spacer sits in the row after the last one and expands vertically, so the rows stay at
    // the top when the area is taller than they are.
    gridLayout_2->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding),
                          rowCount, 2);
    verticalLayout->addWidget(grpOpacities);

    // The button box is added last, below both scroll areas.
    buttonBox = kVR_Tarvel_addOkCancelBox(dialog, verticalLayout);
    // Texts are set only after every widget exists, because retranslateUi dereferences all of
    // them.
    retranslateUi(dialog);
}

void kVR_Tarvel_OutputProfileDialog::retranslateUi(QDialog *dialog)
{
    // Every text uses the context "kVR_Tarvel_OutputProfileDialog", so translations are looked up
    // under that name.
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
        // Rows 0..3 take the letters above; from row 4 on the label is the 1-based number, so row
        // 4 shows "5:" and row 15 shows "16:".
        lblChannel[r]->setText(r < 4 ? processLetters[r] : QStringLiteral("%1:").arg(r + 1));
        // The check boxes carry no text, because the label in their row names the channel.
        chbChannel[r]->setText(QString());
        // Spot labels count from 1, so row 0 shows "Spot 1:".
        lblOpacitySpot[r]->setText(spotText.arg(r + 1));
        pbnOpacitySpot[r]->setText(resetText);
        // Every reset-value label starts as "orig".
        stxOpacitySpot[r]->setText(origText);
    }
}

} // namespace Ui
