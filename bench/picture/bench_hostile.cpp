// Peak memory and time of decoding hostile pictures: files of a few hundred
// bytes that claim a large image, the way a broken or malicious service could
// answer. Each decode, and each save of the picture as BMP at its own size
// (size text "0"), runs in a child process of its own, whose peak resident
// memory the kernel reports; the first row is a child that decodes nothing.
//
//   bench_hostile
#include "payload/bytes.h"
#include "picture/image_file.h"
#include "save/save_procedure.h"
#include "support/image_files.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

using payload::Bytes;

// One row of the table: the label printed in its first column and the file's bytes, which are
// empty only for the baseline row.
struct Hostile {
    std::string name;
    Bytes bytes;
};

std::vector<Hostile> HostileFiles() {
    using testsupport::JpegClaiming;
    using testsupport::JpegCoding;
    using testsupport::JpegColour;
    // A uniform mid-grey 16 x 16 image, one byte per pixel for grey and three for RGB; the small
    // JPEGs made from it are the bases for every JPEG row.
    const Bytes grey(16 * 16, 0x80);
    const Bytes rgb(3 * 16 * 16, 0x80);
    const Bytes arithmeticGrey = testsupport::JpegFile(16, 16, JpegColour::Grey, grey, JpegCoding::Arithmetic);
    const Bytes arithmeticRgb = testsupport::JpegFile(16, 16, JpegColour::Rgb, rgb, JpegCoding::Arithmetic);
    const Bytes progressiveRgb = testsupport::JpegFile(16, 16, JpegColour::Rgb, rgb, JpegCoding::Progressive);
    std::vector<Hostile> files = {
        {"nothing decoded", {}},
        {"JPEG arithmetic grey 8192 x 8192", JpegClaiming(arithmeticGrey, 8192, 8192)},
        {"JPEG arithmetic RGB 8192 x 8192", JpegClaiming(arithmeticRgb, 8192, 8192)},
        {"JPEG progressive RGB 8192 x 8192", JpegClaiming(progressiveRgb, 8192, 8192)},
        {"JPEG arith. progressive 10 scans 8192 x 8192", JpegClaiming(testsupport::ScanHeavyJpeg(10), 8192, 8192)},
        {"JPEG arithmetic RGB 1024 x 1024", JpegClaiming(arithmeticRgb, 1024, 1024)},
        {"JPEG arithmetic RGB 1025 x 1024", JpegClaiming(arithmeticRgb, 1025, 1024)},
    };
    // The same scan-heavy progressive file at four scan counts, all at 1024 x 1024, so time and
    // memory can be compared as the count grows.
    for (int scans : {10, 30, 100, 101})
        files.push_back({"JPEG arith. progressive " + std::to_string(scans) + " scans 1024 x 1024",
                         JpegClaiming(testsupport::ScanHeavyJpeg(scans), 1024, 1024)});
    // An 8-bit RGBA header (colour type 6) for 1024 x 1024 with 4 MiB of zero bytes, which is 1024
    // * 1024 * 4.
    files.push_back(
        {"PNG RGBA zeros 1024 x 1024",
         testsupport::PngFile({testsupport::Ihdr(1024, 1024, 8, 6),
                               testsupport::Idat(Bytes(4 * 1024 * 1024, 0), 4 * 1024), testsupport::Iend()})});
    return files;
}

// Result of one child: its user plus system time, its peak resident set as wait4 reports it (KiB),
// and the text the work returned.
struct Run {
    double milliseconds = 0;
    long peakKiB = 0;
    std::string outcome;
};

// Runs `work` in a child; its result line comes back through a pipe.
Run InChild(const std::function<std::string()>& work) {
    int channel[2];
    // A failed pipe yields a row of zeros with the reason as its outcome, and no child is forked.
    if (pipe(channel) != 0) return {0, 0, "no pipe"};
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        const std::string line = "- " + work();
        const ssize_t written = write(channel[1], line.data(), line.size());
        _exit(written == static_cast<ssize_t>(line.size()) ? 0 : 1);
    }
    // The parent must close its write end, or the read below would never see end-of-file when the
    // child exits.
    close(channel[1]);
    std::string line;
    char buffer[256];
    for (ssize_t got; (got = read(channel[0], buffer, sizeof buffer)) > 0;)
        line.append(buffer, static_cast<std::size_t>(got));
    close(channel[0]);
    int status = 0;
    rusage usage{};
    // A failed fork reaches here with child < 0: the read above ended at once, and this returns
    // "no child".
    if (child < 0 || wait4(child, &status, 0, &usage) != child) return {0, 0, "no child"};
    // A child that failed keeps its peak memory but reports no time.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {0, usage.ru_maxrss, "the child died"};
    // Processor time, which other load on the machine does not inflate.
    const double ms =
        (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
    return {ms, usage.ru_maxrss, line.substr(line.find(' ') + 1)};
}

}  // namespace

int main() {
    const std::vector<Hostile> files = HostileFiles();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("bench_hostile." + std::to_string(getpid()));
    std::filesystem::create_directory(folder);
    std::printf("%-46s %7s | %9s %9s  %-28s | %9s %9s  %s\n", "file", "bytes", "cpu ms", "peak MiB", "decoded",
                "cpu ms", "peak MiB", "saved");
    for (const Hostile& file : files) {
        // The empty baseline decodes nothing and returns "-", so its row shows what a bare forked
        // child costs.
        const Run decode = InChild([&] {
            if (file.bytes.empty()) return std::string("-");
            std::string error;
            const auto image = picture::DecodeImage(file.bytes, &error);
            return image ? std::to_string(image->width) + " x " + std::to_string(image->height) : "refused: " + error;
        });
        const Run saved = InChild([&] {
            if (file.bytes.empty()) return std::string("-");
            const save::SaveOutcome outcome =
                save::SavePicture({file.bytes, "0", "0", folder.string(), "bmp"}, [] { return std::tm{}; });
            // An empty saved path means the save was refused, and its message becomes the outcome.
            if (outcome.savedPath.empty()) return outcome.message.text;
            // Integer division by 1024, so a file under 1 KiB shows as 0 KiB.
            return std::to_string(std::filesystem::file_size(outcome.savedPath) / 1024) + " KiB written";
        });
        std::printf("%-46s %7zu | %9.1f %9.1f  %-28s | %9.1f %9.1f  %s\n", file.name.c_str(), file.bytes.size(),
                    decode.milliseconds, decode.peakKiB / 1024.0, decode.outcome.c_str(), saved.milliseconds,
                    saved.peakKiB / 1024.0, saved.outcome.c_str());
    }
    // Removes the per-process folder together with every BMP the save children wrote into it.
    std::filesystem::remove_all(folder);
    return 0;
}
