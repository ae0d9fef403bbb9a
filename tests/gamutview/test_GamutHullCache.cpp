// Gamut hulls: built once per profile content, intent and display profile,
// shared while in use, accurate against the module's unoptimised pipeline,
// and not rebuilt when a gamut view is handed the profiles it shows again.
#include "GamutTestProfiles.h"

#include "gamutview/kVR_Tarvel_GamutHullCache.h"
#include "gamutview/kVR_Tarvel_GeometryEngine.h"
#include "gamutview/kVR_Tarvel_ProfileViewWidget.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <lcms2.h>

namespace G = kVR_Tarvel_GamutGeometry;
namespace Cache = kVR_Tarvel_GamutHullCache;
using namespace gamut_test;

namespace {

// Rewrites the profile file in place with version 4.3 in its header, its
// size and modification time kept (a file rewritten so within one tick of
// a coarse clock, or by a tool that keeps times, looks the same).
bool rewriteVersionInPlace(const QString &path)
{
    QFile file(path);
    const QDateTime modified = QFileInfo(path).lastModified();
    if (!file.open(QIODevice::ReadWrite) || !file.seek(8) ||
        file.write(QByteArray::fromHex("04300000")) != 4)
        return false;
    file.close();
    return file.open(QIODevice::ReadWrite) &&
           file.setFileTime(modified, QFileDevice::FileModificationTime);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The Lab value a hull vertex was placed at (scale 1).
cmsCIELab labOfVertex(const GamutVertex &v)
{
    const double s = 10.0;
    cmsCIELab lab;
    lab.L = (double(v.position[1]) + s / 2.0) / s * 100.0;
    lab.a = double(v.position[0]) / s * 128.0;
    lab.b = -double(v.position[2]) / s * 128.0;
    return lab;
}

struct Reference
{
    const char *name;
    QByteArray bytes;
    bool cmyk;
};

// Every vertex of the hull lies within 0.5 CIEDE2000 of the module's
// unoptimised conversion of its grid point to Lab, under the perceptual,
// relative and absolute colorimetric intents.
TEST(GamutHullAccuracy, VerticesFollowTheUnoptimisedPipeline)
{
    useBuiltinSrgbAsDefault();
    const Profile xyz(kVR_Color_xyzProfile());
    const Profile display = fromData(kVR_Color_builtinProfileData(3));
    const Reference references[] = {
        {"press CMYK", fileBytes(pressProfilePath()), true},
        {"Adobe RGB", kVR_Color_builtinProfileData(2), false},
        {"sRGB", fileBytes(srgbFilePath()), false},
    };
    for (const Reference &r : references) {
        ASSERT_FALSE(r.bytes.isEmpty()) << r.name;
        const Profile profile = fromData(r.bytes);
        ASSERT_TRUE(profile) << r.name;
        // Absolute colorimetric keeps the press's paper white and takes the
        // version-2 display profiles' whites as D50, as the module does.
        for (int intent : {0, 1, 3}) {
            SCOPED_TRACE(std::string(r.name) + ", intent " + std::to_string(intent));
            const G::Mesh hull =
                G::profileHull(profile.get(), intent, G::Flat, 1.0f, xyz.get(), display.get());
            ASSERT_EQ(hull.vertices.size(), G::gridPoints);

            // The profile to the program's XYZ connection profile, as the
            // hull's definition goes, through the full pipeline.
            cmsHPROFILE source =
                cmsOpenProfileFromMem(r.bytes.constData(), cmsUInt32Number(r.bytes.size()));
            const QByteArray hub = kVR_Color_builtinProfileData(1);
            cmsHPROFILE connection = cmsOpenProfileFromMem(hub.constData(), cmsUInt32Number(hub.size()));
            cmsHTRANSFORM exact = cmsCreateTransform(
                source, r.cmyk ? TYPE_CMYK_16 : TYPE_RGB_16, connection, TYPE_XYZ_DBL,
                cmsUInt32Number(intent), cmsFLAGS_NOOPTIMIZE | cmsFLAGS_NOCACHE);
            ASSERT_TRUE(exact);
            double worst = 0.0;
            for (int i = 0; i < G::gridPoints; ++i) {
                std::uint32_t code[4];
                G::gridDeviceCodes(i, r.cmyk ? 255u : 65535u, code);
                cmsUInt16Number device[4];
                for (int c = 0; c < 4; ++c)
                    device[c] = cmsUInt16Number(r.cmyk ? code[c] * 257u : code[c]);
                cmsCIEXYZ xyzWant;
                cmsDoTransform(exact, device, &xyzWant, 1);
                cmsCIELab want;
                cmsXYZ2Lab(cmsD50_XYZ(), &want, &xyzWant);
                const cmsCIELab got = labOfVertex(hull.vertices[i]);
                const double dE = cmsCIE2000DeltaE(&want, &got, 1.0, 1.0, 1.0);
                worst = std::max(worst, dE);
                EXPECT_LE(dE, 0.5) << "grid point " << i;
            }
            cmsDeleteTransform(exact);
            cmsCloseProfile(source);
            cmsCloseProfile(connection);
            RecordProperty(std::string(r.name) + " intent " + std::to_string(intent) + " worst dE00",
                           std::to_string(worst));
        }
    }
}

class GamutHullCacheTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        useBuiltinSrgbAsDefault();
        xyz.reset(kVR_Color_xyzProfile());
        display = fromData(kVR_Color_builtinProfileData(3));
        displayKey = Cache::contentKey(display.get());
        ASSERT_TRUE(dir.isValid());
        pressPath = dir.filePath(QStringLiteral("press.icc"));
        ASSERT_TRUE(QFile::copy(pressProfilePath(), pressPath));
    }

