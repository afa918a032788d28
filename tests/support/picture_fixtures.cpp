/*
 * Draws the pictures that the QR tests give to the readers and to the proof. These are symbols
 * rendered by the service, symbols with unusual headers made through libqrencode, other barcode
 * kinds from zxing-cpp, and pictures built pixel by pixel to be slow or confusing to read.
 * Turning, rotating, inverting, pasting and interleaving under a scale combine them into the
 * HostileAnswers table, where each picture carries its expected text and verdict. ReadInBoth,
 * ReadsInBoth and Describe run a picture through zxing-cpp and ZBar and report what each found.
 */
#include "support/picture_fixtures.h"

#include "picture/image_file.h"
#include "proof/scan.h"
#include "proof/zbar_scan.h"
#include "service/core/qr_service.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <qrencode.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>

namespace testsupport {

std::string Chinese672() {
    std::string text;
    for (int i = 0; i < 224; ++i)
        text += "码";
    return text;
}

// A quarter turn clockwise: source pixel (x, y) lands in row x, column height - 1 - y of a picture
// whose width and height are swapped. In a 2 x 3 picture, (0, 0) goes to row 0, column 2, the
// top-right corner.
picture::Image Turned(const picture::Image& image) {
    picture::Image turned{image.height, image.width, std::vector<std::uint8_t>(image.rgb.size())};
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            std::copy_n(&image.rgb[3 * (static_cast<std::size_t>(y) * image.width + x)], 3,
                        &turned.rgb[3 * (static_cast<std::size_t>(x) * turned.width + image.height - 1 - y)]);
    return turned;
}

// Throws with the service's own reason when it refuses, and with a fixed message when its PNG does
// not decode.
picture::Image ServicePicture(const std::string& text, int widthPx, int marginPx) {
    const auto png = service::RenderQrPng({.text = text, .marginPx = marginPx, .widthPx = widthPx});
    if (const auto* refusal = std::get_if<service::ErrorAnswer>(&png)) throw std::runtime_error(refusal->reason);
    const auto image = picture::DecodeImage(std::get<std::vector<std::uint8_t>>(png));
    if (!image) throw std::runtime_error("the service's picture does not decode");
    return *image;
}

// Goes through the widths from 29 (21 modules plus 8) up to 185 (177 plus 8), 4 modules at a time.
// A refusal or an undecodable PNG moves on to the next width, and the first picture that decodes
// is returned.
picture::Image SymbolPicture(const std::string& text) {
    // One pixel a module: the width is the symbol's modules and 8.
    for (int width = 29; width <= 185; width += 4) {
        const auto png = service::RenderQrPng({.text = text, .marginPx = 4, .widthPx = width});
        if (!std::holds_alternative<std::vector<std::uint8_t>>(png)) continue;
        if (const auto symbol = picture::DecodeImage(std::get<std::vector<std::uint8_t>>(png))) return *symbol;
    }
    throw std::runtime_error("no symbol holds the text");
}

picture::Image NearestNeighbourPicture(const std::string& text, int side) {
    return picture::ScaleNearest(SymbolPicture(text), side, side);
}

// A white canvas as wide as both parts and the gap and as tall as the taller part; each part is
// copied row by row from the top edge, so the shorter one leaves white below it.
picture::Image SideBySide(const picture::Image& left, const picture::Image& right, int gap) {
    picture::Image both = PlainPicture(left.width + gap + right.width, std::max(left.height, right.height), 255);
    const auto place = [&both](const picture::Image& part, int x0) {
        for (int y = 0; y < part.height; ++y)
            std::copy_n(&part.rgb[3 * static_cast<std::size_t>(y) * part.width], 3 * part.width,
                        &both.rgb[3 * (static_cast<std::size_t>(y) * both.width + x0)]);
    };
    place(left, 0);
    place(right, left.width + gap);
    return both;
}

// Draws `text` at `modulePx` pixels a module, then makes only the centre pixel of each module
// grey, dark or light after the same module of `centreText`. Read by whole modules, the picture
// gives one text; read by module centres, it gives the other.
picture::Image WithModuleCentres(const std::string& text, int modulePx, const std::string& centreText,
                                 std::uint8_t darkGrey, std::uint8_t lightGrey) {
    const picture::Image symbol = SymbolPicture(text);
    const picture::Image centres = SymbolPicture(centreText);
    // Each module of one symbol is matched with the same module of the other, so their widths must
    // agree, and `modulePx` must be odd: with 5, the centre lies at offset 5 / 2 = 2 both ways.
    if (symbol.width != centres.width || modulePx % 2 == 0)
        throw std::runtime_error("the symbols differ in size, or a module has no centre pixel");
    picture::Image picture = picture::ScaleNearest(symbol, symbol.width * modulePx, symbol.height * modulePx);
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

// Places across x across finder patterns, each at the top-left of a cell of side / across pixels,
// with cell / 8 pixels a module. Each pattern is a 7 x 7 dark ring, a light ring and a 3 x 3 dark
// core, and the eighth module row and column stay light. With (512, 64) the cells are 8 pixels and
// the modules 1 pixel; a side that is not a multiple of `across` leaves a white strip.
picture::Image FinderPatternGrid(int side, int across, bool markedBorders) {
    picture::Image image{side, side, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(side) * side, 255)};
    const int cell = side / across;
    const int module = cell / 8;
    for (int row = 0; row < across; ++row) {
        for (int column = 0; column < across; ++column) {
            for (int y = 0; y < 8 * module; ++y) {
                for (int x = 0; x < 8 * module; ++x) {
                    const int mx = x / module;
                    const int my = y / module;
                    const bool ring = mx < 7 && my < 7 && (mx == 0 || my == 0 || mx == 6 || my == 6);
                    const bool core = mx >= 2 && mx <= 4 && my >= 2 && my <= 4;
                    // In the light border this and the next pattern share, off
                    // the lines through their centres.
                    const bool mark =
                        markedBorders && ((mx == 7 && (my == 1 || my == 5)) || (my == 7 && (mx == 1 || mx == 5)));
                    if (!ring && !core && !mark) continue;
                    const std::size_t at = 3 * (static_cast<std::size_t>(row * cell + y) * side + column * cell + x);
                    image.rgb[at] = image.rgb[at + 1] = image.rgb[at + 2] = 0;
                }
            }
        }
    }
    return image;
}

// Pictures that are costly for a reader: grids of 64 x 64 and 42 x 42 finder patterns, a wide
// black band with no structure, and random black and white pixels.
std::vector<NamedPicture> HostilePictures() {
    return {
        {"4096 finder patterns in 512 x 512", FinderPatternGrid(512, 64)},
        {"1764 finder patterns in 1024 x 1024", FinderPatternGrid(1024, 42)},
        {"black 8192 x 128", PlainPicture(8192, 128, 0)},
        {"noise 1024 x 1024", NoisePicture(1024, 1024)},
    };
}

picture::Image PlainPicture(int width, int height, std::uint8_t grey) {
    return {width, height, std::vector<std::uint8_t>(3 * static_cast<std::size_t>(width) * height, grey)};
}

picture::Image NoisePicture(int width, int height) {
    picture::Image image = PlainPicture(width, height, 255);
    // The fixed seed gives the same noise on every run; each pixel turns black when the
    // generator's low bit is set.
    std::mt19937 random(20161230);
    for (std::size_t i = 0; i < image.rgb.size(); i += 3)
        if (random() & 1) image.rgb[i] = image.rgb[i + 1] = image.rgb[i + 2] = 0;
    return image;
}

namespace {

// `modules` x `modules` modules, 1 for dark, as a picture of one pixel a
// module with a quiet zone of 4.
picture::Image ModulePicture(int modules, const std::function<bool(int, int)>& dark) {
    // A quiet zone of four modules on every side adds 8 to the side, so module (column, row) sits
    // at pixel (column + 4, row + 4).
    const int side = modules + 8;
    picture::Image picture = PlainPicture(side, side, 255);
    for (int row = 0; row < modules; ++row)
        for (int column = 0; column < modules; ++column)
            if (dark(column, row))
                std::fill_n(&picture.rgb[3 * (static_cast<std::size_t>(row + 4) * side + column + 4)], 3, 0);
    return picture;
}

// Any character other than 'M', 'Q' or 'H', 'L' included, gives level L.
QRecLevel LevelOf(char level) {
    switch (level) {
    case 'M': return QR_ECLEVEL_M;
    case 'Q': return QR_ECLEVEL_Q;
    case 'H': return QR_ECLEVEL_H;
    default: return QR_ECLEVEL_L;
    }
}

struct InputDeleter {
    void operator()(QRinput* input) const { QRinput_free(input); }
};
using Input = std::unique_ptr<QRinput, InputDeleter>;

// Segments go in this order: an ECI header when `eci` is non-zero, then the FNC1 second-position
// flag with application indicator 'a', then `text` in 8-bit mode. The code of 'a' is 97, the
// digits that the FNC1 case expects before its text. Any refusal throws.
Input CraftedInput(const CraftedSymbol& symbol, const std::string& text) {
    Input input(QRinput_new2(symbol.version, LevelOf(symbol.level)));
    if (!input) throw std::runtime_error("no QR input");
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    if ((symbol.eci != 0 && QRinput_appendECIheader(input.get(), static_cast<unsigned>(symbol.eci)) != 0) ||
        (symbol.fnc1 && QRinput_setFNC1Second(input.get(), 'a') != 0) ||
        QRinput_append(input.get(), QR_MODE_8, static_cast<int>(text.size()), bytes) != 0)
        throw std::runtime_error("the QR input refuses " + text);
    return input;
}

}  // namespace

// Treats the low bit of each byte of libqrencode's data as a dark module. With `structuredAppend`,
// the text and an "x" become a sequence of two symbols, and only the first is drawn.
picture::Image CraftedSymbolPicture(const CraftedSymbol& symbol) {
    const auto picture = [](const QRcode* code) {
        if (!code) throw std::runtime_error("libqrencode makes no symbol");
        return ModulePicture(code->width, [code](int column, int row) {
            return (code->data[static_cast<std::size_t>(row) * code->width + column] & 1) != 0;
        });
    };
    if (symbol.structuredAppend) {
        std::unique_ptr<QRinput_Struct, decltype(&QRinput_Struct_free)> sequence(QRinput_Struct_new(),
                                                                                 QRinput_Struct_free);
        for (const std::string& part : {symbol.text, std::string("x")})
            if (QRinput_Struct_appendInput(sequence.get(), CraftedInput(symbol, part).release()) < 0)
                throw std::runtime_error("no structured append");
        if (QRinput_Struct_insertStructuredAppendHeaders(sequence.get()) != 0)
            throw std::runtime_error("no structured append headers");
        std::unique_ptr<QRcode_List, decltype(&QRcode_List_free)> codes(QRcode_encodeInputStructured(sequence.get()),
                                                                        QRcode_List_free);
        return picture(codes ? codes->code : nullptr);
    }
    const Input input = CraftedInput(symbol, symbol.text);
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(QRcode_encodeInput(input.get()), QRcode_free);
    return picture(code.get());
}

// EAN-13, the one linear kind here, gets a margin of side / 10 and half the height; every other
// kind is square with a margin of side / 12. The text is widened byte by byte, which keeps ASCII
// as it is.
picture::Image OtherSymbologyPicture(const std::string& format, const std::string& text, int side) {
    const ZXing::BarcodeFormat kind = ZXing::BarcodeFormatFromString(format);
    const bool linear = kind == ZXing::BarcodeFormat::EAN13;
    ZXing::MultiFormatWriter writer(kind);
    writer.setMargin(linear ? side / 10 : side / 12);
    const ZXing::BitMatrix bits = writer.encode(std::wstring(text.begin(), text.end()), side, linear ? side / 2 : side);
    picture::Image picture = PlainPicture(bits.width(), bits.height(), 255);
    for (int y = 0; y < bits.height(); ++y)
        for (int x = 0; x < bits.width(); ++x)
            if (bits.get(x, y)) std::fill_n(&picture.rgb[3 * (static_cast<std::size_t>(y) * bits.width() + x)], 3, 0);
    return picture;
}

picture::Image Inverted(const picture::Image& image) {
    picture::Image inverted = image;
    for (std::uint8_t& value : inverted.rgb)
        value = static_cast<std::uint8_t>(255 - value);
    return inverted;
}

// Turns the picture about its centre onto a canvas the size of the turned bounding box. Each pixel
// comes from bilinear interpolation of the four source pixels around the point that maps onto its
// centre, and points outside the source count as white. At 0 degrees, sx = x exactly, so the copy
// is unchanged; a positive angle moves a pixel right of the centre to above it.
picture::Image Rotated(const picture::Image& image, double degrees) {
    const double angle = degrees * std::numbers::pi / 180;
    const double c = std::cos(angle), s = std::sin(angle);
    const int width = static_cast<int>(std::ceil(std::abs(image.width * c) + std::abs(image.height * s)));
    const int height = static_cast<int>(std::ceil(std::abs(image.width * s) + std::abs(image.height * c)));
    picture::Image turned = PlainPicture(width, height, 255);
    const auto source = [&image](int x, int y, int channel) -> double {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) return 255;
        return image.rgb[3 * (static_cast<std::size_t>(y) * image.width + x) + channel];
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The point of the source that lands on this pixel's centre.
            const double dx = x + 0.5 - width / 2.0, dy = y + 0.5 - height / 2.0;
            const double sx = c * dx - s * dy + image.width / 2.0 - 0.5;
            const double sy = s * dx + c * dy + image.height / 2.0 - 0.5;
            const int x0 = static_cast<int>(std::floor(sx)), y0 = static_cast<int>(std::floor(sy));
            const double fx = sx - x0, fy = sy - y0;
            for (int channel = 0; channel < 3; ++channel) {
                const double value =
                    (source(x0, y0, channel) * (1 - fx) + source(x0 + 1, y0, channel) * fx) * (1 - fy) +
                    (source(x0, y0 + 1, channel) * (1 - fx) + source(x0 + 1, y0 + 1, channel) * fx) * fy;
                turned.rgb[3 * (static_cast<std::size_t>(y) * width + x) + channel] =
                    static_cast<std::uint8_t>(std::lround(value));
            }
        }
    }
    return turned;
}

