#ifndef PROXYDIALOG_H
#define PROXYDIALOG_H

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QSettings;

// The proxy settings of the update service, kept in the framework-scope
// store the dialog is given (not owned). Ok stores the form, Cancel switches
// the proxy off. The password field is filled when the secret store has
// answered; the password is stored there, never in the settings store.
class ProxyDialog : public QDialog
{
    Q_OBJECT

public:
    ProxyDialog(QWidget *parent, QSettings *store);

    // True once the stored password has been read into the form.
    bool isPasswordLoaded() const { return m_passwordLoaded; }

public slots:
    void pOK();
    void pCancel();
    void pNeedLogin();

signals:
    // The stored password has been read into the form.
    void passwordLoaded();

private:
    void buildForm();
    void retranslateUi();

    QLabel *back = nullptr;
    QLabel *labelPassword_2 = nullptr;
    QLineEdit *lineEditHost = nullptr;
    QLabel *labelDot = nullptr;
    QLabel *labelPassword_3 = nullptr;
    QLineEdit *lineEditPort = nullptr;
    QLabel *labelType = nullptr;
    QComboBox *comboBoxType = nullptr;
    QCheckBox *checkBoxNeedLogin = nullptr;
    QLabel *labelUser = nullptr;
    QLineEdit *lineEditUser = nullptr;
    QLabel *labelPassword = nullptr;
    QLineEdit *lineEditPassword = nullptr;
    QDialogButtonBox *buttonBox = nullptr;

    QSettings *m_store = nullptr;
    bool m_passwordLoaded = false;
};

#endif
