#ifndef TARVEL_TESTS_DIALOGS_CURVERECORDS_H
#define TARVEL_TESTS_DIALOGS_CURVERECORDS_H

#include "dialogs/aaAaaCurves.h"

#include <utility>
#include <vector>

namespace curve_test {

// A record as the editor makes them (bounds 0..255) with the given points.
inline aaAaa::aaCurveRecord curveRecord(const char *name,
                                        const std::vector<std::pair<float, float>> &points,
                                        bool clamp = true)
{
    aaAaa::aaCurveRecord r;
    r.name = name;
    for (const auto &p : points)
        r.points.append(qMakePair(p.first, p.second));
    r.clamp = clamp;
    r.xMin = 0;
    r.yMax = 255;
    r.xMax = 255;
    r.yMin = 0;
    return r;
}

} // namespace curve_test

#endif
