/*
 * Runs one update check through a CorSOAPRequest. startVersionRequest stores the product data and
 * sends the request, while a half-second timer animates the progress bar. updateLabel turns the
 * answer into the label text, replacing bar and status line. The check boxes write the
 * automatic-check preference and the proxy switch; ticking the proxy opens ProxyDialog on the
 * framework-scope store and resends. m_request, a QPointer, is abandoned before a new one replaces
 * it and when the dialog goes.
 */
#include "UpdateDialog.h"

#include "CorSOAPRequest.h"
#include "ProxyDialog.h"
#include "kVRFrameworkCore.h"
#include "kVRFrameworkPictures.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

UpdateDialog::UpdateDialog(QWidget *parent, kVRFrameworkCore *framework)
    : QDialog(parent), m_framework(framework)
{
    buildForm();
    kVRPictures::decorate(this, back, m_framework->applicationFolder());
    label->hide();

    const QString organisation = m_framework->findStyleElement(QStringLiteral("vendor"))
                                 + QLatin1Char('.')
                                 + m_framework->findStyleElement(QStringLiteral("prefdomain"));
    // Named like the core's framework-scope store: organisation vendor + "." + prefdomain,
    // application kVRFramework. The dialog owns it as parent.
    m_store = new QSettings(QSettings::NativeFormat, QSettings::UserScope, organisation,
                            QStringLiteral("kVRFramework"), this);
    // Only "1" ticks the box; checkUpdate is read from the product-scope store.
    checkBox->setChecked(m_framework->prefsValue(QStringLiteral("checkUpdate"), false)
                         == QLatin1String("1"));
    checkBox_2->setChecked(m_store->value(QStringLiteral("puseproxy")).toBool());

    connect(label, &QLabel::linkActivated, this, &UpdateDialog::linkClicked);
    connect(checkBox, &QCheckBox::clicked, this, &UpdateDialog::autoCheckClicked);
    connect(checkBox_2, &QCheckBox::clicked, this, &UpdateDialog::proxyClicked);
    connect(okButton, &QPushButton::clicked, this, &QDialog::close);

    m_progressTimer = new QTimer(this);
    connect(m_progressTimer, &QTimer::timeout, this, &UpdateDialog::processTimer);
    m_progressTimer->start(500);
}

UpdateDialog::~UpdateDialog()
{
    // An unanswered request is abandoned, so its late answer reaches no deleted dialog, and it is
    // deleted through the event loop.
    if (m_request) {
        m_request->abandon();
        m_request->deleteLater();
    }
}

