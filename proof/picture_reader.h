// Reading a picture in a process group of its own: the reader program reads
// the upright symbol module by module, runs zxing-cpp and zbar each in a child
// of its own under its own limits (1 s of processor time, 1 GiB of address
// space), samples a symbol they located where there is no upright one, then
// reads the symbol to prove drawn clean with both and counts the marks around
// it.
#pragma once

#include "proof/found_symbol.h"
#include "proof/module_matrix.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace proof {

// One decoder's reading of one picture, both polarities.
struct DecoderReading {
    std::vector<FoundSymbol> symbols;        // every symbol it found, in the order found
    std::optional<SymbolCorners> qrCorners;  // where it located a dark-on-light QR symbol
    bool finished = false;                   // it ran to its end: no limit or fault stopped it

    bool operator==(const DecoderReading&) const = default;
};

// Everything the reader program found in a picture.
struct PictureReadings {
    std::optional<SymbolGrid> grid;  // the upright symbol, module by module
    DecoderReading zxing;            // of the picture itself
    DecoderReading zbar;
    // Without a grid: the QR symbol sampled where zxing-cpp located one, else
    // where zbar did (SampleSymbolAt).
    std::optional<SymbolGrid> located;
    // Of the symbol to prove (SymbolToProve) drawn clean; not finished when
    // there was none.
    DecoderReading drawnZxing;
    DecoderReading drawnZbar;
    // The picture's dark pixels outside that symbol and a module around it
    // (DarkPixelsAround); nothing when there was none.
    std::optional<long long> darkAround;
    bool finished = false;  // the reader said all it had to say
    // The reader program is missing or could not be started (its loader
    // failing counts): nothing was read either way. A picture it does not
    // take (past kMaxPixels) is not read, but the reader is not missing.
    bool readerMissing = false;

    bool operator==(const PictureReadings&) const = default;
};

// The symbol whose modules a reading is to prove: the upright grid, else the
// located one; null when there is none.
const SymbolGrid* SymbolToProve(const PictureReadings& readings);

// The processor time each process of a reading may use, counted in that
// process alone: a busy machine delays a reading but never cuts it short.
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

// What a run of `program` found in an 8-bit RGB picture (rows `rowBytes`
// apart, at most kMaxPixels): not finished when it cannot run, after
// kReaderWallLimit or a false `keepWaiting` (asked every 20 ms), or when a
// limit stopped a part of it. Leaves no process of the run behind.
PictureReadings ReadInReaderProcess(const std::string& program, const std::uint8_t* rgb, int width, int height,
                                    int rowBytes, const std::function<bool()>& keepWaiting = {});

// The reader's own side: the picture as the parent sends it on the reader's
// standard input, and the readings as it answers on its standard output.
namespace reader_protocol {

// The header: kMagic, then width and height as 32-bit little-endian.
inline constexpr char kMagic[4] = {'Q', 'R', 'P', '2'};
// What a window of the first version sends instead: its reader said what it
// read with no end to it, which that window took for a match.
inline constexpr char kFirstMagic[4] = {'Q', 'R', 'P', 'X'};
inline constexpr int kHeaderBytes = 12;
// The largest picture the reader takes.
inline constexpr long long kMaxPixels = 4096LL * 4096;
// What a reader answers a window of the first version: the exit status of a
// program the loader cannot start, which that window reports as "not checked".
inline constexpr int kFirstVersionStatus = 127;

// Every record is its letter, its body's length as 32-bit little-endian and
// the body. The reader's answer holds, in this order: kGrid when it read one,
// then kZxing and kZbar with a decoder's records as their body; kLocated when
// it sampled one; with a symbol to prove kDrawnZxing and kDrawnZbar likewise
// and kAround; and kEnd. A decoder's records: kSymbol for each symbol found,
// kCorners, and kEnd when it finished.
inline constexpr char kGrid = 'G';
inline constexpr char kZxing = 'X';
inline constexpr char kZbar = 'Z';
inline constexpr char kLocated = 'L';
inline constexpr char kDrawnZxing = 'x';
inline constexpr char kDrawnZbar = 'z';
inline constexpr char kAround = 'A';
inline constexpr char kSymbol = 'S';
inline constexpr char kCorners = 'C';
inline constexpr char kEnd = 'E';

// A picture header for width x height.
std::string Header(int width, int height);
// The width and height a header gives, when it is one and within kMaxPixels.
std::optional<std::pair<int, int>> ParseHeader(const std::string& header);
// One record of `letter` with `body`.
std::string Record(char letter, std::string_view body);
// A symbol read module by module as a kGrid or kLocated record.
std::string GridRecord(char letter, const SymbolGrid& grid);
// The dark pixels around the symbol to prove as a kAround record.
std::string AroundRecord(long long darkPixels);
// A decoder's reading as its records: kEnd only when it finished.
std::string DecoderRecords(const DecoderReading& reading);
// The reading a decoder's records give; not finished when cut short.
DecoderReading ParseDecoderRecords(std::string_view records);
// The readings in a reader's answer; a record cut short ends it, and a grid
// of no QR size (21 to 177 modules) or whose size disagrees counts as not
// read.
PictureReadings ParseReadings(std::string_view answer);
// Writes all `size` bytes to `fd`, through interruptions by signals; false
// when the write fails otherwise. Both ends write the pipe and file with it.
bool WriteAll(int fd, const void* data, std::size_t size);

}  // namespace reader_protocol

}  // namespace proof
