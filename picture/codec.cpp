/*
 * Bounds what a decoder may allocate: PixelBytes keeps each side within 1..kMaxImageDimension, and
 * width times height must not exceed maxPixels.
 */
#include "picture/codec.h"

namespace picture::codec {

std::optional<std::size_t> DecodedPixelBytes(long long width, long long height, int channels, long long maxPixels) {
    const std::optional<std::size_t> size = PixelBytes(width, height, channels);
    if (!size || width * height > maxPixels) return std::nullopt;
    return size;
}

}  // namespace picture::codec
