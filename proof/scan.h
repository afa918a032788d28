// Reading a picture with zxing-cpp: every symbol it finds, of any kind, dark
// on light and light on dark. Plain C++, no GUI.
#pragma once

#include "proof/found_symbol.h"
#include "proof/module_matrix.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qr {

// What zxing-cpp found in a picture.
struct ZxingReading {
    // Every symbol of every kind it knows: dark on light first (at most
    // kMaxSymbolsRead), then light on dark (as many more).
    std::vector<FoundSymbol> symbols;
    // Of Search::Everything: the first dark-on-light QR Code symbol whose
    // modules, sampled where zxing-cpp located it (SampleSymbolAt), fit and
    // decode.
    std::optional<SymbolGrid> located;
};

// What zxing-cpp finds in an 8-bit RGB picture (rows `rowBytes` apart) with
// its usual settings (local threshold, the harder search, turned symbols), as
// `search` says. Unbounded in time on a hostile picture: read one from outside
// through ReadInReaderProcess.
ZxingReading ReadWithZxing(const std::uint8_t* rgb, int width, int height, int rowBytes,
                           Search search = Search::Everything);

}  // namespace qr
