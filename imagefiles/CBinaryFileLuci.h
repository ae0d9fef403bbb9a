#ifndef CBINARYFILELUCI_H
#define CBINARYFILELUCI_H

#include "CBinaryFile.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Reader of hyperspectral cubes in the ENVI layout: a text header (".hdr")
// naming the cube's size, sample type and band wavelengths, and the cube in
// the file of the same name with the suffix ".raw". For each of the 31
// wavelengths 400, 410, ..., 700 nm the reader picks the nearest band,
// converts its samples to percentages and keeps them as 16-bit values.
//
// Header values are range-checked before use and the cube must hold every
// sample the header promises before anything is allocated. Besides the
// band-interleaved-by-line layout the reader takes band-sequential and
// band-interleaved-by-pixel cubes, a header offset, big-endian samples and
// wavelengths in micrometres; a header it cannot read faithfully (another
// sample type, other wavelength units, another interleave) is refused, and
// failure() says why.
class CBinaryFileLuci : public CBinaryFile
{
public:
    static constexpr int targetCount = 31;
    // Headers are small text files; anything larger is not one.
    static constexpr std::uint64_t maxHeaderSize = 16u << 20;

    enum Interleave { bil, bip, bsq };

    CBinaryFileLuci();
    ~CBinaryFileLuci() override;

    bool openRead(const char *path) override;

    // Reads the header text and sets samples, lines, data type, bands and
    // the wavelengths (in nanometres).
    bool readHeader(const char *headerPath);
    // Reads the cube of that header into the sample store; bands becomes 31.
    bool readCube(const char *headerPath);
    // Reads the cube straight into destination (samples x lines pixels of 31
    // 16-bit channels), leaving the sample store empty; asks the cancel
    // callback before every line.
    bool readCube(const char *headerPath, std::uint16_t *destination);
    // Copies the sample store into width x height pixels of 31 16-bit
    // channels; asks the cancel callback before every row.
    bool copySamples(int width, int height, int channels, std::uint16_t *destination) const;

    // The cube of a header: its ".hdr" suffix (any letter case) replaced by
    // ".raw"; empty when the path has no such suffix.
    static std::string cubePath(const std::string &headerPath);

    int samples() const { return m_samples; }
    int lines() const { return m_lines; }
    int bands() const { return m_bands; }
    int dataType() const { return m_dataType; }
    Interleave interleave() const { return m_interleave; }
    std::uint64_t headerOffset() const { return m_headerOffset; }
    bool bigEndianSamples() const { return m_bigEndianSamples; }
    const std::vector<float> &wavelengths() const { return m_wavelengths; }
    double horizontalResolution() const { return m_horizontalResolution; }
    double verticalResolution() const { return m_verticalResolution; }
    // The band picked for target k (400 + 10 k nm) by the last readCube.
    int bandOfTarget(int k) const;
    // Why the last header or cube read failed (empty when it did not).
    const std::string &failure() const { return m_failure; }

    bool verbose = false;

private:
    void reset();
    bool fail(const std::string &why);
    // Bytes of one sample of the header's data type; 0 for a type not read.
    int sampleSize() const;
    void pickBands();

    int m_samples = 0;
    int m_lines = 0;
    int m_dataType = 0;
    int m_bands = 0;
    Interleave m_interleave = bil;
    std::uint64_t m_headerOffset = 0;
    bool m_bigEndianSamples = false;
    std::vector<float> m_wavelengths;
    double m_horizontalResolution = 72.0;
    double m_verticalResolution = 72.0;
    std::vector<std::uint16_t> m_store; // samples x lines x 31, pixel after pixel
    // Each read has a table of its own.
    std::array<int, targetCount> m_bandTable{};
    std::string m_failure;
};

#endif
