/*
 * Checks two ways of running a colour match over pixels. `kVR_ColorMatch::convertQImage` is
 * compared, byte for byte, with `convertImage` on an 8-bit RGB `kVR_ColorImage` that holds the
 * same pixel pattern. The free `kVR_Color_convertImage` is compared with a match built from the
 * image's attached profile and the target. `sampleValue` is the single source of pixel values, so
 * `referenceResult` and `filled` describe the same picture in two image types. The tests also
 * check what each call refuses: wrong formats, sizes or colour spaces, and missing profiles.
 */
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"

#include "colorImageTestSamples.h"
#include "syntheticProfiles.h"
#include "test_ColorProfileFixtures.h"

#include <gtest/gtest.h>

#include <QImage>

#include <memory>
#include <vector>

namespace {

using Profile = std::unique_ptr<kVR_ColorProfileIF>;
using Match = std::unique_ptr<kVR_ColorMatch>;
using Image = std::unique_ptr<kVR_ColorImage>;

// Indices handed to `kVR_Color_builtinProfile`; the tests use all four, with index 1 as the XYZ
// hub and 0 as Lab.
enum Builtin { LabBuiltin = 0, XyzHub = 1, AdobeRgb = 2, Srgb = 3 };

Profile builtin(int index)
{
    return Profile(kVR_Color_builtinProfile(index));
}

// Every helper and test uses these sizes, so a reference image and a QImage line up pixel for
// pixel.
const int width = 7, height = 3;

// A fixed 0..255 pattern that varies along rows, columns and channels; e.g. y=1, x=2 gives 53+202
// = 255 for red and (255+71)%256 = 70 for green.
unsigned sampleValue(int y, int x, int c)
{
    return unsigned((y * 53 + x * 101 + c * 71) % 256);
}

// The reference: the same pixels as an 8-bit RGB colour image through the
// same match.
Image referenceResult(kVR_ColorMatch &match)
{
    Image in(kVR_Color_createImage(width, height, kVR_Color_sigRgb, 8, 3, 0, false));
    Image out(kVR_Color_createImage(width, height, kVR_Color_sigRgb, 8, 3, 0, false));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                setSample(*in, y, x, c, sampleValue(y, x, c));
    // A null result tells the caller that the match refused the image; the test asserts on it.
    if (!match.convertImage(in.get(), out.get(), nullptr))
        return nullptr;
    return out;
}

// Same values as the reference input, with alpha 255, so the two paths can be compared byte for
// byte.
QImage filled(QImage::Format format)
{
    QImage image(width, height, format);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgba(int(sampleValue(y, x, 0)), int(sampleValue(y, x, 1)),
                                       int(sampleValue(y, x, 2)), 255));
    return image;
}

} // namespace

// Every 32-bit RGB format converts, red, green and blue in their places and
// the fourth byte untouched; other formats and differing sizes are refused.
TEST(ColorMatchImages, ConvertQImageFormats)
{
    Profile srgb = builtin(Srgb), adobe = builtin(AdobeRgb);
    // An sRGB to Adobe RGB match, so converted pixels really differ from the source.
    Match m(kVR_Color_createMatch(srgb.get(), adobe.get(), 1, -2, -2));
    ASSERT_TRUE(m);
    Image reference = referenceResult(*m);
    ASSERT_TRUE(reference);

    // Formats whose pixels are four 8-bit bytes, in either byte order, with or without
    // premultiplied alpha.
    const QImage::Format accepted[] = {QImage::Format_RGB32, QImage::Format_ARGB32,
                                       QImage::Format_ARGB32_Premultiplied,
                                       QImage::Format_RGBX8888, QImage::Format_RGBA8888,
                                       QImage::Format_RGBA8888_Premultiplied};
    for (QImage::Format format : accepted) {
        SCOPED_TRACE(::testing::Message() << "format " << int(format));
        const QImage source = filled(format);
        QImage destination(width, height, format);
        // Prefilled with an odd colour, so a pixel the conversion skips shows up as a mismatch
        // against the reference.
        destination.fill(qRgba(1, 2, 3, 255));
        ASSERT_TRUE(m->convertQImage(source, destination));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const QRgb p = destination.pixel(x, y);
                EXPECT_EQ(unsigned(qRed(p)), sampleAt(*reference, y, x, 0)) << x << "," << y;
                EXPECT_EQ(unsigned(qGreen(p)), sampleAt(*reference, y, x, 1)) << x << "," << y;
                EXPECT_EQ(unsigned(qBlue(p)), sampleAt(*reference, y, x, 2)) << x << "," << y;
                EXPECT_EQ(qAlpha(p), 255);
            }
        // The source is only read.
        EXPECT_EQ(source, filled(format));
    }

    // 24-bit, indexed, grey, 16-bit and 64-bit layouts, none of which are four 8-bit bytes per
    // pixel.
    const QImage::Format refused[] = {QImage::Format_RGB888, QImage::Format_Indexed8,
                                      QImage::Format_Grayscale8, QImage::Format_RGB16,
                                      QImage::Format_RGBA64};
    for (QImage::Format format : refused) {
        QImage other(width, height, format);
        other.fill(0);
        QImage rgb32 = filled(QImage::Format_RGB32);
        // Refused as a source, and the destination must come back unchanged after the failed call.
        EXPECT_FALSE(m->convertQImage(other, rgb32)) << int(format);
        EXPECT_EQ(rgb32, filled(QImage::Format_RGB32)) << int(format);
        // Refused as a destination too.
        EXPECT_FALSE(m->convertQImage(filled(QImage::Format_RGB32), other)) << int(format);
    }
    // A size mismatch and a null QImage are refused in either role.
    QImage smaller(width - 1, height, QImage::Format_RGB32);
    EXPECT_FALSE(m->convertQImage(filled(QImage::Format_RGB32), smaller));
    QImage none;
    EXPECT_FALSE(m->convertQImage(filled(QImage::Format_RGB32), none));
    EXPECT_FALSE(m->convertQImage(none, smaller));

    // A destination that shares its pixels with another QImage is detached
    // first: the other copy keeps its pixels.
    QImage original = filled(QImage::Format_RGB32);
    // QImage copies share their pixels implicitly; the conversion has to detach `shared` before
    // writing, or `original` would change as well.
    QImage shared = original;
    ASSERT_TRUE(m->convertQImage(filled(QImage::Format_RGB32), shared));
    EXPECT_EQ(original, filled(QImage::Format_RGB32));
    EXPECT_NE(shared, original);

    // A match whose profiles are not RGB converts no QImage.
    Profile lab = builtin(LabBuiltin);
    Match toLab(kVR_Color_createMatch(srgb.get(), lab.get(), 1, -2, -2));
    QImage target(width, height, QImage::Format_RGB32);
    EXPECT_FALSE(toLab->convertQImage(filled(QImage::Format_RGB32), target));
}

