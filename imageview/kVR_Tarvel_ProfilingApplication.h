#ifndef KVR_TARVEL_PROFILINGAPPLICATION_H
#define KVR_TARVEL_PROFILINGAPPLICATION_H

#include <QString>
#include <QStringList>

// Starting the maker's camera-profiling application on a chart image.
namespace kVR_Tarvel_ProfilingApplication {

// The arguments handed to the application: "-useLastJob", "-chartImage" and
// the image path in native form, each one argument (no quoting, no shell).
QStringList arguments(const QString &imagePath);

// Whether program names an existing regular file that may be executed.
bool isExecutableFile(const QString &program);

// Starts program detached with arguments(imagePath), without a shell and
// without waiting for it. False when program is no executable file or the
// start fails.
bool start(const QString &program, const QString &imagePath);

} // namespace kVR_Tarvel_ProfilingApplication

#endif
