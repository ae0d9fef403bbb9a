#ifndef PIXELBUDGET_H
#define PIXELBUDGET_H

#include <QString>

#include <cstdint>

// The one limit on what a file may make the program hold in memory: every
// loader checks the geometry a file claims (width x height x channels x bytes
// per sample, in 64 bits) against it before it allocates or decodes, and the
// measurement readers count their patches against it as they add them. It is
// process-wide and the same for every thread.
namespace PixelBudget {

// 200 megapixels of four 16-bit channels.
constexpr std::uint64_t defaultBytes = std::uint64_t(200000000) * 4 * 2;

// The limit in bytes now in force.
std::uint64_t limit();
// Sets the limit; 0 restores the default. Tests lower it.
void setLimit(std::uint64_t bytes);

// True when width x height x channels x bytesPerSample stays within the
// limit (no factor may be 0 for a useful answer; a product that overflows 64
// bits never fits). Otherwise false, with why (when given) naming the claimed
// size and the limit.
bool fits(std::uint64_t width, std::uint64_t height, std::uint64_t channels,
          std::uint64_t bytesPerSample, QString *why = nullptr);
// The same for a byte count already known.
bool fitsBytes(std::uint64_t bytes, QString *why = nullptr);

} // namespace PixelBudget

#endif
