#ifndef KVR_TARVEL_VIEWGEOMETRY_H
#define KVR_TARVEL_VIEWGEOMETRY_H

#include <QImage>
#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QVector>

#include <cstdint>

class RawImage;

// The arithmetic of the image view: zoom steps and texts, the display and
// visible sizes, the visible crop, the mappings between viewer, image and
// relative positions, the picked value, the gamut-warning overlay, the
// colour-space classification of an arriving image and its sample grid.
// Plain functions without state, so that every rounding rule has one place
// and one table of tests. "Rounded" means half away from zero.
namespace kVR_Tarvel_ViewGeometry {

constexpr double minZoom = 0.01;
constexpr double maxZoom = 8.0;
// The picker square is at most (2 x 32 + 1) pixels wide.
constexpr int maxPickerRadius = 32;
// A press within this many viewer pixels of a marker hits it.
constexpr double markerHitDistance = 10.0;

// The zoom limited to minZoom..maxZoom; false (and *limited untouched) for a
// value that is not a finite number.
bool limitZoom(double zoom, double *limited);

// The next power of two above (zoom in) or below (zoom out) the zoom; a
// power of two moves to the next one. Limited to minZoom..maxZoom.
double zoomInStep(double zoom);
double zoomOutStep(double zoom);

// The zoom field's text of a zoom: x = zoom x 100 with 0 decimals above 100,
// 1 above 10, 2 above 5, else 3, followed by " %".
QString zoomPercentText(double zoom);
// The zoom of a typed text: trailing blanks and percent signs removed, the
// rest read as a number of percent. False for a text that is no finite
// number.
bool parseZoomPercent(const QString &text, double *zoom);

// (w x z, h x z), each rounded; empty for a size or zoom that is not usable.
QSize displaySize(const QSize &imageSize, double zoom);
// The smaller of the display and the frame size on each axis.
QSize visibleSize(const QSize &display, const QSize &frame);
// The fitting zoom, min(F.w / w, F.h / h); 0 for an empty image or frame.
double fitZoom(const QSize &imageSize, const QSize &frame);

// The centre kept so that the visible part lies inside the image; unchanged
// for an empty display. A non-finite coordinate becomes 0.5 first.
QPointF clampViewCenter(const QPointF &center, const QSize &display, const QSize &visible);
// The crop's top-left corner in display pixels (not rounded).
QPointF cropOffset(const QPointF &center, const QSize &display, const QSize &visible);
// (x0 / z, y0 / z, P.w / z, P.h / z).
QRectF visibleRect(const QPointF &offset, const QSize &visible, double zoom);

// The image pixel under a viewer position at screen ratio r: the position
// in image pixels less 0.5, rounded with halves up (the image's first
// column and row begin at -0.5).
QPoint viewerToImage(const QPoint &viewerPos, double ratio, double zoom,
                     const QRectF &visibleRect);
// (w x rel.x, h x rel.y), rounded; (0, 0) for an empty image or a position
// that is not finite.
QPoint imagePosOf(const QPointF &relative, const QSize &imageSize);
// The centre of an image pixel in viewer units.
QPointF viewerPosOf(const QPoint &imagePos, double ratio, double zoom, const QRectF &visibleRect);
// The whole image in display pixels relative to the crop; null without a
// visible part.
QRect fullRect(const QSize &display, const QRectF &visibleRect, double zoom);

// The crop of P pixels from the image at zoom z and offset (x0, y0), by
// nearest neighbour; the image's channels, depth and further header fields,
// no camera texts. False (crop cleared) when nothing can be cut.
bool cutCrop(const RawImage &image, const QSize &visible, const QPointF &offset, double zoom,
             RawImage &crop);
// How many crops cutCrop has cut on the application's GUI thread (the view's
// rendering cuts its crops in its own thread).
int cropsCutOnGuiThread();

// The picker radius of the settings bounded to 0..maxPickerRadius.
int boundedPickerRadius(int radius);
// The average of the (2k + 1)^2 positions round the pixel, clamped to the
// image (edge pixels count more than once): 8-bit samples / 255, 16-bit
// samples / 65535, float samples as they are. Empty outside the image.
QVector<double> pickedPixel(const RawImage &image, const QPoint &imagePos, int radius);

// Sets every 32-bit pixel of image whose bit is set in the 1-bit map (least
// significant bit first) to colour; nothing when the map is null or of
// another size.
void paintGamutWarning(const QImage &map, QImage &image, unsigned int colour);

// The points whose two coordinates are finite numbers.
QList<QPointF> finitePoints(const QList<QPointF> &points);
// The index of the point nearest to rel (single-precision distance, the
// first of equal ones); -1 without points.
int nearestPoint(const QList<QPointF> &points, const QPointF &rel);

// --- Arrival ---

struct Classification
{
    std::uint32_t colorSpace = 0x20202020u;
    int channels = 0;
};
// The colour space and channel count of an arriving image: bufferChannels
// is its pixel buffer's channel count, colorKind the image's kind, rawFile
// whether its load took the file for a raw file (Image::rawFile: what was
// read, not what has the name now), multiChannelType whether the
// collection's image type is Multi Channel.
Classification classify(int bufferChannels, int colorKind, bool rawFile, bool multiChannelType);

// Whether an embedded profile of colour space profileSpace fits an image of
// colour space space and n channels.
bool embeddedProfileFits(std::uint32_t profileSpace, std::uint32_t space, int channels);
// Whether a profile of device class profileClass can be an image's own
// profile: an input, display, output or colour-space profile. A device link,
// an abstract or a named colour profile describes no image's pixels.
bool isImageProfileClass(std::uint32_t profileClass);

// The sampled positions of an image: every step-th column from x0 and row
// from y0, cx x cy of them.
struct SampleGrid
{
    int step = 1;
    int x0 = 0;
    int y0 = 0;
    int cx = 0;
    int cy = 0;
};
SampleGrid sampleGrid(int width, int height);

// Whether exporting to exportPath would write over the file at sourcePath:
// both are compared as canonical paths (links resolved, "." and ".."
// removed), a missing export file by its folder's canonical path and its
// name. An export path whose folder does not exist never equals the source.
bool exportOverwritesSource(const QString &exportPath, const QString &sourcePath);

} // namespace kVR_Tarvel_ViewGeometry

#endif
