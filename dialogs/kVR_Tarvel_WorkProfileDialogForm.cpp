#include "kVR_Tarvel_WorkProfileDialogForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace Ui {

void kVR_Tarvel_WorkProfileDialog::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty())
        dialog->setObjectName(QStringLiteral("kVR_Tarvel_WorkProfileDialog"));
    dialog->resize(400, 374);
    verticalLayout = new QVBoxLayout(dialog);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));

    grpProfileType = new QGroupBox(dialog);
    grpProfileType->setObjectName(QStringLiteral("grpProfileType"));
    auto *typeLayout = new QVBoxLayout(grpProfileType);
    rdbMonitor = new QRadioButton(grpProfileType);
    rdbMonitor->setObjectName(QStringLiteral("rdbMonitor"));
    rdbRGBSpace = new QRadioButton(grpProfileType);
    rdbRGBSpace->setObjectName(QStringLiteral("rdbRGBSpace"));
    rdbLabSpace = new QRadioButton(grpProfileType);
    rdbLabSpace->setObjectName(QStringLiteral("rdbLabSpace"));
    typeLayout->addWidget(rdbMonitor);
    typeLayout->addWidget(rdbRGBSpace);
    typeLayout->addWidget(rdbLabSpace);
    verticalLayout->addWidget(grpProfileType);

    grpProfile = new QGroupBox(dialog);
    grpProfile->setObjectName(QStringLiteral("grpProfile"));
    gridLayout_2 = new QGridLayout(grpProfile);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    cbbProfile = new QComboBox(grpProfile);
    cbbProfile->setObjectName(QStringLiteral("cbbProfile"));
    cbbProfile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pbnEditProfile = new QPushButton(grpProfile);
    pbnEditProfile->setObjectName(QStringLiteral("pbnEditProfile"));
    cbxUseKVRProfilesOnly = new QCheckBox(grpProfile);
    cbxUseKVRProfilesOnly->setObjectName(QStringLiteral("cbxUseKVRProfilesOnly"));
    gridLayout_2->addWidget(cbbProfile, 0, 0);
    gridLayout_2->addWidget(pbnEditProfile, 0, 1);
    gridLayout_2->addWidget(cbxUseKVRProfilesOnly, 1, 0, 1, 2);
    verticalLayout->addWidget(grpProfile);

    grpRendering = new QGroupBox(dialog);
    grpRendering->setObjectName(QStringLiteral("grpRendering"));
    auto *renderingLayout = new QVBoxLayout(grpRendering);
    cbbRendering = new QComboBox(grpRendering);
    cbbRendering->setObjectName(QStringLiteral("cbbRendering"));
    renderingLayout->addWidget(cbbRendering);
    verticalLayout->addWidget(grpRendering);

    grpBitDepth = new QGroupBox(dialog);
    grpBitDepth->setObjectName(QStringLiteral("grpBitDepth"));
    auto *depthLayout = new QHBoxLayout(grpBitDepth);
    rdb8Bit = new QRadioButton(grpBitDepth);
    rdb8Bit->setObjectName(QStringLiteral("rdb8Bit"));
    rdb16Bit = new QRadioButton(grpBitDepth);
    rdb16Bit->setObjectName(QStringLiteral("rdb16Bit"));
    rdbAutoBit = new QRadioButton(grpBitDepth);
    rdbAutoBit->setObjectName(QStringLiteral("rdbAutoBit"));
    depthLayout->addWidget(rdb8Bit);
    depthLayout->addWidget(rdb16Bit);
    depthLayout->addWidget(rdbAutoBit);
    depthLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(grpBitDepth);

    buttonBox = new QDialogButtonBox(dialog);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setOrientation(Qt::Horizontal);
    buttonBox->setStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    verticalLayout->addWidget(buttonBox);

    retranslateUi(dialog);
    QObject::connect(buttonBox, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttonBox, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
}

void kVR_Tarvel_WorkProfileDialog::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "Choose Work Space Profile"));
    grpProfileType->setTitle(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "1.: Choose Profile Type"));
    rdbMonitor->setText(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "Monitor"));
    rdbRGBSpace->setText(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "RGB Color Space"));
    rdbLabSpace->setText(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "L*a*b* Color Space"));
    grpProfile->setTitle(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "2a.: Choose Profile"));
    pbnEditProfile->setText(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "Edit"));
    cbxUseKVRProfilesOnly->setText(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "Show Corvane profiles, only"));
    grpRendering->setTitle(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "2b.: Choose Rendering Intent"));
    grpBitDepth->setTitle(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "3.: Choose Data Depth"));
    rdb8Bit->setText(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "8 Bit"));
    rdb16Bit->setText(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "16 Bit"));
    rdbAutoBit->setText(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "auto"));
}

} // namespace Ui
