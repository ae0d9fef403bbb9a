/*
 * Keeps the proxy password in the system's secret store through QtKeychain. A scrambled file
 * beside the settings store serves as a fallback, and an old key in the settings store is moved
 * out. Reads and writes pass through one queue object so that only one keychain job runs at a
 * time. enqueue starts work when idle, each finished handler deals with its result and calls
 * finishCurrent, and that schedules startNext. Writes that a read causes are prepended, so they
 * run before work queued earlier.
 */
#include "kVRProxyPassword.h"

#include "kVRProxySettings.h"

#include "engine/kVR_ColorRegularFile.h"

#include <QFile>
#include <QFileInfo>
#include <QDir>
#include <QTimer>
#include <QtDebug>

#include <qt5keychain/keychain.h>

#include <memory>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char *const kKey = "ppassword";
// A scrambled password is short; a larger file is not ours.
const qint64 kMaxFallbackSize = 64 * 1024;

std::unique_ptr<QSettings> openStore(const kVRProxyPassword::Location &location)
{
    return std::make_unique<QSettings>(location.format, location.scope, location.organisation,
                                       location.application);
}

bool readFallback(const QString &path, QString *password)
{
    // Only a regular file is read: a pipe or device at the path would hold
    // up the caller (the GUI thread).
    QFile file;
    if (!kVR_Color_openRegularFile(file, path) || file.size() > kMaxFallbackSize)
        return false;
    *password = kVRProxy::unscramble(file.read(kMaxFallbackSize).trimmed());
    return true;
}

// The password goes into a new file that is private from its creation
// (mkostemp makes it 0600) and then replaces the old one whole, so no one can
// hold the file open from before or read it in between.
bool writeFallback(const QString &path, const QString &password)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDir().mkpath(folder);
    QByteArray temporary = QFile::encodeName(folder + QStringLiteral("/.ppassword-XXXXXX"));
    // mkostemp replaces the XXXXXX inside temporary itself, so the later rename and unlink use the
    // real name.
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    const QByteArray scrambled = kVRProxy::scramble(password);
    bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    // Handles partial writes: a 100-byte text written as 60 then 40 bytes ends with done at 100;
    // an interrupted call is retried, and a zero-length or failed write stops with failure.
    for (qsizetype done = 0; written && done < scrambled.size();) {
        const ssize_t n = ::write(fd, scrambled.constData() + done, size_t(scrambled.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        written = n > 0;
        done += n > 0 ? n : 0;
    }
    // The data reaches the disk before the rename, so the path never names a half-written file;
    // the descriptor is closed even after a failed write, and any failure removes only the
    // temporary.
    written = ::fsync(fd) == 0 && written;
    written = ::close(fd) == 0 && written;
    written = written && ::rename(temporary.constData(), QFile::encodeName(path).constData()) == 0;
    if (!written)
        ::unlink(temporary.constData());
    return written;
}

void removeLegacyKey(const kVRProxyPassword::Location &location)
{
    const auto store = openStore(location);
    if (store->contains(QLatin1String(kKey))) {
        store->remove(QLatin1String(kKey));
        store->sync();
    }
}

} // namespace

kVRProxyPassword::Location kVRProxyPassword::locationOf(const QSettings &store)
{
    Location location;
    location.format = store.format();
    location.scope = store.scope();
    location.organisation = store.organizationName();
    location.application = store.applicationName();
    return location;
}

QString kVRProxyPassword::serviceName(const Location &location)
{
    return location.organisation + QStringLiteral("/kVRFramework");
}

QString kVRProxyPassword::fallbackPath(const Location &location)
{
    const auto store = openStore(location);
    // The file lies next to the store's file: a store at ~/.config/Org/App.conf gives
    // ~/.config/Org/App.ppassword, and an empty application gives kVRFramework.ppassword.
    return QFileInfo(store->fileName()).absolutePath() + QLatin1Char('/')
           + (location.application.isEmpty() ? QStringLiteral("kVRFramework")
                                             : location.application)
           + QStringLiteral(".ppassword");
}

kVRProxyPassword *kVRProxyPassword::queue()
{
    // Created on the first call; later calls return the same object, so all operations share one
    // queue.
    static kVRProxyPassword *theQueue = new kVRProxyPassword;
    return theQueue;
}

