/*
 * Turns a save::Image into a self-owned QImage, or a null one when sizes and pixels disagree.
 */
#include "app/qt_image.h"

QImage ToQImage(const save::Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.rgb.size() < 3 * static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
        return {};
    return QImage(image.rgb.data(), image.width, image.height, 3 * image.width, QImage::Format_RGB888).copy();
}
