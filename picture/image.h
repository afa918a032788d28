// The decoded picture: 8-bit RGB pixels, their size bounds and scaling by
// nearest neighbour. Plain C++, no GUI.
#pragma once

#include "payload/bytes.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace picture {

using payload::Bytes;

// Larger images are refused before any pixel memory is allocated.
inline constexpr int kMaxImageDimension = 8192;

// 8-bit RGB, rows top to bottom, no padding: rgb.size() == 3 * width * height.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Whether `image` holds what the struct says: sides in 1..kMaxImageDimension
// and exactly 3 * width * height bytes. Every image made here is; one from
// elsewhere is checked before its bytes are read.
bool IsWellFormed(const Image& image);

// The pixel bytes of a width x height image with `channels` bytes a pixel, or
// nothing when a side is outside 1..kMaxImageDimension. Checked before any
// pixel memory is allocated.
std::optional<std::size_t> PixelBytes(long long width, long long height, int channels);

// Resizes `buffer` to `size` bytes; nullptr when memory runs out. Never
// throws, so C library callbacks may call it.
std::uint8_t* ResizeBuffer(std::vector<std::uint8_t>* buffer, std::size_t size) noexcept;

// `image` resampled to width x height by nearest neighbour, so the edges of QR
// modules stay sharp. Both sides must be in 1..kMaxImageDimension and `image`
// well formed; otherwise, and when memory runs out, the result is an empty
// Image (width 0).
Image ScaleNearest(const Image& image, int width, int height);

}  // namespace picture