void kVRProxyPassword::read(const Location &location, QObject *context,
                            std::function<void(const QString &)> done)
{
    Operation operation;
    operation.location = location;
    operation.context = context;
    // hasContext tells "no context given" apart from "context given but now null", so that
    // readFinished skips the callback only in the second case.
    operation.hasContext = context != nullptr;
    operation.done = std::move(done);
    queue()->enqueue(std::move(operation));
}

void kVRProxyPassword::write(const Location &location, const QString &password)
{
    queue()->enqueue(writeOperation(location, password));
}

kVRProxyPassword::Operation kVRProxyPassword::writeOperation(const Location &location,
                                                             const QString &password)
{
    Operation operation;
    operation.write = true;
    operation.location = location;
    operation.password = password;
    return operation;
}

void kVRProxyPassword::enqueue(Operation operation, bool first)
{
    if (first)
        m_pending.prepend(std::move(operation));
    else
        m_pending.enqueue(std::move(operation));
    // While a job runs, new work only waits; finishCurrent starts it later.
    if (!m_running)
        startNext();
}

void kVRProxyPassword::startNext()
{
    if (m_pending.isEmpty()) {
        m_running = false;
        emit idle();
        return;
    }
    m_running = true;
    m_current = m_pending.dequeue();
    const QString service = serviceName(m_current.location);
    QKeychain::Job *job = nullptr;
    if (m_current.write) {
        auto *writeJob = new QKeychain::WritePasswordJob(service);
        writeJob->setTextData(m_current.password);
        job = writeJob;
        connect(job, &QKeychain::Job::finished, this, &kVRProxyPassword::writeFinished);
    } else {
        job = new QKeychain::ReadPasswordJob(service);
        connect(job, &QKeychain::Job::finished, this, &kVRProxyPassword::readFinished);
    }
    // The library's own insecure fallback is off; the scrambled file takes that part instead.
    job->setInsecureFallback(false);
    job->setAutoDelete(true);
    job->setKey(QLatin1String(kKey));
    job->start();
}

void kVRProxyPassword::readFinished(QKeychain::Job *job)
{
    const Location location = m_current.location;
    QString password;
    bool found = false;
    if (job->error() == QKeychain::NoError) {
        password = static_cast<QKeychain::ReadPasswordJob *>(job)->textData();
        found = true;
    } else {
        // Any keychain error, not only a missing entry, leads to the fallback file.
        found = readFallback(fallbackPath(location), &password);
        // Kept in the file while no secret store answered; now that one
        // does, the password moves there (and the file goes).
        if (found && job->error() == QKeychain::EntryNotFound)
            m_pending.prepend(writeOperation(location, password));
    }

    const auto store = openStore(location);
    // A password found elsewhere makes the old settings key redundant, so it is removed; otherwise
    // the key's value becomes the password and a prepended write moves it into the secret store.
    if (store->contains(QLatin1String(kKey))) {
        if (found) {
            // A safe copy exists already.
            removeLegacyKey(location);
        } else {
            password = kVRProxy::unscramble(store->value(QLatin1String(kKey)).toByteArray());
            m_pending.prepend(writeOperation(location, password));
        }
    }

    // The callback receives an empty text when nothing was found anywhere.
    if (m_current.done && (!m_current.hasContext || m_current.context))
        m_current.done(password);
    finishCurrent();
}

void kVRProxyPassword::writeFinished(QKeychain::Job *job)
{
    const QString fallback = fallbackPath(m_current.location);
    bool stored = false;
    if (job->error() == QKeychain::NoError) {
        stored = true;
        if (QFile::exists(fallback))
            QFile::remove(fallback);
    } else {
        stored = writeFallback(fallback, m_current.password);
        if (!stored)
            qWarning("The proxy password could not be stored.");
    }
    // The old settings key goes only after the secret store or the file holds a copy.
    if (stored)
        removeLegacyKey(m_current.location);
    finishCurrent();
}

void kVRProxyPassword::finishCurrent()
{
    // Clearing the operation drops its callback and password before the next one starts.
    m_current = Operation();
    // The next job starts from the event loop, outside the finished job's
    // signal.
    QTimer::singleShot(0, this, &kVRProxyPassword::startNext);
}
