// JPEG through libjpeg.
#pragma once

#include "picture/image.h"

#include <optional>
#include <string>

namespace save::codec {

// Decodes a JPEG file (its signature matched), grey or colour, to RGB; CMYK,
// a truncated file and more than a hundred scans fail. Refuses a picture of
// more than maxPixels pixels, or a Huffman-coded one too large for the
// file's size, before allocating its pixels. Nothing, and a reason in
// `error`, on any failure.
std::optional<Image> DecodeJpeg(const Bytes& bytes, long long maxPixels, std::string& error);

// Encodes a well-formed image as baseline JFIF at quality 100 with optimised
// Huffman tables; nothing, and a reason in `error`, when memory runs out.
std::optional<Bytes> EncodeJpeg(const Image& image, std::string& error);

}  // namespace save::codec
