#include "kVR_Tarvel_GamutRenderer.h"

#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

std::weak_ptr<kVR_Tarvel_GamutRenderer> current;
std::atomic<int> made{0};
std::atomic<int> framebuffersMadeSoFar{0};
std::atomic<int> readbacksMade{0};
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
                              [&size](const Target &t) {
                                  return t.framebuffer->size() == size;
                              });
    if (found == m_framebuffers.end()) {
        if (m_framebuffers.size() >= keptFramebuffers)
            m_framebuffers.pop_back();
        Target target;
        target.framebuffer = std::make_unique<QOpenGLFramebufferObject>(
            size, QOpenGLFramebufferObject::CombinedDepthStencil);
        m_framebuffers.insert(m_framebuffers.begin(), std::move(target));
        ++framebuffersMadeSoFar;
    } else {
        std::rotate(m_framebuffers.begin(), found, found + 1);
    }
    QOpenGLFramebufferObject *framebuffer = m_framebuffers.front().framebuffer.get();
    return framebuffer->isValid() && framebuffer->bind();
}

int kVR_Tarvel_GamutRenderer::readbackBuffersMade()
{
    return readbacksMade.load();
}

const QImage &kVR_Tarvel_GamutRenderer::framebufferImage()
{
    if (m_framebuffers.empty() || !m_valid)
        return m_none;
    // Blending leaves alpha below one where a transparent hull was drawn;
    // the picture is shown opaque, with the colours as drawn.
    QOpenGLFunctions *f = m_context.functions();
    f->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    f->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT);
    f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    const QSize size = m_framebuffers.front().framebuffer->size();
    QImage &readback = m_framebuffers.front().readback;
    const bool desktop = !m_context.isOpenGLES();
    // Desktop OpenGL reads BGRA, which on a little-endian machine is the
    // layout of QImage::Format_RGB32 (alpha is one everywhere); OpenGL ES
    // reads RGBA only.
    const QImage::Format format =
        desktop && Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? QImage::Format_RGB32 : QImage::Format_RGBX8888;
    if (readback.size() != size || readback.format() != format) {
        readback = QImage(size, format);
        ++readbacksMade;
    }
    if (readback.isNull())
        return readback;
    // The picture is reused: a copy still held elsewhere is detached from
    // here, and the readback writes into the renderer's own.
    readback.setDevicePixelRatio(1.0);
    unsigned char *bits = readback.bits();
    const int width = size.width();
    const int height = size.height();
    const int stride = int(readback.bytesPerLine());
    f->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    f->glReadPixels(0, 0, width, height, format == QImage::Format_RGB32 ? 0x80E1 /* GL_BGRA */
                                                                         : GL_RGBA,
                    GL_UNSIGNED_BYTE, bits);
    // OpenGL's rows run bottom up.
    const std::size_t rowBytes = std::size_t(width) * 4;
    m_rowSwap.resize(rowBytes);
    for (int y = 0; y < height / 2; ++y) {
        unsigned char *top = bits + std::ptrdiff_t(y) * stride;
        unsigned char *bottom = bits + std::ptrdiff_t(height - 1 - y) * stride;
        std::memcpy(m_rowSwap.data(), top, rowBytes);
        std::memcpy(top, bottom, rowBytes);
        std::memcpy(bottom, m_rowSwap.data(), rowBytes);
    }
    return readback;
}
