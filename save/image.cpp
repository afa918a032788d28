// Format recognition by signature, the encoder choice and scaling.
#include "save/image.h"

#include "save/bmp_codec.h"
#include "save/codec.h"
#include "save/jpeg_codec.h"
#include "save/png_codec.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

namespace save {
namespace {

// Input shorter than the signature never matches, so an empty file ends up with
// kUnknownFormatReason.
bool StartsWith(const Bytes& bytes, std::initializer_list<std::uint8_t> signature) {
    return bytes.size() >= signature.size() && std::equal(signature.begin(), signature.end(), bytes.begin());
}

// WhyUndecodable tells NotAnImage apart by comparing against this exact text.
constexpr std::string_view kUnknownFormatReason = "not a PNG, JPEG or BMP image";

}  // namespace

// Well formed means RGB at 3 bytes a pixel, with both dimensions in range and the buffer exactly
// width * height * 3 bytes.
bool IsWellFormed(const Image& image) {
    const auto size = codec::PixelBytes(image.width, image.height, 3);
    return size && image.rgb.size() == *size;
}

// The format is chosen by its leading bytes, not by any file name. *error is written only on
// failure, and a codec that fails without giving a reason yields "unreadable image".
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
    // A full decode with the default pixel limit is run only to learn the reason.
    if (DecodeImage(bytes, &reason)) return std::nullopt;
    if (reason == kUnknownFormatReason) return DecodeFailure::NotAnImage;
    // Any reason ending in codec::kTooLargeReason counts as TooLarge, whatever text comes before
    // it.
    if (reason.ends_with(codec::kTooLargeReason)) return DecodeFailure::TooLarge;
    return DecodeFailure::Damaged;
}

// Matches only the exact lowercase text that Extension gives, with no dot: "JPG" or "jpeg" give
// nothing.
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
    // Reached only by a value outside the listed enumerators.
    return {};
}

std::optional<Bytes> EncodeImage(const Image& image, ImageFormat format, std::string* error) {
    std::string reason;
    std::optional<Bytes> bytes;
    // Checked before any codec runs, so every encoder gets a buffer that matches its dimensions.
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

// The function try block turns a std::bad_alloc from the column table into an empty Image, the
// same failure result as bad sizes.
Image ScaleNearest(const Image& image, int width, int height) try {
    const auto size = codec::PixelBytes(width, height, 3);
    if (!size || !IsWellFormed(image)) return {};
    // Sample at the centre of each target pixel, so a shrink drops rows and
    // columns evenly instead of always the last ones.
    std::vector<std::size_t> sourceColumn(static_cast<std::size_t>(width));
    for (int x = 0; x < width; ++x)
        sourceColumn[x] = 3 * static_cast<std::size_t>((2LL * x + 1) * image.width / (2LL * width));
    Image scaled{width, height, {}};
    if (!codec::ResizeBuffer(&scaled.rgb, *size)) return {};
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    long long previousY = -1;
    for (int y = 0; y < height; ++y) {
        std::uint8_t* out = scaled.rgb.data() + rowBytes * y;
        const long long sourceY = (2LL * y + 1) * image.height / (2LL * height);
        // sourceY never decreases, so an equal value can only be a repeat. Enlarging 2 rows to 4
        // gives 0, 0, 1, 1, so rows 1 and 3 are copies. previousY starts at -1, so row 0 is always
        // computed.
        if (sourceY == previousY) {  // enlarging repeats rows: copy the one just made
            std::memcpy(out, out - rowBytes, rowBytes);
            continue;
        }
        previousY = sourceY;
        // sourceY stays below image.height because 2y+1 is less than 2 * height.
        const std::uint8_t* row = image.rgb.data() + 3 * static_cast<std::size_t>(image.width) * sourceY;
        for (std::size_t column : sourceColumn) {
            *out++ = row[column];
            *out++ = row[column + 1];
            *out++ = row[column + 2];
        }
    }
    return scaled;
} catch (const std::bad_alloc&) {
    return {};
}

}  // namespace save
