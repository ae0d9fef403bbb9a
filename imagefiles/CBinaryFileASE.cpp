/*
 * Reads swatch-exchange files through the CBinaryFile base. openRead clears the block count;
 * readHeader must then consume the 12-byte header before any readBlock call. Each readBlock call
 * reads one block from the current position. A colour entry is decoded field by field: name, model
 * code, values, and an optional colour type. Any other block is skipped using its length field.
 * The two static helpers turn a four-character model code into a number and that number into how
 * many float values follow.
 */
#include "CBinaryFileASE.h"

#include <cstdio>
#include <cstring>

CBinaryFileASE::CBinaryFileASE() = default;

CBinaryFileASE::~CBinaryFileASE()
{
    close();
}

bool CBinaryFileASE::openRead(const char *path)
{
    m_blockCount = 0;
    return CBinaryFile::openRead(path);
}

bool CBinaryFileASE::readHeader()
{
    unsigned char h[12];
    if (!readBytes(h, sizeof h))
        return false;
    // The version is only used for the verbose report.
    const std::uint32_t version = bigEndian32(h + 4);
    m_blockCount = bigEndian32(h + 8);
    if (verbose)
        std::fprintf(stderr, "signature = '%c%c%c%c' - version = 0x%08x - blockCount = %d\n", h[0],
                     h[1], h[2], h[3], version, int(m_blockCount));
    return true;
}

int CBinaryFileASE::colorModelCode(const char code[4])
{
    if (std::memcmp(code, "RGB ", 4) == 0)
        return 0;
    if (std::memcmp(code, "CMYK", 4) == 0)
        return 2;
    if (std::memcmp(code, "LAB ", 4) == 0)
        return 7;
    if (std::memcmp(code, "Gray", 4) == 0)
        return 8;
    return -1;
}

int CBinaryFileASE::valueCount(int model)
{
    switch (model) {
    case 0:
    case 7:
        return 3;
    case 2:
        return 4;
    case 8:
        return 1;
    default:
        return 0;
    }
}

bool CBinaryFileASE::readBlock(std::string *name, int *model, int *colorType,
                               std::vector<float> *values, int *count, unsigned *blockType)
{
    unsigned char head[6];
    if (!readBytes(head, sizeof head))
        return false;
    const unsigned type = bigEndian16(head);
    const std::uint32_t length = bigEndian32(head + 2);
    if (blockType)
        *blockType = type;

    // The 32-bit length after the 6-byte head is the size of the block body, so skipping it lands
    // on the next block head.
    if (type != colorEntry) {
        // Group starts and ends (and anything else) hold no swatch.
        if (model)
            *model = -1;
        if (count)
            *count = 0;
        return skip(length);
    }

    std::uint16_t units = 0;
    if (!read16(&units, 1))
        return false;
    std::vector<std::uint16_t> text(units);
    if (!read16(text.data(), units))
        return false;
    if (name) {
        name->clear();
        // The last unit, the terminator, is dropped, so 0 or 1 units give an empty name; for
        // example, 4 units "Red\0" give "Red".
        for (int i = 0; i + 1 < int(units); ++i)
            name->push_back(char(text[std::size_t(i)] & 0xFF));
    }

    char code[4];
    if (!readBytes(code, sizeof code))
        return false;
    const int m = colorModelCode(code);
    const int n = valueCount(m);
    if (model)
        *model = m;
    if (count)
        *count = n;
    if (n == 0)
        return false;

    // Four floats is the largest count valueCount returns (CMYK), so reading n values stays inside
    // v.
    float v[4];
    if (!read32(v, std::uint64_t(n)))
        return false;
    if (values)
        values->assign(v, v + n);

    std::uint16_t kind = 0;
    // A missing colour type is not an error; colorType is then left untouched.
    if (read16(&kind, 1) && colorType)
        *colorType = kind;
    return true;
}
