// Reading a QR symbol module by module, in time and memory bounded by the
// picture's size, whatever it holds: an upright one by its own finder and
// timing patterns, any other where a decoder located it.
#pragma once

#include "proof/module_matrix.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace proof {

// The upright, unmirrored QR symbol in an 8-bit RGB picture (rows `rowBytes`
// apart), its modules uneven, a little blurred or of any two distinct colours;
// nothing when it is turned, skewed or damaged, or past 64 finder patterns.
// Of several upright symbols, one. Time and memory linear in the pixels.
std::optional<SymbolGrid> ReadSymbolGrid(const std::uint8_t* rgb, int width, int height, int rowBytes);

// The QR symbol whose outer corners are `corners` in an 8-bit RGB picture
// (rows `rowBytes` apart), turned, tilted or upright: of the QR sides, the one
// whose finder, separator and timing patterns fit best, each module what most
// of five points about its centre show. Nothing when no side fits nine in ten
// of those modules or the modules do not decode. Time and memory linear in
// the pixels.
std::optional<SymbolGrid> SampleSymbolAt(const std::uint8_t* rgb, int width, int height, int rowBytes,
                                         const SymbolCorners& corners);

// The dark pixels of an 8-bit RGB picture outside `grid`'s symbol and a
// module's width around it: marks of anything else the picture holds. Time
// linear in the pixels.
long long DarkPixelsAround(const std::uint8_t* rgb, int width, int height, int rowBytes, const SymbolGrid& grid);

// `matrix` drawn black on white, `modulePx` pixels a module, inside a quiet
// zone of `quietModules`: 8-bit RGB rows without padding, the side
// (modules + 2 x quietModules) x modulePx. Empty for a matrix that is not
// well formed or a size below one.
std::vector<std::uint8_t> DrawCleanSymbol(const ModuleMatrix& matrix, int modulePx, int quietModules);

}  // namespace proof
