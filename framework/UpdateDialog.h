#ifndef UPDATEDIALOG_H
#define UPDATEDIALOG_H

#include <QDialog>
#include <QPointer>

#include "CorSOAPRequest.h"

class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSettings;
class QTimer;
class kVRFrameworkCore;

// The update check's dialog: asks the update service for the latest version
// of the product and tells whether the installed one is older. Manual mode
// shows it modally at once; automatic mode keeps it hidden and shows it only
// when a newer version is found and the automatic check is switched on. In
// automatic mode the dialog releases itself (deleteLater) when it has
// nothing more to do; in manual mode its creator releases it.
class UpdateDialog : public QDialog
{
    Q_OBJECT

public:
    UpdateDialog(QWidget *parent, kVRFrameworkCore *framework);
    ~UpdateDialog() override;

    // Sends the request (automatic mode only when checkUpdate is "1") and,
    // in manual mode, runs the dialog until the user closes it. The vendor id
    // is not used.
    void startVersionRequest(const QString &vendor, const QString &product,
                             const QString &installedVersion, const QString &vendorId,
                             const QString &productId, bool manual);

    // The request whose answer the dialog waits for or has shown.
    CorSOAPRequest *currentRequest() const { return m_request; }

    // True when latest is a higher version than installed; both are compared
    // as dotted numbers, blanks around them ignored.
    static bool isNewer(const QString &installed, const QString &latest);

private slots:
    void processTimer();
    void updateLabel(int code);
    void linkClicked(const QString &link);
    void autoCheckClicked();
    void proxyClicked();

private:
    void buildForm();
    void sendRequest();

    QLabel *back = nullptr;
    QProgressBar *progressBar = nullptr;
    QLabel *progressLabel = nullptr;
    QLabel *label = nullptr;
    QCheckBox *checkBox = nullptr;
    QCheckBox *checkBox_2 = nullptr;
    QPushButton *okButton = nullptr;

    QTimer *m_progressTimer = nullptr;
    int m_progress = 0;
    QPointer<CorSOAPRequest> m_request;
    kVRFrameworkCore *m_framework = nullptr;
    QString m_vendor;
    QString m_product;
    QString m_installedVersion;
    QString m_productId;
    bool m_manual = false;
    QSettings *m_store = nullptr;
};

#endif
