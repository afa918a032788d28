// A picture's brightness, as the readings see it: one formula for all of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace proof {

// The luminance of one 8-bit RGB pixel (ITU-R BT.601 weights).
inline std::uint8_t Luma(const std::uint8_t* rgb) {
    return static_cast<std::uint8_t>((77 * rgb[0] + 150 * rgb[1] + 29 * rgb[2]) >> 8);
}

// The luminance of every pixel of an 8-bit RGB picture (rows `rowBytes`
// apart), row by row without padding.
inline std::vector<std::uint8_t> LuminanceOf(const std::uint8_t* rgb, int width, int height, int rowBytes) {
    std::vector<std::uint8_t> luminance(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* p = rgb + static_cast<std::size_t>(y) * rowBytes;
        for (int x = 0; x < width; ++x, p += 3)
            luminance[static_cast<std::size_t>(y) * width + x] = Luma(p);
    }
    return luminance;
}

}  // namespace proof
