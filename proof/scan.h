// Reading a picture back with zxing-cpp, to prove it holds what was asked
// for. Plain C++, no GUI.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qr {

// The bytes, exactly as encoded, of the QR symbol zxing-cpp finds in an 8-bit
// RGB picture (rows `rowBytes` apart); nullopt when none. Unbounded in time on
// a hostile picture: read one from outside through ReadInReaderProcess.
std::optional<std::string> ReadQrPayload(const std::uint8_t* rgb, int width, int height, int rowBytes);

// Every QR symbol zxing-cpp finds, at most kMaxSymbolsRead (8), each as above;
// empty when none. Just as unbounded.
inline constexpr int kMaxSymbolsRead = 8;
std::vector<std::string> ReadQrPayloads(const std::uint8_t* rgb, int width, int height, int rowBytes);

}  // namespace qr
