#ifndef KVR_TARVEL_GAMUTGEOMETRY_H
#define KVR_TARVEL_GAMUTGEOMETRY_H

#include "engine/kVR_ColorimetryIF.h"

#include <QList>
#include <QSize>
#include <QVector3D>
#include <QVector>

#include <cstdint>
#include <vector>

class QMatrix4x4;
class kVR_ColorProfileIF;

// One vertex of the gamut view's buffers: 40 bytes, stride 40. The normal is
// always 0 (the shaders have no lighting); the colour is R, G, B, A in 0..1.
struct GamutVertex
{
    float position[3];
    float normal[3];
    float color[4];
};
static_assert(sizeof(GamutVertex) == 40, "the vertex buffers are laid out with stride 40");

// The gamut scene's geometry, computed without OpenGL: colour data in, vertices
// and indices out. The geometry engine only uploads and draws what these
// functions give.
//
// Scene coordinates: with S = 10 x scale, Lab (L*, a*, b*) lies at
// x = a*/128 S, y = L*/100 S - S/2, z = -b*/128 S.
//
// Grid surfaces (hulls and the Lab box) sample a 15 x 15 x 15 grid (counters
// c0, c1, c2 = 0..14, c0 fastest, vertex index c0 + 15 c1 + 225 c2); only the
// quads of the six outer faces get indices, four per quad, wound so that the
// outside faces the viewer (counter-clockwise). In wireframe both windings of
// every quad are emitted, so that drawing the indices as lines gives all four
// edges.
namespace kVR_Tarvel_GamutGeometry {

// Mesh slots of the scene.
enum MeshIndex { CloudMesh = 0, ImageHull = 1, WorkHull = 2, OutputHull = 3, MonitorHull = 4 };
constexpr int meshCount = 5;

// Render types: 0 flat, 1 wireframe, 2 solid (cubes as triangles),
// 3 transparent, 4 hidden.
enum RenderType { Flat = 0, Wireframe = 1, Solid = 2, Transparent = 3, Hidden = 4 };

constexpr int gridSteps = 15;
constexpr int gridPoints = gridSteps * gridSteps * gridSteps; // 3 375

struct Mesh
{
    QVector<GamutVertex> vertices;
    QVector<std::uint32_t> indices;
};

// What a grid surface shows before it is placed: the Lab value and the
// display colour (R, G, B in 0..1) of every grid point in grid order, and
// the winding rule's orientation. Empty when the surface is.
struct GridSamples
{
    QVector<kVR_ColorimetryIF::LabColor> labs;
    QVector<float> colors; // three per grid point
    bool invertedOrientation = false;

