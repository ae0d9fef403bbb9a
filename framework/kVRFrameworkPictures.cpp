/*
 * Finds the picture files the framework's panels show, all below the program's Resources folder,
 * and applies the icon and background picture to a dialog.
 */
#include "kVRFrameworkPictures.h"

#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QPixmap>
#include <QStringList>

namespace {

QStringList pictureFolders(const QString &applicationFolder)
{
    const QString resources = applicationFolder + QStringLiteral("/Resources/");
    return {resources, resources + QStringLiteral("pics_oem/"),
            resources + QStringLiteral("Images/")};
}

} // namespace

QString kVRPictures::findPicture(const QString &applicationFolder, const QString &name)
{
    const QStringList folders = pictureFolders(applicationFolder);
    for (const QString &folder : folders) {
        if (QFileInfo::exists(folder + name))
            return folder + name;
    }
    // A path comes back even when no file exists, so callers can always build a QPixmap from it;
    // that pixmap is then null.
    return folders.last() + name;
}

QString kVRPictures::iconPicture(const QString &applicationFolder)
{
    const QStringList folders = pictureFolders(applicationFolder);
    // Only the first two folders count here, so an about.png that lies only in Images/ gives no
    // icon.
    for (int i = 0; i < 2; ++i) {
        const QString path = folders.at(i) + QStringLiteral("about.png");
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

QString kVRPictures::backgroundPicture(const QString &applicationFolder)
{
    return applicationFolder + QStringLiteral("/Resources/libkVRFramework/background.png");
}

void kVRPictures::decorate(QWidget *dialog, QLabel *back, const QString &applicationFolder)
{
    const QString icon = iconPicture(applicationFolder);
    if (!icon.isEmpty())
        dialog->setWindowIcon(QIcon(icon));
    // The label takes the dialog's size at the time of this call.
    back->setGeometry(0, 0, dialog->width(), dialog->height());
    back->setScaledContents(true);
    back->setPixmap(QPixmap(backgroundPicture(applicationFolder)));
    // lower() moves the label beneath its sibling widgets so the dialog's controls stay on top.
    back->lower();
}
