// The channel and spot rows of the output profile dialog: per image channel
// whether it is shown and which spot colour prints it, per spot its opacity.

#include "kVR_Tarvel_OutputProfileDialog.h"

#include "kVR_Tarvel_OutputProfileDialogForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>

void kVR_Tarvel_OutputProfileDialog::fillRowArrays()
{
    for (int r = 0; r < rowCount; ++r) {
        channelLabels[r] = ui->lblChannel[r];
        channelSpotBoxes[r] = ui->cbbChannel[r];
        channelCheckBoxes[r] = ui->chbChannel[r];
        spotLabels[r] = ui->lblOpacitySpot[r];
        opacityEdits[r] = ui->ledOpacitySpot[r];
        resetButtons[r] = ui->pbnOpacitySpot[r];
        resetValueLabels[r] = ui->stxOpacitySpot[r];
    }
}

void kVR_Tarvel_OutputProfileDialog::connectRows()
{
    // Each row's control passes its row index.
    for (int r = 0; r < rowCount; ++r) {
        connect(channelSpotBoxes[r], QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, r] { catchChangedSpot(r); });
        connect(channelCheckBoxes[r], &QCheckBox::clicked, this,
                [this, r] { catchClickedState(r); });
        connect(opacityEdits[r], &QLineEdit::textEdited, this,
                [this, r] { catchChangedOpac(r); });
        connect(resetButtons[r], &QPushButton::clicked, this,
                [this, r] { catchClickedReset(r); });
    }
}

// The recipe's flag list normally holds sixteen flags; a shorter one reads
// as off past its end and grows (with flags off) only when a row past its
// end is set, so an untouched list comes back with its own length.
bool kVR_Tarvel_OutputProfileDialog::channelFlag(int channel) const
{
    return channel >= 0 && std::size_t(channel) < m_channelList.size() && m_channelList[channel];
}

void kVR_Tarvel_OutputProfileDialog::setChannelFlag(int channel, bool on)
{
    if (channel < 0)
        return;
    if (std::size_t(channel) >= m_channelList.size())
        m_channelList.resize(std::size_t(channel) + 1, false);
    m_channelList[channel] = on;
}

void kVR_Tarvel_OutputProfileDialog::updateChannelRows()
{
    const bool processKept = outputType() == 3;
    for (int r = 0; r < rowCount; ++r) {
        const bool spotChoice = !(processKept && r < profileChannels) && channelFlag(r);
        channelLabels[r]->setEnabled(spotChoice);
        channelSpotBoxes[r]->setEnabled(spotChoice);
        channelCheckBoxes[r]->setEnabled(r < imageChannels);
        channelCheckBoxes[r]->setChecked(channelFlag(r));
    }
}

void kVR_Tarvel_OutputProfileDialog::catchClickedState(int channel)
{
    if (channel < 0 || channel >= rowCount)
        return;
    setChannelFlag(channel, channelCheckBoxes[channel]->isChecked());
    updateChannelRows();
    emit signalChanged();
}

void kVR_Tarvel_OutputProfileDialog::catchChangedSpot(int channel)
{
    if (isFilling || channel < 0 || channel >= imageChannels || channel >= rowCount)
        return;
    // A name list shorter than the channel grows with empty names.
    while (m_spotNameList.size() <= channel)
        m_spotNameList.append(QString());
    m_spotNameList[channel] = channelSpotBoxes[channel]->currentText();
    emit signalChanged();
}

void kVR_Tarvel_OutputProfileDialog::catchChangedOpac(int spotIndex)
{
    if (spotIndex < 0 || std::size_t(spotIndex) >= m_spotOpacityList.size()
        || spotIndex >= rowCount)
        return;
    // A percentage with a point as decimal separator, whatever the user's
    // locale; no group separators.
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double percent = c.toDouble(opacityEdits[spotIndex]->text(), &ok);
    if (!ok || !(percent >= 0.0 && percent <= 100.0))
        return;
    m_spotOpacityList[spotIndex] = percent / 100.0;
    emit signalChanged();
}

void kVR_Tarvel_OutputProfileDialog::catchClickedReset(int spotIndex)
{
    if (spotIndex < 0 || std::size_t(spotIndex) >= m_spotOpacityList.size()
        || std::size_t(spotIndex) >= resetOpacityList.size() || spotIndex >= rowCount)
        return;
    m_spotOpacityList[spotIndex] = resetOpacityList[spotIndex];
    showSpotOpacity(spotIndex);
    emit signalChanged();
}

void kVR_Tarvel_OutputProfileDialog::showSpotOpacity(int spotIndex)
{
    if (spotIndex < 0 || std::size_t(spotIndex) >= m_spotOpacityList.size()
        || spotIndex >= rowCount)
        return;
    opacityEdits[spotIndex]->setText(spotOpacityText(m_spotOpacityList[spotIndex]));
}

QString kVR_Tarvel_OutputProfileDialog::spotOpacityText(double opacity)
{
    return QString::number(opacity * 100.0, 'f', 2);
}
