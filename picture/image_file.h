// Picture files: PNG, JPEG and BMP recognised by content and decoded, and the
// saved formats encoded. Plain C++, no GUI.
#pragma once

#include "picture/image.h"

#include <optional>
#include <string>
#include <string_view>

namespace picture {

// The most pixels a decoded picture may have (1024 x 1024): about 30 MiB and
// a few tenths of a second at most, whatever size a file claims.
inline constexpr long long kMaxDecodedPixels = 1024 * 1024;

// PNG, JPEG (not CMYK) or BMP bytes, recognised by content, decoded; nothing,
// and a one-line reason in `error`, for unknown or damaged bytes or more than
// kMaxImageDimension a side or `maxPixels` (raised only for this program's own
// files). Prints nothing. Each codec's header says which variants it takes.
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

// `image` as a complete file of `format` (as EncodeJpeg, EncodePng, EncodeBmp
// make it); nothing, and a reason in `error`, when the image is not well
// formed (IsWellFormed) or the library fails.
std::optional<Bytes> EncodeImage(const Image& image, ImageFormat format, std::string* error = nullptr);

}  // namespace picture
