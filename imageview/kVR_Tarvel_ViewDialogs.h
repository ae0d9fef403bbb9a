#ifndef KVR_TARVEL_VIEWDIALOGS_H
#define KVR_TARVEL_VIEWDIALOGS_H

#include <QString>

class QWidget;

// The file dialogs and message boxes of the image view, behind one object
// that tests replace (setInstance) to answer them without a user.
//
// The default answers with QFileDialog's static functions and shows every
// message as a non-modal message box without parent that deletes itself
// when closed.
class kVR_Tarvel_ViewDialogs
{
public:
    virtual ~kVR_Tarvel_ViewDialogs();

    // The chosen file, or empty when the user cancelled.
    virtual QString openFileName(QWidget *parent, const QString &caption, const QString &folder,
                                 const QString &filter);
    virtual QString saveFileName(QWidget *parent, const QString &caption, const QString &folder,
                                 const QString &filter);
    // A warning box (title "Error" as given) and an information box; both
    // return at once.
    virtual void warning(const QString &title, const QString &text);
    virtual void information(const QString &title, const QString &text);

    // The object in use; the default one unless a test set another.
    static kVR_Tarvel_ViewDialogs *instance();
    // Uses dialogs (not owned) from now on; null goes back to the default.
    static void setInstance(kVR_Tarvel_ViewDialogs *dialogs);
};

#endif