// The free conversion: attached profile to target, the result in the
// target's space with the target attached.
TEST(ColorMatchImages, ConvertImageToProfile)
{
    Profile srgb = builtin(Srgb), lab = builtin(LabBuiltin), adobe = builtin(AdobeRgb),
            press(kVR_Color_profileFromData(syntheticprofiles::pressProfile(0.04)));
    ASSERT_TRUE(srgb && lab && adobe && press);
    // 16-bit samples: multiplying by 257 maps 0..255 onto 0..65535 exactly, e.g. 255*257 = 65535.
    Image in(kVR_Color_createImage(width, height, kVR_Color_sigRgb, 16, 3, 0, false));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < 3; ++c)
                setSample(*in, y, x, c, sampleValue(y, x, c) * 257u);

    // Without an attached profile or a target: nothing.
    EXPECT_EQ(kVR_Color_convertImage(in.get(), adobe.get(), 1), nullptr);
    EXPECT_EQ(kVR_Color_convertImage(nullptr, adobe.get(), 1), nullptr);
    // The attached profile becomes the source of the free conversion.
    in->setProfile(srgb.get());
    ASSERT_TRUE(in->profile());
    EXPECT_EQ(kVR_Color_convertImage(in.get(), nullptr, 1), nullptr);

    struct Case
    {
        const char *name;
        const kVR_ColorProfileIF *target;
        int intent;
        std::uint32_t space;
        int channels, bits;
    };
    // Each case gives the colour space, channel count and bit depth the result must have; the CMYK
    // results are 8-bit even though the input is 16-bit.
    const Case cases[] = {
        {"to Lab", lab.get(), 1, kVR_Color_sigLab, 3, 16},
        {"to Adobe RGB, intent 4", adobe.get(), 4, kVR_Color_sigRgb, 3, 16},
        {"to CMYK: 8 bits", press.get(), 0, kVR_Color_sigCmyk, 4, 8},
        {"to CMYK, intent 4", press.get(), 4, kVR_Color_sigCmyk, 4, 8},
    };
    // Passed only to the free conversion, while the comparison match below gets no white, so the
    // results must still agree for these cases.
    const double white[3] = {0.9, 1.0, 0.8};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<kVR_ColorImage> result(
            kVR_Color_convertImage(in.get(), c.target, c.intent, white));
        ASSERT_TRUE(result);
        EXPECT_EQ(result->width(), width);
        EXPECT_EQ(result->height(), height);
        EXPECT_EQ(result->colorSpace(), c.space);
        EXPECT_EQ(result->channelCount(), c.channels);
        EXPECT_EQ(result->bitsPerSample(), c.bits);
        ASSERT_TRUE(result->profile());
        // The result carries a profile with the same bytes as the target.
        EXPECT_EQ(result->profile()->data(), c.target->data());
        // The same as a match of the same profiles and intent.
        Match m(kVR_Color_createMatch(srgb.get(), c.target, c.intent, -2, -2));
        Image expected(kVR_Color_createImage(width, height, c.space, c.bits, c.channels, 0, false));
        ASSERT_TRUE(m->convertImage(in.get(), expected.get(), nullptr));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                for (int ch = 0; ch < c.channels; ++ch)
                    ASSERT_EQ(sampleAt(*result, y, x, ch), sampleAt(*expected, y, x, ch));
    }

    // A conversion that fails gives nothing: a grey target with intent 4,
    // and an image whose space is not that of its profile.
    Profile grey(kVR_Color_profileFromData(profilefixtures::grayProfile()));
    ASSERT_TRUE(grey);
    // Intent 4 to the grey profile yields nothing, while intent 1 to the same profile succeeds
    // with one channel.
    EXPECT_EQ(kVR_Color_convertImage(in.get(), grey.get(), 4), nullptr);
    std::unique_ptr<kVR_ColorImage> greyResult(kVR_Color_convertImage(in.get(), grey.get(), 1));
    ASSERT_TRUE(greyResult);
    EXPECT_EQ(greyResult->channelCount(), 1);
    Image cmykImage(kVR_Color_createImage(width, height, kVR_Color_sigCmyk, 8, 4, 0, false));
    // A CMYK image tagged with an RGB profile: the space check fails and nothing is returned.
    cmykImage->setProfile(srgb.get());
    EXPECT_EQ(kVR_Color_convertImage(cmykImage.get(), adobe.get(), 1), nullptr);
}
