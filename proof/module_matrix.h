// A QR symbol's modules, as reading a picture proved them: what save, copy,
// drag and the picture box draw, rather than the pixels the service sent.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qr {

// `modules` x `modules` modules (21 to 177), row by row from the top left;
// 1 is dark. Empty (modules 0) when nothing was proven.
struct ModuleMatrix {
    int modules = 0;
    std::vector<std::uint8_t> dark;

    bool isDark(int column, int row) const { return dark[static_cast<std::size_t>(row) * modules + column] != 0; }
    bool operator==(const ModuleMatrix&) const = default;
};

}  // namespace qr