    Cache::Samples hull(const kVR_ColorProfileIF *profile, int intent, bool work = false)
    {
        return Cache::hull(profile, Cache::profileStamp(profile), intent, work, xyz.get(),
                           display.get(), displayKey);
    }

    QTemporaryDir dir;
    QString pressPath;
    Profile xyz;
    Profile display;
    QByteArray displayKey;
};

TEST_F(GamutHullCacheTest, OneBuildPerContentIntentAndDisplayWhileInUse)
{
    const Profile a = fromFile(pressPath);
    const Profile b = fromFile(pressPath);             // opened again
    const Profile c = fromData(fileBytes(pressPath));  // the same bytes, not from the file
    const int before = Cache::builds();
    const Cache::Samples first = hull(a.get(), 1);
    EXPECT_EQ(Cache::builds(), before + 1);
    EXPECT_EQ(first->labs.size(), G::gridPoints);
    EXPECT_EQ(hull(b.get(), 1), first);
    EXPECT_EQ(hull(c.get(), 1), first);
    EXPECT_EQ(Cache::builds(), before + 1);

    // Another intent, another display profile: other hulls.
    const Cache::Samples perceptual = hull(a.get(), 0);
    EXPECT_NE(perceptual, first);
    const Profile adobe = fromData(kVR_Color_builtinProfileData(2));
    const Cache::Samples otherDisplay =
        Cache::hull(a.get(), Cache::profileStamp(a.get()), 1, false, xyz.get(), adobe.get(),
                    Cache::contentKey(adobe.get()));
    EXPECT_NE(otherDisplay, first);
    EXPECT_EQ(Cache::builds(), before + 3);

    // A holder less keeps it for the others.
    Cache::Samples released = hull(b.get(), 1);
    released.reset();
    EXPECT_EQ(hull(a.get(), 1), first);
    EXPECT_EQ(Cache::builds(), before + 3);
}

TEST_F(GamutHullCacheTest, ReleasedHullsAreBuiltAgain)
{
    const Profile a = fromFile(pressPath);
    const int before = Cache::builds();
    hull(a.get(), 1).reset();
    hull(a.get(), 1).reset();
    EXPECT_EQ(Cache::builds(), before + 2);
}

TEST_F(GamutHullCacheTest, StampsTellProfilesByTheirBytes)
{
    const Profile a = fromFile(pressPath);
    const Profile b = fromFile(pressPath);
    const QByteArray stamp = Cache::profileStamp(a.get());
    EXPECT_FALSE(stamp.isEmpty());
    EXPECT_EQ(Cache::profileStamp(b.get()), stamp);
    EXPECT_TRUE(Cache::profileStamp(nullptr).isEmpty());

    // Profiles without a file are told by their bytes.
    const Profile adobe = fromData(kVR_Color_builtinProfileData(2));
    const Profile adobeAgain = fromData(kVR_Color_builtinProfileData(2));
    const Profile srgb = fromData(kVR_Color_builtinProfileData(3));
    EXPECT_EQ(Cache::profileStamp(adobe.get()), Cache::profileStamp(adobeAgain.get()));
    EXPECT_NE(Cache::profileStamp(adobe.get()), Cache::profileStamp(srgb.get()));

    // The file rewritten in place, only its version field changed (which
    // decides the media white under absolute colorimetric), under the size
    // and modification time it had: the profile read anew is told apart.
    ASSERT_TRUE(rewriteVersionInPlace(pressPath));
    QFile file(pressPath);
    const Profile rewritten = fromFile(pressPath);
    ASSERT_TRUE(rewritten);
    EXPECT_NE(Cache::profileStamp(rewritten.get()), stamp);
    EXPECT_EQ(Cache::profileStamp(a.get()), stamp);

    // A file touched alone holds the same profile.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(60),
                                 QFileDevice::FileModificationTime));
    file.close();
    const Profile touched = fromFile(pressPath);
    ASSERT_TRUE(touched);
    EXPECT_EQ(Cache::profileStamp(touched.get()), Cache::profileStamp(rewritten.get()));
}

