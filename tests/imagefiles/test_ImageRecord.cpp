/*
 * Tests the image record and its transfer function. TransferFunction counts curves only up to the
 * first null pointer, keeps copies of its own, and empties on clear. Image copies every data field
 * deeply, but a copy starts with null hooks (cancelQuery, progressCallback, userPointer) and an
 * assignment target keeps the hooks it had. Swap exchanges everything but the hooks, and null
 * hooks are skipped. loadedImage sets each non-hook field away from its default, so each copy or
 * swap can be checked field by field.
 */
#include "imagefiles/Image.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A hook that does nothing, so a test can tell whether a function pointer was carried over or left
// behind.
bool neverCancel(void *)
{
    return false;
}

void ignoreProgress(void *, double) {}

// Entry i holds i * step, so ramp(16, 100) gives 0, 100, …, 1500.
std::vector<std::uint16_t> ramp(int entries, int step)
{
    std::vector<std::uint16_t> v(static_cast<std::size_t>(entries));
    for (int i = 0; i < entries; ++i)
        v[std::size_t(i)] = std::uint16_t(i * step);
    return v;
}

TEST(TransferFunction, CountsLeadingCurves)
{
    const auto r = ramp(256, 3), g = ramp(256, 5), b = ramp(256, 7);
    // Curves are counted only up to the first null one. An entry count of zero or less, or a null
    // first curve, gives zero curves and zero entries.
    const struct
    {
        int entries;
        const std::uint16_t *c0, *c1, *c2;
        int curves;
        int entryCount;
    } cases[] = {
        {256, r.data(), g.data(), b.data(), 3, 256},
        {256, r.data(), g.data(), nullptr, 2, 256},
        {256, r.data(), nullptr, b.data(), 1, 256}, // curve 2 ignored after a null curve 1
        {256, nullptr, g.data(), b.data(), 0, 0},
        {0, r.data(), g.data(), b.data(), 0, 0},
        {-4, r.data(), nullptr, nullptr, 0, 0},
    };
    for (const auto &c : cases) {
        TransferFunction t(c.entries, c.c0, c.c1, c.c2);
        EXPECT_EQ(t.curveCount(), c.curves);
        EXPECT_EQ(t.entryCount(), c.entryCount);
    }
    TransferFunction empty;
    EXPECT_EQ(empty.curveCount(), 0);
    EXPECT_EQ(empty.curve(0), nullptr);
}

TEST(TransferFunction, CurvesAreOwnedCopies)
{
    auto r = ramp(16, 100);
    TransferFunction t(16, r.data(), nullptr, nullptr);
    // Changing the caller's array after construction must not reach the stored curve, so entry 5
    // stays 5 * 100 = 500.
    r[5] = 1;
    ASSERT_NE(t.curve(0), nullptr);
    EXPECT_NE(t.curve(0), r.data());
    EXPECT_EQ(t.curve(0)[5], 500);
    // Any index outside 0 to curveCount() - 1 gives null; with one curve, index 1 is already out
    // of range.
    EXPECT_EQ(t.curve(-1), nullptr);
    EXPECT_EQ(t.curve(1), nullptr);
    EXPECT_EQ(t.curve(3), nullptr);

    // The copy has storage of its own, so clearing t leaves its last entry at 15 * 100 = 1500.
    TransferFunction copy(t);
    EXPECT_NE(copy.curve(0), t.curve(0));
    EXPECT_EQ(copy.curve(0)[15], 1500);
    t.clear();
    EXPECT_EQ(t.curveCount(), 0);
    EXPECT_EQ(t.entryCount(), 0);
    EXPECT_EQ(copy.curve(0)[15], 1500);
}

Image loadedImage()
{
    Image a;
    a.pixels.allocate(2, 2, 3, 8, "Make", "Model", 0, 0);
    // Twelve bytes are written from row 0, and sample (1, 1, 2) is checked later, so this relies
    // on the two rows lying back to back.
    std::fill(a.pixels.row8(0), a.pixels.row8(0) + 12, 77);
    a.iccProfile = QByteArray(3000, 'p');
    a.iptcData = QByteArray(200, 'i');
    const auto r = ramp(256, 1);
    a.transferFunction = TransferFunction(256, r.data(), r.data(), r.data());
    a.colorKind = Image::kindCmyk;
    a.progressScale = 0.5;
    a.rawFile = true;
    return a;
}

