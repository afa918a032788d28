// Reading an upright QR symbol module by module, in time and memory bounded by
// the picture's size, whatever it holds.
#pragma once

#include "proof/module_matrix.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qr {

// An upright symbol as read from a picture.
struct SymbolGrid {
    std::string payload;      // the symbol's bytes exactly as encoded
    ModuleMatrix matrix;      // each module as the majority of its middle pixels
    double modulePixels = 0;  // the picture's pixels a module, on average
    int quietModules = 0;     // the picture around the symbol on its narrowest side, in modules (rounded)
    int foreignFinders = 0;   // finder patterns outside the symbol: another symbol's
};

// The upright, unmirrored QR symbol in an 8-bit RGB picture (rows `rowBytes`
// apart), its modules uneven, a little blurred or of any two distinct colours;
// nothing when it is turned, skewed or damaged, or past 64 finder patterns.
// Time and memory linear in the pixels.
std::optional<SymbolGrid> ReadSymbolGrid(const std::uint8_t* rgb, int width, int height, int rowBytes);

}  // namespace qr
