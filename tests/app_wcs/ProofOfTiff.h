#ifndef TARVEL_TESTS_PROOFOFTIFF_H
#define TARVEL_TESTS_PROOFOFTIFF_H

// The proof that a collection window shows of a TIFF with a printer profile
// as its output, built the same way by both programs so that their pictures
// can be compared.

#include "app/core/kVR_Tarvel_ProfileChoiceCodes.h"
#include "app/kVR_Tarvel_CollectionWindow.h"
#include "common/Watchdog.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"
#include "imageview/kVR_Tarvel_ImageParameter.h"

#include <QImage>
#include <QString>

namespace tarvel_test {

// The window's picture of tiff (its embedded profile as the image profile)
// through the CMYK printer profile outputProfile with the given intent, on
// the screen profile the caller has set, and its gamut-warning map (not
// painted); with a working space when workProfile is given (relative
// colorimetric into it). Null images when no picture arrives.
struct Proof
{
    QImage picture;
    QImage warning;
};

inline Proof proofAndWarningOfTiff(const QString &tiff, const QString &outputProfile, int intent,
                                   const QString &workProfile = QString())
{
    kVR_Tarvel_ImageParameter recipe;
    recipe.setImageType(kVR_Tarvel_ImageType::embeddedOrDefault);
    recipe.setUseOutputProfile(true);
    recipe.setOutputType(kVR_Tarvel_OutputType::cmykPrinter);
    recipe.setOutputProfilePath(outputProfile);
    recipe.setOutputRenderIntent(intent);
    if (!workProfile.isEmpty()) {
        recipe.setUseWorkProfile(true);
        recipe.setWorkProfilePath(workProfile);
        recipe.setWorkRenderIntent(1);
    }

    kVR_Tarvel_CollectionWindow window;
    window.setShowGamutWarning(false);
    window.setImageParameter(recipe);
    window.setImageList({tiff});
    kVR_Tarvel_ImageMatcher *view = window.currentImageView();
    if (!view || !waitUntil([&] { return !view->resultImage().isNull(); }))
        return Proof();
    return {view->resultImage().convertToFormat(QImage::Format_RGB32), view->gamutWarningMap()};
}

// The picture alone, gamut warning off.
inline QImage proofOfTiff(const QString &tiff, const QString &outputProfile, int intent)
{
    return proofAndWarningOfTiff(tiff, outputProfile, intent).picture;
}

} // namespace tarvel_test

#endif
