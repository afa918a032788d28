/*
 * Lays a QR picture out anew at a chosen size by reading the colour at each module's centre pixel
 * and painting that module as a square of whole pixels. FitsImage checks that the grid's centres
 * lie inside the picture before ScaleOnModules reads any pixel at them. SmallestReadableSide and
 * ScaleOnModules both take the quiet zone through the same clamp, so the bound and the layout
 * agree.
 */
#include "save/module_scale.h"

#include "save/codec.h"

#include <algorithm>
#include <cstring>

namespace save {
namespace {

// Clamps the picture's own margin into kMinQuietModules..kMaxQuietModules: 0 becomes 1 and 6
// becomes 4.
int QuietModules(const ModuleGrid& grid) {
    return std::clamp(grid.quietModules, kMinQuietModules, kMaxQuietModules);
}

}  // namespace

bool FitsImage(const ModuleGrid& grid, const Image& image) {
    const auto inside = [](const std::vector<int>& centres, int limit) {
        return std::all_of(centres.begin(), centres.end(), [limit](int at) { return at >= 0 && at < limit; });
    };
    // Needs at least one column and as many rows as columns, because ScaleOnModules indexes rows
    // by the column count. Every centre must also lie inside the image so that its pixel reads
    // stay within rgb.
    return !grid.columns.empty() && grid.columns.size() == grid.rows.size() && inside(grid.columns, image.width) &&
           inside(grid.rows, image.height) && IsWellFormed(image);
}

int SmallestReadableSide(const ModuleGrid& grid) {
    // With 21 modules and a quiet zone of 4, this is 2 * (21 + 2 * 4) = 58 pixels.
    return 2 * (static_cast<int>(grid.columns.size()) + 2 * QuietModules(grid));
}

Image ScaleOnModules(const Image& image, const ModuleGrid& grid, int width, int height) {
    const auto size = codec::PixelBytes(width, height, 3);
    if (!size || !FitsImage(grid, image)) return {};
    const int modules = static_cast<int>(grid.columns.size());
    const int side = std::min(width, height);
    // Below one pixel a module, no whole-pixel layout exists, so nearest-neighbour scaling takes
    // over.
    if (side < modules) return ScaleNearest(image, width, height);
    // With side 300, 21 modules and quiet zone 4, this is 300 / 29 = 10. With side 25 the division
    // gives 0, which max raises to 1 so the symbol still fits.
    const int modulePx = std::max(1, side / (modules + 2 * QuietModules(grid)));

    Image scaled{width, height, {}};
    if (!codec::ResizeBuffer(&scaled.rgb, *size)) return {};
    // Every pixel starts light, so the margins and the pixels left over by the integer division
    // all get the light colour.
    for (std::size_t i = 0; i < scaled.rgb.size(); i += 3)
        std::memcpy(&scaled.rgb[i], grid.light.data(), 3);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    // Centres the symbol: with width 300 and 21 * 10 = 210, left is 45.
    const int left = (width - modules * modulePx) / 2;
    const int top = (height - modules * modulePx) / 2;
    for (int row = 0; row < modules; ++row) {
        std::uint8_t* first = scaled.rgb.data() + rowBytes * (top + row * modulePx);
        const std::uint8_t* source = image.rgb.data() + 3 * static_cast<std::size_t>(grid.rows[row]) * image.width;
        std::uint8_t* out = first + 3 * static_cast<std::size_t>(left);
        for (int column = 0; column < modules; ++column) {
            const std::uint8_t* colour = source + 3 * static_cast<std::size_t>(grid.columns[column]);
            for (int x = 0; x < modulePx; ++x, out += 3)
                std::memcpy(out, colour, 3);
        }
        // The band's first pixel row spans the full width, light margins included, so copying it
        // modulePx - 1 times completes the whole band.
        for (int y = 1; y < modulePx; ++y)
            std::memcpy(first + rowBytes * y, first, rowBytes);
    }
    return scaled;
}

}  // namespace save
