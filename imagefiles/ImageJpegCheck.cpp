#include "ImageJpegCheck.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h, which it relies upon.
#include <jerror.h>

namespace {

struct CheckError
{
    jpeg_error_mgr manager;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX];
    bool damaged;
};

void stopOnError(j_common_ptr info)
{
    CheckError *error = reinterpret_cast<CheckError *>(info->err);
    (*info->err->format_message)(info, error->message);
    std::longjmp(error->escape, 1);
}

// Warnings (level -1) are what libjpeg reports for corrupt or missing data;
// trace messages (levels above 0) are ignored.
void noteMessage(j_common_ptr info, int level)
{
    CheckError *error = reinterpret_cast<CheckError *>(info->err);
    if (level < 0 && !error->damaged) {
        error->damaged = true;
        (*info->err->format_message)(info, error->message);
    }
}

struct FileCloser
{
    void operator()(std::FILE *file) const
    {
        if (file)
            std::fclose(file);
    }
};

// Settings of both checks: the smallest output scale and no
// extra work beyond the decoding itself.
void chooseCheapOutput(jpeg_decompress_struct &info)
{
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
    info.buffered_image = FALSE;
}

} // namespace

bool jpegDataIntact(int fileDescriptor, QString *why)
{
    auto failed = [why](const char *reason) {
        if (why)
            *why = QString::fromLocal8Bit(reason);
        return false;
    };
    const int own = fileDescriptor >= 0 ? ::dup(fileDescriptor) : -1;
    if (own < 0)
        return failed("the file cannot be read");
    std::unique_ptr<std::FILE, FileCloser> file(fdopen(own, "rb"));
    if (!file) {
        ::close(own);
        return failed("the file cannot be read");
    }
    if (std::fseek(file.get(), 0, SEEK_SET) != 0)
        return failed("the file cannot be positioned");

    jpeg_decompress_struct info;
    CheckError error;
    error.damaged = false;
    error.message[0] = '\0';
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = stopOnError;
    error.manager.emit_message = noteMessage;
    // Only plain data lives across the jump: the row buffer is owned by the
    // library's memory manager.
    if (setjmp(error.escape)) {
        jpeg_destroy_decompress(&info);
        return failed(error.message);
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    chooseCheapOutput(info);
    jpeg_start_decompress(&info);
    JSAMPARRAY row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                               info.output_width * info.output_components, 1);
    while (info.output_scanline < info.output_height && !error.damaged)
        jpeg_read_scanlines(&info, row, 1);
    if (!error.damaged)
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (error.damaged)
        return failed(error.message);
    return true;
}

// ---- The check on streamed bytes ----

namespace {

enum class Phase { header, start, scan, finish, intact, damaged, wholeFile };

// The streamed bytes are handed to the library in portions of at least this
// size: near the end of its input the library decodes on a slower path.
constexpr std::size_t portionBytes = 64 * 1024;

} // namespace

struct JpegStreamCheck::State
{
    jpeg_decompress_struct info;
    CheckError error;
    jpeg_source_mgr source;
    bool created = false;
    Phase phase = Phase::header;
    JSAMPARRAY row = nullptr;

    // The bytes not yet consumed by the library begin at `unconsumed`;
    // everything behind them was fed since.
    std::vector<JOCTET> buffer;
    std::size_t unconsumed = 0;
    std::size_t sinceAdvance = 0;
    // Bytes the library asked to skip beyond those it had.
    std::uint64_t skip = 0;
    std::uint64_t fed = 0;
    bool atEnd = false;

    bool running() const
    {
        return phase == Phase::header || phase == Phase::start || phase == Phase::scan ||
               phase == Phase::finish;
    }

    static State *of(j_decompress_ptr info) { return static_cast<State *>(info->client_data); }

    static void initSource(j_decompress_ptr) {}
    static void termSource(j_decompress_ptr) {}

    // Asked when the library has consumed everything it was given: while
    // the file goes on, the library suspends (and later resumes from its
    // last complete unit, whose bytes stay in the buffer); at the file's end
    // an end-of-image marker is inserted with a warning, as libjpeg's own
    // file source does.
    static boolean fillInput(j_decompress_ptr info)
    {
        if (!of(info)->atEnd)
            return FALSE;
        static const JOCTET endOfImage[2] = {0xFF, JPEG_EOI};
        WARNMS(info, JWRN_JPEG_EOF);
        info->src->next_input_byte = endOfImage;
        info->src->bytes_in_buffer = 2;
        return TRUE;
    }

