/*
 * Builds the bytes of AIX containers, ASE swatch files and ENVI header and cube pairs from layout
 * structs, all through ByteWriter, which appends fixed-width numbers in its own byte order.
 * buildAix writes the records into a separate writer first, because the tag table in front of them
 * needs their offsets. It then returns the file together with where each tag and record went, so
 * tests can damage chosen fields in place with putU16, putU32 and putU64, which always write
 * big-endian. LoadRecorder plugs into an Image's callbacks to record progress and to cancel after
 * a set number of questions.
 */
#include "SpecialFixtures.h"

#include "ImageFixtures.h"

#include "imagefiles/Image.h"

#include <cmath>
#include <cstring>

namespace fixtures {

ByteWriter &ByteWriter::u8(unsigned v)
{
    // Only the low 8 bits are kept; the wider writers pass whole values and rely on this mask.
    bytes.append(char(v & 0xFF));
    return *this;
}

ByteWriter &ByteWriter::u16(unsigned v)
{
    // Big-endian puts the high byte first: u16(0x1234) appends 0x12 then 0x34.
    if (bigEndian)
        return u8(v >> 8).u8(v);
    return u8(v).u8(v >> 8);
}

ByteWriter &ByteWriter::u32(std::uint32_t v)
{
    // Built from two u16 halves; u16(v) keeps only the low 16 bits through u8's mask.
    if (bigEndian)
        return u16(v >> 16).u16(v);
    return u16(v).u16(v >> 16);
}

ByteWriter &ByteWriter::u64(std::uint64_t v)
{
    if (bigEndian)
        return u32(std::uint32_t(v >> 32)).u32(std::uint32_t(v));
    return u32(std::uint32_t(v)).u32(std::uint32_t(v >> 32));
}

ByteWriter &ByteWriter::f32(float v)
{
    std::uint32_t bits;
    // memcpy copies the float's bit pattern without breaking aliasing rules, and the bits are then
    // written like any u32 in the writer's order.
    std::memcpy(&bits, &v, 4);
    return u32(bits);
}

ByteWriter &ByteWriter::f64(double v)
{
    std::uint64_t bits;
    std::memcpy(&bits, &v, 8);
    return u64(bits);
}

ByteWriter &ByteWriter::raw(const QByteArray &b)
{
    bytes.append(b);
    return *this;
}

ByteWriter &ByteWriter::text(const QByteArray &t, int size)
{
    // Longer text is cut to size, leaving no NUL; shorter text is padded: text("ab", 4) gives 'a',
    // 'b', 0, 0.
    QByteArray field = t.left(size);
    field.append(QByteArray(size - field.size(), '\0'));
    return raw(field);
}

ByteWriter &ByteWriter::zeros(int n)
{
    bytes.append(QByteArray(n, '\0'));
    return *this;
}

void putU16(QByteArray &b, int at, unsigned v)
{
    // Overwrites existing bytes in big-endian order whatever a ByteWriter used; at + 1 must lie
    // inside b.
    b[at] = char((v >> 8) & 0xFF);
    b[at + 1] = char(v & 0xFF);
}

void putU32(QByteArray &b, int at, std::uint32_t v)
{
    putU16(b, at, v >> 16);
    putU16(b, at + 2, v & 0xFFFF);
}

void putU64(QByteArray &b, int at, std::uint64_t v)
{
    putU32(b, at, std::uint32_t(v >> 32));
    putU32(b, at + 4, std::uint32_t(v));
}

namespace {

std::uint32_t fixed16(double v)
{
    // 16.16 fixed point, rounded to nearest: 400.0 becomes 400 * 65536 = 0x01900000.
    return std::uint32_t(std::lround(v * 65536.0));
}

int lambdaRowsOf(const AixLayout &l)
{
    if (l.lambdaRows >= 0)
        return l.lambdaRows;
    // Row count is 1 + round((end - start) / step): the defaults give 1 + (700 - 400) / 10 = 31.
    return 1 + int(std::floor((l.lambdaEnd - l.lambdaStart) / l.lambdaStep + 0.5));
}

ByteWriter &element(ByteWriter &w, int type, double v)
{
    // Element type 2 writes doubles; any other type writes floats.
    return type == 2 ? w.f64(v) : w.f32(float(v));
}

} // namespace

AixFile buildAix(const AixLayout &l)
{
    AixFile out;
    const int frames = int(l.frames.size());
    // One tag per frame, one for the S2SP record when present, one per comment and one per
    // descriptor.
    const int tagCount = frames + (l.withSpectralRecord ? 1 : 0) + int(l.comments.size()) +
                         int(l.descriptors.size());
    out.tagCount = tagCount;

    // Records first (into their own writer), then header and tags in front.
    const int recordsStart = 64 + 20 * tagCount;
    ByteWriter records;
    struct Tag
    {
        QByteArray code;
        std::uint64_t offset, length;
    };
    std::vector<Tag> tags;

    for (int i = 0; i < frames; ++i) {
        const AixFrame &f = l.frames[std::size_t(i)];
        const int at = recordsStart + records.size();
        ByteWriter r;
        // The frame header is 32 bytes (code, index, bytes per sample, bits, two zero words, 20
        // zeros); the scale follows at offset 32, then the samples.
        r.raw("FR").u16(unsigned(i)).u16(unsigned(f.bytesPerSample)).u16(unsigned(f.bytesPerSample * 8));
        r.u16(0).u16(0).zeros(20);
        // A width of 1 stores u8 and 2 stores u16, both truncating the value; any other width
        // stores floats.
        auto put = [&](double v) {
            if (f.bytesPerSample == 1)
                r.u8(unsigned(v));
            else if (f.bytesPerSample == 2)
                r.u16(unsigned(v));
            else
                r.f32(float(v));
        };
        put(f.scale);
        for (double s : f.samples)
            put(s);
        records.raw(r.bytes);
        out.frameRecords.push_back(at);
        QByteArray code("FR");
        // The tag code is "FR" followed by the frame index as two big-endian bytes.
        code.append(char(i >> 8)).append(char(i & 0xFF));
        tags.push_back({code, std::uint64_t(at), std::uint64_t(r.size())});
    }
    if (l.withSpectralRecord) {
        const int rows = lambdaRowsOf(l);
        const int at = recordsStart + records.size();
        ByteWriter r;
        // The S2SP header is 32 bytes: code, then start, end and step in 16.16 at offsets 4, 8 and
        // 12, then columns (the frame count), rows and element type at 16, 18 and 20, then 10
        // zeros.
        r.raw("S2SP").u32(fixed16(l.lambdaStart)).u32(fixed16(l.lambdaEnd)).u32(fixed16(l.lambdaStep));
        r.u16(unsigned(frames)).u16(unsigned(rows)).u16(unsigned(l.weightElementType)).zeros(10);
        // Weights are stored row by row, one row per wavelength and one column per frame.
        for (int row = 0; row < rows; ++row)
            for (int c = 0; c < frames; ++c)
                element(r, l.weightElementType, l.weight(row, c));
        records.raw(r.bytes);
        out.spectralRecord = at;
        tags.push_back({"S2SP", std::uint64_t(at), std::uint64_t(r.size())});
    }
    for (const auto &c : l.comments) {
        const int at = recordsStart + records.size();
        ByteWriter r;
        // A comment record is 260 bytes: "CMT", the index as one byte at offset 3, then the text
        // in a 256-byte field at offset 4.
        r.raw("CMT").u8(unsigned(c.first)).text(c.second, 256);
        records.raw(r.bytes);
        out.commentRecords.push_back(at);
        QByteArray code("CMT");
        code.append(char(c.first));
        tags.push_back({code, std::uint64_t(at), std::uint64_t(r.size())});
    }
    for (const AixDescriptor &d : l.descriptors) {
        const int at = recordsStart + records.size();
        ByteWriter r;
        // The descriptor header is 512 bytes: "PHI", index, 16- and 256-byte texts, then columns,
        // rows and element type at offsets 276, 278 and 280, then 230 zeros.
        r.raw("PHI").u8(unsigned(d.index)).text(d.shortText, 16).text(d.longText, 256);
        r.u16(unsigned(d.columns)).u16(unsigned(d.rows)).u16(unsigned(d.elementType)).zeros(230);
        for (int row = 0; row < d.rows; ++row)
            for (int c = 0; c < d.columns; ++c)
                element(r, d.elementType, row * 1000 + c + 0.5);
        records.raw(r.bytes);
        out.descriptorRecords.push_back(at);
        QByteArray code("PHI");
        code.append(char(d.index));
        tags.push_back({code, std::uint64_t(at), std::uint64_t(r.size())});
    }

    ByteWriter w;
    // The header puts the frame count at offset 12, width and height at 16 and 20, resolutions in
    // 16.16 at 24 and 28, and the tag count at 60, which makes 64 bytes.
    w.raw("AIX ").u32(0).u32(0).u16(unsigned(frames)).u16(0).u32(l.width).u32(l.height);
    w.u32(fixed16(l.xResolution)).u32(fixed16(l.yResolution)).zeros(28).u32(std::uint32_t(tagCount));
    for (std::size_t t = 0; t < tags.size(); ++t) {
        // Tags follow the header in push order, frames first, so frame 0's entry is at 64 and the
        // S2SP entry's position is kept here.
        if (tags[t].code == "S2SP")
            out.spectralTag = w.size();
        w.raw(tags[t].code).u64(tags[t].offset).u64(tags[t].length);
    }
    w.raw(records.bytes);
    out.bytes = w.bytes;
    return out;
}

QByteArray buildAse(const std::vector<AseBlock> &blocks, std::int64_t blockCount)
{
    ByteWriter w;
    // A negative blockCount writes the real number of blocks; any other value is written as given,
    // so tests can claim a count that does not match.
    w.raw("ASEF").u32(0x00010000).u32(std::uint32_t(blockCount < 0 ? std::int64_t(blocks.size()) : blockCount));
    for (const AseBlock &b : blocks) {
        ByteWriter body;
        // Colour entries always get a name; other blocks only when the name is non-empty. The
        // length counts UTF-16 units including the closing NUL: "ab" writes 3, 'a', 'b', 0.
        if (b.type == 0x0001 || !b.name.isEmpty()) {
            body.u16(unsigned(b.name.size() + 1));
            for (QChar c : b.name)
                body.u16(c.unicode());
            body.u16(0);
        }
        if (b.type == 0x0001) {
            body.raw(b.model);
            for (float v : b.values)
                body.f32(v);
            if (b.withColorType)
                body.u16(unsigned(b.colorType));
        }
        // The block length written is the body size plus lengthAdjust, so a test can make it
        // disagree with the body.
        w.u16(b.type).u32(std::uint32_t(body.size() + b.lengthAdjust)).raw(body.bytes);
    }
    return w.bytes;
}

QByteArray enviHeader(const EnviLayout &l)
{
    QByteArray h = "ENVI\ndescription = {\n  written by the tests}\n";
    h += l.extraKeys;
    h += "samples = " + QByteArray::number(l.samples) + "\n";
    h += "lines = " + QByteArray::number(l.lines) + "\n";
    h += "bands = " + QByteArray::number(int(l.wavelengths.size())) + "\n";
    // A negative headerOffset or byteOrder, or an empty interleave or unit, leaves its key out.
    if (l.headerOffset >= 0)
        h += "header offset = " + QByteArray::number(l.headerOffset) + "\n";
    h += "file type = ENVI Standard\n";
    h += "data type = " + QByteArray::number(l.dataType) + "\n";
    if (!l.interleave.isEmpty())
        h += "interleave = " + l.interleave + "\n";
    if (l.byteOrder >= 0)
        h += "byte order = " + QByteArray::number(l.byteOrder) + "\n";
    if (!l.wavelengthUnits.isEmpty())
        h += "wavelength units = " + l.wavelengthUnits + "\n";
    h += "wavelength = {\n";
    for (std::size_t i = 0; i < l.wavelengths.size(); ++i) {
        // Each wavelength is written with six decimals; the last one closes the brace.
        h += " " + QByteArray::number(l.wavelengths[i], 'f', 6);
        h += i + 1 < l.wavelengths.size() ? ",\n" : "}\n";
    }
    return h;
}

QByteArray enviCube(const EnviLayout &l)
{
    ByteWriter w;
    // Byte order 1 selects big-endian; any other value, including -1, writes little-endian.
    w.bigEndian = l.byteOrder == 1;
    if (l.headerOffset > 0)
        w.zeros(l.headerOffset);
    const int bands = int(l.wavelengths.size());
    auto put = [&](int y, int b, int x) {
        const double v = l.value(y, b, x);
        // Data type 1 or 8 is one byte and 4 is float; any other, such as the default 12, is
        // 16-bit.
        switch (l.dataType) {
        case 1:
        case 8:
            w.u8(unsigned(v));
            break;
        case 4:
            w.f32(float(v));
            break;
        default:
            w.u16(unsigned(v));
            break;
        }
    };
    // The interleave is compared case-insensitively; bsq is band by band and bip is pixel by
    // pixel. Any other value, empty included, is written line by line with the bands inside each
    // line (bil).
    if (l.interleave.toLower() == "bsq") {
        for (int b = 0; b < bands; ++b)
            for (int y = 0; y < l.lines; ++y)
                for (int x = 0; x < l.samples; ++x)
                    put(y, b, x);
    } else if (l.interleave.toLower() == "bip") {
        for (int y = 0; y < l.lines; ++y)
            for (int x = 0; x < l.samples; ++x)
                for (int b = 0; b < bands; ++b)
                    put(y, b, x);
    } else {
        for (int y = 0; y < l.lines; ++y)
            for (int b = 0; b < bands; ++b)
                for (int x = 0; x < l.samples; ++x)
                    put(y, b, x);
    }
    return w.bytes;
}

bool writeEnvi(const QString &stem, const EnviLayout &layout)
{
    // && writes the cube only once the header was written.
    return writeFile(stem + QStringLiteral(".hdr"), enviHeader(layout)) &&
           writeFile(stem + QStringLiteral(".raw"), enviCube(layout));
}

void LoadRecorder::attachTo(Image &image)
{
    image.userPointer = this;
    image.cancelQuery = [](void *p) {
        LoadRecorder *r = static_cast<LoadRecorder *>(p);
        // The post-increment compares the count before this question: cancelAfter 0 cancels at the
        // first question, 2 at the third. A negative value never counts.
        return r->cancelAfter >= 0 && r->questions++ >= r->cancelAfter;
    };
    image.progressCallback = [](void *p, double f) {
        // Fractions are stored exactly as the loader reports them.
        static_cast<LoadRecorder *>(p)->fractions.push_back(f);
    };
}

} // namespace fixtures
