// Image::loadJpegInPlace: libjpeg decodes the rows straight into the pixel
// buffer, with the settings Qt's reader decodes with (the library's
// defaults at full scale) and Qt's conversion of four-component data, so
// the pixels are those Qt's reader gives. The data check is the decode
// itself: the library's first complaint of corrupt or missing data ends it
// as damaged, and a frame larger than the file's data can hold is refused
// before the pixels are allocated. A cancel is asked after every row and,
// while the library takes in the scans of a multi-scan file (all of them
// before its first row), after every row of blocks.

#include "Image.h"

#include "ImageJpegCheck.h"

#include <QDebug>
#include <QFile>
#include <QSize>

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it relies upon.
#include <jerror.h>

namespace {

// The state of one decode, on the heap: it lives across the library's jumps
// back to the decode's start.
struct Decode
{
    jpeg_decompress_struct info;
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    jpeg_source_mgr source;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX] = {};
    QString why;
    bool damaged = false;
    bool cancelled = false;
    // The library is taking in a multi-scan file (in jpeg_start_decompress).
    bool takingInput = false;
    const Image *image = nullptr;
    QFile *file = nullptr;
    std::vector<JOCTET> buffer;
    // Bytes of the file handed to the library so far.
    std::uint64_t handedOut = 0;

    static Decode *of(j_common_ptr info) { return static_cast<Decode *>(info->client_data); }
    static Decode *of(j_decompress_ptr info) { return static_cast<Decode *>(info->client_data); }

    static void stop(j_common_ptr info)
    {
        Decode *d = of(info);
        (*info->err->format_message)(info, d->message);
        std::longjmp(d->escape, 1);
    }

    // Warnings (level -1) are what the library reports for corrupt or
    // missing data; trace messages (levels above 0) are ignored.
    static void note(j_common_ptr info, int level)
    {
        Decode *d = of(info);
        if (level < 0 && !d->damaged) {
            d->damaged = true;
            (*info->err->format_message)(info, d->message);
        }
    }

    // Called by the library before every row it hands out and, while it
    // takes in a multi-scan file, before every row of blocks.
    static void watch(j_common_ptr info)
    {
        Decode *d = of(info);
        if (!d->damaged && d->takingInput && d->image->cancelRequested())
            d->cancelled = true;
        if (d->damaged || d->cancelled)
            std::longjmp(d->escape, 1);
    }

    static void initSource(j_decompress_ptr) {}
    static void termSource(j_decompress_ptr) {}

    // At the file's end an end-of-image marker is inserted with a warning,
    // as libjpeg's own file source does.
    static boolean fillInput(j_decompress_ptr info)
    {
        Decode *d = of(info);
        const qint64 got = d->file->read(reinterpret_cast<char *>(d->buffer.data()),
                                         qint64(d->buffer.size()));
        if (got <= 0) {
            static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
            WARNMS(info, JWRN_JPEG_EOF);
            info->src->next_input_byte = endOfImage;
            info->src->bytes_in_buffer = 2;
            return TRUE;
        }
        d->handedOut += std::uint64_t(got);
        info->src->next_input_byte = d->buffer.data();
        info->src->bytes_in_buffer = std::size_t(got);
        return TRUE;
    }

    static void skipInput(j_decompress_ptr info, long count)
    {
        if (count <= 0)
            return;
        jpeg_source_mgr *source = info->src;
        while (std::size_t(count) > source->bytes_in_buffer) {
            count -= long(source->bytes_in_buffer);
            fillInput(info);
        }
        source->next_input_byte += count;
        source->bytes_in_buffer -= std::size_t(count);
    }
};

// Qt's conversion of a row of CMYK samples to red, green and blue.
void packCmykRow(const JSAMPLE *in, std::uint8_t *out, int width)
{
    for (int x = 0; x < width; ++x, in += 4, out += 3) {
        const int k = in[3];
        out[0] = std::uint8_t(k * in[0] / 255);
        out[1] = std::uint8_t(k * in[1] / 255);
        out[2] = std::uint8_t(k * in[2] / 255);
    }
}

} // namespace