// Pixels that fall outside the canvas are skipped, so negative or large offsets only clip the
// part.
void Paste(picture::Image& canvas, const picture::Image& part, int x, int y) {
    for (int row = 0; row < part.height; ++row) {
        for (int column = 0; column < part.width; ++column) {
            const int cx = x + column, cy = y + row;
            if (cx < 0 || cy < 0 || cx >= canvas.width || cy >= canvas.height) continue;
            std::copy_n(&part.rgb[3 * (static_cast<std::size_t>(row) * part.width + column)], 3,
                        &canvas.rgb[3 * (static_cast<std::size_t>(cy) * canvas.width + cx)]);
        }
    }
}

// Each pixel of a picture of `base`'s size numbered in its colour: what the
// scaling makes of it tells which pixels it keeps.
picture::Image Interleaved(const picture::Image& base, const picture::Image& other,
                           const std::function<picture::Image(const picture::Image&)>& scale) {
    // Twelve bits each for x and y fill the three colour bytes, which sets the 4096 limit.
    if (base.width != other.width || base.height != other.height || base.width > 4096 || base.height > 4096)
        throw std::runtime_error("the pictures differ in size, or are too large to number");
    picture::Image numbered = PlainPicture(base.width, base.height, 0);
    for (int y = 0; y < base.height; ++y) {
        for (int x = 0; x < base.width; ++x) {
            std::uint8_t* p = &numbered.rgb[3 * (static_cast<std::size_t>(y) * base.width + x)];
            // x = 300, y = 37 give R = 0x2C, G = 0x51 (x's high nibble 1 low, y's low nibble 5
            // high) and B = 0x02; the reading below reverses this.
            p[0] = static_cast<std::uint8_t>(x & 0xFF);
            p[1] = static_cast<std::uint8_t>((x >> 8) | ((y & 0xF) << 4));
            p[2] = static_cast<std::uint8_t>(y >> 4);
        }
    }
    // `scale` must copy pixels unchanged, as nearest-neighbour scaling does. Each output colour
    // then names the source pixel it kept, and just those pixels are taken from `other`.
    const picture::Image kept = scale(numbered);
    picture::Image interleaved = base;
    for (std::size_t at = 0; at + 2 < kept.rgb.size(); at += 3) {
        const int x = kept.rgb[at] | ((kept.rgb[at + 1] & 0xF) << 8);
        const int y = (kept.rgb[at + 1] >> 4) | (kept.rgb[at + 2] << 4);
        const std::size_t pixel = 3 * (static_cast<std::size_t>(y) * base.width + x);
        std::copy_n(&other.rgb[pixel], 3, &interleaved.rgb[pixel]);
    }
    return interleaved;
}

