// Proving that a picture reads back as the payload it was asked for, within a
// bounded time whatever the picture holds, and what the user is told about a
// picture they save, copy or drag away.
#pragma once

#include "qr/module_matrix.h"
#include "save/image.h"
#include "save/naming.h"
#include "save/save_procedure.h"

#include <QImage>

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// What reading the shown picture back proved.
struct PictureCheck {
    bool matches = false;                    // it holds one symbol, and that reads as exactly the payload
    std::optional<qr::ModuleMatrix> matrix;  // that symbol's modules, when they were read module by module
    double modulePixels = 0;                 // the picture's pixels a module, with a matrix
};

// Reads the picture back and compares it with `payload`. It matches only when
// the symbol it holds reads as the payload and nothing else is found in it:
// no symbol module by module (qr::ReadSymbolGrid) that is another, no finder
// patterns beside it, and no reading of zxing-cpp or zbar (in the reader
// program, at most qr::kReaderCpuSeconds) that is not the payload. Without a
// module-by-module reading, a decoder's reading of the payload proves it, and
// there is no matrix. A null image, a reading not finished in time and
// running out of memory match nothing. `keepWaiting` as in
// qr::ReadInReaderProcess. Never throws.
PictureCheck CheckPicture(const QImage& image, std::string_view payload, const std::function<bool()>& keepWaiting = {});

// Whether the picture box, `boxWidth` x `boxHeight`, should show the proven
// matrix drawn on whole pixels instead of the picture stretched to fit: when
// stretching would give modules of fewer than 2.5 pixels.
bool BoxDrawsMatrix(const PictureCheck& check, int pictureWidth, int pictureHeight, int boxWidth, int boxHeight);

// The lines a note about a picture taken away starts with.
inline constexpr std::string_view kMismatchNote = "注意：二维码图片与输入的内容不一致，请不要使用这张图片！";
inline constexpr std::string_view kMayNotScanNote = "注意：二维码图片在这个大小下可能无法扫描。";

// "注意：二维码图片在这个大小下可能无法扫描，能扫描的最小图片大小是 N×N。"
std::string MayNotScanNote(int smallestSide);
// "注意：图片大小应在 1 到 4096 之间，已使用原图大小 W×H。"
std::string SizeReplacedNote(save::PictureSize used);

// Whether both zxing-cpp and zbar read `image` as exactly `payload` within
// the reader's budget; false too when memory runs out.
bool ReadsInCommonDecoders(const save::Image& image, std::string_view payload);

// What the user is told about a picture saved, copied or dragged at `size`,
// one line each: the size used when the size boxes gave none
// (`sizeReplaced`); then that the picture does not match the payload, or else
// that it may not scan at this size. A drawn matrix may not scan with modules
// under save::kScannableModulePixels, and the note names
// save::SmallestScannableSide; for a picture without a matrix, `readsBack`
// (called only then) says whether the pixels the user got read back in both
// common decoders, and the note names no size.
std::vector<std::string> TakeAwayNotes(const PictureCheck& check, save::PictureSize size, bool sizeReplaced,
                                       const std::function<bool()>& readsBack);

// The picture a copy or a drag takes away: PictureToSave on the shown
// picture's bytes with the check's matrix, and TakeAwayNotes about it.
struct TakenPicture {
    std::variant<save::Image, save::PictureFailure> picture;
    std::vector<std::string> notes;
};
TakenPicture PictureToTakeAway(const qr::Bytes& picture, std::string_view widthText, std::string_view heightText,
                               const PictureCheck& check, std::string_view payload);

// A save (save::SavePicture, with the check's matrix) and what its box tells:
// for a file written, the TakeAwayNotes about it, reading back the file
// itself; notes that memory runs out for are left out, the saved file is
// still reported.
save::SaveMessage SavePictureWithNotes(save::SaveRequest request, const PictureCheck& check, std::string_view payload,
                                       const std::function<std::tm()>& now);

// The lines of `notes`, each after a line break.
std::string NoteLines(const std::vector<std::string>& notes);
