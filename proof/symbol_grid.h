// Reading an upright QR symbol module by module, in time and memory bounded by
// the picture's size, whatever it holds.
#pragma once

#include "proof/module_matrix.h"

#include <cstdint>
#include <optional>

namespace qr {

// The upright, unmirrored QR symbol in an 8-bit RGB picture (rows `rowBytes`
// apart), its modules uneven, a little blurred or of any two distinct colours;
// nothing when it is turned, skewed or damaged, or past 64 finder patterns.
// Time and memory linear in the pixels.
std::optional<SymbolGrid> ReadSymbolGrid(const std::uint8_t* rgb, int width, int height, int rowBytes);

}  // namespace qr
