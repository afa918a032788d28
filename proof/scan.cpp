// Reading a shown or saved picture back, to prove it holds what was asked for.
#include "proof/scan.h"

#include "proof/luminance.h"
#include "proof/zxing_options.h"

#include <algorithm>

namespace proof {
namespace {

// A QR Code symbol as our service draws one: Model 2, dark on light, and
// nothing in it that makes a phone show other text than its bytes.
bool IsPlainQr(const ZXing::Result& result, bool inverted) {
    return !inverted && result.format() == ZXing::BarcodeFormat::QRCode && !result.hasECI() &&
           result.symbologyIdentifier() == "]Q1" && result.sequenceSize() == -1;
}

ZXing::Results Read(const std::vector<std::uint8_t>& luminance, int width, int height) {
    // Every kind the library knows; the library's usual settings otherwise,
    // as any program built on it reads a picture. Light on dark is read from
    // an inverted copy, as 1.4 cannot invert itself.
    ZxingOptions options;
    options.setFormats(ZXing::BarcodeFormat::Any);
    options.setMaxNumberOfSymbols(kMaxSymbolsRead);
#if QRGEN_ZXING_MAJOR >= 2
    options.setTryInvert(false);
#endif
    return ZXing::ReadBarcodes(ZXing::ImageView(luminance.data(), width, height, ZXing::ImageFormat::Lum), options);
}

SymbolCorners CornersOf(const ZXing::Result& result) {
    const auto& position = result.position();
    SymbolCorners corners;
    for (int i = 0; i < 4; ++i)
        corners[i] = {static_cast<double>(position[i].x), static_cast<double>(position[i].y)};
    return corners;
}

}  // namespace

DecoderFindings ReadWithZxing(const std::uint8_t* rgb, int width, int height, int rowBytes, Search search) {
    DecoderFindings found;
    if (!rgb || width < 1 || height < 1 || rowBytes < 3 * width) return found;
    std::vector<std::uint8_t> luminance = LuminanceOf(rgb, width, height, rowBytes);
    const bool everything = search == Search::Everything;
    for (const bool inverted : {false, true}) {
        if (inverted && !everything) break;
        if (inverted)
            std::transform(luminance.begin(), luminance.end(), luminance.begin(),
                           [](std::uint8_t value) { return static_cast<std::uint8_t>(255 - value); });
        for (const ZXing::Result& result : Read(luminance, width, height)) {
            if (!result.isValid()) continue;
            const ZXing::ByteArray& bytes = result.bytes();
            const bool plainQr = IsPlainQr(result, inverted);
            found.symbols.push_back(
                {ZXing::ToString(result.format()), std::string(bytes.begin(), bytes.end()), plainQr});
            if (everything && !inverted && !found.qrCorners && result.format() == ZXing::BarcodeFormat::QRCode)
                found.qrCorners = CornersOf(result);
        }
    }
    return found;
}

}  // namespace proof
