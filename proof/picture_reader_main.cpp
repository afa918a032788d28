// qr-picture-reader: reads the picture on its standard input and writes what
// it found on its standard output (the records of proof/picture_reader.h).
// Started by the desktop program for every picture it proves, so that no
// picture from outside is analysed in the window's process. zxing-cpp and
// zbar each run in a child of their own, so that neither can spend the
// other's processor time; the upright grid meanwhile runs here. Then the
// symbol to prove is drawn clean and read by both, and the picture around it
// searched for marks of anything else.
#include "proof/found_symbol.h"
#include "proof/module_matrix.h"
#include "proof/picture_reader.h"
#include "proof/scan.h"
#include "proof/symbol_grid.h"
#include "proof/zbar_scan.h"

#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

namespace {

namespace protocol = proof::reader_protocol;

// The modules of the clean drawing both decoders read: zbar wants two pixels a
// module.
constexpr int kDrawnModulePx = 2;
constexpr int kDrawnQuietModules = 4;

// Past these the kernel ends this process, and each child on its own count,
// even when the program that started it is gone. Under AddressSanitizer the
// address space is its shadow memory.
void LimitSelf() {
    // SIGXCPU ends it at the soft limit, SIGKILL at the hard one.
    const rlimit cpu{proof::kReaderCpuSeconds, proof::kReaderCpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
#if !defined(__SANITIZE_ADDRESS__)
    const rlimit memory{1024UL << 20, 1024UL << 20};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

bool ReadExactly(int fd, std::string& into, std::size_t size) {
    into.resize(size);
    std::size_t at = 0;
    while (at < size) {
        const ssize_t got = read(fd, into.data() + at, size - at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        at += static_cast<std::size_t>(got);
    }
    return true;
}

// A reading run in a child process, which writes its records into a memory
// file: it starts its limits afresh, and whatever stops it stops it alone.
class ChildReading {
public:
    explicit ChildReading(const std::function<proof::DecoderReading()>& read)
        : file_(memfd_create("qr-reading", MFD_CLOEXEC)) {
        if (file_ < 0) return;
        pid_ = fork();
        if (pid_ != 0) return;
        int status = 1;
        try {
            proof::DecoderReading reading = read();
            reading.finished = true;
            const std::string records = protocol::DecoderRecords(reading);
            if (protocol::WriteAll(file_, records.data(), records.size())) status = 0;
        } catch (const std::exception&) {  // out of memory: it did not finish
        }
        _exit(status);
    }
    ~ChildReading() {
        if (file_ >= 0) close(file_);
    }
    ChildReading(const ChildReading&) = delete;
    ChildReading& operator=(const ChildReading&) = delete;

    // The child's records once it has ended; empty when it could not start.
    std::string records() {
        if (pid_ <= 0) return {};
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
        std::string said;
        char buffer[64 * 1024];
        for (off_t at = 0;;) {
            const ssize_t got = pread(file_, buffer, sizeof buffer, at);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            said.append(buffer, static_cast<std::size_t>(got));
            at += got;
        }
        return said;
    }

private:
    int file_;
    pid_t pid_ = -1;
};

// What both decoders read in `matrix` drawn clean, as their records.
std::pair<std::string, std::string> ReadDrawing(const proof::ModuleMatrix& matrix) {
    const std::vector<std::uint8_t> drawing = proof::DrawCleanSymbol(matrix, kDrawnModulePx, kDrawnQuietModules);
    const int side = (matrix.modules + 2 * kDrawnQuietModules) * kDrawnModulePx;
    const auto search = proof::Search::CleanDrawing;
    proof::DecoderReading zxing{proof::ReadWithZxing(drawing.data(), side, side, 3 * side, search).symbols, {}, true};
    proof::DecoderReading zbar{proof::ReadWithZbar(drawing.data(), side, side, 3 * side, search).symbols, {}, true};
    return {protocol::DecoderRecords(zxing), protocol::DecoderRecords(zbar)};
}

int Read(int width, int height, const std::string& pixels) {
    const auto* rgb = reinterpret_cast<const std::uint8_t*>(pixels.data());
    const int rowBytes = 3 * width;
    const auto reading = [](proof::DecoderFindings found) {
        return proof::DecoderReading{std::move(found.symbols), found.qrCorners, false};
    };
    ChildReading zxing([&] { return reading(proof::ReadWithZxing(rgb, width, height, rowBytes)); });
    ChildReading zbar([&] { return reading(proof::ReadWithZbar(rgb, width, height, rowBytes)); });

    // The grid while the decoders run, and what proving it takes at once.
    const std::optional<proof::SymbolGrid> grid = proof::ReadSymbolGrid(rgb, width, height, rowBytes);
    std::string answer = grid ? protocol::GridRecord(protocol::kGrid, *grid) : std::string();
    const auto prove = [&](const proof::SymbolGrid& symbol) {
        const auto [drawnZxing, drawnZbar] = ReadDrawing(symbol.matrix);
        return protocol::Record(protocol::kDrawnZxing, drawnZxing) + protocol::Record(protocol::kDrawnZbar, drawnZbar) +
               protocol::AroundRecord(proof::DarkPixelsAround(rgb, width, height, rowBytes, symbol));
    };
    std::string proving = grid ? prove(*grid) : std::string();

    const std::string zxingRecords = zxing.records();
    const std::string zbarRecords = zbar.records();
    answer += protocol::Record(protocol::kZxing, zxingRecords);
    answer += protocol::Record(protocol::kZbar, zbarRecords);
    // Without an upright symbol, the modules where a decoder located one.
    if (!grid) {
        for (const std::string* records : {&zxingRecords, &zbarRecords}) {
            const auto corners = protocol::ParseDecoderRecords(*records).qrCorners;
            const auto located = corners ? proof::SampleSymbolAt(rgb, width, height, rowBytes, *corners) : std::nullopt;
            if (!located) continue;
            answer += protocol::GridRecord(protocol::kLocated, *located);
            proving = prove(*located);
            break;
        }
    }
    answer += proving + protocol::Record(protocol::kEnd, {});
    return protocol::WriteAll(STDOUT_FILENO, answer.data(), answer.size()) ? 0 : 1;
}

}  // namespace

int main() {
    LimitSelf();
    std::string header;
    if (!ReadExactly(STDIN_FILENO, header, protocol::kHeaderBytes)) return 2;
    if (header.compare(0, sizeof protocol::kFirstMagic, protocol::kFirstMagic, sizeof protocol::kFirstMagic) == 0)
        return protocol::kFirstVersionStatus;
    const auto size = protocol::ParseHeader(header);
    if (!size) return 2;
    const auto [width, height] = *size;
    try {
        std::string pixels;
        if (!ReadExactly(STDIN_FILENO, pixels, 3 * static_cast<std::size_t>(width) * height)) return 2;
        return Read(width, height, pixels);
    } catch (const std::exception&) {  // out of memory: nothing is said
        return 1;
    }
}
