/*
 * Gives Image its value semantics. A copy duplicates every field except the three hooks, which
 * stay null in the copy. Assignment builds a copy and swaps it in, so the assigned image keeps its
 * own hooks. reset empties the record but keeps the hooks and both scales, and the two hook
 * helpers pass userPointer to the callbacks.
 */
#include "Image.h"

#include <utility>

Image::Image() = default;

Image::Image(const Image &source)
    : pixels(source.pixels),
      iccProfile(source.iccProfile),
      iptcData(source.iptcData),
      transferFunction(source.transferFunction),
      progressScale(source.progressScale),
      secondScale(source.secondScale),
      colorKind(source.colorKind),
      xResolution(source.xResolution),
      yResolution(source.yResolution),
      loadFailure(source.loadFailure),
      rawFile(source.rawFile)
{
    // Byte blocks of their own, not shared with the source.
    iccProfile.detach();
    // Detaching gives each array its own storage, so a later change on either side never reaches
    // the other through Qt's implicit sharing.
    iptcData.detach();
}

Image &Image::operator=(const Image &source)
{
    // Building the copy first leaves *this unchanged if copying throws.
    if (&source != this) {
        Image copy(source);
        swap(copy);
    }
    return *this;
}

Image::~Image() = default;

void Image::swap(Image &other) noexcept
{
    pixels.swap(other.pixels);
    iccProfile.swap(other.iccProfile);
    iptcData.swap(other.iptcData);
    transferFunction.swap(other.transferFunction);
    std::swap(progressScale, other.progressScale);
    std::swap(secondScale, other.secondScale);
    std::swap(colorKind, other.colorKind);
    std::swap(xResolution, other.xResolution);
    std::swap(yResolution, other.yResolution);
    std::swap(loadFailure, other.loadFailure);
    std::swap(rawFile, other.rawFile);
}

void Image::reset()
{
    pixels.clear();
    iccProfile.clear();
    iptcData.clear();
    transferFunction.clear();
    colorKind = kindNothing;
    xResolution = 0.0;
    yResolution = 0.0;
    loadFailure = failureUnknown;
    rawFile = false;
}

void Image::reportProgress(double fraction) const
{
    if (progressCallback)
        progressCallback(userPointer, fraction);
}

bool Image::cancelRequested() const
{
    return cancelQuery && cancelQuery(userPointer);
}
