// Getting the picture of the picture box into other programs: a context menu
// that copies it to the clipboard, and dragging it out.
#pragma once

#include "payload/bytes.h"
#include "picture/image.h"
#include "save/save_procedure.h"

#include <QObject>
#include <QPoint>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

class QAction;
class QMenu;
class QMimeData;

namespace app {

class DragFolder;
class Platform;
class PictureBox;

// The image a copy or a drag takes away, or why there is none, and what
// the user is to be told about it, a line a note.
struct TakenImage {
    std::variant<picture::Image, save::ImageFailure> image;
    std::vector<std::string> notes;
};

// The lines of `notes`, each after a line break.
std::string NoteLines(const std::vector<std::string>& notes);

// The picture as other programs take it: PNG bytes (the saved file's
// encoding) as "image/png" and the image itself for the platform's own
// image types; with `file`, also that file's URL for file managers. Nothing
// when there is no memory for the image.
std::unique_ptr<QMimeData> PictureMimeData(const picture::Image& image, const payload::Bytes& png,
                                           const QString& file = {});

// The boxes copy and drag show: afterwards when the user is to be told
// something about the picture (the copy has been made all the same), or
// instead when memory ran out.
inline constexpr std::string_view kCopiedText = "图片已复制到剪贴板。";
// Said, as a save says it, when 复制图片 comes by its keys or from a screen
// reader while the box shows no picture.
inline constexpr std::string_view kNothingToCopyText = "还没有生成二维码！请先生成，再复制！";
inline constexpr std::string_view kDraggedText = "图片已拖出。";
inline constexpr std::string_view kCopyFailedText = "复制失败！内存不足，请把图片大小改小一些再试。";
inline constexpr std::string_view kDragFailedText = "拖出失败！内存不足，请把图片大小改小一些再试。";

// Watches the events of `box` (it does not change the box's focus policy, so
// the menu opens with the mouse only). `picture` gives the picture as a save
// would write it with what to tell about it; `platform` shows the boxes and
// gives the local time that names dragged files.
class PictureExport : public QObject {
    Q_OBJECT
public:
    PictureExport(PictureBox* box, Platform& platform, std::function<TakenImage()> picture);
    ~PictureExport() override;

    // The context menu and its one entry, "复制图片", greyed while open over
    // a box without a picture; triggered then (by its keys or a screen
    // reader), it copies nothing and a box says so.
    QMenu* menu() const { return menu_; }
    QAction* copyAction() const { return copy_; }

    // A drag's load: the picture and a PNG file named like a saved one in this
    // object's DragFolder (the picture alone when the file fails); nothing
    // without a picture or memory (a box says so). Notes wait in dragNotes().
    QMimeData* dragData();
    // The notes about the picture dragData() last gave, for after the drop.
    const std::vector<std::string>& dragNotes() const { return dragNotes_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void copyToClipboard();
    void startDrag();
    // The dragged file's path, or empty when it cannot be written.
    QString writeDragFile(const payload::Bytes& png);
    void tell(std::string_view done, const std::vector<std::string>& notes);

    PictureBox* box_;
    Platform& platform_;
    std::function<TakenImage()> picture_;
    QMenu* menu_;
    QAction* copy_;
    std::unique_ptr<DragFolder> dragFolder_;
    std::vector<std::string> dragNotes_;
    std::optional<QPoint> pressedAt_;
};

}  // namespace app
