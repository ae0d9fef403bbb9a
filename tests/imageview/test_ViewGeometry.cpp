/*
 * Tests the pure helpers under a zoomable image view. The zoom chain runs from display size to
 * visible size, clamped centre, crop offset and the visible rect in image pixels, and each step is
 * fed the previous result. Other tests cover zoom steps, limits and percent texts, and mappings
 * between viewer, image and relative positions. They also cover nearest-neighbour crops and
 * averaged picks from a RawImage, one-bit gamut maps, point filtering, channel classification, the
 * sample grid, camera-raw detection at load, and whether an export path reaches its source file.
 */
#include "imageview/kVR_Tarvel_ViewGeometry.h"

#include "imagefiles/Image.h"
#include "imagefiles/RawImage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <unistd.h>

namespace G = kVR_Tarvel_ViewGeometry;

namespace {

const double nan = std::numeric_limits<double>::quiet_NaN();
const double inf = std::numeric_limits<double>::infinity();

// One zoom case: image and frame size, zoom, centre, and what the view
// derives from them.
struct CropCase
{
    const char *name;
    QSize image;
    QSize frame;
    double zoom;
    QPointF center;
    // display is the image size times zoom, rounded. visible is that size limited by the frame.
    // offset is in display pixels, and rect is the visible part in image pixels.
    QSize display;
    QSize visible;
    QPointF clampedCenter;
    QPointF offset;
    QRectF rect;
};

TEST(ViewGeometry, ZoomCropAndVisibleRectTable)
{
    const CropCase cases[] = {
        {"fit 4000x3000 in 1000x750", {4000, 3000}, {1000, 750}, 0.25, {0.5, 0.5},
         {1000, 750}, {1000, 750}, {0.5, 0.5}, {0, 0}, {0, 0, 4000, 3000}},
        {"4000x3000 at 100 %", {4000, 3000}, {1000, 750}, 1.0, {0.5, 0.5},
         {4000, 3000}, {1000, 750}, {0.5, 0.5}, {1500, 1125}, {1500, 1125, 1000, 750}},
        {"100x100 at 8, centre held", {100, 100}, {1000, 750}, 8.0, {0.9, 0.1},
         {800, 800}, {800, 750}, {0.5, 0.46875}, {0, 0}, {0, 0, 100, 93.75}},
        {"100x100 at 8, low centre", {100, 100}, {1000, 750}, 8.0, {0.2, 0.99},
         {800, 800}, {800, 750}, {0.5, 0.53125}, {0, 50}, {0, 6.25, 100, 93.75}},
        {"display rounds half away", {3, 5}, {100, 100}, 0.5, {0.5, 0.5},
         {2, 3}, {2, 3}, {0.5, 0.5}, {0, 0}, {0, 0, 4, 6}},
        {"pan at the right border", {4000, 3000}, {1000, 750}, 1.0, {1.0, 0.0},
         {4000, 3000}, {1000, 750}, {0.875, 0.125}, {3000, 0}, {3000, 0, 1000, 750}},
        {"non-finite centre recentred", {4000, 3000}, {1000, 750}, 1.0, {nan, inf},
         {4000, 3000}, {1000, 750}, {0.5, 0.5}, {1500, 1125}, {1500, 1125, 1000, 750}},
    };
    for (const CropCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Take the low-centre case. An 800 x 800 display in a 1000 x 750 frame shows 800 x 750.
        // The centre's y is held within 375 / 800 = 0.46875 of each edge, so 0.99 becomes 0.53125.
        // The offset is 0.53125 * 800 - 375 = 50. The rect divides by zoom: 50 / 8 = 6.25 and 750
        // / 8 = 93.75.
        const QSize d = G::displaySize(c.image, c.zoom);
        EXPECT_EQ(d, c.display);
        const QSize p = G::visibleSize(d, c.frame);
        EXPECT_EQ(p, c.visible);
        const QPointF centre = G::clampViewCenter(c.center, d, p);
        EXPECT_DOUBLE_EQ(centre.x(), c.clampedCenter.x());
        EXPECT_DOUBLE_EQ(centre.y(), c.clampedCenter.y());
        const QPointF offset = G::cropOffset(centre, d, p);
        EXPECT_DOUBLE_EQ(offset.x(), c.offset.x());
        EXPECT_DOUBLE_EQ(offset.y(), c.offset.y());
        // The rect is visible size over zoom, so it can exceed the image: a 2 x 3 display at zoom
        // 0.5 gives 4 x 6 for a 3 x 5 image.
        const QRectF r = G::visibleRect(offset, p, c.zoom);
        EXPECT_DOUBLE_EQ(r.x(), c.rect.x());
        EXPECT_DOUBLE_EQ(r.y(), c.rect.y());
        EXPECT_DOUBLE_EQ(r.width(), c.rect.width());
        EXPECT_DOUBLE_EQ(r.height(), c.rect.height());
    }
    EXPECT_DOUBLE_EQ(G::fitZoom({4000, 3000}, {1000, 750}), 0.25);
    // fitZoom gives 0 when the image or the frame is empty, and displaySize turns a NaN or zero
    // zoom into an empty size.
    EXPECT_DOUBLE_EQ(G::fitZoom({0, 3000}, {1000, 750}), 0.0);
    EXPECT_DOUBLE_EQ(G::fitZoom({10, 10}, {0, 0}), 0.0);
    EXPECT_TRUE(G::displaySize({10, 10}, nan).isEmpty());
    EXPECT_TRUE(G::displaySize({10, 10}, 0.0).isEmpty());
}

TEST(ViewGeometry, ZoomStepsLimitsAndTexts)
{
    struct Step { double from; double in; double out; };
    // Each step goes to the next power of two above or below, so 0.3 goes in to 0.5 and out to
    // 0.25. Zoom-in stops at 8, zoom-out stops at 0.01, and from 0.01 zoom-in lands on 0.015625.
    const Step steps[] = {
        {0.25, 0.5, 0.125}, {0.3, 0.5, 0.25}, {1.0, 2.0, 0.5}, {8.0, 8.0, 4.0},
        {0.01, 0.015625, 0.01}, {0.0625, 0.125, 0.03125},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.from);
        EXPECT_DOUBLE_EQ(G::zoomInStep(s.from), s.in);
        EXPECT_DOUBLE_EQ(G::zoomOutStep(s.from), s.out);
    }