    static void skipInput(j_decompress_ptr info, long count)
    {
        if (count <= 0)
            return;
        jpeg_source_mgr *source = info->src;
        const std::size_t here = std::min<std::size_t>(std::size_t(count), source->bytes_in_buffer);
        source->next_input_byte += here;
        source->bytes_in_buffer -= here;
        of(info)->skip += std::uint64_t(count) - here;
    }

    // Hands the buffer to the library and runs it as far as the bytes fed
    // allow.
    void advance()
    {
        sinceAdvance = 0;
        if (!running())
            return;
        if (unconsumed > 0) {
            buffer.erase(buffer.begin(), buffer.begin() + std::ptrdiff_t(unconsumed));
            unconsumed = 0;
        }
        source.next_input_byte = buffer.data();
        source.bytes_in_buffer = buffer.size();
        if (setjmp(error.escape)) {
            phase = error.manager.msg_code == JERR_CANT_SUSPEND ? Phase::wholeFile
                                                                 : Phase::damaged;
            return;
        }
        if (!created) {
            info.err = jpeg_std_error(&error.manager);
            error.manager.error_exit = stopOnError;
            error.manager.emit_message = noteMessage;
            jpeg_create_decompress(&info);
            created = true;
            info.client_data = this;
            source.init_source = initSource;
            source.fill_input_buffer = fillInput;
            source.skip_input_data = skipInput;
            source.resync_to_restart = jpeg_resync_to_restart;
            source.term_source = termSource;
            source.next_input_byte = buffer.data();
            source.bytes_in_buffer = buffer.size();
            info.src = &source;
        }
        run();
        // Where the library stopped; it is at the end of the buffer or at
        // the start of a unit it could not finish. (After the inserted end
        // marker nothing is fed any more.)
        if (!atEnd && source.next_input_byte >= buffer.data() &&
            source.next_input_byte <= buffer.data() + buffer.size())
            unconsumed = std::size_t(source.next_input_byte - buffer.data());
    }

    // The steps of jpegDataIntact, each left when the library suspends.
    void run()
    {
        for (;;) {
            switch (phase) {
            case Phase::header:
                if (jpeg_read_header(&info, TRUE) == JPEG_SUSPENDED)
                    return;
                if (info.progressive_mode || info.arith_code) {
                    phase = Phase::wholeFile;
                    return;
                }
                chooseCheapOutput(info);
                phase = Phase::start;
                break;
            case Phase::start:
                if (!jpeg_start_decompress(&info))
                    return;
                row = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * info.output_components, 1);
                phase = Phase::scan;
                break;
            case Phase::scan:
                while (info.output_scanline < info.output_height && !error.damaged)
                    if (jpeg_read_scanlines(&info, row, 1) == 0)
                        return;
                phase = error.damaged ? Phase::damaged : Phase::finish;
                break;
            case Phase::finish:
                if (!jpeg_finish_decompress(&info))
                    return;
                phase = error.damaged ? Phase::damaged : Phase::intact;
                return;
            default:
                return;
            }
        }
    }
};

JpegStreamCheck::JpegStreamCheck()
    : d(new State)
{
    d->error.damaged = false;
    d->error.message[0] = '\0';
}

JpegStreamCheck::~JpegStreamCheck()
{
    if (d->created)
        jpeg_destroy_decompress(&d->info);
    delete d;
}

void JpegStreamCheck::feed(const char *bytes, std::size_t count)
{
    d->fed += count;
    if (!d->running() || d->atEnd)
        return;
    const std::size_t skipped = std::size_t(std::min<std::uint64_t>(d->skip, count));
    d->skip -= skipped;
    bytes += skipped;
    count -= skipped;
    if (count == 0)
        return;
    const JOCTET *from = reinterpret_cast<const JOCTET *>(bytes);
    d->buffer.insert(d->buffer.end(), from, from + count);
    d->sinceAdvance += count;
    if (d->sinceAdvance >= portionBytes)
        d->advance();
}

std::uint64_t JpegStreamCheck::fedBytes() const
{
    return d->fed;
}

bool JpegStreamCheck::wantsMore()
{
    if (d->running() && d->sinceAdvance > 0)
        d->advance();
    return d->running();
}

bool JpegStreamCheck::needsWholeFile() const
{
    return d->phase == Phase::wholeFile;
}

bool JpegStreamCheck::finish(QString *why)
{
    if (d->running() && d->sinceAdvance > 0)
        d->advance();
    d->atEnd = true;
    // At the end the library never suspends, so this runs to a verdict.
    d->advance();
    if (d->phase == Phase::intact)
        return true;
    if (why)
        *why = d->phase == Phase::wholeFile ? QStringLiteral("the data is checked whole only")
                                            : QString::fromLocal8Bit(d->error.message);
    return false;
}
