/*
 * Tests the JPEG ICC profile reader on file bytes built by hand. The reader walks the markers that
 * follow the start of image and gathers the profile chunks. It joins the chunks by sequence number
 * and reports success only when the chunk count is reached before the scan starts. On every
 * failure the tests expect the record's profile to stay as it was. A last group loads encoded
 * JPEGs through Image::load: the record keeps a profile only when its colour space matches the
 * pixels, while the reader alone still finds it.
 */
#include "ImageFixtures.h"

#include "imagefiles/Image.h"
#include "imagefiles/ImageJpegProfile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace fixtures;

// Both the accepting and the failing cases depend on this start-of-image pair opening the file
// ("no start of image" fails). sos is a start-of-scan segment: once the walk reaches it, no later
// profile chunk counts.
const QByteArray soi("\xFF\xD8", 2);
const QByteArray sos = jpegSegment(0xDA, QByteArray(10, '\x01'));

// The temporary folder lives for one test, so every case in that test rewrites the same fixed file
// name.
class JpegProfileTest : public ::testing::Test
{
protected:
    // Writes the bytes to a file and runs the reader on a record that holds
    // a marker profile, so that "untouched" can be seen.
    bool read(const QByteArray &bytes, QByteArray &profile)
    {
        // Every call overwrites the same path, so one test's cases can run in a loop without
        // leaving files behind.
        const QString path = dir.path() + QStringLiteral("/t.jpg");
        EXPECT_TRUE(writeFile(path, bytes));
        Image image;
        image.iccProfile = QByteArray("before");
        const bool ok = readJpegProfile(path, image);
        profile = image.iccProfile;
        return ok;
    }

    QTemporaryDir dir;
};

// A failed read must leave "before", so a profile that was only partly gathered never reaches the
// record.
TEST_F(JpegProfileTest, EdgeCases)
{
    // Payloads of different sizes and letters, so a wrong order or a lost chunk changes the joined
    // bytes.
    const QByteArray a(300, 'a'), b(200, 'b'), c(5, 'c');
    // The payload holds ICC_PROFILE only after other bytes, and "no profile segment" expects this
    // APP1 to give nothing; otherApp2 is an APP2 segment with another tag, which is skipped too.
    const QByteArray app1 = jpegSegment(0xE1, QByteArray("Exif\0\0 ICC_PROFILE", 19));
    const QByteArray otherApp2 = jpegSegment(0xE2, QByteArray("MPF\0 something long", 19));
    // Chunks are placed by sequence number, not by file order: chunk 2 then chunk 1 gives a + b. A
    // repeated sequence 1 fills the next empty slot, so a then b again gives a + b. Fill bytes
    // (extra FF before a marker) are stepped over. A single 00 where a marker is due, a chunk
    // numbered 0, a missing chunk, or chunks after the start of scan or the end of image all give
    // false.
    const struct
    {
        const char *name;
        QByteArray file;
        bool ok;
        QByteArray profile;
    } cases[] = {
        {"one chunk of one", soi + iccChunkSegment(1, 1, a) + sos, true, a},
        {"two chunks in reverse order",
         soi + iccChunkSegment(2, 2, b) + iccChunkSegment(1, 2, a) + sos, true, a + b},
        {"two of three chunks", soi + iccChunkSegment(1, 3, a) + iccChunkSegment(2, 3, b) + sos,
         false, "before"},
        {"sequence 0 before the last chunk",
         soi + iccChunkSegment(1, 2, a) + iccChunkSegment(0, 2, b) + iccChunkSegment(2, 2, c) + sos,
         false, "before"},
        {"no profile segment", soi + app1 + sos, false, "before"},
        {"profile after the start of scan", soi + sos + iccChunkSegment(1, 1, a), false, "before"},
        {"other segments skipped",
         soi + app1 + otherApp2 + iccChunkSegment(1, 2, a) + jpegSegment(0xDB, QByteArray(64, 1)) +
             iccChunkSegment(2, 2, c) + sos,
         true, a + c},
        {"walk ends once complete", soi + iccChunkSegment(1, 1, c) + QByteArray("\xFF\xE2\x00", 3),
         true, c},
        {"repeated sequence number takes the next empty entry",
         soi + iccChunkSegment(1, 2, a) + iccChunkSegment(1, 2, b) + sos, true, a + b},
        {"fill bytes before the markers",
         soi + QByteArray("\xFF\xFF\xFF", 3) + iccChunkSegment(1, 2, a) + QByteArray("\xFF", 1) +
             app1 + QByteArray("\xFF\xFF", 2) + iccChunkSegment(2, 2, c) + sos,
         true, a + c},
        {"markers without a segment skipped",
         soi + QByteArray("\xFF\xD0\xFF\x01", 4) + iccChunkSegment(1, 1, c) + sos, true, c},
        {"a byte other than FF where a marker belongs ends the walk",
         soi + QByteArray("\x00", 1) + iccChunkSegment(1, 1, c) + sos, false, "before"},
        {"end of image stops the walk",
         soi + iccChunkSegment(1, 2, a) + QByteArray("\xFF\xD9", 2) + iccChunkSegment(2, 2, b),
         false, "before"},
    };
    // In "walk ends once complete", the trailing FF E2 00 is the same cut length that fails in
    // MalformedFilesGiveFalse. Success there shows the walk stops as soon as the chunk count is
    // reached.
    for (const auto &t : cases) {
        QByteArray profile;
        EXPECT_EQ(read(t.file, profile), t.ok) << t.name;
        EXPECT_EQ(profile, t.profile) << t.name;
    }
}

