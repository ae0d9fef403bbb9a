/*
 * Keeps the five meshes of one gamut scene in OpenGL buffers and draws them with one shader
 * program shared per context. The setters only store inputs (Lab colours, hull profiles, render
 * types, scale) and mark meshes dirty. draw rebuilds each dirty mesh from the hull cache's samples
 * and the geometry functions, uploads it, then draws the cloud and the four hulls grouped by
 * render type. The cloud is drawn whole, or, when it is drawn as unsmoothed triangles, only the
 * cubes that can light a pixel, picked anew each frame. Every GL call needs the engine's context
 * current, and each profile handed in is copied and owned here.
 */
#include "kVR_Tarvel_GeometryEngine.h"

#include "kVR_Tarvel_GamutViewResources.h"

#include "app/core/kVR_Tarvel_Application.h"
#include "engine/kVR_ColorProfileFactory.h"
#include "engine/kVR_ColorSignatures.h"

#include <QHash>
#include <QOpenGLContext>
#include <QOpenGLShaderProgram>

#include <atomic>

namespace G = kVR_Tarvel_GamutGeometry;

namespace {

// Engines alive and mesh uploads made in the process, read by liveCount and uploads.
std::atomic<int> engines{0};
std::atomic<int> uploadsSoFar{0};

// How a mesh slot starts. hasNormals is copied to the mesh, and drawMesh binds a_normal only when
// it is set.
struct InitialMesh
{
    bool hasNormals;
    int renderType;
    GLenum primitive;
};

// Indexed by MeshIndex. Each primitive is the one setRenderType gives its type, so the cloud
// starts as solid triangles and the monitor hull hidden.
const InitialMesh initialMeshes[G::meshCount] = {
    {false, G::Solid, GL_TRIANGLES},   // cloud
    {true, G::Transparent, GL_QUADS},  // image hull
    {true, G::Wireframe, GL_LINES},    // working-space hull
    {true, G::Wireframe, GL_LINES},    // output hull
    {true, G::Hidden, GL_QUADS},       // monitor hull
};

// Hulls of type Hidden, or of any type not listed, are skipped by draw.
const int hullDrawOrder[] = {G::Wireframe, G::Transparent, G::Flat, G::Solid};

// Every mesh of every engine draws with the same shaders: one program per
// context, built at its first use and deleted with the context.
QOpenGLShaderProgram *gridProgram()
{
    // Keyed by the current context, so engines drawing in the same context share one program.
    static QHash<QOpenGLContext *, QOpenGLShaderProgram *> programs;
    QOpenGLContext *context = QOpenGLContext::currentContext();
    const auto found = programs.constFind(context);
    if (found != programs.constEnd())
        return found.value();
    // A program whose shaders fail to build is still stored and never built again for that
    // context; drawMesh and smoothsPolygons check isLinked before using it.
    auto *program = new QOpenGLShaderProgram;
    if (program->addShaderFromSourceFile(QOpenGLShader::Vertex,
                                         QStringLiteral(":/vshader_grid.glsl")) &&
        program->addShaderFromSourceFile(QOpenGLShader::Fragment,
                                         QStringLiteral(":/fshader_grid.glsl")))
        program->link();
    programs.insert(context, program);
    // The context is the receiver, so the connection ends with it; the direct connection deletes
    // the program while the context is still being destroyed.
    QObject::connect(context, &QOpenGLContext::aboutToBeDestroyed, context,
                     [context]() { delete programs.take(context); }, Qt::DirectConnection);
    return program;
}

} // namespace

// Needs a current context, because buffers are generated and the program is fetched here. An empty
// path falls back to the application's default RGB profile. displayKey is taken once, so the cache
// keys every hull of this engine by this display profile.
GeometryEngine::GeometryEngine(const QString &displayProfilePath)
{
    initializeOpenGLFunctions();
    kVR_Tarvel_registerGamutViewResources();
    for (int i = 0; i < G::meshCount; ++i) {
        GamutMesh &mesh = meshes[i];
        mesh.hasNormals = initialMeshes[i].hasNormals;
        mesh.hasColors = true;
        mesh.renderType = initialMeshes[i].renderType;
        mesh.primitive = initialMeshes[i].primitive;
        // Only the cloud uses 32-bit indices, as its 8 vertices per colour can pass the 65 535 a
        // 16-bit index reaches.
        mesh.wideIndices = i == G::CloudMesh;
        mesh.program = gridProgram();
        glGenBuffers(1, &mesh.vertexBuffer);
        glGenBuffers(1, &mesh.indexBuffer);
    }
    displayProfile = kVR_Color_profileFromFile(
        displayProfilePath.isEmpty()
            ? kVR_Tarvel_Application::defaultProfilePath(kVR_Color_sigRgb, false)
            : displayProfilePath);
    xyzProfile = kVR_Color_xyzProfile();
    displayKey = kVR_Tarvel_GamutHullCache::contentKey(displayProfile);
    ++engines;
}