TEST(ImageRecord, DefaultsAreEmpty)
{
    Image image;
    EXPECT_EQ(image.pixels.sampleType(), 0);
    EXPECT_TRUE(image.iccProfile.isEmpty());
    EXPECT_TRUE(image.iptcData.isEmpty());
    EXPECT_EQ(image.transferFunction.curveCount(), 0);
    EXPECT_EQ(image.progressScale, 1.0);
    EXPECT_EQ(image.colorKind, 0);
    EXPECT_FALSE(image.rawFile);
    EXPECT_EQ(image.cancelQuery, nullptr);
    EXPECT_EQ(image.progressCallback, nullptr);
    EXPECT_EQ(image.userPointer, nullptr);
}

TEST(ImageRecord, CopyIsDeepAndHasNoHooks)
{
    int context = 0;
    // The source lives on the heap so that deleting it shows the copy's data outlives it.
    Image *source = new Image(loadedImage());
    source->cancelQuery = neverCancel;
    source->progressCallback = ignoreProgress;
    source->userPointer = &context;

    Image copy(*source);
    EXPECT_EQ(copy.cancelQuery, nullptr);
    EXPECT_EQ(copy.progressCallback, nullptr);
    EXPECT_EQ(copy.userPointer, nullptr);
    EXPECT_NE(copy.pixels.row8(0), source->pixels.row8(0));
    EXPECT_NE(copy.iccProfile.constData(), source->iccProfile.constData());
    EXPECT_NE(copy.iptcData.constData(), source->iptcData.constData());
    EXPECT_EQ(copy.progressScale, 0.5);
    delete source;
    EXPECT_EQ(copy.iccProfile, QByteArray(3000, 'p'));
    EXPECT_EQ(copy.iptcData, QByteArray(200, 'i'));
    EXPECT_EQ(copy.pixels.sample8(1, 1, 2), 77);
    EXPECT_EQ(copy.transferFunction.curveCount(), 3);
    EXPECT_EQ(copy.colorKind, Image::kindCmyk);
    EXPECT_TRUE(copy.rawFile);

    Image assigned;
    assigned.cancelQuery = neverCancel;
    // Assignment takes the data from copy, but the target's own hooks stay in place.
    assigned = copy;
    EXPECT_EQ(assigned.cancelQuery, neverCancel); // the target keeps its own hooks
    EXPECT_EQ(assigned.iccProfile.size(), 3000);
}

TEST(ImageRecord, SwapExchangesAllButTheHooks)
{
    int contextA = 0, contextB = 0;
    Image a = loadedImage();
    a.cancelQuery = neverCancel;
    a.userPointer = &contextA;
    Image b;
    b.progressCallback = ignoreProgress;
    b.userPointer = &contextB;
    // The sample pointer is kept to show that swap moves the pixel storage rather than copying it.
    const std::uint8_t *samples = a.pixels.row8(0);

    a.swap(b);
    EXPECT_EQ(b.pixels.row8(0), samples);
    EXPECT_EQ(b.iccProfile.size(), 3000);
    EXPECT_EQ(b.iptcData.size(), 200);
    EXPECT_EQ(b.transferFunction.curveCount(), 3);
    EXPECT_EQ(b.colorKind, Image::kindCmyk);
    EXPECT_TRUE(b.rawFile);
    EXPECT_EQ(a.pixels.sampleType(), 0);
    EXPECT_TRUE(a.iccProfile.isEmpty());
    EXPECT_EQ(a.colorKind, 0);
    EXPECT_FALSE(a.rawFile);
    EXPECT_EQ(a.cancelQuery, neverCancel);
    EXPECT_EQ(a.userPointer, &contextA);
    EXPECT_EQ(b.progressCallback, ignoreProgress);
    EXPECT_EQ(b.userPointer, &contextB);
}

TEST(ImageRecord, HooksAreSkippedWhenNull)
{
    Image image;
    // With both hooks null, reporting does nothing and the cancel query answers false.
    image.reportProgress(0.5);
    EXPECT_FALSE(image.cancelRequested());
    // cancel starts true, so a true answer below can only come from the installed query.
    struct Seen
    {
        double last = -1;
        bool cancel = true;
    } seen;
    image.userPointer = &seen;
    image.progressCallback = [](void *u, double f) { static_cast<Seen *>(u)->last = f; };
    image.cancelQuery = [](void *u) { return static_cast<Seen *>(u)->cancel; };
    image.reportProgress(0.25);
    EXPECT_EQ(seen.last, 0.25);
    EXPECT_TRUE(image.cancelRequested());
}

} // namespace
