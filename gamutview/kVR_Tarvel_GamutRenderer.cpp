#include "kVR_Tarvel_GamutRenderer.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <algorithm>
#include <atomic>

namespace {

std::weak_ptr<kVR_Tarvel_GamutRenderer> current;
std::atomic<int> made{0};
std::atomic<int> framebuffersMadeSoFar{0};
// Sizes of framebuffer kept: the collection windows' views and the tool
// window's, with room to spare.
constexpr std::size_t keptFramebuffers = 4;

} // namespace

kVR_Tarvel_GamutRenderer::kVR_Tarvel_GamutRenderer()
{
    const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    m_surface.setFormat(format);
    m_surface.create();
    m_context.setFormat(format);
    // Shares with the program's other contexts where Qt keeps a global one.
    m_context.setShareContext(QOpenGLContext::globalShareContext());
    m_valid = m_surface.isValid() && m_context.create();
    ++made;
}

kVR_Tarvel_GamutRenderer::~kVR_Tarvel_GamutRenderer()
{
    // The framebuffer, and then with the context's own destruction whatever
    // the views left in it (shader programs), go with the context current.
    if (m_valid)
        m_context.makeCurrent(&m_surface);
    m_framebuffers.clear();
}

std::shared_ptr<kVR_Tarvel_GamutRenderer> kVR_Tarvel_GamutRenderer::acquire()
{
    std::shared_ptr<kVR_Tarvel_GamutRenderer> renderer = current.lock();
    if (!renderer) {
        renderer.reset(new kVR_Tarvel_GamutRenderer);
        current = renderer;
    }
    return renderer;
}

int kVR_Tarvel_GamutRenderer::contextsMade()
{
    return made.load();
}

int kVR_Tarvel_GamutRenderer::framebuffersMade()
{
    return framebuffersMadeSoFar.load();
}

QOpenGLContext *kVR_Tarvel_GamutRenderer::context()
{
    return m_valid ? &m_context : nullptr;
}

bool kVR_Tarvel_GamutRenderer::makeCurrent()
{
    return m_valid && m_context.makeCurrent(&m_surface);
}

void kVR_Tarvel_GamutRenderer::doneCurrent()
{
    if (m_valid)
        m_context.doneCurrent();
}

bool kVR_Tarvel_GamutRenderer::bindFramebuffer(const QSize &size)
{
    auto found = std::find_if(m_framebuffers.begin(), m_framebuffers.end(),
                              [&size](const std::unique_ptr<QOpenGLFramebufferObject> &f) {
                                  return f->size() == size;
                              });
    if (found == m_framebuffers.end()) {
        if (m_framebuffers.size() >= keptFramebuffers)
            m_framebuffers.pop_back();
        m_framebuffers.insert(m_framebuffers.begin(),
                              std::make_unique<QOpenGLFramebufferObject>(
                                  size, QOpenGLFramebufferObject::CombinedDepthStencil));
        ++framebuffersMadeSoFar;
    } else {
        std::rotate(m_framebuffers.begin(), found, found + 1);
    }
    QOpenGLFramebufferObject *framebuffer = m_framebuffers.front().get();
    return framebuffer->isValid() && framebuffer->bind();
}

QImage kVR_Tarvel_GamutRenderer::framebufferImage()
{
    if (m_framebuffers.empty())
        return QImage();
    // Blending leaves alpha below one where a transparent hull was drawn;
    // the picture is shown opaque, with the colours as drawn.
    QOpenGLFunctions *f = m_context.functions();
    f->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    f->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT);
    f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return m_framebuffers.front()->toImage();
}
