#include "app/window/take_away.h"

#include "picture/image_file.h"
#include "picture/module_layout.h"

#include <algorithm>
#include <fstream>
#include <new>

namespace {

// A saved file decoded again, as a file this program wrote (up to
// save::kMaxSavedPixels); nothing when it cannot be read, memory running out
// included.
std::optional<save::Image> ReadSavedPicture(const std::string& path) {
    // Room for the largest picture as BMP, every pixel stored as it is: a
    // file larger than that is not the one this save wrote.
    constexpr std::uintmax_t kMaxSavedFileBytes = 3 * save::kMaxSavedPixels + 1024 * 1024;
    try {
        // The path is the file system's bytes, which need not be UTF-8.
        std::ifstream file(path, std::ios::binary);
        qr::Bytes bytes;
        char buffer[64 * 1024];
        while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
            if (bytes.size() + static_cast<std::size_t>(file.gcount()) > kMaxSavedFileBytes) return std::nullopt;
            bytes.insert(bytes.end(), buffer, buffer + file.gcount());
        }
        return save::DecodeImage(bytes, nullptr, save::kMaxSavedPixels);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

std::string SizeText(int width, int height) {
    return std::to_string(width) + "×" + std::to_string(height);
}

}  // namespace

std::string_view UnprovenText(const PictureCheck& check) {
    return check.readerMissing ? kReaderMissingText : kMismatchText;
}

std::string MayNotScanNote(int smallestSide) {
    return "注意：二维码图片在这个大小下可能无法扫描，能扫描的最小图片大小是 " + SizeText(smallestSide, smallestSide) +
           "。";
}

std::string SizeReplacedNote(save::PictureSize used) {
    return "注意：图片大小应在 1 到 " + std::to_string(save::kMaxPictureSize) + " 之间，已使用原图大小 " +
           SizeText(used.width, used.height) + "。";
}

// Without a matrix only the pixels the user got can tell: readsBack, asked
// only then, reads them in both common decoders.
std::vector<std::string> TakeAwayNotes(const PictureCheck& check, save::PictureSize size, bool sizeReplaced,
                                       const std::function<bool()>& readsBack) {
    std::vector<std::string> notes;
    if (sizeReplaced) notes.push_back(SizeReplacedNote(size));
    if (check.readerMissing) {
        notes.emplace_back(kReaderMissingNote);
    } else if (!check.matches) {
        notes.emplace_back(kMismatchNote);
    } else if (check.matrix) {
        const int modules = check.matrix->modules;
        if (save::ModulePixels(modules, size.width, size.height) < save::kScannableModulePixels)
            notes.push_back(MayNotScanNote(save::SmallestScannableSide(modules)));
    } else if (!readsBack()) {
        notes.emplace_back(kMayNotScanNote);
    }
    return notes;
}

TakenPicture PictureToTakeAway(const qr::Bytes& picture, std::string_view widthText, std::string_view heightText,
                               const PictureCheck& check, std::string_view payload) {
    TakenPicture taken{save::PictureToSave(picture, widthText, heightText, check.matrix ? &*check.matrix : nullptr),
                       {}};
    if (const auto* image = std::get_if<save::Image>(&taken.image))
        taken.notes =
            TakeAwayNotes(check, {image->width, image->height}, !save::RequestedPictureSize(widthText, heightText),
                          [&] { return ReadsInCommonDecoders(*image, payload); });
    return taken;
}

save::SaveMessage SavePictureWithNotes(save::SaveRequest request, const PictureCheck& check, std::string_view payload,
                                       const std::function<std::tm()>& now) {
    request.matrix = check.matrix ? &*check.matrix : nullptr;
    save::SaveOutcome outcome = save::SavePicture(request, now);
    if (outcome.savedPath.empty()) return outcome.message;
    try {
        const auto readsBack = [&] {
            const std::optional<save::Image> saved = ReadSavedPicture(outcome.savedPath);
            return saved && ReadsInCommonDecoders(*saved, payload);
        };
        outcome.message.text += NoteLines(TakeAwayNotes(
            check, outcome.savedSize, !save::RequestedPictureSize(request.widthText, request.heightText), readsBack));
    } catch (const std::bad_alloc&) {
        // The file is written: saying so matters more than the notes.
    }
    return outcome.message;
}