// Each file breaks the segment layout at a different point; every one must give false and leave
// the preset profile.
TEST_F(JpegProfileTest, MalformedFilesGiveFalse)
{
    const QByteArray a(100, 'a');
    const QByteArray full = soi + iccChunkSegment(1, 1, a) + sos;
    // Bytes 0–1 are the start of image and 2–3 the marker, so bytes 4–5 are the big-endian segment
    // length; 00 01 makes it 1, less than the two bytes of the length field itself.
    QByteArray shortLength = soi + iccChunkSegment(1, 1, a);
    shortLength[4] = '\x00';
    shortLength[5] = '\x01'; // L < 2
    // Only the high length byte becomes 0x7F, so the length is at least 0x7F00 = 32512, far past
    // the end of the file.
    QByteArray lengthBeyondEnd = soi + iccChunkSegment(1, 1, a);
    lengthBeyondEnd[4] = '\x7F'; // claims 32 KiB of data
    // "segment without data": 2 length bytes + the 12-byte tag with its NUL + sequence + count =
    // 16, so a chunk carrying no profile bytes is refused. "chunk data cut short" drops the scan
    // segment and the last 10 chunk bytes. In "garbage", all 64 bytes are FF, so no marker is ever
    // found.
    const struct
    {
        const char *name;
        QByteArray file;
    } cases[] = {
        {"empty file", QByteArray()},
        {"one byte", QByteArray("\xFF", 1)},
        {"no start of image", QByteArray("\xFF\xD9", 2) + iccChunkSegment(1, 1, a)},
        {"marker without length", soi + QByteArray("\xFF\xE2", 2)},
        {"half a length", soi + QByteArray("\xFF\xE2\x00", 3)},
        {"length below 2", shortLength},
        {"length beyond the end", lengthBeyondEnd},
        {"tag cut short", soi + QByteArray("\xFF\xE2\x00\x20ICC_PRO", 11)},
        {"sequence and count missing", soi + QByteArray("\xFF\xE2\x00\x20ICC_PROFILE\0", 16)},
        {"segment without data (L = 16)", soi + iccChunkSegment(1, 1, QByteArray()) + sos},
        {"chunk count 0", soi + iccChunkSegment(1, 0, a) + sos},
        {"sequence beyond the count", soi + iccChunkSegment(3, 2, a) + sos},
        {"chunk data cut short", full.left(full.size() - sos.size() - 10)},
        {"only the start of image", soi},
        {"garbage", QByteArray(64, '\xFF')},
    };
    for (const auto &t : cases) {
        QByteArray profile;
        EXPECT_FALSE(read(t.file, profile)) << t.name;
        EXPECT_EQ(profile, QByteArray("before")) << t.name;
    }
}

