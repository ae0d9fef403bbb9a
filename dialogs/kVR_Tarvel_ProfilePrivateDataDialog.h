#ifndef KVR_TARVEL_PROFILEPRIVATEDATADIALOG_H
#define KVR_TARVEL_PROFILEPRIVATEDATADIALOG_H

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QString>

namespace Ui {
class kVR_Tarvel_ProfilePrivateDataDialog;
}

// Shows the maker's private data of a profile as named text blocks, each
// with a Save button that writes the block's bytes to a file.
//
// The data are elements separated by single NUL bytes: the maker word
// "Corvane", then pairs of tag name and content. Anything else (no marker,
// another letter case, fewer than three elements) shows only the OK button.
// At most maxShownBlocks blocks are shown; a line below them says how many
// were left out.
class kVR_Tarvel_ProfilePrivateDataDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int maxShownBlocks = 64;

    // profileName: the base name of the profile file, used in the proposed
    // file names.
    kVR_Tarvel_ProfilePrivateDataDialog(const QString &profileName, const QByteArray &privateData,
                                        QWidget *parent = nullptr,
                                        Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_ProfilePrivateDataDialog() override;

    // The number of blocks shown, and of complete blocks left out.
    int shownBlockCount() const { return m_shownBlocks; }
    int omittedBlockCount() const { return m_omittedBlocks; }

    // The file name proposed for saving block row: the desktop folder +
    // "/" + profile name + " - " + tag + ".xml" (tags "Exif", "wofl") or
    // ".txt". Characters of the tag that would leave the folder or are
    // control characters become "_". Empty when no such block is shown.
    QString proposedFilePath(int row) const;

private slots:
    // Asks for a file name and writes the content of block row to it, whole
    // or not at all; a failed write is reported.
    void catchSaveBtnClicked(int row);

private:
    Ui::kVR_Tarvel_ProfilePrivateDataDialog *ui = nullptr;
    QString profileName;
    QList<QByteArray> elements;
    int m_shownBlocks = 0;
    int m_omittedBlocks = 0;
};

#endif
