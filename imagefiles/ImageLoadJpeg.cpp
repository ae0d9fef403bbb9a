// Image::loadJpeg: the path of every file that starts as JPEG data does. The
// header is read first, and the file is refused from it when its pixels are
// grey, when the frame with the decoder's own buffers exceeds the pixel
// budget, or when the frame is larger than the file's data can hold; none
// of its pixels is decoded then. Otherwise libjpeg decodes the rows straight
// into the pixel buffer, with the settings Qt's reader decodes with (the
// library's defaults at full scale), so RGB pixels are those Qt's reader
// gives. Four-component data (CMYK, and YCCK, which the library turns into
// CMYK) load as CMYK samples, 0 for no ink, as a CMYK TIFF's: a file with
// the Adobe segment stores them inverted, and they are turned back.
//
// The data check is the decode itself. A complaint of the library about the
// data while rows are still to be decoded ends the load as damaged; one
// about a label the library decodes past (the JFIF revision, the Adobe
// transform, scan parameters of a sequential file), about stray bytes before
// the end-of-image marker, or raised after the last row does not. A file
// that ends without its end-of-image marker loads when its data are whole:
// every row decoded from data that is there, every component's scan and,
// in a progressive file, every coefficient's last pass present. Arithmetic
// coding fills the data of a scan that ends early with zeros without a
// complaint; a scan that meets the end of the file before its last row of
// blocks is damaged, and the load ends there. Before any of it is decoded,
// an arithmetic-coded first scan must hold a few coded bytes for its rows of
// blocks (jpegArithmeticScanHasData): a marker that ends it with hardly any
// data is no flat tail of a picture but damage.
//
// A cancel is asked after every row and, while the library takes in the
// scans of a multi-scan file (all of them before its first row), after
// every row of blocks.

#include "Image.h"

#include "ImageJpegCheck.h"
#include "PixelBudget.h"

