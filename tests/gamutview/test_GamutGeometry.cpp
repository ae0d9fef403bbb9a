// The gamut scene's geometry without OpenGL: face rule, scene mapping, device
// codes, clouds, hulls and the Lab box.
#include "GamutTestProfiles.h"

#include "gamutview/kVR_Tarvel_GamutGeometry.h"

#include "engine/kVR_ColorBuiltinProfiles.h"

#include <QFile>
#include <QMatrix4x4>
#include <QSet>
#include <qopengl.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <set>

namespace G = kVR_Tarvel_GamutGeometry;
using namespace gamut_test;

namespace {

// Four vertex indices of one quad, in the order the face lists give them.
typedef std::array<std::uint32_t, 4> Quad;

// The two profiles most geometry calls take: an XYZ profile and, as the display, the built-in
// profile at index 3. Each test builds its own.
struct Profiles
{
    Profile xyz{kVR_Color_xyzProfile()};
    Profile display{kVR_Color_profileFromFile(kVR_Color_builtinProfilePath(3))};
};

// Cuts a flat index list into consecutive groups of four and drops a trailing group shorter than
// four.
QVector<Quad> quadsOf(const QVector<std::uint32_t> &indices)
{
    QVector<Quad> quads;
    for (int i = 0; i + 3 < indices.size(); i += 4)
        quads.append({indices[i], indices[i + 1], indices[i + 2], indices[i + 3]});
    return quads;
}

// Sorting the corners gives a key that ignores winding and starting corner, so (a b c d) and (a d
// c b) count as the same quad.
Quad sorted(Quad q)
{
    std::sort(q.begin(), q.end());
    return q;
}

QVector3D positionOf(const GamutVertex &v)
{
    return QVector3D(v.position[0], v.position[1], v.position[2]);
}

// The Lab colour a scene position stands for.
kVR_ColorimetryIF::LabColor labAt(const QVector3D &p, float scale)
{
    const double s = 10.0 * double(scale);
    kVR_ColorimetryIF::LabColor lab;
    lab.L = (double(p.y()) + s / 2.0) / s * 100.0;
    lab.a = double(p.x()) / s * 128.0;
    lab.b = -double(p.z()) / s * 128.0;
    return lab;
}

// Plain Euclidean distance in Lab, used as the tolerance for the expected hull corners.
double deltaE(const kVR_ColorimetryIF::LabColor &x, const kVR_ColorimetryIF::LabColor &y)
{
    return std::sqrt((x.L - y.L) * (x.L - y.L) + (x.a - y.a) * (x.a - y.a) +
                     (x.b - y.b) * (x.b - y.b));
}

// Index of grid point (c0, c1, c2) in the 15 x 15 x 15 grid of 3375 vertices, with c0 varying
// fastest. For example, (14, 14, 14) gives 14 + 210 + 3150 = 3374.
int gridIndex(int c0, int c1, int c2)
{
    return c0 + 15 * c1 + 225 * c2;
}

// A repeatable spread of n Lab colours. L steps through 0 to 100, a through -72 to 72 and b
// through -78 to 78, with periods 101, 37 and 53, so neighbouring entries differ in all three.
QList<kVR_ColorimetryIF::LabColor> labRamp(int n)
{
    QList<kVR_ColorimetryIF::LabColor> list;
    for (int i = 0; i < n; ++i) {
        kVR_ColorimetryIF::LabColor lab;
        lab.L = 100.0 * (i % 101) / 100.0;
        lab.a = (i % 37) * 4.0 - 72.0;
        lab.b = (i % 53) * 3.0 - 78.0;
        list.append(lab);
    }
    return list;
}

} // namespace

