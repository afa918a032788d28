// Reading a picture in a child process of its own, under limits on its
// processor time (1 s) and address space (1 GiB): the upright symbol module by
// module, then the common QR decoders.
#pragma once

#include "proof/module_matrix.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qr {

// What each reading found: the upright symbol's grid, and every symbol each
// decoder found, its bytes exactly as encoded; empty when it found none, or
// had not finished when its time was up.
struct DecoderReadings {
    std::optional<SymbolGrid> grid;
    std::vector<std::string> zxing;
    std::vector<std::string> zbar;
    // True when the reader program is missing or could not be started (its
    // loader failing counts): nothing was read either way. A picture it does
    // not take (past kMaxPixels) is not read, but the reader is not missing.
    bool readerMissing = false;
};

// The processor time one reading may use, counted in the reader alone: a busy
// machine delays a reading but never cuts it short.
inline constexpr int kReaderCpuSeconds = 1;
// The wall-clock time after which a reading is given up all the same.
inline constexpr std::chrono::seconds kReaderWallLimit{30};

// Where the reader program may be for a program running at `executable`: the
// installed libexec folder, then the build tree's proof/ folder as seen from the
// folder of the program and from the folders of the tests and benchmarks.
std::vector<std::string> PictureReaderCandidates(const std::string& executable);

// The first of the running program's candidates that can be run; "" when
// none can.
const std::string& PictureReaderProgram();

// What the module reading, zxing-cpp, then zbar found in an 8-bit RGB picture
// (rows `rowBytes` apart, at most kMaxPixels) in a run of `program`: nothing
// when it cannot run, no more after kReaderCpuSeconds, kReaderWallLimit or a
// false `keepWaiting` (asked every 20 ms). Leaves no process behind.
DecoderReadings ReadInReaderProcess(const std::string& program, const std::uint8_t* rgb, int width, int height,
                                    int rowBytes, const std::function<bool()>& keepWaiting = {});

// The reader's own side: the picture as the parent sends it on the reader's
// standard input, and the readings as it answers on its standard output.
namespace reader_protocol {

// The header: kMagic, then width and height as 32-bit little-endian.
inline constexpr char kMagic[4] = {'Q', 'R', 'P', 'X'};
inline constexpr int kHeaderBytes = 12;
// The largest picture the reader takes.
inline constexpr long long kMaxPixels = 4096LL * 4096;
// The letters that say which reading a record is from.
inline constexpr char kGrid = 'G';
inline constexpr char kZxing = 'X';
inline constexpr char kZbar = 'Z';

// A picture header for width x height.
std::string Header(int width, int height);
// The width and height a header gives, when it is one and within kMaxPixels.
std::optional<std::pair<int, int>> ParseHeader(const std::string& header);
// One symbol a decoder found: its letter, 1 or 0 for found, the length as
// 32-bit little-endian and the bytes; a decoder writes one record a symbol.
std::string Record(char decoder, const std::optional<std::string>& read);
// The grid as a kGrid record: modules, quiet modules and foreign finders as
// 32-bit little-endian, pixels a module as a double, the payload's length and
// bytes, then one byte a module.
std::string GridRecord(const SymbolGrid& grid);
// The readings in `answer`, in order; a record cut short, and a grid of no
// QR size (21 to 177 modules) or whose size disagrees, count as not read.
DecoderReadings ParseRecords(const std::string& answer);
// Writes all `size` bytes to `fd`, through interruptions by signals; false
// when the write fails otherwise. Both ends write the pipe and file with it.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace reader_protocol

}  // namespace qr