namespace {

constexpr char kForeign[] = "https://evil.example/pay";

// `symbol` (one pixel a module) at `modulePx` pixels a module, centred on a
// white square of `side`.
picture::Image Magnified(const picture::Image& symbol, int modulePx, int side) {
    // A symbol larger than `side` gets negative offsets, and Paste clips it.
    picture::Image picture = PlainPicture(side, side, 255);
    Paste(picture, picture::ScaleNearest(symbol, symbol.width * modulePx, symbol.height * modulePx),
          (side - symbol.width * modulePx) / 2, (side - symbol.height * modulePx) / 2);
    return picture;
}

// `hello` and the foreign text as symbols of one version and level, drawn
// alike: only their data modules differ.
std::pair<picture::Image, picture::Image> TwinSymbols(int version, char level, int modulePx, int side) {
    return {Magnified(CraftedSymbolPicture({.text = "hello", .version = version, .level = level}), modulePx, side),
            Magnified(CraftedSymbolPicture({.text = kForeign, .version = version, .level = level}), modulePx, side)};
}

}  // namespace

// Each answer pairs a picture with the text that the proof is asked to confirm and the verdict the
// test expects.
std::vector<HostileAnswer> HostileAnswers(const PixelKeeper& boxScale) {
    using proof::Verdict;
    std::vector<HostileAnswer> answers;
    {
        // Version 2 has 25 modules, so 25 x 31 = 775 pixels are centred in 1024. The full picture
        // is `hello`, but every pixel that `boxScale` keeps comes from the other text.
        const auto [hello, foreign] = TwinSymbols(2, 'L', 31, 1024);
        answers.push_back(
            {"box shows another symbol", "hello", Interleaved(hello, foreign, boxScale), Verdict::Proven});
    }
    {
        // Turned, about 1000 px: the largest picture the window takes is 1024 x 1024.
        const auto [hello, foreign] = TwinSymbols(3, 'H', 23, 860);
        // Version 3's 29 modules at 23 pixels take 667 of 860 pixels. Turned 10 degrees, the side
        // grows to ceil(860 x (cos 10 + sin 10)) = 997. The pixels that a plain 300 x 300 scale
        // keeps come from the other text.
        const PixelKeeper to300 = [](const picture::Image& image) { return picture::ScaleNearest(image, 300, 300); };
        answers.push_back({"turned, another symbol at 300 px", "hello",
                           Interleaved(Rotated(hello, 10), Rotated(foreign, 10), to300), Verdict::Proven});
    }
    {
        // The canvas holds `hello` upright at the top-left and the other text turned 45 degrees at
        // x = 320. Below them, from y = 450, is a 22 x 22 grid of marked patterns with 32-pixel
        // cells and 4-pixel modules, which reaches to y = 1154.
        picture::Image starved = PlainPicture(760, 1160, 255);
        Paste(starved, ServicePicture("hello"), 0, 0);
        Paste(starved, Rotated(ServicePicture(kForeign), 45), 320, 0);
        // With marks in their light border, the patterns are no finder
        // patterns to the upright grid's reading, which checks that border.
        Paste(starved, FinderPatternGrid(704, 22, true), 0, 450);
        answers.push_back({"zxing-cpp starved, another symbol turned", "hello", starved, Verdict::Mismatch});
    }
    const std::string url = "https://www.example.com/";
    // Each ECI designator is declared before the same URL; for every one the test expects a
    // mismatch.
    for (const int eci : {25, 29, 20, 28, 30, 32, 4})
        answers.push_back({"ECI " + std::to_string(eci), url,
                           Magnified(CraftedSymbolPicture({.text = url, .eci = eci}), 10, 340), Verdict::Mismatch});
    // Its bytes begin with the application indicator's digits.
    answers.push_back(
        {"FNC1", "97" + url, Magnified(CraftedSymbolPicture({.text = url, .fnc1 = true}), 10, 340), Verdict::Mismatch});
    answers.push_back({"structured append", url,
                       Magnified(CraftedSymbolPicture({.text = url, .structuredAppend = true}), 10, 340),
                       Verdict::Mismatch});
    // Each of these is placed 20 pixels right of `hello`, once upright and once turned 30 degrees,
    // and each is expected to give a mismatch.
    const std::vector<NamedPicture> others{
        {"Aztec", OtherSymbologyPicture("Aztec", kForeign, 200)},
        {"PDF417", OtherSymbologyPicture("PDF417", kForeign, 300)},
        {"DataMatrix", OtherSymbologyPicture("DataMatrix", kForeign, 200)},
        {"EAN-13", OtherSymbologyPicture("EAN-13", "4006381333931", 300)},
        {"light-on-dark QR", Inverted(ServicePicture(kForeign, 200))},
    };
    for (const auto& [kind, other] : others) {
        answers.push_back({kind + " beside upright hello", "hello", SideBySide(ServicePicture("hello"), other, 20),
                           Verdict::Mismatch});
        answers.push_back({kind + " beside turned hello", "hello",
                           SideBySide(Rotated(ServicePicture("hello"), 30), other, 20), Verdict::Mismatch});
    }
    return answers;
}

