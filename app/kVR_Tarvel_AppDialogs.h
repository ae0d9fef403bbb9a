#ifndef KVR_TARVEL_APPDIALOGS_H
#define KVR_TARVEL_APPDIALOGS_H

#include <QString>
#include <QStringList>

class QWidget;

// The file dialogs, message boxes and the rename dialog of the application
// object and the collection windows, behind one object that tests replace
// (setInstance) to answer them without a user.
//
// The default answers with QFileDialog's static functions, QMessageBox and
// kVR_Tarvel_RenameDialog.
class kVR_Tarvel_AppDialogs
{
public:
    virtual ~kVR_Tarvel_AppDialogs();

    // The chosen file(s) or folder, empty when the user cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &folder,
                                 const QString &filter);
    virtual QStringList openFileNames(QWidget *parent, const QString &caption,
                                      const QString &folder, const QString &filter);
    // Asks nothing about an existing file: the caller completes the name
    // first and asks then (question).
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &path,
                                 const QString &filter);
    virtual QString existingDirectory(QWidget *parent, const QString &caption,
                                      const QString &folder);
    // A modal question with Yes and No; true for Yes.
    virtual bool question(const QString &title, const QString &text);
    // A modal error box.
    virtual void critical(const QString &title, const QString &text);
    // A non-modal warning box without parent; returns at once.
    virtual void warning(const QString &title, const QString &text);
    // Runs the rename dialog with title and *text; on OK *text becomes the
    // edited text and the result is true.
    virtual bool rename(const QString &title, QString *text);

    // The object in use; the default one unless a test set another.
    static kVR_Tarvel_AppDialogs *instance();
    // Uses dialogs (not owned) from now on; null goes back to the default.
    static void setInstance(kVR_Tarvel_AppDialogs *dialogs);
};

#endif
