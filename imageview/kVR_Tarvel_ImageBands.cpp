#include "kVR_Tarvel_ImageBands.h"

#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorVectorState.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <memory>

int kVR_Tarvel_bandStart(int band, int height, int count)
{
    if (count <= 0)
        return 0;
    return int((long long)band * (long long)height / (long long)count);
}

int kVR_Tarvel_bandCount(int height, int minRows)
{
    const int ideal = std::max(1, QThread::idealThreadCount());
    if (height <= 0)
        return 1;
    const int byRows = minRows > 0 ? height / minRows : height;
    return std::max(1, std::min(ideal, byRows));
}

kVR_ColorImage *kVR_Tarvel_bandView(kVR_ColorImageIF *image, int firstRow, int rows)
{
    if (!image || rows <= 0 || firstRow < 0 || firstRow > image->height() - rows ||
        image->width() <= 0)
        return nullptr;
    unsigned char *origin = image->samplePointer(firstRow, 0, 0);
    if (!origin)
        return nullptr;
    return new kVR_ColorImage(origin, image->width(), rows, image->colorSpace(),
                              image->bitsPerSample(), image->channelCount(), image->rowStride(),
                              image->pixelStride(), image->sampleStride());
}

void kVR_Tarvel_runBands(int height, int count,
                         const std::function<void(int, int, int)> &job)
{
    if (count <= 1) {
        job(0, 0, height);
        return;
    }
    // A pool of this call's own: its destructor ends its threads, so no
    // thread outlives the conversion.
    QThreadPool pool;
    kVR_Tarvel_runBands(height, count, job, pool);
}

void kVR_Tarvel_runBands(int height, int count,
                         const std::function<void(int, int, int)> &job, QThreadPool &pool)
{
    if (count <= 1) {
        job(0, 0, height);
        return;
    }
    if (pool.maxThreadCount() < count - 1)
        pool.setMaxThreadCount(count - 1);
    // Waited for by their own count: the pool's waitForDone would end its
    // threads as well. Each job holds the count, which it may still touch
    // after the wait below has seen it and returned.
    const auto ended = std::make_shared<QSemaphore>();
    for (int band = 1; band < count; ++band) {
        const int first = kVR_Tarvel_bandStart(band, height, count);
        const int rows = kVR_Tarvel_bandStart(band + 1, height, count) - first;
        pool.start([&job, ended, band, first, rows] {
            kVR_Color_clearVectorState();
            job(band, first, rows);
            ended->release();
        });
    }
    job(0, 0, kVR_Tarvel_bandStart(1, height, count));
    ended->acquire(count - 1);
}
