/*
 * Builds the private-data dialog from the profile's NUL-separated elements. The constructor splits
 * them once, lays out a tag label, a Save button and a read-only text for each block, and maps
 * each button to its block number. proposedFilePath and catchSaveBtnClicked index the same
 * elements list by that number, so block k's tag is element 2k+1 and its content is element 2k+2.
 */
#include "kVR_Tarvel_ProfilePrivateDataDialog.h"

#include "ui_kVR_Tarvel_ProfilePrivateDataDialog.h"

#include "kVR_Tarvel_Dialogs.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "engine/kVR_ColorProfileFile.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalMapper>

namespace {

const char makerMarker[] = "Corvane";

// A tag as a file-name part: no separators, no control characters.
QString fileNamePart(const QString &tag)
{
    QString part = tag;
    for (QChar &c : part) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            c = QLatin1Char('_');
    }
    return part;
}

} // namespace

kVR_Tarvel_ProfilePrivateDataDialog::kVR_Tarvel_ProfilePrivateDataDialog(
    const QString &profileName, const QByteArray &privateData, QWidget *parent,
    Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(new Ui::kVR_Tarvel_ProfilePrivateDataDialog),
      profileName(profileName), elements(privateData.split('\0'))
{
    if (objectName().isEmpty())
        setObjectName(QStringLiteral("kVR_Tarvel_ProfilePrivateDataDialog"));
    ui->setupUi(this);
    // One mapper turns every Save button's click into catchSaveBtnClicked(k). As a child of the
    // dialog, it is deleted with it.
    QSignalMapper *mapper = new QSignalMapper(this);
    connect(mapper, &QSignalMapper::mappedInt, this,
            &kVR_Tarvel_ProfilePrivateDataDialog::catchSaveBtnClicked);

    QGridLayout *grid = ui->gridLayout;
    // The marker must match the first element byte for byte, and at least one tag and its content
    // must follow it.
    const bool hasData = elements.size() > 2 && elements.at(0) == QByteArray(makerMarker);
    // Complete (tag, content) pairs after the marker; a last tag without
    // content is not a block.
    const int blocks = hasData ? (elements.size() - 1) / 2 : 0;
    // Elements of marker, "Exif", data, "wofl" give (4 − 1) / 2 = 1 block, and the lone "wofl" is
    // dropped. With 70 blocks, 64 are shown and 6 are counted as omitted.
    m_shownBlocks = qMin(blocks, maxShownBlocks);
    m_omittedBlocks = blocks - m_shownBlocks;
    // Block k fills grid rows 2k (tag label) and 2k+1 (Save button) in column 0, and its text
    // spans both rows in column 1.
    for (int k = 0; k < m_shownBlocks; ++k) {
        const QByteArray &tag = elements.at(2 * k + 1);
        const QByteArray &content = elements.at(2 * k + 2);

        QLabel *label = new QLabel(this);
        // Plain text keeps any markup in a tag from being rendered.
        label->setTextFormat(Qt::PlainText);
        label->setText(QString::fromUtf8(tag));
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        grid->addWidget(label, 2 * k, 0);

        QPushButton *save = new QPushButton(tr("Save"), this);
        grid->addWidget(save, 2 * k + 1, 0);
        connect(save, &QPushButton::clicked, mapper, QOverload<>::of(&QSignalMapper::map));
        mapper->setMapping(save, k);

        QPlainTextEdit *text = new QPlainTextEdit(this);
        text->setReadOnly(true);
        text->setPlainText(QString::fromUtf8(content));
        grid->addWidget(text, 2 * k, 1, 2, 1);

        // When extra height is shared, Exif rows stretch half as much as the rows of other blocks.
        const int stretch = tag == QByteArray("Exif") ? 1 : 2;
        grid->setRowStretch(2 * k, stretch);
        grid->setRowStretch(2 * k + 1, stretch);
    }
    // The omitted-blocks line, then the OK box, take the rows after the last block.
    int row = 2 * m_shownBlocks;
    if (m_omittedBlocks > 0) {
        QLabel *more = new QLabel(this);
        more->setObjectName(QStringLiteral("lblOmittedBlocks"));
        more->setTextFormat(Qt::PlainText);
        more->setText(tr("%1 further tag(s) are not shown.").arg(m_omittedBlocks));
        grid->addWidget(more, row, 0, 1, 2);
        ++row;
    }
    QDialogButtonBox *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->setObjectName(QStringLiteral("buttonBox"));
    grid->addWidget(buttons, row, 0, 1, 2);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
}

kVR_Tarvel_ProfilePrivateDataDialog::~kVR_Tarvel_ProfilePrivateDataDialog()
{
    delete ui;
    ui = nullptr;
}

QString kVR_Tarvel_ProfilePrivateDataDialog::proposedFilePath(int row) const
{
    // Rows outside the shown blocks, omitted ones included, get no name.
    if (row < 0 || row >= m_shownBlocks)
        return QString();
    const QByteArray &tag = elements.at(2 * row + 1);
    const QString extension =
        tag == QByteArray("Exif") || tag == QByteArray("wofl") ? QStringLiteral("xml")
                                                               : QStringLiteral("txt");
    // For example, profile "sRGB" and tag "Exif" give the desktop path + "/sRGB - Exif.xml".
    return kVR_Tarvel_Application::desktopPath() + QLatin1Char('/') + profileName
           + QStringLiteral(" - ") + fileNamePart(QString::fromUtf8(tag)) + QLatin1Char('.')
           + extension;
}

void kVR_Tarvel_ProfilePrivateDataDialog::catchSaveBtnClicked(int row)
{
    if (row < 0 || row >= m_shownBlocks)
        return;
    const QString tag = QString::fromUtf8(elements.at(2 * row + 1));
    kVR_Tarvel_Dialogs *dialogs = kVR_Tarvel_Dialogs::instance();
    const QString path = dialogs->saveFileName(this, tr("Save '%1' tag into Text File").arg(tag),
                                               proposedFilePath(row), QString());
    // An empty name from the file dialog writes nothing.
    if (path.isEmpty())
        return;
    // Writes the raw content bytes, not the decoded text shown; a false result brings up the
    // warning.
    if (!kVR_Color_writeFileReplacing(path, elements.at(2 * row + 2)))
        dialogs->showWarning(nullptr, tr("Error", "Error message dialog title"),
                             tr("Cannot write the file '%1'!", "Error message dialog text")
                                 .arg(path));
}
