/*
 * Lets the user take the picture shown in a PictureBox away by a context-menu copy or by dragging
 * it. PictureExport is a child of the box and filters the box's events: a context-menu event pops
 * up its menu, and a left press followed by a long enough move starts a drag. Both paths get the
 * image from the picture_ callback, encode it as PNG and package it with PictureMimeData. A drag
 * also writes the PNG into a temporary folder kept for the object's life, so drop targets that
 * want a file get one. The copy entry is greyed whenever the box shows no image.
 */
#include "app/picture_export.h"

#include "app/controls.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QUrl>

namespace {

QImage toQImage(const save::Image& image) {
    // A QImage built over an outside buffer does not own it; copy() gives pixels that outlive
    // image.
    return QImage(image.rgb.data(), image.width, image.height, 3 * image.width, QImage::Format_RGB888).copy();
}

}  // namespace

// The returned object belongs to the caller until it is handed to the clipboard or a drag, which
// take it over. It carries the decoded image and the raw PNG bytes, plus a file URL only when file
// is non-empty.
QMimeData* PictureMimeData(const save::Image& image, const save::Bytes& png, const QString& file) {
    auto* data = new QMimeData;
    data->setImageData(toQImage(image));
    data->setData(QStringLiteral("image/png"),
                  QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
    if (!file.isEmpty()) data->setUrls({QUrl::fromLocalFile(file)});
    return data;
}

PictureExport::PictureExport(PictureBox* box, std::function<std::optional<save::Image>()> picture,
                             std::function<std::tm()> now)
    : QObject(box),
      box_(box),
      picture_(std::move(picture)),
      now_(std::move(now)),
      menu_(new QMenu(box)),
      copy_(menu_->addAction(QStringLiteral("复制图片"))) {
    connect(copy_, &QAction::triggered, this, &PictureExport::copyToClipboard);
    // What the box shows decides, without decoding and scaling the picture
    // for an entry that may well not be used; the entry's shortcut and its
    // screen-reader action follow it as well.
    const auto greyWithoutPicture = [this] { copy_->setEnabled(!box_->shownImage().isNull()); };
    connect(box, &PictureBox::pictureChanged, this, greyWithoutPicture);
    // Run once here so the entry starts in step with the box before any change signal arrives.
    greyWithoutPicture();
    box->installEventFilter(this);
}

PictureExport::~PictureExport() = default;

void PictureExport::copyToClipboard() {
    const std::optional<save::Image> image = picture_();
    // When there is no picture or encoding fails, the clipboard is left as it was.
    if (!image) return;
    const std::optional<save::Bytes> png = save::EncodeImage(*image, save::ImageFormat::Png);
    if (png) QApplication::clipboard()->setMimeData(PictureMimeData(*image, *png));
}

QMimeData* PictureExport::dragData() {
    const std::optional<save::Image> image = picture_();
    if (!image) return nullptr;
    const std::optional<save::Bytes> png = save::EncodeImage(*image, save::ImageFormat::Png);
    if (!png) return nullptr;
    // The folder is created on the first drag and reused, and a QTemporaryDir removes itself when
    // destroyed. Any failure returns null, so no drag starts.
    if (!dragFolder_) dragFolder_ = std::make_unique<QTemporaryDir>();
    if (!dragFolder_->isValid()) return nullptr;
    const std::string path = save::SavedFilePath(dragFolder_->path().toStdString(), now_(), save::ImageFormat::Png);
    // An atomic write means a drop target never sees a half-written file.
    if (!save::WriteFileAtomically(path, *png).ok()) return nullptr;
    return PictureMimeData(*image, *png, QString::fromStdString(path));
}

bool PictureExport::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_) return false;
    switch (event->type()) {
    // Returning true consumes the event, so the box shows no menu of its own.
    case QEvent::ContextMenu: menu_->popup(static_cast<QContextMenuEvent*>(event)->globalPos()); return true;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) pressedAt_ = mouse->position().toPoint();
        return false;
    }
    case QEvent::MouseButtonRelease: pressedAt_.reset(); return false;
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // A drag needs a remembered left press, the left button still held, and a move of at least
        // the platform's drag distance (Manhattan length) from the press.
        if (!pressedAt_ || !(mouse->buttons() & Qt::LeftButton) ||
            (mouse->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
            return false;
        // Cleared before building the drag, so one press gives at most one drag attempt, even when
        // dragData fails.
        pressedAt_.reset();
        if (QMimeData* data = dragData()) {
            auto* drag = new QDrag(box_);
            drag->setMimeData(data);
            drag->setPixmap(QPixmap::fromImage(qvariant_cast<QImage>(data->imageData()))
                                .scaled(64, 64, Qt::KeepAspectRatio, Qt::FastTransformation));
            // exec() blocks until the drop ends.
            drag->exec(Qt::CopyAction);
        }
        return true;
    }
    default: return false;
    }
}
