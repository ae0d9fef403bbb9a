#include "kVR_Tarvel_GamutRenderer.h"

#include <QOpenGLContext>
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
    // Surface and context are made in the GUI thread; the context then
    // moves to the drawing thread, where it is made current from then on.
    const QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    m_surface.setFormat(format);
    m_surface.create();
    m_context = std::make_unique<QOpenGLContext>();
    m_context->setFormat(format);
    // Shares with the program's other contexts where Qt keeps a global one.
    m_context->setShareContext(QOpenGLContext::globalShareContext());
    m_valid = m_surface.isValid() && m_context->create();
    m_thread.setObjectName(QStringLiteral("gamut drawing"));
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_context->moveToThread(&m_thread);
    m_thread.start();
    ++made;
}

kVR_Tarvel_GamutRenderer::~kVR_Tarvel_GamutRenderer()
{
    // The framebuffers, and then with the context's own destruction
    // whatever the views left in it (shader programs), go with the context
    // current, in its thread.
    call([this]() {
        if (m_valid)
            m_context->makeCurrent(&m_surface);
        m_framebuffers.clear();
        m_context.reset();
    });
    m_thread.quit();
    m_thread.wait();
    delete m_worker;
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

void kVR_Tarvel_GamutRenderer::post(std::function<void()> work)
{
    ++m_pending;
    QMetaObject::invokeMethod(
        m_worker,
        [this, work = std::move(work)]() {
            work();
            --m_pending;
        },
        Qt::QueuedConnection);
}

void kVR_Tarvel_GamutRenderer::call(const std::function<void()> &work)
{
    if (onDrawingThread()) {
        work();
        return;
    }
    ++m_pending;
    QMetaObject::invokeMethod(
        m_worker,
        [this, &work]() {
            work();
            --m_pending;
        },
        Qt::BlockingQueuedConnection);
}

bool kVR_Tarvel_GamutRenderer::onDrawingThread() const
{
    return QThread::currentThread() == &m_thread;
}

int kVR_Tarvel_GamutRenderer::pendingJobs() const
{
    return m_pending.load();
}

QOpenGLContext *kVR_Tarvel_GamutRenderer::context()
{
    return m_valid ? m_context.get() : nullptr;
}

bool kVR_Tarvel_GamutRenderer::makeCurrent()
{
    return m_valid && m_context && m_context->makeCurrent(&m_surface);
}

void kVR_Tarvel_GamutRenderer::doneCurrent()
{
    if (m_valid && m_context)
        m_context->doneCurrent();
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

int kVR_Tarvel_GamutRenderer::readbackBuffersMade()
{
    return readbacksMade.load();
}

bool kVR_Tarvel_GamutRenderer::readFramebuffer(QImage &readback)
{
    if (m_framebuffers.empty() || !m_valid)
        return false;
    // Blending leaves alpha below one where a transparent hull was drawn;
    // the picture is shown opaque, with the colours as drawn.
    QOpenGLFunctions *f = m_context->functions();
    f->glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
    f->glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    f->glClear(GL_COLOR_BUFFER_BIT);
    f->glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    const QSize size = m_framebuffers.front()->size();
    const bool desktop = !m_context->isOpenGLES();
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
        return false;
    // The picture is reused: a copy still held elsewhere is detached from
    // here, and the readback writes into the caller's own.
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
    return true;
}
