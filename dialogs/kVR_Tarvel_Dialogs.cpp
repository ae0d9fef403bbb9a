/*
 * Lets the profile dialogs open their file, folder, colour and message dialogs, and run a dialog
 * modally, through virtual methods. The default bodies call QFileDialog's static functions,
 * QColorDialog, QMessageBox and QDialog::exec. A file-scope pointer holds the object that
 * instance() returns. setInstance swaps that object in, or with null falls back to a
 * function-local default, so callers should fetch instance() at each use rather than keep it.
 * confirmReplacing calls the virtual question, so a replacement object answers it too.
 */
#include "kVR_Tarvel_Dialogs.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {
// Not owned. While it is set, instance() hands it out, so a test's object must outlive its use or
// be unset with null first.
kVR_Tarvel_Dialogs *current = nullptr;
}

kVR_Tarvel_Dialogs::~kVR_Tarvel_Dialogs() = default;

QString kVR_Tarvel_Dialogs::openFileName(QWidget *parent, const QString &caption,
                                         const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QStringList kVR_Tarvel_Dialogs::openFileNames(QWidget *parent, const QString &caption,
                                              const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString kVR_Tarvel_Dialogs::saveFileName(QWidget *parent, const QString &caption,
                                         const QString &path, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, path, filter);
}

QString kVR_Tarvel_Dialogs::existingDirectory(QWidget *parent, const QString &caption,
                                              const QString &folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder, QFileDialog::ShowDirsOnly);
}

QColor kVR_Tarvel_Dialogs::color(QWidget *parent, const QColor &initial, const QString &title)
{
    QColorDialog dialog(initial, parent);
    dialog.setWindowTitle(title);
    // Any result other than Accepted, such as closing the window, gives an invalid QColor.
    if (dialog.exec() != QDialog::Accepted)
        return QColor();
    return dialog.selectedColor();
}

bool kVR_Tarvel_Dialogs::question(QWidget *parent, const QString &title, const QString &text)
{
    // With NoButton as the default, Enter picks no answer. Any result other than Yes counts as
    // false.
    return QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::NoButton)
           == QMessageBox::Yes;
}

void kVR_Tarvel_Dialogs::information(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::information(parent, title, text);
}

void kVR_Tarvel_Dialogs::warning(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::warning(parent, title, text);
}

void kVR_Tarvel_Dialogs::critical(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox::critical(parent, title, text);
}

void kVR_Tarvel_Dialogs::showWarning(QWidget *parent, const QString &title, const QString &text)
{
    // The object name marks the box so that a later call finds it among the parent's direct
    // children. Only a visible box is reused, and the last one found wins.
    static const QString boxName = QStringLiteral("kVR_Tarvel_warningBox");
    QMessageBox *box = nullptr;
    if (parent) {
        const auto open = parent->findChildren<QMessageBox *>(boxName, Qt::FindDirectChildrenOnly);
        for (QMessageBox *candidate : open)
            if (candidate->isVisible())
                box = candidate;
    }
    if (box) {
        box->setWindowTitle(title);
        box->setText(text);
    } else {
        // Without a parent the box is top-level. With WA_DeleteOnClose it frees itself when
        // closed, so nothing here keeps or deletes it.
        box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::NoButton, parent);
        box->setObjectName(boxName);
        box->setAttribute(Qt::WA_DeleteOnClose);
        // Non-modal, so show() returns at once and the box can be answered while the parent runs
        // its own modal loop.
        box->setModal(false);
    }
    box->show();
    box->raise();
    box->activateWindow();
}

bool kVR_Tarvel_Dialogs::confirmReplacing(QWidget *parent, const QString &caption,
                                          const QString &chosen, const QString &completed)
{
    // An equal name was already asked about by the save dialog, and a missing file replaces
    // nothing. Example: chosen 'a', completed 'a.icc' that exists, asks; chosen 'a.icc' does not.
    if (completed == chosen || !QFileInfo::exists(completed))
        return true;
    return question(parent, caption,
                    QCoreApplication::translate(
                        "kVR_Tarvel_Dialogs",
                        "The file '%1' already exists. Do you want to replace it?",
                        "Messagebox when saving a file")
                        .arg(QDir::toNativeSeparators(completed)));
}

int kVR_Tarvel_Dialogs::exec(QDialog *dialog)
{
    // A null dialog returns Rejected without running anything.
    return dialog ? dialog->exec() : QDialog::Rejected;
}

kVR_Tarvel_Dialogs *kVR_Tarvel_Dialogs::instance()
{
    // Built on the first call and kept until program exit.
    static kVR_Tarvel_Dialogs defaultDialogs;
    return current ? current : &defaultDialogs;
}

void kVR_Tarvel_Dialogs::setInstance(kVR_Tarvel_Dialogs *dialogs)
{
    current = dialogs;
}
