// Whether a picture proves to hold the payload, and the modules it proved:
// what the window shows, saves, copies and drags instead of the pixels the
// service sent. Plain functions on what the reader program found.
#pragma once

#include "proof/module_matrix.h"
#include "proof/picture_reader.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace proof {

enum class Verdict {
    Proven,     // a clean drawing of its modules reads as exactly the payload, and nothing else was found
    Mismatch,   // something in it, or in the drawing of its modules, is not the payload; or nothing is
    Unchecked,  // a reading did not run to its end, and nothing found so far was foreign
};

// What reading a picture back proved.
struct PictureProof {
    Verdict verdict = Verdict::Unchecked;
    std::optional<ModuleMatrix> matrix;  // the proven modules: with Proven, and only then
    bool finished = false;               // every reading ran to its end
    bool readerMissing = false;          // the reader program could not run at all (Unchecked)

    bool matches() const { return verdict == Verdict::Proven; }
    bool operator==(const PictureProof&) const = default;
};

// The verdict on `readings` for `payload` (its bytes exactly): Mismatch as
// soon as any reading found a symbol that is not a plain QR Code symbol of
// exactly the payload (ECI designator, FNC1, structured append, light on dark
// or another kind all count; a symbol of no content counts as none), the
// symbol to prove decodes as another payload, or the picture has dark pixels
// around it; else Unchecked unless every reading finished; else Proven with
// SymbolToProve's matrix when both decoders read its clean drawing as the
// payload; else Mismatch.
PictureProof JudgeReadings(const PictureReadings& readings, std::string_view payload);

// JudgeReadings on what a run of `program` (ReadInReaderProcess) finds in an
// 8-bit RGB picture. Never throws: without memory, Unchecked.
PictureProof ProvePicture(const std::string& program, const std::uint8_t* rgb, int width, int height, int rowBytes,
                          std::string_view payload, const std::function<bool()>& keepWaiting = {});

}  // namespace proof
