// BMP by hand: a pair of little-endian headers and raw rows.
#pragma once

#include "picture/image.h"

#include <optional>
#include <string>

namespace picture::codec {

// A BMP file (signature matched), uncompressed 1-, 4- and 8-bit palette, 24-
// and 32-bit, either row order, as RGB; nothing, and a reason in `error`, on
// any failure, or more than maxPixels (refused before allocating).
std::optional<Image> DecodeBmp(const Bytes& bytes, long long maxPixels, std::string& error);

// Encodes a well-formed image with 14- and 40-byte headers and 24-bit BGR
// rows bottom-up, padded to 4 bytes. Nothing, and a reason in `error`, when
// memory runs out.
std::optional<Bytes> EncodeBmp(const Image& image, std::string& error);

}  // namespace picture::codec
