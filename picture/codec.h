// What the codecs share: the decoders' size bound and the frames the decoders
// and encoders run their C library in.
#pragma once

#include "picture/image.h"

#include <cstddef>
#include <optional>
#include <string>

namespace picture::codec {

// The reason each decoder gives, after its format's name, for a picture that
// DecodedPixelBytes turns down.
inline constexpr char kTooLargeReason[] = "image larger than the decoding limit";

// As PixelBytes, and nothing too for more than maxPixels pixels: the
// decoders' bound.
std::optional<std::size_t> DecodedPixelBytes(long long width, long long height, int channels, long long maxPixels);

// The output room an encoder starts with (64 KiB), doubled whenever it is
// full: a saved QR picture takes a few tens of KiB, and room for the worst
// case would cost more to clear than the encoding itself.
inline constexpr std::size_t kInitialOutputBytes = 64 * 1024;

// Hands `job` (members data, size, maxPixels, pixels, error.text) the file's
// bytes, the bound and `pixels` to fill, then `run(&job)` decodes; false, with
// its error.text in `error`, when it fails.
template <typename Job>
bool DecodeWith(bool (*run)(Job*), Job& job, const Bytes& bytes, long long maxPixels, Bytes& pixels,
                std::string& error) {
    job.data = bytes.data();
    job.size = bytes.size();
    job.maxPixels = maxPixels;
    job.pixels = &pixels;
    if (run(&job)) return true;
    error = job.error.text;
    return false;
}

// Hands `job` (members image, out, used, error.text) room of
// kInitialOutputBytes, then `run(&job)` writes out[0, used); nothing, with
// its error.text or `outOfMemory` in `error`, when that fails.
template <typename Job>
std::optional<Bytes> EncodeWith(bool (*run)(Job*), const Image& image, const char* outOfMemory, std::string& error) {
    Bytes out;
    Job job{};
    job.image = &image;
    job.out = &out;
    if (!ResizeBuffer(&out, kInitialOutputBytes)) {
        error = outOfMemory;
        return std::nullopt;
    }
    if (!run(&job)) {
        error = job.error.text;
        return std::nullopt;
    }
    out.resize(job.used);
    return out;
}

}  // namespace picture::codec
