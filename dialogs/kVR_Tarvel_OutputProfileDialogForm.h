/*
 * Declares the widget pointers of the output profile dialog's form, with setupUi and retranslateUi
 * taking the dialog they act on. Single fields cover the profile type radio buttons, the profile,
 * rendering and spot-list groups, and the two scroll areas with their grid layouts. The parallel
 * per-row arrays hold one widget per channel row and one per spot row. Every pointer starts as
 * nullptr, so code such as fillRowArrays that copies the arrays reads null until the widgets
 * exist.
 */
#ifndef KVR_TARVEL_OUTPUTPROFILEDIALOGFORM_H
#define KVR_TARVEL_OUTPUTPROFILEDIALOGFORM_H

#include <array>

// Forward declarations suffice because the form holds only pointers, which keeps the Qt widget
// headers out of every file that includes it.
class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace Ui {

// The widgets of the output profile dialog. The sixteen channel rows and the
// sixteen spot rows are numbered 0..15 here; their object names carry the
// numbers 01..16.
class kVR_Tarvel_OutputProfileDialog
{
public:
    static constexpr int rowCount = 16;

    QVBoxLayout *verticalLayout = nullptr;
    QGroupBox *grpProfileType = nullptr;
    QRadioButton *rdbMonitor = nullptr;
    QRadioButton *rdbRGBPrinter = nullptr;
    QRadioButton *rdbCMYKPrinter = nullptr;
    QRadioButton *rdbMultiChPrinter = nullptr;
    QRadioButton *rdbCMYKandSpots = nullptr;
    QRadioButton *rdbSpotsOnly = nullptr;
    QGroupBox *grpProfile = nullptr;
    QComboBox *cbbProfile = nullptr;
    QCheckBox *cbxUseKVRProfilesOnly = nullptr;
    QGroupBox *grpRendering = nullptr;
    QComboBox *cbbRendering = nullptr;
    QGroupBox *grpSpotList = nullptr;
    QLabel *lblSpotList = nullptr;
    QPushButton *pbnSpotList = nullptr;
    QGroupBox *grpSpots = nullptr;
    QScrollArea *scaSpots = nullptr;
    QWidget *wgtSpots = nullptr;
    QGridLayout *gridLayout = nullptr;
    QGroupBox *grpOpacities = nullptr;
    QScrollArea *scaOpacities = nullptr;
    QWidget *wgtOpacities = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    // The seven arrays are parallel: entry r of each belongs to the same row, and the {}
    // initialisers leave every entry null.
    std::array<QLabel *, rowCount> lblChannel{};
    std::array<QComboBox *, rowCount> cbbChannel{};
    std::array<QCheckBox *, rowCount> chbChannel{};
    std::array<QLabel *, rowCount> lblOpacitySpot{};
    std::array<QLineEdit *, rowCount> ledOpacitySpot{};
    std::array<QPushButton *, rowCount> pbnOpacitySpot{};
    std::array<QLabel *, rowCount> stxOpacitySpot{};

    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);
};

} // namespace Ui

#endif
