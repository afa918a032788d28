// Pictures the proof and the scalers meet: the service's own at other
// sizes, what other services answer (nearest-neighbour scalings with uneven
// modules, turned pictures), hostile ones made to keep a decoder busy, and
// ones made to pass as one text and be seen or taken away as another.
#pragma once

#include "payload/bytes.h"
#include "picture/image.h"
#include "proof/found_symbol.h"
#include "proof/picture_proof.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

// 224 times 码: 672 bytes of UTF-8, a symbol of 89 modules.
std::string Chinese672();

// `image` turned a quarter clockwise: no longer upright.
picture::Image Turned(const picture::Image& image);

// The bundled service's picture of `text`: `widthPx` wide with a margin of
// `marginPx`, decoded.
picture::Image ServicePicture(const std::string& text, int widthPx = 300, int marginPx = 10);

// The symbol of `text` at one pixel a module with a quiet zone of 4 modules.
picture::Image SymbolPicture(const std::string& text);

// SymbolPicture scaled to side x side by nearest neighbour, as a service
// honouring its size parameter may draw it: modules of two widths. At
// 300 x 300, a 672-byte text (97 modules with the quiet zone) gets modules of
// 3 and 4 pixels.
picture::Image NearestNeighbourPicture(const std::string& text, int side);

// `left` and `right` side by side on white, a `gap` of white between them,
// both at the top.
picture::Image SideBySide(const picture::Image& left, const picture::Image& right, int gap);

// SymbolPicture(text) at an odd `modulePx`, each module's centre pixel set to
// `darkGrey` or `lightGrey` after `centreText`'s symbol (of as many modules):
// modules that say one thing, centres another.
picture::Image WithModuleCentres(const std::string& text, int modulePx, const std::string& centreText,
                                 std::uint8_t darkGrey, std::uint8_t lightGrey);

// A side x side grid of QR finder patterns, `across` a row, on white: each a
// 7 x 7-module pattern in a cell of 8 modules; with `markedBorders` dark
// modules in the light border between them, off the lines through their
// centres, where zxing-cpp does not look and the upright grid's reading does.
picture::Image FinderPatternGrid(int side, int across, bool markedBorders = false);

// One colour all over.
picture::Image PlainPicture(int width, int height, std::uint8_t grey);

// Black and white pixels at random (a fixed seed).
picture::Image NoisePicture(int width, int height);

// A picture and the name a test's row or a benchmark's line gives it.
struct NamedPicture {
    std::string name;
    picture::Image picture;
};

// The four pictures made to keep a decoder busy: grids of 4096 finder patterns
// in 512 x 512 and 1764 in 1024 x 1024 (minutes of zxing-cpp's finder search),
// black 8192 x 128 and noise 1024 x 1024 (for a search scaling to every side).
std::vector<NamedPicture> HostilePictures();

// A QR symbol as a hostile service may make one with libqrencode: one pixel a
// module, a quiet zone of 4.
struct CraftedSymbol {
    std::string text;
    int version = 0;                // 0: the smallest that holds the text
    char level = 'L';               // error correction: 'L', 'M', 'Q' or 'H'
    int eci = 0;                    // an ECI designator before the bytes; 0: none
    bool fnc1 = false;              // FNC1 in second position, application indicator "a"
    bool structuredAppend = false;  // the first of a structured-append sequence of two
};
picture::Image CraftedSymbolPicture(const CraftedSymbol& symbol);

// A symbol of another kind holding `text`, as zxing-cpp's writer draws it
// dark on light, with its quiet zone: "Aztec", "PDF417" or "DataMatrix"
// `side` wide, "EAN-13" (13 digits) `side` wide and half as high.
picture::Image OtherSymbologyPicture(const std::string& format, const std::string& text, int side);

// `image` light on dark.
picture::Image Inverted(const picture::Image& image);

// `image` turned by `degrees` (counter-clockwise) about its centre, sampled
// bilinearly onto a white picture just large enough to hold it.
picture::Image Rotated(const picture::Image& image, double degrees);

// `part` pasted onto `canvas` with its top left at (x, y), cut at the edges.
void Paste(picture::Image& canvas, const picture::Image& part, int x, int y);

// `base` with the pixels `scale` keeps of a picture of its size taken from
// `other` (of the same size): at its own size it shows mostly `base`, scaled
// by `scale` exactly `other` scaled. `scale` must copy pixels, not mix them.
picture::Image Interleaved(const picture::Image& base, const picture::Image& other,
                           const std::function<picture::Image(const picture::Image&)>& scale);

// A scaling by nearest neighbour to a picture of its own size, as the picture
// box, a save or a copy makes.
using PixelKeeper = std::function<picture::Image(const picture::Image&)>;

// An answer made to pass a check of `payload` and be seen or taken away as
// another text, and the verdict it must get.
struct HostileAnswer {
    std::string name;
    std::string payload;
    picture::Image picture;
    proof::Verdict verdict;
};

// The ways the promise was defeated, each as small as shows it:
//   an upright `hello` (1024 px) whose pixels that `boxScale` keeps show
//   another symbol; a turned `hello` of about 1000 px whose 300-px nearest-neighbour
//   scaling shows another; an upright `hello` beside another symbol turned and
//   500 finder patterns, which keep zxing-cpp busy past its budget; symbols of
//   the payload's bytes with ECI designators, FNC1 or structured append; and
//   symbols of other kinds, or light on dark, beside an upright and a turned
//   `hello`.
std::vector<HostileAnswer> HostileAnswers(const PixelKeeper& boxScale);

// An honest answer turned a few degrees: the bundled service's `text` at 940
// px turned 5 degrees, about 1020 px.
picture::Image HonestTurnedPicture(const std::string& text);

// What zxing-cpp and zbar, each in process and unbounded, find in `image`, of
// every kind and both polarities: pictures made here only, never a hostile one.
struct BothReadings {
    std::vector<proof::FoundSymbol> zxing;
    std::vector<proof::FoundSymbol> zbar;
};
BothReadings ReadInBoth(const picture::Image& image);

// Whether each finds exactly `payload` as a plain QR Code symbol, and
// nothing else.
bool ReadsInBoth(const picture::Image& image, const std::string& payload);

// What a reading found, for a failure message or a table: each symbol's kind
// and bytes, "nothing" when none.
std::string Describe(const std::vector<proof::FoundSymbol>& found);

// `image` as a PNG file's bytes.
payload::Bytes PngBytes(const picture::Image& image);

}  // namespace testsupport
