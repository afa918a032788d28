#include "proof/picture_reader.h"

#include "rendezvous/program_file.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>

extern char** environ;

namespace proof {
namespace {

using Clock = std::chrono::steady_clock;

// Two matrices of at most 177 x 177 modules and, for each of four readings,
// eight symbols a polarity of at most 4 KiB each: a reader that says more is
// not ours.
constexpr std::size_t kMaxAnswerBytes = 1024 * 1024;

class Fd {
public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// `fd`, moved above the standard streams: in a window started with one of
// them closed, a descriptor could land on 0 and be overwritten by the
// reader's first dup2 before it is passed on. -1 when it cannot be moved.
int AboveStandardStreams(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    close(fd);
    return moved;
}

// The picture as the reader takes it, in a memory file that becomes its
// standard input: no pipe to keep fed while the reader works.
bool WritePicture(int fd, const std::uint8_t* rgb, int width, int height, int rowBytes) {
    using reader_protocol::WriteAll;
    const std::string header = reader_protocol::Header(width, height);
    if (!WriteAll(fd, header.data(), header.size())) return false;
    const std::size_t packed = 3 * static_cast<std::size_t>(width);
    if (static_cast<std::size_t>(rowBytes) == packed) {
        if (!WriteAll(fd, rgb, packed * height)) return false;
    } else {
        for (int y = 0; y < height; ++y)
            if (!WriteAll(fd, rgb + static_cast<std::size_t>(y) * rowBytes, packed)) return false;
    }
    return lseek(fd, 0, SEEK_SET) == 0;
}

// Starts `program` with `input` as its standard input and `output` as its
// standard output, in a process group of its own that takes its children
// along; nothing else of this process's goes with it, and every signal starts
// out at its default. -1 when it cannot be started.
pid_t SpawnReader(const std::string& program, int input, int output) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    if (posix_spawnattr_init(&attributes) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return -1;
    }
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    const char* argv[] = {program.c_str(), nullptr};
    pid_t pid = -1;
    const bool ready = posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO) == 0 &&
                       posix_spawn_file_actions_adddup2(&actions, output, STDOUT_FILENO) == 0 &&
                       posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) == 0 &&
                       posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1) == 0 &&
                       posix_spawnattr_setflags(
                           &attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP) == 0 &&
                       posix_spawnattr_setpgroup(&attributes, 0) == 0 &&
                       posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
                       posix_spawnattr_setsigdefault(&attributes, &all) == 0;
    if (ready &&
        posix_spawn(&pid, program.c_str(), &actions, &attributes, const_cast<char* const*>(argv), environ) != 0)
        pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// What the reader says on `fd` until it closes it, the deadline passes or
// `keepWaiting` says false.
std::string CollectAnswer(int fd, Clock::time_point deadline, const std::function<bool()>& keepWaiting) {
    constexpr int kBreathMs = 20;
    std::string answer;
    char buffer[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd readable{fd, POLLIN, 0};
        const int ready = poll(&readable, 1, static_cast<int>(std::min<long long>(left, kBreathMs)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (ready == 0) {
            if (keepWaiting && !keepWaiting()) break;
            continue;
        }
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0 || answer.size() + static_cast<std::size_t>(got) > kMaxAnswerBytes) break;
        answer.append(buffer, static_cast<std::size_t>(got));
    }
    return answer;
}

void PutUint32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out += static_cast<char>((value >> shift) & 0xFF);
}

std::uint32_t GetUint32(std::string_view in, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[at + i])) << (8 * i);
    return value;
}

// Takes the next length-counted text off the front of `in`; nothing when `in`
// holds less.
std::optional<std::string_view> TakeCounted(std::string_view& in) {
    if (in.size() < 4) return std::nullopt;
    const std::size_t length = GetUint32(in, 0);
    if (in.size() - 4 < length) return std::nullopt;
    const std::string_view taken = in.substr(4, length);
    in.remove_prefix(4 + length);
    return taken;
}

void PutCounted(std::string& out, std::string_view text) {
    PutUint32(out, static_cast<std::uint32_t>(text.size()));
    out += text;
}

// A matrix as its side and one byte a module.
void PutMatrix(std::string& out, const ModuleMatrix& matrix) {
    PutUint32(out, static_cast<std::uint32_t>(matrix.modules));
    out.append(matrix.dark.begin(), matrix.dark.end());
}

