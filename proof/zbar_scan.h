// Reading a picture back with zbar, the other QR decoder common on Linux
// desktops, for the places where "a common decoder reads it" is the question.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qr {

// The bytes of the first QR symbol zbar finds in an 8-bit RGB picture (rows
// top to bottom, `rowBytes` apart), exactly as encoded (zbar's binary mode,
// as `zbarimg -Sbinary`). nullopt when zbar finds none. Unbounded in time on
// a hostile picture: run it where it can be stopped.
std::optional<std::string> ReadQrPayloadWithZbar(const std::uint8_t* rgb, int width, int height, int rowBytes);

// Every QR symbol zbar finds in the picture, each as above; empty when none.
std::vector<std::string> ReadQrPayloadsWithZbar(const std::uint8_t* rgb, int width, int height, int rowBytes);

}  // namespace qr
