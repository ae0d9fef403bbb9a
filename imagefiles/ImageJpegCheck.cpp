#include "ImageJpegCheck.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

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

// The check's error manager with a progress hook: while the library takes
// in a multi-scan file (which it does whole before the first row), the hook
// ends the check at the first complaint rather than after the last scan.
struct CheckState
{
    CheckError error;
    jpeg_progress_mgr progress;
};

void stopWhenDamaged(j_common_ptr info)
{
    CheckError *error = reinterpret_cast<CheckError *>(info->err);
    if (error->damaged)
        std::longjmp(error->escape, 1);
}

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

// Settings of the check: the smallest output scale and no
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

    struct stat status;
    if (::fstat(own, &status) != 0)
        return failed("the file cannot be read");
    const std::uint64_t fileBytes = std::uint64_t(status.st_size);

    jpeg_decompress_struct info;
    // Only plain data lives across the jump: the state is on the heap (made
    // before the jump point) and the row buffer is owned by the library's
    // memory manager.
    std::unique_ptr<CheckState> state(new CheckState);
    CheckError &error = state->error;
    error.damaged = false;
    error.message[0] = '\0';
    info.err = jpeg_std_error(&error.manager);
    error.manager.error_exit = stopOnError;
    error.manager.emit_message = noteMessage;
    if (setjmp(error.escape)) {
        jpeg_destroy_decompress(&info);
        return failed(error.message);
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, file.get());
    jpeg_read_header(&info, TRUE);
    // The first scan's data starts where the library stands in the file.
    const long at = std::ftell(file.get());
    const std::uint64_t dataStart =
        at < 0 ? 0
               : std::uint64_t(at) - std::min<std::uint64_t>(std::uint64_t(at),
                                                             info.src->bytes_in_buffer);
    if (!jpegDataCanHoldFrame(info, fileBytes > dataStart ? fileBytes - dataStart : 0, why)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    chooseCheapOutput(info);
    state->progress.progress_monitor = stopWhenDamaged;
    info.progress = &state->progress;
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

bool jpegDataCanHoldFrame(const jpeg_decompress_struct &info, std::uint64_t dataBytes, QString *why)
{
    if (info.arith_code)
        return true;
    std::uint64_t bitsPerBlock = 2;
    if (info.progressive_mode) {
        // Any other first scan draws the library's complaint of a bad
        // progression before it decodes anything.
        if (info.Ss != 0 || info.Ah != 0)
            return true;
        bitsPerBlock = 1;
    }
    std::uint64_t blocks = 0;
    for (int i = 0; i < info.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const jpeg_component_info *component = info.cur_comp_info[i];
        if (component)
            blocks += std::uint64_t(component->width_in_blocks) *
                      std::uint64_t(component->height_in_blocks);
    }
    // The block count stays far below 2^64 (at most 4 components of
    // 2^16 x 2^16 pixels in a scan, each sampled at most 4 times).
    if (dataBytes >= (blocks * bitsPerBlock + 7) / 8)
        return true;
    if (why)
        *why = QStringLiteral("%1 bytes of data cannot hold the %2 x %3 pixels the frame claims")
                   .arg(dataBytes)
                   .arg(info.image_width)
                   .arg(info.image_height);
    return false;
}
