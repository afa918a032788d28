// Reading a picture back with zxing-cpp, to prove it holds what was asked
// for. Plain C++, no GUI.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qr {

// zxing-cpp's reading, at its usual settings, of the one QR symbol in an
// 8-bit RGB picture (rows top to bottom, `rowBytes` apart), exactly as
// encoded: no character-set conversion, line breaks and bytes that are no
// UTF-8 kept. nullopt when no symbol is found. Unbounded in time on a
// hostile picture: a picture from outside is read through
// ReadInReaderProcess (qr/picture_reader.h).
std::optional<std::string> ReadQrPayload(const std::uint8_t* rgb, int width, int height, int rowBytes);

// Every QR symbol zxing-cpp finds in the picture, up to kMaxSymbolsRead, each
// as above; empty when none. Just as unbounded.
inline constexpr int kMaxSymbolsRead = 8;
std::vector<std::string> ReadQrPayloads(const std::uint8_t* rgb, int width, int height, int rowBytes);

}  // namespace qr