    struct Limit { double in; bool ok; double out; };
    // limitZoom clamps finite values into 0.01..8, a negative one to 0.01, and rejects NaN and
    // both infinities. After a rejection, out still reads its starting 0.
    const Limit limits[] = {{0.001, true, 0.01}, {9.0, true, 8.0}, {1.5, true, 1.5},
                            {-3.0, true, 0.01}, {nan, false, 0.0}, {inf, false, 0.0},
                            {-inf, false, 0.0}};
    for (const Limit &l : limits) {
        SCOPED_TRACE(l.in);
        double out = 0.0;
        EXPECT_EQ(G::limitZoom(l.in, &out), l.ok);
        EXPECT_DOUBLE_EQ(out, l.out);
    }

    struct Text { double zoom; const char *text; };
    // The expected digits follow no single count: 100 % shows one decimal while 150 % shows none,
    // and 5 % and 1 % show three. These rows pin zoomPercentText exactly.
    const Text texts[] = {{2.0, "200 %"}, {0.333, "33.3 %"}, {0.0625, "6.25 %"},
                          {0.01, "1.000 %"}, {0.25, "25.0 %"}, {0.08, "8.00 %"},
                          {0.05, "5.000 %"}, {1.5, "150 %"}, {1.0, "100.0 %"}};
    for (const Text &t : texts)
        EXPECT_EQ(G::zoomPercentText(t.zoom), QString::fromLatin1(t.text)) << t.zoom;