// Needs the construction's context current. The engine owns the display and XYZ profiles and every
// copy in profiles.
GeometryEngine::~GeometryEngine()
{
    for (GamutMesh &mesh : meshes) {
        glDeleteBuffers(1, &mesh.vertexBuffer);
        glDeleteBuffers(1, &mesh.indexBuffer);
    }
    delete displayProfile;
    delete xyzProfile;
    for (kVR_ColorProfileIF *profile : profiles)
        delete profile;
    --engines;
}

int GeometryEngine::liveCount()
{
    return engines.load();
}

int GeometryEngine::uploads()
{
    return uploadsSoFar.load();
}

int GeometryEngine::cubesDrawn() const
{
    return m_cubesDrawn;
}

bool GeometryEngine::drewShownCubes() const
{
    return m_drewShownCubes;
}

void GeometryEngine::setDrawsInFull(bool full)
{
    m_drawsInFull = full;
}

void GeometryEngine::setHullProfile(int mesh, const kVR_ColorProfileIF *profile, int intent,
                                    const QByteArray &stamp)
{
    // Only the four hull slots take profiles; slot 0 is the image hull.
    if (mesh < G::ImageHull || mesh > G::MonitorHull)
        return;
    const int slot = mesh - G::ImageHull;
    // The same stamp, intent and null-ness mean the same hull, so a new object with the same bytes
    // keeps the copy and the samples.
    if (stamp == stamps[slot] && intent == intents[slot] &&
        (profiles[slot] != nullptr) == (profile != nullptr))
        return;
    // The engine keeps its own copy and deletes the one it held before.
    delete profiles[slot];
    profiles[slot] = kVR_Color_copyProfile(profile);
    stamps[slot] = profiles[slot] ? stamp : QByteArray();
    intents[slot] = intent;
    // Dropping the samples makes rebuild ask the cache again; other holders may still keep the old
    // ones alive there.
    hullSamples[slot].reset();
    meshes[mesh].dirty = true;
}

void GeometryEngine::setLabColors(const QList<kVR_ColorimetryIF::LabColor> &colors)
{
    labColors = colors;
    meshes[G::CloudMesh].dirty = true;
}

// Hidden only records the type, with no rebuild: the primitive and the buffers stay, and drawMode
// gives 0 for it. An unknown type keeps the primitive but is rebuilt.
void GeometryEngine::setRenderType(int index, int type)
{
    if (index < 0 || index >= G::meshCount)
        return;
    GamutMesh &mesh = meshes[index];
    mesh.renderType = type;
    switch (type) {
    case G::Flat:
    case G::Transparent:
        mesh.primitive = GL_QUADS;
        break;
    case G::Wireframe:
        mesh.primitive = GL_LINES;
        break;
    case G::Solid:
        mesh.primitive = GL_TRIANGLES;
        break;
    case G::Hidden:
        return;
    default:
        break;
    }
    mesh.dirty = true;
}

// index must be a MeshIndex, 0 to 4.
int GeometryEngine::renderType(int index) const
{
    return meshes[index].renderType;
}

void GeometryEngine::setScale(float value)
{
    // The comparison is exact. A changed scale marks every mesh dirty, because all positions scale
    // with it.
    if (value == m_scale)
        return;
    m_scale = value;
    for (GamutMesh &mesh : meshes)
        mesh.dirty = true;
}

float GeometryEngine::scale() const
{
    return m_scale;
}

const GamutMesh &GeometryEngine::mesh(int index) const
{
    return meshes[index];
}

// Builds the mesh on the CPU from the current inputs and render type, then replaces its GL
// buffers.
void GeometryEngine::rebuild(int index)
{
    GamutMesh &mesh = meshes[index];
    G::Mesh built;
    const int type = mesh.renderType;
    switch (index) {
    case G::CloudMesh:
        built = G::cloud(labColors, type, m_scale, xyzProfile, displayProfile);
        break;
    default: {
        const int slot = index - G::ImageHull;
        // Samples are fetched once per profile change; a new render type or scale only runs
        // gridMesh on them again.
        if (!hullSamples[slot])
            hullSamples[slot] = kVR_Tarvel_GamutHullCache::hull(
                profiles[slot], stamps[slot], intents[slot], index == G::WorkHull, xyzProfile,
                displayProfile, displayKey);
        built = G::gridMesh(*hullSamples[slot], type, m_scale);
        break;
    }
    }
    mesh.vertices = built.vertices;
    mesh.indices = built.indices;
    if (index == G::CloudMesh)
        cloudCubes = G::cloudCubes(mesh.vertices);
    mesh.dirty = false;
    upload(mesh);
}

