// Reading an upright QR symbol module by module: where its modules lie in the
// picture and what they encode. Bounded by the picture's size, whatever the
// picture holds, so it may run on any answer before anything costlier.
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

// Finds an upright, unmirrored QR symbol in an 8-bit RGB picture (rows top to
// bottom, `rowBytes` apart) by its finder and timing patterns, takes each
// module from the pixels at its centre and decodes the module matrix. Modules
// may be uneven (a picture scaled by nearest neighbour), blurred a little
// (JPEG) and of any two well-separated colours. Nothing when no such symbol
// reads: a turned, skewed or damaged symbol, or a picture with many finder
// patterns, is left to a general decoder. Time and memory grow linearly with
// the pixels; at most 64 finder patterns are looked at.
std::optional<SymbolGrid> ReadSymbolGrid(const std::uint8_t* rgb, int width, int height, int rowBytes);

}  // namespace qr
