// What the user is told about a picture they save, copy or drag away, and
// the picture a copy or a drag takes: the proven modules drawn anew, or the
// unproven picture with a note that says so.
#pragma once

#include "app/export/picture_export.h"
#include "payload/bytes.h"
#include "proof/picture_proof.h"
#include "save/picture_size.h"
#include "save/save_procedure.h"

#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace app {

// What the user is told of a picture proven not to hold the payload:
// in a box of its own when it comes, and as a note on what is taken away.
inline constexpr std::string_view kMismatchText = "二维码图片与输入的内容不一致，请不要使用这张图片！";
inline const std::string kMismatchNote = "注意：" + std::string(kMismatchText);
// What the user is told of a picture whose proof was cut short by its
// time or memory limit: nothing is proven either way.
inline constexpr std::string_view kUncheckedText =
    "二维码图片未能核对：读图没能在限定的时间和内存内完成，无法确认图片与输入的内容一致，请不要使用这张图片。";
inline constexpr std::string_view kUncheckedNote = "注意：二维码图片未能核对，无法确认它与输入的内容一致。";
// What the user is told of a picture that could not be proven either way, the
// reader program being missing or broken: in a box, and as a note.
inline constexpr std::string_view kReaderMissingText =
    "二维码生成器安装不完整：读图程序 qr-picture-reader 无法运行，二维码图片未经核对，请重新安装。";
inline constexpr std::string_view kReaderMissingNote = "注意：二维码图片未经核对，请重新安装二维码生成器。";

// What the box says of a picture that is not proven: kReaderMissingText when
// the reader could not run, kUncheckedText when a reading was cut short,
// else kMismatchText.
std::string_view UnprovenText(const proof::PictureProof& proof);

// "注意：二维码图片在这个大小下可能无法扫描，能扫描的最小图片大小是 N×N。"
std::string MayNotScanNote(int smallestSide);
// "注意：图片大小应在 1 到 4096 之间，已使用原图大小 W×H。"
std::string SizeReplacedNote(save::PictureSize used);

// The notes on a picture taken away at `size`, one a line: SizeReplacedNote if
// `sizeReplaced`; then kReaderMissingNote, kUncheckedNote or kMismatchNote for
// a picture not proven, or MayNotScanNote when the proven modules get fewer
// than picture::kScannableModulePixels at that size.
std::vector<std::string> TakeAwayNotes(const proof::PictureProof& proof, save::PictureSize size, bool sizeReplaced);

// The image a copy or a drag takes away: ImageToSave on the shown
// picture's bytes with the proven modules, and TakeAwayNotes about it.
TakenImage ImageToTakeAway(const payload::Bytes& picture, std::string_view widthText, std::string_view heightText,
                           const proof::PictureProof& proof);

// save::SavePicture with the proven modules; a written file's message gains
// its TakeAwayNotes.
save::SaveMessage SavePictureWithNotes(save::SaveRequest request, const proof::PictureProof& proof,
                                       const std::function<std::tm()>& now);

}  // namespace app
