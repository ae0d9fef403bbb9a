/*
 * Collects Qt messages while a MessageCapture lives. The constructor clears a process-wide list
 * and installs a handler that appends each message under a mutex, so messages from any thread are
 * kept. The destructor puts back the handler that was there before, and all() joins the messages
 * with newlines.
 */
#ifndef TARVEL_TESTS_MESSAGECAPTURE_H
#define TARVEL_TESTS_MESSAGECAPTURE_H

// The debug messages of the calling test, from every thread, collected while
// a capture lives.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace message_capture {

inline QMutex &capturedMutex()
{
    static QMutex mutex;
    return mutex;
}

inline QStringList &captured()
{
    static QStringList messages;
    return messages;
}

inline QtMessageHandler &previousHandler()
{
    static QtMessageHandler handler = nullptr;
    return handler;
}

// Message type and context are dropped, and the message is not passed on to the previous handler.
inline void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    QMutexLocker lock(&capturedMutex());
    captured() << message;
}

} // namespace message_capture

struct MessageCapture
{
    MessageCapture()
    {
        QMutexLocker lock(&message_capture::capturedMutex());
        message_capture::captured().clear();
        message_capture::previousHandler() =
            qInstallMessageHandler(message_capture::captureMessage);
    }
    ~MessageCapture() { qInstallMessageHandler(message_capture::previousHandler()); }
    QString all() const
    {
        QMutexLocker lock(&message_capture::capturedMutex());
        return message_capture::captured().join(QLatin1Char('\n'));
    }
};

#endif
