// Picture files: PNG, JPEG and BMP recognised by content and decoded, and the
// saved formats encoded. Plain C++, no GUI.
#pragma once

#include "picture/image.h"

#include <optional>
#include <string>
#include <string_view>

namespace save {

// The most pixels a decoded picture may have. The window asks the service
// for 300 x 300; the largest QR symbol (version 40: 177 modules and a quiet
// zone of 4 on each side) takes 185 x 185 at one pixel a module, and this
// leaves room for 5 pixels a module, or a service answering three times
// larger than asked. A file of a few hundred bytes can claim any size (an
// arithmetic-coded JPEG decodes missing data as zeros), so this bound is what
// keeps such a file at about 30 MiB and a few tenths of a second at most.
inline constexpr long long kMaxDecodedPixels = 1024 * 1024;

// Decodes PNG (any depth and colour type; alpha composited on white), JPEG
// (grey or colour; CMYK is refused) or BMP (1-, 4- and 8-bit palette, 24- and
// 32-bit, uncompressed, either row order), recognised by content. Returns
// nothing for unknown, truncated or corrupt bytes, for images over
// kMaxImageDimension on a side or of more than `maxPixels` pixels and, before
// allocating their pixels, for PNG and Huffman-coded JPEG files too small to
// hold the size they claim; `error`, when given, then receives a one-line
// reason. Prints nothing, so it may be used to test whether bytes are an
// image. Only a file this program wrote itself may raise `maxPixels`.
std::optional<Image> DecodeImage(const Bytes& bytes, std::string* error = nullptr,
                                 long long maxPixels = kMaxDecodedPixels);

// Why bytes give no image.
enum class DecodeFailure {
    NotAnImage,  // no PNG, JPEG or BMP signature (an empty buffer included)
    TooLarge,    // an image larger than the decoders' bound
    Damaged,     // an image of a known format that is truncated or corrupt
};

// Why DecodeImage, with its default bound, gives no image for `bytes`;
// nothing when it gives one.
std::optional<DecodeFailure> WhyUndecodable(const Bytes& bytes);

// The formats a picture is saved in.
enum class ImageFormat { Jpeg, Png, Bmp };

// The format a SaveFormat text names: "jpg", "png" or "bmp", compared byte for
// byte. Nothing for any other text, the empty one included.
std::optional<ImageFormat> ParseImageFormat(std::string_view saveFormat);

// The file-name extension of a format: "jpg", "png" or "bmp".
std::string_view Extension(ImageFormat format);

// Encodes `image` as a complete file of `format`:
//   Jpeg: baseline JFIF, 3 components, quality 100 (every quantisation entry
//         1), Huffman tables optimised for the image, no smoothing;
//   Png:  8-bit RGB (colour type 2), Adam7 interlace, chunks IHDR, IDAT, IEND;
//   Bmp:  14- and 40-byte headers, 24-bit BGR rows bottom-up, padded to 4.
// Returns nothing (and a reason in `error`) when the image is not well formed
// (sides 1..kMaxImageDimension, rgb of 3 * width * height bytes) or the
// library fails.
std::optional<Bytes> EncodeImage(const Image& image, ImageFormat format, std::string* error = nullptr);

}  // namespace save
