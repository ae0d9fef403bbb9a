/*
 * Builds the work profile dialog's widgets in code: a vertical stack of four group boxes (profile
 * type, profile, rendering intent, data depth) followed by the OK and Cancel box, and then sets
 * their texts. setupUi must run before retranslateUi, which writes through the member pointers
 * that setupUi fills. The object names given here are the ones the widgets carry at run time.
 */
#include "kVR_Tarvel_WorkProfileDialogForm.h"

#include "kVR_Tarvel_ProfileDialogCommon.h"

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
    verticalLayout = kVR_Tarvel_named(new QVBoxLayout(dialog), "verticalLayout");

    grpProfileType = kVR_Tarvel_named(new QGroupBox(dialog), "grpProfileType");
    // This layout and the other unnamed group layouts are parented to their box and kept in no
    // member.
    auto *typeLayout = new QVBoxLayout(grpProfileType);
    rdbMonitor = kVR_Tarvel_named(new QRadioButton(grpProfileType), "rdbMonitor");
    rdbRGBSpace = kVR_Tarvel_named(new QRadioButton(grpProfileType), "rdbRGBSpace");
    rdbLabSpace = kVR_Tarvel_named(new QRadioButton(grpProfileType), "rdbLabSpace");
    typeLayout->addWidget(rdbMonitor);
    typeLayout->addWidget(rdbRGBSpace);
    typeLayout->addWidget(rdbLabSpace);
    verticalLayout->addWidget(grpProfileType);

    grpProfile = kVR_Tarvel_named(new QGroupBox(dialog), "grpProfile");
    // The combo sits at row 0, column 0 with Edit beside it, and the check box spans both columns
    // on row 1.
    gridLayout_2 = kVR_Tarvel_named(new QGridLayout(grpProfile), "gridLayout_2");
    cbbProfile = kVR_Tarvel_named(new QComboBox(grpProfile), "cbbProfile");
    // Expanding lets the combo take the width that Edit leaves.
    cbbProfile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pbnEditProfile = kVR_Tarvel_named(new QPushButton(grpProfile), "pbnEditProfile");
    cbxUseKVRProfilesOnly = kVR_Tarvel_named(new QCheckBox(grpProfile), "cbxUseKVRProfilesOnly");
    gridLayout_2->addWidget(cbbProfile, 0, 0);
    gridLayout_2->addWidget(pbnEditProfile, 0, 1);
    gridLayout_2->addWidget(cbxUseKVRProfilesOnly, 1, 0, 1, 2);
    verticalLayout->addWidget(grpProfile);

    grpRendering = kVR_Tarvel_named(new QGroupBox(dialog), "grpRendering");
    auto *renderingLayout = new QVBoxLayout(grpRendering);
    cbbRendering = kVR_Tarvel_named(new QComboBox(grpRendering), "cbbRendering");
    renderingLayout->addWidget(cbbRendering);
    verticalLayout->addWidget(grpRendering);

    grpBitDepth = kVR_Tarvel_named(new QGroupBox(dialog), "grpBitDepth");
    // The depth buttons run 8, 16, auto from left to right, and the spacer after them keeps them
    // at the left edge.
    auto *depthLayout = new QHBoxLayout(grpBitDepth);
    rdb8Bit = kVR_Tarvel_named(new QRadioButton(grpBitDepth), "rdb8Bit");
    rdb16Bit = kVR_Tarvel_named(new QRadioButton(grpBitDepth), "rdb16Bit");
    rdbAutoBit = kVR_Tarvel_named(new QRadioButton(grpBitDepth), "rdbAutoBit");
    depthLayout->addWidget(rdb8Bit);
    depthLayout->addWidget(rdb16Bit);
    depthLayout->addWidget(rdbAutoBit);
    depthLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    verticalLayout->addWidget(grpBitDepth);

    // Added last, the OK and Cancel box sits below all the groups.
    buttonBox = kVR_Tarvel_addOkCancelBox(dialog, verticalLayout);
    // The texts are set only after every widget exists.
    retranslateUi(dialog);
}

void kVR_Tarvel_WorkProfileDialog::retranslateUi(QDialog *dialog)
{
    // All texts use the context "kVR_Tarvel_WorkProfileDialog", so calling retranslateUi again
    // after a language change replaces them all.
    dialog->setWindowTitle(QCoreApplication::translate("kVR_Tarvel_WorkProfileDialog", "Choose Work Space Profile"));
    // The numbers in the group titles (1., 2a., 2b., 3.) give the order in which the user works
    // down the dialog.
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