void PutCorners(std::string& out, const SymbolCorners& corners) {
    for (const PicturePoint& corner : corners) {
        out.append(reinterpret_cast<const char*>(&corner.x), sizeof corner.x);
        out.append(reinterpret_cast<const char*>(&corner.y), sizeof corner.y);
    }
}

// Takes corners off the front of `in`; nothing when it holds less.
std::optional<SymbolCorners> TakeCorners(std::string_view& in) {
    SymbolCorners corners;
    if (in.size() < 2 * corners.size() * sizeof(double)) return std::nullopt;
    for (PicturePoint& corner : corners) {
        std::memcpy(&corner.x, in.data(), sizeof corner.x);
        std::memcpy(&corner.y, in.data() + sizeof corner.x, sizeof corner.y);
        in.remove_prefix(sizeof corner.x + sizeof corner.y);
    }
    return corners;
}

// The matrix `in` holds whole, of a QR side, and nothing after it.
std::optional<ModuleMatrix> ParseMatrix(std::string_view in) {
    if (in.size() < 4) return std::nullopt;
    const std::uint32_t modules = GetUint32(in, 0);
    if (modules > kMaxModules || !IsQrSide(static_cast<int>(modules)) ||
        in.size() - 4 != static_cast<std::size_t>(modules) * modules)
        return std::nullopt;
    ModuleMatrix matrix{static_cast<int>(modules), {}};
    for (const char module : in.substr(4))
        matrix.dark.push_back(module != 0 ? 1 : 0);
    return matrix;
}

// A symbol read module by module: its payload, its corners, its matrix.
std::optional<SymbolGrid> ParseGrid(std::string_view body) {
    SymbolGrid grid;
    const auto payload = TakeCounted(body);
    if (!payload) return std::nullopt;
    grid.payload = *payload;
    const auto corners = TakeCorners(body);
    auto matrix = ParseMatrix(body);
    if (!corners || !matrix) return std::nullopt;
    grid.corners = *corners;
    grid.matrix = std::move(*matrix);
    return grid;
}

std::optional<FoundSymbol> ParseSymbol(std::string_view body) {
    if (body.empty()) return std::nullopt;
    FoundSymbol symbol;
    symbol.plainQr = body[0] == '1';
    body.remove_prefix(1);
    const auto format = TakeCounted(body);
    const auto bytes = TakeCounted(body);
    if (!format || !bytes || !body.empty()) return std::nullopt;
    symbol.format = *format;
    symbol.bytes = *bytes;
    return symbol;
}

// Calls `take` with each whole record of `in`, in order; stops at one cut short.
template <typename Take>
void ForEachRecord(std::string_view in, Take take) {
    while (in.size() >= 5) {
        const char letter = in[0];
        in.remove_prefix(1);
        const auto body = TakeCounted(in);
        if (!body) return;
        take(letter, *body);
    }
}

}  // namespace

const SymbolGrid* SymbolToProve(const PictureReadings& readings) {
    if (readings.grid) return &*readings.grid;
    return readings.located ? &*readings.located : nullptr;
}

