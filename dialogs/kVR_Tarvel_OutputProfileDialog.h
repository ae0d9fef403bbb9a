#ifndef KVR_TARVEL_OUTPUTPROFILEDIALOG_H
#define KVR_TARVEL_OUTPUTPROFILEDIALOG_H

#include "engine/kVR_ColorProfileList.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace Ui {
class kVR_Tarvel_OutputProfileDialog;
}

// The modal dialog in which a collection window chooses the output side of
// its recipe: output type, output profile, output intent, and for the spot
// types the channel and spot rows (hidden, but kept wired so that their
// values pass back unchanged). It works on copies of the window's values and
// emits signalChanged() after every change; the window reads the getters.
// The only outside state it writes is the window's maker-profiles-only flag.
//
// Output types: 0 RGB printer, 1 CMYK printer, 2 multichannel printer,
// 3 CMYK/multichannel + spots, 4 spots only, 5 monitor.
class kVR_Tarvel_OutputProfileDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int rowCount = 16;

    kVR_Tarvel_OutputProfileDialog(bool *showKVRProfilesOnly, int imageChannels,
                                   std::uint32_t imageColorSpace, int profileChannels,
                                   const std::vector<bool> &channelList, int outputType,
                                   const QString &outputProfilePath, int outputRenderIntent,
                                   const QString &spotListName, const QList<QString> &spotNameList,
                                   const std::vector<double> &spotOpacityList,
                                   QWidget *parent = nullptr,
                                   Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_OutputProfileDialog() override;

    // The code of the first checked type in the order monitor, RGB, CMYK,
    // multichannel, CMYK + spots, spots only; 5 when none is checked.
    int outputType() const;
    // The current profile item's path for types 0, 1, 2 and 5; empty for the
    // spot types and when the list is empty.
    QString outputProfilePath() const;
    int outputRenderIntent() const;
    const QString &spotListName() const;
    const QList<QString> &spotNameList() const;
    const std::vector<double> &spotOpacityList() const;
    // A copy, with as many flags as came in unless a row beyond them was set.
    std::vector<bool> channelList() const;

    // An opacity (0..1) as its row shows it: percent with two decimals,
    // "55.00" for 0.55, in any locale.
    static QString spotOpacityText(double opacity);

signals:
    void signalChanged();

private slots:
    void catchClickedOutputType();
    void catchClickedKVRonly(bool isChecked);
    void catchChangedProfile(int index);
    void catchChangedRendering(int index);
    void catchChooseSpotList();
    void catchClickedState(int channel);
    void catchClickedReset(int spotIndex);
    void catchChangedOpac(int spotIndex);
    void catchChangedSpot(int channel);

private:
    void checkOutputType(int type);
    void updateTypeControls();
    void updateProfileList();
    void fillProfileCombo();
    void enableSpotTypes();
    // The channel and spot rows.
    void fillRowArrays();
    void connectRows();
    void updateChannelRows();
    void showSpotOpacity(int spotIndex);
    bool channelFlag(int channel) const;
    void setChannelFlag(int channel, bool on);

    Ui::kVR_Tarvel_OutputProfileDialog *ui;
    std::array<QLabel *, rowCount> channelLabels{};
    std::array<QComboBox *, rowCount> channelSpotBoxes{};
    std::array<QCheckBox *, rowCount> channelCheckBoxes{};
    std::array<QLabel *, rowCount> spotLabels{};
    std::array<QLineEdit *, rowCount> opacityEdits{};
    std::array<QPushButton *, rowCount> resetButtons{};
    std::array<QLabel *, rowCount> resetValueLabels{};
    bool isFilling = false;
    int imageChannels;
    std::uint32_t imageColorSpace;
    int profileChannels;
    bool *showKVRProfilesOnly;
    kVR_ColorProfileList profileList;
    QString m_outputProfilePath;
    int m_outputRenderIntent;
    std::vector<bool> m_channelList;
    QString m_spotListName;
    QList<QString> m_spotNameList;
    std::vector<double> m_spotOpacityList;
    std::vector<double> resetOpacityList;
};

#endif