TEST(GamutFaceRule, CountsAndEachOuterQuadOnce)
{
    // 4704 indices = 6 faces x 14 x 14 quads x 4 indices; the wireframe lists each quad twice,
    // giving 9408.
    struct Case { bool wireframe; bool inverted; int indices; };
    const Case cases[] = {{false, false, 4704}, {false, true, 4704},
                          {true, false, 9408}, {true, true, 9408}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "wireframe " << c.wireframe << " inverted " << c.inverted);
        QVector<std::uint32_t> indices;
        G::appendGridFaces(c.wireframe, c.inverted, indices);
        ASSERT_EQ(indices.size(), c.indices);
        // Every index must stay within the 3375 grid vertices.
        EXPECT_LT(*std::max_element(indices.begin(), indices.end()), 3375u);

        std::multiset<Quad> seen;
        for (const Quad &q : quadsOf(indices))
            seen.insert(sorted(q));
        std::set<Quad> distinct(seen.begin(), seen.end());
        // The 1176 distinct quads are the 6 x 14 x 14 surface quads.
        EXPECT_EQ(distinct.size(), 1176u);
        for (const Quad &q : distinct) {
            EXPECT_EQ(seen.count(q), c.wireframe ? 2u : 1u);
            // Every corner of a quad lies on the grid's surface.
            for (std::uint32_t p : q) {
                // Splits the index back into grid coordinates, the inverse of gridIndex.
                const int c0 = int(p % 15), c1 = int(p / 15 % 15), c2 = int(p / 225);
                EXPECT_TRUE(c0 == 0 || c0 == 14 || c1 == 0 || c1 == 14 || c2 == 0 || c2 == 14);
            }
        }
    }
}

TEST(GamutFaceRule, WireframeGivesAllFourEdgesOfEveryQuad)
{
    QVector<std::uint32_t> indices;
    G::appendGridFaces(true, false, indices);
    // As GL_LINES, quad pairs (a b c d)(a d c b) give the edges ab cd ad cb.
    std::set<std::pair<std::uint32_t, std::uint32_t>> edges;
    // The list is read the way GL_LINES consumes it: consecutive pairs.
    for (int i = 0; i + 1 < indices.size(); i += 2)
        edges.insert(std::minmax(indices[i], indices[i + 1]));
    const QVector<Quad> quads = quadsOf(indices);
    // Only the first quad of each pair is checked, since its partner has the same corners.
    for (int i = 0; i < quads.size(); i += 2) {
        const Quad &q = quads[i];
        for (int k = 0; k < 4; ++k)
            EXPECT_TRUE(edges.count(std::minmax(q[k], q[(k + 1) % 4])));
    }
}

// Example trace: the pairs (0 1)(1 0)(2 3)(0 1)(3 4)(3 2) keep (0 1)(2 3)(3 4), each in the place
// where it first appeared.
TEST(GamutFaceRule, DistinctLinesKeepEveryEdgeOnceInItsFirstPlace)
{
    // A line again, also the other way round, is left out.
    EXPECT_EQ(G::distinctLines({0, 1, 1, 0, 2, 3, 0, 1, 3, 4, 3, 2}),
              QVector<std::uint32_t>({0, 1, 2, 3, 3, 4}));
    // An empty list stays empty.
    EXPECT_TRUE(G::distinctLines({}).isEmpty());

    QVector<std::uint32_t> indices;
    G::appendGridFaces(true, false, indices);
    const QVector<std::uint32_t> distinct = G::distinctLines(indices);
    std::set<std::pair<std::uint32_t, std::uint32_t>> all, once;
    for (int i = 0; i + 1 < indices.size(); i += 2)
        all.insert(std::minmax(indices[i], indices[i + 1]));
    for (int i = 0; i + 1 < distinct.size(); i += 2)
        EXPECT_TRUE(once.insert(std::minmax(distinct[i], distinct[i + 1])).second);
    // Deduplication loses no edge, and the inserts above show that none is kept twice.
    EXPECT_EQ(once, all);
    // The outer surface of 14 x 14 quads per face: an edge lies on one or
    // two faces, each inner edge of a face is shared by two quads.
    EXPECT_EQ(distinct.size(), 2 * int(all.size()));
    // The surface has 2352 distinct edges, since each of the 4704 quad edges is shared by exactly
    // two quads. That gives 4704 indices, half of 9408, which is under the 3/5 bound.
    EXPECT_LT(distinct.size(), indices.size() * 3 / 5);
}

