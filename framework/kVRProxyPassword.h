#ifndef KVRPROXYPASSWORD_H
#define KVRPROXYPASSWORD_H

#include <QObject>
#include <QPointer>
#include <QQueue>
#include <QSettings>
#include <QString>

#include <functional>

namespace QKeychain {
class Job;
}

// The proxy password of the update service, kept in the desktop's secret
// store (the Secret Service, through Qt5Keychain; never its insecure
// fallback) under the service <organisation>/kVRFramework and the key
// "ppassword". Where no secret store answers, the scrambled password goes to
// a file of mode 0600 beside the framework-scope settings file; once a secret
// store answers, a read moves it there. The password
// never goes to a settings store, a log or a message. A "ppassword" key left
// in the settings store by another installation is read when the secret
// store has nothing, and removed once the password is stored safely.
//
// The secret store answers asynchronously; the operations run one after
// another in the order they were asked for, so a read asked for after a
// write sees the written password. GUI thread only.
class kVRProxyPassword : public QObject
{
    Q_OBJECT

public:
    // Where a password belongs: the settings store it goes with.
    struct Location
    {
        QSettings::Format format = QSettings::NativeFormat;
        QSettings::Scope scope = QSettings::UserScope;
        QString organisation;
        QString application;
    };
    static Location locationOf(const QSettings &store);

    // The secret store's service name: organisation + "/kVRFramework".
    static QString serviceName(const Location &location);
    // The private file used when no secret store answers.
    static QString fallbackPath(const Location &location);

    // Reads the password; done(password) runs in the GUI thread when the
    // read ends, unless context has been destroyed by then. An absent
    // password reads as an empty text.
    static void read(const Location &location, QObject *context,
                     std::function<void(const QString &)> done);
    // Stores the password (an empty one too).
    static void write(const Location &location, const QString &password);

    // The process-wide queue; idle() is emitted whenever its last operation
    // has ended.
    static kVRProxyPassword *queue();
    bool isIdle() const { return !m_running && m_pending.isEmpty(); }

signals:
    void idle();

private:
    struct Operation
    {
        bool write = false;
        Location location;
        QString password;
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void(const QString &)> done;
    };

    kVRProxyPassword() = default;
    static Operation writeOperation(const Location &location, const QString &password);
    void enqueue(Operation operation, bool first = false);
    void startNext();
    void readFinished(QKeychain::Job *job);
    void writeFinished(QKeychain::Job *job);
    void finishCurrent();

    QQueue<Operation> m_pending;
    Operation m_current;
    bool m_running = false;
};

#endif
