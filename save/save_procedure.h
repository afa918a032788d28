// The save button's procedure: the input checks, then decode, scale, encode
// and write, ending with one message. Plain C++, no GUI.
#pragma once

#include "msgbox/msgbox.h"
#include "payload/bytes.h"
#include "picture/image.h"
#include "proof/module_matrix.h"
#include "save/picture_size.h"

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

namespace save {

// Why no image could be made to take away.
enum class ImageFailure { NotAnImage, OutOfMemory };

// The image a save, copy or drag takes away, at RequestedPictureSize or else the
// decoded size: `matrix` by DrawModuleMatrix, else the picture by ScaleNearest.
// NotAnImage when DecodeImage reads nothing; OutOfMemory without memory.
std::variant<picture::Image, ImageFailure> ImageToSave(const payload::Bytes& picture, std::string_view widthText,
                                                       std::string_view heightText,
                                                       const proof::ModuleMatrix* matrix = nullptr);

// What the save button reads from the window.
struct SaveRequest {
    payload::Bytes picture;                       // the bytes the picture box holds
    std::string widthText;                        // 编辑框1
    std::string heightText;                       // 编辑框2
    std::string folder;                           // 编辑框3, exactly as the folder picker set it
    std::string format;                           // SaveFormat: "jpg", "png", "bmp" or ""
    const proof::ModuleMatrix* matrix = nullptr;  // the picture's symbol, when the proof found it
    // Appended to kSavedText, given the size about to be written; empty: nothing.
    std::function<std::string(PictureSize saved)> savedNotes;
};

// The one message box a save ends with; flags as msgbox/msgbox.h gives them.
struct SaveMessage {
    std::string text;
    int flags = 0;
    std::string title;
    bool operator==(const SaveMessage&) const = default;
};

// The title of the box that reports a finished save, copy or drag.
inline constexpr std::string_view kNoticeTitle = "温馨提示";

// The input checks, in the order they run.
inline constexpr std::string_view kNoPictureText = "还没有生成二维码！请先生成，再保存！";
inline constexpr std::string_view kNoSizeText = "请设置图片大小！";
inline constexpr std::string_view kNoFolderText = "请设置保存目录！";
inline constexpr std::string_view kNoFormatText = "请设置格式！";

inline constexpr std::string_view kSavedText = "保存完成！请查看";

// Why a save that passed the checks wrote no file. The folder texts are
// followed by the folder, the file texts by the path of the file; running out
// of memory names the remedy instead.
inline constexpr std::string_view kFolderMissingText = "保存失败！保存目录不存在：";
inline constexpr std::string_view kNotAFolderText = "保存失败！保存目录不是文件夹：";
inline constexpr std::string_view kFolderNotWritableText = "保存失败！保存目录不可写入：";
inline constexpr std::string_view kNotAnImageText = "保存失败！二维码图片无法识别，请重新生成！";
inline constexpr std::string_view kDiskFullText = "保存失败！磁盘空间不足，文件未能写入：";
inline constexpr std::string_view kWriteFailedText = "保存失败！文件未能写入：";
inline constexpr std::string_view kOutOfMemoryText = "保存失败！内存不足，请把图片大小改小一些再试。";

// What a save came to: its message, and the file it wrote, if any.
struct SaveOutcome {
    SaveMessage message;
    std::string savedPath;  // empty unless a file was written
    PictureSize savedSize;  // the written picture's size; 0 x 0 unless a file was written
};

// The checks in order (picture, width text, folder, format "jpg", "png" or
// "bmp"), then ImageToSave encoded and written atomically to SavedFilePath,
// `now` called once: that file alone, only on kSavedText and its savedNotes.
// Every failure, memory too (kOutOfMemoryText, never once the file is
// written), comes with msgbox::kStopIcon and msgbox::kErrorTitle.
SaveOutcome SavePicture(const SaveRequest& request, const std::function<std::tm()>& now);

}  // namespace save
