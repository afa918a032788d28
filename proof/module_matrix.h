// A QR symbol's modules, as reading a picture proved them: what save, copy,
// drag and the picture box draw, rather than the pixels the service sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace qr {

// The sides a QR symbol has: 21 to 177 modules, in steps of 4.
inline constexpr int kMinModules = 21;
inline constexpr int kMaxModules = 177;
constexpr bool IsQrSide(int modules) {
    return modules >= kMinModules && modules <= kMaxModules && (modules - kMinModules) % 4 == 0;
}

// `modules` x `modules` modules (21 to 177), row by row from the top left;
// 1 is dark. Empty (modules 0) when nothing was proven.
struct ModuleMatrix {
    int modules = 0;
    std::vector<std::uint8_t> dark;

    bool isDark(int column, int row) const { return dark[static_cast<std::size_t>(row) * modules + column] != 0; }
    // Whether the side is a QR symbol's and there is one entry a module.
    bool isWellFormed() const {
        return IsQrSide(modules) && dark.size() == static_cast<std::size_t>(modules) * modules;
    }
    bool operator==(const ModuleMatrix&) const = default;
};

// An upright symbol as read from a picture.
struct SymbolGrid {
    std::string payload;      // the symbol's bytes exactly as encoded
    ModuleMatrix matrix;      // each module as the majority of its middle pixels
    double modulePixels = 0;  // the picture's pixels a module, on average
    int quietModules = 0;     // the picture around the symbol on its narrowest side, in modules (rounded)
    int foreignFinders = 0;   // finder patterns outside the symbol: another symbol's

    bool operator==(const SymbolGrid&) const = default;
};

}  // namespace qr