#include <QDebug>
#include <QFile>
#include <QImage>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>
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
    // The library is reading the header (in jpeg_read_header).
    bool readingHeader = false;
    // The library is taking in a multi-scan file (in jpeg_start_decompress).
    bool takingInput = false;
    // Every row is decoded; what the library reads after them is no part of
    // the pixels.
    bool rowsDone = false;
    // The file ended before its end-of-image marker.
    bool endReached = false;
    // The components that a scan has carried, one bit each.
    unsigned componentsSeen = 0;
    const Image *image = nullptr;
    QFile *file = nullptr;
    std::vector<JOCTET> buffer;
    // The first Exif segment's data, from its "Exif" tag on.
    std::vector<JOCTET> exif;
    // Bytes of the file handed to the library so far.
    std::uint64_t handedOut = 0;

    static Decode *of(j_common_ptr info) { return static_cast<Decode *>(info->client_data); }
    static Decode *of(j_decompress_ptr info) { return static_cast<Decode *>(info->client_data); }

    void markDamaged(j_common_ptr info)
    {
        if (damaged)
            return;
        damaged = true;
        (*info->err->format_message)(info, message);
    }

    static void stop(j_common_ptr info)
    {
        Decode *d = of(info);
        (*info->err->format_message)(info, d->message);
        std::longjmp(d->escape, 1);
    }

    // Complaints about what the library decodes past: the JFIF revision,
    // the Adobe transform code, the scan parameters of a sequential file,
    // and bytes between the last data and the end-of-image marker.
    static bool aboutLabels(const jpeg_error_mgr &error)
    {
        switch (error.msg_code) {
        case JWRN_JFIF_MAJOR:
        case JWRN_ADOBE_XFORM:
        case JWRN_NOT_SEQUENTIAL:
            return true;
        case JWRN_EXTRANEOUS_DATA:
            return error.msg_parm.i[1] == JPEG_EOI;
        default:
            return false;
        }
    }

    // Warnings (level -1) are the library's complaints; trace messages
    // (levels above 0) are ignored. The end of the file is judged by what
    // it left out (ended() and watch()).
    static void note(j_common_ptr info, int level)
    {
        Decode *d = of(info);
        if (level >= 0 || d->damaged || aboutLabels(*info->err))
            return;
        if (info->err->msg_code == JWRN_JPEG_EOF) {
            d->endReached = true;
            if (d->readingHeader)
                d->markDamaged(info);
            return;
        }
        if (!d->rowsDone)
            d->markDamaged(info);
    }

    // Called by the library before every row it hands out and, while it
    // takes in a multi-scan file, before every row of blocks.
    static void watch(j_common_ptr common)
    {
        Decode *d = of(common);
        const j_decompress_ptr info = reinterpret_cast<j_decompress_ptr>(common);
        for (int i = 0; i < info->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i)
            if (info->cur_comp_info[i] && info->cur_comp_info[i]->component_index < 32)
                d->componentsSeen |= 1u << info->cur_comp_info[i]->component_index;
        // The arithmetic decoder met the end of the file with rows of blocks
        // of its scan still to come, which it would make of zeros.
        if (!d->damaged && info->arith_code && d->endReached &&
            info->input_iMCU_row < info->total_iMCU_rows) {
            d->damaged = true;
            qsnprintf(d->message, sizeof d->message,
                      "the file ends %u of %u rows of blocks into a scan",
                      unsigned(info->input_iMCU_row), unsigned(info->total_iMCU_rows));
        }
        if (!d->damaged && d->takingInput && d->image->cancelRequested())
            d->cancelled = true;
        if (d->damaged || d->cancelled)
            std::longjmp(d->escape, 1);
    }

    // After the scans are taken in: a file that ended before its
    // end-of-image marker lacks a component or a progressive pass.
    void judgeEnd(const jpeg_decompress_struct &info)
    {
        if (!endReached || damaged)
            return;
        bool whole = true;
        if (info.progressive_mode) {
            for (int c = 0; c < info.num_components && whole; ++c)
                for (int k = 0; k < DCTSIZE2 && whole; ++k)
                    whole = info.coef_bits && info.coef_bits[c][k] == 0;
        } else {
            for (int c = 0; c < info.num_components && c < 32 && whole; ++c)
                whole = (componentsSeen >> c) & 1u;
        }
        if (!whole) {
            damaged = true;
            qsnprintf(message, sizeof message, "the file ends before its last scan");
        }
    }

    // The next byte of the file; at its end, a byte of the end-of-image
    // marker fillInput inserts.
    static JOCTET nextByte(j_decompress_ptr info)
    {
        if (info->src->bytes_in_buffer == 0)
            fillInput(info);
        --info->src->bytes_in_buffer;
        return *info->src->next_input_byte++;
    }

    // An APP1 segment: the first that is Exif is kept (at most the 64 KB a
    // segment can hold), every other one skipped.
    static boolean readApp1(j_decompress_ptr info)
    {
        Decode *d = of(info);
        const unsigned high = nextByte(info);
        const long length = long((high << 8) | nextByte(info)) - 2;
        if (length <= 0 || d->endReached)
            return TRUE;
        if (!d->exif.empty() || length < 6) {
            skipInput(info, length);
            return TRUE;
        }
        std::vector<JOCTET> data;
        data.reserve(std::size_t(length));
        for (long i = 0; i < length && !d->endReached; ++i)
            data.push_back(nextByte(info));
        static const JOCTET exifTag[6] = {'E', 'x', 'i', 'f', 0, 0};
        if (!d->endReached && std::memcmp(data.data(), exifTag, 6) == 0)
            d->exif.swap(data);
        return TRUE;
    }

    static void initSource(j_decompress_ptr) {}
    static void termSource(j_decompress_ptr) {}

    // At the file's end an end-of-image marker is inserted with a warning,
    // as libjpeg's own file source does.
    static boolean fillInput(j_decompress_ptr info)
    {
        Decode *d = of(info);
        const qint64 got = d->endReached ? 0
                                         : d->file->read(reinterpret_cast<char *>(d->buffer.data()),
                                                         qint64(d->buffer.size()));
        if (got <= 0) {
            static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
            WARNMS(info, JWRN_JPEG_EOF);
            d->endReached = true;
            info->src->next_input_byte = endOfImage;
            info->src->bytes_in_buffer = 2;
            return TRUE;
        }
        d->handedOut += std::uint64_t(got);
        info->src->next_input_byte = d->buffer.data();
        info->src->bytes_in_buffer = std::size_t(got);
        return TRUE;
    }

    // A skip past the end of the file stops at the inserted end marker.
    static void skipInput(j_decompress_ptr info, long count)
    {
        if (count <= 0)
            return;
        jpeg_source_mgr *source = info->src;
        Decode *d = of(info);
        while (std::size_t(count) > source->bytes_in_buffer) {
            count -= long(source->bytes_in_buffer);
            fillInput(info);
            if (d->endReached)
                return;
        }
        source->next_input_byte += count;
        source->bytes_in_buffer -= std::size_t(count);
    }
};

// A row of CMYK samples as the pixel buffer holds them, 0 for no ink. A file
// with the Adobe segment stores them inverted (0 for full ink), as Adobe's
// programs write CMYK and YCCK data; one without stores them as they are.
void invertRow(std::uint8_t *row, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        row[i] = std::uint8_t(255 - row[i]);
}