// Inverting keeps corners a and c and swaps b with d, which reverses the winding of each quad.
TEST(GamutFaceRule, FourChannelHullsTurnEveryQuadAround)
{
    QVector<std::uint32_t> plain, inverted;
    G::appendGridFaces(false, false, plain);
    G::appendGridFaces(false, true, inverted);
    ASSERT_EQ(plain.size(), inverted.size());
    for (int i = 0; i < plain.size(); i += 4) {
        EXPECT_EQ(inverted[i], plain[i]);
        EXPECT_EQ(inverted[i + 1], plain[i + 3]);
        EXPECT_EQ(inverted[i + 2], plain[i + 2]);
        EXPECT_EQ(inverted[i + 3], plain[i + 1]);
    }
}

TEST(GamutFaceRule, LabBoxQuadsFaceOutward)
{
    Profiles p;
    // The Flat Lab box is the full grid: 3375 vertices and 4704 quad indices.
    const G::Mesh box = G::labBox(G::Flat, 1.0f, p.xyz.get(), p.display.get());
    ASSERT_EQ(box.vertices.size(), 3375);
    ASSERT_EQ(box.indices.size(), 4704);
    for (const Quad &q : quadsOf(box.indices)) {
        const QVector3D a = positionOf(box.vertices[int(q[0])]);
        const QVector3D b = positionOf(box.vertices[int(q[1])]);
        const QVector3D c = positionOf(box.vertices[int(q[2])]);
        const QVector3D d = positionOf(box.vertices[int(q[3])]);
        // Counter-clockwise seen from outside: the normal points away from
        // the box's centre, the origin of the scene.
        const QVector3D normal = QVector3D::crossProduct(b - a, c - a);
        const QVector3D centre = (a + b + c + d) / 4.0f;
        EXPECT_GT(QVector3D::dotProduct(normal, centre), 0.0f);
    }
}

TEST(GamutGeometry, ScenePositions)
{
    struct Case { double L, a, b; float scale; float x, y, z; };
    // Worked row with s = 10 * scale: {0, 64, -64} at scale 2 gives y = 0/100 * 20 - 10 = -10, x =
    // 64/128 * 20 = 10 and z = 64/128 * 20 = 10.
    const Case cases[] = {
        {100, 0, 0, 1, 0, 5, 0},      {0, 0, 0, 1, 0, -5, 0},     {50, 128, 0, 1, 10, 0, 0},
        {50, 0, 128, 1, 0, 0, -10},   {50, -128, -128, 1, -10, 0, 10},
        {100, 128, 128, 2, 20, 10, -20}, {0, 64, -64, 2, 10, -10, 10},
    };
    for (const Case &c : cases) {
        kVR_ColorimetryIF::LabColor lab;
        lab.L = c.L;
        lab.a = c.a;
        lab.b = c.b;
        const QVector3D p = G::scenePosition(lab, c.scale);
        EXPECT_NEAR(p.x(), c.x, 1e-5);
        EXPECT_NEAR(p.y(), c.y, 1e-5);
        EXPECT_NEAR(p.z(), c.z, 1e-5);
    }
}

TEST(GamutGeometry, DeviceCodesRoundHalvesAwayFromZero)
{
    struct Case { int step; std::uint32_t full; std::uint32_t code; };
    // gridCode is step/14 of full, rounded half away from zero: 7 of 65535 is 32767.5, giving
    // 32768; 7 of 255 is 127.5, giving 128; 13 of 255 is 236.79, giving 237.
    const Case cases[] = {{0, 65535, 0},     {14, 65535, 65535}, {7, 65535, 32768},
                          {7, 255, 128},     {1, 255, 18},       {3, 65535, 14043},
                          {13, 255, 237},    {14, 255, 255}};
    for (const Case &c : cases)
        EXPECT_EQ(G::gridCode(c.step, c.full), c.code) << c.step << " of " << c.full;

    struct Point { int c0, c1, c2; std::uint32_t k; };
    // In every listed point the fourth code equals gridCode of the smallest of the three steps.
    // For example, (14, 7, 3) gives 3 * 255/14 = 54.64, rounded to 55, and (2, 9, 5) gives 36.43,
    // rounded to 36.
    const Point points[] = {{0, 0, 0, 0}, {14, 14, 14, 255}, {14, 7, 3, 55}, {2, 9, 5, 36}};
    for (const Point &pt : points) {
        std::uint32_t code[4];
        G::gridDeviceCodes(gridIndex(pt.c0, pt.c1, pt.c2), 255, code);
        EXPECT_EQ(code[0], G::gridCode(pt.c0, 255));
        EXPECT_EQ(code[1], G::gridCode(pt.c1, 255));
        EXPECT_EQ(code[2], G::gridCode(pt.c2, 255));
        EXPECT_EQ(code[3], pt.k);
    }
}

