/*
 * Builds and shows the framework's dialogs for one kVRFrameworkCore, taking texts from its product
 * description through findStyleElement and picture paths from kVRPictures. The about and support
 * panels first store the library version in the framework, because the dialogs read it back from
 * there. The splash panel goes on into the automatic update check.
 */
#include "kVRFrameworkPanels.h"

#include "AboutDialog.h"
#include "SplashScreen.h"
#include "SupportDialog.h"
#include "UpdateDialog.h"
#include "kVRFrameworkCore.h"
#include "kVRFrameworkPictures.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QUrl>

void kVRPanels::aboutPanel(kVRFrameworkCore &framework, QWidget *parent,
                           const QString &libraryVersion)
{
    const QString picture =
        kVRPictures::findPicture(framework.applicationFolder(), QStringLiteral("about.png"));
    AboutDialog dialog(parent, picture, framework.applicationFolder());
    dialog.setWindowFlags(Qt::Tool);
    // The version is stored before setInfo so that libraryVersion() returns it; unlike the support
    // panel, an empty libversion stays empty here.
    framework.setLibraryVersion(libraryVersion.isEmpty()
                                    ? framework.findStyleElement(QStringLiteral("libversion"))
                                    : libraryVersion);
    dialog.setInfo(framework.vendor(), framework.product(),
                   framework.findStyleElement(QStringLiteral("version")),
                   framework.findStyleElement(QStringLiteral("build")),
                   framework.libraryVersion(),
                   framework.findStyleElement(QStringLiteral("copyright")));
    dialog.exec();
}

void kVRPanels::supportPanel(kVRFrameworkCore &framework, QWidget *parent,
                             const QString &libraryVersion)
{
    SupportDialog dialog(parent);
    dialog.setWindowFlags(Qt::Tool);
    // Falls back in two steps: the caller's text, then libversion, then "N/A"; an empty argument
    // and no libversion give "N/A".
    QString version = libraryVersion;
    if (version.isEmpty())
        version = framework.findStyleElement(QStringLiteral("libversion"));
    if (version.isEmpty())
        version = QStringLiteral("N/A");
    framework.setLibraryVersion(version);
    // setInfo is handed the whole framework, which is why the version had to be stored first.
    dialog.setInfo(&framework);
    dialog.exec();
}

void kVRPanels::splashPanel(kVRFrameworkCore &framework)
{
    const QString picture =
        kVRPictures::findPicture(framework.applicationFolder(), QStringLiteral("splash.png"));
    // Made on the heap without a parent and shown without waiting, so this function returns while
    // the splash is still up.
    auto *splash = new SplashScreen(QPixmap(picture));
    splash->show();
    searchUpdate(framework, nullptr, false);
}

void kVRPanels::showHelp(kVRFrameworkCore &framework)
{
    // The file name's first word goes through the installed translators, so each interface
    // language looks for its own file; untranslated, with vendor V and product P, this is
    // Resources/manual V P.pdf.
    const QString localised = framework.resourcesFolder() + QLatin1Char('/')
                              + QCoreApplication::translate("QObject", "manual")
                              + QLatin1Char(' ') + framework.vendor() + QLatin1Char(' ')
                              + framework.product() + QStringLiteral(".pdf");
    if (QFileInfo::exists(localised)) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(localised));
        return;
    }
    const QString manual = framework.findStyleElement(QStringLiteral("manual"));
    if (manual.isEmpty())
        return;
    // The description's manual is a path relative to the program's folder; nothing opens when that
    // file is missing.
    const QString path = QDir(framework.applicationFolder()).absolutePath() + QLatin1Char('/')
                         + manual;
    if (QFileInfo::exists(path))
        QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void kVRPanels::searchUpdate(kVRFrameworkCore &framework, QWidget *parent, bool manual)
{
    auto *dialog = new UpdateDialog(parent, &framework);
    dialog->setWindowFlags(Qt::Tool);
    QString installed = framework.findStyleElement(QStringLiteral("pkgversion"));
    if (installed.isEmpty())
        installed = framework.findStyleElement(QStringLiteral("version"));
    // In automatic mode the dialog releases itself.
    dialog->startVersionRequest(framework.vendor(),
                                framework.findStyleElement(QStringLiteral("product")), installed,
                                framework.findStyleElement(QStringLiteral("vendorid")),
                                framework.findStyleElement(QStringLiteral("productid")), manual);
    if (manual)
        dialog->deleteLater();
}