std::uint32_t exifWord(const JOCTET *p, int bytes, bool bigEndian)
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= std::uint32_t(p[i]) << (bigEndian ? 8 * (bytes - 1 - i) : 8 * i);
    return v;
}

// The resolution an Exif segment states in its first directory (the main
// image's): XResolution and YResolution with ResolutionUnit (2 inch, the
// default, or 3 centimetre), in dots per inch. False when the segment is
// not Exif, is cut short or states no usable resolution; every offset and
// count is checked against the segment's bytes.
bool exifResolution(const JOCTET *data, std::size_t size, double &x, double &y)
{
    static const JOCTET exifTag[6] = {'E', 'x', 'i', 'f', 0, 0};
    if (size < 6 + 8 || std::memcmp(data, exifTag, 6) != 0)
        return false;
    const JOCTET *tiff = data + 6;
    const std::size_t tiffSize = size - 6;
    bool bigEndian;
    if (tiff[0] == 'M' && tiff[1] == 'M')
        bigEndian = true;
    else if (tiff[0] == 'I' && tiff[1] == 'I')
        bigEndian = false;
    else
        return false;
    if (exifWord(tiff + 2, 2, bigEndian) != 42)
        return false;
    const std::uint64_t ifd = exifWord(tiff + 4, 4, bigEndian);
    if (ifd + 2 > tiffSize)
        return false;
    const std::uint32_t entries = exifWord(tiff + ifd, 2, bigEndian);
    double rational[2] = {0.0, 0.0};
    bool have[2] = {false, false};
    std::uint32_t unit = 2;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t at = ifd + 2 + std::uint64_t(i) * 12;
        if (at + 12 > tiffSize)
            break;
        const JOCTET *entry = tiff + at;
        const std::uint32_t tag = exifWord(entry, 2, bigEndian);
        const std::uint32_t type = exifWord(entry + 2, 2, bigEndian);
        const std::uint32_t count = exifWord(entry + 4, 4, bigEndian);
        if ((tag == 0x011A || tag == 0x011B) && type == 5 && count >= 1) {
            const std::uint64_t offset = exifWord(entry + 8, 4, bigEndian);
            if (offset + 8 > tiffSize)
                continue;
            const std::uint32_t numerator = exifWord(tiff + offset, 4, bigEndian);
            const std::uint32_t denominator = exifWord(tiff + offset + 4, 4, bigEndian);
            if (numerator == 0 || denominator == 0)
                continue;
            const int k = tag == 0x011A ? 0 : 1;
            rational[k] = double(numerator) / double(denominator);
            have[k] = true;
        } else if (tag == 0x0128 && type == 3 && count >= 1) {
            unit = exifWord(entry + 8, 2, bigEndian);
        }
    }
    if (!have[0] || !have[1] || (unit != 2 && unit != 3))
        return false;
    const double perInch = unit == 3 ? 2.54 : 1.0;
    x = rational[0] * perInch;
    y = rational[1] * perInch;
    return std::isfinite(x) && std::isfinite(y) && x > 0.0 && y > 0.0;
}

// Errors of the header that name a kind of JPEG the library does not decode
// rather than damage.
bool unsupportedKind(int code)
{
    return code == JERR_BAD_PRECISION || code == JERR_SOF_UNSUPPORTED ||
           code == JERR_NOT_COMPILED || code == JERR_ARITH_NOTIMPL;
}

} // namespace

