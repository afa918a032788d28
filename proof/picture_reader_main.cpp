// qr-picture-reader: reads the picture on its standard input module by
// module, then with zxing-cpp and zbar, and writes what each found on its
// standard output (the records of proof/picture_reader.h). Started by the
// desktop program for every picture it proves, so that no picture from outside
// is analysed in the window's process; it limits its own processor time and
// memory first.
#include "proof/picture_reader.h"
#include "proof/scan.h"
#include "proof/symbol_grid.h"
#include "proof/zbar_scan.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

// Past these the kernel ends the reader even when the program that started
// it is gone. Under AddressSanitizer the address space is its shadow memory.
void LimitSelf() {
    // SIGXCPU ends it at the soft limit, SIGKILL at the hard one.
    const rlimit cpu{qr::kReaderCpuSeconds, qr::kReaderCpuSeconds + 1};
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

// Writes a record of each symbol one decoder found on standard output.
bool WriteRecords(char decoder, const std::vector<std::string>& found) {
    for (const std::string& symbol : found) {
        const std::string record = qr::reader_protocol::Record(decoder, symbol);
        if (!qr::reader_protocol::WriteAll(STDOUT_FILENO, record.data(), record.size())) return false;
    }
    return true;
}

}  // namespace

int main() {
    LimitSelf();
    namespace protocol = qr::reader_protocol;
    std::string header;
    if (!ReadExactly(STDIN_FILENO, header, protocol::kHeaderBytes)) return 2;
    const auto size = protocol::ParseHeader(header);
    if (!size) return 2;
    const auto [width, height] = *size;
    std::string pixels;
    try {
        if (!ReadExactly(STDIN_FILENO, pixels, 3 * static_cast<std::size_t>(width) * height)) return 2;
        const auto* rgb = reinterpret_cast<const std::uint8_t*>(pixels.data());
        // The grid first: it is cheap, and stands when a decoder runs out of time.
        if (const auto grid = qr::ReadSymbolGrid(rgb, width, height, 3 * width)) {
            const std::string record = protocol::GridRecord(*grid);
            if (!protocol::WriteAll(STDOUT_FILENO, record.data(), record.size())) return 1;
        }
        if (!WriteRecords(protocol::kZxing, qr::ReadQrPayloads(rgb, width, height, 3 * width))) return 1;
        if (!WriteRecords(protocol::kZbar, qr::ReadQrPayloadsWithZbar(rgb, width, height, 3 * width))) return 1;
    } catch (const std::exception&) {  // out of memory: what was said stands
        return 1;
    }
    return 0;
}
