// JPEG through libjpeg.
#pragma once

#include "picture/image.h"

#include <optional>
#include <string>

namespace picture::codec {

// A JPEG file (signature matched), grey or colour, as RGB; nothing, and a
// reason in `error`, for CMYK, a truncated file, over 100 scans, more than
// maxPixels or a Huffman-coded size too large for the file, before allocating.
std::optional<Image> DecodeJpeg(const Bytes& bytes, long long maxPixels, std::string& error);

// A well-formed image as baseline JFIF, 3 components, quality 100 (every
// quantisation entry 1), optimised Huffman tables, no smoothing; nothing, and
// a reason in `error`, when memory runs out.
std::optional<Bytes> EncodeJpeg(const Image& image, std::string& error);

}  // namespace picture::codec
