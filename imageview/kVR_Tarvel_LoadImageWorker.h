#ifndef KVR_TARVEL_LOADIMAGEWORKER_H
#define KVR_TARVEL_LOADIMAGEWORKER_H

#include "imagefiles/Image.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMetaType>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>

// A loaded image handed from a load worker to its owner: the owner takes the
// pixels over (by swapping) without copying them.
typedef std::shared_ptr<Image> kVR_Tarvel_LoadedImage;

// What a load's preparation leaves for the owner (opaque to the worker): the
// owner keeps it until it has taken the image in.
typedef std::shared_ptr<const void> kVR_Tarvel_LoadPreparation;

// Loads one image file in a thread of its own.
//
// The owner creates the worker with the path and a cancel flag it keeps a
// share of, connects the signals and calls start(): the worker moves to a
// new low-priority thread, loads there and reports through its signals only;
// it writes into no memory of its owner. After finished() the thread ends,
// and the worker and its thread delete themselves, so the owner may go away
// at any time (signals queued to a destroyed owner are dropped).
//
// Files outside the common raster formats (camera raw files, PDF, ENVI
// headers, measurement files...) are loaded only while the worker holds the
// process-wide raw-decoding gate. Measurement files are first turned into a
// chart image ("qtx" through a CGATS reference file, "txt" and "cie"
// directly), which is then loaded like any image and arrives with
// Image::rawFile set, as a file of a suffix of none of the image kinds.
class kVR_Tarvel_LoadImageWorker : public QObject
{
    Q_OBJECT

public:
    typedef std::shared_ptr<std::atomic<bool>> CancelFlag;

    // A null cancel flag gets a fresh one (see cancelFlag()). A flag that is
    // already set when the load begins cancels it: the file is not touched.
    explicit kVR_Tarvel_LoadImageWorker(const QString &path, CancelFlag cancelFlag = CancelFlag());
    ~kVR_Tarvel_LoadImageWorker() override;

    const QString &path() const { return m_path; }
    // The shared flag; setting it cancels the load at its next check, also
    // while the load waits at the raw-decoding gate.
    CancelFlag cancelFlag() const { return m_cancel; }

    // Work the owner would otherwise do when the image arrives (building the
    // colour matches it takes), run in the worker's thread after a
    // successful load, before success(true, ...). It must touch no memory of
    // the owner: it gets the loaded record and gives what the owner keeps.
    typedef std::function<kVR_Tarvel_LoadPreparation(const Image &)> Preparation;
    // Sets the preparation; call before start().
    void setPreparation(Preparation preparation) { m_preparation = std::move(preparation); }
    // No progress is reported before the deadline, the end's neither: a
    // load that ends within it reaches its owner as success() and
    // finished() alone. Call before start().
    void setQuietUntil(QDeadlineTimer deadline) { m_quietUntil = deadline; }

    // Moves the worker to a new thread of low priority and starts loadImage()
    // there. Call once, from the worker's thread, after connecting. Gives the
    // new thread (null on a second call); it deletes itself later through the
    // calling thread's event loop, so it stays valid until that loop runs
    // again. The worker itself may be gone as soon as this returns.
    QThread *start();
    // Like start(), but the load runs in the process's pool of load threads
    // (as many as the machine has cores), queued behind the loads started
    // before it; the worker stays in the calling thread, reports from the
    // pool's thread and deletes itself through the calling thread's event
    // loop after finished(). False on a second call.
    bool startInPool();
    // The pool's loads running now, and the most that ever ran at once.
    static int loadsRunningInPool();
    // The pool's loads queued or running whose workers have not gone yet.
    static int loadsInPool();
    // Cancels every load queued or running in the pool (an arrival being
    // prepared finishes its steps, which are short) and waits at most
    // timeoutMs for all to end; then deletes the workers that ended and wait
    // for the caller's event loop. Called from the thread that started the
    // loads, as the program quits, before the caches and settings that loads
    // read go; loads started afterwards run as usual. False when some still
    // run.
    static bool cancelAllAndWait(int timeoutMs);
    static int mostLoadsRunningInPool();
    // The pool's size, and the room left for images loaded in the pool and
    // not yet taken by their owner (a load waits for room; as many as the
    // pool has threads).
    static int poolSize();
    static int poolRoomLeft();
    // The pool's loads that found no room and wait for it now.
    static int loadsWaitingForRoomInPool();

    // The owner has taken the image of success(true, ...) in, or dropped it:
    // its pixels no longer count as a load's in the memory budget. From the
    // first rows a load decodes until then they count there
    // (kVR_Tarvel_ImageMemory::loadsDecode), and at the latest until the
    // worker goes. The owner's thread.
    void imageTakenIn();
    // For tests: called in the load's thread right after its pixels begin
    // to count in the budget (nullptr: none).
    static void setCountedHook(const std::function<void()> &hook);

    // The shortest time, in ms, between two of the reader's progress reports
    // that a load passes on (40 ms; 0 passes every new whole percent).
    static void setProgressInterval(int ms);
    static int progressInterval();

signals:
    // The load has ended, whatever its outcome; the last signal of every run.
    void finished();
    // Fraction of the load done, 0.0 to 1.0: 0.0 first, then the reader's
    // own reports, at most once per whole percent and per progressInterval()
    // (the end always), then 1.0 for a loaded image or 0.0.
    void progress(double fraction);
    // true: the file was loaded and image holds it (after progress(1.0));
    // false: the file could not be loaded; image is null, or holds no pixels
    // and only why the load failed (Image::loadFailure) when that is known.
    // Not emitted for a cancelled load, which ends in progress(0.0) and
    // finished() only.
    void success(bool loaded, kVR_Tarvel_LoadedImage image);
    // What the preparation gave, when it gave something; emitted right before
    // success(true, ...).
    void prepared(kVR_Tarvel_LoadPreparation preparation);

public slots:
    // Sets the cancel flag and wakes the load if it waits at the gate. May be
    // called from any thread.
    void requestCancel();
    // Runs the load (connected to the thread's started() by start()).
    void loadImage();
    // Emits progress(progressFraction).
    void updateProgress(double progressFraction);

private:
    bool cancelled() const;
    // Image::load result of the file, measurement files through their chart.
    int loadFile(const QString &suffix);

    // Hooks of the working record, with the worker as user pointer.
    static bool loadWorkerCancelQuery(void *worker);
    static void loadWorkerProgress(void *worker, double fraction);

    const QString m_path;
    Image m_image; // the working record
    const CancelFlag m_cancel;
    Preparation m_preparation;
    bool m_started = false;
    // The whole percent last reported by the reader's hook, and when.
    int m_reportedPercent = 0;
    QElapsedTimer m_sinceReport;
    QDeadlineTimer m_quietUntil;
    // Emits progress(fraction) unless the load is still quiet.
    void report(double fraction);
    // The load holds room in the pool until the worker is deleted.
    bool m_holdsRoom = false;
    // The working record's pixels, once the reader has made them, count in
    // the memory budget until the owner takes them in.
    void countPixels();
    std::atomic<qint64> m_countedBytes{0};
};

Q_DECLARE_METATYPE(kVR_Tarvel_LoadedImage)
Q_DECLARE_METATYPE(kVR_Tarvel_LoadPreparation)

#endif
