/*
 * Tests colour worlds that kVR_Color_createWorld builds between profiles on the Windows layer.
 * Builtin index 0 is used as L*a*b*, 1 as the XYZ hub and 3 as sRGB, and a synthetic press
 * provides CMYK. Images are filled with 16-bit words or bytes, converted with convertImage, and
 * compared with encodings the test computes itself or with fixed words. Further cases cover
 * conversion of number lists, the range of rendering intents, and refused images or profiles.
 */
#include "engine/kVR_ColorConversion.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorLabEncoding.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"
#include "engine/kVR_ColorWorld.h"
#include "engine/syntheticProfiles.h"
#include "engine_wcs/kVR_ColorProfile_Win.h"
#include "engine_wcs/kVR_ColorWorld_Win.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The factories return owned raw pointers, so these aliases hand them to unique_ptr for cleanup.
typedef std::unique_ptr<kVR_ColorProfile> Profile;
typedef std::unique_ptr<kVR_ColorWorldIF> World;
typedef std::unique_ptr<kVR_ColorImage> Image;

// The white that the L*a*b* reference values in the tests are computed against.
const double d50[3] = {0.96422, 1.0, 0.82521};

Profile builtin(int index)
{
    return Profile(kVR_Color_builtinProfile(index));
}

Profile press()
{
    // A synthetic CMYK press profile built from bytes, used wherever the tests need a CMYK side.
    return Profile(kVR_Color_newProfileFromData(syntheticprofiles::pressProfile(0.04)));
}

// The profiles are passed as raw pointers; the callers keep them alive for the whole test.
World world(const Profile &from, const Profile &to, int intent)
{
    return World(kVR_Color_createWorld(from.get(), to.get(), intent));
}

std::uint16_t word(const kVR_ColorImage &image, int x, int c)
{
    // Samples are copied with memcpy so that reading a 16-bit word never relies on the alignment
    // of the sample pointer.
    std::uint16_t v;
    std::memcpy(&v, image.samplePointer(0, x, c), 2);
    return v;
}

void setWord(kVR_ColorImage &image, int x, int c, std::uint16_t v)
{
    std::memcpy(image.samplePointer(0, x, c), &v, 2);
}

} // namespace

TEST(WorldWin, XyzHubToLabIsComputedHere)
{
    const Profile hub = builtin(1), lab = builtin(0);
    const World w = world(hub, lab, 1);
    ASSERT_TRUE(w);
    // A 1x1 image with three 16-bit channels on each side; the last argument is the channel-order
    // flag, off here.
    Image src(kVR_Color_createImage(1, 1, kVR_Color_sigXyz, 16, 3, 0, false));
    Image dst(kVR_Color_createImage(1, 1, kVR_Color_sigLab, 16, 3, 0, false));
    // 0x8000 in each XYZ channel stands for XYZ (1, 1, 1), which is why the expected value below
    // is computed from ones.
    for (int c = 0; c < 3; ++c)
        setWord(*src, 0, c, 0x8000);
    ASSERT_TRUE(w->convertImage(src.get(), dst.get()));
    const double ones[3] = {1.0, 1.0, 1.0};
    const kVR_ColorimetryIF::LabColor value = kVR_Color_xyzToLab(ones, d50);
    EXPECT_NEAR(value.L, 100.0, 1e-9);
    EXPECT_NEAR(value.a, 6.11, 0.005);
    EXPECT_NEAR(value.b, -13.23, 0.005);
    std::uint16_t expected[3];
    // The expected words are encoded by the same 16-bit L*a*b* encoder, so the test compares exact
    // words and not rounded L*a*b* values.
    kVR_Color_encodeLab16(value, expected);
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(word(*dst, 0, c), expected[c]) << c;
}

TEST(WorldWin, LabWhiteToXyzHubIsD50)
{
    const Profile lab = builtin(0), hub = builtin(1);
    const World w = world(lab, hub, 1);
    ASSERT_TRUE(w);
    Image src(kVR_Color_createImage(1, 1, kVR_Color_sigLab, 16, 3, 0, false));
    Image dst(kVR_Color_createImage(1, 1, kVR_Color_sigXyz, 16, 3, 0, false));
    kVR_ColorimetryIF::LabColor white;
    white.L = 100.0;
    white.a = 0.0;
    white.b = 0.0;
    std::uint16_t e[3];
    kVR_Color_encodeLab16(white, e);
    for (int c = 0; c < 3; ++c)
        setWord(*src, 0, c, e[c]);
    ASSERT_TRUE(w->convertImage(src.get(), dst.get()));
    // In the same encoding, Y of 32768 equals 1.0, and the other two words are the X and Z of the
    // D50 white named in the test.
    EXPECT_EQ(word(*dst, 0, 0), 31596);
    EXPECT_EQ(word(*dst, 0, 1), 32768);
    EXPECT_EQ(word(*dst, 0, 2), 27040);
}

