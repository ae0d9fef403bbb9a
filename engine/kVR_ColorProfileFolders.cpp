/*
 * Builds the colour-folder list from the XDG variables plus the fixed colord folder, keeping only
 * existing folders that do not resolve to one already kept. It then walks them depth first for ICC
 * files. One set of canonical paths is shared across a whole scan, so a folder reached twice
 * through links is read once. The program's own folder is the only kept state, guarded by a mutex
 * so any thread may set or read it.
 */
#include "engine/kVR_ColorProfileFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QStandardPaths>

namespace {

const char kIccSubfolder[] = "/color/icc";
const char kColordFolder[] = "/var/lib/colord/icc";
const char kDefaultDataDirs[] = "/usr/local/share:/usr/share";
const char kCameraProfileTail[] = "/Adobe/CameraRaw/CameraProfiles/";

QMutex programFolderMutex;
QString programFolder;

QString withTrailingSlash(const QString &path)
{
    return path.endsWith(QLatin1Char('/')) ? path : path + QLatin1Char('/');
}

// The value of an XDG variable; empty when unset or empty.
QString xdgVariable(const char *name)
{
    // qgetenv gives an empty array for an unset variable, so unset and empty behave alike.
    return QString::fromLocal8Bit(qgetenv(name));
}

QString userDataHome()
{
    const QString value = xdgVariable("XDG_DATA_HOME");
    // A relative value is ignored like an unset one, so XDG_DATA_HOME=data falls back to
    // ~/.local/share.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// Every candidate folder in search order, whether it exists or not.
QStringList candidateColorFolders()
{
    QStringList candidates;
    candidates.append(QDir::cleanPath(userDataHome() + QLatin1String(kIccSubfolder)));

    QString dataDirs = xdgVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty())
        dataDirs = QLatin1String(kDefaultDataDirs);
    // SkipEmptyParts drops empty entries, so ":/opt/share" yields only /opt/share/color/icc.
    const QStringList entries = dataDirs.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString &entry : entries) {
        if (QDir::isAbsolutePath(entry))
            candidates.append(QDir::cleanPath(entry + QLatin1String(kIccSubfolder)));
    }

    candidates.append(QLatin1String(kColordFolder));
    return candidates;
}

// Scans folder into result. visited holds the canonical paths of the folders
// already scanned; a folder found there again (a symbolic-link loop, or a
// link to a folder scanned elsewhere) is skipped.
void scanFolder(const QString &folder, QSet<QString> &visited, QStringList &result)
{
    const QFileInfo folderInfo(folder);
    if (!folderInfo.isDir())
        return;
    const QString canonical = folderInfo.canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical))
        return;
    // Marked before recursing, so a link from a subfolder back to this one stops at the check
    // above instead of looping.
    visited.insert(canonical);

    const QDir dir(folder);
    const QFileInfoList subfolders =
        dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Subfolders are scanned before the folder's own files, so deeper files come first in the
    // result.
    for (const QFileInfo &subfolder : subfolders)
        scanFolder(subfolder.absoluteFilePath(), visited, result);

    // QDir matches name filters without regard to case unless told otherwise.
    const QStringList filters{QStringLiteral("*.icc"), QStringLiteral("*.icm")};
    const QFileInfoList files = dir.entryInfoList(filters, QDir::Files, QDir::Unsorted);
    for (const QFileInfo &file : files) {
        if (file.size() > kVR_Color_maxProfileFileSize)
            continue;
        result.append(file.absoluteFilePath());
    }
}

} // namespace

QStringList kVR_Color_systemColorFolders()
{
    QStringList folders;
    QSet<QString> seen;
    const QStringList candidates = candidateColorFolders();
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (!info.isDir())
            continue;
        const QString canonical = info.canonicalFilePath();
        if (canonical.isEmpty() || seen.contains(canonical))
            continue;
        seen.insert(canonical);
        // The candidate as written, not its canonical form, is listed, so link names from the
        // environment stay in the path.
        folders.append(withTrailingSlash(candidate));
    }
    return folders;
}

QString kVR_Color_systemColorFolder()
{
    const QStringList folders = kVR_Color_systemColorFolders();
    if (!folders.isEmpty())
        return folders.first();
    // Built from the same user folder as the first candidate, with no check that it exists.
    return withTrailingSlash(QDir::cleanPath(userDataHome() + QLatin1String(kIccSubfolder)));
}

QStringList kVR_Color_scanProfileFolder(const QString &folder)
{
    QStringList result;
    if (folder.isEmpty())
        return result;
    QSet<QString> visited;
    scanFolder(folder, visited, result);
    return result;
}

QStringList kVR_Color_scanSystemColorFolders()
{
    QStringList result;
    // One visited set across all folders, so a colour folder linked from an earlier one adds its
    // files only once.
    QSet<QString> visited;
    const QStringList folders = kVR_Color_systemColorFolders();
    for (const QString &folder : folders)
        scanFolder(folder, visited, result);
    // Scanned last with the same visited set, so the program folder adds nothing already found in
    // a colour folder.
    const QString own = kVR_Color_programProfileFolder();
    if (!own.isEmpty())
        scanFolder(own, visited, result);
    return result;
}

void kVR_Color_setProgramProfileFolder(const QString &folder)
{
    QMutexLocker lock(&programFolderMutex);
    programFolder = folder;
}

QString kVR_Color_programProfileFolder()
{
    QMutexLocker lock(&programFolderMutex);
    return programFolder;
}

QString kVR_Color_cameraProfileFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (folder.isEmpty())
        return QString();
    // Backslashes become forward slashes, so the fixed tail joins with a single separator style.
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return folder + QLatin1String(kCameraProfileTail);
}
