#include "ImageJpegCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <unistd.h>

#include <jpeglib.h>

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

std::uint64_t jpegCoefficientBytes(const jpeg_decompress_struct &info)
{
    if (!info.progressive_mode && info.comps_in_scan >= info.num_components)
        return 0;
    std::uint64_t blocks = 0;
    for (int c = 0; c < info.num_components; ++c) {
        const jpeg_component_info &component = info.comp_info[c];
        const std::uint64_t across = std::max(component.h_samp_factor, 1);
        const std::uint64_t down = std::max(component.v_samp_factor, 1);
        const std::uint64_t columns = (component.width_in_blocks + across - 1) / across * across;
        const std::uint64_t rows = (component.height_in_blocks + down - 1) / down * down;
        blocks += columns * rows;
    }
    // At most 4 components of 2^16 x 2^16 pixels, each sampled at most 4
    // times: far below 2^64 bytes.
    return blocks * DCTSIZE2 * sizeof(JCOEF);
}

std::uint64_t jpegScanBlockRows(const jpeg_decompress_struct &info)
{
    std::uint64_t rows = 0;
    for (int i = 0; i < info.comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const jpeg_component_info *component = info.cur_comp_info[i];
        if (component)
            rows = std::max<std::uint64_t>(rows, component->height_in_blocks);
    }
    return rows;
}

std::uint64_t jpegScanCodedBytes(int fileDescriptor, std::uint64_t start, std::uint64_t enough)
{
    std::uint64_t counted = 0;
    // Zero bytes met since the last byte counted.
    std::uint64_t zeros = 0;
    bool afterFF = false;
    unsigned char buffer[4096];
    std::uint64_t offset = start;
    while (counted < enough) {
        const ssize_t n = ::pread(fileDescriptor, buffer, sizeof buffer, off_t(offset));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        offset += std::uint64_t(n);
        for (ssize_t i = 0; i < n && counted < enough; ++i) {
            const unsigned char b = buffer[i];
            if (afterFF) {
                if (b == 0xFF)
                    continue; // fill bytes before a marker
                afterFF = false;
                if (b == 0x00) {
                    // A stuffed 0xFF: a byte of data.
                    counted += zeros + 1;
                    zeros = 0;
                } else if (b < 0xD0 || b > 0xD7) {
                    return counted; // a marker that ends the scan
                }
                // A restart marker: the data go on behind it.
                continue;
            }
            if (b == 0xFF) {
                afterFF = true;
            } else if (b == 0x00) {
                ++zeros;
            } else {
                counted += zeros + 1;
                zeros = 0;
            }
        }
    }
    return std::min(counted, enough);
}

bool jpegArithmeticScanHasData(const jpeg_decompress_struct &info, std::uint64_t codedBytes,
                               QString *why)
{
    if (!info.arith_code)
        return true;
    const std::uint64_t rows = jpegScanBlockRows(info);
    if (codedBytes >= rows / jpegArithmeticRowsPerByte)
        return true;
    if (why)
        *why = QStringLiteral("%1 bytes of arithmetic-coded data cannot hold the %2 rows of blocks "
                              "of the %3 x %4 pixels the frame claims")
                   .arg(codedBytes)
                   .arg(rows)
                   .arg(info.image_width)
                   .arg(info.image_height);
    return false;
}
