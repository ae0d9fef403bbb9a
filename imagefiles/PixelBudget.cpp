/*
 * Keeps the process-wide memory limit in one relaxed atomic and measures claimed sizes against it,
 * describing in decimal megabytes what does not fit.
 */
#include "PixelBudget.h"

#include <atomic>

namespace {

std::atomic<std::uint64_t> budgetBytes{PixelBudget::defaultBytes};

QString megabytes(std::uint64_t bytes)
{
    // Divides by 10^6 and keeps one decimal place: the default of 1,600,000,000 bytes reads
    // "1600.0 MB".
    return QString::number(double(bytes) / 1.0e6, 'f', 1) + QStringLiteral(" MB");
}

} // namespace

namespace PixelBudget {

std::uint64_t limit()
{
    return budgetBytes.load(std::memory_order_relaxed);
}

void setLimit(std::uint64_t bytes)
{
    budgetBytes.store(bytes == 0 ? defaultBytes : bytes, std::memory_order_relaxed);
}

bool fits(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
          std::uint64_t bytesPerSample, QString *why)
{
    std::uint64_t bytes = 0;
    // The product is built factor by factor, with each step checked for 64-bit overflow. For
    // example, 100000 x 100000 x 4 x 2 gives 80,000,000,000 bytes, which fits in 64 bits but
    // exceeds the default limit.
    if (__builtin_mul_overflow(width, height, &bytes) ||
        __builtin_mul_overflow(bytes, channels, &bytes) ||
        __builtin_mul_overflow(bytes, bytesPerSample, &bytes)) {
        if (why)
            *why = QStringLiteral("%1 x %2 pixels of %3 x %4 bytes exceed every limit")
                       .arg(width)
                       .arg(height)
                       .arg(channels)
                       .arg(bytesPerSample);
        return false;
    }
    if (bytes <= limit())
        return true;
    if (why)
        *why = QStringLiteral("%1 x %2 pixels of %3 x %4 bytes (%5) exceed the limit of %6")
                   .arg(width)
                   .arg(height)
                   .arg(channels)
                   .arg(bytesPerSample)
                   .arg(megabytes(bytes))
                   .arg(megabytes(limit()));
    return false;
}

bool fitsBytes(std::uint64_t bytes, QString *why)
{
    if (bytes <= limit())
        return true;
    if (why)
        *why = QStringLiteral("%1 exceed the limit of %2").arg(megabytes(bytes)).arg(megabytes(limit()));
    return false;
}

} // namespace PixelBudget
