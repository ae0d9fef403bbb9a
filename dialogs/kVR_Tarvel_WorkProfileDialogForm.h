/*
 * Declares the plain holder of the work profile dialog's widget pointers. Each pointer stays null
 * until setupUi creates the widget, and the holder deletes none of them. The dialog reaches every
 * control through this holder, so a renamed member must be changed in setupUi, retranslateUi and
 * the dialog alike.
 */
#ifndef KVR_TARVEL_WORKPROFILEDIALOGFORM_H
#define KVR_TARVEL_WORKPROFILEDIALOGFORM_H

class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QPushButton;
class QRadioButton;
class QVBoxLayout;

namespace Ui {

// The widgets of the work profile dialog.
class kVR_Tarvel_WorkProfileDialog
{
public:
    QVBoxLayout *verticalLayout = nullptr;
    QGroupBox *grpProfileType = nullptr;
    QRadioButton *rdbMonitor = nullptr;
    QRadioButton *rdbRGBSpace = nullptr;
    QRadioButton *rdbLabSpace = nullptr;
    QGroupBox *grpProfile = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QComboBox *cbbProfile = nullptr;
    QPushButton *pbnEditProfile = nullptr;
    QCheckBox *cbxUseKVRProfilesOnly = nullptr;
    QGroupBox *grpRendering = nullptr;
    QComboBox *cbbRendering = nullptr;
    QGroupBox *grpBitDepth = nullptr;
    QRadioButton *rdb8Bit = nullptr;
    QRadioButton *rdb16Bit = nullptr;
    QRadioButton *rdbAutoBit = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

} // namespace Ui

#endif
