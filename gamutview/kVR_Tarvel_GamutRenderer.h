#ifndef KVR_TARVEL_GAMUTRENDERER_H
#define KVR_TARVEL_GAMUTRENDERER_H

#include <QImage>
#include <QOffscreenSurface>
#include <QSize>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QObject;
class QOpenGLContext;
class QOpenGLFramebufferObject;

// The one OpenGL context of the program's gamut views, and the thread that
// draws with it. Every view draws its scene off screen into this context's
// framebuffer and paints the picture, so twenty collection windows hold one
// context, not twenty: with a software renderer each context costs tens of
// megabytes and its own shader builds. The drawing runs on a thread of its
// own, so a software renderer turning twenty scenes does not take the GUI
// thread: the views hand it their work and paint the pictures it gives back.
//
// Made on first use (in the GUI thread) and kept while any view holds it;
// the context lives in the drawing thread and goes with the last holder.
class kVR_Tarvel_GamutRenderer
{
public:
    ~kVR_Tarvel_GamutRenderer();
    kVR_Tarvel_GamutRenderer(const kVR_Tarvel_GamutRenderer &) = delete;
    kVR_Tarvel_GamutRenderer &operator=(const kVR_Tarvel_GamutRenderer &) = delete;

    // The renderer in use, or a new one when none is held. GUI thread.
    static std::shared_ptr<kVR_Tarvel_GamutRenderer> acquire();
    // Contexts and framebuffers made in the process so far.
    static int contextsMade();
    static int framebuffersMade();

    // Runs work on the drawing thread, in the order given: post returns at
    // once, call when the work is done (at once when called there).
    void post(std::function<void()> work);
    void call(const std::function<void()> &work);
    bool onDrawingThread() const;
    // Jobs given but not yet done.
    int pendingJobs() const;

    // The context (null where OpenGL is not available). It lives in the
    // drawing thread: what follows is called there only.
    QOpenGLContext *context();
    // False where no OpenGL context can be had.
    bool makeCurrent();
    void doneCurrent();

    // With the context current: binds a framebuffer with a depth buffer of
    // the given size in device pixels. The framebuffers of the last few
    // sizes are kept, so views of different sizes drawn in turn do not make
    // one anew at every drawing.
    bool bindFramebuffer(const QSize &size);
    // With the context current: reads the bound framebuffer into picture,
    // opaque and upright. The picture is made anew only when it has another
    // size or format; one the caller keeps for the next readback is written
    // in place, with no allocation per drawing.
    bool readFramebuffer(QImage &picture);
    // Pictures allocated for readbacks in the process so far.
    static int readbackBuffersMade();

private:
    kVR_Tarvel_GamutRenderer();

    QOffscreenSurface m_surface;
    std::unique_ptr<QOpenGLContext> m_context;
    QThread m_thread;
    QObject *m_worker = nullptr;
    bool m_valid = false;
    std::atomic<int> m_pending{0};
    // The most recently bound first; the bound one is the first.
    std::vector<std::unique_ptr<QOpenGLFramebufferObject>> m_framebuffers;
    // One row, for turning a picture upright.
    std::vector<unsigned char> m_rowSwap;
};

#endif
