/*
 * Shared size checks and allocation for the image codecs. Dimensions are bounded before anything
 * is multiplied, and a failed allocation comes back as nullptr rather than as an exception.
 */
#include "save/codec.h"

namespace save::codec {

std::optional<std::size_t> PixelBytes(long long width, long long height, int channels) {
    if (width < 1 || height < 1 || width > kMaxImageDimension || height > kMaxImageDimension) return std::nullopt;
    // At most 8192 * 8192 * 4: no overflow in std::size_t.
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * static_cast<std::size_t>(channels);
}

std::optional<std::size_t> DecodedPixelBytes(long long width, long long height, int channels, long long maxPixels) {
    const std::optional<std::size_t> size = PixelBytes(width, height, channels);
    // width * height cannot overflow here because PixelBytes has already bounded both. A 4000 x
    // 3000 image is 12 million pixels and is refused when maxPixels is 10 million.
    if (!size || width * height > maxPixels) return std::nullopt;
    return size;
}

// Callers must check for nullptr; *buffer may be left unchanged on failure.
std::uint8_t* ResizeBuffer(Bytes* buffer, std::size_t size) noexcept {
    try {
        buffer->resize(size);
        return buffer->data();
    } catch (...) {  // std::bad_alloc or std::length_error
        return nullptr;
    }
}

}  // namespace save::codec
