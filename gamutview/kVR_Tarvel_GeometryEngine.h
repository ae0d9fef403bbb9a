#ifndef KVR_TARVEL_GEOMETRYENGINE_H
#define KVR_TARVEL_GEOMETRYENGINE_H

#include "kVR_Tarvel_GamutGeometry.h"
#include "kVR_Tarvel_GamutHullCache.h"

#include <QMatrix4x4>
#include <QOpenGLFunctions>
#include <QSize>

#include <cstdint>
#include <vector>

class QOpenGLShaderProgram;

// One mesh of the gamut scene with its GL buffers and the shader program it
// draws with (its context's, shared by every mesh there).
struct GamutMesh
{
    bool hasNormals = false;
    bool hasColors = true;
    int renderType = kVR_Tarvel_GamutGeometry::Hidden;
    GLenum primitive = GL_QUADS; // for render types 0 and 3
    bool dirty = true;
    // Indices are uploaded as 32-bit values for the cloud (which may have
    // far more than 65 536 vertices) and as 16-bit values for the hulls.
    bool wideIndices = false;
    QVector<GamutVertex> vertices;
    QVector<std::uint32_t> indices;
    // Indices in the index buffer: a wireframe's lines each once
    // (kVR_Tarvel_GamutGeometry::distinctLines), else all.
    int uploadedIndices = 0;
    GLuint vertexBuffer = 0;
    GLuint indexBuffer = 0;
    QOpenGLShaderProgram *program = nullptr;
};

// Turns colour data into the meshes of the gamut scene and draws them: the
// Lab cloud of an image and the hulls of its image, working-space, output and
// monitor profiles, coloured through the default RGB profile. Setters only
// store and mark a mesh dirty; draw rebuilds what is dirty and uploads it.
// Made, used and deleted with its OpenGL context current, in the context's
// thread.
class GeometryEngine : protected QOpenGLFunctions
{
public:
    // Colours are shown through the RGB profile at displayProfilePath; an
    // empty path reads the default RGB profile from the settings (GUI
    // thread only).
    explicit GeometryEngine(const QString &displayProfilePath = QString());
    virtual ~GeometryEngine();

    GeometryEngine(const GeometryEngine &) = delete;
    GeometryEngine &operator=(const GeometryEngine &) = delete;

    // The profile of the hull mesh (ImageHull, WorkHull, OutputHull or
    // MonitorHull; any other mesh is ignored). The engine keeps its own copy
    // of the profile (null removes the hull). stamp is the profile's
    // kVR_Tarvel_GamutHullCache::profileStamp, taken by the caller as the
    // profile was handed in (the engine computes no digest of its own). A
    // profile and intent that are the ones shown already (the same stamp)
    // change nothing; hulls come from the process's hull cache.
    void setHullProfile(int mesh, const kVR_ColorProfileIF *profile, int intent,
                        const QByteArray &stamp);
    void setLabColors(const QList<kVR_ColorimetryIF::LabColor> &colors);
    void setRenderType(int mesh, int type);
    int renderType(int mesh) const;
    void setScale(float scale);
    float scale() const;

    // Draws the scene with the matrix mvp. Given the viewport's size in
    // pixels, a cloud drawn as triangles (flat, solid or transparent) draws
    // only its cubes that can light a pixel there
    // (kVR_Tarvel_GamutGeometry::shownCubes), the same picture, where the
    // renderer lights only the pixels whose centres a polygon covers (as
    // software renderers do); without, where the renderer smooths polygons,
    // or for a cloud drawn as lines, it draws every cube. A wireframe hull
    // draws each edge once.
    void draw(const QMatrix4x4 &mvp, const QSize &viewport = QSize());

    // For inspection: a mesh as last built, and whether it waits for a
    // rebuild.
    const GamutMesh &mesh(int index) const;
    // Engines alive in the process.
    static int liveCount();
    // Meshes uploaded into GL buffers in the process so far: one per
    // rebuild, none per frame.
    static int uploads();
    // Cubes of the cloud the last frame drew (those with a triangle or line
    // drawn; none when the cloud is hidden).
    int cubesDrawn() const;
    // Whether the last frame drew the cloud's shown cubes alone (not every
    // cube, as it does where the renderer smooths polygons).
    bool drewShownCubes() const;
    // For comparison: every cube and every line as the meshes give them,
    // whatever the viewport.
    void setDrawsInFull(bool full);

private:
    void rebuild(int index);
    void upload(GamutMesh &mesh);
    // Draws a mesh from its buffers; shownIndices, when given, are drawn
    // from memory instead of the index buffer.
    void drawMesh(int index, const QMatrix4x4 &mvp,
                  const std::vector<std::uint32_t> *shownIndices = nullptr);
    // Whether the renderer lights a pixel a polygon covers only in part,
    // away from its centre (asked once, in the bound framebuffer, which is
    // cleared again).
    bool smoothsPolygons(const QSize &viewport);

    GamutMesh meshes[kVR_Tarvel_GamutGeometry::meshCount];
    kVR_ColorProfileIF *displayProfile = nullptr;
    kVR_ColorProfileIF *xyzProfile = nullptr;
    float m_scale = 1.0f;
    QList<kVR_ColorimetryIF::LabColor> labColors;
    // Image, working space, output, monitor.
    kVR_ColorProfileIF *profiles[4] = {nullptr, nullptr, nullptr, nullptr};
    int intents[4] = {1, 1, 1, 1};
    QByteArray stamps[4];
    // The hulls' samples while they are shown; null until the next rebuild
    // after a profile change.
    kVR_Tarvel_GamutHullCache::Samples hullSamples[4];
    QByteArray displayKey;
    // The cloud's cubes as the frames look at them, and the indices drawn
    // in the last frame, kept for the next.
    kVR_Tarvel_GamutGeometry::CloudCubes cloudCubes;
    std::vector<std::uint32_t> shownCloud;
    int m_cubesDrawn = 0;
    bool m_drewShownCubes = false;
    bool m_drawsInFull = false;
    // 0 not asked yet, 1 no, 2 yes.
    int m_smoothsPolygons = 0;
};

#endif
