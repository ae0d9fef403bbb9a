#ifndef KVR_TARVEL_IMAGEVIEWRESOURCES_H
#define KVR_TARVEL_IMAGEVIEWRESOURCES_H

// The image view's compiled-in icons: ":/Cursors/CursorPipette.png" (the
// pipette cursor, 40 x 40, tip at the lower left) and ":/Icons/FixedDensi.png"
// (the marker of a fixed measuring point). The library is static, so the
// resources are registered by this call; any number of calls from the GUI
// thread or others is safe.
void kVR_Tarvel_registerImageViewResources();

#endif
