// The curve-file buttons of the tone-curve editor: Save, Load and Delete of
// the ".curv" files in the user's curves folder.

#include "kVR_Tarvel_EditProfileDialog.h"

#include "kVR_Tarvel_CurveFiles.h"
#include "kVR_Tarvel_Dialogs.h"
#include "ui_kVR_Tarvel_EditProfileDialog.h"

#include "app/core/kVR_Tarvel_Application.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// Rebuilds the file menu from scratch: each entry shows the file name and carries the full path as
// its data, which Load and Delete read back; the order is whatever the directory listing gives, as
// no sorting is asked for.
void kVR_Tarvel_EditProfileDialog::refreshCurveFiles()
{
    ui->ged_menuCurve_PBN->clear();
    const QString folder = kVR_Tarvel_Application::curvesPath();
    const QStringList names = QDir(folder).entryList(QStringList() << "*.curv", QDir::Files,
                                                     QDir::Unsorted);
    for (const QString &name : names)
        ui->ged_menuCurve_PBN->addItem(name, folder + "/" + name);
}

void kVR_Tarvel_EditProfileDialog::on_ged_saveCurve_PBN_clicked()
{
    const QString folder = kVR_Tarvel_Application::curvesPath();
    // The folder may not exist yet on first use; mkpath creates it with any missing parents, so
    // the save dialog can open in it.
    QDir().mkpath(folder);
    kVR_Tarvel_Dialogs *dialogs = kVR_Tarvel_Dialogs::instance();
    const QString caption = tr("Save Curve as", "Save dialog caption");
    const QString chosen = dialogs->saveFileName(this, caption, folder, QString());
    // An empty name means the save dialog was cancelled; the menu is still refreshed so that it
    // matches the folder.
    if (chosen.isEmpty()) {
        refreshCurveFiles();
        return;
    }
    QString path = chosen;
    // Names typed without the extension get it, so that refreshCurveFiles, which lists only
    // "*.curv", shows the file: "warm" is saved as "warm.curv".
    if (!path.endsWith(".curv"))
        path += ".curv";
    // Both the typed name and the name with the extension go to the replace question; declining
    // writes nothing and only refreshes the menu.
    if (!dialogs->confirmReplacing(this, caption, chosen, path)) {
        refreshCurveFiles();
        return;
    }

    QSaveFile file(path);
    bool saved = false;
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        qDebug() << "Error, cannot create curve file\n";
    } else {
        const QByteArray text = kVR_Tarvel_curveFileText(curves);
        // QSaveFile writes to a temporary file and replaces the target only on commit, so a short
        // write or a failed commit leaves any earlier file of that name as it was; saved needs
        // both the full byte count and a successful commit.
        saved = file.write(text) == text.size() && file.commit();
    }
    if (!saved) {
        dialogs->showWarning(
            this, tr("Error", "Error message dialog title"),
            tr("Could not save curve file '%1'!", "Error message dialog text")
                .arg(QFileInfo(path).fileName()));
        // On failure the menu is left as it was, since no file was added.
        return;
    }
    refreshCurveFiles();
}

void kVR_Tarvel_EditProfileDialog::on_ged_loadCurve_PBN_clicked()
{
    // The path is the item data set by refreshCurveFiles; it is empty when the folder holds no
    // curve files.
    const QString path = ui->ged_menuCurve_PBN->currentData().toString();
    if (path.isEmpty())
        return;
    const QString fileName = QFileInfo(path).fileName();
    // A file that is not taken is named with the reason, in a box of the
    // editor's own (the editor runs modally); the curves and the profile stay
    // as they were.
    const auto refuse = [&](const QString &text) {
        kVR_Tarvel_Dialogs::instance()->showWarning(this, tr("Error", "Error message dialog title"),
                                                    text);
    };
    QFile file(path);
    // A curve file is a few lines; anything far larger is not one.
    const bool opened = file.open(QIODevice::ReadOnly);
    // A size of -1 stands for a file that did not open, and it is reported as unreadable below.
    const qint64 size = opened ? file.size() : -1;
    QByteArray text;
    if (size >= 0 && size <= kVR_Tarvel_maxCurveFileSize)
        text = file.read(kVR_Tarvel_maxCurveFileSize + 1);
    const bool readError = size < 0 || file.error() != QFileDevice::NoError;
    file.close();
    if (readError) {
        refuse(tr("Curve file '%1' was not loaded: it cannot be read.", "Error message dialog text")
                   .arg(fileName));
        return;
    }
    // Both the size seen at opening and the bytes actually read are checked against the limit.
    if (size > kVR_Tarvel_maxCurveFileSize || text.size() > kVR_Tarvel_maxCurveFileSize) {
        refuse(tr("Curve file '%1' was not loaded: it is larger than 1 MiB.",
                  "Error message dialog text")
                   .arg(fileName));
        return;
    }
    kVR_Tarvel_CurveFileProblem problem;
    // The text is parsed straight into the editor's records; problem.record is the index of the
    // record at fault, which picks the curve name shown in the message.
    kVR_Tarvel_readCurveFileText(text, &curves, &problem);
    // Reading may reallocate the record list, so the canvas is pointed back at the current record
    // before anything else uses it.
    keepCanvasOnCurrentRecord();
    // The curve as the editor's choice names it.
    const QString curve = ui->comboBox_item->itemText(problem.record);
    switch (problem.kind) {
    case kVR_Tarvel_CurveFileProblem::TooFewPoints:
        refuse(tr("Curve file '%1' was not loaded: curve %2 has fewer than two points.",
                  "Error message dialog text")
                   .arg(fileName, curve));
        return;
    case kVR_Tarvel_CurveFileProblem::NotIncreasing:
        refuse(tr("Curve file '%1' was not loaded: the x values of curve %2 do not increase "
                  "strictly.",
                  "Error message dialog text")
                   .arg(fileName, curve));
        return;
    case kVR_Tarvel_CurveFileProblem::None:
    case kVR_Tarvel_CurveFileProblem::NotACurveFile:
        break;
    }
    // This is reached only when neither of the two refused cases above returned.
    emit signalSplineChanged();
}

void kVR_Tarvel_EditProfileDialog::on_ged_deleteCurve_PBN_clicked()
{
    const QString path = ui->ged_menuCurve_PBN->currentData().toString();
    if (!path.isEmpty())
        QFile::remove(path);
    // The menu is refreshed whether or not the removal succeeded, so it always matches what is on
    // disk.
    refreshCurveFiles();
}
