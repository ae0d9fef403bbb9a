#include "kVR_Tarvel_GamutRenderer.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <atomic>

namespace {

std::weak_ptr<kVR_Tarvel_GamutRenderer> current;
std::atomic<int> made{0};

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
    m_framebuffer.reset();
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
    if (!m_framebuffer || m_framebuffer->size() != size) {
        m_framebuffer.reset();
        m_framebuffer = std::make_unique<QOpenGLFramebufferObject>(
            size, QOpenGLFramebufferObject::CombinedDepthStencil);
    }
    return m_framebuffer->isValid() && m_framebuffer->bind();
}

QImage kVR_Tarvel_GamutRenderer::framebufferImage()
{
    if (!m_framebuffer)
        return QImage();
    // Blending leaves alpha below one where a transparent hull was drawn;
    // the picture is shown opaque, with the colours as drawn.
    QOpenGLFunctions *f = m_context.functions();
    f->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    f->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT);
    f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    return m_framebuffer->toImage();
}
