/*
 * Converts the shown QImage to RGB888 and gives its bits, size and row stride to
 * proof::ProvePicture.
 */
#include "app/window/shown_proof.h"

namespace app {

proof::PictureProof ProveShownPicture(const QImage& image, std::string_view payload,
                                      const std::function<bool()>& keepWaiting, const std::string& readerProgram) {
    if (image.isNull()) return {};
    // Qt gives a null image when memory runs out.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) return {};
    // Qt may pad rows, so bytesPerLine, not 3 × width, is the stride the reader must step by.
    return proof::ProvePicture(readerProgram, rgb.constBits(), rgb.width(), rgb.height(),
                               static_cast<int>(rgb.bytesPerLine()), payload, keepWaiting);
}

}  // namespace app