    struct Parse { const char *text; bool ok; double zoom; };
    // A number followed by any run of percent signs and spaces is read as a percent and divided by
    // 100, and a bare 25 also gives 0.25. A sign before the number, NaN, infinities and 1e400,
    // which overflows a double, are refused, and zoom then stays 0.
    const Parse parses[] = {{"150 %", true, 1.5}, {"150%%  ", true, 1.5}, {"25", true, 0.25},
                            {"abc", false, 0.0}, {"", false, 0.0}, {"nan %", false, 0.0},
                            {"inf", false, 0.0}, {"-inf %", false, 0.0}, {"1e400", false, 0.0},
                            {"% 50", false, 0.0}};
    for (const Parse &p : parses) {
        SCOPED_TRACE(p.text);
        double zoom = 0.0;
        EXPECT_EQ(G::parseZoomPercent(QString::fromLatin1(p.text), &zoom), p.ok);
        EXPECT_DOUBLE_EQ(zoom, p.zoom);
    }
}

TEST(ViewGeometry, MappingsBetweenViewerImageAndRelativePositions)
{
    // 4000 x 3000 at 100 %, centred: the crop starts at (1500, 1125).
    const QRectF rect(1500, 1125, 1000, 750);
    // The crop origin is added to the viewer position, so viewer (0, 0) of the centred 100 % view
    // is image pixel (1500, 1125).
    EXPECT_EQ(G::viewerToImage({0, 0}, 1.0, 1.0, rect), QPoint(1500, 1125));
    // The image's first column and row are its first pixel, not outside.
    EXPECT_EQ(G::viewerToImage({0, 0}, 1.0, 1.0, QRectF(0, 0, 10, 10)), QPoint(0, 0));
    EXPECT_EQ(G::viewerToImage({1, 1}, 1.0, 1.0, QRectF(0, 0, 10, 10)), QPoint(1, 1));
    EXPECT_EQ(G::viewerToImage({0, 0}, 1.0, 2.0, QRectF(0, 0, 10, 10)), QPoint(0, 0));
    // At zoom 2 each image pixel spans two viewer units, so viewer (2, 3) falls on image pixel (1,
    // 1).
    EXPECT_EQ(G::viewerToImage({2, 3}, 1.0, 2.0, QRectF(0, 0, 10, 10)), QPoint(1, 1));
    EXPECT_EQ(G::viewerToImage({10, 20}, 1.0, 1.0, rect), QPoint(1510, 1145));
    // Ratio 2: one viewer unit is two device pixels.
    EXPECT_EQ(G::viewerToImage({10, 20}, 2.0, 1.0, rect), QPoint(1520, 1165));
    // Fit at 0.25: one viewer pixel is four image pixels.
    EXPECT_EQ(G::viewerToImage({100, 100}, 1.0, 0.25, QRectF(0, 0, 4000, 3000)),
              QPoint(400, 400)); // 399.5 rounds to 400
    // A zoom of 0 yields (-1, -1) instead of a pixel position.
    EXPECT_EQ(G::viewerToImage({1, 1}, 1.0, 0.0, rect), QPoint(-1, -1));

    // A relative position is scaled by the image size and rounded, so 0.5 * 3 = 1.5 becomes 2. An
    // empty image or a NaN x gives (0, 0) even when y is valid.
    EXPECT_EQ(G::imagePosOf({0.5, 0.25}, {4000, 3000}), QPoint(2000, 750));
    EXPECT_EQ(G::imagePosOf({0.00025, 0.5}, {2, 3}), QPoint(0, 2)); // 1.5 rounds to 2
    EXPECT_EQ(G::imagePosOf({0.5, 0.5}, {0, 0}), QPoint(0, 0));
    EXPECT_EQ(G::imagePosOf({nan, 0.5}, {10, 10}), QPoint(0, 0));

    // Pixel 1510's centre lies 10.5 units right of the crop edge at zoom 1, and ratio 2 halves
    // that to 5.25 viewer units.
    const QPointF v = G::viewerPosOf({1510, 1145}, 1.0, 1.0, rect);
    EXPECT_DOUBLE_EQ(v.x(), 10.5);
    EXPECT_DOUBLE_EQ(v.y(), 20.5);
    const QPointF v2 = G::viewerPosOf({1510, 1145}, 2.0, 1.0, rect);
    EXPECT_DOUBLE_EQ(v2.x(), 5.25);

    // fullRect places the whole display size in viewer pixels, shifted left and up by the crop
    // origin. A null crop rect gives a null result.
    EXPECT_EQ(G::fullRect({4000, 3000}, rect, 1.0), QRect(-1500, -1125, 4000, 3000));
    EXPECT_EQ(G::fullRect({1000, 750}, QRectF(0, 0, 4000, 3000), 0.25), QRect(0, 0, 1000, 750));
    EXPECT_TRUE(G::fullRect({10, 10}, QRectF(), 1.0).isNull());
}