bool Image::loadJpegInPlace(QFile &file, const QSize &size)
{
    const int w = size.width();
    const int h = size.height();
    if (!file.seek(0)) {
        qDebug("Image::loadImage(): image not loaded!");
        return false;
    }
    // Everything that lives across the library's jumps is made here, before
    // the jump point.
    std::unique_ptr<Decode> d(new Decode);
    d->image = this;
    d->file = &file;
    d->buffer.resize(64 * 1024);
    jpeg_decompress_struct &info = d->info;
    // The library keeps both through jpeg_create_decompress.
    info.client_data = d.get();
    info.err = jpeg_std_error(&d->manager);
    d->manager.error_exit = Decode::stop;
    d->manager.emit_message = Decode::note;
    const auto refuseDamaged = [this](const char *why) {
        qDebug("Image::loadImage(): damaged JPEG data: %s", why);
        loadFailure = failureDamaged;
        pixels.clear();
        return false;
    };
    if (setjmp(d->escape)) {
        jpeg_destroy_decompress(&info);
        if (d->cancelled)
            return false;
        return refuseDamaged(d->message);
    }
    jpeg_create_decompress(&info);
    d->source.init_source = Decode::initSource;
    d->source.fill_input_buffer = Decode::fillInput;
    d->source.skip_input_data = Decode::skipInput;
    d->source.resync_to_restart = jpeg_resync_to_restart;
    d->source.term_source = Decode::termSource;
    d->source.next_input_byte = nullptr;
    d->source.bytes_in_buffer = 0;
    info.src = &d->source;
    jpeg_read_header(&info, TRUE);

    // The resolution in dots per inch when the file states a density in
    // both directions with its unit (1 inch, 2 centimetre). A density
    // without a unit (1:1 by default) is only the pixels' aspect ratio.
    double dotsPerInchX = 0.0;
    double dotsPerInchY = 0.0;
    if ((info.density_unit == 1 || info.density_unit == 2) && info.X_density > 0 &&
        info.Y_density > 0) {
        const double perInch = info.density_unit == 2 ? 2.54 : 1.0;
        dotsPerInchX = info.X_density * perInch;
        dotsPerInchY = info.Y_density * perInch;
    }

    // The first scan's data starts where the library stands in the file.
    const std::uint64_t dataStart = d->handedOut - d->source.bytes_in_buffer;
    const std::uint64_t fileBytes = std::uint64_t(std::max<qint64>(file.size(), 0));
    if (!jpegDataCanHoldFrame(info, fileBytes > dataStart ? fileBytes - dataStart : 0, &d->why)) {
        jpeg_destroy_decompress(&info);
        return refuseDamaged(qPrintable(d->why));
    }
    jpeg_calc_output_dimensions(&info);
    const bool cmyk = info.output_components == 4 && info.out_color_space == JCS_CMYK;
    if (int(info.output_width) != w || int(info.output_height) != h ||
        (info.output_components != 3 && !cmyk) ||
        !pixels.allocate(std::uint32_t(w), std::uint32_t(h), 3, 8, nullptr, nullptr, 0.0f, 0.0f)) {
        jpeg_destroy_decompress(&info);
        qDebug("Image::loadImage(): image not loaded!");
        return false;
    }
    JSAMPARRAY cmykRow = cmyk ? (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info),
                                                         JPOOL_IMAGE, JDIMENSION(w) * 4, 1)
                              : nullptr;
    d->progress.progress_monitor = Decode::watch;
    info.progress = &d->progress;
    d->takingInput = true;
    jpeg_start_decompress(&info);
    d->takingInput = false;
    for (int y = 0; y < h; ++y) {
        std::uint8_t *out = pixels.row8(std::uint32_t(y));
        JSAMPROW row = cmyk ? cmykRow[0] : out;
        jpeg_read_scanlines(&info, &row, 1);
        if (d->damaged)
            break;
        if (cmyk)
            packCmykRow(row, out, w);
        reportProgress((y + 1) * progressScale / h);
        if (cancelRequested()) {
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    if (!d->damaged)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (d->damaged)
        return refuseDamaged(d->message);

    colorKind = kindRgb;
    xResolution = dotsPerInchX;
    yResolution = dotsPerInchY;
    return true;
}
