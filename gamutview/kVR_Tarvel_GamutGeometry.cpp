/*
 * Builds the vertex and index meshes a gamut view draws: a profile's gamut hull, the whole Lab
 * box, and clouds of single Lab colours drawn as small cubes, all placed in the scene by
 * scenePosition. Hull and box start from a grid of gridPoints points whose index packs three
 * counters; profileHullSamples picks one of three sampling routes by the profile's colour space,
 * each ending in Lab values plus display colours in GridSamples. gridMesh then makes one vertex
 * per grid point and lets appendGridFaces index the grid's six outer faces. For drawing,
 * cloudCubes and shownCubes keep only the cube triangles that can cover a pixel, distinctLines
 * drops repeated wireframe edges, and drawMode picks the GL primitive.
 */
#include "kVR_Tarvel_GamutGeometry.h"

#include "engine/kVR_ColorConversion.h"
#include "engine/kVR_ColorImage.h"
#include "engine/kVR_ColorMatch.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorProfileIF.h"
#include "engine/kVR_ColorRound.h"
#include "engine/kVR_ColorSignatures.h"

#include <QMatrix4x4>
#include <QSet>
#include <QVector4D>
#include <qopengl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace kVR_Tarvel_GamutGeometry {

namespace {

typedef std::unique_ptr<kVR_ColorImage> ImagePtr;
typedef std::unique_ptr<kVR_ColorMatch> MatchPtr;

constexpr double d50[3] = {0.96422, 1.0, 0.82521};
constexpr int lastStep = gridSteps - 1;
// A point index packs the counters as c0 + c1 * gridSteps + c2 * gridSteps * gridSteps; these
// strides step one counter by one.
constexpr std::uint32_t strides[3] = {1, gridSteps, gridSteps * gridSteps};

std::uint16_t load16(const unsigned char *p)
{
    std::uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

void store16(unsigned char *p, std::uint32_t v)
{
    const std::uint16_t s = std::uint16_t(v);
    std::memcpy(p, &s, sizeof s);
}

ImagePtr newImage(int width, std::uint32_t colorSpace, int bits, int channels)
{
    // Every image is a single row of width pixels; one created without a buffer counts as a
    // failure and comes back null.
    ImagePtr image(kVR_Color_createImage(width, 1, colorSpace, bits, channels, 0, false));
    if (image && !image->hasBuffer())
        image.reset();
    return image;
}

MatchPtr newMatch(const kVR_ColorProfileIF *source, const kVR_ColorProfileIF *destination,
                  int intent)
{
    return MatchPtr(kVR_Color_createMatch(source, destination, intent, -2.0, -2.0));
}

// A match from the profile whose source copy reads as D50-white, except for
// the absolute colorimetric intent, which keeps the media white.
MatchPtr newMatchFromProfile(const kVR_ColorProfileIF *profile,
                             const kVR_ColorProfileIF *destination, int intent)
{
    MatchPtr match = newMatch(profile, destination, intent);
    if (match && intent != 3)
        match->setSourceXyzTag(kVR_Color_tagMediaWhite, d50);
    return match;
}

void encodeXyzPixel(kVR_ColorImage &image, int column, const double *xyz)
{
    std::uint16_t x, y, z;
    kVR_Color_encodeXyz(xyz, &x, &y, &z);
    store16(image.samplePointer(0, column, 0), x);
    store16(image.samplePointer(0, column, 1), y);
    store16(image.samplePointer(0, column, 2), z);
}

void decodeXyzPixel(const kVR_ColorImage &image, int column, double *xyz)
{
    // Reads the 16-bit samples as fixed point, so 32768 gives 1.0 and 65535 a little under 2.0.
    for (int c = 0; c < 3; ++c)
        xyz[c] = load16(image.samplePointer(0, column, c)) / 32768.0;
}

void setVertex(GamutVertex &v, const QVector3D &position, const kVR_ColorImage &rgb, int column,
               float alpha)
{
    v.position[0] = position.x();
    v.position[1] = position.y();
    v.position[2] = position.z();
    v.normal[0] = v.normal[1] = v.normal[2] = 0.0f;
    // Display samples are 16-bit, so 65535 becomes full intensity 1.0.
    for (int c = 0; c < 3; ++c)
        v.color[c] = float(load16(rgb.samplePointer(0, column, c)) / 65535.0);
    v.color[3] = alpha;
}

float hullAlpha(int renderType)
{
    // Only the Transparent type is see-through; every other render type draws the hull opaque.
    return renderType == Transparent ? 0.4f : 1.0f;
}

// The display colours of the samples' Lab values, as a list through the
// unoptimised transform from the Lab profile (intent 1); false on failure.
bool addDisplayColors(GridSamples &samples, const kVR_ColorProfileIF *displayProfile)
{
    const std::unique_ptr<kVR_ColorProfileIF> lab(kVR_Color_builtinProfile(0));
    MatchPtr match = newMatch(lab.get(), displayProfile, 1);
    const int n = samples.labs.size();
    std::vector<double> rgb(std::size_t(n) * 3, 0.0);
    if (!lab || !match || !match->labToRgb(samples.labs.constData(), rgb.data(), n))
        return false;
    // Three floats per sample, in sample order; gridMesh requires exactly 3 * gridPoints of them.
    samples.colors.resize(n * 3);
    for (int i = 0; i < n * 3; ++i)
        samples.colors[i] = float(rgb[std::size_t(i)]);
    return true;
}

GridSamples withDisplayColors(GridSamples samples, const kVR_ColorProfileIF *displayProfile)
{
    // Any failure gives empty samples, which gridMesh turns into an empty mesh.
    if (samples.isEmpty() || !addDisplayColors(samples, displayProfile))
        return GridSamples();
    return samples;
}

// XYZ image (16-bit) to display RGB (16-bit), intent 1; null on failure.
ImagePtr toDisplay(const kVR_ColorImage &xyz, const kVR_ColorProfileIF *xyzProfile,
                   const kVR_ColorProfileIF *displayProfile)
{
    MatchPtr match = newMatch(xyzProfile, displayProfile, 1);
    // The display image has as many pixels as the XYZ image, so column i of each belongs to the
    // same colour.
    ImagePtr rgb = newImage(xyz.width(), kVR_Color_sigRgb, 16, 3);
    if (!match || !rgb || !match->convertImage(&xyz, rgb.get(), nullptr))
        return ImagePtr();
    return rgb;
}

// Lab of every pixel of a 16-bit XYZ image (ICC encoding) against D50.
QVector<kVR_ColorimetryIF::LabColor> labsOfXyzImage(const kVR_ColorImage &xyz)
{
    // One Lab value per pixel, in column order, so sample i keeps grid point i.
    QVector<kVR_ColorimetryIF::LabColor> labs(xyz.width());
    for (int i = 0; i < xyz.width(); ++i) {
        double v[3];
        decodeXyzPixel(xyz, i, v);
        labs[i] = kVR_Color_xyzToLab(v, d50);
    }
    return labs;
}

// The twelve triangles of a cloud's cube, over its eight corners.
constexpr std::uint32_t cubeTriangles[36] = {0, 2, 6, 6, 4, 0, 1, 5, 7, 7, 3, 1,
                                             0, 1, 3, 3, 2, 0, 4, 6, 7, 7, 5, 4,
                                             0, 4, 5, 5, 1, 0, 2, 3, 7, 7, 6, 2};

int gridCounter(int point, int axis)
{
    // E.g. with point = c0 + c1 * gridSteps + c2 * gridSteps * gridSteps, axis 1 gives (point /
    // gridSteps) % gridSteps, which is c1.
    return (point / int(strides[axis])) % gridSteps;
}

// Hull samples of a profile in RGB or CMYK: the grid's device values as one
// colour list to Lab.
GridSamples listHullSamples(const kVR_ColorProfileIF *profile, int intent, bool cmyk,
                            const kVR_ColorProfileIF *displayProfile)
{
    const std::unique_ptr<kVR_ColorProfileIF> lab(kVR_Color_builtinProfile(0));
    MatchPtr toLab = newMatchFromProfile(profile, lab.get(), intent);
    if (!lab || !toLab)
        return GridSamples();
    const int channels = cmyk ? 4 : 3;
    // Codes are divided by this same full value below, so both routes hand the conversion device
    // values from 0 to 1; CMYK values are quantised to 256 levels, RGB to 65536.
    const std::uint32_t full = cmyk ? 255u : 65535u;
    std::vector<double> device(std::size_t(gridPoints) * std::size_t(channels));
    for (int i = 0; i < gridPoints; ++i) {
        std::uint32_t code[4];
        gridDeviceCodes(i, full, code);
        for (int c = 0; c < channels; ++c)
            device[std::size_t(i) * std::size_t(channels) + std::size_t(c)] = double(code[c]) / full;
    }
    GridSamples samples;
    samples.labs.resize(gridPoints);
    const bool ok = cmyk ? toLab->cmykToLab(device.data(), samples.labs.data(), gridPoints)
                         : toLab->rgbToLab(device.data(), samples.labs.data(), gridPoints);
    if (!ok)
        return GridSamples();
    // The CMYK grid's faces are wound the other way round; appendGridFaces flips every face when
    // this is set.
    samples.invertedOrientation = cmyk;
    return withDisplayColors(samples, displayProfile);
}

// Hull samples of a profile in another space of three or four channels: the
// grid as a one-row device image to XYZ.
GridSamples deviceImageHullSamples(const kVR_ColorProfileIF *profile, int intent,
                                   const kVR_ColorProfileIF *xyzProfile,
                                   const kVR_ColorProfileIF *displayProfile)
{
    const std::uint32_t space = profile->colorSpace();
    // Spaces of fewer than three channels give no samples, so no hull.
    const int n = kVR_Color_channelsOfColorSpace(space);
    if (n < 3)
        return GridSamples();
    // At most four channels are filled from the grid's codes, the fourth being the smallest of the
    // first three.
    const int channels = std::min(n, 4);
    ImagePtr device = newImage(gridPoints, space, 16, channels);
    ImagePtr xyz = newImage(gridPoints, kVR_Color_sigXyz, 16, 3);
    MatchPtr toXyz = newMatchFromProfile(profile, xyzProfile, intent);
    if (!device || !xyz || !toXyz)
        return GridSamples();

    for (int i = 0; i < gridPoints; ++i) {
        std::uint32_t code[4];
        gridDeviceCodes(i, 65535u, code);
        for (int c = 0; c < channels; ++c)
            store16(device->samplePointer(0, i, c), code[c]);
    }
    if (!toXyz->convertImage(device.get(), xyz.get(), nullptr))
        return GridSamples();
    GridSamples samples;
    samples.labs = labsOfXyzImage(*xyz);
    // As in the CMYK route, four-channel grids flip the face winding.
    samples.invertedOrientation = channels == 4;
    return withDisplayColors(samples, displayProfile);
}

// Hull samples of a profile in a multichannel space: an XYZ grid into the
// device and back.
GridSamples multiChannelHullSamples(const kVR_ColorProfileIF *profile, int intent,
                                    const kVR_ColorProfileIF *xyzProfile,
                                    const kVR_ColorProfileIF *displayProfile)
{
    const std::uint32_t space = profile->colorSpace();
    const int n = kVR_Color_channelsOfColorSpace(space);
    if (n < 3)
        return GridSamples();
    ImagePtr grid = newImage(gridPoints, kVR_Color_sigXyz, 16, 3);
    // The device image holds 8-bit samples in all n channels of the space, between the 16-bit XYZ
    // grid and the 16-bit XYZ result.
    ImagePtr device = newImage(gridPoints, space, 8, n);
    ImagePtr xyz = newImage(gridPoints, kVR_Color_sigXyz, 16, 3);
    MatchPtr toDevice = newMatch(xyzProfile, profile, intent);
    MatchPtr fromDevice = newMatchFromProfile(profile, xyzProfile, intent);
    if (!grid || !device || !xyz || !toDevice || !fromDevice)
        return GridSamples();
    for (int i = 0; i < gridPoints; ++i) {
        // The grid spans each of X, Y and Z over the full 16-bit code range, one axis per counter.
        for (int c = 0; c < 3; ++c)
            store16(grid->samplePointer(0, i, c), gridCode(gridCounter(i, c), 65535u));
    }
    // Both conversions must succeed; the hull is drawn from the XYZ values that come back out of
    // the device, not from the grid itself.
    if (!toDevice->convertImage(grid.get(), device.get(), nullptr) ||
        !fromDevice->convertImage(device.get(), xyz.get(), nullptr))
        return GridSamples();
    GridSamples samples;
    samples.labs = labsOfXyzImage(*xyz);
    return withDisplayColors(samples, displayProfile);
}

} // namespace

const double *d50White()
{
    return d50;
}

QVector3D scenePosition(const kVR_ColorimetryIF::LabColor &lab, float scale)
{
    // a and b from -128 to 128 map to -s .. s, L from 0 to 100 to -s/2 .. s/2, and b is negated
    // for z; e.g. scale 1 and Lab (50, 64, 0) give (5, 0, 0).
    const double s = 10.0 * double(scale);
    return QVector3D(float(lab.a / 128.0 * s), float(lab.L / 100.0 * s - s / 2.0),
                     float(-(lab.b / 128.0) * s));
}

std::uint32_t gridCode(int step, std::uint32_t fullCode)
{
    // Step 0 gives 0 and step lastStep gives fullCode itself, with the steps between spread evenly
    // and rounded.
    return std::uint32_t(kVR_Color_round(double(step) / lastStep * fullCode));
}

void gridDeviceCodes(int point, std::uint32_t fullCode, std::uint32_t code[4])
{
    for (int j = 0; j < 3; ++j)
        code[j] = gridCode(gridCounter(point, j), fullCode);
    // The fourth channel takes the smallest of the three codes, e.g. (255, 128, 0) gives 0 and
    // (200, 200, 200) gives 200.
    code[3] = std::min({code[0], code[1], code[2]});
}

void appendGridFaces(bool wireframe, bool invertedOrientation, QVector<std::uint32_t> &indices)
{
    // Each row names two axes j and k spanning a face and the axis m across it; the pair (0, 2)
    // runs against the cyclic order that (0, 1) and (1, 2) follow.
    static const int pairs[3][3] = {{0, 1, 2}, {0, 2, 1}, {1, 2, 0}}; // j, k, m
    // Wireframe cells append eight indices instead of four, hence twice the reserve.
    indices.reserve(indices.size() + (wireframe ? 9408 : 4704));
    for (int c2 = 0; c2 < gridSteps; ++c2) {
        for (int c1 = 0; c1 < gridSteps; ++c1) {
            for (int c0 = 0; c0 < gridSteps; ++c0) {
                const int c[3] = {c0, c1, c2};
                const std::uint32_t p = c0 + strides[1] * c1 + strides[2] * c2;
                for (const auto &pair : pairs) {
                    const int j = pair[0], k = pair[1], m = pair[2];
                    // Each cell is anchored at its lowest corner, so the last counter value on
                    // either spanning axis starts no cell.
                    if (c[j] >= lastStep || c[k] >= lastStep)
                        continue;
                    // Only cells lying on the grid's outer faces, where the third counter is 0 or
                    // lastStep, belong to the hull surface.
                    if (c[m] != 0 && c[m] != lastStep)
                        continue;
                    const std::uint32_t sj = strides[j], sk = strides[k];
                    // a and b visit the cell's four corners in opposite directions; read as line
                    // pairs, a gives the edges p to p + sk and p + sj + sk to p + sj, b the other
                    // two.
                    const std::uint32_t a[4] = {p, p + sk, p + sj + sk, p + sj};
                    const std::uint32_t b[4] = {p, p + sj, p + sj + sk, p + sk};
                    // The m parity cancels the reversed axis order of the pair (0, 2), so all six
                    // faces wind the same way.
                    bool flag = m % 2 == 0;
                    if (invertedOrientation)
                        flag = !flag;
                    // Opposite faces along one axis take opposite orders, so each one's winding
                    // points outward, or inward when inverted.
                    const bool useA = (c[m] == 0) == flag;
                    const std::uint32_t *first = useA ? a : b;
                    indices.append(first[0]);
                    indices.append(first[1]);
                    indices.append(first[2]);
                    indices.append(first[3]);
                    // For lines, both orders together give all four edges of the cell; edges
                    // shared by neighbouring cells repeat, which distinctLines can remove.
                    if (wireframe) {
                        const std::uint32_t *second = useA ? b : a;
                        indices.append(second[0]);
                        indices.append(second[1]);
                        indices.append(second[2]);
                        indices.append(second[3]);
                    }
                }
            }
        }
    }
}

Mesh cloud(const QList<kVR_ColorimetryIF::LabColor> &labColors, int renderType, float scale,
           const kVR_ColorProfileIF *xyzProfile, const kVR_ColorProfileIF *displayProfile)
{
    static const float corners[8][3] = {
        {-0.02f, -0.02f, -0.02f}, {+0.02f, -0.02f, -0.02f}, {-0.02f, +0.02f, -0.02f},
        {+0.02f, +0.02f, -0.02f}, {-0.02f, -0.02f, +0.02f}, {+0.02f, -0.02f, +0.02f},
        {-0.02f, +0.02f, +0.02f}, {+0.02f, +0.02f, +0.02f}};
    // Either profile missing or no colours gives an empty mesh.
    if (!xyzProfile || !displayProfile || labColors.isEmpty())
        return Mesh();
    const int n = labColors.size();
    // One XYZ pixel per Lab colour, converted in one pass to the display's RGB.
    ImagePtr xyz = newImage(n, kVR_Color_sigXyz, 16, 3);
    if (!xyz)
        return Mesh();
    QVector<QVector3D> positions(n);
    for (int i = 0; i < n; ++i) {
        double v[3];
        // Lab goes to XYZ against the same D50 white the hull samples use, then into the image's
        // 16-bit encoding.
        kVR_Color_labToXyz(labColors.at(i), d50, v);
        encodeXyzPixel(*xyz, i, v);
        positions[i] = scenePosition(labColors.at(i), scale);
    }
    ImagePtr rgb = toDisplay(*xyz, xyzProfile, displayProfile);
    if (!rgb)
        return Mesh();

    Mesh mesh;
    // Each colour owns eight consecutive vertices and 36 consecutive indices; cloudCubes and
    // shownCubes rely on this layout.
    mesh.vertices.resize(8 * n);
    mesh.indices.resize(36 * n);
    // The Transparent type replaces every cube's display colour with translucent red at alpha 0.3.
    const bool red = renderType == Transparent;
    for (int i = 0; i < n; ++i) {
        for (int corner = 0; corner < 8; ++corner) {
            GamutVertex &v = mesh.vertices[8 * i + corner];
            const QVector3D offset(corners[corner][0], corners[corner][1], corners[corner][2]);
            setVertex(v, positions[i] + offset, *rgb, i, 1.0f);
            if (red) {
                v.color[0] = 1.0f;
                v.color[1] = 0.0f;
                v.color[2] = 0.0f;
                v.color[3] = 0.3f;
            }
        }
        // cubeTriangles indexes corners 0 to 7, where bit 0 of the corner number picks +x, bit 1
        // +y and bit 2 +z; the base moves them to this cube's vertices.
        const std::uint32_t base = 8u * std::uint32_t(i);
        for (int t = 0; t < 36; ++t)
            mesh.indices[36 * i + t] = base + cubeTriangles[t];
    }
    return mesh;
}

GridSamples profileHullSamples(const kVR_ColorProfileIF *profile, int intent,
                               const kVR_ColorProfileIF *xyzProfile,
                               const kVR_ColorProfileIF *displayProfile)
{
    // Any missing profile gives empty samples, and so an empty mesh.
    if (!profile || !xyzProfile || !displayProfile)
        return GridSamples();
    const std::uint32_t space = profile->colorSpace();
    if (kVR_Color_isMultiChannel(space))
        return multiChannelHullSamples(profile, intent, xyzProfile, displayProfile);
    // Camera profiles convert images only.
    if ((space == kVR_Color_sigRgb || space == kVR_Color_sigCmyk) && !profile->isDcp())
        return listHullSamples(profile, intent, space == kVR_Color_sigCmyk, displayProfile);
    // Every other space, DCP camera profiles among them, is sampled through a device image.
    return deviceImageHullSamples(profile, intent, xyzProfile, displayProfile);
}

GridSamples labBoxSamples(const kVR_ColorProfileIF *xyzProfile,
                          const kVR_ColorProfileIF *displayProfile)
{
    if (!xyzProfile || !displayProfile)
        return GridSamples();
    GridSamples samples;
    // Here the grid counters are Lab values directly, with no profile involved, so only the
    // display colours need a conversion.
    samples.labs.resize(gridPoints);
    for (int i = 0; i < gridPoints; ++i) {
        kVR_ColorimetryIF::LabColor &lab = samples.labs[i];
        // Counter 0 gives L 0 and a, b at -128; counter lastStep gives L 100 and a, b at +128.
        lab.L = gridCounter(i, 0) * 100.0 / lastStep;
        lab.a = gridCounter(i, 1) * 256.0 / lastStep - 128.0;
        lab.b = gridCounter(i, 2) * 256.0 / lastStep - 128.0;
    }
    return withDisplayColors(samples, displayProfile);
}

Mesh gridMesh(const GridSamples &samples, int renderType, float scale)
{
    Mesh mesh;
    // Vertex i must be grid point i for appendGridFaces' indices, so samples of any other size
    // give an empty mesh.
    if (samples.labs.size() != gridPoints || samples.colors.size() != 3 * gridPoints)
        return mesh;
    mesh.vertices.resize(gridPoints);
    const float alpha = hullAlpha(renderType);
    for (int i = 0; i < gridPoints; ++i) {
        GamutVertex &v = mesh.vertices[i];
        const QVector3D position = scenePosition(samples.labs[i], scale);
        v.position[0] = position.x();
        v.position[1] = position.y();
        v.position[2] = position.z();
        v.normal[0] = v.normal[1] = v.normal[2] = 0.0f;
        for (int c = 0; c < 3; ++c)
            v.color[c] = samples.colors[3 * i + c];
        v.color[3] = alpha;
    }
    // Only render type Wireframe appends line pairs; every other type appends one four-index cell.
    appendGridFaces(renderType == Wireframe, samples.invertedOrientation, mesh.indices);
    return mesh;
}

Mesh profileHull(const kVR_ColorProfileIF *profile, int intent, int renderType, float scale,
                 const kVR_ColorProfileIF *xyzProfile, const kVR_ColorProfileIF *displayProfile)
{
    return gridMesh(profileHullSamples(profile, intent, xyzProfile, displayProfile), renderType,
                    scale);
}

Mesh labBox(int renderType, float scale, const kVR_ColorProfileIF *xyzProfile,
            const kVR_ColorProfileIF *displayProfile)
{
    return gridMesh(labBoxSamples(xyzProfile, displayProfile), renderType, scale);
}

Mesh workingSpaceHull(const kVR_ColorProfileIF *profile, int intent, int renderType, float scale,
                      const kVR_ColorProfileIF *xyzProfile,
                      const kVR_ColorProfileIF *displayProfile)
{
    // A Lab profile's hull is drawn as the whole Lab box instead of being sampled through
    // profileHull.
    if (profile && profile->colorSpace() == kVR_Color_sigLab)
        return labBox(renderType, scale, xyzProfile, displayProfile);
    return profileHull(profile, intent, renderType, scale, xyzProfile, displayProfile);
}

CloudCubes cloudCubes(const QVector<GamutVertex> &cloudVertices)
{
    CloudCubes cubes;
    // Trailing vertices that do not fill a whole cube are ignored.
    const int n = cloudVertices.size() / 8;
    if (n == 0)
        return cubes;
    const auto positionAt = [&cloudVertices](int vertex) {
        const float *p = cloudVertices.at(vertex).position;
        return QVector3D(p[0], p[1], p[2]);
    };
    cubes.origins.reserve(std::size_t(n));
    for (int cube = 0; cube < n; ++cube)
        cubes.origins.push_back(positionAt(8 * cube));
    // The offsets come from the first cube alone, which holds because cloud gives every cube the
    // same corners; e.g. offsets[7] is (0.04, 0.04, 0.04).
    for (int k = 0; k < 8; ++k)
        cubes.offsets[k] = positionAt(k) - positionAt(0);
    return cubes;
}

void shownCubes(const CloudCubes &cubes, const QMatrix4x4 &mvp, const QSize &viewport,
                std::vector<std::uint32_t> &shown)
{
    shown.clear();
    const float width = float(viewport.width());
    const float height = float(viewport.height());
    // Vertices snap to a grid of 1/256 pixel, and the CPU's sums are not the
    // GPU's: a box this much larger holds every pixel centre the cube can
    // cover.
    constexpr float margin = 1.0f / 32.0f;
    // A triangle this near to edge-on, in square pixels, is left to the
    // culling.
    constexpr float areaMargin = 1.0f / 256.0f;
    // The corners' offsets in clip coordinates, the same for every cube.
    QVector4D corner[8];
    // The offsets are directions (w = 0), so by linearity each corner's clip position is the
    // origin's clip position plus this, which saves transforming eight points per cube.
    for (int k = 0; k < 8; ++k)
        corner[k] = mvp * QVector4D(cubes.offsets[k], 0.0f);
    // The pixel centres k + 0.5 within [low, high] (widened by the margin)
    // in 0 .. size - 1: whether there is one.
    const auto holdsCentre = [margin](float low, float high, float size) {
        // E.g. low 10.2, high 10.4: ceil(9.67) = 10 exceeds floor(9.93) = 9, so no centre (9.5 and
        // 10.5 both lie outside); low 10.4, high 10.6 gives 10 <= 10, the centre 10.5.
        return std::max(0.0f, std::ceil(low - margin - 0.5f)) <=
               std::min(size - 1.0f, std::floor(high + margin - 0.5f));
    };
    float x[8], y[8];
    const int count = int(cubes.origins.size());
    for (int cube = 0; cube < count; ++cube) {
        // The origin is a point, so it takes w = 1.
        const QVector4D base = mvp * QVector4D(cubes.origins[std::size_t(cube)], 1.0f);
        bool nearViewer = false, beforeNear = true, beyondFar = true;
        for (int k = 0; k < 8; ++k) {
            const QVector4D clip = base + corner[k];
            // The negated test also catches a NaN w.
            if (!(clip.w() > 1e-4f)) {
                // At or behind the viewer: clipping decides.
                nearViewer = true;
                break;
            }
            // A cube is dropped only when all eight corners lie beyond the same plane; corners
            // split across a plane keep it.
            beforeNear = beforeNear && clip.z() < -clip.w();
            beyondFar = beyondFar && clip.z() > clip.w();
            // Maps normalised device coordinates from -1 .. 1 to window pixels 0 .. size, with y
            // growing upward as in GL window coordinates.
            const float inverse = 0.5f / clip.w();
            x[k] = (clip.x() * inverse + 0.5f) * width;
            y[k] = (clip.y() * inverse + 0.5f) * height;
        }
        const std::uint32_t first = 8u * std::uint32_t(cube);
        if (nearViewer) {
            for (std::uint32_t t : cubeTriangles)
                shown.push_back(first + t);
            continue;
        }
        // Such a cube lies wholly outside the near or the far plane.
        if (beforeNear || beyondFar)
            continue;
        // The whole cube's screen box must hold a pixel centre before any of its triangles is
        // tested.
        if (!holdsCentre(*std::min_element(x, x + 8), *std::max_element(x, x + 8), width) ||
            !holdsCentre(*std::min_element(y, y + 8), *std::max_element(y, y + 8), height))
            continue;
        // Of the cube's triangles, those that face the viewer (counter-
        // clockwise in window coordinates, the front faces; culling takes
        // the others) and whose box holds a pixel centre: the others draw
        // nothing.
        for (int t = 0; t < 36; t += 3) {
            const std::uint32_t a = cubeTriangles[t], b = cubeTriangles[t + 1],
                                c = cubeTriangles[t + 2];
            // Twice the signed window area: positive for counter-clockwise corners, about 0 for an
            // edge-on triangle.
            const float area = (x[b] - x[a]) * (y[c] - y[a]) - (y[b] - y[a]) * (x[c] - x[a]);
            // Only clearly back-facing triangles are dropped; the near edge-on ones are kept for
            // the culling to decide.
            if (area < -areaMargin)
                continue;
            if (!holdsCentre(std::min({x[a], x[b], x[c]}), std::max({x[a], x[b], x[c]}), width) ||
                !holdsCentre(std::min({y[a], y[b], y[c]}), std::max({y[a], y[b], y[c]}), height))
                continue;
            shown.insert(shown.end(), {first + a, first + b, first + c});
        }
    }
}

QVector<std::uint32_t> distinctLines(const QVector<std::uint32_t> &lines)
{
    QVector<std::uint32_t> distinct;
    distinct.reserve(lines.size());
    QSet<quint64> seen;
    seen.reserve(lines.size() / 2);
    // A trailing odd index forms no line and is dropped.
    for (int i = 0; i + 1 < lines.size(); i += 2) {
        const std::uint32_t a = lines.at(i), b = lines.at(i + 1);
        // The key ignores direction, so a to b and b to a count as one edge; e.g. {1, 2, 2, 1, 2,
        // 3} gives {1, 2, 2, 3}, keeping first occurrences in order.
        const quint64 edge = (quint64(std::min(a, b)) << 32) | std::max(a, b);
        if (seen.contains(edge))
            continue;
        seen.insert(edge);
        distinct.append(a);
        distinct.append(b);
    }
    return distinct;
}

unsigned drawMode(int meshIndex, int renderType, unsigned primitive)
{
    // Flat and Transparent draw the cloud as triangles and the other meshes with the given
    // primitive; an unknown render type gives 0.
    switch (renderType) {
    case Flat:
    case Transparent:
        return meshIndex == CloudMesh ? GL_TRIANGLES : primitive;
    case Wireframe:
        return GL_LINES;
    case Solid:
        return GL_TRIANGLES;
    default:
        return 0;
    }
}

} // namespace kVR_Tarvel_GamutGeometry
