// Camera raw files: the raw-conversion cache first, then LibRaw.

#include "ImageCameraRaw.h"

#include "Image.h"
#include "PixelBudget.h"
#include "ShortPathName.h"
#include "engine/kVR_ColorRegularFile.h"
#include "kVR_Tarvel_RawConvCache.h"

#include <QDebug>

#include <libraw/libraw.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

namespace {

// Averages every factor x factor block of a full-size image (rows packed,
// `channels` samples per pixel) into one pixel of the reduced buffer.
template <typename Sample>
void reduceInto(const Sample *source, int sourceWidth, int channels, int factor,
                RawImage &pixels)
{
    const std::uint32_t outWidth = pixels.width();
    const std::uint32_t outHeight = pixels.height();
    const std::uint64_t blockArea = std::uint64_t(factor) * factor;
    const std::uint64_t sourceRow = std::uint64_t(sourceWidth) * channels;
    std::vector<std::uint64_t> sums(std::size_t(outWidth) * channels);
    for (std::uint32_t oy = 0; oy < outHeight; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < factor; ++dy) {
            const Sample *row = source + (std::uint64_t(oy) * factor + dy) * sourceRow;
            for (std::uint32_t ox = 0; ox < outWidth; ++ox) {
                const Sample *block = row + std::uint64_t(ox) * factor * channels;
                std::uint64_t *sum = &sums[std::size_t(ox) * channels];
                for (int dx = 0; dx < factor; ++dx)
                    for (int c = 0; c < channels; ++c)
                        sum[c] += block[dx * channels + c];
            }
        }
        Sample *out = reinterpret_cast<Sample *>(pixels.row8(oy));
        for (std::size_t i = 0; i < sums.size(); ++i)
            out[i] = Sample((sums[i] + blockArea / 2) / blockArea);
    }
}

struct ProcessorDeleter
{
    void operator()(LibRaw *processor) const
    {
        processor->recycle();
        delete processor;
    }
};

} // namespace

int rawProgressHandler(void *context, enum LibRaw_progress stage, int iteration, int expected)
{
    Image *image = static_cast<Image *>(context);
    if (!image)
        return 0;
    const double q = expected > 0 ? iteration * 0.05 / expected : 0.0;
    double fraction = -1.0;
    switch (stage) {
    case LIBRAW_PROGRESS_IDENTIFY:
        fraction = q + 0.05;
        break;
    case LIBRAW_PROGRESS_LOAD_RAW:
        fraction = q + 0.10;
        break;
    case LIBRAW_PROGRESS_SCALE_COLORS:
        fraction = q + 0.15;
        break;
    case LIBRAW_PROGRESS_PRE_INTERPOLATE:
        fraction = q + 0.20;
        break;
    case LIBRAW_PROGRESS_INTERPOLATE:
        fraction = (expected > 0 ? iteration * 0.6 / expected : 0.0) + 0.25;
        break;
    case LIBRAW_PROGRESS_CONVERT_RGB:
        fraction = q + 0.85;
        break;
    default:
        break;
    }
    if (fraction >= 0.0)
        image->reportProgress(fraction);
    return image->cancelRequested() ? 1 : 0;
}

int rawReductionFactor(int width, int height)
{
    const int longer = width > height ? width : height;
    return longer > 2000 ? longer / 2000 : 1;
}

bool Image::loadCameraRaw(const QString &path)
{
    qDebug("QImage: name '%s'", qPrintable(path.left(path.size() - 4)));

    // A pipe, a device or a folder fails at once instead of blocking the
    // digest or the decoder (and with them the raw-decoding gate).
    QString why;
    if (!kVR_Color_isReadableRegularFile(path, &why)) {
        qDebug("Image::load(): %s: %s", qPrintable(path), qPrintable(why));
        return false;
    }

    // A conversion kept in the cache ends the load. Only what a decode
    // delivers counts: three channels of 8 or 16 bits; anything else is a
    // miss.
    const QByteArray blob = kVR_Tarvel_RawConvCache::instance()->findConversion(path);
    if (!blob.isEmpty() && pixels.fromByteArray(blob)) {
        if (pixels.channels() == 3 && (pixels.bitsPerSample() == 8 || pixels.bitsPerSample() == 16)) {
            colorKind = kindRgb;
            return true;
        }
        pixels.clear();
    }
    return decodeCameraRaw(path);
}

