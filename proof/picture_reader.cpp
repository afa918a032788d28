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

namespace qr {
namespace {

using Clock = std::chrono::steady_clock;

// A grid of at most 177 x 177 modules, eight symbols a decoder of at most
// 3 KiB each; a reader that says more is not ours.
constexpr std::size_t kMaxAnswerBytes = 256 * 1024;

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
// standard output; nothing else of this process's goes with it, and every
// signal starts out at its default. -1 when it cannot be started.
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
                       posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0 &&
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

constexpr std::size_t kGridFixedBytes = 4 + 4 + 4 + sizeof(double) + 4;

// The grid a kGrid record's body holds, when it is whole and of a QR size.
std::optional<SymbolGrid> ParseGrid(std::string_view body) {
    if (body.size() < kGridFixedBytes) return std::nullopt;
    SymbolGrid grid;
    const std::uint32_t modules = GetUint32(body, 0);
    if (modules > kMaxModules || !IsQrSide(static_cast<int>(modules))) return std::nullopt;
    grid.quietModules = static_cast<int>(std::min<std::uint32_t>(GetUint32(body, 4), 1u << 16));
    grid.foreignFinders = static_cast<int>(std::min<std::uint32_t>(GetUint32(body, 8), 1u << 16));
    std::memcpy(&grid.modulePixels, body.data() + 12, sizeof(double));
    const std::size_t payloadBytes = GetUint32(body, 12 + sizeof(double));
    const std::size_t moduleBytes = static_cast<std::size_t>(modules) * modules;
    if (!(grid.modulePixels > 0) || body.size() - kGridFixedBytes < payloadBytes ||
        body.size() - kGridFixedBytes - payloadBytes != moduleBytes)
        return std::nullopt;
    grid.payload = body.substr(kGridFixedBytes, payloadBytes);
    grid.matrix.modules = static_cast<int>(modules);
    for (const char module : body.substr(kGridFixedBytes + payloadBytes))
        grid.matrix.dark.push_back(module != 0 ? 1 : 0);
    return grid;
}

}  // namespace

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

std::string Record(char decoder, const std::optional<std::string>& read) {
    std::string record{decoder, read ? '1' : '0'};
    PutUint32(record, read ? static_cast<std::uint32_t>(read->size()) : 0);
    if (read) record += *read;
    return record;
}

std::string GridRecord(const SymbolGrid& grid) {
    std::string body;
    PutUint32(body, static_cast<std::uint32_t>(grid.matrix.modules));
    PutUint32(body, static_cast<std::uint32_t>(grid.quietModules));
    PutUint32(body, static_cast<std::uint32_t>(grid.foreignFinders));
    body.append(reinterpret_cast<const char*>(&grid.modulePixels), sizeof(double));
    PutUint32(body, static_cast<std::uint32_t>(grid.payload.size()));
    body += grid.payload;
    body.append(grid.matrix.dark.begin(), grid.matrix.dark.end());
    return Record(kGrid, body);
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

DecoderReadings ParseRecords(const std::string& answer) {
    DecoderReadings readings;
    for (std::size_t at = 0; at + 6 <= answer.size();) {
        const std::size_t length = GetUint32(answer, at + 2);
        if (answer.size() - at - 6 < length) break;
        if (answer[at + 1] == '1') {
            std::string read = answer.substr(at + 6, length);
            if (answer[at] == kGrid) readings.grid = ParseGrid(read);
            if (answer[at] == kZxing) readings.zxing.push_back(std::move(read));
            if (answer[at] == kZbar) readings.zbar.push_back(std::move(read));
        }
        at += 6 + length;
    }
    return readings;
}

}  // namespace reader_protocol

std::vector<std::string> PictureReaderCandidates(const std::string& executable) {
    return qrservice::HelperProgramCandidates(executable, "qr-picture-reader", {"../proof", "../../proof"});
}

const std::string& PictureReaderProgram() {
    static const std::string program = [] {
        const std::string executable = qrservice::ThisProgramPath();
        return executable.empty() ? std::string() : qrservice::FirstRunnable(PictureReaderCandidates(executable));
    }();
    return program;
}

// A picture can be made to keep a decoder busy for minutes, and neither decoder
// can be stopped from inside: only a process of its own can be. A reader
// stopped or starved for kReaderWallLimit is no reader to wait for.
DecoderReadings ReadInReaderProcess(const std::string& program, const std::uint8_t* rgb, int width, int height,
                                    int rowBytes, const std::function<bool()>& keepWaiting) {
    const auto deadline = Clock::now() + kReaderWallLimit;
    DecoderReadings missing;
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
    // Done, out of time or abandoned: either way it goes now, and is reaped.
    kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    DecoderReadings readings = reader_protocol::ParseRecords(said);
    // 127: the dynamic loader could not start it (a library missing).
    readings.readerMissing = WIFEXITED(status) && WEXITSTATUS(status) == 127;
    return readings;
}

}  // namespace qr
