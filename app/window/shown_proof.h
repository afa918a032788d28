// Proving the shown picture: the window's side of proof::ProvePicture, which
// reads it in the reader program and judges what was read.
#pragma once

#include "proof/picture_proof.h"
#include "proof/picture_reader.h"

#include <QImage>

#include <functional>
#include <string>
#include <string_view>

namespace app {

// proof::ProvePicture on `image` for `payload` (its bytes exactly), run by
// `readerProgram` (each process of it proof::kReaderCpuSeconds, 1 s;
// `keepWaiting` asked while it runs): Proven with the modules to draw, or
// Mismatch, or Unchecked. Unchecked too for a null image. Never throws.
proof::PictureProof ProveShownPicture(const QImage& image, std::string_view payload,
                                      const std::function<bool()>& keepWaiting = {},
                                      const std::string& readerProgram = proof::PictureReaderProgram());

}  // namespace app
