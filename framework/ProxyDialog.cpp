/*
 * Edits the proxy settings kept in the settings store handed to the dialog. The constructor builds
 * the fixed-layout form and fills it from the store's p-prefixed keys. It then asks the secret
 * store for the password, which arrives later through a callback. Ok writes the form back and
 * syncs the store; Cancel only switches the proxy off. m_passwordLoaded, set by that callback,
 * tells pOK whether the password field holds the stored value.
 */
#include "ProxyDialog.h"

#include "kVRFrameworkEnvironment.h"
#include "kVRFrameworkPictures.h"
#include "kVRProxyPassword.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>

// The window flags leave only a title bar with a close button. The store is used, not owned, and
// must outlive the dialog, since the slots and the password callback write or read it.
ProxyDialog::ProxyDialog(QWidget *parent, QSettings *store)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowCloseButtonHint),
      m_store(store)
{
    buildForm();
    // The empty folder makes programFolder give the running program's folder, from which the
    // background label is decorated.
    kVRPictures::decorate(this, back, kVRFrameworkEnv::programFolder(QString()));

    lineEditHost->setText(m_store->value(QStringLiteral("phost")).toString());
    lineEditPort->setText(m_store->value(QStringLiteral("pport")).toString());
    // Only the exact text "SOCKS5" selects index 1; a missing or any other ptype shows HTTP at
    // index 0. pOK stores the combo's text, so the two items round-trip.
    comboBoxType->setCurrentIndex(
        m_store->value(QStringLiteral("ptype")).toString() == QLatin1String("SOCKS5") ? 1 : 0);
    checkBoxNeedLogin->setChecked(m_store->value(QStringLiteral("plogin")).toBool());
    lineEditUser->setText(m_store->value(QStringLiteral("puser")).toString());
    // Called by hand because the check box's clicked signal fires only on user clicks, not on
    // setChecked. Without it the user and password fields would stay enabled even with login off.
    pNeedLogin();

    // The secret store answers later; what the user typed meanwhile stays.
    kVRProxyPassword::read(kVRProxyPassword::locationOf(*m_store), this,
                           [this](const QString &password) {
                               // setText clears the modified flag, so isModified is true only when
                               // the text came from the user.
                               if (!lineEditPassword->isModified())
                                   lineEditPassword->setText(password);
                               m_passwordLoaded = true;
                               emit passwordLoaded();
                           });
}

void ProxyDialog::buildForm()
{
    setObjectName(QStringLiteral("ProxyDialog"));
    setWindowModality(Qt::ApplicationModal);
    // The fixed size matches the hand-placed geometries below. The #ProxyDialog selector colours
    // only the widget with that object name, not its children.
    setFixedSize(400, 240);
    setStyleSheet(QStringLiteral("#ProxyDialog{\nbackground-color: rgb(220, 220, 220);\n}"));
    QFont dialogFont = font();
    dialogFont.setPixelSize(13);
    setFont(dialogFont);

    auto label = [this](const char *name, const QRect &geometry) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setGeometry(geometry);
        return l;
    };
    auto edit = [this](const char *name, const QRect &geometry) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setGeometry(geometry);
        return e;
    };

    // Created first and covering the whole dialog, so the widgets created after it stack above it
    // as siblings.
    back = label("back", QRect(0, 0, 400, 240));
    labelPassword_2 = label("labelPassword_2", QRect(20, 20, 110, 24));
    lineEditHost = edit("lineEditHost", QRect(135, 20, 155, 24));
    labelDot = label("labelDot", QRect(293, 20, 8, 24));
    labelPassword_3 = label("labelPassword_3", QRect(302, 20, 36, 24));
    lineEditPort = edit("lineEditPort", QRect(338, 20, 50, 24));
    // Typing is held to 1 to 65535, but the field can still be left empty, which pOK treats as no
    // proxy.
    lineEditPort->setValidator(new QIntValidator(1, 65535, lineEditPort));
    lineEditPort->setInputMethodHints(Qt::ImhDigitsOnly);
    labelType = label("labelType", QRect(20, 52, 110, 24));
    comboBoxType = new QComboBox(this);
    comboBoxType->setObjectName(QStringLiteral("comboBoxType"));
    comboBoxType->setGeometry(135, 52, 100, 24);
    comboBoxType->addItems({QStringLiteral("HTTP"), QStringLiteral("SOCKS5")});
    checkBoxNeedLogin = new QCheckBox(this);
    checkBoxNeedLogin->setObjectName(QStringLiteral("checkBoxNeedLogin"));
    checkBoxNeedLogin->setGeometry(20, 88, 368, 24);
    checkBoxNeedLogin->setFont(dialogFont);
    labelUser = label("labelUser", QRect(20, 120, 110, 24));
    lineEditUser = edit("lineEditUser", QRect(135, 120, 253, 24));
    labelPassword = label("labelPassword", QRect(20, 152, 110, 24));
    lineEditPassword = edit("lineEditPassword", QRect(135, 152, 253, 24));
    lineEditPassword->setEchoMode(QLineEdit::Password);
    buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttonBox->setObjectName(QStringLiteral("buttonBox"));
    buttonBox->setGeometry(20, 196, 368, 30);

    retranslateUi();

    connect(checkBoxNeedLogin, &QCheckBox::clicked, this, &ProxyDialog::pNeedLogin);
    connect(buttonBox, &QDialogButtonBox::accepted, this, &ProxyDialog::pOK);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &ProxyDialog::pCancel);
}

