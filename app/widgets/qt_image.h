// The save library's plain images as Qt takes them.
#pragma once

#include "picture/image.h"

#include <QImage>

namespace app {

// A copy of `image` as an RGB888 QImage, which owns its pixels; a null image
// when `image` is not well formed (picture::IsWellFormed) or memory runs out.
QImage ToQImage(const picture::Image& image);

}  // namespace app
