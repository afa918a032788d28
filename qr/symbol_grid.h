// Reading an upright QR symbol module by module: where its modules lie in the
// picture and what they encode. Bounded by the picture's size, whatever the
// picture holds, so it may run on any answer before anything costlier.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qr {

// An upright symbol as read from a picture.
struct SymbolGrid {
    std::string payload;       // the symbol's bytes exactly as encoded
    int modules = 0;           // modules on a side: 21, 25, ... 177
    std::vector<int> columns;  // x of the pixel at the centre of each module column, left to right
    std::vector<int> rows;     // y of the pixel at the centre of each module row, top to bottom
    int quietModules = 0;      // the picture around the symbol on its narrowest side, in modules (rounded)
    std::array<std::uint8_t, 3> light{255, 255, 255};  // the colour of a light module (r, g, b)
};

// Finds an upright, unmirrored QR symbol in an 8-bit RGB picture (rows top to
// bottom, `rowBytes` apart) by its finder and timing patterns, takes each
// module from the pixels at its centre and decodes the module matrix. Modules
// may be uneven (a picture scaled by nearest neighbour), blurred a little
// (JPEG) and of any two well-separated colours. Nothing when no such symbol
// reads: a turned, skewed or damaged symbol, or a picture with many finder
// patterns, is left to a general decoder. Time and memory grow linearly with
// the pixels.
std::optional<SymbolGrid> ReadSymbolGrid(const std::uint8_t* rgb, int width, int height, int rowBytes);

}  // namespace qr