// Replaces both buffers with new names. uploadedIndices records what the index buffer holds, which
// for a wireframe hull is fewer than mesh.indices.
void GeometryEngine::upload(GamutMesh &mesh)
{
    glDeleteBuffers(1, &mesh.vertexBuffer);
    glDeleteBuffers(1, &mesh.indexBuffer);
    glGenBuffers(1, &mesh.vertexBuffer);
    glGenBuffers(1, &mesh.indexBuffer);

    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(mesh.vertices.size()) * GLsizeiptr(sizeof(GamutVertex)),
                 mesh.vertices.constData(), GL_STATIC_DRAW);
    glBindBuffer(GL_ARRAY_BUFFER, 0);

    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
    if (mesh.wideIndices) {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                     GLsizeiptr(mesh.indices.size()) * GLsizeiptr(sizeof(std::uint32_t)),
                     mesh.indices.constData(), GL_STATIC_DRAW);
        mesh.uploadedIndices = mesh.indices.size();
    } else {
        // A wireframe draws each of its edges once.
        const QVector<std::uint32_t> indices = mesh.renderType == G::Wireframe
                                                   ? G::distinctLines(mesh.indices)
                                                   : mesh.indices;
        // Hulls address at most 3 375 vertices.
        QVector<GLushort> narrow(indices.size());
        for (int i = 0; i < indices.size(); ++i)
            narrow[i] = GLushort(indices.at(i));
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, GLsizeiptr(narrow.size()) * GLsizeiptr(sizeof(GLushort)),
                     narrow.constData(), GL_STATIC_DRAW);
        // drawMesh draws this count from the buffer, not indices.size().
        mesh.uploadedIndices = narrow.size();
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    ++uploadsSoFar;
}

// Needs the context current and the target framebuffer bound. Dirty meshes are rebuilt and
// uploaded before anything is drawn.
void GeometryEngine::draw(const QMatrix4x4 &mvp, const QSize &viewport)
{
    for (int i = 0; i < G::meshCount; ++i) {
        if (meshes[i].dirty)
            rebuild(i);
    }
    glPointSize(4.0f);
    const GamutMesh &cloud = meshes[G::CloudMesh];
    const GLenum cloudMode = G::drawMode(G::CloudMesh, cloud.renderType, cloud.primitive);
    std::vector<std::uint32_t> whole;
    m_drewShownCubes = false;
    if (cloudMode == 0 || cloud.uploadedIndices == 0) {
        // Hidden, of a type not drawn, or empty: nothing is drawn.
        m_cubesDrawn = 0;
    } else if (m_drawsInFull) {
        // In full mode each mesh draws a copy of its CPU indices from memory; for a wireframe hull
        // that holds every inner edge twice, as mesh.indices lists them.
        whole.assign(cloud.indices.begin(), cloud.indices.end());
        // Each cube has 36 indices, so 36 000 indices give 1 000 cubes.
        m_cubesDrawn = int(whole.size() / 36);
        drawMesh(G::CloudMesh, mvp, &whole);
    } else if (cloudMode != GL_TRIANGLES || viewport.isEmpty() || smoothsPolygons(viewport)) {
        // The shown cubes are picked by their triangles; lines are neither
        // culled nor confined to the pixel centres they cover.
        m_cubesDrawn = cloud.uploadedIndices / 36;
        // The picking holds only where a polygon lights just the pixels whose centres it covers,
        // which smoothsPolygons tests; otherwise, and for an empty viewport, the whole buffer is
        // drawn.
        drawMesh(G::CloudMesh, mvp);
    } else {
        G::shownCubes(cloudCubes, mvp, viewport, shownCloud);
        m_drewShownCubes = true;
        // A shown cube brings one to six of its triangles, one cube after
        // the other.
        m_cubesDrawn = 0;
        // Each cube owns vertices 8k to 8k+7, so the first index of a triangle divided by 8 names
        // its cube. Starting from ~0u makes the first triangle count.
        std::uint32_t lastCube = ~0u;
        for (std::size_t i = 0; i < shownCloud.size(); i += 3) {
            const std::uint32_t cube = shownCloud[i] / 8;
            m_cubesDrawn += cube != lastCube;
            lastCube = cube;
        }
        drawMesh(G::CloudMesh, mvp, &shownCloud);
    }
    glPointSize(2.0f);
    glLineWidth(1.5f);
    // The outer loop runs over types, the inner over slots, so within a type the image hull draws
    // before the working, output and monitor hulls.
    for (int type : hullDrawOrder) {
        for (int i = G::ImageHull; i <= G::MonitorHull; ++i) {
            if (meshes[i].renderType != type)
                continue;
            if (m_drawsInFull) {
                whole.assign(meshes[i].indices.begin(), meshes[i].indices.end());
                drawMesh(i, mvp, &whole);
            } else {
                drawMesh(i, mvp);
            }
        }
    }
}

