#ifndef KVR_TARVEL_RENAMEDIALOG_H
#define KVR_TARVEL_RENAMEDIALOG_H

#include <QDialog>
#include <QString>

class QDialogButtonBox;
class QLineEdit;
class QVBoxLayout;

// The one-line text dialog of the "&Rename..." command. The caller passes a
// translated window title and the text to edit, runs the dialog modally and
// reads text() after it was accepted. An empty text is accepted as well.
class kVR_Tarvel_RenameDialog : public QDialog
{
    Q_OBJECT

public:
    kVR_Tarvel_RenameDialog(const QString &title, const QString &text, QWidget *parent = nullptr,
                            Qt::WindowFlags flags = Qt::WindowFlags());
    ~kVR_Tarvel_RenameDialog() override;

    // The line edit's current text.
    QString text() const;

private:
    // The dialog's widgets; they are children of the dialog.
    struct Form
    {
        QVBoxLayout *verticalLayout = nullptr;
        QLineEdit *ledName = nullptr;
        QDialogButtonBox *buttonBox = nullptr;
    };
    void setupForm();

    Form *form = nullptr;
};

#endif
