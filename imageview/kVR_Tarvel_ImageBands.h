#ifndef KVR_TARVEL_IMAGEBANDS_H
#define KVR_TARVEL_IMAGEBANDS_H

#include <functional>

class QThreadPool;
class kVR_ColorImage;
class kVR_ColorImageIF;

// Splitting a conversion into horizontal bands that run in parallel. Every
// band converts its own rows with its own colour matches (a match and its
// transforms belong to one thread).

// Rows of band j of count bands over a height: from j x height / count up to
// (j + 1) x height / count, computed in 64 bits.
int kVR_Tarvel_bandStart(int band, int height, int count);

// The number of bands for a height: 1 up to QThread::idealThreadCount(),
// each of at least minRows rows.
int kVR_Tarvel_bandCount(int height, int minRows);

// A view of rows firstRow .. firstRow + rows - 1 of the image, with the
// image's strides, colour space, depth and channels; null for an empty or
// out-of-range band. The caller owns the view (not the pixels).
kVR_ColorImage *kVR_Tarvel_bandView(kVR_ColorImageIF *image, int firstRow, int rows);

// Calls job(band, firstRow, rows) for every band of the height: band 0 in the
// calling thread, the others in a thread pool of this call's own, and
// returns when all have finished; the pool's threads have ended by then.
void kVR_Tarvel_runBands(int height, int count,
                         const std::function<void(int band, int firstRow, int rows)> &job);

// The same through pool, whose threads stay for the next call (a
// conversion of many strips starts its threads once) and end with the pool.
void kVR_Tarvel_runBands(int height, int count,
                         const std::function<void(int band, int firstRow, int rows)> &job,
                         QThreadPool &pool);

#endif
