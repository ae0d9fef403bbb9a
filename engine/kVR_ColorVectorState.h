#ifndef KVR_COLORVECTORSTATE_H
#define KVR_COLORVECTORSTATE_H

// Puts the processor's vector unit back into the clean state before colour
// maths runs. Qt's raster code (QImage::fill and others) leaves the upper
// halves of the 256-bit registers dirty when it returns; every later SSE
// instruction of that thread (the colour-management module's, libm's, ours)
// then runs many times slower, and threads started from it inherit the
// state. One instruction where the processor has those registers, nothing
// elsewhere. Called at the entry points of conversions and colour
// differences and where worker and band threads start.
void kVR_Color_clearVectorState();

#endif