TEST(GamutGeometry, CloudOfTenThousandPoints)
{
    Profiles p;
    const G::Mesh cloud = G::cloud(labRamp(10000), G::Solid, 1.0f, p.xyz.get(), p.display.get());
    // Each point becomes a cube of 8 vertices and 36 indices (12 triangles), so 10000 points give
    // 80000 vertices and 360000 indices.
    ASSERT_EQ(cloud.vertices.size(), 80000);
    ASSERT_EQ(cloud.indices.size(), 360000);
    EXPECT_EQ(*std::max_element(cloud.indices.begin(), cloud.indices.end()), 79999u);
    // The last point's cube sits at its own place, whatever its number.
    const kVR_ColorimetryIF::LabColor last = labRamp(10000).last();
    const QVector3D centre = G::scenePosition(last, 1.0f);
    // The last point owns vertices 79992 to 79999. Each lies 0.02 from its centre on every axis
    // and is opaque.
    for (int v = 79992; v < 80000; ++v) {
        const QVector3D d = positionOf(cloud.vertices[v]) - centre;
        EXPECT_NEAR(std::fabs(d.x()), 0.02f, 1e-5);
        EXPECT_NEAR(std::fabs(d.y()), 0.02f, 1e-5);
        EXPECT_NEAR(std::fabs(d.z()), 0.02f, 1e-5);
        EXPECT_EQ(cloud.vertices[v].color[3], 1.0f);
    }
}

TEST(GamutGeometry, ShownCubesAreThoseThatCanLightAPixel)
{
    // cloud()'s cubes, 0.04 wide, seen under a matrix that puts scene x and
    // y at window 5 x + 50 and 5 y + 50 in a 100 x 100 viewport (w = 1):
    // a cube is a fifth of a pixel wide there. Pixel centres lie at k + 0.5.
    const auto cubeAt = [](float x, float y, float z) {
        QVector<GamutVertex> corners(8);
        for (int k = 0; k < 8; ++k) {
            GamutVertex &v = corners[k];
            v.position[0] = x + (k & 1 ? 0.02f : -0.02f);
            v.position[1] = y + (k & 2 ? 0.02f : -0.02f);
            v.position[2] = z + (k & 4 ? 0.02f : -0.02f);
        }
        return corners;
    };
    QMatrix4x4 flat;
    flat.scale(0.1f);
    QMatrix4x4 perspective;
    perspective.perspective(70.0f, 1.0f, 2.0f, 55.0f);
    struct Case
    {
        const char *name;
        QVector3D at;
        const QMatrix4x4 &mvp;
        bool shown;
    };
    // Under flat, x = 0.1 lands at window 50.5, a pixel centre, and the cube spans 50.4 to 50.6.
    // At x = 0 it spans 49.9 to 50.1 and covers no centre. At x = 30 the clip x is 3, outside the
    // viewport.
    const Case cases[] = {
        {"on a pixel centre", {0.1f, 0.1f, 0.0f}, flat, true},
        {"a rounding's width off a centre", {0.1f + 0.024f, 0.1f, 0.0f}, flat, true},
        {"between centres", {0.0f, 0.0f, 0.0f}, flat, false},
        {"between columns on a row's centre", {0.0f, 0.1f, 0.0f}, flat, false},
        {"outside the viewport", {30.0f, 0.1f, 0.0f}, flat, false},
        {"on the last centre", {9.9f, 9.9f, 0.0f}, flat, true},
        {"beyond the far plane", {0.1f, 0.1f, 20.0f}, flat, false},
        {"before the near plane", {0.1f, 0.1f, -20.0f}, flat, false},
        {"behind the viewer", {0.0f, 0.0f, 1.0f}, perspective, true},
    };
    // A cube before it, out of sight under both matrices, moves the indices
    // on.
    const QVector<GamutVertex> before = cubeAt(0.0f, 0.0f, -60.0f);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The out-of-sight cube takes vertices 0 to 7, so the tested cube occupies 8 to 15.
        const QVector<GamutVertex> cloud = before + cubeAt(c.at.x(), c.at.y(), c.at.z());
        // The stale 99 must be gone afterwards, so shownCubes clears the output rather than
        // appending to it.
        std::vector<std::uint32_t> shown{99u};
        G::shownCubes(G::cloudCubes(cloud), c.mvp, QSize(100, 100), shown);
        if (!c.shown) {
            EXPECT_TRUE(shown.empty());
            continue;
        }
        // Triangles of the cube as cloud() lays them out: all of them
        // where clipping decides, else some that face the viewer.
        Profiles p;
        // A two-point cloud lays its second cube's triangles out at indices 36 to 71 over vertices
        // 8 to 15, the same numbers as the tested cube.
        const G::Mesh one = G::cloud(labRamp(2), G::Solid, 1.0f, p.xyz.get(), p.display.get());
        ASSERT_EQ(one.indices.size(), 72);
        std::set<std::array<std::uint32_t, 3>> triangles;
        for (int i = 36; i < 72; i += 3)
            triangles.insert({one.indices[i], one.indices[i + 1], one.indices[i + 2]});
        ASSERT_EQ(shown.size() % 3, 0u);
        EXPECT_FALSE(shown.empty());
        // Under perspective all 36 indices come back. Under flat at most 18 do, half of the cube's
        // triangles.
        if (c.mvp == perspective)
            EXPECT_EQ(shown.size(), 36u);
        else
            EXPECT_LE(shown.size(), 18u);
        for (std::size_t i = 0; i + 2 < shown.size(); i += 3)
            EXPECT_TRUE(triangles.count({shown[i], shown[i + 1], shown[i + 2]})) << i;
    }
}

