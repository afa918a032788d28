#include "app/window/picture_check.h"

#include "picture/module_layout.h"
#include "proof/picture_reader.h"

#include <algorithm>
#include <new>

namespace {

bool AllAre(const std::vector<std::string>& readings, std::string_view payload) {
    return std::all_of(readings.begin(), readings.end(), [&](const std::string& read) { return read == payload; });
}

bool AnyIs(const std::vector<std::string>& readings, std::string_view payload) {
    return std::find(readings.begin(), readings.end(), payload) != readings.end();
}

PictureCheck Check(const std::uint8_t* rgb, int width, int height, int rowBytes, std::string_view payload,
                   const std::function<bool()>& keepWaiting, const std::string& readerProgram) {
    PictureCheck check;
    try {
        qr::DecoderReadings read = qr::ReadInReaderProcess(readerProgram, rgb, width, height, rowBytes, keepWaiting);
        check.readerMissing = read.readerMissing;
        std::optional<qr::SymbolGrid>& grid = read.grid;
        // Whatever a decoder finds besides, the upright symbol is what a
        // camera sees first.
        if (grid && (grid->payload != payload || grid->foreignFinders > 0)) return check;
        // The decoders look for other symbols, and for this one where the
        // grid found none.
        if (!AllAre(read.zxing, payload) || !AllAre(read.zbar, payload)) return check;
        if (grid) {
            check.matches = true;
            check.matrix = std::move(grid->matrix);
            check.modulePixels = grid->modulePixels;
        } else {
            check.matches = AnyIs(read.zxing, payload) || AnyIs(read.zbar, payload);
        }
    } catch (const std::bad_alloc&) {
        check = {};
    }
    return check;
}

}  // namespace

// The grid (qr::ReadSymbolGrid, in the reader process) must find no other
// symbol and no finder patterns beside it; without a grid, a decoder's
// reading of the payload proves it.
PictureCheck CheckPicture(const QImage& image, std::string_view payload, const std::function<bool()>& keepWaiting,
                          const std::string& readerProgram) {
    if (image.isNull()) return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) return {};
    return Check(rgb.constBits(), rgb.width(), rgb.height(), static_cast<int>(rgb.bytesPerLine()), payload, keepWaiting,
                 readerProgram);
}

bool BoxDrawsMatrix(const PictureCheck& check, int pictureWidth, int pictureHeight, int boxWidth, int boxHeight) {
    constexpr double kSharpModulePixels = 2.5;
    if (!check.matrix || pictureWidth < 1 || pictureHeight < 1) return false;
    const double stretch =
        std::min(static_cast<double>(boxWidth) / pictureWidth, static_cast<double>(boxHeight) / pictureHeight);
    return check.modulePixels * stretch < kSharpModulePixels;
}

bool ReadsInCommonDecoders(const save::Image& image, std::string_view payload) {
    try {
        const qr::DecoderReadings read = qr::ReadInReaderProcess(qr::PictureReaderProgram(), image.rgb.data(),
                                                                 image.width, image.height, 3 * image.width);
        return !read.zxing.empty() && !read.zbar.empty() && AllAre(read.zxing, payload) && AllAre(read.zbar, payload);
    } catch (const std::bad_alloc&) {
        return false;
    }
}
