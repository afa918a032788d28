// A QR symbol's modules, as reading a picture proved them: what save, copy,
// drag and the picture box draw, rather than the pixels the service sent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace proof {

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

// A point in a picture: pixel (x, y) covers [x, x + 1) x [y, y + 1).
struct PicturePoint {
    double x = 0;
    double y = 0;
    bool operator==(const PicturePoint&) const = default;
};
// A QR symbol's outer corners in a picture, in the symbol's own order: top
// left, top right, bottom right, bottom left.
using SymbolCorners = std::array<PicturePoint, 4>;

// A QR symbol read from a picture module by module.
struct SymbolGrid {
    std::string payload;    // its bytes exactly as encoded, its modules drawn clean and decoded
    ModuleMatrix matrix;    // each module as most of its middle shows it
    SymbolCorners corners;  // where it lies in the picture

    bool operator==(const SymbolGrid&) const = default;
};

}  // namespace proof