TEST(GamutGeometry, CloudColoursAndTransparentRed)
{
    Profiles p;
    kVR_ColorimetryIF::LabColor white;
    white.L = 100.0;
    const QList<kVR_ColorimetryIF::LabColor> list{white};
    // Lab white drawn Solid must come out near 1 in every display channel.
    const G::Mesh solid = G::cloud(list, G::Solid, 1.0f, p.xyz.get(), p.display.get());
    ASSERT_EQ(solid.vertices.size(), 8);
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(solid.vertices[0].color[c], 1.0f, 0.01f);
    // Transparent ignores the Lab colour: every vertex is red with alpha 0.3.
    const G::Mesh red = G::cloud(list, G::Transparent, 1.0f, p.xyz.get(), p.display.get());
    for (const GamutVertex &v : red.vertices) {
        EXPECT_EQ(v.color[0], 1.0f);
        EXPECT_EQ(v.color[1], 0.0f);
        EXPECT_EQ(v.color[2], 0.0f);
        EXPECT_FLOAT_EQ(v.color[3], 0.3f);
    }
}

TEST(GamutGeometry, EmptyInputsGiveEmptyMeshes)
{
    Profiles p;
    const Profile gray = fromData(profilefixtures::grayProfile());
    ASSERT_TRUE(gray);
    const Profile srgb = fromFile(srgbFilePath());
    ASSERT_TRUE(srgb);
    struct Case { const char *name; G::Mesh mesh; };
    // Each row lacks something: a colour list, a display, a profile, a working space or an XYZ
    // profile, or it gives a gray profile. Each must give an empty mesh, not a partial one.
    const Case cases[] = {
        {"empty Lab list", G::cloud({}, G::Solid, 1.0f, p.xyz.get(), p.display.get())},
        {"cloud without display", G::cloud(labRamp(3), G::Solid, 1.0f, p.xyz.get(), nullptr)},
        {"gray profile", G::profileHull(gray.get(), 1, G::Flat, 1.0f, p.xyz.get(), p.display.get())},
        {"no profile", G::profileHull(nullptr, 1, G::Flat, 1.0f, p.xyz.get(), p.display.get())},
        {"no working space", G::workingSpaceHull(nullptr, 1, G::Flat, 1.0f, p.xyz.get(), p.display.get())},
        {"hull without xyz", G::profileHull(srgb.get(), 1, G::Flat, 1.0f, nullptr, p.display.get())},
        {"box without display", G::labBox(G::Flat, 1.0f, p.xyz.get(), nullptr)},
    };
    for (const Case &c : cases) {
        EXPECT_TRUE(c.mesh.vertices.isEmpty()) << c.name;
        EXPECT_TRUE(c.mesh.indices.isEmpty()) << c.name;
    }
}

