#ifndef KVR_TARVEL_TIFFSTRIPS_H
#define KVR_TARVEL_TIFFSTRIPS_H

#include <QByteArray>
#include <QVector>

#include <atomic>
#include <cstdint>

// The first directory of a classic TIFF file and its strips, read with
// every offset and count checked against the file: what it takes to give
// a tool a small file with the same tags in place of a large one (a
// carrier, whose strips are one byte each), and to put the strips back
// under what the tool made of the carrier. Only a plain file of strips is
// taken: a BigTIFF, a file of 4 GB or more, tiles, a second directory, a
// tag that points into the file (an EXIF directory, sub-directories) or a
// tag of a kind not known here leaves it as it is, for the tool itself.
namespace kVR_Tarvel_TiffStrips {

struct Entry
{
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    // The value's bytes as they are in the file (its byte order).
    QByteArray value;
};

struct Layout
{
    bool bigEndian = false;
    std::uint64_t fileSize = 0;
    // The directory's entries, in the file's order (ascending tags).
    QVector<Entry> entries;
    // The strips, in the order of their numbers.
    QVector<std::uint32_t> offsets;
    QVector<std::uint32_t> byteCounts;
    // The Compression tag's value.
    std::uint16_t compression = 0;
};

// The most the directory's values (a profile, an IPTC or XMP record) may
// hold together for a file to be taken.
constexpr std::uint64_t maxValueBytes = std::uint64_t(64) << 20;

// Reads the first directory of the file open at fd (from its start, the
// descriptor's offset stays); false when the file is not one taken here.
bool readLayout(int fd, Layout *layout);

// The first directory of the classic TIFF open at fd as readLayout reads it,
// whatever else the file holds: the values of tags that point into the file
// (an EXIF directory) are left unread, and directories may follow. What
// tells the picture a file holds (samePicture) after a tool wrote it.
bool readPicture(int fd, Layout *layout);

// Whether a and b describe the same picture: the same geometry, samples and
// their meaning, compression, resolution, ink set and colour profile, and
// strips of the same byte counts.
bool samePicture(const Layout &a, const Layout &b);

// Whether the strips of layout in the file open at a and those of got in the
// file open at b hold the same bytes, read a part at a time with cancel
// looked at before each (false at a cancel).
bool sameStrips(int a, const Layout &layout, int b, const Layout &got,
                const std::atomic<bool> *cancel = nullptr);

// A classic TIFF with layout's tags and values, in the same byte order,
// whose strips are one byte each (zero) and whose Compression holds
// carrierCompression: a tool that checks an uncompressed file's strips
// against its size leaves the carrier's alone. Empty when it cannot be
// made.
QByteArray carrierOf(const Layout &layout);

// The Compression value of a carrier.
constexpr std::uint16_t carrierCompression = 32773;

// Patches in place what a tool wrote from a carrier of layout (file: its
// whole bytes) so that it describes layout's strips appended after its
// end, in the order of their numbers, one after the other: the first
// directory's StripOffsets and StripByteCounts, and its Compression back
// to layout's. No other byte changes. False (file unchanged) when the file
// is not such a carrier (not classic TIFF, another number of strips,
// strips that are not one byte, values outside the file) or when the
// appended strips would not fit its types or 4 GB.
bool placeStrips(QByteArray *file, const Layout &layout);

// The bytes of layout's strips together.
std::uint64_t stripBytes(const Layout &layout);

} // namespace kVR_Tarvel_TiffStrips

#endif
