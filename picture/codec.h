// What the codecs share: the size bound every decoder checks before it
// allocates pixels, and the frames the decoders and encoders run their C
// library in.
#pragma once

#include "picture/image.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace save::codec {

// The reason each decoder gives, after its format's name, for a picture that
// DecodedPixelBytes turns down.
inline constexpr char kTooLargeReason[] = "image larger than the decoding limit";

// As PixelBytes, and nothing too for more than maxPixels pixels: the
// decoders' bound.
std::optional<std::size_t> DecodedPixelBytes(long long width, long long height, int channels, long long maxPixels);

// The output room an encoder starts with, doubled whenever it is full. A
// saved QR picture takes a few tens of KiB; room for the worst case would
// cost more to clear than the encoding itself.
inline constexpr std::size_t kInitialOutputBytes = 64 * 1024;

// The frame both library decoders run in: `job` gets the file's bytes, the
// pixel bound and `pixels` to fill, then `run(&job)` decodes, or leaves a
// reason in error.text, which then goes to `error`. `Job` holds the members
// data, size, maxPixels, pixels and error.text.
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

// The frame both encoders run their library in: room of kInitialOutputBytes,
// then `run(&job)`, which writes out[0, used) or leaves a reason in
// error.text. `Job` holds the members image, out, used and error.text.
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

}  // namespace save::codec
