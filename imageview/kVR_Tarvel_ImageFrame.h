#ifndef KVR_TARVEL_IMAGEFRAME_H
#define KVR_TARVEL_IMAGEFRAME_H

#include <QFrame>

class QPaintEvent;

// The frame round an image view's picture. Every tab's view has one of the
// same size, and a tab switched to paints it whole: the style's lines,
// walked pixel by pixel. Where the style's frame is of opaque pixels only
// and leaves the inside untouched, it is drawn once per look, and its four
// sides are kept in pictures shared by the frames of that look and copied
// from there: every pixel as the style draws it. A look met the first time is
// drawn by the style, and a frame resized since its last paint makes no
// picture either, so that a resize makes no picture for each step, also where
// it passes sizes met before.
class kVR_Tarvel_ImageFrame : public QFrame
{
public:
    explicit kVR_Tarvel_ImageFrame(QWidget *parent = nullptr,
                                   Qt::WindowFlags flags = Qt::WindowFlags());

    // How many times a frame's picture was drawn by the style, for all
    // frames of the application.
    static int picturesDrawn();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    // Draws the frame from its shared pictures, made now if this look was
    // seen before and the frame is settled (kept its size since its last
    // paint); false where it is to be drawn by the style.
    bool drawFromPicture(QPainter &painter, bool settled);

    // The size the frame was last painted at (invalid before its first).
    QSize paintedSize;
};

#endif