void UpdateDialog::buildForm()
{
    setObjectName(QStringLiteral("UpdateDialog"));
    setFixedSize(400, 200);
    setStyleSheet(QStringLiteral("#UpdateDialog{\nbackground-color: rgb(220, 220, 220);\n}"));
    setWindowTitle(QCoreApplication::translate("UpdateDialog", "Nach Updates suchen..."));

    back = new QLabel(this);
    back->setObjectName(QStringLiteral("back"));
    progressBar = new QProgressBar(this);
    progressBar->setObjectName(QStringLiteral("progressBar"));
    progressBar->setGeometry(20, 50, 360, 20);
    progressBar->setValue(0);
    progressBar->setTextVisible(false);
    progressLabel = new QLabel(this);
    progressLabel->setObjectName(QStringLiteral("progressLabel"));
    progressLabel->setGeometry(20, 20, 360, 24);
    QFont progressFont = progressLabel->font();
    progressFont.setPointSize(10);
    progressLabel->setFont(progressFont);
    progressLabel->setText(QCoreApplication::translate("UpdateDialog", "Suche nach Updates..."));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(20, 12, 360, 100);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    checkBox = new QCheckBox(this);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    checkBox->setGeometry(20, 118, 360, 22);
    checkBox->setText(
        QCoreApplication::translate("UpdateDialog", "Automatisch nach Updates suchen"));
    checkBox_2 = new QCheckBox(this);
    checkBox_2->setObjectName(QStringLiteral("checkBox_2"));
    checkBox_2->setGeometry(20, 142, 250, 22);
    checkBox_2->setText(QCoreApplication::translate("UpdateDialog", "Proxy Server Konfiguration"));
    okButton = new QPushButton(this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(300, 160, 80, 28);
    okButton->setAutoDefault(true);
    okButton->setText(QCoreApplication::translate("UpdateDialog", "Ok"));

    QFont resultFont = label->font();
    resultFont.setPixelSize(13);
    label->setFont(resultFont);
    checkBox->setFont(resultFont);
    checkBox_2->setFont(resultFont);
}

bool UpdateDialog::isNewer(const QString &installed, const QString &latest)
{
    // Compared as numbers per segment: installed "1.9" and latest "1.10" compare 9 with 10, so the
    // result is true where a text compare would say false.
    return QVersionNumber::compare(QVersionNumber::fromString(installed.trimmed()),
                                   QVersionNumber::fromString(latest.trimmed()))
           < 0;
}

void UpdateDialog::startVersionRequest(const QString &vendor, const QString &product,
                                       const QString &installedVersion, const QString &vendorId,
                                       const QString &productId, bool manual)
{
    Q_UNUSED(vendorId)
    m_manual = manual;
    const QString checkUpdate = m_framework->prefsValue(QStringLiteral("checkUpdate"), false);
    // In automatic mode an empty or "0" checkUpdate ends here: nothing is sent, and the unshown
    // dialog releases itself.
    if (!manual && (checkUpdate.isEmpty() || checkUpdate == QLatin1String("0"))) {
        m_progressTimer->stop();
        deleteLater();
        return;
    }
    m_vendor = vendor;
    m_product = product;
    m_installedVersion = installedVersion;
    m_productId = productId;
    sendRequest();
    // exec blocks until the user closes the dialog; the answer arrives through its event loop
    // meanwhile.
    if (manual)
        exec();
}

void UpdateDialog::sendRequest()
{
    if (m_request) {
        // Its late answer must not reach the label.
        m_request->abandon();
        m_request->deleteLater();
    }
    m_request = new CorSOAPRequest(m_framework->applicationFolder());
    connect(m_request.data(), &CorSOAPRequest::finishedVersionRequest, this,
            &UpdateDialog::updateLabel);
    m_request->requestProductData(CorSOAPRequest::accessKey(), m_productId);
}

void UpdateDialog::processTimer()
{
    // Each 500 ms tick adds 5, so the bar runs from 0 to 100 in 20 ticks (ten seconds), then
    // starts over at 0.
    m_progress += 5;
    if (m_progress > 100)
        m_progress = 0;
    progressBar->setValue(m_progress);
}

void UpdateDialog::updateLabel(int code)
{
    m_progressTimer->stop();
    progressBar->hide();
    progressLabel->hide();
    label->show();

    QString latest;
    QString file;
    // Read before the request is dropped. m_request is a QPointer, so it is null if the request is
    // already gone, and then both strings stay empty.
    if (m_request) {
        latest = m_request->latestVersion();
        file = m_request->fileName();
        // The answer is read; the request goes (not at once: it is emitting).
        m_request->deleteLater();
        m_request = nullptr;
    }

    bool showNow = false;
    // The three failure codes show tr texts under their source keys; only Answered goes on to
    // compare versions.
    if (code == CorSOAPRequest::Unusable) {
        label->setText(tr("rErrParse"));
    } else if (code == CorSOAPRequest::TimedOut) {
        label->setText(tr("rTimeout"));
    } else if (code != CorSOAPRequest::Answered) {
        label->setText(tr("rErrUnknown"));
    } else if (isNewer(m_installedVersion, latest)) {
        // The file name is percent-encoded into one path segment, e.g. "setup 2.dmg" becomes
        // "setup%202.dmg". The whole link is then HTML-escaped for the href.
        const QString link = QStringLiteral("http://") + CorSOAPRequest::downloadHost()
                             + QStringLiteral("/files/")
                             + QString::fromLatin1(QUrl::toPercentEncoding(file));
        // %5 appears twice and each occurrence is replaced. %4 is the link, so the arguments
        // follow the numbers, not their order in the text.
        label->setText(tr("A newer version of %1 %2<br>is available:<br>Installed version: "
                          "%3<br><b>Latest version: %5<br><a href=\"%4\">Download version %5 "
                          "now&hellip;</a>")
                           .arg(m_vendor.toHtmlEscaped(), m_product.toHtmlEscaped(),
                                m_installedVersion.toHtmlEscaped(), link.toHtmlEscaped(),
                                latest.toHtmlEscaped()));
        // Only the automatic path, and only with checkUpdate exactly "1", shows the hidden dialog.
        showNow = !m_manual
                  && m_framework->prefsValue(QStringLiteral("checkUpdate"), false)
                         == QLatin1String("1");
    } else {
        label->setText(tr("%1 %2 is up-to-date.")
                           .arg(m_vendor.toHtmlEscaped(), m_product.toHtmlEscaped()));
    }

    // Manual mode returns here, with the dialog already on screen under exec.
    if (m_manual)
        return;
    if (showNow)
        exec();
    // Automatic mode releases the dialog after every outcome, shown or not; when shown, only after
    // the user has closed it.
    deleteLater();
}

void UpdateDialog::linkClicked(const QString &link)
{
    // Only http or https links whose host matches the download host, compared without case, are
    // opened. Any click closes the dialog.
    const QUrl url(link, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if ((scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && url.host().compare(CorSOAPRequest::downloadHost(), Qt::CaseInsensitive) == 0)
        QDesktopServices::openUrl(url);
    close();
}

void UpdateDialog::autoCheckClicked()
{
    // Stored as "1" or "0" in the product scope, the values that startVersionRequest and the
    // constructor test.
    m_framework->setPrefsValue(QStringLiteral("checkUpdate"),
                               checkBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                               false);
}

void UpdateDialog::proxyClicked()
{
    // Stored and synced at once, so unticking switches the proxy off without a dialog.
    m_store->setValue(QStringLiteral("puseproxy"), checkBox_2->isChecked());
    m_store->sync();
    if (checkBox_2->isChecked()) {
        ProxyDialog proxyDialog(this, m_store);
        proxyDialog.exec();
    }
    // Reread because ProxyDialog may have turned puseproxy off, through Cancel or an empty host or
    // port.
    checkBox_2->setChecked(m_store->value(QStringLiteral("puseproxy")).toBool());
    // Resent after any proxy change, abandoning the request under way.
    sendRequest();
}
