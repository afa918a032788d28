// Drawing a proven module matrix as the picture the user takes away: black
// and white, every module the same square of whole pixels, as large as fits.
#pragma once

#include "picture/image.h"
#include "proof/module_matrix.h"

namespace save {

// The quiet zone kept at least on every side, in modules: fewer than the
// standard's 4, as module size matters more to a camera.
inline constexpr int kQuietModules = 2;
// Modules of fewer pixels may not scan once printed or shown on a screen.
inline constexpr int kScannableModulePixels = 3;

// The pixels a module gets in a width x height drawing: the largest whole
// number that leaves kQuietModules on every side; 0 when not even one does.
int ModulePixels(int modules, int width, int height);

// The smallest side at which modules get kScannableModulePixels pixels:
// 3 x (modules + 4).
int SmallestScannableSide(int modules);

// `matrix` drawn width x height, black on white, modules ModulePixels square,
// centred (below one pixel, the one-pixel drawing scaled by ScaleNearest); an
// empty Image for a bad matrix or side (1..kMaxImageDimension) or no memory.
Image DrawModuleMatrix(const qr::ModuleMatrix& matrix, int width, int height);

}  // namespace save