// Each sample gets a value unique to its column, row and channel (8-bit wraps at 256), so a crop
// check can tell which source pixel a sample came from.
RawImage gradient(std::uint32_t w, std::uint32_t h, std::uint16_t channels, std::uint16_t bits)
{
    RawImage image(w, h, channels, bits, "make", "model", float(w), float(h));
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (std::uint16_t c = 0; c < channels; ++c) {
                if (bits == 8)
                    image.setSample8(x, y, c, std::uint8_t((x + 10 * y + c) & 0xFF));
                else if (bits == 16)
                    image.setSample16(x, y, c, std::uint16_t(1000 * x + 10 * y + c));
                else
                    image.setSample32(x, y, c, float(x) + float(y) / 100.0f);
            }
    return image;
}

TEST(ViewGeometry, CropIsNearestNeighbourAndCarriesTheHeader)
{
    RawImage image = gradient(16, 12, 3, 16);
    image.reservedHeader()[0] = 0xAB;
    RawImage crop;
    // Fit at 0.25: every fourth pixel.
    ASSERT_TRUE(G::cutCrop(image, {4, 3}, {0, 0}, 0.25, crop));
    EXPECT_EQ(crop.width(), 4u);
    EXPECT_EQ(crop.height(), 3u);
    EXPECT_EQ(crop.bitsPerSample(), 16);
    // The reserved header is carried into the crop, while the camera make comes out empty.
    EXPECT_EQ(crop.reservedHeader()[0], 0xAB);
    EXPECT_STREQ(crop.cameraMake(), "");
    EXPECT_EQ(crop.sample16(1, 2, 1), image.sample16(4, 8, 1));
    EXPECT_EQ(crop.sample16(3, 2, 2), image.sample16(12, 8, 2));
    // Zoom 2 from offset (3, 1): crop column j takes source (j + 3) / 2.
    ASSERT_TRUE(G::cutCrop(image, {5, 4}, {3, 1}, 2.0, crop));
    // Rows follow the same rule with offset 1, so crop (4, 3) reads source (7 / 2, 4 / 2) = (3,
    // 2).
    EXPECT_EQ(crop.sample16(0, 0, 0), image.sample16(1, 0, 0));
    EXPECT_EQ(crop.sample16(4, 3, 0), image.sample16(3, 2, 0));
    // Nothing to cut.
    EXPECT_FALSE(G::cutCrop(RawImage(), {4, 3}, {0, 0}, 1.0, crop));
    // A failed cut also resets crop, whose sample type drops to 0 although it held a 16-bit result
    // before.
    EXPECT_EQ(crop.sampleType(), 0);
    EXPECT_FALSE(G::cutCrop(image, {0, 3}, {0, 0}, 1.0, crop));
}