// Every JPEG's profile reaches the loaded record, whatever segment comes
// first: files written by libjpeg with the profile put in after their first
// segment (or in place of it), decoded and their profile joined in order. A
// CMYK JPEG keeps its CMYK profile, as a CMYK TIFF does.
TEST_F(JpegProfileTest, EveryJpegsProfileReachesTheRecord)
{
    // Two profiles of the same size, told apart by their colour-space field, so the test can see
    // which one the record kept.
    const QByteArray profile = fakeProfile(3000, "RGB ");
    const QByteArray cmykProfile = fakeProfile(3000, "CMYK");
    const QByteArray whole = iccChunkSegment(1, 1, profile);
    // The same RGB profile split into chunks of 1000, 1000 and 1000 bytes; they must join back
    // into the whole.
    const QByteArray inThree = iccChunkSegment(1, 3, profile.left(1000)) +
                               iccChunkSegment(2, 3, profile.mid(1000, 1000)) +
                               iccChunkSegment(3, 3, profile.mid(2000));
    // Every variant copies this 64 × 48 RGB spec and changes one setting. The encoded files
    // therefore differ only in the first segment the encoder writes or in the component count.
    JpegSpec rgb;
    rgb.width = 64;
    rgb.height = 48;
    JpegSpec exif = rgb;
    exif.exifOrientation = true;
    JpegSpec adobeRgb = rgb;
    adobeRgb.rgbColorSpace = true;
    JpegSpec cmyk = rgb;
    cmyk.components = 4;
    // An APP12 segment and a comment segment go in before the profile, so the walk must step over
    // them first.
    const QByteArray ducky = jpegSegment(0xEC, QByteArray("Ducky\0\x01\0\x04\0\0\0\x3C\0\0", 15));
    const QByteArray comment = jpegSegment(0xFE, QByteArray("made by hand"));
    const QByteArray fill("\xFF\xFF\xFF\xFF", 4);
    JpegSpec ycck = cmyk;
    ycck.ycck = true;
    JpegSpec cmykPlain = cmyk;
    cmykPlain.adobeSegment = false;
    const QByteArray cmykWhole = iccChunkSegment(1, 1, cmykProfile);
    // kind is the colorKind that load must report, and kept is the profile the loaded record must
    // hold, empty when the spaces disagree.
    const struct
    {
        const char *name;
        QByteArray file;
        const char *first; // the code of the first segment
        QByteArray kept;
        int kind;
    } cases[] = {
        {"JFIF first", jpegInserting(encodeJpeg(rgb), whole), "\xE0", profile, Image::kindRgb},
        {"Exif first", jpegInserting(encodeJpeg(exif), whole), "\xE1", profile, Image::kindRgb},
        {"Adobe first, RGB", jpegInserting(encodeJpeg(adobeRgb), whole), "\xEE", profile,
         Image::kindRgb},
        {"Adobe first, CMYK", jpegInserting(encodeJpeg(cmyk), cmykWhole), "\xEE", cmykProfile,
         Image::kindCmyk},
        {"Adobe first, YCCK", jpegInserting(encodeJpeg(ycck), cmykWhole), "\xEE", cmykProfile,
         Image::kindCmyk},
        {"CMYK without the Adobe segment", jpegInserting(encodeJpeg(cmykPlain), cmykWhole, true),
         "\xE2", cmykProfile, Image::kindCmyk},
        {"APP12 first", jpegInserting(encodeJpeg(rgb), ducky + whole, true), "\xEC", profile,
         Image::kindRgb},
        {"a comment first", jpegInserting(encodeJpeg(rgb), comment + whole, true), "\xFE", profile,
         Image::kindRgb},
        {"fill bytes before the markers",
         jpegInserting(encodeJpeg(rgb), fill + whole + fill, true), "\xFF", profile,
         Image::kindRgb},
        {"a profile in 3 chunks", jpegInserting(encodeJpeg(adobeRgb), inThree), "\xEE", profile,
         Image::kindRgb},
        // The record keeps no profile of another colour space than its
        // pixels'.
        {"RGB profile in a CMYK JPEG", jpegInserting(encodeJpeg(cmyk), whole), "\xEE",
         QByteArray(), Image::kindCmyk},
        {"CMYK profile in an RGB JPEG", jpegInserting(encodeJpeg(rgb), cmykWhole), "\xE0",
         QByteArray(), Image::kindRgb},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Bytes 0–1 are the start of image and byte 2 is the next marker's FF, so byte 3 is the
        // first segment's code. The check shows each file really opens with the segment its name
        // says; in the fill case that byte is itself FF.
        ASSERT_EQ(c.file.mid(3, 1), QByteArray(c.first));
        const QString path = dir.path() + QStringLiteral("/p.jpg");
        ASSERT_TRUE(writeFile(path, c.file));
        Image image;
        // load must finish for every case, including those whose profile it then drops.
        ASSERT_EQ(image.load(path), Image::loadDone);
        EXPECT_EQ(image.colorKind, c.kind);
        EXPECT_EQ(image.iccProfile, c.kept);
        // The reader itself finds every profile.
        QByteArray read;
        // The fixture's read on the same bytes must still succeed, so in the mismatch cases the
        // profile is dropped by load, not lost by the reader.
        ASSERT_TRUE(this->read(c.file, read));
        // Either profile passes, since the two mismatch cases carry the other one.
        EXPECT_TRUE(read == profile || read == cmykProfile);
    }
}

// A path that does not exist gives false, and the freshly built record still has an empty profile.
TEST_F(JpegProfileTest, MissingFileGivesFalse)
{
    Image image;
    EXPECT_FALSE(readJpegProfile(dir.path() + QStringLiteral("/none.jpg"), image));
    EXPECT_TRUE(image.iccProfile.isEmpty());
}

} // namespace
