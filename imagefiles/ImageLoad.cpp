// Image::load: the choice of reader by suffix and first bytes, and the Qt
// raster path.

#include "Image.h"

#include "ImageBmpCheck.h"
#include "ImageGifCheck.h"
#include "ImageJpegProfile.h"
#include "ImagePngCheck.h"
#include "ImageTiffReader.h"
#include "PixelBudget.h"
#include "ShortPathName.h"
#include "engine/kVR_ColorBuiltinProfiles.h"
#include "engine/kVR_ColorRegularFile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QImage>
#include <QImageReader>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// The suffix: the text behind the last ".", lower-cased; a path without "."
// is taken whole.
QString loadSuffix(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? path : path.mid(dot + 1)).toLower();
}

// The suffixes of the kinds read by name; every other goes to the camera-raw
// reader.
const QStringList &kindsReadByName()
{
    static const QStringList kinds =
        QStringLiteral("hdr pdf aix ase bmp jpg jpeg png tif tiff").split(QLatin1Char(' '));
    return kinds;
}

// The colour space of an ICC profile as its header names it; 0 when the
// profile is too short to have a header.
quint32 profileColorSpace(const QByteArray &profile)
{
    if (profile.size() < 20)
        return 0;
    const uchar *p = reinterpret_cast<const uchar *>(profile.constData()) + 16;
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
}

constexpr quint32 sigRgb = 0x52474220u;  // 'RGB '
constexpr quint32 sigCmyk = 0x434D594Bu; // 'CMYK'
// The index of the built-in sRGB profile.
constexpr int builtinSrgb = 3;

// The profile of a PNG's colours: its iCCP profile when it is one of RGB
// data, the built-in sRGB profile for an sRGB chunk without one.
void takePngProfile(int fileDescriptor, QByteArray &profile)
{
    const PngColourChunks chunks = pngColourChunks(fileDescriptor);
    if (!chunks.profile.isEmpty()) {
        if (profileColorSpace(chunks.profile) == sigRgb)
            profile = chunks.profile;
    } else if (chunks.srgb) {
        profile = kVR_Color_builtinProfileData(builtinSrgb);
    }
}

// Saturating arithmetic for byte counts of sizes a file claims.
std::uint64_t timesOrMax(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t r = 0;
    return __builtin_mul_overflow(a, b, &r) ? UINT64_MAX : r;
}

std::uint64_t plusOrMax(std::uint64_t a, std::uint64_t b)
{
    std::uint64_t r = 0;
    return __builtin_add_overflow(a, b, &r) ? UINT64_MAX : r;
}

// The bytes of a QImage of width x height pixels of bits each (its rows
// padded to 32 bits, as QImage pads them).
std::uint64_t qimageBytes(std::uint64_t width, std::uint64_t height, std::uint64_t bits)
{
    const std::uint64_t rowBits = plusOrMax(timesOrMax(width, bits), 31);
    return timesOrMax(rowBits / 32 * 4, height);
}

// The rows converted to 8-bit RGBA at a time from a decoded image of another
// layout: a strip of at most 256 Ki pixels (and at least one row).
int conversionRows(int width)
{
    return std::max(1, std::min(64, (1 << 18) / std::max(1, width)));
}

// Why path could not be opened: a folder, pipe or device, or missing or
// unreadable.
int openFailure(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile() ? Image::failureNotRegularFile
                                           : Image::failureUnreadable;
}

