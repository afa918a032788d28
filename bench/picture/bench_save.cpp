// The cost of one save, beside libpng and libjpeg encoding the same pixels
// with the same settings and nothing else.
//
//   bench_save [folder] [runs]
//
// folder: where the files are written (default: a new folder under /tmp,
// removed at the end); runs: how many times each figure is measured, the
// median is printed (default 21).
#include "payload/bytes.h"
#include "picture/image.h"
#include "picture/image_file.h"
#include "save/atomic_write.h"
#include "save/naming.h"
#include "save/save_procedure.h"

#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <cstdio>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>

namespace {

using payload::Bytes;
using picture::Image;

// Dark and light modules of 8 pixels in a fixed random pattern.
Image QrLikePicture(int size) {
    // Each module is kModule pixels square; sizes that are not a multiple of it leave a narrower
    // last row and column of modules.
    constexpr int kModule = 8;
    // The module count is rounded up so that the whole picture is covered: a size of 300 gives
    // (300 + 7) / 8 = 38 modules, and the 38th one is only 300 - 37 * 8 = 4 pixels wide.
    const int modules = (size + kModule - 1) / kModule;
    // A fixed seed gives the same pattern on every run, so every format and size encodes the same
    // pixels.
    std::mt19937 random(7);
    std::vector<std::uint8_t> dark(static_cast<std::size_t>(modules) * modules);
    for (auto& module : dark)
        module = random() & 1;
    // Pixels are stored as three bytes each, row after row, with no padding between rows.
    Image image{size, size, Bytes(3 * static_cast<std::size_t>(size) * size)};
    // The pixel at (x, y) takes the module at (y / 8) * modules + x / 8, and all three of its
    // channels are set to 0 when that module is dark and to 255 when it is light.
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            std::fill_n(image.rgb.begin() + 3 * (static_cast<std::size_t>(y) * size + x), 3,
                        dark[(y / kModule) * modules + x / kModule] ? 0 : 255);
    return image;
}

// libpng alone: RGB, 8 bits, Adam7, default compression and filters, to memory.
// The default error handling ends the process, which a benchmark may do.
void AppendPng(png_structp png, png_bytep data, png_size_t length) {
    // The write callback gets back the Bytes that was registered with png_set_write_fn, and it
    // appends each chunk of encoded output to that Bytes.
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// libpng needs a flush callback, but there is nothing to flush when the output goes to memory.
void NoFlush(png_structp) {}

Bytes RawPng(const Image& image) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // `out` is a local that outlives the write struct, so the callback's pointer stays valid until
    // png_destroy_write_struct.
    png_set_write_fn(png, &out, AppendPng, NoFlush);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_ADAM7,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Each row pointer is 3 * width bytes past the previous one. The const_cast is needed because
    // libpng's row type is not const.
    std::vector<png_bytep> rows(image.height);
    for (int y = 0; y < image.height; ++y)
        rows[y] = const_cast<png_bytep>(image.rgb.data()) + 3 * static_cast<std::size_t>(image.width) * y;
    // png_write_image takes every row at once, which lets libpng make the Adam7 passes itself.
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// libjpeg alone: quality 100, optimised Huffman tables, no smoothing, to memory.
Bytes RawJpeg(const Image& image) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    // The standard error manager's default error exit ends the process, in the same way as the
    // libpng error handling above.
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // With jpeg_mem_dest, libjpeg allocates the buffer and grows it as needed, and it sets `size`
    // when compression finishes. The caller frees the buffer afterwards.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    // The size, the component count and the colour space must be set before jpeg_set_defaults,
    // because the defaults it picks depend on the input colour space.
    cinfo.image_width = image.width;
    cinfo.image_height = image.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE forces the quantisation tables into the baseline range.
    jpeg_set_quality(&cinfo, 100, TRUE);
    cinfo.optimize_coding = TRUE;
    cinfo.smoothing_factor = 0;
    jpeg_start_compress(&cinfo, TRUE);
    // One scanline is written per call, and each call advances next_scanline until the whole
    // picture has been written.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row =
            const_cast<JSAMPROW>(image.rgb.data()) + 3 * static_cast<std::size_t>(image.width) * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    // The output is copied while the buffer is still valid, because it is freed two lines below.
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

// Median wall time of `runs` calls, in milliseconds.
double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // The median is found by partial sorting. With 21 runs it is the element at index 10; with an
    // even count such as 4, runs / 2 = 2 picks the upper of the two middle values. main keeps runs
    // at 1 or more, so the index always exists.
    std::nth_element(times.begin(), times.begin() + runs / 2, times.end());
    return times[runs / 2];
}

// On any failed step the program prints which step failed and exits with status 1, so no timing is
// printed for a broken run.
void Require(bool ok, const char* what) {
    if (!ok) {
        std::fprintf(stderr, "bench_save: %s failed\n", what);
        std::exit(1);
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string folder = argc > 1 ? argv[1] : "";
    // atoi gives 0 for text that is not a number, and max then raises that to a single run.
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 21;
    // Only a folder that this program made itself is removed at the end.
    const bool ownFolder = folder.empty();
    if (ownFolder) {
        // mkdtemp rewrites the XXXXXX in place, which is why the template sits in a writable
        // array.
        char name[] = "/tmp/bench_save.XXXXXX";
        Require(mkdtemp(name) != nullptr, "mkdtemp");
        folder = name;
    }

    const Image picture = QrLikePicture(300);
    // The PNG encoding of the source picture is the input that the whole procedure decodes, scales
    // and saves.
    const std::optional<Bytes> fetched = picture::EncodeImage(picture, picture::ImageFormat::Png);
    Require(fetched.has_value(), "encoding the source picture");
    // A fixed time makes SavedFilePath give the same path on every run; tm_year counts from 1900
    // and tm_mon counts from 0.
    std::tm time{};
    time.tm_year = 2016 - 1900;
    time.tm_mon = 11;
    time.tm_mday = 30;
    time.tm_hour = 21;

    std::printf("folder %s, median of %d runs, times in ms\n", folder.c_str(), runs);
    std::printf("%-6s %-11s %9s %9s %9s %9s %9s %9s\n", "format", "size", "raw", "encode", "save", "save/raw", "full",
                "bytes");
    for (picture::ImageFormat format :
         {picture::ImageFormat::Jpeg, picture::ImageFormat::Png, picture::ImageFormat::Bmp}) {
        for (int size : {300, 1200}) {
            // The 1200 size comes from nearest-neighbour scaling of the 300 picture.
            const Image image = size == picture.width ? picture : picture::ScaleNearest(picture, size, size);
            // Every save of one format and size writes to this one path and replaces the previous
            // file.
            const std::string path = save::SavedFilePath(folder, time, format);
            std::size_t fileBytes = 0;

            // For BMP there is no raw encoder to compare against, so raw stays 0 and the row
            // prints "-" in its place.
            double raw = 0;
            if (format == picture::ImageFormat::Jpeg)
                raw = MedianMs(runs, [&] { Require(!RawJpeg(image).empty(), "raw JPEG"); });
            else if (format == picture::ImageFormat::Png)
                raw = MedianMs(runs, [&] { Require(!RawPng(image).empty(), "raw PNG"); });
            const double encode =
                MedianMs(runs, [&] { Require(picture::EncodeImage(image, format).has_value(), "EncodeImage"); });
            // One save as the button does it once the picture is decoded.
            const double saveMs = MedianMs(runs, [&] {
                const std::optional<Bytes> bytes = picture::EncodeImage(image, format);
                Require(bytes && save::WriteFileAtomically(path, *bytes).ok(), "encode and write");
                // After the runs, fileBytes holds the size written by the last run.
                fileBytes = bytes->size();
            });
            // The whole procedure: decode the fetched PNG, scale, encode, write.
            const std::string sizeText = std::to_string(size);
            // The request carries the width and height as text, the same way a user types them.
            const save::SaveRequest request{*fetched, sizeText, sizeText, folder,
                                            std::string(picture::Extension(format))};
            const double full = MedianMs(runs, [&] {
                // The clock callback returns the same fixed time on every call.
                Require(!save::SavePicture(request, [&] { return time; }).savedPath.empty(), "SavePicture");
            });
            // The file at `path` is removed before the next size or format writes there.
            std::remove(path.c_str());

            char sizeLabel[32];
            std::snprintf(sizeLabel, sizeof sizeLabel, "%dx%d", size, size);
            // The save/raw column divides the time of one save by the time of the bare library
            // encode.
            if (raw > 0)
                std::printf("%-6s %-11s %9.3f %9.3f %9.3f %9.2f %9.3f %9zu\n", picture::Extension(format).data(),
                            sizeLabel, raw, encode, saveMs, saveMs / raw, full, fileBytes);
            else
                std::printf("%-6s %-11s %9s %9.3f %9.3f %9s %9.3f %9zu\n", picture::Extension(format).data(), sizeLabel,
                            "-", encode, saveMs, "-", full, fileBytes);
        }
    }
    // std::filesystem::remove takes away a directory only when it is empty.
    if (ownFolder) std::filesystem::remove(folder);
    return 0;
}
