// What a decoder found in a picture: what the proof compares with the
// payload, whatever its kind, and where a QR symbol lies.
#pragma once

#include "proof/module_matrix.h"

#include <optional>
#include <string>
#include <vector>

namespace proof {

// One symbol a decoder found.
struct FoundSymbol {
    std::string format;    // the decoder's name for its kind: "QRCode", "EAN-13", "QR-Code", ...
    std::string bytes;     // its content exactly as encoded
    bool plainQr = false;  // a QR Code symbol, dark on light, without ECI designator, FNC1 or structured append

    bool operator==(const FoundSymbol&) const = default;
};

// The symbols a decoder reports of one polarity at most.
inline constexpr int kMaxSymbolsRead = 8;

// What a decoder found in a picture.
struct DecoderFindings {
    // Every symbol, dark on light first, then light on dark.
    std::vector<FoundSymbol> symbols;
    // Of Search::Everything: where the first dark-on-light QR Code symbol
    // lies, so that its modules can be sampled (SampleSymbolAt).
    std::optional<SymbolCorners> qrCorners;
};

// What a decoder looks for in a picture.
enum class Search {
    // Every kind of symbol it knows, dark on light and light on dark: a
    // picture from outside.
    Everything,
    // A clean drawing of a symbol's modules, dark on light: what they read as
    // (zxing-cpp: every kind, which covers zbar's; zbar: QR Code).
    CleanDrawing,
};

}  // namespace proof
