#ifndef KVR_TARVEL_HOTFOLDERLIST_H
#define KVR_TARVEL_HOTFOLDERLIST_H

#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <atomic>
#include <memory>

#include <QThread>
#include <QThreadPool>

class QSignalMapper;

// One hot folder: its recipe, its four folders and its name; starts and
// stops its background worker and turns the worker's signals into a
// progress value and a status text. Lives in the GUI thread; created
// without parent and owned by a kVR_Tarvel_HotfolderList.
//
// The item keeps of its worker only the shared cancel flag and the thread
// it runs in; the worker deletes itself when its thread ends.
class kVR_Tarvel_HotfolderItem : public QObject
{
    Q_OBJECT

public:
    kVR_Tarvel_HotfolderItem(const kVR_Tarvel_ImageParameter &imageParameter,
                             const QString &inputFolderPath, const QString &processedFolderPath,
                             const QString &doneFolderPath, const QString &errorFolderPath,
                             const QString &name);
    // Asks a running worker to cancel; it finishes on its own.
    ~kVR_Tarvel_HotfolderItem() override;

    kVR_Tarvel_ImageParameter imageParameter() const { return m_imageParameter; }
    QString inputFolderPath() const { return m_inputFolderPath; }
    QString processedFolderPath() const { return m_processedFolderPath; }
    QString doneFolderPath() const { return m_doneFolderPath; }
    QString errorFolderPath() const { return m_errorFolderPath; }
    QString name() const { return m_name; }
    bool isActive() const { return m_isActive; }
    double progress() const { return m_progress; }
    QString status() const { return m_status; }

    // The input, processed and done folders exist and are writable, the
    // error folder too when it is set; the input folder is none of the
    // other three (it would convert its own results without end); and no
    // profile the recipe uses is missing.
    bool isPrepared() const;
    // Why the item is not prepared, as the row's status says it (naming the
    // first folder that is missing, read-only or not writable, or the
    // missing profile); empty when it is.
    QString unpreparedReason() const;
    // The first profile the recipe uses whose file is missing, else empty.
    QString missingProfile() const;
    // A profile path the stored recipe named but whose file was missing when
    // it was restored (the recipe then holds a default path instead).
    void setMissingStoredProfile(const QString &path);

    // The running (or finishing) worker's thread and cancel flag; null and
    // null when none was started.
    QThread *workerThread() const { return m_thread.data(); }
    std::shared_ptr<std::atomic<bool>> workerCancelFlag() const { return m_cancel; }

    // Time limit of the metadata tool for the workers started from now on.
    void setMetadataTimeout(int milliseconds) { m_metadataTimeout = milliseconds; }

signals:
    void activeChanged(bool isActive);
    void progressChanged(double progressFraction);
    void statusChanged(QString message);

public slots:
    void setImageParameter(const kVR_Tarvel_ImageParameter &imageParameter);
    void setInputFolderPath(const QString &inputFolderPath);
    void setProcessedFolderPath(const QString &processedFolderPath);
    void setDoneFolderPath(const QString &doneFolderPath);
    void setErrorFolderPath(const QString &errorFolderPath);
    void setName(const QString &name);
    void setIsActive(bool isActive);

private slots:
    void catchWorkerFinished();
    void catchWorkerProgress(double progressFraction);
    void catchWorkerProcessing(const QString &imageName);
    void catchWorkerSucceeded(const QString &imageName);
    void catchWorkerError(const QString &imageName);
    void catchWorkerEmbeddedProfileNotUsed(const QString &imageName);
    void catchWorkerMetadataNotCopied(const QString &imageName);
    void catchWorkerNotOpened(const QString &imageName, int loadFailure);
    void catchWorkerChangedMeanwhile(const QString &imageName);
    void catchWorkerGone(const QString &imageName);
    void catchWorkerFailedBecause(const QString &imageName, int errorCode, const QString &folder);
    void catchWorkerInputFolderBusy(bool busy);
    void catchWorkerNameNotUsable(const QString &shownName);
    void catchWorkerInputFolderLockBlocked(int why, const QString &lockPath,
                                           const QString &holder, int code);
    void catchWorkerNotConverted(const QString &imageName, int reason);
    void catchWorkerRecordsIgnored(const QString &firstName, int count);

private:
    void setStatus(const QString &status);