namespace reader_protocol {

std::string Header(int width, int height) {
    std::string header(kMagic, sizeof kMagic);
    PutUint32(header, static_cast<std::uint32_t>(width));
    PutUint32(header, static_cast<std::uint32_t>(height));
    return header;
}

std::optional<std::pair<int, int>> ParseHeader(const std::string& header) {
    if (header.size() != kHeaderBytes || header.compare(0, sizeof kMagic, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const std::uint32_t width = GetUint32(header, 4);
    const std::uint32_t height = GetUint32(header, 8);
    if (width < 1 || height < 1 || static_cast<long long>(width) * height > kMaxPixels) return std::nullopt;
    return std::pair{static_cast<int>(width), static_cast<int>(height)};
}

std::string Record(char letter, std::string_view body) {
    std::string record(1, letter);
    PutCounted(record, body);
    return record;
}

std::string GridRecord(char letter, const SymbolGrid& grid) {
    std::string body;
    PutCounted(body, grid.payload);
    PutCorners(body, grid.corners);
    PutMatrix(body, grid.matrix);
    return Record(letter, body);
}

std::string AroundRecord(long long darkPixels) {
    std::string body;
    PutUint32(body, static_cast<std::uint32_t>(std::clamp<long long>(darkPixels, 0, kMaxPixels)));
    return Record(kAround, body);
}

std::string DecoderRecords(const DecoderReading& reading) {
    std::string records;
    for (const FoundSymbol& symbol : reading.symbols) {
        std::string body(1, symbol.plainQr ? '1' : '0');
        PutCounted(body, symbol.format);
        PutCounted(body, symbol.bytes);
        records += Record(kSymbol, body);
    }
    if (reading.qrCorners) {
        std::string body;
        PutCorners(body, *reading.qrCorners);
        records += Record(kCorners, body);
    }
    if (reading.finished) records += Record(kEnd, {});
    return records;
}

// A reading is finished when its last record is its end: what follows the end
// was not said by the decoder.
DecoderReading ParseDecoderRecords(std::string_view records) {
    DecoderReading reading;
    ForEachRecord(records, [&](char letter, std::string_view body) {
        reading.finished = letter == kEnd;
        if (letter == kSymbol) {
            if (auto symbol = ParseSymbol(body)) reading.symbols.push_back(std::move(*symbol));
        } else if (letter == kCorners) {
            reading.qrCorners = TakeCorners(body);
        }
    });
    return reading;
}

PictureReadings ParseReadings(std::string_view answer) {
    PictureReadings readings;
    ForEachRecord(answer, [&](char letter, std::string_view body) {
        readings.finished = letter == kEnd;
        switch (letter) {
        case kGrid: readings.grid = ParseGrid(body); break;
        case kZxing: readings.zxing = ParseDecoderRecords(body); break;
        case kZbar: readings.zbar = ParseDecoderRecords(body); break;
        case kLocated: readings.located = ParseGrid(body); break;
        case kDrawnZxing: readings.drawnZxing = ParseDecoderRecords(body); break;
        case kDrawnZbar: readings.drawnZbar = ParseDecoderRecords(body); break;
        case kAround:
            if (body.size() == 4) readings.darkAround = GetUint32(body, 0);
            break;
        default: break;
        }
    });
    return readings;
}

bool WriteAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace reader_protocol

std::vector<std::string> PictureReaderCandidates(const std::string& executable) {
    return rendezvous::HelperProgramCandidates(executable, "qr-picture-reader", {"../proof", "../../proof"});
}

const std::string& PictureReaderProgram() {
    static const std::string program = [] {
        const std::string executable = rendezvous::ThisProgramPath();
        return executable.empty() ? std::string() : rendezvous::FirstRunnable(PictureReaderCandidates(executable));
    }();
    return program;
}

// A picture can be made to keep a decoder busy for minutes, and neither decoder
// can be stopped from inside: only a process of its own can be. A reader
// stopped or starved for kReaderWallLimit is no reader to wait for.
PictureReadings ReadInReaderProcess(const std::string& program, const std::uint8_t* rgb, int width, int height,
                                    int rowBytes, const std::function<bool()>& keepWaiting) {
    const auto deadline = Clock::now() + kReaderWallLimit;
    PictureReadings missing;
    missing.readerMissing = true;
    if (program.empty()) return missing;
    if (!rgb || width < 1 || height < 1 || rowBytes < 3 * width ||
        static_cast<long long>(width) * height > reader_protocol::kMaxPixels)
        return {};
    const Fd picture(AboveStandardStreams(memfd_create("qr-picture", MFD_CLOEXEC)));
    if (picture.get() < 0 || !WritePicture(picture.get(), rgb, width, height, rowBytes)) return {};
    int channel[2];
    if (pipe2(channel, O_CLOEXEC) != 0) return {};
    const Fd answer(channel[0]);
    Fd childEnd(AboveStandardStreams(channel[1]));
    if (childEnd.get() < 0) return {};
    const pid_t pid = SpawnReader(program, picture.get(), childEnd.get());
    childEnd.reset();
    if (pid < 0) return missing;
    const std::string said = CollectAnswer(answer.get(), deadline, keepWaiting);
    // Done, out of time or abandoned: the reader and its decoders go now (the
    // group outlives the reader until it is reaped), and the reader is reaped.
    kill(-pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    PictureReadings readings = reader_protocol::ParseReadings(said);
    // 127: the dynamic loader could not start it (a library missing).
    readings.readerMissing = WIFEXITED(status) && WEXITSTATUS(status) == 127;
    return readings;
}

}  // namespace proof
