// Reading a shown or saved picture back, to prove it holds what was asked for.
#include "qr/scan.h"

#include <ZXing/ReadBarcode.h>

namespace qr {

std::optional<std::string> ReadQrPayload(const std::uint8_t* rgb, int width, int height, int rowBytes) {
    if (!rgb || width < 1 || height < 1 || rowBytes < 3 * width) return std::nullopt;
    // The library's usual settings (local threshold, the harder search,
    // turned symbols), as any program built on it reads a picture.
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setMaxNumberOfSymbols(1);
    const ZXing::ImageView view(rgb, width, height, ZXing::ImageFormat::RGB, rowBytes);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    const ZXing::ByteArray& bytes = result.bytes();
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace qr
