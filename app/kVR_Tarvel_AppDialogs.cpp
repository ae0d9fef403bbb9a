/*
 * Gives the application one replaceable way to ask the user for files, folders, confirmations and
 * new names. Each virtual method forwards to a QFileDialog static function, QMessageBox or
 * kVR_Tarvel_RenameDialog. instance() returns the object last passed to setInstance, kept in a
 * file-level pointer, or else a function-local default.
 */
#include "kVR_Tarvel_AppDialogs.h"

#include "kVR_Tarvel_RenameDialog.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {
// Null means instance() uses the default object.
kVR_Tarvel_AppDialogs *current = nullptr;
}

kVR_Tarvel_AppDialogs::~kVR_Tarvel_AppDialogs() = default;

QString kVR_Tarvel_AppDialogs::openFileName(QWidget *parent, const QString &caption,
                                            const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QStringList kVR_Tarvel_AppDialogs::openFileNames(QWidget *parent, const QString &caption,
                                                 const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileNames(parent, caption, folder, filter);
}

QString kVR_Tarvel_AppDialogs::saveFileName(QWidget *parent, const QString &caption,
                                            const QString &path, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, path, filter, nullptr,
                                        QFileDialog::DontConfirmOverwrite);
}

QString kVR_Tarvel_AppDialogs::existingDirectory(QWidget *parent, const QString &caption,
                                                 const QString &folder)
{
    return QFileDialog::getExistingDirectory(parent, caption, folder,
                                             QFileDialog::ShowDirsOnly);
}

bool kVR_Tarvel_AppDialogs::question(const QString &title, const QString &text)
{
    // No is the default button, so only an explicit Yes gives true.
    return QMessageBox::question(nullptr, title, text, QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No) == QMessageBox::Yes;
}

void kVR_Tarvel_AppDialogs::critical(const QString &title, const QString &text)
{
    QMessageBox::critical(nullptr, title, text);
}

void kVR_Tarvel_AppDialogs::warning(const QString &title, const QString &text)
{
    // Allocated on the heap and shown without exec, so the call returns at once. WA_DeleteOnClose
    // frees the box when the user closes it.
    QMessageBox *box = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setModal(false);
    box->show();
}

bool kVR_Tarvel_AppDialogs::rename(const QString &title, QString *text)
{
    // A null text starts the dialog empty; OK then still gives true but stores nothing.
    kVR_Tarvel_RenameDialog dialog(title, text ? *text : QString(), nullptr, Qt::WindowFlags());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (text)
        *text = dialog.text();
    return true;
}

kVR_Tarvel_AppDialogs *kVR_Tarvel_AppDialogs::instance()
{
    // Built on the first call and lives until the program ends.
    static kVR_Tarvel_AppDialogs defaultDialogs;
    return current ? current : &defaultDialogs;
}

void kVR_Tarvel_AppDialogs::setInstance(kVR_Tarvel_AppDialogs *dialogs)
{
    // Not owned: the caller must set null again before destroying dialogs.
    current = dialogs;
}
