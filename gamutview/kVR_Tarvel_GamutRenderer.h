#ifndef KVR_TARVEL_GAMUTRENDERER_H
#define KVR_TARVEL_GAMUTRENDERER_H

#include <QImage>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSize>

#include <memory>
#include <vector>

class QOpenGLFramebufferObject;

// The one OpenGL context of the program's gamut views. Every view draws its
// scene off screen into this context's framebuffer and paints the picture,
// so twenty collection windows hold one context, not twenty: with a software
// renderer each context costs tens of megabytes and its own shader builds.
// Made on first use and kept while any view holds it; GUI thread only.
class kVR_Tarvel_GamutRenderer
{
public:
    ~kVR_Tarvel_GamutRenderer();
    kVR_Tarvel_GamutRenderer(const kVR_Tarvel_GamutRenderer &) = delete;
    kVR_Tarvel_GamutRenderer &operator=(const kVR_Tarvel_GamutRenderer &) = delete;

    // The renderer in use, or a new one when none is held.
    static std::shared_ptr<kVR_Tarvel_GamutRenderer> acquire();
    // Contexts and framebuffers made in the process so far.
    static int contextsMade();
    static int framebuffersMade();

    QOpenGLContext *context();
    // False where no OpenGL context can be had.
    bool makeCurrent();
    void doneCurrent();

    // With the context current: binds a framebuffer with a depth buffer of
    // the given size in device pixels. The framebuffers of the last few
    // sizes are kept, so views of different sizes drawn in turn do not make
    // one anew at every drawing.
    bool bindFramebuffer(const QSize &size);
    // With the context current: the framebuffer's picture, opaque. Read
    // into a picture the renderer keeps and reuses while the size stays the
    // same (one picture for each framebuffer kept: no allocation per drawing): valid until the next call; a caller
    // that keeps a copy makes the next drawing allocate.
    const QImage &framebufferImage();
    // The picture of the last readback.
    const QImage &lastReadback() const
    {
        return m_framebuffers.empty() ? m_none : m_framebuffers.front().readback;
    }
    // Pictures allocated for readbacks in the process so far.
    static int readbackBuffersMade();

private:
    kVR_Tarvel_GamutRenderer();

    QOffscreenSurface m_surface;
    QOpenGLContext m_context;
    bool m_valid = false;
    // A framebuffer with the picture last read back from it.
    struct Target
    {
        std::unique_ptr<QOpenGLFramebufferObject> framebuffer;
        QImage readback;
    };
    // The most recently bound first; the bound one is the first.
    std::vector<Target> m_framebuffers;
    // One row, for turning a picture upright.
    std::vector<unsigned char> m_rowSwap;
    QImage m_none;
};

#endif
