// Pixel buffers and scaling.
#include "picture/image.h"

#include <cstring>
#include <new>

namespace picture {

bool IsWellFormed(const Image& image) {
    const auto size = PixelBytes(image.width, image.height, 3);
    return size && image.rgb.size() == *size;
}

std::optional<std::size_t> PixelBytes(long long width, long long height, int channels) {
    if (width < 1 || height < 1 || width > kMaxImageDimension || height > kMaxImageDimension) return std::nullopt;
    // At most 8192 * 8192 * 4: no overflow in std::size_t.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels);
}

std::uint8_t* ResizeBuffer(std::vector<std::uint8_t>* buffer, std::size_t size) noexcept {
    try {
        buffer->resize(size);
        return buffer->data();
    } catch (...) {  // std::bad_alloc or std::length_error
        return nullptr;
    }
}

Image ScaleNearest(const Image& image, int width, int height) try {
    const auto size = PixelBytes(width, height, 3);
    if (!size || !IsWellFormed(image)) return {};
    // Sample at the centre of each target pixel, so a shrink drops rows and
    // columns evenly instead of always the last ones.
    std::vector<std::size_t> sourceColumn(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        sourceColumn[x] = 3 * static_cast<std::size_t>((2LL * x + 1) * image.width / (2LL * width));
    Image scaled{width, height, {}};
    if (!ResizeBuffer(&scaled.rgb, *size)) return {};
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    long long previousY = -1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = scaled.rgb.data() + rowBytes * y;
        const long long sourceY = (2LL * y + 1) * image.height / (2LL * height);
        if (sourceY == previousY) {  // enlarging repeats rows: copy the one just made
            std::memcpy(out, out - rowBytes, rowBytes);
            continue;
        }
        previousY = sourceY;
        const std::uint8_t* row = image.rgb.data() + 3 * static_cast<std::size_t>(image.width) * sourceY;
        for (std::size_t column : sourceColumn) {
            *out++ = row[column];
            *out++ = row[column + 1];
            *out++ = row[column + 2];
        }
    }
    return scaled;
} catch (const std::bad_alloc&) {
    return {};
}

}  // namespace picture
