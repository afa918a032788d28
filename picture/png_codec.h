// PNG through libpng.
#pragma once

#include "picture/image.h"

#include <optional>
#include <string>

namespace picture::codec {

// A PNG file (signature matched) of any depth and colour type as RGB, alpha
// on white; nothing, and a reason in `error`, for a palette index beyond the
// palette, more than maxPixels or a size too large for the file, before allocating.
std::optional<Image> DecodePng(const Bytes& bytes, long long maxPixels, std::string& error);

// A well-formed image as 8-bit RGB (colour type 2), Adam7-interlaced PNG of
// chunks IHDR, IDAT, IEND; nothing, and a reason in `error`, out of memory.
std::optional<Bytes> EncodePng(const Image& image, std::string& error);

}  // namespace picture::codec
