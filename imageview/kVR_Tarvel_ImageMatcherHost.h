#ifndef KVR_TARVEL_IMAGEMATCHERHOST_H
#define KVR_TARVEL_IMAGEMATCHERHOST_H

#include <QPoint>
#include <QVector>

#include <cstdint>

class QWidget;
class kVR_Tarvel_ImageParameter;

// What an image view needs of the window that holds it: the collection's
// recipe, the format check of every arriving image, and the four receivers
// of the view's signals. The collection window implements it; the image
// view knows nothing else of that window.
//
// The view connects its signals imageLoaded, resultChanged, imagePixel,
// progress and loadEnded to catchImageLoaded, catchResultChanged,
// catchImagePixel, catchProgress and catchLoadEnded itself, with hostWidget() as the receiving context, so a
// host that is destroyed first is disconnected by Qt. While a call runs,
// QObject::sender() of the host widget is the view that emitted.
class kVR_Tarvel_ImageMatcherHost
{
public:
    virtual ~kVR_Tarvel_ImageMatcherHost() = default;

    // The window as a widget: the receiving context of the view's signals,
    // and the widget whose screen and window state the view uses. Never null.
    virtual QWidget *hostWidget() = 0;

    // The collection's own recipe. The view copies it when it is made, and
    // on the arrival of a new image (not one restored with a recipe of its
    // own) takes its image type and image profile path.
    virtual const kVR_Tarvel_ImageParameter &imageParameter() const = 0;

    // Whether an arriving image may join the collection: channels its
    // channel count (at most 16, more for spectral images), colorSpace its
    // classified colour space, hasEmbeddedProfile whether it brings a
    // profile that fits, isRawFile whether the view takes it as a camera
    // raw file (the camera-raw reader decoded it, or it is the chart of a
    // measurement file), isNewImage whether the user added it (not restored
    // with a recipe of its own). The first image fixes the collection's
    // format.
    virtual bool checkImageFormat(int channels, std::uint32_t colorSpace, bool hasEmbeddedProfile,
                                  bool isRawFile, bool isNewImage) = 0;

    virtual void catchImageLoaded() = 0;
    virtual void catchResultChanged() = 0;
    virtual void catchImagePixel(const QPoint &imagePos, int colorSpace,
                                 const QVector<double> &rawPixel,
                                 const QVector<double> &rgbFactor) = 0;
    virtual void catchProgress(int percent) = 0;
    // A load of the view has ended: its image arrived, was refused, or the
    // file could not be read (signal loadEnded).
    virtual void catchLoadEnded() {}
};

#endif
