#ifndef TARVEL_TESTS_LABNUMBERS_H
#define TARVEL_TESTS_LABNUMBERS_H

#include "engine/kVR_ColorimetryIF.h"

#include <QList>

#include <vector>

namespace view_test {

// A Lab list as its numbers, to compare.
inline std::vector<double> labNumbers(const QList<kVR_ColorimetryIF::LabColor> &list)
{
    std::vector<double> out;
    for (const kVR_ColorimetryIF::LabColor &c : list) {
        out.push_back(c.L);
        out.push_back(c.a);
        out.push_back(c.b);
    }
    return out;
}

} // namespace view_test

#endif
