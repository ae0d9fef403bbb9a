/*
 * Launches an external profiling program on a chart image after checking that the program path
 * names an executable regular file, passing a fixed argument list directly without any shell.
 */
#include "kVR_Tarvel_ProfilingApplication.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace kVR_Tarvel_ProfilingApplication {

QStringList arguments(const QString &imagePath)
{
    return QStringList{QStringLiteral("-useLastJob"), QStringLiteral("-chartImage"),
                       QDir::toNativeSeparators(imagePath)};
}

bool isExecutableFile(const QString &program)
{
    if (program.isEmpty())
        return false;
    const QFileInfo info(program);
    return info.isFile() && info.isExecutable();
}

bool start(const QString &program, const QString &imagePath)
{
    if (!isExecutableFile(program))
        return false;
    // The absolute path makes the started program the same file that isExecutableFile() checked
    // against the current directory.
    return QProcess::startDetached(QFileInfo(program).absoluteFilePath(), arguments(imagePath));
}

} // namespace kVR_Tarvel_ProfilingApplication