// What the decodes through Qt's readers hold: each decode counts the bytes
// it may hold (what Qt decodes into, a strip converted, the pixel buffer)
// from before it starts until it and its load are done with them, and the
// decodes held at once stay within the pixel budget (one alone always
// runs). A decode that a cancelled load left is counted apart from then on,
// by what its thread alone holds (the image Qt decodes into): its read may
// wait in the kernel for as long as the file's source does not answer, and
// the loads after it need not wait with it. What the threads of all decodes,
// left or not, decode into stays within the budget as well (a decode waits
// while those left would not leave room for its own), so the decodes hold at
// most twice the budget at once, however many were left.
std::mutex decodeBudgetMutex;
std::condition_variable decodeBudgetChanged;
std::uint64_t decodeBytesHeld = 0;
std::uint64_t decodeBytesPeak = 0;
int decodesHeld = 0;
int decodesHeldPeak = 0;
// What the threads of the decodes held (the two kinds) decode into.
std::uint64_t decodeThreadBytesHeld = 0;
std::uint64_t leftBytesHeld = 0;
std::uint64_t leftBytesPeak = 0;
int decodesLeftHeld = 0;
int decodesWaiting = 0;

struct DecodeReservation
{
    DecodeReservation(std::uint64_t b, std::uint64_t t) : bytes(b), threadBytes(t) {}
    ~DecodeReservation()
    {
        {
            std::lock_guard<std::mutex> lock(decodeBudgetMutex);
            if (left) {
                leftBytesHeld -= threadBytes;
                --decodesLeftHeld;
            } else {
                decodeBytesHeld -= bytes;
                --decodesHeld;
            }
            decodeThreadBytesHeld -= threadBytes;
        }
        decodeBudgetChanged.notify_all();
    }
    // The load has left the decode: what it was to hold beside the decode
    // (a strip, the pixel buffer) it never allocates, and the decode counts
    // apart until its thread ends.
    void leave()
    {
        {
            std::lock_guard<std::mutex> lock(decodeBudgetMutex);
            if (left)
                return;
            left = true;
            decodeBytesHeld -= bytes;
            --decodesHeld;
            leftBytesHeld += threadBytes;
            ++decodesLeftHeld;
            leftBytesPeak = std::max(leftBytesPeak, leftBytesHeld);
        }
        decodeBudgetChanged.notify_all();
    }
    // All the decode and its load hold, and what of it the decode's thread
    // holds alone.
    const std::uint64_t bytes;
    const std::uint64_t threadBytes;
    // Guarded by decodeBudgetMutex.
    bool left = false;
};

// Whether a decode of bytes, threadBytes of them its thread's, fits beside
// the decodes held now (decodeBudgetMutex held).
bool decodeFits(std::uint64_t bytes, std::uint64_t threadBytes)
{
    const std::uint64_t limit = PixelBudget::limit();
    return (decodesHeld == 0 || plusOrMax(decodeBytesHeld, bytes) <= limit) &&
           (decodesLeftHeld == 0 || plusOrMax(decodeThreadBytesHeld, threadBytes) <= limit);
}

// Waits until bytes more (threadBytes of them held by the decode's thread)
// fit the budget beside the decodes held now, then counts them until the
// reservation goes. Null when image's cancel query (image may be null: no
// cancel) says so first. A load that has to wait says so, once.
std::shared_ptr<DecodeReservation> reserveDecode(std::uint64_t bytes, std::uint64_t threadBytes,
                                                 const Image *image)
{
    std::unique_lock<std::mutex> lock(decodeBudgetMutex);
    if (!decodeFits(bytes, threadBytes)) {
        qWarning("Image::loadImage(): waiting for room in the pixel budget for %llu bytes: "
                 "%d decodes hold %llu bytes, and %d decodes of cancelled loads, still reading, "
                 "%llu bytes",
                 static_cast<unsigned long long>(bytes), decodesHeld,
                 static_cast<unsigned long long>(decodeBytesHeld), decodesLeftHeld,
                 static_cast<unsigned long long>(leftBytesHeld));
        ++decodesWaiting;
        while (!decodeFits(bytes, threadBytes)) {
            if (image && image->cancelRequested()) {
                --decodesWaiting;
                return nullptr;
            }
            decodeBudgetChanged.wait_for(lock, std::chrono::milliseconds(20));
        }
        --decodesWaiting;
    }
    decodeBytesHeld += bytes;
    ++decodesHeld;
    decodeThreadBytesHeld += threadBytes;
    decodeBytesPeak = std::max(decodeBytesPeak, decodeBytesHeld);
    decodesHeldPeak = std::max(decodesHeldPeak, decodesHeld);
    return std::make_shared<DecodeReservation>(bytes, threadBytes);
}

