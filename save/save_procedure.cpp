// The save button: the input checks, then decode, scale, encode and write.
#include "save/save_procedure.h"

#include "picture/image_file.h"
#include "picture/module_layout.h"
#include "save/atomic_write.h"
#include "save/naming.h"

#include <new>

namespace save {
namespace {

// savedPath is left empty and savedSize stays 0 x 0, which marks that no file was written.
SaveOutcome FailureOutcome(std::string text) {
    return {{std::move(text), msgbox::kStopIcon, std::string(msgbox::kErrorTitle)}, {}};
}

// Folder errors name the folder and file errors name the path. None falls through to the generic
// write text together with WriteFailed.
std::string WriteFailureText(const WriteResult& result, const std::string& folder, const std::string& path) {
    switch (result.error) {
    case WriteError::FolderMissing: return std::string(kFolderMissingText) + folder;
    case WriteError::NotAFolder: return std::string(kNotAFolderText) + folder;
    case WriteError::FolderNotWritable: return std::string(kFolderNotWritableText) + folder;
    case WriteError::DiskFull: return std::string(kDiskFullText) + path;
    case WriteError::None:
    case WriteError::WriteFailed: break;
    }
    return std::string(kWriteFailedText) + path;
}

// Decoding, scaling and encoding may each need memory in proportion to the
// picture or the chosen size; the write is reached only with the file and
// its message whole, so that nothing after it can run out of memory.
SaveOutcome WritePicture(const SaveRequest& request, picture::ImageFormat format, const std::string& path) {
    auto toSave = ImageToSave(request.picture, request.widthText, request.heightText, request.matrix);
    if (const auto* failure = std::get_if<ImageFailure>(&toSave))
        return FailureOutcome(std::string(*failure == ImageFailure::NotAnImage ? kNotAnImageText : kOutOfMemoryText));
    const picture::Image& image = std::get<picture::Image>(toSave);
    // Only memory can make encoding a well-formed image fail.
    const std::optional<payload::Bytes> encoded = picture::EncodeImage(image, format);
    // A failed encode is reported as running out of memory, following the rule stated above.
    if (!encoded) return FailureOutcome(std::string(kOutOfMemoryText));
    const PictureSize size{image.width, image.height};
    // savedNotes receives the size about to be written, before the write runs.
    std::string text = std::string(kSavedText) + (request.savedNotes ? request.savedNotes(size) : std::string());
    SaveOutcome saved{{std::move(text), msgbox::kInformationIcon, std::string(kNoticeTitle)}, path, size};
    const WriteResult written = WriteFileAtomically(path, *encoded);
    // When the write fails, the prepared success outcome is dropped and the failure message is
    // returned instead.
    if (!written.ok()) return FailureOutcome(WriteFailureText(written, request.folder, path));
    return saved;
}

}  // namespace

std::variant<picture::Image, ImageFailure> ImageToSave(const payload::Bytes& picture, std::string_view widthText,
                                                       std::string_view heightText, const proof::ModuleMatrix* matrix) {
    std::optional<picture::Image> image = picture::DecodeImage(picture);
    if (!image) return ImageFailure::NotAnImage;
    // If either text is out of range, the picture keeps its decoded size; for example, a width of
    // "0" keeps it.
    const PictureSize size =
        RequestedPictureSize(widthText, heightText).value_or(PictureSize{image->width, image->height});
    // A well-formed matrix is drawn at any size, even the decoded one; without one, the picture is
    // scaled only when the size differs.
    if (matrix && matrix->isWellFormed())
        image = picture::DrawModuleMatrix(*matrix, size.width, size.height);
    else if (size.width != image->width || size.height != image->height)
        image = picture::ScaleNearest(*image, size.width, size.height);
    // An empty result (width 0) from drawing or scaling is reported as OutOfMemory.
    if (image->width == 0) return ImageFailure::OutOfMemory;
    return std::move(*image);
}

SaveOutcome SavePicture(const SaveRequest& request, const std::function<std::tm()>& now) {
    // Only the width text is checked for emptiness here. An empty height text makes
    // RequestedPictureSize give nothing, so the decoded size is used.
    if (request.picture.empty()) return FailureOutcome(std::string(kNoPictureText));
    if (request.widthText.empty()) return FailureOutcome(std::string(kNoSizeText));
    if (request.folder.empty()) return FailureOutcome(std::string(kNoFolderText));
    const std::optional<picture::ImageFormat> format = picture::ParseImageFormat(request.format);
    if (!format) return FailureOutcome(std::string(kNoFormatText));

    // now() runs once, only after every check has passed, so the name carries the moment of the
    // save itself.
    const std::string path = SavedFilePath(request.folder, now(), *format);
    // A bad_alloc thrown anywhere in decoding, scaling, encoding or message building becomes
    // kOutOfMemoryText.
    try {
        return WritePicture(request, *format, path);
    } catch (const std::bad_alloc&) {
        return FailureOutcome(std::string(kOutOfMemoryText));
    }
}

}  // namespace save
