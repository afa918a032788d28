// Pictures the read-back and the scalers meet: the service's own at other
// sizes, what other services answer (nearest-neighbour scalings with uneven
// modules), and hostile ones made to keep a decoder busy.
#pragma once

#include "picture/image_file.h"

#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// 224 times 码: 672 bytes of UTF-8, a symbol of 89 modules.
std::string Chinese672();

// `image` turned a quarter clockwise: no longer upright.
save::Image Turned(const save::Image& image);

// The bundled service's picture of `text`: `widthPx` wide with a margin of
// `marginPx`, decoded.
save::Image ServicePicture(const std::string& text, int widthPx = 300, int marginPx = 10);

// The symbol of `text` at one pixel a module with a quiet zone of 4 modules.
save::Image SymbolPicture(const std::string& text);

// SymbolPicture scaled to side x side by nearest neighbour, as a service
// honouring its size parameter may draw it: modules of two widths. At
// 300 x 300, a 672-byte text (97 modules with the quiet zone) gets modules of
// 3 and 4 pixels.
save::Image NearestNeighbourPicture(const std::string& text, int side);

// `left` and `right` side by side on white, a `gap` of white between them,
// both at the top.
save::Image SideBySide(const save::Image& left, const save::Image& right, int gap);

// SymbolPicture(text) at an odd `modulePx`, each module's centre pixel set to
// `darkGrey` or `lightGrey` after `centreText`'s symbol (of as many modules):
// modules that say one thing, centres another.
save::Image WithModuleCentres(const std::string& text, int modulePx, const std::string& centreText,
                              std::uint8_t darkGrey, std::uint8_t lightGrey);

// A side x side grid of QR finder patterns, `across` a row, on white: each a
// 7 x 7-module pattern in a cell of 8 modules.
save::Image FinderPatternGrid(int side, int across);

// One colour all over.
save::Image PlainPicture(int width, int height, std::uint8_t grey);

// Black and white pixels at random (a fixed seed).
save::Image NoisePicture(int width, int height);

// A picture and the name a test's row or a benchmark's line gives it.
struct NamedPicture {
    std::string name;
    save::Image picture;
};

// The four pictures made to keep a decoder busy: grids of 4096 finder patterns
// in 512 x 512 and 1764 in 1024 x 1024 (minutes of zxing-cpp's finder search),
// black 8192 x 128 and noise 1024 x 1024 (for a search scaling to every side).
std::vector<NamedPicture> HostilePictures();

// What zxing-cpp and zbar, each in process and unbounded, read in `image`:
// pictures made here only, never a hostile one.
struct BothReadings {
    std::optional<std::string> zxing;
    std::optional<std::string> zbar;
};
BothReadings ReadInBoth(const save::Image& image);

// Whether both read exactly `payload`.
bool ReadsInBoth(const save::Image& image, const std::string& payload);

// `image` as a PNG file's bytes.
qr::Bytes PngBytes(const save::Image& image);

}  // namespace testsupport
