#ifndef TARVEL_TESTS_SPECIALFIXTURES_H
#define TARVEL_TESTS_SPECIALFIXTURES_H

// Files of the special image formats written byte by byte by the tests: AIX
// containers, ASE swatch files, ENVI headers and cubes.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class Image;

namespace fixtures {

// Appends numbers in big-endian (or, for cubes, little-endian) order.
struct ByteWriter
{
    QByteArray bytes;
    bool bigEndian = true;

    ByteWriter &u8(unsigned v);
    ByteWriter &u16(unsigned v);
    ByteWriter &u32(std::uint32_t v);
    ByteWriter &u64(std::uint64_t v);
    ByteWriter &f32(float v);
    ByteWriter &f64(double v);
    ByteWriter &raw(const QByteArray &b);
    // The text NUL-padded (or cut) to size bytes.
    ByteWriter &text(const QByteArray &t, int size);
    ByteWriter &zeros(int n);
    int size() const { return bytes.size(); }
};

// Big-endian helpers for patching a built file.
void putU16(QByteArray &b, int at, unsigned v);
void putU32(QByteArray &b, int at, std::uint32_t v);
void putU64(QByteArray &b, int at, std::uint64_t v);

// ---- AIX containers ----

struct AixFrame
{
    int bytesPerSample = 2;
    double scale = 4000.0;       // stored by bytesPerSample (u8, u16 or float)
    std::vector<double> samples; // width x height, row order; stored by bytesPerSample
};

struct AixDescriptor
{
    int index = 0;
    QByteArray shortText;
    QByteArray longText;
    int columns = 31;
    int rows = 1;
    int elementType = 1;
};

struct AixLayout
{
    std::uint32_t width = 3;
    std::uint32_t height = 2;
    std::vector<AixFrame> frames;
    double lambdaStart = 400.0;
    double lambdaEnd = 700.0;
    double lambdaStep = 10.0;
    int lambdaRows = -1;     // -1: as the range asks
    int weightElementType = 1;
    // weight(wavelength row, frame)
    std::function<double(int r, int f)> weight = [](int, int) { return 1.0; };
    std::vector<std::pair<int, QByteArray>> comments; // index, text
    std::vector<AixDescriptor> descriptors;
    bool withSpectralRecord = true;
    double xResolution = 300.0;
    double yResolution = 150.0;
};

// Where build put things.
struct AixFile
{
    QByteArray bytes;
    int frameTag0 = 64;      // tag entry of frame 0; frames come first
    int spectralTag = 0;     // tag entry of the S2SP record (0: none)
    int spectralRecord = 0;  // offset of the S2SP record
    std::vector<int> frameRecords;
    std::vector<int> commentRecords;
    std::vector<int> descriptorRecords;
    int tagCount = 0;
};

AixFile buildAix(const AixLayout &layout);

// ---- ASE swatch files ----

struct AseBlock
{
    unsigned type = 0x0001; // 0x0001 colour entry, 0xC001 group start, 0xC002 group end
    QString name;           // stored as UTF-16 with its NUL terminator
    QByteArray model = "LAB ";
    std::vector<float> values;
    int colorType = 2;
    bool withColorType = true;
    int lengthAdjust = 0; // added to the block length written
};

QByteArray buildAse(const std::vector<AseBlock> &blocks, std::int64_t blockCount = -1);

// ---- ENVI headers and cubes ----

struct EnviLayout
{
    int samples = 3;
    int lines = 2;
    std::vector<double> wavelengths; // one per band
    int dataType = 12;
    QByteArray interleave = "bil";   // empty: no key
    int byteOrder = 0;               // -1: no key
    int headerOffset = -1;           // -1: no key
    QByteArray wavelengthUnits;      // empty: no key
    QByteArray extraKeys;            // text put before the usual keys
    // value(line, band, column) as stored (float, or the integer)
    std::function<double(int y, int b, int x)> value = [](int y, int b, int x) {
        return double((y * 7 + b * 3 + x) % 256);
    };
};

QByteArray enviHeader(const EnviLayout &layout);
QByteArray enviCube(const EnviLayout &layout);
// Writes stem + ".hdr" and stem + ".raw".
bool writeEnvi(const QString &stem, const EnviLayout &layout);

// Records the progress fractions a load reports, and cancels the load when
// cancelAfter questions were answered (never when it is negative).
struct LoadRecorder
{
    std::vector<double> fractions;
    int cancelAfter = -1;
    int questions = 0;

    // Hooks the recorder into the image's cancel query and progress callback.
    void attachTo(Image &image);
};

} // namespace fixtures

#endif
