/*
 * Builds image files for tests byte by byte or through libraries, and reads some back. PNG files
 * come from a list of chunks, each written with its length and CRC, and ReadPngChunks parses such
 * files back, rejecting truncation or a wrong CRC; BMP files get a 14-byte file header and a
 * 40-byte info header; JPEG files come from libjpeg writing into memory, and ReadJpegSegments
 * walks their markers. MakeImage and QrLikeImage fill picture::Image with RGB bytes, and
 * StderrCapture points descriptor 2 at a temporary file until Finish puts it back.
 */
#include "support/image_files.h"

#include <jpeglib.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <utility>

namespace testsupport {
namespace {

void PutU32Big(Bytes& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

std::uint32_t U32Big(const Bytes& bytes, std::size_t at) {
    // Widening the first byte before << 24 keeps a byte of 0x80 or more out of an int's sign bit;
    // the caller must leave 4 bytes at `at`.
    return std::uint32_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
}

void PutU32Little(Bytes& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void PutU16Little(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

std::uint32_t ChunkCrc(const std::string& type, const Bytes& data) {
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type.data()), 4);
    if (!data.empty())  // crc32() with a null buffer restarts at the initial value
        crc = crc32(crc, data.data(), static_cast<uInt>(data.size()));
    return static_cast<std::uint32_t>(crc);
}

const Bytes kPngSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

}  // namespace

Bytes PngFile(const std::vector<PngChunk>& chunks) {
    // Chunks go out in the given order with no checks, so a list lacking IHDR or IEND still makes
    // a file; each type must be 4 characters, as ChunkCrc reads exactly 4.
    Bytes out = kPngSignature;
    for (const PngChunk& chunk : chunks) {
        PutU32Big(out, static_cast<std::uint32_t>(chunk.data.size()));
        out.insert(out.end(), chunk.type.begin(), chunk.type.end());
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        PutU32Big(out, ChunkCrc(chunk.type, chunk.data));
    }
    return out;
}

PngChunk Ihdr(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType) {
    Bytes data;
    PutU32Big(data, width);
    PutU32Big(data, height);
    // Bit depth and colour type are taken unchecked; the three zeros are the compression, filter
    // and interlace fields.
    data.insert(data.end(), {static_cast<std::uint8_t>(bitDepth), static_cast<std::uint8_t>(colourType), 0, 0, 0});
    return {"IHDR", data};
}

PngChunk Idat(const Bytes& rows, std::size_t rowBytes) {
    Bytes filtered;
    // rows holds whole rows back to back, so rowBytes must be nonzero and divide rows.size(); 2
    // rows of 2 bytes, a b c d, become 0 a b 0 c d before deflate.
    for (std::size_t at = 0; at < rows.size(); at += rowBytes) {
        filtered.push_back(0);
        filtered.insert(filtered.end(), rows.begin() + at, rows.begin() + at + rowBytes);
    }
    uLongf size = compressBound(filtered.size());
    Bytes deflated(size);
    compress(deflated.data(), &size, filtered.data(), filtered.size());
    deflated.resize(size);
    return {"IDAT", deflated};
}

PngChunk Iend() {
    return {"IEND", {}};
}

std::optional<std::vector<PngChunk>> ReadPngChunks(const Bytes& png) {
    if (png.size() < 8 || !std::equal(kPngSignature.begin(), kPngSignature.end(), png.begin())) return std::nullopt;
    std::vector<PngChunk> chunks;
    for (std::size_t at = 8; at < png.size();) {
        // A chunk needs at least 12 bytes: length, type and CRC. Comparing length with what
        // remains, rather than adding it to at, cannot wrap around.
        if (png.size() - at < 12) return std::nullopt;
        const std::uint32_t length = U32Big(png, at);
        if (length > png.size() - at - 12) return std::nullopt;
        PngChunk chunk{std::string(png.begin() + at + 4, png.begin() + at + 8),
                       Bytes(png.begin() + at + 8, png.begin() + at + 8 + length)};
        if (U32Big(png, at + 8 + length) != ChunkCrc(chunk.type, chunk.data)) return std::nullopt;
        chunks.push_back(std::move(chunk));
        at += 12 + length;
    }
    return chunks;
}

Bytes BmpFile(std::int32_t width, std::int32_t height, int bitsPerPixel, const Bytes& palette, const Bytes& pixels) {
    // 54 is the 14-byte file header plus the 40-byte info header; a palette of 256 four-byte
    // entries gives 54 + 1024 = 1078 as the pixel offset.
    const auto offset = static_cast<std::uint32_t>(54 + palette.size());
    Bytes out = {'B', 'M'};
    PutU32Little(out, offset + static_cast<std::uint32_t>(pixels.size()));
    PutU32Little(out, 0);
    PutU32Little(out, offset);
    PutU32Little(out, 40);
    PutU32Little(out, static_cast<std::uint32_t>(width));
    PutU32Little(out, static_cast<std::uint32_t>(height));
    PutU16Little(out, 1);
    PutU16Little(out, static_cast<std::uint16_t>(bitsPerPixel));
    for (int field = 0; field < 4; ++field)  // compression, image size, resolutions
        PutU32Little(out, 0);
    PutU32Little(out, static_cast<std::uint32_t>(palette.size() / 4));  // colours used
    PutU32Little(out, 0);
    out.insert(out.end(), palette.begin(), palette.end());
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

namespace {

// A JPEG of `samples` (rows of width * components bytes, top to bottom) made
// with libjpeg's defaults, then `configure`'s settings.
Bytes CompressJpeg(int width, int height, int components, J_COLOR_SPACE space, const Bytes& samples,
                   const std::function<void(jpeg_compress_struct&)>& configure) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);  // a fixture of valid pixels cannot fail
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // libjpeg allocates and grows the buffer, which is why it is released with free once copied
    // out.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // in_color_space must be set before jpeg_set_defaults, which reads it, and configure runs
    // after it so its settings are not reset.
    jpeg_set_defaults(&cinfo);
    configure(cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * components;
    while (cinfo.next_scanline < cinfo.image_height) {
        // Row next_scanline starts next_scanline * rowBytes bytes in, so samples must hold height
        // * rowBytes bytes.
        JSAMPROW row = const_cast<std::uint8_t*>(samples.data()) + cinfo.next_scanline * rowBytes;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    free(buffer);
    return out;
}

}  // namespace

Bytes JpegFile(int width, int height, JpegColour colour, const Bytes& samples, JpegCoding coding) {
    const int components = colour == JpegColour::Grey ? 1 : colour == JpegColour::Rgb ? 3 : 4;
    const J_COLOR_SPACE space = colour == JpegColour::Grey  ? JCS_GRAYSCALE
                                : colour == JpegColour::Rgb ? JCS_RGB
                                                            : JCS_CMYK;
    return CompressJpeg(width, height, components, space, samples, [coding](jpeg_compress_struct& cinfo) {
        // Quality 100 with baseline forcing on; progression and arithmetic coding each come only
        // from `coding`.
        jpeg_set_quality(&cinfo, 100, TRUE);
        if (coding == JpegCoding::Progressive) jpeg_simple_progression(&cinfo);
        cinfo.arith_code = coding == JpegCoding::Arithmetic;
    });
}

Bytes ScanHeavyJpeg(int scans) {
    // libjpeg's limit on the point transform of 8-bit samples.
    constexpr int kMaxPointTransform = 10;
    std::vector<jpeg_scan_info> script;
    const auto add = [&](int components, int component, int first, int last, int high, int low) {
        if (static_cast<int>(script.size()) >= scans) return;
        jpeg_scan_info scan{};
        scan.comps_in_scan = components;
        for (int i = 0; i < components; ++i)
            scan.component_index[i] = component + i;
        scan.Ss = first;
        scan.Se = last;
        scan.Ah = high;
        scan.Al = low;
        script.push_back(scan);
    };
    // First the DC of all three components: a first scan at Al = 10, then refinements with Ah = Al
    // + 1 down to Al = 0, 11 scans in all.
    for (int low = kMaxPointTransform; low >= 0; --low)
        add(3, 0, 0, 0, low == kMaxPointTransform ? 0 : low + 1, low);
    // Then each component's AC coefficients one at a time, 11 scans each, for 11 + 3 * 63 * 11 =
    // 2090 scans at most; add stops at `scans`, so scans = 5 gives the DC first scan and four
    // refinements.
    for (int component = 0; component < 3; ++component)
        for (int coefficient = 1; coefficient < 64; ++coefficient)
            for (int low = kMaxPointTransform; low >= 0; --low)
                add(1, component, coefficient, coefficient, low == kMaxPointTransform ? 0 : low + 1, low);

    return CompressJpeg(16, 16, 3, JCS_RGB, Bytes(3 * 16 * 16, 0x80), [&script](jpeg_compress_struct& cinfo) {
        // Every component at 1 x 1 sampling instead of libjpeg's default subsampling.
        for (int component = 0; component < 3; ++component)
            cinfo.comp_info[component].h_samp_factor = cinfo.comp_info[component].v_samp_factor = 1;
        cinfo.arith_code = TRUE;
        cinfo.scan_info = script.data();
        cinfo.num_scans = static_cast<int>(script.size());
    });
}

Bytes JpegClaiming(Bytes jpeg, int width, int height) {
    // Rewrites the first 0xFF followed by a listed marker anywhere in the bytes: after the 2-byte
    // marker come a 2-byte length and a precision byte, so height sits at at + 5 and width at at +
    // 7, big-endian. Only the low 16 bits are kept, so width 70000 is stored as 4464; with no
    // match the bytes come back unchanged.
    for (std::size_t at = 0; at + 9 < jpeg.size(); ++at) {
        const std::uint8_t marker = jpeg[at + 1];
        if (jpeg[at] == 0xFF &&
            (marker == 0xC0 || marker == 0xC1 || marker == 0xC2 || marker == 0xC9 || marker == 0xCA)) {
            jpeg[at + 5] = static_cast<std::uint8_t>(height >> 8);
            jpeg[at + 6] = static_cast<std::uint8_t>(height);
            jpeg[at + 7] = static_cast<std::uint8_t>(width >> 8);
            jpeg[at + 8] = static_cast<std::uint8_t>(width);
            break;
        }
    }
    return jpeg;
}

std::optional<std::vector<JpegSegment>> ReadJpegSegments(const Bytes& jpeg) {
    std::vector<JpegSegment> segments;
    std::size_t at = 0;
    while (at + 2 <= jpeg.size()) {
        if (jpeg[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = jpeg[at + 1];
        at += 2;
        if (marker == 0xD8 || marker == 0xD9) {
            segments.push_back({marker, {}});
            continue;
        }
        if (at + 2 > jpeg.size()) return std::nullopt;
        const std::size_t length = std::size_t{jpeg[at]} << 8 | jpeg[at + 1];
        // The length counts its own two bytes but not the marker: 17 gives 15 payload bytes.
        if (length < 2 || at + length > jpeg.size()) return std::nullopt;
        segments.push_back({marker, Bytes(jpeg.begin() + at + 2, jpeg.begin() + at + length)});
        at += length;
        if (marker == 0xDA) {
            // Entropy-coded data runs to the next marker that is neither a
            // stuffed 0xFF00 nor a restart marker.
            while (at + 1 < jpeg.size() &&
                   !(jpeg[at] == 0xFF && jpeg[at + 1] != 0x00 && (jpeg[at + 1] < 0xD0 || jpeg[at + 1] > 0xD7)))
                ++at;
        }
    }
    // Entropy data must end at a marker: when none follows, the skip stops one byte short of the
    // end and this check rejects the file.
    if (at != jpeg.size()) return std::nullopt;
    return segments;
}

picture::Image MakeImage(int width, int height, const std::vector<std::uint32_t>& pixels) {
    // Each pixel is 0xRRGGBB; the top byte is ignored, and nothing ties the count to width *
    // height.
    picture::Image image{width, height, {}};
    for (std::uint32_t pixel : pixels)
        image.rgb.insert(image.rgb.end(), {static_cast<std::uint8_t>(pixel >> 16),
                                           static_cast<std::uint8_t>(pixel >> 8), static_cast<std::uint8_t>(pixel)});
    return image;
}

picture::Image QrLikeImage(int size, int moduleSize) {
    std::mt19937 random(5);
    // Modules round up: size 100 with moduleSize 7 gives 15, the last row and column of modules
    // showing only 2 pixels; the fixed seed repeats the pattern each run.
    const int modules = (size + moduleSize - 1) / moduleSize;
    std::vector<bool> dark(static_cast<std::size_t>(modules) * modules);
    for (std::size_t i = 0; i < dark.size(); ++i)
        dark[i] = random() & 1;
    picture::Image image{size, size, Bytes(3 * static_cast<std::size_t>(size) * size)};
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const std::uint8_t value = dark[(y / moduleSize) * modules + x / moduleSize] ? 0 : 255;
            std::fill_n(image.rgb.begin() + 3 * (static_cast<std::size_t>(y) * size + x), 3, value);
        }
    return image;
}

StderrCapture::StderrCapture() : file_(std::tmpfile()) {
    if (!file_) {
        failure_ = std::string("stderr not captured: no temporary file: ") + std::strerror(errno);
        return;
    }
    // Flushing first sends text already buffered to the real stderr, not into the capture.
    std::fflush(stderr);
    savedFd_ = dup(2);
    // dup2 points descriptor 2 at the file, so writes straight to descriptor 2 are caught too, not
    // only those through stdio.
    if (savedFd_ < 0 || dup2(fileno(file_), 2) < 0) {
        failure_ = std::string("stderr not captured: ") + std::strerror(errno);
        if (savedFd_ >= 0) close(savedFd_);
        std::fclose(file_);
        file_ = nullptr;
    }
}

StderrCapture::~StderrCapture() {
    Finish();
}

std::string StderrCapture::Finish() {
    // After a failed capture the message comes back once; later calls, the destructor's included,
    // return an empty string.
    if (!file_) return std::exchange(failure_, {});
    std::fflush(stderr);
    dup2(savedFd_, 2);
    close(savedFd_);
    std::string text;
    std::rewind(file_);
    for (int c; (c = std::fgetc(file_)) != EOF;)
        text += static_cast<char>(c);
    std::fclose(file_);
    file_ = nullptr;
    return text;
}

}  // namespace testsupport
