#include "picture/module_layout.h"

#include "picture/image.h"

#include <algorithm>
#include <cstring>

namespace save {
namespace {

constexpr std::uint8_t kDark = 0;
constexpr std::uint8_t kLight = 255;

}  // namespace

int ModulePixels(int modules, int width, int height) {
    return std::min(width, height) / (modules + 2 * kQuietModules);
}

int SmallestScannableSide(int modules) {
    return kScannableModulePixels * (modules + 2 * kQuietModules);
}

// Two modules of quiet zone still keep content next to the picture from
// blurring into the symbol; the leftover pixels go around it.
Image DrawModuleMatrix(const qr::ModuleMatrix& matrix, int width, int height) {
    const auto size = PixelBytes(width, height, 3);
    if (!size || !matrix.isWellFormed()) return {};
    const int modules = matrix.modules;
    const int modulePx = ModulePixels(modules, width, height);
    if (modulePx == 0) {
        const int side = modules + 2 * kQuietModules;
        const Image drawn = DrawModuleMatrix(matrix, side, side);
        return drawn.width == 0 ? drawn : ScaleNearest(drawn, width, height);
    }

    Image drawing{width, height, {}};
    if (!ResizeBuffer(&drawing.rgb, *size)) return {};
    std::fill(drawing.rgb.begin(), drawing.rgb.end(), kLight);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    const int left = (width - modules * modulePx) / 2;
    const int top = (height - modules * modulePx) / 2;
    for (int row = 0; row < modules; ++row) {
        std::uint8_t* first = drawing.rgb.data() + rowBytes * (top + row * modulePx);
        for (int column = 0; column < modules; ++column)
            if (matrix.isDark(column, row))
                std::fill_n(first + 3 * static_cast<std::size_t>(left + column * modulePx), 3 * modulePx, kDark);
        for (int y = 1; y < modulePx; ++y)
            std::memcpy(first + rowBytes * y, first, rowBytes);
    }
    return drawing;
}

}  // namespace save
