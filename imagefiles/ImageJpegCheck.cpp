#include "ImageJpegCheck.h"

#include <csetjmp>
#include <cstdio>
#include <memory>
#include <unistd.h>
#include <vector>

#include <jpeglib.h>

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
    info.scale_num = 1;
    info.scale_denom = 8;
    info.dct_method = JDCT_IFAST;
    info.do_fancy_upsampling = FALSE;
    info.do_block_smoothing = FALSE;
    info.buffered_image = FALSE;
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