// The answer is kept in m_smoothsPolygons (0 untested, 1 no, 2 yes), so the test runs at most once
// per engine. An unlinked program answers yes without storing it.
bool GeometryEngine::smoothsPolygons(const QSize &viewport)
{
    if (m_smoothsPolygons != 0)
        return m_smoothsPolygons == 2;
    QOpenGLShaderProgram *program = meshes[G::CloudMesh].program;
    if (!program->isLinked())
        return true;
    // A white triangle within the first pixel that holds no pixel centre,
    // drawn from memory with the scene's state.
    const float w = float(viewport.width()), h = float(viewport.height());
    // Maps pixels to normalized device coordinates under the identity matrix: at width 200, 0.6 px
    // gives 2 × 0.6 / 200 − 1 = −0.994.
    const auto x = [w](float pixels) { return 2.0f * pixels / w - 1.0f; };
    const auto y = [h](float pixels) { return 2.0f * pixels / h - 1.0f; };
    const GLfloat positions[9] = {x(0.6f), y(0.6f), 0.0f, x(0.9f), y(0.6f), 0.0f,
                                  x(0.6f), y(0.9f), 0.0f};
    // Four floats per vertex, as a_color has four components.
    const GLfloat colors[12] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    program->bind();
    program->setUniformValue("mvp_matrix", QMatrix4x4());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const int position = program->attributeLocation("a_position");
    const int color = program->attributeLocation("a_color");
    program->enableAttributeArray(position);
    program->setAttributeArray(position, positions, 3);
    program->enableAttributeArray(color);
    program->setAttributeArray(color, colors, 4);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    program->disableAttributeArray(position);
    program->disableAttributeArray(color);
    program->release();
    unsigned char pixel[4] = {0, 0, 0, 0};
    // Reads pixel (0, 0) of the bound framebuffer; any non-zero colour channel there is taken to
    // mean the triangle lit a pixel whose centre it misses.
    glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    m_smoothsPolygons = pixel[0] || pixel[1] || pixel[2] ? 2 : 1;
    // Clears colour and depth so nothing of the test remains, using whatever clear colour the
    // scene has set.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    return m_smoothsPolygons == 2;
}

// With shownIndices the 32-bit indices come from memory; without them, from the mesh's index
// buffer with its uploaded count and index width.
void GeometryEngine::drawMesh(int index, const QMatrix4x4 &mvp,
                              const std::vector<std::uint32_t> *shownIndices)
{
    GamutMesh &mesh = meshes[index];
    const GLenum mode = G::drawMode(index, mesh.renderType, mesh.primitive);
    const int count = shownIndices ? int(shownIndices->size()) : mesh.uploadedIndices;
    // An empty mesh, a type that is not drawn or an unlinked program returns before any GL state
    // is touched.
    if (count == 0 || mode == 0 || !mesh.program->isLinked())
        return;
    QOpenGLShaderProgram *program = mesh.program;
    program->bind();
    program->setUniformValue("mvp_matrix", mvp);
    glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);

    const int stride = int(sizeof(GamutVertex));
    const int position = program->attributeLocation("a_position");
    // Attributes the shader lacks have location -1 and are skipped, as a_normal is for the cloud.
    const int normal = mesh.hasNormals ? program->attributeLocation("a_normal") : -1;
    const int color = mesh.hasColors ? program->attributeLocation("a_color") : -1;
    if (position >= 0) {
        program->enableAttributeArray(position);
        program->setAttributeBuffer(position, GL_FLOAT, int(offsetof(GamutVertex, position)), 3,
                                    stride);
    }
    if (normal >= 0) {
        program->enableAttributeArray(normal);
        program->setAttributeBuffer(normal, GL_FLOAT, int(offsetof(GamutVertex, normal)), 3,
                                    stride);
    }
    if (color >= 0) {
        program->enableAttributeArray(color);
        program->setAttributeBuffer(color, GL_FLOAT, int(offsetof(GamutVertex, color)), 4, stride);
    }

    if (shownIndices) {
        // The frame's own few indices, from memory: the vertices stay in
        // their buffer.
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glDrawElements(mode, GLsizei(count), GL_UNSIGNED_INT, shownIndices->data());
    } else {
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
        glDrawElements(mode, GLsizei(count), mesh.wideIndices ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT,
                       nullptr);
    }

    // Disabling every attribute and unbinding both buffers leaves the next mesh, or the smoothing
    // test's arrays from memory, with no buffer left bound.
    for (int location : {position, normal, color}) {
        if (location >= 0)
            program->disableAttributeArray(location);
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    program->release();
}
