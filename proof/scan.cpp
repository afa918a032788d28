// Reading a shown or saved picture back, to prove it holds what was asked for.
#include "proof/scan.h"

#include <ZXing/ReadBarcode.h>

namespace qr {

namespace {

std::vector<std::string> Read(const std::uint8_t* rgb, int width, int height, int rowBytes, int maxSymbols) {
    std::vector<std::string> found;
    if (!rgb || width < 1 || height < 1 || rowBytes < 3 * width) return found;
    // The library's usual settings (local threshold, the harder search,
    // turned symbols), as any program built on it reads a picture.
    QRGEN_ZXING_READER_OPTIONS hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setMaxNumberOfSymbols(maxSymbols);
    const ZXing::ImageView view(rgb, width, height, ZXing::ImageFormat::RGB, rowBytes);
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid()) continue;
        const ZXing::ByteArray& bytes = result.bytes();
        found.emplace_back(bytes.begin(), bytes.end());
    }
    return found;
}

}  // namespace

std::optional<std::string> ReadQrPayload(const std::uint8_t* rgb, int width, int height, int rowBytes) {
    std::vector<std::string> found = Read(rgb, width, height, rowBytes, 1);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

std::vector<std::string> ReadQrPayloads(const std::uint8_t* rgb, int width, int height, int rowBytes) {
    return Read(rgb, width, height, rowBytes, kMaxSymbolsRead);
}

}  // namespace qr
