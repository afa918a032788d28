// Format recognition by signature and the encoder choice.
#include "picture/image_file.h"

#include "picture/bmp_codec.h"
#include "picture/codec.h"
#include "picture/jpeg_codec.h"
#include "picture/png_codec.h"

#include <algorithm>
#include <string_view>

namespace picture {
namespace {

bool StartsWith(const Bytes& bytes, std::initializer_list<std::uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

constexpr std::string_view kUnknownFormatReason = "not a PNG, JPEG or BMP image";

}  // namespace

// The bound: the window asks for 300 x 300, and the largest symbol (177
// modules and a quiet zone of 4 a side) takes 185 x 185 at one pixel a
// module, so 1024 x 1024 leaves room for 5 pixels a module or a service
// answering three times larger than asked. A file of a few hundred bytes can
// claim any size (an arithmetic-coded JPEG decodes missing data as zeros).
std::optional<Image> DecodeImage(const Bytes& bytes, std::string* error, long long maxPixels) {
    std::string reason;
    std::optional<Image> image;
    if (StartsWith(bytes, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}))
        image = codec::DecodePng(bytes, maxPixels, reason);
    else if (StartsWith(bytes, {0xFF, 0xD8, 0xFF}))
        image = codec::DecodeJpeg(bytes, maxPixels, reason);
    else if (StartsWith(bytes, {'B', 'M'}))
        image = codec::DecodeBmp(bytes, maxPixels, reason);
    else
        reason = kUnknownFormatReason;
    if (!image && error) *error = reason.empty() ? "unreadable image" : reason;
    return image;
}

std::optional<DecodeFailure> WhyUndecodable(const Bytes& bytes) {
    std::string reason;
    if (DecodeImage(bytes, &reason)) return std::nullopt;
    if (reason == kUnknownFormatReason) return DecodeFailure::NotAnImage;
    if (reason.ends_with(codec::kTooLargeReason)) return DecodeFailure::TooLarge;
    return DecodeFailure::Damaged;
}

std::optional<ImageFormat> ParseImageFormat(std::string_view saveFormat) {
    for (ImageFormat format : {ImageFormat::Jpeg, ImageFormat::Png, ImageFormat::Bmp})
        if (saveFormat == Extension(format)) return format;
    return std::nullopt;
}

std::string_view Extension(ImageFormat format) {
    switch (format) {
    case ImageFormat::Jpeg: return "jpg";
    case ImageFormat::Png: return "png";
    case ImageFormat::Bmp: return "bmp";
    }
    return {};
}

std::optional<Bytes> EncodeImage(const Image& image, ImageFormat format, std::string* error) {
    std::string reason;
    std::optional<Bytes> bytes;
    if (!IsWellFormed(image)) {
        reason = "the image is empty, too large or its pixel buffer has the wrong size";
    } else {
        switch (format) {
        case ImageFormat::Jpeg: bytes = codec::EncodeJpeg(image, reason); break;
        case ImageFormat::Png: bytes = codec::EncodePng(image, reason); break;
        case ImageFormat::Bmp: bytes = codec::EncodeBmp(image, reason); break;
        }
    }
    if (!bytes && error) *error = reason;
    return bytes;
}

}  // namespace picture