bool Image::decodeCameraRaw(const QString &path)
{
    std::unique_ptr<LibRaw, ProcessorDeleter> processor(new (std::nothrow) LibRaw(0));
    if (!processor)
        return false;

    libraw_output_params_t &params = processor->imgdata.params;
    params.gamm[0] = 1.0; // linear output
    params.gamm[1] = 1.0;
    for (float &mul : params.user_mul)
        mul = 1.0f;
    params.use_auto_wb = 0;
    params.use_camera_wb = 0;
    params.output_color = 0; // the camera's own colour space
    params.use_camera_matrix = 1;
    params.output_bps = 16;
    params.output_tiff = 1;
    params.no_auto_bright = 1;

    processor->set_progress_handler(rawProgressHandler, this);

    // LibRaw's own ceiling on what it allocates for the raw data follows the
    // pixel budget.
    processor->imgdata.params.max_raw_memory_mb =
        unsigned(std::max<std::uint64_t>(1, PixelBudget::limit() >> 20));

    const QByteArray fileName = nativeFileName(path);
    if (processor->open_file(fileName.constData()) != LIBRAW_SUCCESS)
        return false;
    // Checked on what the file claims, before it is unpacked: the decoder
    // works on four 16-bit samples per pixel.
    QString why;
    const libraw_image_sizes_t &sizes = processor->imgdata.sizes;
    if (!PixelBudget::fits(sizes.raw_width, sizes.raw_height, 1, 2, &why) ||
        !PixelBudget::fits(sizes.width, sizes.height, 4, 2, &why)) {
        qDebug("Image::load(): camera raw image too large: %s", qPrintable(why));
        loadFailure = failureTooLarge;
        return false;
    }
    if (processor->unpack() != LIBRAW_SUCCESS || processor->dcraw_process() != LIBRAW_SUCCESS)
        return false;

    int width = 0, height = 0, colors = 0, bits = 0;
    processor->get_mem_image_format(&width, &height, &colors, &bits);
    if (width <= 0 || height <= 0 || colors <= 0 || colors > 4 || bits <= 0 || bits > 16)
        return false;

    const int bytesPerSample = bits <= 8 ? 1 : 2;
    const std::uint64_t stride = std::uint64_t(width) * colors * bytesPerSample;
    const std::uint64_t fullBytes = stride * std::uint64_t(height);
    if (stride > std::uint64_t(std::numeric_limits<int>::max()))
        return false;
    if (!PixelBudget::fitsBytes(fullBytes, &why)) {
        qDebug("Image::load(): camera raw image too large: %s", qPrintable(why));
        loadFailure = failureTooLarge;
        return false;
    }

    // LibRaw copies at full size only: copy, then reduce.
    std::unique_ptr<unsigned char[]> full(new (std::nothrow) unsigned char[fullBytes]);
    if (!full || processor->copy_mem_image(full.get(), int(stride), 0) != LIBRAW_SUCCESS)
        return false;

    const int factor = rawReductionFactor(width, height);
    if (!pixels.allocate(std::uint32_t(width / factor), std::uint32_t(height / factor),
                         std::uint16_t(colors), std::uint16_t(bytesPerSample * 8),
                         processor->imgdata.idata.make, processor->imgdata.idata.model,
                         float(width), float(height)))
        return false;

    if (bytesPerSample == 1)
        reduceInto(full.get(), width, colors, factor, pixels);
    else
        reduceInto(reinterpret_cast<const std::uint16_t *>(full.get()), width, colors, factor,
                   pixels);
    colorKind = colors == 1 ? kindMonochromeRaw : kindRgb;
    return true;
}
