#include "support/picture_fixtures.h"

#include "proof/scan.h"
#include "proof/zbar_scan.h"
#include "service/core/qr_service.h"

#include <algorithm>
#include <random>
#include <stdexcept>

namespace testsupport {

std::string Chinese672() {
    std::string text;
    for (int i = 0; i < 224; ++i)
        text += "码";
    return text;
}

save::Image Turned(const save::Image& image) {
    save::Image turned{image.height, image.width, std::vector<std::uint8_t>(image.rgb.size())};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            std::copy_n(&image.rgb[3 * (static_cast<std::size_t>(y) * image.width + x)], 3,
                        &turned.rgb[3 * (static_cast<std::size_t>(x) * turned.width + image.height - 1 - y)]);
    return turned;
}

save::Image ServicePicture(const std::string& text, int widthPx, int marginPx) {
    const auto png = qrservice::RenderQrPng({.text = text, .marginPx = marginPx, .widthPx = widthPx});
    if (const auto* refusal = std::get_if<qrservice::ErrorAnswer>(&png)) throw std::runtime_error(refusal->reason);
    const auto image = save::DecodeImage(std::get<std::vector<std::uint8_t>>(png));
    if (!image) throw std::runtime_error("the service's picture does not decode");
    return *image;
}

save::Image SymbolPicture(const std::string& text) {
    // One pixel a module: the width is the symbol's modules and 8.
    for (int width = 29; width <= 185; width += 4) {
        const auto png = qrservice::RenderQrPng({.text = text, .marginPx = 4, .widthPx = width});
        if (!std::holds_alternative<std::vector<std::uint8_t>>(png)) continue;
        if (const auto symbol = save::DecodeImage(std::get<std::vector<std::uint8_t>>(png))) return *symbol;
    }
    throw std::runtime_error("no symbol holds the text");
}

save::Image NearestNeighbourPicture(const std::string& text, int side) {
    return save::ScaleNearest(SymbolPicture(text), side, side);
}

save::Image SideBySide(const save::Image& left, const save::Image& right, int gap) {
    save::Image both = PlainPicture(left.width + gap + right.width, std::max(left.height, right.height), 255);
    const auto place = [&both](const save::Image& part, int x0) {
        for (int y = 0; y < part.height; ++y)
            std::copy_n(&part.rgb[3 * static_cast<std::size_t>(y) * part.width], 3 * part.width,
                        &both.rgb[3 * (static_cast<std::size_t>(y) * both.width + x0)]);
    };
    place(left, 0);
    place(right, left.width + gap);
    return both;
}

save::Image WithModuleCentres(const std::string& text, int modulePx, const std::string& centreText,
                              std::uint8_t darkGrey, std::uint8_t lightGrey) {
    const save::Image symbol = SymbolPicture(text);
    const save::Image centres = SymbolPicture(centreText);
    if (symbol.width != centres.width || modulePx % 2 == 0)
        throw std::runtime_error("the symbols differ in size, or a module has no centre pixel");
    save::Image picture = save::ScaleNearest(symbol, symbol.width * modulePx, symbol.height * modulePx);
    for (int row = 0; row < symbol.height; ++row) {
        for (int column = 0; column < symbol.width; ++column) {
            const bool dark = centres.rgb[3 * (static_cast<std::size_t>(row) * centres.width + column)] < 128;
            const std::size_t at = 3 * (static_cast<std::size_t>(row * modulePx + modulePx / 2) * picture.width +
                                        column * modulePx + modulePx / 2);
            std::fill_n(&picture.rgb[at], 3, dark ? darkGrey : lightGrey);
        }
    }
    return picture;
}

save::Image FinderPatternGrid(int side, int across) {
    save::Image image{side, side, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(side) * side, 255)};
    const int cell = side / across;
    const int module = cell / 8;
    for (int row = 0; row < across; ++row) {
        for (int column = 0; column < across; ++column) {
            for (int y = 0; y < 7 * module; ++y) {
                for (int x = 0; x < 7 * module; ++x) {
                    const int mx = x / module;
                    const int my = y / module;
                    const bool ring = mx == 0 || my == 0 || mx == 6 || my == 6;
                    const bool core = mx >= 2 && mx <= 4 && my >= 2 && my <= 4;
                    if (!ring && !core) continue;
                    const std::size_t at = 3 * (static_cast<std::size_t>(row * cell + y) * side + column * cell + x);
                    image.rgb[at] = image.rgb[at + 1] = image.rgb[at + 2] = 0;
                }
            }
        }
    }
    return image;
}

std::vector<NamedPicture> HostilePictures() {
    return {
        {"4096 finder patterns in 512 x 512", FinderPatternGrid(512, 64)},
        {"1764 finder patterns in 1024 x 1024", FinderPatternGrid(1024, 42)},
        {"black 8192 x 128", PlainPicture(8192, 128, 0)},
        {"noise 1024 x 1024", NoisePicture(1024, 1024)},
    };
}

save::Image PlainPicture(int width, int height, std::uint8_t grey) {
    return {width, height, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(width) * height, grey)};
}

save::Image NoisePicture(int width, int height) {
    save::Image image = PlainPicture(width, height, 255);
    std::mt19937 random(20161230);
    for (std::size_t i = 0; i < image.rgb.size(); i += 3)
        if (random() & 1) image.rgb[i] = image.rgb[i + 1] = image.rgb[i + 2] = 0;
    return image;
}

BothReadings ReadInBoth(const save::Image& image) {
    const int row = 3 * image.width;
    return {qr::ReadQrPayload(image.rgb.data(), image.width, image.height, row),
            qr::ReadQrPayloadWithZbar(image.rgb.data(), image.width, image.height, row)};
}

bool ReadsInBoth(const save::Image& image, const std::string& payload) {
    const BothReadings read = ReadInBoth(image);
    return read.zxing == payload && read.zbar == payload;
}

qr::Bytes PngBytes(const save::Image& image) {
    const auto png = save::EncodeImage(image, save::ImageFormat::Png);
    if (!png) throw std::runtime_error("the picture does not encode");
    return *png;
}

}  // namespace testsupport