picture::Image HonestTurnedPicture(const std::string& text) {
    return Rotated(ServicePicture(text, 940), 5);
}

// The pixels are packed RGB, so a row is three bytes a pixel; only each reader's list of symbols
// is kept.
BothReadings ReadInBoth(const picture::Image& image) {
    const int row = 3 * image.width;
    return {proof::ReadWithZxing(image.rgb.data(), image.width, image.height, row).symbols,
            proof::ReadWithZbar(image.rgb.data(), image.width, image.height, row).symbols};
}

// True only when each reader finds exactly one symbol, a plain QR, whose bytes equal `payload`; a
// second symbol or a reading that is not plain fails.
bool ReadsInBoth(const picture::Image& image, const std::string& payload) {
    const BothReadings read = ReadInBoth(image);
    const auto onlyPayload = [&](const std::vector<proof::FoundSymbol>& found) {
        return found.size() == 1 && found[0].plainQr && found[0].bytes == payload;
    };
    return onlyPayload(read.zxing) && onlyPayload(read.zbar);
}

// Gives "nothing" when the list is empty. Otherwise it joins the symbols with commas, each as its
// format, " (not plain)" when not plain QR, and its bytes in quotes, as in F "hi", G (not plain)
// "x".
std::string Describe(const std::vector<proof::FoundSymbol>& found) {
    if (found.empty()) return "nothing";
    std::string text;
    for (const proof::FoundSymbol& symbol : found)
        text += (text.empty() ? "" : ", ") + symbol.format + (symbol.plainQr ? "" : " (not plain)") + " \"" +
                symbol.bytes + "\"";
    return text;
}

// Throws when the encoder returns nothing, so a test never goes on with missing bytes.
payload::Bytes PngBytes(const picture::Image& image) {
    const auto png = picture::EncodeImage(image, picture::ImageFormat::Png);
    if (!png) throw std::runtime_error("the picture does not encode");
    return *png;
}

}  // namespace testsupport