    kVR_Tarvel_ImageParameter m_imageParameter;
    QString m_inputFolderPath;
    QString m_processedFolderPath;
    QString m_doneFolderPath;
    QString m_errorFolderPath;
    QString m_name;
    QString m_missingStoredProfile;
    bool m_isActive = false;
    double m_progress = 0.0;
    QString m_status;
    // The file done last was read through the default profile in place of
    // what it embeds (empty when it was not).
    QString m_doneWithDefaultProfile;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QPointer<QThread> m_thread;
    int m_metadataTimeout = -1;
};

// The hot folders of the running application, each under a small id (1 and
// above; a new item takes the smallest free one). Relays every item's
// changes with its id and finds the item that watches a folder.
//
// The destructor removes every item, cancels every worker it ever started
// and waits for them (30 s at most) before it returns, so no worker outlives
// the settings and profiles it uses. A worker that does not stop in time is
// logged and the process ends at once, leaving the worker's data alone.
//
// Whenever a hot folder is added (the stored ones at start, active or not)
// or removed, what a killed run left in its folders is tidied in the
// background (Files::removeLeftoversUnlessServed): sources it had taken go
// back under their names, so that no file stays hidden when its hot folder
// is never switched on again.
class kVR_Tarvel_HotfolderList : public QObject
{
    Q_OBJECT

public:
    explicit kVR_Tarvel_HotfolderList(QObject *parent);
    ~kVR_Tarvel_HotfolderList() override;

    const QMap<int, kVR_Tarvel_HotfolderItem *> &items() const { return m_items; }
    kVR_Tarvel_HotfolderItem *item(int itemId) const { return m_items.value(itemId, nullptr); }
    // Empty for an id that is not in use.
    QString inputFolderPath(int itemId) const;
    // False for an id that is not in use.
    bool isItemActive(int itemId) const;
    // The first item (by id) whose input folder is folder, compared as
    // canonical paths; null when none is, or when folder does not exist.
    kVR_Tarvel_HotfolderItem *findByFolder(const QString &folder) const;
    // The id of the item last appended.
    int lastId() const { return m_lastId; }

    // Cancels every worker and waits for all of them, and for the tidying,
    // at most timeoutMs in all; true when all have ended.
    bool stopWorkers(int timeoutMs);
    // Waits at most timeoutMs for the tidying of added and removed hot
    // folders; true when none is left.
    bool waitForTidying(int timeoutMs);

signals:
    void itemAdded(int itemId);
    void itemRemoved(int itemId);
    void itemActiveChanged(int itemId, bool isActive);
    void itemProgressChanged(int itemId, double progressFraction);
    void itemStatusChanged(int itemId, QString status);

public slots:
    void append(const kVR_Tarvel_ImageParameter &imageParameter, const QString &inputFolderPath,
                const QString &processedFolderPath, const QString &doneFolderPath,
                const QString &errorFolderPath, const QString &name);
    void append(const kVR_Tarvel_ImageParameter &imageParameter, const QString &inputFolderPath,
                const QString &processedFolderPath, const QString &doneFolderPath,
                const QString &errorFolderPath);
    void removeItem(int itemId);
    void setItemIsActive(int itemId, bool isActive);

private slots:
    void catchItemActiveChanged(int itemId);
    void catchItemProgressChanged(int itemId);
    void catchItemStatusChanged(int itemId);

private:
    QMap<int, kVR_Tarvel_HotfolderItem *> m_items;
    QSignalMapper *activeMapper;
    QSignalMapper *progressMapper;
    QSignalMapper *statusMapper;
    // Workers of removed items that may still run.
    QList<QPair<std::shared_ptr<std::atomic<bool>>, QPointer<QThread>>> m_orphans;
    // Tidies the folders of added and removed hot folders.
    void tidy(const kVR_Tarvel_HotfolderItem *item);
    QThreadPool *m_tidying;
    // The list is being destroyed: its folders are not tidied again.
    bool m_closing = false;
    int m_lastId = 0;
};

#endif
