#ifndef CBINARYFILEASE_H
#define CBINARYFILEASE_H

#include "CBinaryFile.h"

#include <cstdint>
#include <string>
#include <vector>

// Reader of swatch-exchange files: a 12-byte header with a block count, then
// the blocks. Colour entries (block type 0x0001) carry a name, a colour model
// and its values; group blocks and any other block type are passed over by
// their length. Numbers are big-endian. The reader reads the header and then
// one block per call, and keeps no swatches itself.
class CBinaryFileASE : public CBinaryFile
{
public:
    static constexpr unsigned colorEntry = 0x0001;

    CBinaryFileASE();
    ~CBinaryFileASE() override;

    bool openRead(const char *path) override;

    // Reads the header at the start of the file and stores the block count.
    bool readHeader();

    // Reads the next block; every output is optional. For a colour entry:
    // name (the low byte of every UTF-16 unit but the terminator), model code,
    // colour type (only when the file holds it), values and their count; for
    // any other block type the block is passed over, count is 0 and model -1.
    // blockType tells which it was. False on a short read or an unknown
    // colour model (after reporting model -1 and count 0).
    bool readBlock(std::string *name, int *model, int *colorType, std::vector<float> *values,
                   int *count, unsigned *blockType = nullptr);

    // 0 "RGB ", 2 "CMYK", 7 "LAB ", 8 "Gray", -1 anything else.
    static int colorModelCode(const char code[4]);
    // Values of a model code; 0 for an unknown one.
    static int valueCount(int model);

    std::uint32_t blockCount() const { return m_blockCount; }

    bool verbose = false;

private:
    std::uint32_t m_blockCount = 0;
};

#endif
