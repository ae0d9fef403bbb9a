/*
 * The image view's file dialogs and message boxes, behind one object that can be replaced for the
 * whole process. instance() returns the installed object when one is set, else a function-local
 * default. The default forwards file questions to QFileDialog and shows messages without blocking.
 */
#include "kVR_Tarvel_ViewDialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {

// Not owned; setInstance(nullptr) brings back the default.
kVR_Tarvel_ViewDialogs *installed = nullptr;

void showBox(QMessageBox::Icon icon, const QString &title, const QString &text)
{
    QMessageBox *box = new QMessageBox(icon, title, text, QMessageBox::Ok);
    // Qt frees the box when it is closed, since nothing keeps the pointer.
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A message box is modal by default; these are not.
    box->setWindowModality(Qt::NonModal);
    // show() returns at once, unlike exec(), so the caller does not wait for the user.
    box->show();
}

} // namespace

kVR_Tarvel_ViewDialogs::~kVR_Tarvel_ViewDialogs() = default;

QString kVR_Tarvel_ViewDialogs::openFileName(QWidget *parent, const QString &caption,
                                             const QString &folder, const QString &filter)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, filter);
}

QString kVR_Tarvel_ViewDialogs::saveFileName(QWidget *parent, const QString &caption,
                                             const QString &folder, const QString &filter)
{
    return QFileDialog::getSaveFileName(parent, caption, folder, filter);
}

void kVR_Tarvel_ViewDialogs::warning(const QString &title, const QString &text)
{
    showBox(QMessageBox::Warning, title, text);
}

void kVR_Tarvel_ViewDialogs::information(const QString &title, const QString &text)
{
    showBox(QMessageBox::Information, title, text);
}

kVR_Tarvel_ViewDialogs *kVR_Tarvel_ViewDialogs::instance()
{
    // Built on first use and kept until the program ends.
    static kVR_Tarvel_ViewDialogs standard;
    return installed ? installed : &standard;
}

void kVR_Tarvel_ViewDialogs::setInstance(kVR_Tarvel_ViewDialogs *dialogs)
{
    installed = dialogs;
}
