/*
 * Parses an AIX container into memory and turns it into a spectral image. load() resets all state,
 * then reads in order: the fixed header, a table of tags giving each record's offset and length,
 * the comment texts, the descriptor matrices, the S2SP matrix of weights per wavelength sample and
 * frame, and every frame as floats. Each stage returns false at the first inconsistency and the
 * chain stops there, with m_refusal recording why. toSpectralImage() then builds each output band
 * as the weighted sum of all frames at the band's nearest wavelength sample. The accessors answer
 * empty or zero for indexes out of range.
 */
#include "CBinaryFileAIX.h"

#include "PixelBudget.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>

namespace {

// The header is read whole with one readBytes call.
constexpr std::uint64_t headerSize = 64;
// A tag holds a 4-byte code, an 8-byte offset and an 8-byte length: 4 + 8 + 8 = 20.
constexpr std::uint64_t tagSize = 20;
constexpr std::uint64_t commentRecordSize = 4 + CBinaryFileAIX::commentTextSize;
constexpr std::uint64_t descriptorHeadSize = 512;
constexpr std::uint64_t spectralHeadSize = 32;
constexpr std::uint64_t frameHeadSize = 32;

// The nearest integer, halves upward.
double nearest(double v)
{
    // Halves go upward: 2.5 becomes 3 and -2.5 becomes -2.
    return std::floor(v + 0.5);
}

// The text of a NUL-padded field, never beyond the field.
std::string fieldText(const unsigned char *field, std::size_t size)
{
    // memchr is bounded by size, so a field with no NUL yields all size bytes and nothing beyond
    // the field is read.
    const void *nul = std::memchr(field, 0, size);
    const std::size_t n = nul ? std::size_t(static_cast<const unsigned char *>(nul) - field) : size;
    return std::string(reinterpret_cast<const char *>(field), n);
}

float floatOfBits(std::uint32_t bits)
{
    float v;
    // memcpy reinterprets the bits without breaking aliasing rules.
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

double doubleOfBits(std::uint64_t bits)
{
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// A matrix read from the file must be narrowed to float without undefined
// behaviour: values beyond the float range become infinities.
float narrow(double v)
{
    // Converting a double outside the float range to float is undefined in C++, so such values are
    // mapped first; 1e300 becomes +inf and a NaN stays a NaN.
    if (std::isnan(v))
        return std::numeric_limits<float>::quiet_NaN();
    if (v > double(std::numeric_limits<float>::max()))
        return std::numeric_limits<float>::infinity();
    if (v < -double(std::numeric_limits<float>::max()))
        return -std::numeric_limits<float>::infinity();
    return float(v);
}

const std::vector<float> &noValues()
{
    // One static empty vector lets frame() return a reference for an index out of range.
    static const std::vector<float> none;
    return none;
}

} // namespace

CBinaryFileAIX::CBinaryFileAIX()
{
    reset();
}

CBinaryFileAIX::~CBinaryFileAIX()
{
    m_comments.clear();
    m_frames.clear();
    m_descriptors.clear();
    m_weights.clear();
    close();
}

void CBinaryFileAIX::reset()
{
    // Every load starts from this state, so nothing from an earlier file survives; resolutions
    // fall back to 72 until a header sets them.
    m_refusal = notRefused;
    m_dataWidth = 0;
    m_dataHeight = 0;
    m_numberOfFrames = 0;
    m_numberOfLambdas = 0;
    m_numberOfTags = 0;
    m_horizontalResolution = 72.0;
    m_verticalResolution = 72.0;
    // Comments and descriptors get all slotCount slots at once, while frames are sized later from
    // the header's count.
    m_comments.assign(slotCount, Comment());
    m_frames.clear();
    m_descriptors.assign(slotCount, Descriptor());
    m_s2spOffset = 0;
    m_s2spLength = 0;
    m_lambdaStart = 0.0;
    m_lambdaEnd = 0.0;
    m_lambdaStep = 0.0;
    m_weightColumns = 0;
    m_weights.clear();
}

bool CBinaryFileAIX::openRead(const char *path)
{
    // State is reset before opening, so a failed open leaves an empty reader.
    reset();
    if (verbose)
        std::fprintf(stderr, "CBinaryFileAIX - File '%s'\n", path ? path : "");
    return CBinaryFile::openRead(path);
}

bool CBinaryFileAIX::load()
{
    reset();
    // The order is required: readTags reads the table right where the 64-byte header ended,
    // descriptorsMatchLambdas needs the wavelength count from the S2SP record, and readFrames
    // needs the header's width and height.
    const bool loaded = readHeader() && readTags() && readComments() && readDescriptors() &&
                        readSpectralRecord() && descriptorsMatchLambdas() && readFrames() &&
                        finalCheck();
    // Stages that know a specific reason, too large or cancelled, set it themselves; any other
    // failure is recorded as damage.
    if (!loaded && m_refusal == notRefused)
        m_refusal = refusedDamaged;
    return loaded;
}

bool CBinaryFileAIX::readHeader()
{
    unsigned char h[headerSize];
    if (!seek(0) || !readBytes(h, headerSize))
        return false;
    if (std::memcmp(h, "AIX ", 4) != 0)
        return false;
    // Header fields are big-endian at fixed offsets: a 16-bit frame count at 12, width and height
    // at 16 and 20, resolutions at 24 and 28, and the tag count at 60.
    const std::uint32_t frames = bigEndian16(h + 12);
    const std::uint32_t width = bigEndian32(h + 16);
    const std::uint32_t height = bigEndian32(h + 20);
    const std::uint32_t tags = bigEndian32(h + 60);
    // Resolutions are 16.16 fixed point: 0x00480000 is 4718592, and divided by 65536 that gives
    // 72.
    m_horizontalResolution = bigEndian32(h + 24) / 65536.0;
    m_verticalResolution = bigEndian32(h + 28) / 65536.0;
    if (verbose) {
        std::fprintf(stderr, "CBinaryFileAIX - dataWidth      = %d\n", int(width));
        std::fprintf(stderr, "CBinaryFileAIX - dataHeight     = %d\n", int(height));
        std::fprintf(stderr, "CBinaryFileAIX - numberOfFrames = %d\n", int(frames));
        std::fprintf(stderr, "CBinaryFileAIX - numberOfTags   = %d\n", int(tags));
    }
    constexpr std::uint32_t signedMax = std::uint32_t(std::numeric_limits<std::int32_t>::max());
    // Each count is kept at or below INT32_MAX so the int members below can hold it; a zero in any
    // of them fails the load.
    if (frames == 0 || width == 0 || width > signedMax || height == 0 || height > signedMax ||
        tags == 0 || tags > signedMax)
        return false;
    // What the header claims counts against the pixel budget before anything
    // is read for it: all frames held as floats, and the spectral image of 31
    // float bands the loader builds of them.
    const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
    QString why;
    if (!PixelBudget::fits(pixels, frames, 1, sizeof(float), &why) ||
        !PixelBudget::fits(pixels, 1, 31, sizeof(float), &why)) {
        if (verbose)
            std::fprintf(stderr, "CBinaryFileAIX - %s\n", qPrintable(why));
        m_refusal = refusedTooLarge;
        return false;
    }
    m_numberOfFrames = int(frames);
    m_dataWidth = int(width);
    m_dataHeight = int(height);
    m_numberOfTags = int(tags);
    // Frames are sized here from the header; readTags relies on this size to reject frame indexes.
    m_frames.assign(frames, Frame());
    return true;
}

bool CBinaryFileAIX::recordInFile(std::uint64_t offset, std::uint64_t length) const
{
    std::uint64_t end = 0;
    // add_overflow makes a wrapping end fail: offset 2^64 - 1 with length 2 would wrap to 1 and
    // pass a plain end check.
    return !__builtin_add_overflow(offset, length, &end) && end <= fileSize();
}

bool CBinaryFileAIX::readTags()
{
    m_numberOfLambdas = 0;
    // The table must fit the file before it is walked.
    if (std::uint64_t(m_numberOfTags) * tagSize > bytesLeft())
        return false;
    for (int t = 0; t < m_numberOfTags; ++t) {
        unsigned char e[tagSize];
        // The table follows the header directly, where readHeader left the position.
        if (!readBytes(e, tagSize))
            return false;
        const char *code = reinterpret_cast<const char *>(e);
        const std::uint64_t offset = bigEndian64(e + 4);
        const std::uint64_t length = bigEndian64(e + 12);
        const unsigned long long o = offset;
        const unsigned long long l = length;

        // XMP tags are skipped before the code and range checks, so they do not fail the load.
        if (std::memcmp(code, "XMP ", 4) == 0)
            continue;
        // Any code other than these five fails the load.
        const bool known = std::memcmp(code, "CMT", 3) == 0 || std::memcmp(code, "PHI", 3) == 0 ||
                           std::memcmp(code, "FR", 2) == 0 || std::memcmp(code, "S2SP", 4) == 0;
        if (!known) {
            if (verbose) {
                std::fprintf(stderr, "CBinaryFileAIX - Tag[%2d].code   = 0x%02X 0x%02X 0x%02X 0x%02X\n",
                             t, e[0], e[1], e[2], e[3]);
                std::fprintf(stderr, "CBinaryFileAIX - Tag[%2d].offset = 0x%08llX\n", t, o);
                std::fprintf(stderr, "CBinaryFileAIX - Tag[%2d].length = 0x%08llX\n", t, l);
            }
            return false;
        }
        // Every record lies inside the file.
        if (!recordInFile(offset, length))
            return false;

        if (std::memcmp(code, "CMT", 3) == 0 || std::memcmp(code, "PHI", 3) == 0) {
            // For comment and descriptor tags, the fourth byte of the code is the slot; a later
            // tag with the same slot or frame index overwrites an earlier one.
            const int index = e[3];
            if (verbose)
                std::fprintf(stderr, "CBinaryFileAIX - '%.3sx' index %3d offset 0x%08llX length 0x%08llX\n",
                             code, index, o, l);
            if (code[0] == 'C') {
                m_comments[std::size_t(index)].offset = offset;
                m_comments[std::size_t(index)].length = length;
            } else {
                m_descriptors[std::size_t(index)].offset = offset;
                m_descriptors[std::size_t(index)].length = length;
            }
        } else if (std::memcmp(code, "S2SP", 4) == 0) {
            if (verbose)
                std::fprintf(stderr, "CBinaryFileAIX - '%.4s'             offset 0x%08llX length 0x%08llX\n",
                             code, o, l);
            m_s2spOffset = offset;
            m_s2spLength = length;
        } else {
            // For frame tags, the two bytes after FR form a 16-bit big-endian index, which must be
            // below the header's frame count.
            const int index = bigEndian16(e + 2);
            if (verbose)
                std::fprintf(stderr, "CBinaryFileAIX - '%.2sxx' index %5d offset 0x%08llX length 0x%08llX\n",
                             code, index, o, l);
            if (index >= m_numberOfFrames)
                return false;
            m_frames[std::size_t(index)].offset = offset;
            m_frames[std::size_t(index)].length = length;
        }
    }
    // The table is accepted only when it named the S2SP record and every frame.
    return tagsValid();
}

bool CBinaryFileAIX::tagsValid() const
{
    if (m_s2spOffset == 0 || m_s2spLength == 0)
        return false;
    for (const Frame &f : m_frames)
        if (f.offset == 0 || f.length == 0)
            return false;
    return true;
}

bool CBinaryFileAIX::readComments()
{
    for (int i = 0; i < slotCount; ++i) {
        Comment &c = m_comments[std::size_t(i)];
        // An offset of 0 means no tag named this slot.
        if (c.offset == 0)
            continue;
        if (c.length < commentRecordSize || !seek(std::int64_t(c.offset)))
            return false;
        unsigned char record[commentRecordSize];
        if (!readBytes(record, commentRecordSize))
            return false;
        // The record repeats its code and slot, and both must agree with the tag that pointed to
        // it.
        if (std::memcmp(record, "CMT", 3) != 0 || record[3] != i)
            return false;
        c.text = fieldText(record + 4, commentTextSize);
        if (verbose)
            std::fprintf(stderr, "CBinaryFileAIX - '%.3sx' index %3d text '%s'\n", "CMT", i,
                         c.text.c_str());
        // An empty text, including one whose first byte is a NUL, fails the load.
        if (c.text.empty())
            return false;
    }
    return true;
}

bool CBinaryFileAIX::readMatrix(int rows, int columns, int elementType, std::uint64_t length,
                                std::uint64_t head, std::vector<float> &values)
{
    values.clear();
    // Type 1 is a 32-bit float and type 2 a 64-bit double narrowed to float.
    const std::uint64_t elementSize = elementType == 1 ? 4 : elementType == 2 ? 8 : 0;
    if (elementSize == 0)
        return true; // an unknown element type leaves the matrix empty
    // rows and columns are 16-bit: the products cannot overflow 64 bits.
    const std::uint64_t count = std::uint64_t(rows) * std::uint64_t(columns);
    // Example: 31 rows by 16 columns of type 2 after a 512-byte head need 31 × 16 × 8 + 512 = 4480
    // bytes of record.
    if (length < count * elementSize + head)
        return false;
    try {
        // An allocation failure counts as too large rather than as damage.
        values.resize(std::size_t(count));
    } catch (const std::bad_alloc &) {
        m_refusal = refusedTooLarge;
        return false;
    }
    std::vector<unsigned char> bytes;
    const std::uint64_t rowBytes = std::uint64_t(columns) * elementSize;
    bytes.resize(std::size_t(rowBytes));
    // The matrix is read from the current position, which both callers leave right after the head,
    // one row at a time into values in row-major order.
    for (int r = 0; r < rows; ++r) {
        if (!readBytes(bytes.data(), rowBytes))
            return false;
        for (int c = 0; c < columns; ++c) {
            const unsigned char *p = bytes.data() + std::size_t(c) * elementSize;
            values[std::size_t(r) * std::size_t(columns) + std::size_t(c)] =
                elementType == 1 ? floatOfBits(bigEndian32(p)) : narrow(doubleOfBits(bigEndian64(p)));
        }
    }
    return true;
}

bool CBinaryFileAIX::readDescriptors()
{
    for (int i = 0; i < slotCount; ++i) {
        Descriptor &d = m_descriptors[std::size_t(i)];
        if (d.offset == 0)
            continue;
        if (d.length < descriptorHeadSize || !seek(std::int64_t(d.offset)))
            return false;
        unsigned char head[descriptorHeadSize];
        if (!readBytes(head, descriptorHeadSize))
            return false;
        if (std::memcmp(head, "PHI", 3) != 0 || head[3] != i)
            return false;
        d.shortDescriptor = fieldText(head + 4, shortDescriptorSize);
        d.longDescriptor = fieldText(head + 20, longDescriptorSize);
        // In the descriptor head the texts sit at 4 and 20, then come 16-bit columns, rows and
        // element type at 276, 278 and 280; the matrix follows the 512-byte head.
        d.columns = bigEndian16(head + 276);
        d.rows = bigEndian16(head + 278);
        const int elementType = bigEndian16(head + 280);
        if (verbose)
            std::fprintf(stderr,
                         "CBinaryFileAIX - '%.3sx' index %3d %dx%d shortDescriptor '%s' longDescriptor '%s'\n",
                         "PHI", i, d.columns, d.rows, d.shortDescriptor.c_str(),
                         d.longDescriptor.c_str());
        if (!readMatrix(d.rows, d.columns, elementType, d.length, descriptorHeadSize, d.values))
            return false;
        // An element type readMatrix does not know leaves values empty and fails here.
        if (d.values.empty() || d.rows < 1)
            return false;
    }
    return true;
}

// Descriptors are checked against the wavelength samples of the
// reconstruction, so this runs after the S2SP record is read.
bool CBinaryFileAIX::descriptorsMatchLambdas() const
{
    for (const Descriptor &d : m_descriptors) {
        if (d.offset == 0)
            continue;
        // Each descriptor needs one column per wavelength sample of the S2SP record.
        if (d.rows < 1 || d.columns != m_numberOfLambdas ||
            d.values.size() != std::size_t(d.rows) * std::size_t(d.columns))
            return false;
    }
    return true;
}

bool CBinaryFileAIX::readSpectralRecord()
{
    m_numberOfLambdas = 0;
    m_lambdaStart = m_lambdaEnd = m_lambdaStep = 0.0;
    m_weights.clear();
    m_weightColumns = 0;
    if (m_s2spLength < spectralHeadSize || !seek(std::int64_t(m_s2spOffset)))
        return false;
    unsigned char head[spectralHeadSize];
    if (!readBytes(head, spectralHeadSize) || std::memcmp(head, "S2SP", 4) != 0)
        return false;
    // In the S2SP head the 16.16 start, end and step of the wavelengths sit at 4, 8 and 12, then
    // 16-bit columns, rows and element type at 16, 18 and 20.
    const int columns = bigEndian16(head + 16);
    const int rows = bigEndian16(head + 18);
    const int elementType = bigEndian16(head + 20);
    if (!readMatrix(rows, columns, elementType, m_s2spLength, spectralHeadSize, m_weights))
        return false;
    if (m_weights.empty() || rows < 1)
        return false;
    // Rows are wavelength samples and columns are frames, so weight(r, c) is m_weights[r × columns
    // + c].
    m_numberOfLambdas = rows;
    m_weightColumns = columns;
    m_lambdaStart = bigEndian32(head + 4) / 65536.0;
    m_lambdaEnd = bigEndian32(head + 8) / 65536.0;
    m_lambdaStep = bigEndian32(head + 12) / 65536.0;
    if (verbose)
        std::fprintf(stderr, "CBinaryFileAIX - 'S2SP' %dx%d lambdaStart %lf lambdaEnd %lf lambdaStep %lf\n",
                     columns, rows, m_lambdaStart, m_lambdaEnd, m_lambdaStep);
    // One weight column per frame is required.
    return columns == m_numberOfFrames && rangeValid();
}

bool CBinaryFileAIX::rangeValid() const
{
    // Written with ! so that a NaN in any wavelength value fails as well.
    if (m_numberOfLambdas <= 0 || m_numberOfFrames <= 0 || !(m_lambdaStart > 0.0) ||
        !(m_lambdaStart < m_lambdaEnd) || !(m_lambdaStep > 0.0))
        return false;
    // Example: start 400, end 700 and step 10 give 1 + 30 = 31 samples, so the matrix must have
    // exactly 31 rows.
    const double samples = 1.0 + nearest((m_lambdaEnd - m_lambdaStart) / m_lambdaStep);
    return samples == double(m_numberOfLambdas) && m_weightColumns == m_numberOfFrames &&
           m_weights.size() == std::size_t(m_numberOfLambdas) * std::size_t(m_numberOfFrames);
}

bool CBinaryFileAIX::readFrames()
{
    if (m_numberOfFrames < 1 || m_frames.size() != std::size_t(m_numberOfFrames))
        return false;
    // The sample bytes all frames claim; together they cannot exceed the
    // file, which bounds the memory the frames take.
    std::uint64_t samplesClaimed = 0;
    for (int i = 0; i < m_numberOfFrames; ++i) {
        // Checked before each frame, so a cancel takes effect between frames.
        if (cancelled()) {
            m_refusal = refusedCancelled;
            return false;
        }
        if (!readFrame(i, samplesClaimed))
            return false;
        // The frames take the first tenth of the progress; toSpectralImage reports the rest.
        progress(0.1 * (i + 1) / m_numberOfFrames);
    }
    return framesValid();
}

bool CBinaryFileAIX::readFrame(int index, std::uint64_t &samplesClaimed)
{
    Frame &f = m_frames[std::size_t(index)];
    if (f.offset == 0 || f.length == 0 || !seek(std::int64_t(f.offset)))
        return false;
    unsigned char head[frameHeadSize];
    if (f.length < frameHeadSize || !readBytes(head, frameHeadSize))
        return false;
    // The frame head repeats FR and the frame's own index.
    if (std::memcmp(head, "FR", 2) != 0 || bigEndian16(head + 2) != index)
        return false;
    // Bytes per sample at 4 drives the reading; bits per sample, compression type and quality at
    // 6, 8 and 10 are only printed.
    const int bytesPerSample = bigEndian16(head + 4);
    const int bitsPerSample = bigEndian16(head + 6);
    const int typeOfCompression = bigEndian16(head + 8);
    const int compressionQuality = bigEndian16(head + 10);
    if (bytesPerSample != 1 && bytesPerSample != 2 && bytesPerSample != 4)
        return false;
    // The scale follows the 32-byte head in the sample width, and the samples follow the scale.
    unsigned char scaleBytes[4];
    if (!readBytes(scaleBytes, std::uint64_t(bytesPerSample)))
        return false;
    const float scale = bytesPerSample == 1   ? float(scaleBytes[0])
                        : bytesPerSample == 2 ? float(bigEndian16(scaleBytes))
                                              : floatOfBits(bigEndian32(scaleBytes));
    if (verbose)
        std::fprintf(stderr,
                     "CBinaryFileAIX - '%.2sxx' index %5d bytesPerSample %d bitsPerSample %d "
                     "typeOfCompression %d compressionQuality %d scale %lf\n",
                     "FR", index, bytesPerSample, bitsPerSample, typeOfCompression,
                     compressionQuality, double(scale));
    // Written with ! so that a NaN scale fails as well, and zero or negative scales are refused
    // before any division.
    if (!(scale > 0.0f))
        return false;

    // width and height are below 2^31: the pixel count fits 62 bits.
    const std::uint64_t pixels = std::uint64_t(m_dataWidth) * std::uint64_t(m_dataHeight);
    std::uint64_t sampleBytes = 0;
    std::uint64_t needed = 0;
    // Example: 100 × 50 pixels of 2 bytes need 10000 + 2 + 32 = 10034 bytes of record.
    if (__builtin_mul_overflow(pixels, std::uint64_t(bytesPerSample), &sampleBytes) ||
        __builtin_add_overflow(sampleBytes, std::uint64_t(bytesPerSample) + frameHeadSize, &needed) ||
        f.length < needed)
        return false;
    // samplesClaimed adds the sample bytes over all frames; once the sum exceeds the file size the
    // load fails, which keeps the memory for all frames within the file's size.
    if (__builtin_add_overflow(samplesClaimed, sampleBytes, &samplesClaimed) ||
        samplesClaimed > fileSize())
        return false;
    // The header's claim passed the pixel budget, which holds every frame.
    try {
        f.values.resize(std::size_t(pixels));
    } catch (const std::bad_alloc &) {
        m_refusal = refusedTooLarge;
        return false;
    }

    // Each sample is divided by the frame's scale, so a scale of 255 maps 8-bit samples to 0..1.
    const std::size_t rowBytes = std::size_t(m_dataWidth) * std::size_t(bytesPerSample);
    std::vector<unsigned char> row(rowBytes);
    float *out = f.values.data();
    for (int y = 0; y < m_dataHeight; ++y) {
        if (!readBytes(row.data(), rowBytes))
            return false;
        const unsigned char *p = row.data();
        for (int x = 0; x < m_dataWidth; ++x, p += bytesPerSample) {
            const float sample = bytesPerSample == 1   ? float(p[0])
                                 : bytesPerSample == 2 ? float(bigEndian16(p))
                                                       : floatOfBits(bigEndian32(p));
            *out++ = sample / scale;
        }
    }
    return true;
}

bool CBinaryFileAIX::framesValid() const
{
    if (m_numberOfFrames < 1 || m_frames.size() != std::size_t(m_numberOfFrames))
        return false;
    const std::uint64_t pixels = std::uint64_t(m_dataWidth) * std::uint64_t(m_dataHeight);
    // Every frame must hold exactly width × height samples.
    for (const Frame &f : m_frames)
        if (f.values.size() != pixels)
            return false;
    return true;
}

bool CBinaryFileAIX::finalCheck() const
{
    // Repeats the stage checks, so toSpectralImage refuses a reader whose tags, wavelength range
    // or frames do not hold.
    return m_dataWidth > 0 && m_dataHeight > 0 && m_numberOfFrames > 0 && m_numberOfTags > 0 &&
           tagsValid() && rangeValid() && framesValid();
}

bool CBinaryFileAIX::toSpectralImage(int width, int height, double firstWavelength,
                                     double lastWavelength, int bands, float *output) const
{
    // output must hold width × height × bands floats, and width and height must be the file's own.
    if (!output || !finalCheck() || width != m_dataWidth || height != m_dataHeight ||
        !(firstWavelength > 0.0) || !(firstWavelength < lastWavelength) || bands <= 1)
        return false;

    // The wavelength sample of every band; a band outside the samples, on
    // either side, fails the image.
    const double d = (lastWavelength - firstWavelength) / (bands - 1);
    // Example: 400 to 700 with 31 bands gives d = 10, and with lambdaStart 400 and step 10, band b
    // uses sample b.
    std::vector<int> sampleOfBand(std::size_t(bands), 0);
    for (int b = 0; b < bands; ++b) {
        const double w = firstWavelength + b * d;
        const double s = nearest((w - m_lambdaStart) / m_lambdaStep);
        // Written with ! so that a NaN sample index fails as well.
        if (!(s >= 0.0) || s >= double(m_numberOfLambdas))
            return false;
        sampleOfBand[std::size_t(b)] = int(s);
    }

    const std::size_t frames = std::size_t(m_numberOfFrames);
    const std::size_t w = std::size_t(width);
    float *out = output;
    // Output is pixel-major with bands interleaved: band b of pixel (x, y) lands at (y × width +
    // x) × bands + b.
    for (int y = 0; y < height; ++y) {
        // A cancel returns false between rows and leaves the rows already written in output.
        if (cancelled())
            return false;
        const std::size_t rowStart = std::size_t(y) * w;
        for (std::size_t x = 0; x < w; ++x) {
            for (int b = 0; b < bands; ++b) {
                const float *weights =
                    m_weights.data() + std::size_t(sampleOfBand[std::size_t(b)]) * frames;
                float sum = 0.0f;
                // Each band value is the sum over frames of the pixel's frame value times that
                // frame's weight at the band's sample.
                for (std::size_t f = 0; f < frames; ++f)
                    sum += m_frames[f].values[rowStart + x] * weights[f];
                *out++ = sum;
            }
        }
        // Progress runs from 0.1 to 1.0 over the rows.
        progress(0.1 + 0.9 * (y + 1) / height);
    }
    return true;
}

bool CBinaryFileAIX::hasText(int i) const
{
    return i >= 0 && i < int(m_comments.size()) && !m_comments[std::size_t(i)].text.empty();
}

std::string CBinaryFileAIX::text(int i) const
{
    return hasText(i) ? m_comments[std::size_t(i)].text : std::string();
}

bool CBinaryFileAIX::hasDescriptor(int i) const
{
    // A descriptor counts only when its matrix was read.
    return i >= 0 && i < int(m_descriptors.size()) && !m_descriptors[std::size_t(i)].values.empty();
}

const CBinaryFileAIX::Descriptor &CBinaryFileAIX::descriptor(int i) const
{
    static const Descriptor none;
    // An index out of range gives a static empty descriptor, so the returned reference stays
    // valid.
    return i >= 0 && i < int(m_descriptors.size()) ? m_descriptors[std::size_t(i)] : none;
}

const std::vector<float> &CBinaryFileAIX::frame(int i) const
{
    return i >= 0 && i < int(m_frames.size()) ? m_frames[std::size_t(i)].values : noValues();
}

float CBinaryFileAIX::weight(int r, int c) const
{
    // Indexes outside the matrix give 0.
    if (r < 0 || r >= m_numberOfLambdas || c < 0 || c >= m_weightColumns)
        return 0.0f;
    return m_weights[std::size_t(r) * std::size_t(m_weightColumns) + std::size_t(c)];
}