TEST(GamutGeometry, HullAlphaFollowsTheRenderType)
{
    Profiles p;
    const Profile srgb = fromFile(srgbFilePath());
    ASSERT_TRUE(srgb);
    struct Case { int renderType; float alpha; int indices; };
    // Transparent hulls carry alpha 0.4 and the wireframe doubles the index list. A Hidden hull is
    // still fully built.
    const Case cases[] = {{G::Flat, 1.0f, 4704}, {G::Transparent, 0.4f, 4704},
                          {G::Wireframe, 1.0f, 9408}, {G::Hidden, 1.0f, 4704}};
    for (const Case &c : cases) {
        const G::Mesh hull =
            G::profileHull(srgb.get(), 1, c.renderType, 1.0f, p.xyz.get(), p.display.get());
        ASSERT_EQ(hull.vertices.size(), 3375) << c.renderType;
        EXPECT_EQ(hull.indices.size(), c.indices) << c.renderType;
        for (const GamutVertex &v : hull.vertices)
            ASSERT_FLOAT_EQ(v.color[3], c.alpha) << c.renderType;
    }
}

TEST(GamutGeometry, SrgbHullCorners)
{
    Profiles p;
    const Profile srgb = fromFile(srgbFilePath());
    ASSERT_TRUE(srgb);
    // Both scales are checked, so labAt's handling of scale is tested against scenePosition.
    for (float scale : {1.0f, 2.0f}) {
        const G::Mesh hull =
            G::profileHull(srgb.get(), 1, G::Flat, scale, p.xyz.get(), p.display.get());
        ASSERT_EQ(hull.vertices.size(), 3375);
        struct Corner { const char *name; int index; double L, a, b; };
        // Expected Lab values of the sRGB primaries and white, compared with a tolerance of 1.5 in
        // Lab distance.
        const Corner corners[] = {
            {"red", gridIndex(14, 0, 0), 54.3, 80.8, 69.9},
            {"green", gridIndex(0, 14, 0), 87.8, -79.3, 81.0},
            {"blue", gridIndex(0, 0, 14), 29.6, 68.3, -112.0},
            {"white", gridIndex(14, 14, 14), 100.0, 0.0, 0.0},
        };
        for (const Corner &c : corners) {
            kVR_ColorimetryIF::LabColor expected;
            expected.L = c.L;
            expected.a = c.a;
            expected.b = c.b;
            const kVR_ColorimetryIF::LabColor got =
                labAt(positionOf(hull.vertices[c.index]), scale);
            EXPECT_LT(deltaE(got, expected), 1.5)
                << c.name << " at scale " << scale << ": " << got.L << " " << got.a << " " << got.b;
        }
    }
}

TEST(GamutGeometry, PrintingAndMultichannelHulls)
{
    Profiles p;
    const Profile press = fromFile(pressProfilePath());
    const Profile five = fromData(fiveChannelProfile());
    ASSERT_TRUE(press);
    ASSERT_TRUE(five);
    for (int intent : {0, 1, 3}) {
        SCOPED_TRACE(intent);
        const G::Mesh cmyk =
            G::profileHull(press.get(), intent, G::Flat, 1.0f, p.xyz.get(), p.display.get());
        EXPECT_EQ(cmyk.vertices.size(), 3375);
        EXPECT_EQ(cmyk.indices.size(), 4704);
        const G::Mesh mch5 =
            G::profileHull(five.get(), intent, G::Flat, 1.0f, p.xyz.get(), p.display.get());
        EXPECT_EQ(mch5.vertices.size(), 3375);
        EXPECT_EQ(mch5.indices.size(), 4704);
    }
    // Paper white (no ink) is the lightest corner of the press hull.
    const G::Mesh cmyk = G::profileHull(press.get(), 1, G::Flat, 1.0f, p.xyz.get(), p.display.get());
    // The grid's first and last vertices are taken as no ink and full ink, which must be the
    // lightest and darkest corners of the press hull.
    const double paper = labAt(positionOf(cmyk.vertices[0]), 1.0f).L;
    const double black = labAt(positionOf(cmyk.vertices[gridIndex(14, 14, 14)]), 1.0f).L;
    EXPECT_GT(paper, 90.0);
    EXPECT_LT(black, 20.0);
}

