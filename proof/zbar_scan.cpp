/*
 * Reads a picture with zbar: the RGB rows become one grey plane, one scanner is set up, and Scan
 * runs it over that plane. With Search::Everything a second Scan runs on the inverted plane, so
 * light-on-dark symbols are also found. Both passes share the scanner and append to the same
 * findings. Only the first QR symbol of the dark-on-light pass can give corners, and the QR-only
 * search drops those corners before returning.
 */
#include "proof/zbar_scan.h"

#include "proof/luminance.h"

#include <zbar.h>

#include <algorithm>
#include <memory>

namespace proof {
namespace {

struct ScannerDeleter {
    void operator()(zbar::zbar_image_scanner_t* scanner) const { zbar::zbar_image_scanner_destroy(scanner); }
};
struct ImageDeleter {
    void operator()(zbar::zbar_image_t* image) const { zbar::zbar_image_destroy(image); }
};

// The corners zbar gives a QR symbol, in the symbol's own order; zbar lists
// them top left, bottom left, bottom right, top right.
std::optional<SymbolCorners> CornersOf(const zbar::zbar_symbol_t* symbol) {
    if (zbar::zbar_symbol_get_loc_size(symbol) != 4) return std::nullopt;
    SymbolCorners corners;
    // Each pair is (place in the result, zbar's index), so the result runs top left, top right,
    // bottom right, bottom left.
    for (const auto& [corner, listed] : {std::pair{0, 0u}, {1, 3u}, {2, 2u}, {3, 1u}})
        corners[corner] = {static_cast<double>(zbar::zbar_symbol_get_loc_x(symbol, listed)),
                           static_cast<double>(zbar::zbar_symbol_get_loc_y(symbol, listed))};
    return corners;
}

// Every symbol `scanner` finds in the grey picture, up to kMaxSymbolsRead,
// added to `found`.
void Scan(zbar::zbar_image_scanner_t* scanner, const std::vector<std::uint8_t>& grey, int width, int height,
          bool inverted, DecoderFindings& found) {
    int taken = 0;
    const std::unique_ptr<zbar::zbar_image_t, ImageDeleter> image(zbar::zbar_image_create());
    if (!image) return;
    zbar::zbar_image_set_format(image.get(), zbar_fourcc('Y', '8', '0', '0'));
    zbar::zbar_image_set_size(image.get(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    zbar::zbar_image_set_data(image.get(), grey.data(), grey.size(), nullptr);
    // A zero count (nothing found) or a negative count (an error) leaves `found` unchanged.
    if (zbar::zbar_scan_image(scanner, image.get()) <= 0) return;
    // `taken` is compared before it is incremented, so each pass keeps at most kMaxSymbolsRead
    // symbols; a second pass may add that many again.
    for (const zbar::zbar_symbol_t* symbol = zbar::zbar_image_first_symbol(image.get());
         symbol && taken++ < kMaxSymbolsRead; symbol = zbar::zbar_symbol_next(symbol)) {
        const zbar::zbar_symbol_type_t type = zbar::zbar_symbol_get_type(symbol);
        // A structured-append sequence comes as a symbol of no type of its
        // own; FNC1 as a modifier.
        const bool plainQr = !inverted && type == zbar::ZBAR_QRCODE && zbar::zbar_symbol_get_modifiers(symbol) == 0 &&
                             zbar::zbar_symbol_get_components(symbol) == nullptr;
        found.symbols.push_back(
            {zbar::zbar_get_symbol_name(type),
             std::string(zbar::zbar_symbol_get_data(symbol), zbar::zbar_symbol_get_data_length(symbol)), plainQr});
        if (!inverted && !found.qrCorners && type == zbar::ZBAR_QRCODE) found.qrCorners = CornersOf(symbol);
    }
}

}  // namespace

DecoderFindings ReadWithZbar(const std::uint8_t* rgb, int width, int height, int rowBytes, Search search) {
    DecoderFindings found;
    // Bad input, including rows shorter than three bytes a pixel, gives empty findings.
    if (!rgb || width < 1 || height < 1 || rowBytes < 3 * width) return found;
    std::vector<std::uint8_t> grey = LuminanceOf(rgb, width, height, rowBytes);
    const std::unique_ptr<zbar::zbar_image_scanner_t, ScannerDeleter> scanner(zbar::zbar_image_scanner_create());
    if (!scanner) return found;
    const bool everything = search == Search::Everything;
    // Every kind is switched on or off first, then QR is always enabled; binary mode keeps the
    // decoded bytes unconverted.
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_NONE, zbar::ZBAR_CFG_ENABLE, everything ? 1 : 0);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_ENABLE, 1);
    zbar::zbar_image_scanner_set_config(scanner.get(), zbar::ZBAR_QRCODE, zbar::ZBAR_CFG_BINARY, 1);
    Scan(scanner.get(), grey, width, height, false, found);
    if (!everything) {
        found.qrCorners.reset();
        return found;
    }
    // Symbols from the inverted pass are never marked plainQr and never give corners.
    std::transform(grey.begin(), grey.end(), grey.begin(),
                   [](std::uint8_t value) { return static_cast<std::uint8_t>(255 - value); });
    Scan(scanner.get(), grey, width, height, true, found);
    return found;
}

}  // namespace proof