// The source texts are German and go through the installed translators under the context
// ProxyDialog; with no matching translation they show as written.
void ProxyDialog::retranslateUi()
{
    setWindowTitle(QCoreApplication::translate("ProxyDialog", "Proxy-Server Konfiguration"));
    labelPassword_2->setText(QCoreApplication::translate("ProxyDialog", "Adresse:"));
    labelDot->setText(QCoreApplication::translate("ProxyDialog", ":"));
    labelPassword_3->setText(QCoreApplication::translate("ProxyDialog", "Port:"));
    labelType->setText(QCoreApplication::translate("ProxyDialog", "Typ:"));
    checkBoxNeedLogin->setText(
        QCoreApplication::translate("ProxyDialog", "Kennwort für Proxy-Server erforderlich"));
    labelUser->setText(QCoreApplication::translate("ProxyDialog", "Benutzername:"));
    labelPassword->setText(QCoreApplication::translate("ProxyDialog", "Kennwort:"));
}

// Writes the form only when both host and port are filled. Otherwise only puseproxy is set false,
// and the earlier host, port, type and login stay stored, so they reappear next time. With login
// off, user and password are left untouched.
void ProxyDialog::pOK()
{
    const QString host = lineEditHost->text();
    const QString port = lineEditPort->text();
    if (host.isEmpty() || port.isEmpty()) {
        m_store->setValue(QStringLiteral("puseproxy"), false);
    } else {
        m_store->setValue(QStringLiteral("puseproxy"), true);
        m_store->setValue(QStringLiteral("phost"), host);
        m_store->setValue(QStringLiteral("pport"), port);
        m_store->setValue(QStringLiteral("ptype"), comboBoxType->currentText());
        if (checkBoxNeedLogin->isChecked()) {
            m_store->setValue(QStringLiteral("plogin"), true);
            m_store->setValue(QStringLiteral("puser"), lineEditUser->text());
            // A password not yet read and not typed is left as it is stored.
            if (m_passwordLoaded || lineEditPassword->isModified())
                kVRProxyPassword::write(kVRProxyPassword::locationOf(*m_store),
                                        lineEditPassword->text());
        } else {
            m_store->setValue(QStringLiteral("plogin"), false);
        }
    }
    // Synced before accept, so a caller reading the store right after exec returns sees the new
    // values.
    m_store->sync();
    accept();
}

void ProxyDialog::pCancel()
{
    // Cancel switches the proxy off whatever its state before, leaving the other stored fields as
    // they are.
    m_store->setValue(QStringLiteral("puseproxy"), false);
    m_store->sync();
    reject();
}

void ProxyDialog::pNeedLogin()
{
    const bool login = checkBoxNeedLogin->isChecked();
    labelUser->setEnabled(login);
    lineEditUser->setEnabled(login);
    labelPassword->setEnabled(login);
    lineEditPassword->setEnabled(login);
}
