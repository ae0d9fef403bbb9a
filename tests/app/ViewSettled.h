#ifndef TARVEL_TESTS_VIEWSETTLED_H
#define TARVEL_TESTS_VIEWSETTLED_H

// Waiting for an image view to show the result of its current recipe.

#include "common/Watchdog.h"
#include "imageview/kVR_Tarvel_ImageMatcher.h"

namespace tarvel_test {

// Whether the view has its image and a result for its current recipe, and
// keeps it a while (a result timer armed by a recipe change has run out).
inline bool settled(kVR_Tarvel_ImageMatcher *view)
{
    for (int round = 0; round < 100; ++round) {
        if (!waitUntil([view] {
                return !view->resultImage().isNull() && !view->isLoading()
                       && !view->isRendering();
            }))
            return false;
        const qint64 key = view->resultImage().cacheKey();
        runEventsFor(300);
        if (view->resultImage().cacheKey() == key && !view->isRendering())
            return true;
    }
    return false;
}

} // namespace tarvel_test

#endif
