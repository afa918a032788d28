// Scaling a QR picture on its own module grid: every module becomes a square
// of whole pixels, all of one size, so the symbol scans at every size that
// gives a module two pixels or more.
#pragma once

#include "save/image.h"

#include <array>
#include <cstdint>
#include <vector>

namespace save {

// Where an upright QR symbol's modules lie in a picture, as reading the
// picture back found them.
struct ModuleGrid {
    std::vector<int> columns;  // x of the pixel at the centre of each module column, left to right
    std::vector<int> rows;     // y of the pixel at the centre of each module row, top to bottom
    int quietModules = 0;      // whole modules of light margin the picture has around the symbol
    std::array<std::uint8_t, 3> light{255, 255, 255};  // the margin's colour (r, g, b)
};

// The quiet zone a scaled picture keeps around the symbol, in modules: the
// picture's own, but at least kMinQuietModules (a decoder needs some) and at
// most kMaxQuietModules (the standard's; more only costs module size).
inline constexpr int kMinQuietModules = 1;
inline constexpr int kMaxQuietModules = 4;

// Whether `grid` describes a square symbol whose module centres all lie in
// `image`.
bool FitsImage(const ModuleGrid& grid, const Image& image);

// The smallest side from which every picture ScaleOnModules makes reads in
// the common decoders: two pixels a module, quiet zone included.
int SmallestReadableSide(const ModuleGrid& grid);

// `image` scaled to width x height on `grid`: each module takes the colour of
// the picture's pixel at its centre and becomes a square of k x k pixels, k as
// large as the symbol and its quiet zone allow in the smaller side (at least
// 1 while the symbol fits); the symbol is centred and everything around it has
// the grid's light colour. Smaller than the symbol, the picture is scaled by
// ScaleNearest. An empty Image (width 0) when `grid` does not fit `image`, a
// side is outside 1..kMaxImageDimension or memory runs out.
Image ScaleOnModules(const Image& image, const ModuleGrid& grid, int width, int height);

}  // namespace save
