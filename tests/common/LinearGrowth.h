#ifndef TARVEL_TESTS_LINEARGROWTH_H
#define TARVEL_TESTS_LINEARGROWTH_H

// Work counted for sizes 1, 100 and 1000 grows linearly: from 100 to 1000 it
// grows by 900 entries' worth, about 9.1 times the growth from 1 to 100
// (work that reads every entry anew for each entry makes it about 100 times).

#include <QtGlobal>

#include <gtest/gtest.h>

#include <functional>

namespace tarvel_test {

inline void expectLinearGrowth(const std::function<quint64(int)> &work)
{
    const quint64 w1 = work(1);
    const quint64 w100 = work(100);
    const quint64 w1000 = work(1000);
    ASSERT_LT(w1, w100);
    ASSERT_LT(w100, w1000);
    const double ratio = double(w1000 - w100) / double(w100 - w1);
    EXPECT_LT(ratio, 10.0) << w1 << " " << w100 << " " << w1000;
    EXPECT_GT(ratio, 8.0) << w1 << " " << w100 << " " << w1000;
}

} // namespace tarvel_test

#endif
