// Drawing a proven module matrix as the picture the user takes away: pure
// black and white, every module the same square of whole pixels, as large as
// the size allows, so the symbol scans as well as that size can.
#pragma once

#include "proof/module_matrix.h"
#include "picture/image.h"

namespace save {

// The quiet zone kept at least on every side, in modules. Fewer than the
// standard's 4: at a given size, module size matters more to a camera, and
// 2 still keeps content next to the picture from blurring into the symbol.
inline constexpr int kQuietModules = 2;
// Modules of fewer pixels may not scan once printed or shown on a screen.
inline constexpr int kScannableModulePixels = 3;

// Whether `matrix` is a square symbol's: 21 to 177 modules a side, one entry
// each.
bool IsWellFormed(const qr::ModuleMatrix& matrix);

// The pixels a module gets in a width x height drawing: the largest whole
// number that leaves kQuietModules on every side; 0 when not even one does.
int ModulePixels(int modules, int width, int height);

// The smallest side at which modules get kScannableModulePixels pixels:
// 3 x (modules + 4).
int SmallestScannableSide(int modules);

// `matrix` drawn width x height: dark modules black, everything else white,
// each module ModulePixels square, the symbol centred with the leftover pixels
// shared out around it. Below one pixel a module, the one-pixel drawing with
// its quiet zone scaled down by ScaleNearest. An empty Image (width 0) when
// the matrix is not well formed, a side is outside 1..kMaxImageDimension or
// memory runs out.
Image DrawModuleMatrix(const qr::ModuleMatrix& matrix, int width, int height);

}  // namespace save
