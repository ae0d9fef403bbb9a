#ifndef MEASUREMENTGUARDS_H
#define MEASUREMENTGUARDS_H

#include "MeasurementData.h"

#include <cstdlib>

// Scope guards of the measurement-file module's own code.
namespace measurementtext {

// Releases malloc'd memory (for std::unique_ptr).
struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};

// Releases the arrays of a record the function owns, on every path.
struct RecordGuard
{
    MeasurementData *record;
    ~RecordGuard() { freeMeasurementData(record); }
};

} // namespace measurementtext

#endif
