/*
 * Builds a fixed-size panel whose single rich-text label, filled by setInfo, lists the product's
 * contacts and versions with a mailto link made by supportMail. The constructor only lays out the
 * label. setInfo must run before the panel is shown, since it decorates the background and sets
 * the text. Clicking the link hands it to the desktop's mail handler through linkClicked.
 */
#include "SupportDialog.h"

#include "kVRFrameworkCore.h"
#include "kVRFrameworkPictures.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QLabel>
#include <QSysInfo>
#include <QUrlQuery>

SupportDialog::SupportDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SupportDialog"));
    setFixedSize(400, 300);
    setStyleSheet(QStringLiteral("#SupportDialog{\nbackground-color: rgb(220, 220, 220);\n}"));
    setWindowTitle(QCoreApplication::translate("SupportDialog", "Support"));
    back = new QLabel(this);
    back->setObjectName(QStringLiteral("back"));
    label = new QLabel(this);
    label->setObjectName(QStringLiteral("label"));
    label->setGeometry(10, 10, 380, 280);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setIndent(5);
    label->setWordWrap(true);
    connect(label, &QLabel::linkActivated, this, &SupportDialog::linkClicked);
}

QUrl SupportDialog::supportMail(const QString &address, const QString &vendor,
                                const QString &product, const QString &version,
                                const QString &build, const QString &libraryVersion,
                                const QString &bitness, const QString &system)
{
    // Starts with two blank lines before the listed values. The lines are separated by \n, which
    // the percent-encoding below turns into %0A.
    const QString body = QStringLiteral("\n\nProduct: ") + vendor + QLatin1Char(' ') + product
                         + QStringLiteral("\nVersion: ") + version + QStringLiteral(", build ")
                         + build + QLatin1Char(' ') + bitness
                         + QStringLiteral("\nProfiler version: ") + libraryVersion
                         + QStringLiteral("\nOS Version: ") + system;
    // Each value is percent-encoded as it goes in, so that delimiters in it
    // stay part of it.
    auto encoded = [](const QString &value) {
        return QString::fromLatin1(QUrl::toPercentEncoding(value));
    };
    QUrlQuery query;
    query.setQueryItems(
        {{QStringLiteral("subject"),
          encoded(QStringLiteral("Support-Request ") + vendor + QLatin1Char(' ') + product
                  + QLatin1Char(' ') + version)},
         {QStringLiteral("body"), encoded(body)}});
    QUrl url;
    url.setScheme(QStringLiteral("mailto"));
    // The address is taken as given and QUrl encodes what the path needs; setQuery then adds
    // subject and body, already encoded, joined by &.
    url.setPath(address, QUrl::DecodedMode);
    url.setQuery(query);
    return url;
}

// The texts come from the product description, except the system's name, which QSysInfo supplies,
// and the fixed bitness.
void SupportDialog::setInfo(kVRFrameworkCore *framework)
{
    m_framework = framework;
    kVRPictures::decorate(this, back, framework->applicationFolder());

    label->setTextFormat(Qt::RichText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::LinksAccessibleByMouse);
    QFont textFont = label->font();
    textFont.setPixelSize(12);
    label->setFont(textFont);

    const QString system = QSysInfo::prettyProductName();
    const QString bitness = QStringLiteral("64bit");
    const QString build = framework->findStyleElement(QStringLiteral("build"));
    const QString version = framework->findStyleElement(QStringLiteral("version"));
    const QString product = framework->findStyleElement(QStringLiteral("product"));
    const QString vendor = framework->findStyleElement(QStringLiteral("vendor"));
    const QString email = framework->findStyleElement(QStringLiteral("suppemail"));
    const QString phone = framework->findStyleElement(QStringLiteral("suppphone"));
    const QString library = framework->libraryVersion();

    // Fully encoded so the link holds only ASCII. It is HTML-escaped before going into the href,
    // which turns each & between query items into &amp;.
    const QString mail =
        supportMail(email, vendor, product, version, build, library, bitness, system)
            .toString(QUrl::FullyEncoded);
    // %10 stays unused; %11 follows %9. The values of %1 to %9 go in in one
    // pass; a "%11" in one of them would be replaced too, which no value of
    // the product description or the system's name holds.
    label->setText(tr("For Support-Requests please contact %1<br><br>by E-Mail: <a "
                      "href=\"%3\">%2</a><br>or by Phone: %4<br><br>providing the following "
                      "information:<br>Product: %1 %5<br>Version: %6, build %7 %9<br>Profiler "
                      "version: %8<br>OS Version: %11")
                       .arg(vendor, email, mail.toHtmlEscaped(), phone, product, version, build,
                            library, bitness)
                       .replace(QLatin1String("%11"), system));
}

// The label's only link is the mailto href from setInfo. After the label unescapes the attribute
// it is the fully encoded URL again, which strict parsing accepts.
void SupportDialog::linkClicked(const QString &link)
{
    QDesktopServices::openUrl(QUrl(link, QUrl::StrictMode));
}