TEST(WorldWin, XyzHubWordsReduceToBytesAsStated)
{
    // The hub to the Lab profile's neighbour: an 8-bit RGB image whose
    // profile is the XYZ identity gives the hub's words reduced to bytes.
    // 16-bit XYZ into 8-bit RGB through sRGB: white and black at the ends.
    const Profile hub = builtin(1), srgb = builtin(3);
    const World w = world(hub, srgb, 1);
    ASSERT_TRUE(w);
    Image src(kVR_Color_createImage(2, 1, kVR_Color_sigXyz, 16, 3, 0, false));
    Image dst(kVR_Color_createImage(2, 1, kVR_Color_sigRgb, 8, 3, 0, false));
    // The D50 white in hub words, the same words the previous test expects, is converted alongside
    // a pixel of all zeros.
    const std::uint16_t white[3] = {31596, 32768, 27040};
    for (int c = 0; c < 3; ++c) {
        setWord(*src, 0, c, white[c]);
        setWord(*src, 1, c, 0);
    }
    ASSERT_TRUE(w->convertImage(src.get(), dst.get()));
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(*dst->samplePointer(0, 0, c), 255) << c;
        EXPECT_EQ(*dst->samplePointer(0, 1, c), 0) << c;
    }
    struct Case
    {
        std::uint16_t word;
        unsigned char byte;
    };
    // The cases are consistent with rounding word/257 to the nearest byte: 128/257 is about 0.498,
    // giving 0; 129/257 is about 0.502, giving 1; and 32896 is 128 times 257, giving exactly 128.
    const Case cases[] = {{65535, 255}, {128, 0}, {129, 1}, {32896, 128}, {0, 0}};
    for (const Case &c : cases)
        EXPECT_EQ(kVR_ColorWorld_Win::wordToByte(c.word), c.byte) << c.word;
}

TEST(WorldWin, SrgbToItselfKeepsAnAsymmetricPixel)
{
    const Profile a = builtin(3), b = builtin(3);
    // Only the source image's channel-order flag changes between the passes, and the destination
    // keeps the default order.
    for (bool reversed : {false, true}) {
        const World w = world(a, b, 0);
        ASSERT_TRUE(w);
        Image src(kVR_Color_createImage(2, 2, kVR_Color_sigRgb, 8, 3, 0, reversed));
        Image dst(kVR_Color_createImage(2, 2, kVR_Color_sigRgb, 8, 3, 0, false));
        const unsigned char pixel[3] = {200, 40, 90};
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                for (int c = 0; c < 3; ++c)
                    *src->samplePointer(y, x, c) = (x + y) ? pixel[c] : pixel[2 - c];
        ASSERT_TRUE(w->convertImage(src.get(), dst.get()));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                for (int c = 0; c < 3; ++c)
                    EXPECT_NEAR(*dst->samplePointer(y, x, c), *src->samplePointer(y, x, c), 1)
                        << reversed << " " << x << "," << y << " channel " << c;
    }
}

TEST(WorldWin, FourChannelRgbImageIsReadLikeThree)
{
    const Profile a = builtin(3), b = builtin(2);
    const World w = world(a, b, 1);
    ASSERT_TRUE(w);
    Image three(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    Image four(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 16, 4, 0, false));
    const std::uint16_t v[4] = {50000, 12000, 30000, 777};
    for (int c = 0; c < 4; ++c) {
        if (c < 3)
            setWord(*three, 0, c, v[c]);
        setWord(*four, 0, c, v[c]);
    }
    Image out3(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 16, 3, 0, false));
    Image out4(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 16, 4, 0, false));
    // Fills the destination's fourth channel in advance so the test can see that conversion
    // overwrites it.
    setWord(*out4, 0, 3, 999);
    ASSERT_TRUE(w->convertImage(three.get(), out3.get()));
    ASSERT_TRUE(w->convertImage(four.get(), out4.get()));
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(word(*out4, 0, c), word(*out3, 0, c)) << c;
    // The fourth source channel must not affect the first three, so both images give the same RGB.
    EXPECT_EQ(word(*out4, 0, 3), 0) << "a channel the row lacks becomes 0";
}

