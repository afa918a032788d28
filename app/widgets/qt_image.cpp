/*
 * Wraps an image's packed RGB rows in a QImage, then copies them out.
 */
#include "app/widgets/qt_image.h"

namespace app {

QImage ToQImage(const picture::Image& image) {
    if (!picture::IsWellFormed(image)) return {};
    return QImage(image.rgb.data(), image.width, image.height, 3 * image.width, QImage::Format_RGB888).copy();
}

}  // namespace app
