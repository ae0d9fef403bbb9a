#ifndef KVR_TARVEL_GAMUTVIEWRESOURCES_H
#define KVR_TARVEL_GAMUTVIEWRESOURCES_H

// The gamut view's shaders ":/vshader_grid.glsl" (vertex) and
// ":/fshader_grid.glsl" (fragment). The library is static, so the resources
// are registered by this call; any number of calls from any thread is safe.
void kVR_Tarvel_registerGamutViewResources();

#endif
