#ifndef IMAGEGIFCHECK_H
#define IMAGEGIFCHECK_H

#include <cstdint>

// What decoding a GIF file's first image can make Qt's reader allocate, read
// from the file's blocks without decoding any of them. Qt's reader takes
// the logical screen as its canvas, or a frame's extent where the screen is
// 0 or far larger than the frame, and keeps a copy of the area a frame
// covers when that frame is to be restored after it; the size its header
// reports is worked out by another rule and may be far smaller.
struct GifExtent
{
    // The largest of the logical screen and of every frame's right and
    // bottom edge (left + width, top + height), in pixels.
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    // Image descriptors met.
    int frames = 0;
    // A frame asks that the canvas under it be restored afterwards.
    bool restoresPrevious = false;
};

// Walks the blocks of the GIF data in an open regular file (given by its
// descriptor, which stays open and whose position is not relied upon) up to
// its trailer, the end of the file or a byte that introduces no block, each
// block's length taken as untrusted: the walk reads every byte at most once
// and allocates nothing of a size the file gives. False when the file does
// not start with a GIF signature; otherwise true with extent filled in.
bool gifExtent(int fileDescriptor, GifExtent *extent);

#endif