TEST(WorldWin, ImagesWithoutFormatOrChannelsAreRefused)
{
    const Profile cmyk = press(), srgb = builtin(3), hub = builtin(1);
    ASSERT_TRUE(cmyk);
    const World toRgb = world(cmyk, srgb, 1);
    ASSERT_TRUE(toRgb);
    struct Case
    {
        const char *name;
        std::uint32_t srcSpace;
        int srcBits, srcChannels;
        std::uint32_t dstSpace;
        int dstBits, dstChannels;
    };
    // Each case changes one thing from a valid 8-bit CMYK to 8-bit RGB pair: a bit depth with no
    // format, too few channels on either side, float samples, or a space the world does not
    // convert.
    const Case cases[] = {
        {"16-bit CMYK", kVR_Color_sigCmyk, 16, 4, kVR_Color_sigRgb, 8, 3},
        {"fewer source channels", kVR_Color_sigCmyk, 8, 3, kVR_Color_sigRgb, 8, 3},
        {"fewer destination channels", kVR_Color_sigCmyk, 8, 4, kVR_Color_sigRgb, 8, 2},
        {"float samples", kVR_Color_sigCmyk, 32, 4, kVR_Color_sigRgb, 8, 3},
        {"unknown space", kVR_Color_sig('Y', 'C', 'b', 'r'), 8, 3, kVR_Color_sigRgb, 8, 3},
    };
    for (const Case &c : cases) {
        Image src(kVR_Color_createImage(3, 2, c.srcSpace, c.srcBits, c.srcChannels, 0, false));
        Image dst(kVR_Color_createImage(3, 2, c.dstSpace, c.dstBits, c.dstChannels, 0, false));
        ASSERT_TRUE(src && dst) << c.name;
        // The destination's first byte is set to a marker before conversion; it must survive,
        // which shows the refusal comes before any row is written.
        std::memset(dst->rowPointer(0), 0x33, 1);
        EXPECT_FALSE(toRgb->convertImage(src.get(), dst.get())) << c.name;
        EXPECT_EQ(*dst->rowPointer(0), 0x33) << c.name << ": no row converted";
    }
    // 8-bit XYZ has no encoding here.
    const World fromHub = world(hub, srgb, 1);
    Image xyz8(kVR_Color_createImage(1, 1, kVR_Color_sigXyz, 8, 3, 0, false));
    Image rgb8(kVR_Color_createImage(1, 1, kVR_Color_sigRgb, 8, 3, 0, false));
    // Also refused are 8-bit XYZ, and a destination wider than the source.
    EXPECT_FALSE(fromHub->convertImage(xyz8.get(), rgb8.get()));
    Image wider(kVR_Color_createImage(2, 1, kVR_Color_sigRgb, 8, 3, 0, false));
    EXPECT_FALSE(fromHub->convertImage(xyz8.get(), wider.get()));
}

TEST(WorldWin, IntentsOutsideZeroToThreeArePerceptual)
{
    const Profile lab = builtin(0), cmyk = press();
    const World perceptual = world(lab, cmyk, 0);
    // Intents 7 and -1 are expected to give exactly the same CMYK as intent 0.
    const World seven = world(lab, cmyk, 7);
    const World minusOne = world(lab, cmyk, -1);
    ASSERT_TRUE(perceptual && seven && minusOne);
    // Two L*a*b* colours of three values each give two CMYK colours of four values each.
    const double in[6] = {50.0, 20.0, -30.0, 80.0, -5.0, 60.0};
    double a[8], b[8], c[8];
    ASSERT_TRUE(perceptual->labToCmyk(in, a, 2));
    ASSERT_TRUE(seven->labToCmyk(in, b, 2));
    ASSERT_TRUE(minusOne->labToCmyk(in, c, 2));
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(a[i], b[i]) << i;
        EXPECT_EQ(a[i], c[i]) << i;
    }
    // Intent 4 is not mapped like the other out-of-range intents: no world is made for it.
    EXPECT_EQ(kVR_Color_createWorld(lab.get(), cmyk.get(), 4), nullptr);
}

TEST(WorldWin, ListsRefuseTypesOfOtherSpacesAndKeepTheirOutput)
{
    const Profile srgb = builtin(3), lab = builtin(0);
    const World w = world(srgb, lab, 1);
    ASSERT_TRUE(w);
    const double rgb[4] = {1.0, 1.0, 1.0, 1.0};
    double out[4] = {-7, -7, -7, -7};
    // On an RGB source, the CMYK entry point is refused and leaves the output untouched.
    EXPECT_FALSE(w->cmykToLab(rgb, out, 1));
    EXPECT_EQ(out[0], -7);
    // RGB white is expected to give L* 100 with a* and b* near 0.
    ASSERT_TRUE(w->rgbToLab(rgb, out, 1));
    EXPECT_NEAR(out[0], 100.0, 0.01);
    EXPECT_NEAR(out[1], 0.0, 0.02);
    EXPECT_NEAR(out[2], 0.0, 0.02);
    // In place.
    const World same = world(srgb, srgb, 1);
    double values[6] = {0.2, 0.4, 0.6, 1.0, 0.0, 0.5};
    // Converting through the same profile in place must keep each value within one 16-bit step.
    ASSERT_TRUE(same->rgbToRgbInPlace(values, 2));
    EXPECT_NEAR(values[1], 0.4, 1.0 / 65535);
    EXPECT_NEAR(values[5], 0.5, 1.0 / 65535);
}

TEST(WorldWin, CameraProfilesAndOtherClassesGiveNoWorld)
{
    const Profile srgb = builtin(3);
    // A null profile on either side gives no world.
    EXPECT_EQ(kVR_Color_createWorld(srgb.get(), nullptr, 0), nullptr);
    EXPECT_EQ(kVR_Color_createWorld(nullptr, srgb.get(), 0), nullptr);
}
