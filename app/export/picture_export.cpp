#include "app/export/picture_export.h"

#include "app/desktop/platform.h"
#include "app/export/drag_folder.h"
#include "app/widgets/controls.h"
#include "app/widgets/qt_image.h"
#include "msgbox/msgbox.h"
#include "picture/image_file.h"
#include "save/atomic_write.h"
#include "save/naming.h"
#include "save/save_procedure.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <new>

namespace app {

namespace {

// The picture as copy and drag hand it on, and its PNG bytes.
struct Encoded {
    picture::Image image;
    payload::Bytes png;
};

// Nothing when there is no image. Memory running out here throws
// std::bad_alloc, as it does on the way here, so that copy and drag each
// report it once, in their one catch.
std::optional<Encoded> Encode(TakenImage& taken) {
    if (const auto* failure = std::get_if<save::ImageFailure>(&taken.image)) {
        if (*failure == save::ImageFailure::OutOfMemory) throw std::bad_alloc();
        return std::nullopt;
    }
    auto& image = std::get<picture::Image>(taken.image);
    // Only memory can make encoding a well-formed image fail.
    std::optional<payload::Bytes> png = picture::EncodeImage(image, picture::ImageFormat::Png);
    if (!png) throw std::bad_alloc();
    return Encoded{std::move(image), std::move(*png)};
}

}  // namespace

std::unique_ptr<QMimeData> PictureMimeData(const picture::Image& image, const payload::Bytes& png,
                                           const QString& file) {
    const QImage qimage = ToQImage(image);
    if (qimage.isNull()) return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setImageData(qimage);
    data->setData(QStringLiteral("image/png"),
                  QByteArray(reinterpret_cast<const char*>(png.data()), static_cast<qsizetype>(png.size())));
    if (!file.isEmpty()) data->setUrls({QUrl::fromLocalFile(file)});
    return data;
}

PictureExport::PictureExport(PictureBox* box, Platform& platform, std::function<TakenImage()> picture)
    : QObject(box),
      box_(box),
      platform_(platform),
      picture_(std::move(picture)),
      menu_(new QMenu(box)),
      copy_(menu_->addAction(QStringLiteral("复制图片"))) {
    connect(copy_, &QAction::triggered, this, &PictureExport::copyToClipboard);
    // What the box shows decides, without decoding and scaling the picture
    // for an entry that may well not be used. Greyed only while the menu is
    // open: the keys and screen readers see no grey, and are told instead.
    connect(menu_, &QMenu::aboutToShow, this, [this] { copy_->setEnabled(!box_->shownImage().isNull()); });
    connect(menu_, &QMenu::aboutToHide, this, [this] { copy_->setEnabled(true); });
    box->installEventFilter(this);
}

PictureExport::~PictureExport() = default;

std::string NoteLines(const std::vector<std::string>& notes) {
    std::string lines;
    for (const std::string& note : notes)
        lines += "\n" + note;
    return lines;
}

void PictureExport::tell(std::string_view done, const std::vector<std::string>& notes) {
    if (!notes.empty())
        platform_.messageBox(std::string(done) + NoteLines(notes), msgbox::kInformationIcon,
                             std::string(save::kNoticeTitle));
}

// The copy is made even of a picture the user is warned about: the box says so.
void PictureExport::copyToClipboard() {
    if (box_->shownImage().isNull()) {
        platform_.messageBox(std::string(kNothingToCopyText), msgbox::kStopIcon, std::string(msgbox::kErrorTitle));
        return;
    }
    std::vector<std::string> notes;
    try {
        TakenImage taken = picture_();
        notes = std::move(taken.notes);
        if (const std::optional<Encoded> encoded = Encode(taken)) {
            std::unique_ptr<QMimeData> data = PictureMimeData(encoded->image, encoded->png);
            if (!data) throw std::bad_alloc();  // no memory for the QImage
            QApplication::clipboard()->setMimeData(data.release());
        }
    } catch (const std::bad_alloc&) {
        platform_.messageBox(std::string(kCopyFailedText), msgbox::kStopIcon, std::string(msgbox::kErrorTitle));
        return;
    }
    tell(kCopiedText, notes);
}

QMimeData* PictureExport::dragData() {
    dragNotes_.clear();
    try {
        TakenImage taken = picture_();
        const std::optional<Encoded> encoded = Encode(taken);
        if (!encoded) return nullptr;
        std::unique_ptr<QMimeData> data = PictureMimeData(encoded->image, encoded->png, writeDragFile(encoded->png));
        if (!data) throw std::bad_alloc();  // no memory for the QImage
        dragNotes_ = std::move(taken.notes);
        return data.release();
    } catch (const std::bad_alloc&) {
        platform_.messageBox(std::string(kDragFailedText), msgbox::kStopIcon, std::string(msgbox::kErrorTitle));
        return nullptr;
    }
}

QString PictureExport::writeDragFile(const payload::Bytes& png) {
    // Made anew after a failure: the temporary folder may be back.
    if (!dragFolder_ || !dragFolder_->isValid()) dragFolder_ = std::make_unique<DragFolder>(DragFolderParent());
    if (!dragFolder_->isValid()) return {};
    const std::string path = save::SavedFilePath(dragFolder_->path(), platform_.now(), picture::ImageFormat::Png);
    if (!save::WriteFileAtomically(path, png).ok()) return {};
    return QFile::decodeName(path.c_str());
}

void PictureExport::startDrag() {
    QMimeData* data = dragData();
    if (!data) return;
    auto* drag = new QDrag(box_);
    drag->setMimeData(data);
    drag->setPixmap(QPixmap::fromImage(
        qvariant_cast<QImage>(data->imageData()).scaled(64, 64, Qt::KeepAspectRatio, Qt::FastTransformation)));
    // The box waits for the drop: a modal box now would end the drag.
    if (drag->exec(Qt::CopyAction) != Qt::IgnoreAction) tell(kDraggedText, dragNotes_);
}

bool PictureExport::eventFilter(QObject* watched, QEvent* event) {
    if (watched != box_) return false;
    switch (event->type()) {
    case QEvent::ContextMenu: menu_->popup(static_cast<QContextMenuEvent*>(event)->globalPos()); return true;
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) pressedAt_ = mouse->position().toPoint();
        return false;
    }
    case QEvent::MouseButtonRelease: pressedAt_.reset(); return false;
    case QEvent::MouseMove: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!pressedAt_ || !(mouse->buttons() & Qt::LeftButton) ||
            (mouse->position().toPoint() - *pressedAt_).manhattanLength() < QApplication::startDragDistance())
            return false;
        pressedAt_.reset();
        startDrag();
        return true;
    }
    default: return false;
    }
}

}  // namespace app