    bool isEmpty() const { return labs.isEmpty(); }
};

// The D50 white (0.96422, 1.0, 0.82521).
const double *d50White();

QVector3D scenePosition(const kVR_ColorimetryIF::LabColor &lab, float scale);

// step / 14 of the full code (65535 or 255), rounded half away from zero.
std::uint32_t gridCode(int step, std::uint32_t fullCode);

// The device codes of grid point `point` (full code 65535 or 255): channels
// 0 to 2 from the counters c0 to c2, the fourth (K) the smallest of them.
void gridDeviceCodes(int point, std::uint32_t fullCode, std::uint32_t code[4]);

// Appends the face indices of the grid; invertedOrientation flips the
// winding rule (for four-channel device hulls, whose axes run against
// lightness).
void appendGridFaces(bool wireframe, bool invertedOrientation, QVector<std::uint32_t> &indices);

// The cloud of small cubes, 8 vertices and 36 indices per colour, coloured
// through the display profile (red with alpha 0.3 for render type 3). Empty
// without both profiles, without colours or when a conversion fails.
Mesh cloud(const QList<kVR_ColorimetryIF::LabColor> &labColors, int renderType, float scale,
           const kVR_ColorProfileIF *xyzProfile, const kVR_ColorProfileIF *displayProfile);

// The gamut hull of a profile: a device grid for profiles in spaces of three
// or four channels (8-bit for CMYK, where K is the smallest of C, M and Y),
// an XYZ grid through the profile and back for multichannel spaces. Vertex
// alpha 0.4 for render type 3, else 1. Empty without profiles, for spaces of
// fewer than three channels or when a match or conversion fails.
Mesh profileHull(const kVR_ColorProfileIF *profile, int intent, int renderType, float scale,
                 const kVR_ColorProfileIF *xyzProfile, const kVR_ColorProfileIF *displayProfile);

// The samples of profileHull (the colour conversions, the costly part).
// ICC profiles in RGB and CMYK convert their grid as colour lists, through
// the unoptimised transforms of a few thousand values; other spaces and
// camera profiles as one-row images.
GridSamples profileHullSamples(const kVR_ColorProfileIF *profile, int intent,
                               const kVR_ColorProfileIF *xyzProfile,
                               const kVR_ColorProfileIF *displayProfile);
// The samples of labBox.
GridSamples labBoxSamples(const kVR_ColorProfileIF *xyzProfile,
                          const kVR_ColorProfileIF *displayProfile);
// Vertices (alpha 0.4 for render type 3, else 1) and faces of a grid surface.
Mesh gridMesh(const GridSamples &samples, int renderType, float scale);

// The box L* 0..100, a* and b* -128..128.
Mesh labBox(int renderType, float scale, const kVR_ColorProfileIF *xyzProfile,
            const kVR_ColorProfileIF *displayProfile);

// The working space's hull: the Lab box for a profile in 'Lab ', else the
// profile's hull (empty without a profile).
Mesh workingSpaceHull(const kVR_ColorProfileIF *profile, int intent, int renderType, float scale,
                      const kVR_ColorProfileIF *xyzProfile,
                      const kVR_ColorProfileIF *displayProfile);

// A cloud's cubes (cloud()'s layout: 8 vertices and 36 indices each) as
// shownCubes reads them, a few bytes each.
struct CloudCubes
{
    // Corner 0 of every cube, in list order.
    std::vector<QVector3D> origins;
    // Corner k of a cube less its corner 0, the same for every cube.
    QVector3D offsets[8];
};
CloudCubes cloudCubes(const QVector<GamutVertex> &cloudVertices);

// The triangles of a cloud's cubes that can light a pixel of a viewport of
// the given size under mvp, as indices in list order. A cube much smaller
// than a pixel covers no pixel centre in most frames, and such a cube draws
// nothing: left out are the cubes whose corners' box in window coordinates
// holds no pixel centre (with a margin for the rasteriser's rounding) or
// that lie wholly outside the depth range, and of the others the triangles
// that face away (culled) or whose own box holds no pixel centre. What is
// left draws as it does in the whole cloud, so the picture is the same
// where the renderer lights the pixels whose centres a polygon covers.
// shown is cleared first.
void shownCubes(const CloudCubes &cubes, const QMatrix4x4 &mvp, const QSize &viewport,
                std::vector<std::uint32_t> &shown);

// The lines of a wireframe's indices (pairs, as drawn with GL_LINES) with
// every edge once, in the order of its first drawing: the face rule gives an
// inner edge once for each of the two quads beside it, the other way round.
// Drawn twice, a smoothed line blends its rim again wherever the second
// drawing's depth comes out a rounding nearer; drawn once, such rim pixels
// are a little lighter, the lines otherwise the same.
QVector<std::uint32_t> distinctLines(const QVector<std::uint32_t> &lines);

// The OpenGL primitive a mesh is drawn with (GL_QUADS, GL_LINES or
// GL_TRIANGLES), or 0 when it is not drawn (render type 4 or unknown). The
// cloud's cubes are triangles whether they are flat, solid or transparent.
unsigned drawMode(int meshIndex, int renderType, unsigned primitive);

} // namespace kVR_Tarvel_GamutGeometry

#endif
