#ifndef KVR_TARVEL_DIALOGS_H
#define KVR_TARVEL_DIALOGS_H

#include <QColor>
#include <QString>
#include <QStringList>

class QDialog;
class QWidget;

// The file, colour and message dialogs of the profile dialogs, and the modal
// runs of one dialog from within another (the curve editor from a profile
// dialog), behind one object that tests replace (setInstance) to answer them
// without a user and without timers.
//
// The default answers with QFileDialog's and QColorDialog's static
// functions, QMessageBox and QDialog::exec.
class kVR_Tarvel_Dialogs
{
public:
    virtual ~kVR_Tarvel_Dialogs();

    // The chosen file(s) or folder, empty when the user cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &folder,
                                 const QString &filter);
    virtual QStringList openFileNames(QWidget *parent, const QString &caption,
                                      const QString &folder, const QString &filter);
    // With the file dialog's default options: it asks itself before an
    // existing file is chosen.
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &path,
                                 const QString &filter);
    virtual QString existingDirectory(QWidget *parent, const QString &caption,
                                      const QString &folder);

    // A modal colour dialog started at initial; an invalid colour when the
    // user cancelled.
    virtual QColor color(QWidget *parent, const QColor &initial, const QString &title);

    // A modal question with Yes and No and no default button; true for Yes.
    virtual bool question(QWidget *parent, const QString &title, const QString &text);
    // Modal boxes with an OK button.
    virtual void information(QWidget *parent, const QString &title, const QString &text);
    virtual void warning(QWidget *parent, const QString &title, const QString &text);
    virtual void critical(QWidget *parent, const QString &title, const QString &text);
    // A warning box without explicit buttons, shown non-modally; returns at
    // once. With a parent the box belongs to it: it stays above the parent
    // and can be answered while the parent runs modally, and a parent has one
    // such box at a time (a new warning while it is open takes its place and
    // raises it).
    virtual void showWarning(QWidget *parent, const QString &title, const QString &text);

    // Runs dialog modally and returns its result (QDialog::exec).
    virtual int exec(QDialog *dialog);

    // Whether the file chosen in a save dialog may be written at completed,
    // the chosen name with the suffix the caller added. The file dialog asked
    // only about the chosen name, so an existing file at another completed
    // name is asked about here (question); true when nothing is replaced
    // unasked.
    bool confirmReplacing(QWidget *parent, const QString &caption, const QString &chosen,
                          const QString &completed);

    // The object in use; the default one unless a test set another.
    static kVR_Tarvel_Dialogs *instance();
    // Uses dialogs (not owned) from now on; null goes back to the default.
    static void setInstance(kVR_Tarvel_Dialogs *dialogs);
};

#endif
