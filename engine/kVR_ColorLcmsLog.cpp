/*
 * Installs, once per process through std::call_once, an lcms2 error handler that writes each error
 * code and message to qDebug.
 */
#include "kVR_ColorLcmsLog.h"

#include <QDebug>

#include <lcms2.h>

#include <mutex>

namespace {

void logToQt(cmsContext, cmsUInt32Number errorCode, const char *text)
{
    qDebug().noquote() << QStringLiteral("lcms2 error %1:").arg(errorCode)
                       << QString::fromUtf8(text ? text : "");
}

} // namespace

void kVR_Color_installLcmsLogHandler()
{
    static std::once_flag once;
    std::call_once(once, [] { cmsSetLogErrorHandler(logToQt); });
}
