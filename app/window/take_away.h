// What the user is told about a picture they save, copy or drag away, and
// the picture a copy or a drag takes.
#pragma once

#include "app/export/picture_export.h"
#include "app/window/picture_check.h"
#include "save/naming.h"
#include "save/picture_size.h"
#include "save/save_procedure.h"

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the user is told of a picture that does not read back as the payload:
// in a box of its own when it comes, and as a note on what is taken away.
inline constexpr std::string_view kMismatchText = "二维码图片与输入的内容不一致，请不要使用这张图片！";
inline const std::string kMismatchNote = "注意：" + std::string(kMismatchText);
// What the user is told of a picture that could not be read back at all, the
// reader program being missing or broken: in a box, and as a note.
inline constexpr std::string_view kReaderMissingText =
    "二维码生成器安装不完整：读图程序 qr-picture-reader 无法运行，二维码图片未经核对，请重新安装。";
inline constexpr std::string_view kReaderMissingNote = "注意：二维码图片未经核对，请重新安装二维码生成器。";
inline constexpr std::string_view kMayNotScanNote = "注意：二维码图片在这个大小下可能无法扫描。";

// What the box says of a picture that did not match: kReaderMissingText when
// the reader could not run, else kMismatchText.
std::string_view UnprovenText(const PictureCheck& check);

// "注意：二维码图片在这个大小下可能无法扫描，能扫描的最小图片大小是 N×N。"
std::string MayNotScanNote(int smallestSide);
// "注意：图片大小应在 1 到 4096 之间，已使用原图大小 W×H。"
std::string SizeReplacedNote(save::PictureSize used);

// The notes on a picture taken away at `size`, one a line: SizeReplacedNote if
// `sizeReplaced`; kReaderMissingNote, or kMismatchNote, or with a matrix
// MayNotScanNote under save::kScannableModulePixels, else kMayNotScanNote
// unless readsBack().
std::vector<std::string> TakeAwayNotes(const PictureCheck& check, save::PictureSize size, bool sizeReplaced,
                                       const std::function<bool()>& readsBack);

// The picture a copy or a drag takes away: PictureToSave on the shown
// picture's bytes with the check's matrix, and TakeAwayNotes about it.
TakenPicture PictureToTakeAway(const qr::Bytes& picture, std::string_view widthText, std::string_view heightText,
                               const PictureCheck& check, std::string_view payload);

// save::SavePicture with the check's matrix; a written file's message gains
// its TakeAwayNotes, read back from the file, or none when memory runs out.
save::SaveMessage SavePictureWithNotes(save::SaveRequest request, const PictureCheck& check, std::string_view payload,
                                       const std::function<std::tm()>& now);