TEST(ViewGeometry, PickedPixelAveragesTheClampedSquare)
{
    RawImage image(3, 3, 1, 8, "", "", 3, 3);
    for (std::uint32_t y = 0; y < 3; ++y)
        for (std::uint32_t x = 0; x < 3; ++x)
            image.setSample8(x, y, 0, 0);
    image.setSample8(0, 0, 0, 255);
    // Radius 0: the pixel itself; 255 gives 1.0.
    EXPECT_EQ(G::pickedPixel(image, {0, 0}, 0), QVector<double>{1.0});
    // Radius 2 at the corner: 25 samples, 9 of them the corner pixel.
    const QVector<double> corner = G::pickedPixel(image, {0, 0}, 2);
    ASSERT_EQ(corner.size(), 1);
    // Positions past the edge are clamped, not skipped. Of x = -2..2 three land on column 0,
    // likewise for y, so the bright corner counts 3 * 3 = 9 times out of 25.
    EXPECT_NEAR(corner[0], 9.0 / 25.0, 1e-12);
    // Outside the image, or without one: empty.
    EXPECT_TRUE(G::pickedPixel(image, {3, 0}, 0).isEmpty());
    EXPECT_TRUE(G::pickedPixel(image, {-1, 0}, 0).isEmpty());
    EXPECT_TRUE(G::pickedPixel(RawImage(), {0, 0}, 0).isEmpty());
    // A 16-bit sample of 32768 gives 0.500007...
    RawImage wide(1, 1, 2, 16, "", "", 1, 1);
    wide.setSample16(0, 0, 0, 32768);
    wide.setSample16(0, 0, 1, 65535);
    // 16-bit samples are divided by 65535 and 8-bit ones by 255. On a 1 x 1 image radius 5 still
    // reads only that pixel.
    const QVector<double> v = G::pickedPixel(wide, {0, 0}, 5);
    EXPECT_NEAR(v[0], 32768.0 / 65535.0, 1e-12);
    EXPECT_DOUBLE_EQ(v[1], 1.0);
    // Float samples as they are.
    RawImage floats(1, 1, 1, 32, "", "", 1, 1);
    floats.setSample32(0, 0, 0, 0.75f);
    EXPECT_DOUBLE_EQ(G::pickedPixel(floats, {0, 0}, 0)[0], 0.75);
    // The radius is bounded to 0..32.
    EXPECT_EQ(G::boundedPickerRadius(-5), 0);
    EXPECT_EQ(G::boundedPickerRadius(7), 7);
    EXPECT_EQ(G::boundedPickerRadius(100000), 32);
    EXPECT_EQ(G::boundedPickerRadius(std::numeric_limits<int>::max()), 32);
}

TEST(ViewGeometry, GamutWarningCrossesByteBoundaries)
{
    QImage image(13, 2, QImage::Format_RGB32);
    image.fill(0xFF000000u);
    QImage map(13, 2, QImage::Format_MonoLSB);
    map.fill(0);
    // Bits 7 and 8 (the last of byte 0 and the first of byte 1) and bit 12.
    map.scanLine(0)[0] = 0x80;
    // In MonoLSB the lowest bit of a byte is its leftmost pixel. So 0x80 in byte 0 is x = 7, 0x01
    // | 0x10 in byte 1 are x = 8 and x = 12, and 0x02 on row 1 is x = 9.
    map.scanLine(0)[1] = 0x01 | 0x10;
    map.scanLine(1)[1] = 0x02;
    // Pixels whose map bit is set take the warning colour, and all others keep their black.
    G::paintGamutWarning(map, image, 0xFFFF0000u);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 13; ++x) {
            const bool set = (y == 0 && (x == 7 || x == 8 || x == 12)) || (y == 1 && x == 9);
            EXPECT_EQ(image.pixel(x, y), set ? 0xFFFF0000u : 0xFF000000u) << x << "," << y;
        }
    // A map of another size, or none, paints nothing.
    QImage other(12, 2, QImage::Format_MonoLSB);
    // A 12-wide map with all bits set changes nothing on a 13-wide image.
    other.fill(1);
    QImage copy(13, 2, QImage::Format_RGB32);
    copy.fill(0xFF000000u);
    G::paintGamutWarning(other, copy, 0xFFFF0000u);
    G::paintGamutWarning(QImage(), copy, 0xFFFF0000u);
    EXPECT_EQ(copy.pixel(0, 0), 0xFF000000u);
}

