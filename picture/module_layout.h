// Drawing a proven module matrix as the picture the user takes away: black
// and white on whole pixels, the symbol as large as a quiet zone of two
// modules lets it be.
#pragma once

#include "picture/image.h"
#include "proof/module_matrix.h"

#include <vector>

namespace picture {

// The quiet zone kept at least on every side, in modules: fewer than the
// standard's 4, as module size matters more to a camera.
inline constexpr int kQuietModules = 2;
// Modules of fewer pixels may not scan once printed or shown on a screen.
inline constexpr int kScannableModulePixels = 3;

// The pixels of the narrowest module in a width x height drawing: the largest
// whole number that leaves kQuietModules on every side; 0 when not even one
// does.
int ModulePixels(int modules, int width, int height);

// The smallest side at which modules get kScannableModulePixels pixels:
// 3 x (modules + 4).
int SmallestScannableSide(int modules);

// Where the edges of `modules` modules (1..kMaxImageDimension) fall across a
// drawing `side` pixels wide (modules + 2 x kQuietModules or more): modules + 1
// rising pixel offsets, the symbol centred in at least kQuietModules modules
// of quiet zone, to the pixel. Below kScannableModulePixels every module is
// ModulePixels wide; from there on the modules take the whole side bar the
// quiet zone, their pitch the largest in sevenths of a pixel: each is
// ModulePixels or one more wide, and any seven in a row span the same pixels.
// Empty for other arguments.
std::vector<int> ModuleEdges(int modules, int side);

// `matrix` drawn width x height, black on white, square modules on the
// ModuleEdges of the smaller side, centred along the larger (below one pixel
// a module, the one-pixel drawing scaled by ScaleNearest); an empty Image for
// a bad matrix or side (1..kMaxImageDimension) or no memory.
Image DrawModuleMatrix(const proof::ModuleMatrix& matrix, int width, int height);

}  // namespace picture
