#ifndef TARVEL_TESTS_LOADPROGRESSCHECK_H
#define TARVEL_TESTS_LOADPROGRESSCHECK_H

// What every decoder path owes the load worker: progress once per row of a
// four-row image, scaled by the image's progress scale, and a stop as soon
// as the cancel query says so.

#include "imagefiles/Image.h"

#include <QString>

#include <gtest/gtest.h>

#include <vector>

inline void expectProgressPerRowAndCancel(const QString &fourRowImage)
{
    struct Seen
    {
        std::vector<double> fractions;
        bool cancel = false;
    } seen;
    Image image;
    image.userPointer = &seen;
    image.progressScale = 2.0;
    image.progressCallback = [](void *u, double f) { static_cast<Seen *>(u)->fractions.push_back(f); };
    image.cancelQuery = [](void *u) { return static_cast<Seen *>(u)->cancel; };
    ASSERT_EQ(image.load(fourRowImage), Image::loadDone);
    const std::vector<double> expected = {0.5, 1.0, 1.5, 2.0};
    EXPECT_EQ(seen.fractions, expected);

    seen.fractions.clear();
    seen.cancel = true;
    EXPECT_EQ(image.load(fourRowImage), Image::loadFailed);
    EXPECT_EQ(seen.fractions.size(), 1u);
}

#endif