bool Image::loadJpeg(QFile &file)
{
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
    const auto refuse = [this](int failure, const char *what, const char *why) {
        qDebug("Image::loadImage(): %s: %s", what, why);
        loadFailure = failure;
        pixels.clear();
        return false;
    };
    const auto refuseDamaged = [&refuse](const char *why) {
        return refuse(failureDamaged, "damaged JPEG data", why);
    };
    if (setjmp(d->escape)) {
        jpeg_destroy_decompress(&info);
        if (d->cancelled)
            return false;
        if (d->readingHeader && unsupportedKind(d->manager.msg_code))
            return refuse(failureUnknown, "unsupported JPEG data", d->message);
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
    // The first Exif segment is kept for the resolution a file without a
    // JFIF density states there.
    jpeg_set_marker_processor(&info, JPEG_APP0 + 1, Decode::readApp1);
    d->readingHeader = true;
    jpeg_read_header(&info, TRUE);
    d->readingHeader = false;
    if (d->damaged) {
        jpeg_destroy_decompress(&info);
        return refuseDamaged(d->message);
    }
    // Grey images are not taken: refused before anything is decoded.
    if (info.num_components == 1 || info.jpeg_color_space == JCS_GRAYSCALE) {
        jpeg_destroy_decompress(&info);
        return refuse(failureGrey, "grey JPEG data", "one component");
    }
    jpeg_calc_output_dimensions(&info);
    const bool cmyk = info.output_components == 4 && info.out_color_space == JCS_CMYK;
    if (info.output_components != 3 && !cmyk) {
        jpeg_destroy_decompress(&info);
        qDebug("Image::loadImage(): image not loaded!");
        return false;
    }
    const std::uint64_t w = info.output_width;
    const std::uint64_t h = info.output_height;
    // Qt's path counts four channels of one byte a pixel; the decode holds
    // the pixel buffer (three or, for CMYK, four samples a pixel) and, for a
    // multi-scan file, every block's coefficients.
    const std::uint16_t channels = cmyk ? 4 : 3;
    if (!PixelBudget::fits(w, h, 4, 1, &d->why) ||
        !PixelBudget::fitsBytes(w * h * channels + jpegCoefficientBytes(info), &d->why)) {
        jpeg_destroy_decompress(&info);
        return refuse(failureTooLarge, "image too large", qPrintable(d->why));
    }

    // The first scan's data starts where the library stands in the file.
    const std::uint64_t dataStart = d->handedOut - d->source.bytes_in_buffer;
    const std::uint64_t fileBytes = std::uint64_t(std::max<qint64>(file.size(), 0));
    if (!jpegDataCanHoldFrame(info, fileBytes > dataStart ? fileBytes - dataStart : 0, &d->why)) {
        jpeg_destroy_decompress(&info);
        return refuseDamaged(qPrintable(d->why));
    }
    if (info.arith_code &&
        !jpegArithmeticScanHasData(
            info,
            jpegScanCodedBytes(file.handle(), dataStart,
                               jpegScanBlockRows(info) / jpegArithmeticRowsPerByte),
            &d->why)) {
        jpeg_destroy_decompress(&info);
        return refuseDamaged(qPrintable(d->why));
    }

    // The resolution in dots per inch when the file states a density in
    // both directions with its unit (1 inch, 2 centimetre). A density
    // without a unit (1:1 by default) is only the pixels' aspect ratio.
    // Without a JFIF density, the resolution of the Exif segment (as
    // cameras write it) is taken.
    double dotsPerInchX = 0.0;
    double dotsPerInchY = 0.0;
    if (info.saw_JFIF_marker && (info.density_unit == 1 || info.density_unit == 2) &&
        info.X_density > 0 && info.Y_density > 0) {
        const double perInch = info.density_unit == 2 ? 2.54 : 1.0;
        dotsPerInchX = info.X_density * perInch;
        dotsPerInchY = info.Y_density * perInch;
    } else {
        if (!exifResolution(d->exif.data(), d->exif.size(), dotsPerInchX, dotsPerInchY))
            dotsPerInchX = dotsPerInchY = 0.0;
    }
    // Four-component data in the Adobe convention: inverted samples.
    const bool inverted = cmyk && info.saw_Adobe_marker;

    if (!pixels.allocate(std::uint32_t(w), std::uint32_t(h), channels, 8, nullptr, nullptr, 0.0f,
                         0.0f)) {
        jpeg_destroy_decompress(&info);
        qDebug("Image::loadImage(): image not loaded!");
        return false;
    }
    d->progress.progress_monitor = Decode::watch;
    info.progress = &d->progress;
    d->takingInput = true;
    jpeg_start_decompress(&info);
    d->takingInput = false;
    // A multi-scan file is taken in whole by now.
    d->judgeEnd(info);
    if (d->damaged) {
        jpeg_destroy_decompress(&info);
        return refuseDamaged(d->message);
    }
    const int rows = int(h);
    // The rows' pages are mapped in a band at a time just before they are
    // decoded.
    const int band = int(pixels.rowsPerMappedBand());
    for (int y = 0; y < rows; ++y) {
        if (y % band == 0)
            pixels.mapRowsIn(std::uint32_t(y), std::uint32_t(band));
        JSAMPROW row = pixels.row8(std::uint32_t(y));
        jpeg_read_scanlines(&info, &row, 1);
        if (d->damaged)
            break;
        if (inverted)
            invertRow(row, std::size_t(w) * 4);
        reportProgress((y + 1) * progressScale / rows);
        if (cancelRequested()) {
            jpeg_destroy_decompress(&info);
            return false;
        }
    }
    if (!d->damaged)
        d->judgeEnd(info);
    if (!d->damaged) {
        d->rowsDone = true;
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    if (d->damaged)
        return refuseDamaged(d->message);

    colorKind = cmyk ? kindCmyk : kindRgb;
    xResolution = dotsPerInchX;
    yResolution = dotsPerInchY;
    return true;
}