TEST(GamutGeometry, LabWorkingSpaceIsTheBoxLabImageProfileAHull)
{
    Profiles p;
    const Profile lab(kVR_Color_profileFromFile(kVR_Color_builtinProfilePath(0)));
    ASSERT_TRUE(lab);
    const G::Mesh box =
        G::workingSpaceHull(lab.get(), 1, G::Flat, 1.0f, p.xyz.get(), p.display.get());
    const G::Mesh hull = G::profileHull(lab.get(), 1, G::Flat, 1.0f, p.xyz.get(), p.display.get());
    ASSERT_EQ(box.vertices.size(), 3375);
    ASSERT_EQ(hull.vertices.size(), 3375);
    // The box reaches a* = +128 exactly (x = 10); the profile's own grid
    // stops at its largest code, a* = 127.
    const QVector3D boxCorner = positionOf(box.vertices[gridIndex(14, 14, 14)]);
    // At scale 1, x = 10 is a = +128, y = 5 is L = 100 and z = -10 is b = +128.
    EXPECT_FLOAT_EQ(boxCorner.x(), 10.0f);
    EXPECT_FLOAT_EQ(boxCorner.y(), 5.0f);
    EXPECT_FLOAT_EQ(boxCorner.z(), -10.0f);
    const QVector3D hullCorner = positionOf(hull.vertices[gridIndex(14, 14, 14)]);
    // a = 127 gives x = 127/128 * 10 ≈ 9.92, which lies inside the accepted range.
    EXPECT_LT(hullCorner.x(), 9.99f);
    EXPECT_GT(hullCorner.x(), 9.5f);
}

TEST(GamutGeometry, CameraProfiles)
{
    Profiles p;
    const Profile camera = fromData(cameraProfile(false));
    const Profile mono = fromData(cameraProfile(true));
    ASSERT_TRUE(camera);
    ASSERT_TRUE(mono);
    // Intent 4 is included here, which the press test does not use.
    for (int intent : {0, 1, 3, 4}) {
        const G::Mesh hull =
            G::profileHull(camera.get(), intent, G::Flat, 1.0f, p.xyz.get(), p.display.get());
        EXPECT_EQ(hull.vertices.size(), 3375) << intent;
        const G::Mesh none =
            G::profileHull(mono.get(), intent, G::Flat, 1.0f, p.xyz.get(), p.display.get());
        // The all-zero matrix yields no hull at all for every intent.
        EXPECT_TRUE(none.vertices.isEmpty()) << intent;
    }
}

TEST(GamutGeometry, DrawModes)
{
    struct Case { int mesh; int type; unsigned primitive; unsigned mode; };
    // Cloud meshes in Flat or Transparent draw as triangles whatever primitive is passed, while
    // hulls keep the primitive. Hidden and the out-of-range types 7 and -1 give 0, meaning nothing
    // is drawn.
    const Case cases[] = {
        {G::CloudMesh, G::Solid, GL_TRIANGLES, GL_TRIANGLES},
        {G::CloudMesh, G::Flat, GL_QUADS, GL_TRIANGLES},
        {G::CloudMesh, G::Transparent, GL_QUADS, GL_TRIANGLES},
        {G::CloudMesh, G::Hidden, GL_TRIANGLES, 0},
        {G::ImageHull, G::Flat, GL_QUADS, GL_QUADS},
        {G::WorkHull, G::Transparent, GL_QUADS, GL_QUADS},
        {G::OutputHull, G::Wireframe, GL_LINES, GL_LINES},
        {G::MonitorHull, G::Solid, GL_TRIANGLES, GL_TRIANGLES},
        {G::MonitorHull, G::Hidden, GL_QUADS, 0},
        {G::ImageHull, 7, GL_QUADS, 0},
        {G::ImageHull, -1, GL_QUADS, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(G::drawMode(c.mesh, c.type, c.primitive), c.mode) << c.mesh << " " << c.type;
}