TEST(ViewGeometry, FixedPointsAndNearestPoint)
{
    const QList<QPointF> points{{0.1, 0.1}, {nan, 0.5}, {0.5, inf}, {0.9, 0.9}, {0.1, 0.1}};
    // Points with a NaN or infinite coordinate are dropped and the rest keep their order and
    // duplicates, leaving (0.1, 0.1), (0.9, 0.9) and (0.1, 0.1).
    const QList<QPointF> kept = G::finitePoints(points);
    ASSERT_EQ(kept.size(), 3);
    EXPECT_EQ(kept[1], QPointF(0.9, 0.9));
    EXPECT_EQ(G::nearestPoint({}, {0.5, 0.5}), -1);
    EXPECT_EQ(G::nearestPoint(kept, {0.8, 0.8}), 1);
    EXPECT_EQ(G::nearestPoint(kept, {0.1, 0.1}), 0); // the first of equal ones
}

TEST(ViewGeometry, ArrivalClassificationTable)
{
    struct Case { int n; int kind; bool raw; bool multi; std::uint32_t space; int channels; };
    // Channels follow n except in two cases: kindNothing gives 0, and 20 channels of kindOther
    // give 16. The four-channel CMYK rows differ only in multi, and they expect different
    // colour-space codes.
    const Case cases[] = {
        {3, Image::kindLab, false, false, 0x4C616220u, 3},
        {31, Image::kindSpectral, false, false, 0x4E414D45u, 31},
        {1, Image::kindMonochromeRaw, true, false, 0x31434C52u, 1},
        {1, Image::kindOther, false, false, 0x47524159u, 1},
        {0, Image::kindNothing, false, false, 0x20202020u, 0},
        {2, Image::kindOther, false, false, 0x20202020u, 2},
        {3, Image::kindRgb, true, false, 0x52474220u, 3},
        {4, Image::kindCmyk, false, true, 0x34434C52u, 4},
        {4, Image::kindCmyk, false, false, 0x434D594Bu, 4},
        {5, Image::kindSeparations, false, false, 0x35434C52u, 5},
        {15, Image::kindSeparations, false, false, 0x46434C52u, 15},
        {16, Image::kindSeparations, false, false, 0x20202020u, 16},
        {20, Image::kindOther, false, false, 0x20202020u, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.n);
        const G::Classification k = G::classify(c.n, c.kind, c.raw, c.multi);
        EXPECT_EQ(k.colorSpace, c.space);
        EXPECT_EQ(k.channels, c.channels);
    }
}

