#include "picture/module_layout.h"

#include "picture/image.h"

#include <algorithm>
#include <cstring>

namespace picture {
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

// Whole-pixel modules leave up to a pixel a module of the side unused, which
// shrinks the symbol on paper; filling the side instead makes modules uneven.
// A reader measures the module from the finder patterns, 7 modules wide, and
// counts the modules between them by it: a pitch in sevenths makes every
// finder pattern exactly 7 pitches wide, so that count comes out right however
// large the symbol. Below three pixels modules stay even: a pixel is half a
// module or more there, and uneven drawings read back less often.
std::vector<int> ModuleEdges(int modules, int side) {
    if (modules < 1 || modules > kMaxImageDimension || side > kMaxImageDimension) return {};
    const int slots = modules + 2 * kQuietModules;
    const int modulePx = side / slots;
    if (modulePx < 1) return {};
    const int sevenths = modulePx < kScannableModulePixels ? 7 * modulePx : 7 * side / slots;
    const int symbolPx = (modules * sevenths + 3) / 7;
    const int first = (side - symbolPx) / 2;
    std::vector<int> edges(static_cast<std::size_t>(modules) + 1);
    for (int i = 0; i <= modules; ++i)
        edges[i] = first + (i * sevenths + 3) / 7;
    return edges;
}

Image DrawModuleMatrix(const proof::ModuleMatrix& matrix, int width, int height) {
    const auto size = PixelBytes(width, height, 3);
    if (!size || !matrix.isWellFormed()) return {};
    const int modules = matrix.modules;
    if (ModulePixels(modules, width, height) == 0) {
        const int side = modules + 2 * kQuietModules;
        const Image drawn = DrawModuleMatrix(matrix, side, side);
        return drawn.width == 0 ? drawn : ScaleNearest(drawn, width, height);
    }

    const std::vector<int> edges = ModuleEdges(modules, std::min(width, height));
    const int left = std::max(0, width - height) / 2;
    const int top = std::max(0, height - width) / 2;
    Image drawing{width, height, {}};
    if (!ResizeBuffer(&drawing.rgb, *size)) return {};
    std::fill(drawing.rgb.begin(), drawing.rgb.end(), kLight);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    for (int row = 0; row < modules; ++row) {
        std::uint8_t* first = drawing.rgb.data() + rowBytes * (top + edges[row]);
        for (int column = 0; column < modules; ++column)
            if (matrix.isDark(column, row))
                std::fill_n(first + 3 * static_cast<std::size_t>(left + edges[column]),
                            3 * static_cast<std::size_t>(edges[column + 1] - edges[column]), kDark);
        for (int y = edges[row] + 1; y < edges[row + 1]; ++y)
            std::memcpy(first + rowBytes * (y - edges[row]), first, rowBytes);
    }
    return drawing;
}

}  // namespace picture
