/*
 * Builds the notes shown on a saved, copied or dragged picture, and the image a copy or drag takes
 * away. ProvenModules is the one gate: only a proof whose matches() holds and that carries a
 * matrix hands modules to save::ImageToSave or save::SavePicture, and the same proof picks the
 * note that follows. ImageToTakeAway and SavePictureWithNotes both treat the size as replaced when
 * save::RequestedPictureSize rejects the typed width and height.
 */
#include "app/window/take_away.h"

#include "picture/image.h"
#include "picture/module_layout.h"
#include "proof/module_matrix.h"

namespace app {

namespace {

std::string SizeText(int width, int height) {
    return std::to_string(width) + "×" + std::to_string(height);
}

const proof::ModuleMatrix* ProvenModules(const proof::PictureProof& proof) {
    return proof.matches() && proof.matrix ? &*proof.matrix : nullptr;
}

}  // namespace

std::string_view UnprovenText(const proof::PictureProof& proof) {
    // A missing reader is tested first, so its text wins over whatever verdict the proof holds.
    if (proof.readerMissing) return kReaderMissingText;
    return proof.verdict == proof::Verdict::Unchecked ? kUncheckedText : kMismatchText;
}

std::string MayNotScanNote(int smallestSide) {
    return "注意：二维码图片在这个大小下可能无法扫描，能扫描的最小图片大小是 " + SizeText(smallestSide, smallestSide) +
           "。";
}

std::string SizeReplacedNote(save::PictureSize used) {
    return "注意：图片大小应在 1 到 " + std::to_string(save::kMaxPictureSize) + " 之间，已使用原图大小 " +
           SizeText(used.width, used.height) + "。";
}

// The result has at most two notes: the size note first, then at most one about the proof; a
// proven picture adds none when its modules get enough pixels at `size`.
std::vector<std::string> TakeAwayNotes(const proof::PictureProof& proof, save::PictureSize size, bool sizeReplaced) {
    std::vector<std::string> notes;
    if (sizeReplaced) notes.push_back(SizeReplacedNote(size));
    if (const proof::ModuleMatrix* modules = ProvenModules(proof)) {
        if (picture::ModulePixels(modules->modules, size.width, size.height) < picture::kScannableModulePixels)
            notes.push_back(MayNotScanNote(picture::SmallestScannableSide(modules->modules)));
    } else if (proof.readerMissing) {
        notes.emplace_back(kReaderMissingNote);
    } else if (proof.verdict == proof::Verdict::Unchecked) {
        notes.emplace_back(kUncheckedNote);
    } else {
        notes.emplace_back(kMismatchNote);
    }
    return notes;
}

TakenImage ImageToTakeAway(const payload::Bytes& picture, std::string_view widthText, std::string_view heightText,
                           const proof::PictureProof& proof) {
    TakenImage taken{save::ImageToSave(picture, widthText, heightText, ProvenModules(proof)), {}};
    // Notes are added only when ImageToSave produced a picture::Image; otherwise they stay empty.
    if (const auto* image = std::get_if<picture::Image>(&taken.image))
        taken.notes =
            TakeAwayNotes(proof, {image->width, image->height}, !save::RequestedPictureSize(widthText, heightText));
    return taken;
}

save::SaveMessage SavePictureWithNotes(save::SaveRequest request, const proof::PictureProof& proof,
                                       const std::function<std::tm()>& now) {
    request.matrix = ProvenModules(proof);
    const bool sizeReplaced = !save::RequestedPictureSize(request.widthText, request.heightText);
    // The lambda captures proof and sizeReplaced by reference, so it is good only until this
    // function returns.
    request.savedNotes = [&](save::PictureSize saved) { return NoteLines(TakeAwayNotes(proof, saved, sizeReplaced)); };
    return save::SavePicture(request, now).message;
}

}  // namespace app
