// PNG through libpng.
#pragma once

#include "picture/image.h"

#include <optional>
#include <string>

namespace save::codec {

// Decodes a PNG file (its signature matched) of any depth and colour type,
// alpha composited on white; a palette index beyond the palette fails. Refuses
// a picture of more than maxPixels pixels, or one too large for the file's
// size, before allocating its pixels. Nothing, and a reason in `error`, on
// any failure.
std::optional<Image> DecodePng(const Bytes& bytes, long long maxPixels, std::string& error);

// Encodes a well-formed image as 8-bit RGB, Adam7-interlaced PNG; nothing,
// and a reason in `error`, when memory runs out.
std::optional<Bytes> EncodePng(const Image& image, std::string& error);

}  // namespace save::codec
