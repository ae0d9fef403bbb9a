#ifndef CBINARYFILEAIX_H
#define CBINARYFILEAIX_H

#include "CBinaryFile.h"

#include <cstdint>
#include <string>
#include <vector>

// Reader of multispectral AIX containers: one scene as monochrome frames of
// equal size, a spectral reconstruction record ("S2SP") whose weights turn
// the frame values of a pixel into a spectrum, and optional comment texts
// and descriptor records. Numbers are big-endian, offsets count from the
// start of the file.
//
// load validates the whole container and keeps every frame in memory as
// floats; toSpectralImage then builds any number of evenly spaced bands.
// Every record must lie inside the file, and every record is read within its
// own length, before anything is allocated for it; the frames together can
// never claim more samples than the file holds.
class CBinaryFileAIX : public CBinaryFile
{
public:
    static constexpr int slotCount = 256;
    static constexpr int commentTextSize = 256;
    static constexpr int shortDescriptorSize = 16;
    static constexpr int longDescriptorSize = 256;

    struct Comment
    {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::string text;
    };

    struct Descriptor
    {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::string shortDescriptor;
        std::string longDescriptor;
        int columns = 0;
        int rows = 0;
        std::vector<float> values; // rows x columns, row after row
    };

    CBinaryFileAIX();
    ~CBinaryFileAIX() override;

    bool openRead(const char *path) override;

    // Reads and validates the whole container from the open file.
    bool load();

    // Why the last load failed: the container is damaged (cut short,
    // inconsistent or of a kind not read), it claims more than the pixel
    // budget holds (checked from its header, before anything is read for
    // it), or the load was cancelled.
    enum Refusal { notRefused, refusedDamaged, refusedTooLarge, refusedCancelled };
    Refusal refusal() const { return m_refusal; }

    // width x height x bands floats, pixel after pixel, the bands of a pixel
    // together, for bands evenly spaced from firstWavelength to
    // lastWavelength: each band takes the nearest wavelength sample of the
    // reconstruction (no interpolation) and is the weighted sum of the
    // pixel's frame values.
    bool toSpectralImage(int width, int height, double firstWavelength, double lastWavelength,
                         int bands, float *output) const;

    int dataWidth() const { return m_dataWidth; }
    int dataHeight() const { return m_dataHeight; }
    int numberOfFrames() const { return m_numberOfFrames; }
    int numberOfLambdas() const { return m_numberOfLambdas; }
    int numberOfTags() const { return m_numberOfTags; }
    double horizontalResolution() const { return m_horizontalResolution; }
    double verticalResolution() const { return m_verticalResolution; }
    double lambdaStart() const { return m_lambdaStart; }
    double lambdaEnd() const { return m_lambdaEnd; }
    double lambdaStep() const { return m_lambdaStep; }

    // Comment slot i holds a non-empty text.
    bool hasText(int i) const;
    std::string text(int i) const;
    // Descriptor slot i; an empty descriptor for a slot out of range.
    const Descriptor &descriptor(int i) const;
    bool hasDescriptor(int i) const;
    // The values of frame i (dataWidth x dataHeight, row order).
    const std::vector<float> &frame(int i) const;
    // Weight of wavelength sample r for frame c.
    float weight(int r, int c) const;

    bool verbose = false;

private:
    struct Frame
    {
        std::uint64_t offset = 0;
        std::uint64_t length = 0;
        std::vector<float> values;
    };

    void reset();
    bool readHeader();
    bool readTags();
    bool recordInFile(std::uint64_t offset, std::uint64_t length) const;
    bool readComments();
    bool readDescriptors();
    bool readSpectralRecord();
    bool descriptorsMatchLambdas() const;
    bool readFrames();
    bool readFrame(int index, std::uint64_t &samplesClaimed);
    bool rangeValid() const;
    bool tagsValid() const;
    bool framesValid() const;
    bool finalCheck() const;
    // rows x columns elements of type 1 (float) or 2 (double) into values;
    // false when the record's length cannot hold them behind its head.
    bool readMatrix(int rows, int columns, int elementType, std::uint64_t length,
                    std::uint64_t head, std::vector<float> &values);

    Refusal m_refusal = notRefused;
    int m_dataWidth = 0;
    int m_dataHeight = 0;
    int m_numberOfFrames = 0;
    int m_numberOfLambdas = 0;
    int m_numberOfTags = 0;
    double m_horizontalResolution = 72.0;
    double m_verticalResolution = 72.0;

    std::vector<Comment> m_comments;
    std::vector<Frame> m_frames;
    std::vector<Descriptor> m_descriptors;

    std::uint64_t m_s2spOffset = 0;
    std::uint64_t m_s2spLength = 0;
    double m_lambdaStart = 0.0;
    double m_lambdaEnd = 0.0;
    double m_lambdaStep = 0.0;
    int m_weightColumns = 0;
    std::vector<float> m_weights; // numberOfLambdas x numberOfFrames
};

#endif
