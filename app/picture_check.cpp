/*
 * Checks that a shown QR picture reads back as its payload, and builds the notes for a picture
 * copied, dragged or saved. CheckPicture converts the image to packed RGB for Check, which tries a
 * module-by-module grid reading first and falls back to the reader process running zxing-cpp and
 * zbar. The grid it found travels in PictureCheck to PictureToTakeAway and SavePictureWithNotes,
 * which hand it to the save code and then to TakeAwayNotes. Reading back through both decoders is
 * passed as a callback, so it runs only when a note depends on it. Running out of memory counts as
 * no match or no notes.
 */
#include "app/picture_check.h"

#include "qr/picture_reader.h"
#include "qr/symbol_grid.h"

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
    // Three bytes a pixel for uncompressed RGB, plus one mebibyte of slack beyond the raw pixels.
    try {
        // The path is the file system's bytes, which need not be UTF-8.
        std::ifstream file(path, std::ios::binary);
        save::Bytes bytes;
        char buffer[64 * 1024];
        // A short final read makes read() false while gcount() is still positive, so the last
        // partial chunk is still appended; the loop ends on a read that gets nothing. A file that
        // cannot be opened leaves bytes empty.
        while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
            // The limit is checked before appending, so bytes never grows past it, and an
            // oversized file gives nothing rather than truncated data.
            if (bytes.size() + static_cast<std::size_t>(file.gcount()) > kMaxSavedFileBytes) return std::nullopt;
            bytes.insert(bytes.end(), buffer, buffer + file.gcount());
        }
        return save::DecodeImage(bytes, nullptr, save::kMaxSavedPixels);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
}

// When the grid reading finds a symbol, it decides the match by exact equality, and its grid is
// kept even if the payload differs. Only when that gives no match does the reader process run.
PictureCheck Check(const std::uint8_t* rgb, int width, int height, int rowBytes, std::string_view payload) {
    PictureCheck check;
    try {
        if (auto grid = qr::ReadSymbolGrid(rgb, width, height, rowBytes)) {
            check.matches = grid->payload == payload;
            check.grid =
                save::ModuleGrid{std::move(grid->columns), std::move(grid->rows), grid->quietModules, grid->light};
        }
        if (!check.matches) {
            const qr::DecoderReadings read =
                qr::ReadInReaderProcess(qr::PictureReaderProgram(), rgb, width, height, rowBytes);
            // Here a reading by either decoder is enough, unlike ReadsInCommonDecoders, which
            // needs both.
            check.matches = read.zxing == payload || read.zbar == payload;
        }
    } catch (const std::bad_alloc&) {
        // Any grid stored before the allocation failure stays in the result.
        check.matches = false;
    }
    return check;
}

std::string SizeText(int width, int height) {
    // For example, 300 and 200 give "300×200".
    return std::to_string(width) + "×" + std::to_string(height);
}

}  // namespace

PictureCheck CheckPicture(const QImage& image, std::string_view payload) {
    // A null image or a failed conversion gives a default PictureCheck: no match and no grid.
    if (image.isNull()) return {};
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    if (rgb.isNull()) return {};
    // Qt pads scanlines, so bytesPerLine is passed rather than 3 × width.
    return Check(rgb.constBits(), rgb.width(), rgb.height(), static_cast<int>(rgb.bytesPerLine()), payload);
}

bool ReadsInCommonDecoders(const save::Image& image, std::string_view payload) {
    try {
        // save::Image rows are taken as tightly packed, three bytes a pixel.
        const qr::DecoderReadings read = qr::ReadInReaderProcess(qr::PictureReaderProgram(), image.rgb.data(),
                                                                 image.width, image.height, 3 * image.width);
        return read.zxing == payload && read.zbar == payload;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

std::string MayNotScanNote(int smallestSide) {
    return "注意：二维码图片在这个大小下可能无法扫描，能扫描的最小图片大小是 " + SizeText(smallestSide, smallestSide) +
           "。";
}

std::string SizeReplacedNote(save::PictureSize used) {
    return "注意：图片大小应在 1 到 " + std::to_string(save::kMaxPictureSize) + " 之间，已使用原图大小 " +
           SizeText(used.width, used.height) + "。";
}

// At most two notes: the size note first, then either the mismatch note or a may-not-scan note.
// With a grid, readsBack runs only when the smaller side is under the smallest readable side. For
// example, 200×300 against 250 calls it, and a false result adds the note naming 250×250. Without
// a grid, readsBack always runs after a match. A mismatch never calls it.
std::vector<std::string> TakeAwayNotes(const PictureCheck& check, save::PictureSize size, bool sizeReplaced,
                                       const std::function<bool()>& readsBack) {
    std::vector<std::string> notes;
    if (sizeReplaced) notes.push_back(SizeReplacedNote(size));
    if (!check.matches) {
        notes.emplace_back(kMismatchNote);
    } else if (check.grid) {
        const int smallest = save::SmallestReadableSide(*check.grid);
        if (std::min(size.width, size.height) < smallest && !readsBack()) notes.push_back(MayNotScanNote(smallest));
    } else if (!readsBack()) {
        notes.emplace_back(kMayNotScanNote);
    }
    return notes;
}

TakenPicture PictureToTakeAway(const save::Bytes& picture, std::string_view widthText, std::string_view heightText,
                               const PictureCheck& check, std::string_view payload) {
    // Notes are made only when PictureToSave produced an image; a PictureFailure leaves them
    // empty. The lambda refers to the image inside taken and is called before taken is returned.
    TakenPicture taken{save::PictureToSave(picture, widthText, heightText, check.grid ? &*check.grid : nullptr), {}};
    if (const auto* image = std::get_if<save::Image>(&taken.picture))
        taken.notes =
            TakeAwayNotes(check, {image->width, image->height}, !save::RequestedPictureSize(widthText, heightText),
                          [&] { return ReadsInCommonDecoders(*image, payload); });
    return taken;
}

save::SaveMessage SavePictureWithNotes(save::SaveRequest request, const PictureCheck& check, std::string_view payload,
                                       const std::function<std::tm()>& now) {
    // The pointer into check is used by SavePicture, so check must outlive this call.
    request.grid = check.grid ? &*check.grid : nullptr;
    save::SaveOutcome outcome = save::SavePicture(request, now);
    // An empty path means nothing was written, and the save's own message is returned without
    // notes.
    if (outcome.savedPath.empty()) return outcome.message;
    try {
        // The file is read back from disk, so the notes are about the bytes actually written.
        const auto readsBack = [&] {
            const std::optional<save::Image> saved = ReadSavedPicture(outcome.savedPath);
            return saved && ReadsInCommonDecoders(*saved, payload);
        };
        outcome.message.text +=
            NoteLines(TakeAwayNotes(check, outcome.savedSize,
                                    !save::RequestedPictureSize(request.widthText, request.heightText), readsBack));
    } catch (const std::bad_alloc&) {
        // The file is written: saying so matters more than the notes.
    }
    return outcome.message;
}

// Each note is preceded by a line break, so the result can be appended straight after a message.
// Two notes A and B give "\nA\nB"; no notes give an empty string.
std::string NoteLines(const std::vector<std::string>& notes) {
    std::string lines;
    for (const std::string& note : notes)
        lines += "\n" + note;
    return lines;
}