// The file as Qt's reader reads it: once the load that started the decode
// is cancelled, every read fails, and the reader stops at its next one
// instead of decoding to the end. It notes where a read first met the end
// of the file: Qt's BMP reader takes that for the end of the rows and
// reports success, though the file may have been cut after it was checked.
class StoppableFile : public QIODevice
{
public:
    StoppableFile(QIODevice &file, const std::atomic<bool> &stop) : file_(file), stop_(stop) {}
    bool isSequential() const override { return file_.isSequential(); }
    qint64 size() const override { return file_.size(); }
    bool seek(qint64 pos) override { return QIODevice::seek(pos) && file_.seek(pos); }
    bool stopped() const { return stopped_; }
    // The offset at which a read first came back short; -1 when none did.
    qint64 endMetAt() const { return endMetAt_; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        if (stop_.load()) {
            stopped_ = true;
            return -1;
        }
        const qint64 at = file_.pos();
        const qint64 got = file_.read(data, maxSize);
        if (got < maxSize && endMetAt_ < 0)
            endMetAt_ = at + std::max<qint64>(got, 0);
        return got;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QIODevice &file_;
    const std::atomic<bool> &stop_;
    bool stopped_ = false;
    qint64 endMetAt_ = -1;
};

// The decodes through Qt's readers: Qt offers no way to stop one from
// outside, so a load that can be cancelled runs it in a thread of its own
// and waits for it while it looks at its cancel query; a cancelled load
// leaves it, its reads fail from then on, and the thread drops its result
// when it ends.
struct QtDecode
{
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
    bool ok = false;
    qint64 endMetAt = -1;
    std::atomic<bool> stop{false};
    QImage image;
};

std::mutex decodeHookMutex;
std::function<void()> decodeHook;
std::atomic<int> decodesRunning{0};
std::atomic<int> decodesAbandoned{0};
std::atomic<int> decodesStopped{0};

// Decodes file (standing at its start) as format into out (see
// decodeThroughQt), its reads failing once stop is set; endMetAt tells where
// a read first met the end of the file (-1: none did).
bool readStoppable(QIODevice &file, const QByteArray &format, const std::atomic<bool> &stop,
                   QImage *out, qint64 *endMetAt)
{
    StoppableFile stoppable(file, stop);
    stoppable.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    QImageReader reader(&stoppable, format);
    reader.setAutoTransform(false);
    const bool ok = reader.read(out);
    if (stoppable.stopped())
        ++decodesStopped;
    *endMetAt = stoppable.endMetAt();
    return ok;
}

// Decodes the data of file (standing at its start) as format into out (an
// image that Qt's reader decodes into when it has the size and layout of the
// data; any other is replaced); with image set, in a thread of its own that
// the load leaves when image's cancel query says so (false then). The
// thread holds its share of reservation until it ends. endMetAt tells where
// a read of the decode first met the end of the file (-1: none did).
bool decodeThroughQt(QFile &file, const QByteArray &format, const Image *image, QImage *out,
                     std::shared_ptr<DecodeReservation> reservation, qint64 *endMetAt)
{
    *endMetAt = -1;
    if (!image) {
        static const std::atomic<bool> never{false};
        return readStoppable(file, format, never, out, endMetAt);
    }
    // The thread reads through a descriptor of its own (on the same open
    // file), which it closes when it ends.
    const int fd = ::fcntl(file.handle(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return false;
    std::function<void()> hook;
    {
        std::lock_guard<std::mutex> lock(decodeHookMutex);
        hook = decodeHook;
    }
    auto state = std::make_shared<QtDecode>();
    ++decodesRunning;
    try {
        std::thread([state, fd, format, hook, reservation, decoded = std::move(*out)]() mutable {
            bool ok = false;
            qint64 endMet = -1;
            {
                if (hook)
                    hook();
                QFile data;
                if (::lseek(fd, 0, SEEK_SET) == 0 &&
                    data.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
                    ok = readStoppable(data, format, state->stop, &decoded, &endMet);
                } else {
                    ::close(fd);
                }
            }
            {
                std::lock_guard<std::mutex> lock(state->mutex);
                state->ok = ok;
                state->endMetAt = endMet;
                state->image = std::move(decoded);
                state->done = true;
            }
            state->ended.notify_all();
            // A load that left the decode left its result: it goes here,
            // before the decode stops counting in the budget.
            state.reset();
            reservation.reset();
            --decodesRunning;
        }).detach();
    } catch (const std::system_error &) {
        --decodesRunning;
        ::close(fd);
        return false;
    }
    std::unique_lock<std::mutex> lock(state->mutex);
    while (!state->ended.wait_for(lock, std::chrono::milliseconds(20),
                                  [&state] { return state->done; })) {
        if (image->cancelRequested()) {
            state->stop = true;
            ++decodesAbandoned;
            reservation->leave();
            return false;
        }
    }
    *out = std::move(state->image);
    *endMetAt = state->endMetAt;
    return state->ok;
}

// The suffix of the kind of data in path's first bytes (TIFF, JPEG, PNG,
// BMP), for a name that tells no kind; empty for any other data.
QString suffixOfData(const QString &path)
{
    QFile file;
    QString why;
    if (!kVR_Color_openRegularFile(file, path, &why))
        return QString();
    const QByteArray magic = file.read(4);
    if (magic.size() < 4)
        return QString();
    if (magic == QByteArray("II*\0", 4) || magic == QByteArray("MM\0*", 4))
        return QStringLiteral("tif");
    if (magic.startsWith("\xFF\xD8"))
        return QStringLiteral("jpg");
    if (magic == "\x89PNG")
        return QStringLiteral("png");
    if (magic.startsWith("BM"))
        return QStringLiteral("bmp");
    return QString();
}

// The suffix that chooses the reader of the file at path under name: the
// name's; for a name without one ("scan", "trail.tif."), the kind its data
// tell, if they tell one.
QString readerSuffix(const QString &path, const QString &name)
{
    if (QFileInfo(name).suffix().isEmpty()) {
        const QString ofData = suffixOfData(path);
        if (!ofData.isEmpty())
            return ofData;
    }
    return loadSuffix(name);
}

} // namespace

void Image::setQtDecodeHook(const std::function<void()> &hook)
{
    std::lock_guard<std::mutex> lock(decodeHookMutex);
    decodeHook = hook;
}

int Image::qtDecodesRunning()
{
    return decodesRunning.load();
}

int Image::qtDecodesAbandoned()
{
    return decodesAbandoned.load();
}

int Image::qtDecodesStopped()
{
    return decodesStopped.load();
}

Image::QtDecodeHoldings Image::qtDecodeHoldings()
{
    std::lock_guard<std::mutex> lock(decodeBudgetMutex);
    return {decodeBytesHeld, decodesHeld,     decodeBytesPeak, decodesHeldPeak,
            leftBytesHeld,   decodesLeftHeld, leftBytesPeak,   decodesWaiting};
}

void Image::resetQtDecodePeaks()
{
    std::lock_guard<std::mutex> lock(decodeBudgetMutex);
    decodeBytesPeak = decodeBytesHeld;
    decodesHeldPeak = decodesHeld;
    leftBytesPeak = leftBytesHeld;
}

bool Image::readsAsCameraRaw(const QString &name)
{
    return !QFileInfo(name).suffix().isEmpty() && !kindsReadByName().contains(loadSuffix(name));
}

int Image::load(const QString &path)
{
    return loadAs(path, path);
}

QString Image::descriptorPath(int fileDescriptor)
{
    struct stat opened;
    if (fileDescriptor < 0 || ::fstat(fileDescriptor, &opened) != 0 || !S_ISREG(opened.st_mode))
        return QString();
    // The process's id rather than "self": a helper process (Ghostscript)
    // opens the same path and reaches this process's descriptor.
    const QString path = QStringLiteral("/proc/%1/fd/%2").arg(qint64(::getpid())).arg(fileDescriptor);
    struct stat reached;
    if (::stat(QFile::encodeName(path).constData(), &reached) != 0 ||
        reached.st_dev != opened.st_dev || reached.st_ino != opened.st_ino)
        return QString();
    return path;
}

int Image::load(int fileDescriptor, const QString &name)
{
    reset();
    const QString path = descriptorPath(fileDescriptor);
    if (path.isEmpty()) {
        struct stat opened;
        loadFailure = fileDescriptor >= 0 && ::fstat(fileDescriptor, &opened) == 0 &&
                              !S_ISREG(opened.st_mode)
                          ? failureNotRegularFile
                          : failureUnreadable;
        return loadUnreadable;
    }
    return loadAs(path, name);
}

int Image::loadAs(const QString &path, const QString &name)
{
    reset();
    const QString suffix = readerSuffix(path, name);

    bool loaded = false;
    if (suffix == QLatin1String("hdr")) {
        loaded = loadEnvi(path, name);
    } else if (suffix == QLatin1String("pdf")) {
        loaded = loadPdf(path);
    } else if (suffix == QLatin1String("aix")) {
        loaded = loadAix(path);
    } else if (suffix == QLatin1String("ase")) {
        loaded = loadAse(path);
    } else if (kindsReadByName().contains(suffix)) {
        QFile file;
        QString why;
        if (!kVR_Color_openRegularFile(file, path, &why)) {
            qDebug("Image::load(): %s: %s", qPrintable(path), qPrintable(why));
            loadFailure = openFailure(path);
            return loadUnreadable;
        }
        const QByteArray magic = file.read(10);
        file.close();
        if (magic.size() < 10)
            return loadUnreadable;

        if ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M')) {
            bool tooLarge = false;
            TIFF *tif = openTiffFile(path, &tooLarge);
            loaded = tif && readTiffImage(*this, tif);
            // Opened above: its header or directory is damaged, or its
            // strips' offsets or byte counts are beyond what libtiff may
            // allocate.
            if (!tif)
                loadFailure = tooLarge ? failureTooLarge : failureDamaged;
        } else {
            // JPEG data (whatever segment comes first) and the kinds Qt
            // reads.
            loaded = loadImage(path);
        }
    } else {
        rawFile = true;
        loaded = loadCameraRaw(path);
    }
    if (loaded && pixels.sampleType() != 0)
        return loadDone;
    // Readers that opened nothing leave the reason to the path itself.
    if (loadFailure == failureUnknown) {
        const QFileInfo info(path);
        if (!info.isFile())
            loadFailure = openFailure(path);
    }
    return loadFailed;
}

bool Image::loadImage(const QString &path)
{
    // The file is opened here (never blocking on something that is not a
    // regular file) and its claimed size checked before Qt decodes it.
    QFile file;
    QString why;
    if (!kVR_Color_openRegularFile(file, path, &why)) {
        qDebug("Image::loadImage(): %s: %s", qPrintable(path), qPrintable(why));
        loadFailure = openFailure(path);
        return false;
    }
    // Qt's reader takes a PNG chunk's claimed length at its word (and Qt 5
    // offers no allocation limit for its readers): a chunk that runs past
    // the end of the file is refused before Qt reads the header.
    if (!pngChunksWithinFile(file.handle(), &why)) {
        qDebug("Image::loadImage(): damaged PNG data: %s", qPrintable(why));
        loadFailure = failureDamaged;
        return false;
    }
    // Qt's BMP reader leaves the rows it cannot read as they were in memory
    // and reports success: a file whose data end early is refused first.
    // When the file was last written as it is checked, to tell afterwards
    // whether what Qt's reader read is what the check found.
    struct stat checked;
    const bool checkedWhen = ::fstat(file.handle(), &checked) == 0;
    BmpLayout bmp;
    if (!bmpDataWithinFile(file.handle(), &bmp, &why)) {
        qDebug("Image::loadImage(): damaged BMP data: %s", qPrintable(why));
        loadFailure = failureDamaged;
        return false;
    }
    // JPEG data: read by the library itself, from its header on, and its
    // profile from the same open file (whatever has its name by now).
    char start[2] = {0, 0};
    if (file.peek(start, 2) == 2 && uchar(start[0]) == 0xFF && uchar(start[1]) == 0xD8) {
        if (!loadJpeg(file))
            return false;
        if (readJpegProfile(file, *this) &&
            profileColorSpace(iccProfile) != (colorKind == kindCmyk ? sigCmyk : sigRgb)) {
            // A profile of another colour space than the pixels' does not
            // describe them.
            iccProfile.clear();
        }
        return true;
    }
    QSize claimed;
    QImage::Format claimedFormat = QImage::Format_Invalid;
    QByteArray format;
    {
        // The kind of data first, while the reader stands at the file's
        // start: it tells it from the first bytes alone.
        QImageReader header(&file);
        format = header.format();
        claimed = header.size();
        claimedFormat = header.imageFormat();
    }
    // Qt reports a top-down BMP's height as the negative number its header
    // holds.
    const bool bmpData = format == "bmp" && bmp.isBmp;
    if (bmpData)
        claimed = QSize(int(bmp.width), int(bmp.height));
    if (!claimed.isValid() || claimed.isEmpty()) {
        qDebug("Image::loadImage(): the image size cannot be read");
        return false;
    }
    // What Qt's reader will allocate. The readers of these formats take the
    // size their header reports. Qt's GIF reader takes a canvas of its own
    // (the logical screen, or a frame's extent where the screen is 0 or far
    // larger than the frame) by another rule than the size it reports, and a
    // copy of a frame's area; the file's blocks tell every frame's extent
    // before anything is decoded, and a screen or frame that reaches beyond
    // the size reported is refused as damaged. Data of any other kind, whose
    // decode its header does not bound, is not handed to Qt.
    const std::uint64_t width = std::uint64_t(claimed.width());
    const std::uint64_t height = std::uint64_t(claimed.height());
    // Everything held at once while the image is decoded and copied: what
    // Qt decodes into (its GIF reader's canvas and the copy it restores a
    // frame from held with it), a strip converted from another layout than
    // 8-bit RGBA, and the pixel buffer of three 8-bit channels.
    std::uint64_t held = 0;
    // The decoded image alone.
    std::uint64_t decoded = 0;
    // What Qt decodes into: all the decode's thread holds.
    std::uint64_t decodedInto = 0;
    const int stripRows = conversionRows(claimed.width());
    if (format == "gif") {
        GifExtent extent;
        if (!gifExtent(file.handle(), &extent) || extent.frames == 0) {
            qDebug("Image::loadImage(): damaged GIF data: no frame");
            loadFailure = failureDamaged;
            return false;
        }
        // The canvas and its restore copy, four bytes a pixel each.
        const std::uint64_t copies = extent.restoresPrevious ? 2 : 1;
        if (!PixelBudget::fits(extent.width, extent.height, 4, copies, &why)) {
            qDebug("Image::loadImage(): image too large: %s", qPrintable(why));
            loadFailure = failureTooLarge;
            return false;
        }
        if (extent.width > width || extent.height > height) {
            qDebug("Image::loadImage(): damaged GIF data: its frames reach %llu x %llu pixels, "
                   "beyond the %d x %d its header reports",
                   static_cast<unsigned long long>(extent.width),
                   static_cast<unsigned long long>(extent.height), claimed.width(),
                   claimed.height());
            loadFailure = failureDamaged;
            return false;
        }
        // The decoded image is the canvas, in 8-bit RGBA.
        decoded = qimageBytes(extent.width, extent.height, 32);
        decodedInto = timesOrMax(copies, decoded);
        held = decodedInto;
    } else if (QByteArrayList{"png", "bmp", "dib", "pbm", "pgm", "ppm", "xbm", "xpm"}.contains(
                   format)) {
        // A reader that does not tell its layout may decode into the
        // deepest Qt's readers use (four 16-bit channels).
        const int bits = claimedFormat == QImage::Format_Invalid
                             ? 64
                             : QImage::toPixelFormat(claimedFormat).bitsPerPixel();
        decoded = qimageBytes(width, height, std::uint64_t(std::max(1, bits)));
        decodedInto = decoded;
        held = decoded;
        if (claimedFormat != QImage::Format_RGB32 && claimedFormat != QImage::Format_ARGB32) {
            const std::uint64_t rows = std::uint64_t(stripRows);
            // The strip copied in the decoded layout and converted.
            held = plusOrMax(held, qimageBytes(width, rows, std::uint64_t(std::max(1, bits))));
            held = plusOrMax(held, qimageBytes(width, rows, 32));
        }
    } else {
        qDebug("Image::loadImage(): %s data: the decoded size is not bounded by its header",
               format.constData());
        return false;
    }
    held = plusOrMax(held, timesOrMax(timesOrMax(width, height), 3));
    if (!PixelBudget::fitsBytes(held, &why)) {
        qDebug("Image::loadImage(): image too large: %s", qPrintable(why));
        loadFailure = failureTooLarge;
        return false;
    }
    if (!file.seek(0)) {
        qDebug("Image::loadImage(): image not loaded!");
        return false;
    }
    const std::shared_ptr<DecodeReservation> reservation =
        reserveDecode(held, decodedInto, cancelQuery ? this : nullptr);
    if (!reservation)
        return false;
    QImage image;
    if (bmpData) {
        // Qt's BMP reader decodes into the image it is given when that has
        // the data's size and layout. Run-length data may leave pixels
        // unset (a jump, the end of a line or of the bitmap before its
        // last pixel): cleared, those are 0 (the palette's first colour),
        // never what the memory held before. Every other kind sets every
        // pixel of every row it reads, and a row it could not read fails
        // the load: its image is not written twice.
        const QImage::Format layout = bmp.bits >= 16 ? (bmp.alpha ? QImage::Format_ARGB32
                                                                  : QImage::Format_RGB32)
                                      : bmp.bits >= 4 ? QImage::Format_Indexed8
                                                      : QImage::Format_Mono;
        image = QImage(claimed, layout);
        if (image.isNull()) {
            qDebug("Image::loadImage(): image not loaded!");
            return false;
        }
        if (bmp.compression == 1 || bmp.compression == 2)
            image.fill(0);
    }
    qint64 endMetAt = -1;
    const bool decodedWhole =
        decodeThroughQt(file, format, cancelQuery ? this : nullptr, &image, reservation, &endMetAt);
    // BMP data cut after they were checked: Qt's reader takes the end of the
    // file for the end of the rows.
    struct stat now;
    const bool nowKnown = bmpData && ::fstat(file.handle(), &now) == 0;
    const bool cut = bmpData && ((endMetAt >= 0 && std::uint64_t(endMetAt) < bmp.dataEnd) ||
                                 (nowKnown && std::uint64_t(now.st_size) < bmp.dataEnd));
    if (cut) {
        qDebug("Image::loadImage(): damaged BMP data: the file was cut while it was read, "
               "before the end of its pixel data at byte %llu",
               static_cast<unsigned long long>(bmp.dataEnd));
        loadFailure = failureDamaged;
        return false;
    }
    // BMP data written over after they were checked may be of another kind
    // than the check found (run-length codes where it found rows, whose
    // image was not cleared) or of another size (an image Qt's reader made
    // itself, never cleared): the pixels no code set would be whatever the
    // memory held.
    // A disk that keeps coarse times (whole seconds, or two) may show a
    // write that soon follows the last one at that one's time: the headers
    // are read again, and must still say what the check found.
    BmpLayout recheck;
    if (bmpData && (!checkedWhen || !nowKnown || now.st_mtim.tv_sec != checked.st_mtim.tv_sec ||
                    now.st_mtim.tv_nsec != checked.st_mtim.tv_nsec ||
                    !bmpDataWithinFile(file.handle(), &recheck) || !sameBmpLayout(recheck, bmp))) {
        qDebug("Image::loadImage(): damaged BMP data: the file was written while it was read");
        loadFailure = failureDamaged;
        return false;
    }
    if (!decodedWhole || image.isNull()) {
        qDebug("Image::loadImage(): image not loaded!");
        return false;
    }
    if (image.width() > claimed.width() || image.height() > claimed.height()) {
        // Only the size the header reported was checked.
        qDebug("Image::loadImage(): the decoded image is larger than its header reports");
        loadFailure = failureDamaged;
        return false;
    }
    const QImage::Format f = image.format();
    if (image.depth() != 32) {
        // Colour palettes (of 1 to 8 bits) and 16-bit colour are widened to
        // 8-bit RGB; grey images are not taken.
        const bool palette = f == QImage::Format_Indexed8 || f == QImage::Format_Mono ||
                             f == QImage::Format_MonoLSB;
        const bool deepColor = f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64 ||
                               f == QImage::Format_RGBA64_Premultiplied;
        if ((!palette && !deepColor) || image.isGrayscale()) {
            qDebug("Image::loadImage(): wrong image depth!");
            if (image.isGrayscale())
                loadFailure = failureGrey;
            return false;
        }
    }
    if (qimageBytes(std::uint64_t(image.width()), std::uint64_t(image.height()),
                    std::uint64_t(image.depth())) > decoded) {
        // Only the layout the header reported was counted.
        qDebug("Image::loadImage(): the decoded image is deeper than its header reports");
        loadFailure = failureDamaged;
        return false;
    }
    colorKind = kindRgb;
    // The density the file states, read from the file itself: Qt gives one
    // that states none the screen's.
    rasterStatedResolution(file.handle(), &xResolution, &yResolution);
    takePngProfile(file.handle(), iccProfile);
    const int w = image.width();
    const int h = image.height();
    if (!pixels.allocate(std::uint32_t(w), std::uint32_t(h), 3, 8, nullptr, nullptr, 0.0f, 0.0f))
        return false;
    // Other layouts than 8-bit RGBA (palettes, 16-bit colour, other byte
    // orders) are converted a strip at a time: never a second whole image.
    const bool direct = f == QImage::Format_RGB32 || f == QImage::Format_ARGB32;
    QImage strip;
    for (int y = 0; y < h; ++y) {
        if (!direct && y % stripRows == 0) {
            strip = image.copy(0, y, w, std::min(stripRows, h - y))
                        .convertToFormat(QImage::Format_ARGB32);
            if (strip.isNull()) {
                qDebug("Image::loadImage(): image not converted!");
                return false;
            }
        }
        const QRgb *in = reinterpret_cast<const QRgb *>(
            direct ? image.constScanLine(y) : strip.constScanLine(y % stripRows));
        std::uint8_t *out = pixels.row8(std::uint32_t(y));
        for (int x = 0; x < w; ++x) {
            out[3 * x] = std::uint8_t(qRed(in[x]));
            out[3 * x + 1] = std::uint8_t(qGreen(in[x]));
            out[3 * x + 2] = std::uint8_t(qBlue(in[x]));
        }
        reportProgress((y + 1) * progressScale / h);
        if (cancelRequested())
            return false;
    }
    return true;
}
