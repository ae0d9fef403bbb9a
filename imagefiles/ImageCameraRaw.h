#ifndef IMAGECAMERARAW_H
#define IMAGECAMERARAW_H

#include <libraw/libraw_const.h>

// LibRaw's progress callback with the image record (an Image*) as context:
// reports the stages identify, load raw, scale colours, pre-interpolate,
// interpolate and convert to RGB as fractions of the whole decode, and
// returns 1 (stop) when the record's cancel query says so, else 0. A null
// record returns 0.
int rawProgressHandler(void *image, enum LibRaw_progress stage, int iteration, int expected);

// The integer factor by which a decoded camera image of width x height is
// reduced: the longer side / 2000 (integer division) once it exceeds 2000,
// else 1.
int rawReductionFactor(int width, int height);

#endif
