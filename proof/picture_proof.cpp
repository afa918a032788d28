#include "proof/picture_proof.h"

#include <algorithm>
#include <new>

namespace proof {
namespace {

bool IsPayload(const FoundSymbol& symbol, std::string_view payload) {
    return symbol.plainQr && symbol.bytes == payload;
}

// A symbol of no content shows a phone nothing: it is a decoder's stray find
// in the modules of a blurred symbol (zbar's empty Code 128), not another
// code.
bool OnlyPayload(const DecoderReading& reading, std::string_view payload) {
    return std::all_of(reading.symbols.begin(), reading.symbols.end(),
                       [&](const FoundSymbol& symbol) { return symbol.bytes.empty() || IsPayload(symbol, payload); });
}

bool FoundPayload(const DecoderReading& reading, std::string_view payload) {
    return std::any_of(reading.symbols.begin(), reading.symbols.end(),
                       [&](const FoundSymbol& symbol) { return IsPayload(symbol, payload); });
}

}  // namespace

// A picture is evidence, never the product: what it proves is the module
// matrix, and only a clean drawing of that matrix reading as the payload in
// both decoders proves it. A reading cut short proves nothing, but what it
// found before it stopped still counts against the picture.
PictureProof JudgeReadings(const PictureReadings& readings, std::string_view payload) {
    PictureProof proof;
    if (readings.readerMissing) {
        proof.readerMissing = true;
        return proof;
    }
    const SymbolGrid* symbol = SymbolToProve(readings);
    proof.finished = readings.finished && readings.zxing.finished && readings.zbar.finished &&
                     (!symbol || (readings.drawnZxing.finished && readings.drawnZbar.finished && readings.darkAround));
    const bool foreign = (symbol && symbol->payload != payload) || readings.darkAround.value_or(0) > 0 ||
                         !OnlyPayload(readings.zxing, payload) || !OnlyPayload(readings.zbar, payload) ||
                         !OnlyPayload(readings.drawnZxing, payload) || !OnlyPayload(readings.drawnZbar, payload);
    if (foreign) {
        proof.verdict = Verdict::Mismatch;
    } else if (!proof.finished) {
        proof.verdict = Verdict::Unchecked;
    } else if (!symbol || !FoundPayload(readings.drawnZxing, payload) || !FoundPayload(readings.drawnZbar, payload)) {
        proof.verdict = Verdict::Mismatch;
    } else {
        proof.verdict = Verdict::Proven;
        proof.matrix = symbol->matrix;
    }
    return proof;
}

PictureProof ProvePicture(const std::string& program, const std::uint8_t* rgb, int width, int height, int rowBytes,
                          std::string_view payload, const std::function<bool()>& keepWaiting) {
    try {
        return JudgeReadings(ReadInReaderProcess(program, rgb, width, height, rowBytes, keepWaiting), payload);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

}  // namespace proof