// A file is a camera raw file where the loader gives it to the camera-raw
// reader: by its suffix, and for a name without one by its data; the load
// says which it chose.
TEST(ViewGeometry, RawFilesAreThoseTheLoaderReadsAsCameraRaw)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Only suffix-less names are written to disk. A name ending in a bare dot counts as having no
    // suffix, so its data decides, and a missing suffix-less file still goes to the camera-raw
    // reader.
    const auto write = [&dir](const char *name, const QByteArray &data) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return file.fileName();
    };
    const QString tiffData = write("scan", QByteArray("II*\0\x08\0\0\0", 8));
    const QString jpegData = write("photo.", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10));
    const QString otherData = write("capture", QByteArray("FUJIFILMCCD-RAW ", 16));
    struct Case
    {
        QString path;
        bool raw;
    };
    // With a suffix the file need not exist, and the suffix alone decides in either case: .gif and
    // .nef go to the camera-raw reader, .TIF, .hdr and .pdf do not.
    const Case cases[] = {
        {"/a/b.TIF", false},  {"/a/b.hdr", false},   {"/a/b.nef", true},
        {"/a/b.pdf", false},  {"/a/b.PDF", false},   {"/a/b.gif", true},
        {"/a/noSuffix", true}, {tiffData, false},     {jpegData, false},
        {otherData, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        Image loaded;
        loaded.load(c.path);
        EXPECT_EQ(loaded.rawFile, c.raw);
    }

    // The embedded profile's fit.
    EXPECT_TRUE(G::embeddedProfileFits(0x434D594Bu, 0x34434C52u, 4));  // CMYK on 4CLR
    EXPECT_FALSE(G::embeddedProfileFits(0x434D594Bu, 0x52474220u, 3)); // CMYK on RGB
    EXPECT_TRUE(G::embeddedProfileFits(0x52474220u, 0x52474220u, 3));
    // A profile whose channel count is below the image's can fit, as 5 on 7, but one with more
    // channels than the image does not.
    EXPECT_TRUE(G::embeddedProfileFits(0x35434C52u, 0x37434C52u, 7)); // 5CLR on 7 channels
    EXPECT_FALSE(G::embeddedProfileFits(0x37434C52u, 0x35434C52u, 5));
}

TEST(ViewGeometry, SampleGrid)
{
    struct Case { int w; int h; int step; int x0; int y0; int cx; int cy; };
    const Case cases[] = {
        {1000, 1000, 10, 0, 0, 100, 100},
        {4000, 3000, 35, 5, 12, 115, 86},
        {150, 149, 1, 0, 0, 150, 149},
        {0, 10, 1, 0, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.w);
        const G::SampleGrid g = G::sampleGrid(c.w, c.h);
        // For 4000 x 3000 the step is 35 and the last points sit at 5 + 114 * 35 = 3995 and 12 +
        // 85 * 35 = 2987, both inside the image. A zero width gives an empty grid.
        EXPECT_EQ(g.step, c.step);
        EXPECT_EQ(g.x0, c.x0);
        EXPECT_EQ(g.y0, c.y0);
        EXPECT_EQ(g.cx, c.cx);
        EXPECT_EQ(g.cy, c.cy);
    }
}

TEST(ViewGeometry, ExportOverwriteCheckOnCanonicalPaths)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString source = dir.filePath("source.tif");
    {
        QFile f(source);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("tiff");
    }
    ASSERT_TRUE(QDir(dir.path()).mkdir("sub"));
    ASSERT_TRUE(QFile::link(source, dir.filePath("link.tif")));
    ASSERT_TRUE(QFile::link(dir.path(), dir.filePath("folderLink")));
    // hard.tif is a second name for source's data, made with POSIX link, since QFile::link makes
    // symbolic links.
    ASSERT_EQ(::link(QFile::encodeName(source).constData(),
                     QFile::encodeName(dir.filePath("hard.tif")).constData()),
              0);

    struct Case { QString exportPath; bool overwrites; };
    // Reaching the file through '..', '.', a symbolic link to it or its folder, or a hard link
    // counts as overwriting. Source.tif, another folder, a missing folder and an empty path are
    // expected not to.
    const Case cases[] = {
        {source, true},
        {dir.filePath("sub/../source.tif"), true},
        {dir.filePath("./source.tif"), true},
        {dir.filePath("link.tif"), true},
        {dir.filePath("folderLink/source.tif"), true},
        {dir.filePath("hard.tif"), true},
        {dir.filePath("Source.tif"), false},
        {dir.filePath("other.tif"), false},
        {dir.filePath("sub/source.tif"), false},
        {dir.filePath("missing/source.tif"), false},
        {QString(), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(G::exportOverwritesSource(c.exportPath, source), c.overwrites) << qPrintable(c.exportPath);
    // A source given through the link is the same file as well.
    EXPECT_TRUE(G::exportOverwritesSource(source, dir.filePath("link.tif")));
}

} // namespace