TEST_F(GamutHullCacheTest, LabWorkingSpaceIsOneSharedBox)
{
    const Profile lab(kVR_Color_builtinProfile(0));
    const Profile labAgain(kVR_Color_builtinProfile(0));
    const int before = Cache::builds();
    const Cache::Samples box = hull(lab.get(), 1, true);
    EXPECT_EQ(hull(labAgain.get(), 3, true), box);
    EXPECT_EQ(Cache::builds(), before + 1);
    // As an image profile the Lab profile has a hull of its own.
    EXPECT_NE(hull(lab.get(), 1, false), box);
}

// The gamut view handed the profiles it shows again, as every activation of
// a collection window does, builds no hull and marks no mesh for a rebuild;
// a profile file whose bytes changed is read again, one only touched is not.
TEST_F(GamutHullCacheTest, ViewHandedTheSameProfilesAgainRebuildsNothing)
{
    ProfileViewWidget view;
    ProfileViewWidget other;
    view.resize(200, 150);
    other.resize(200, 150);
    const auto feed = [this](ProfileViewWidget &w) {
        const Profile image = fromFile(pressPath);
        const Profile work = fromData(kVR_Color_builtinProfileData(2));
        const Profile monitor = fromFile(srgbFilePath());
        w.setICCProfile(image.get(), 1);
        w.setICCProfileW(work.get(), 0);
        w.setICCProfile2(image.get(), 0);
        w.setICCMonitor(monitor.get(), 1);
    };
    feed(view);
    view.grabFramebuffer();
    GeometryEngine *engine = view.geometryEngine();
    ASSERT_TRUE(engine);
    for (int m = G::ImageHull; m <= G::MonitorHull; ++m)
        EXPECT_EQ(engine->mesh(m).vertices.size(), G::gridPoints) << m;

    // A second view of the same profiles shares their hulls.
    const int shown = Cache::builds();
    feed(other);
    other.grabFramebuffer();
    EXPECT_EQ(Cache::builds(), shown);

    // Activation: the same profiles, opened anew.
    feed(view);
    // Taken by the drawing thread.
    view.withContext([](QOpenGLContext *) {});
    for (int m = G::ImageHull; m <= G::MonitorHull; ++m)
        EXPECT_FALSE(engine->mesh(m).dirty) << m;
    view.grabFramebuffer();
    EXPECT_EQ(Cache::builds(), shown);

    // A rendering change reuses the hull's samples.
    view.setProfileRenderType(G::Transparent);
    view.grabFramebuffer();
    EXPECT_EQ(Cache::builds(), shown);
    EXPECT_FLOAT_EQ(engine->mesh(G::ImageHull).vertices[0].color[3], 0.4f);

    // The press profile's file is rewritten in place, only its version
    // field changed, under the size and modification time it had: its two
    // hulls (two intents) are built again from the new bytes.
    ASSERT_TRUE(rewriteVersionInPlace(pressPath));
    QFile file(pressPath);
    feed(view);
    // Taken by the drawing thread.
    view.withContext([](QOpenGLContext *) {});
    EXPECT_TRUE(engine->mesh(G::ImageHull).dirty);
    EXPECT_TRUE(engine->mesh(G::OutputHull).dirty);
    EXPECT_FALSE(engine->mesh(G::WorkHull).dirty);
    EXPECT_FALSE(engine->mesh(G::MonitorHull).dirty);
    view.grabFramebuffer();
    EXPECT_EQ(Cache::builds(), shown + 2);

    // The file touched alone: the same bytes, nothing marked or built.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(120),
                                 QFileDevice::FileModificationTime));
    file.close();
    feed(view);
    view.withContext([](QOpenGLContext *) {});
    for (int m = G::ImageHull; m <= G::MonitorHull; ++m)
        EXPECT_FALSE(engine->mesh(m).dirty) << m;
    view.grabFramebuffer();
    EXPECT_EQ(Cache::builds(), shown + 2);
}

} // namespace
