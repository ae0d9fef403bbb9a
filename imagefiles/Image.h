#ifndef IMAGE_H
#define IMAGE_H

#include "RawImage.h"
#include "TransferFunction.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

class QFile;
class QSize;

// One loaded image: its pixels, the ICC profile and IPTC block embedded in
// the file (byte for byte as stored; empty when there is none), the TIFF
// transfer curves, what kind of colour data the pixels hold, and the hooks
// through which a running load reports progress and learns that it was
// cancelled.
//
// A plain value class. Copies are deep and have no hooks; swap exchanges
// everything but the hooks, which stay with their image. An image belongs to
// one thread at a time; the hooks are called from the loading thread.
class Image
{
public:
    // Results of load.
    enum LoadResult {
        loadUnreadable = 0, // a listed raster format whose first 10 bytes cannot be read
        loadFailed = 1,     // unsupported content, a reader failed, or cancelled
        loadDone = 2        // the pixel buffer is filled
    };

    // Why a load failed, as far as the readers know (loadFailure).
    enum LoadFailure {
        failureUnknown = 0,
        failureUnreadable = 1,     // missing or not readable
        failureNotRegularFile = 2, // a folder, pipe or device
        failureTooLarge = 3,       // the claimed size is over the pixel budget
        failureTiled = 4,          // a TIFF image stored in tiles
        failureDamaged = 5,        // the file's data are cut short or corrupt
        failureGrey = 6,           // grey pixels, which are not taken
        failurePlanar = 7          // a TIFF image whose channels lie in separate planes
    };

    // What the pixels hold (colorKind).
    enum ColorKind {
        kindNothing = 0,
        kindRgb = 1,
        kindCmyk = 2,
        kindLab = 3,
        kindSpectral = 4,
        kindSeparations = 5,
        kindOther = 6,
        kindMonochromeRaw = 7
    };

    typedef bool (*CancelQuery)(void *userPointer);
    typedef void (*ProgressCallback)(void *userPointer, double fraction);

    Image();
    Image(const Image &source);
    Image &operator=(const Image &source);
    ~Image();

    void swap(Image &other) noexcept;

    // Resets the record and loads the file; a LoadResult. The readers are
    // chosen by the file's suffix and, for "aix ase bmp jpg jpeg png tif tiff",
    // by its first bytes; every other suffix is a camera raw file. Only
    // regular files are opened, never waiting on a pipe or device, and an
    // image whose claimed size exceeds the pixel budget (PixelBudget.h)
    // fails before its pixels are allocated or decoded.
    int load(const QString &path);
    // The same for the file open at fileDescriptor (a regular file; the
    // descriptor stays the caller's): name chooses the reader as the path
    // does for load(path) (and names an ENVI header's cube beside it), but
    // every reader reads the file open at the descriptor, whatever has the
    // name now, through the descriptor's path in /proc (which other
    // processes, a PDF's Ghostscript, open too). loadUnreadable when the
    // descriptor is no regular file or /proc does not lead to it.
    int load(int fileDescriptor, const QString &name);
    // The path in /proc under which this process's descriptor fd is open:
    // other processes of the user open the same file through it. Empty when
    // fd is not open on a regular file or /proc does not show it.
    static QString descriptorPath(int fileDescriptor);
    // Whether load gives a file of this name to the camera-raw reader: its
    // suffix is of none of the kinds read by name (a name without a suffix
    // is told by its data, not by this).
    static bool readsAsCameraRaw(const QString &name);
    // The path of the raster formats that Qt reads: 8-bit RGB pixels, with
    // the resolution the file states (PNG, BMP) and a PNG's profile (its
    // iCCP profile of RGB data, or sRGB for its sRGB chunk). JPEG data (a
    // file that starts with FF D8) is decoded by loadJpeg, with the profile
    // its APP2 segments hold when it is of the pixels' colour space; data
    // cut short or corrupt fails, and so do grey images.
    bool loadImage(const QString &path);

    // For tests: called in the thread of every decode through Qt's readers
    // that a load with a cancelQuery runs, before it decodes (set it before
    // the load; nullptr: none).
    static void setQtDecodeHook(const std::function<void()> &hook);
    // The decodes through Qt's readers running now, those whose load was
    // cancelled included; how many loads were cancelled while their decode
    // ran (its reads fail from then on, so it stops at its next one, and its
    // result is dropped); and how many such decodes met a read that failed.
    static int qtDecodesRunning();
    static int qtDecodesAbandoned();
    static int qtDecodesStopped();
    // What the decodes through Qt's readers hold in the pixel budget: each
    // counts what it may hold from before it starts until it and its load
    // are done, and those held at once stay within the budget; a decode
    // waits for room (one alone always fits), and its load says so. A
    // decode that a cancelled load left counts apart from then on, by what
    // its thread decodes into, until it ends; what the threads of all
    // decodes decode into stays within the budget too. Now, and the most
    // since the peaks were reset; the decodes left and what their threads
    // hold; and the loads waiting for room now.
    struct QtDecodeHoldings
    {
        std::uint64_t bytes;
        int decodes;
        std::uint64_t peakBytes;
        int peakDecodes;
        std::uint64_t leftBytes;
        int leftDecodes;
        std::uint64_t peakLeftBytes;
        int waiting;
    };
    static QtDecodeHoldings qtDecodeHoldings();
    static void resetQtDecodePeaks();

    // Empties the record (pixels, profile, IPTC block, curves, colour kind,
    // failure reason, raw-file flag); the hooks and progressScale stay.
    void reset();

    // Calls progressCallback, when set, with the fraction as given.
    void reportProgress(double fraction) const;
    // Asks cancelQuery; false when there is none.
    bool cancelRequested() const;

    RawImage pixels;
    QByteArray iccProfile;
    QByteArray iptcData;
    TransferFunction transferFunction;
    // Multiplies the fractions that the Qt-image path and the TIFF reader
    // report.
    double progressScale = 1.0;
    // A second scale value that callers set beside progressScale (the hot
    // folders set both to 1.0); copied with the image, applied by no reader.
    double secondScale = 1.0;
    int colorKind = kindNothing;
    // The resolution the file states, in dots per inch; 0 when it states
    // none.
    double xResolution = 0.0;
    double yResolution = 0.0;
    // After a failed load: why, a LoadFailure.
    int loadFailure = failureUnknown;
    // The load gave the file to the camera-raw reader (by its suffix, or for
    // a name without one by the first bytes it read): what the views take
    // for a raw file. Whoever loads a converted chart of a measurement file
    // in its place sets it too. Kept with the pixels by copies and swap;
    // reset clears it.
    bool rawFile = false;

    CancelQuery cancelQuery = nullptr;
    ProgressCallback progressCallback = nullptr;
    void *userPointer = nullptr;

private:
    // loadImage's path for JPEG data, from the open file: three components
    // load as Qt's reader gives them (8-bit RGB), four (CMYK, YCCK) as 8-bit
    // CMYK; grey data is refused from the header. The resolution is the JFIF
    // density, else that of the Exif segment.
    bool loadJpeg(QFile &file);

    // load: the readers open path; name chooses the reader (and an ENVI
    // header's cube).
    int loadAs(const QString &path, const QString &name);

    bool loadCameraRaw(const QString &path);
    bool decodeCameraRaw(const QString &path);

    // The special formats: ENVI cubes ("hdr"), PDF separations, AIX
    // containers and ASE swatch files.
    bool loadEnvi(const QString &path, const QString &headerName);
    bool loadPdf(const QString &path);
    bool loadAix(const QString &path);
    bool loadAse(const QString &path);
};

#endif
