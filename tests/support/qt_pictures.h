// Pictures as they come back from Qt's own encoders and painting, for the
// proof's tests and benchmark. Header only: it needs Qt and the window
// library.
#pragma once

#include "app/widgets/qt_image.h"
#include "payload/bytes.h"
#include "picture/image.h"
#include "picture/image_file.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>

namespace testsupport {

// `image` as a plain picture, pixel for pixel: what Qt painted, read back.
inline picture::Image FromQImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    picture::Image out{rgb.width(), rgb.height(), {}};
    for (int y = 0; y < rgb.height(); ++y)
        out.rgb.insert(out.rgb.end(), rgb.constScanLine(y), rgb.constScanLine(y) + 3 * rgb.width());
    return out;
}

// `image` saved as a JPEG by Qt at `quality` (0..100) and decoded again, as
// a picture that went through another program comes back.
inline picture::Image JpegRoundTrip(const picture::Image& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    app::ToQImage(image).save(&buffer, "JPG", quality);
    return *picture::DecodeImage(payload::Bytes(bytes.begin(), bytes.end()));
}

}  // namespace testsupport
