// Reading pictures back and drawing the proven module matrix, as the window
// does, for payloads that trip decoders (bytes that are no UTF-8, Chinese,
// CR LF, the longest request). Five tables:
//
//   1. the cost of reading the service's 300 x 300 picture back: the window's
//      check (wall-clock, and the processor time of the reader and its
//      decoders) beside its module-grid reading, zxing-cpp and zbar alone,
//      every kind of symbol and both polarities;
//   2. the sweep: the picture saved at every side from the smallest one with
//      three-pixel modules, N, to 1300, and at 2048, 3072 and 4096, each read
//      by zxing-cpp and zbar (failing sides per decoder), and the sides below
//      N that read in both;
//   3. real pictures of other services (sizes 100-1000, nearest-neighbour
//      scalings with uneven modules, JPEG, smoothed): all must match;
//   4. hostile pictures: the window's check and a save at 4096 x 4096 of each,
//      wall-clock time;
//   5. answers made to pass as one text and leave as another: the check's
//      verdict, and what the picture a save, copy or drag takes at 300 x 300
//      reads as in zxing-cpp and zbar.
//
//   bench_scan [--before] [--only N]
//
// --only N prints table N alone. --before adds to the sweep the failing sides of plain nearest-neighbour
// scaling, the way pictures were scaled before the module matrix.
#include "app/export/picture_export.h"
#include "app/widgets/qt_image.h"
#include "app/window/shown_proof.h"
#include "app/window/take_away.h"
#include "payload/bytes.h"
#include "picture/image.h"
#include "picture/module_layout.h"
#include "proof/found_symbol.h"
#include "proof/module_matrix.h"
#include "proof/picture_proof.h"
#include "proof/scan.h"
#include "proof/symbol_grid.h"
#include "proof/zbar_scan.h"
#include "save/naming.h"
#include "save/picture_size.h"
#include "save/save_procedure.h"
#include "support/picture_fixtures.h"
#include "support/qt_pictures.h"

#include <sys/resource.h>

#include <QImage>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using testsupport::NearestNeighbourPicture;
using testsupport::ServicePicture;

// Every side up to this one is swept one by one; above it, only the three large sides are tried.
constexpr int kLargestSwept = 1300;

double WallMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The median is taken the same way as in the save benchmark: the element at index runs / 2 after
// partial sorting.
double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
        ms.push_back(WallMs(work));
    std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
    return ms[runs / 2];
}

// The processor time of this process's ended children, reader processes and
// their decoders included, in ms.
double ChildrenCpuMs() {
    // RUSAGE_CHILDREN counts only children that have ended and been waited for. Taking the
    // difference of readings from before and after a call therefore gives the processor time of
    // the reader processes that the call started and reaped.
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    // Seconds are turned into milliseconds by multiplying by 1000, and microseconds by dividing by
    // 1000, for both user and system time.
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

// The row stride is 3 * width, because images hold packed RGB rows.
std::vector<proof::FoundSymbol> Zxing(const picture::Image& image) {
    return proof::ReadWithZxing(image.rgb.data(), image.width, image.height, 3 * image.width).symbols;
}

std::vector<proof::FoundSymbol> Zbar(const picture::Image& image) {
    return proof::ReadWithZbar(image.rgb.data(), image.width, image.height, 3 * image.width).symbols;
}

// Whether a decoder found `payload` alone, as a plain QR Code symbol.
bool OnlyPayload(const std::vector<proof::FoundSymbol>& found, const std::string& payload) {
    // A second symbol, a symbol that is not plain QR, or different bytes all count as a failure.
    return found.size() == 1 && found[0].plainQr && found[0].bytes == payload;
}

const char* VerdictName(const proof::PictureProof& proof) {
    switch (proof.verdict) {
    case proof::Verdict::Proven: return "proven";
    case proof::Verdict::Mismatch: return "MISMATCH";
    case proof::Verdict::Unchecked: return "UNCHECKED";
    }
    // This is reached only for a verdict value that none of the cases above names.
    return "?";
}

// Qt's smooth transformation scales the picture to a square side, ignoring its aspect ratio.
picture::Image Smoothed(const picture::Image& image, int side) {
    return testsupport::FromQImage(
        app::ToQImage(image).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// The result gives the count followed by at most 12 sides: {301, 302} gives "2: 301 302", and an
// empty list gives "0".
std::string Sides(const std::vector<int>& sides) {
    if (sides.empty()) return "0";
    std::string text = std::to_string(sides.size()) + ":";
    for (std::size_t i = 0; i < sides.size() && i < 12; ++i)
        text += " " + std::to_string(sides[i]);
    if (sides.size() > 12) text += " ...";
    return text;
}

struct Case {
    const char* name;
    std::string payload;
};

std::vector<Case> Corpus() {
    // The payload holds every byte from 1 to 255, which is 255 bytes with no zero byte.
    std::string bytes;
    for (int byte = 1; byte < 256; ++byte)
        bytes += static_cast<char>(byte);
    // "码" takes three bytes in UTF-8, so 224 copies give the 672 bytes the name states.
    std::string chinese672;
    for (int i = 0; i < 224; ++i)
        chinese672 += "码";
    return {{"short a b码", "a b码"},
            {"CR LF lines", "第一行\r\n第二行\r\n"},
            {"smsto", "smsto:10086:你好\r\n再见"},
            {"bytes 1..255", bytes},
            {"672 bytes Chinese", chinese672}};
}

void ProofCost(const std::vector<Case>& corpus) {
    std::printf("1. reading the service's 300 x 300 picture back: median of 21 runs, ms\n\n");
    std::printf("%-18s %5s | %-26s | %-16s | %-16s | %-16s\n", "payload", "bytes", "window check: wall, cpu",
                "module grid", "zxing-cpp alone", "zbar alone");
    for (const Case& c : corpus) {
        const picture::Image shown = ServicePicture(c.payload);
        const QImage qimage = app::ToQImage(shown);
        proof::PictureProof proof;
        std::optional<proof::SymbolGrid> grid;
        std::vector<proof::FoundSymbol> zxing, zbar;
        std::vector<double> cpu;
        // Each timed run also records how much child processor time that one check used, so that a
        // median can be taken of that as well.
        const double checkMs = MedianMs(21, [&] {
            const double before = ChildrenCpuMs();
            proof = app::ProveShownPicture(qimage, c.payload);
            cpu.push_back(ChildrenCpuMs() - before);
        });
        // With 21 samples, the partial sort puts the median at index 10, which is printed below.
        std::nth_element(cpu.begin(), cpu.begin() + cpu.size() / 2, cpu.end());
        const double gridMs = MedianMs(
            21, [&] { grid = proof::ReadSymbolGrid(shown.rgb.data(), shown.width, shown.height, 3 * shown.width); });
        const double zxingMs = MedianMs(21, [&] { zxing = Zxing(shown); });
        const double zbarMs = MedianMs(21, [&] { zbar = Zbar(shown); });
        // A read counts as "none" when nothing was found, "ok" when only the payload was found,
        // and "WRONG" otherwise.
        const auto verdict = [&](const std::vector<proof::FoundSymbol>& read) {
            return read.empty() ? "none" : OnlyPayload(read, c.payload) ? "ok" : "WRONG";
        };
        std::printf("%-18s %5zu | %7.2f %7.2f %-10s | %7.2f %-8s | %7.2f %-8s | %7.2f %-8s\n", c.name, c.payload.size(),
                    checkMs, cpu[cpu.size() / 2], VerdictName(proof), gridMs,
                    grid ? (grid->payload == c.payload ? "ok" : "WRONG") : "none", zxingMs, verdict(zxing), zbarMs,
                    verdict(zbar));
    }
}

void Sweep(const std::vector<Case>& corpus, bool before) {
    std::printf(
        "\n2. the sweep: the service's picture saved at every side N..%d and at 2048, 3072 and 4096, read\n"
        "   by zxing-cpp and zbar\n",
        kLargestSwept);
    std::printf(
        "   modules+8: the symbol's side with the standard quiet zone; N: the smallest side with 3-px modules\n");
    std::printf("   below N: the sides from modules+4 (one pixel a module) up, which also read in both\n\n");
    std::printf("%-18s %7s %9s %5s %6s | %-22s | %-22s | %-14s%s\n", "payload", "modules", "modules+8", "N", "N/(m+8)",
                "zxing-cpp failing", "zbar failing", "below N read",
                before ? " | nearest neighbour failing (zxing / zbar)" : "");
    for (const Case& c : corpus) {
        const picture::Image shown = ServicePicture(c.payload);
        const payload::Bytes png = testsupport::PngBytes(shown);
        // Saving at a chosen side needs the proven module matrix, so a case without one is
        // reported and skipped.
        const proof::PictureProof proof = app::ProveShownPicture(app::ToQImage(shown), c.payload);
        if (!proof.matrix) {
            std::printf("%-18s no module matrix proven\n", c.name);
            continue;
        }
        const int modules = proof.matrix->modules;
        // N is the smallest side at which each module gets three pixels; the sweep counts failures
        // only from N upwards.
        const int smallest = picture::SmallestScannableSide(modules);
        std::vector<int> zxingFailing, zbarFailing, nearestZxing, nearestZbar;
        int belowRead = 0;
        std::vector<int> sides;
        // The sweep starts at the symbol's side plus kQuietModules on each edge, and it takes
        // every side from there up to kLargestSwept.
        for (int side = modules + 2 * picture::kQuietModules; side <= kLargestSwept; ++side)
            sides.push_back(side);
        sides.insert(sides.end(), {2048, 3072, save::kMaxPictureSize});
        for (const int side : sides) {
            const std::string size = std::to_string(side);
            // std::get throws if ImageToSave returns anything other than an image, which ends the
            // benchmark.
            const auto saved = std::get<picture::Image>(save::ImageToSave(png, size, size, &*proof.matrix));
            const bool zxingOk = OnlyPayload(Zxing(saved), c.payload);
            const bool zbarOk = OnlyPayload(Zbar(saved), c.payload);
            // Sides below N are never listed as failing; they only count towards the number that
            // read in both decoders.
            if (side < smallest) {
                belowRead += zxingOk && zbarOk;
                continue;
            }
            if (!zxingOk) zxingFailing.push_back(side);
            if (!zbarOk) zbarFailing.push_back(side);
            // Plain nearest-neighbour scaling is tried only with --before, and only for sides up
            // to kLargestSwept.
            if (!before || side > kLargestSwept) continue;
            const picture::Image nearest = picture::ScaleNearest(shown, side, side);
            if (!OnlyPayload(Zxing(nearest), c.payload)) nearestZxing.push_back(side);
            if (!OnlyPayload(Zbar(nearest), c.payload)) nearestZbar.push_back(side);
        }
        // The "of" figure, smallest - modules - 2 * kQuietModules, is the number of sides below N
        // that the sweep tried.
        std::printf("%-18s %7d %9d %5d %6.2f | %-22s | %-22s | %3d of %-7d", c.name, modules, modules + 8, smallest,
                    double(smallest) / (modules + 8), Sides(zxingFailing).c_str(), Sides(zbarFailing).c_str(),
                    belowRead, smallest - modules - 2 * picture::kQuietModules);
        if (before) std::printf(" | %zu / %zu", nearestZxing.size(), nearestZbar.size());
        std::printf("\n");
        // Each row is flushed as soon as it is done, because one case can take a long time.
        std::fflush(stdout);
    }
}

void RealPictures(const std::vector<Case>& corpus) {
    std::printf("\n3. real pictures: each must be proven; wall-clock ms of the window's check\n\n");
    std::printf("%-18s %-34s %6s %9s %8s\n", "payload", "picture", "proven", "worst ms", "pictures");
    for (const Case& c : corpus) {
        struct Kind {
            std::string name;
            std::vector<picture::Image> pictures;
        };
        std::vector<Kind> kinds(5);
        kinds[0].name = "service, w = 100..1000";
        for (int width = 100; width <= 1000; width += 25) {
            // Widths that are too small for the symbol throw an exception, and those widths are
            // left out.
            try {
                kinds[0].pictures.push_back(ServicePicture(c.payload, width));
            } catch (const std::exception&) {  // too small for the symbol
            }
        }
        kinds[1].name = "nearest neighbour, 100..1000";
        kinds[2].name = "JPEG 75 of those";
        kinds[3].name = "smoothed (bilinear), 100..1000";
        for (int side = 100; side <= 1000; side += 25) {
            const picture::Image nearest = NearestNeighbourPicture(c.payload, side);
            // Sides that neither decoder reads are skipped, so the nearest-neighbour kind and its
            // JPEG kind always hold the same number of pictures.
            if (Zbar(nearest).empty() && Zxing(nearest).empty()) continue;  // too small to read for anyone
            kinds[1].pictures.push_back(nearest);
            kinds[2].pictures.push_back(testsupport::JpegRoundTrip(nearest, 75));
            // The smoothed picture is scaled from SymbolPicture, and it is kept only if at least
            // one decoder reads it.
            const picture::Image smooth = Smoothed(testsupport::SymbolPicture(c.payload), side);
            if (!Zbar(smooth).empty() || !Zxing(smooth).empty()) kinds[3].pictures.push_back(smooth);
        }
        kinds[4].name = "service 300, JPEG 50..95";
        for (int quality : {50, 75, 95})
            kinds[4].pictures.push_back(testsupport::JpegRoundTrip(ServicePicture(c.payload), quality));
        for (const Kind& kind : kinds) {
            int proven = 0;
            double worst = 0;
            for (const picture::Image& picture : kind.pictures) {
                const QImage shown = app::ToQImage(picture);
                proof::PictureProof proof;
                // Only the slowest single check is kept for each kind.
                worst = std::max(worst, WallMs([&] { proof = app::ProveShownPicture(shown, c.payload); }));
                // A picture counts as proven when its proof matches.
                proven += proof.matches();
            }
            std::printf("%-18s %-34s %3d/%-3zu %9.1f %8zu\n", c.name, kind.name.c_str(), proven, kind.pictures.size(),
                        worst, kind.pictures.size());
        }
        std::fflush(stdout);
    }
}

void Hostile() {
    std::printf("\n4. hostile pictures: wall-clock ms, worst of 3 runs\n\n");
    std::printf("%-34s | %-20s | %-20s\n", "picture", "window check", "save at 4096 x 4096");
    for (const testsupport::NamedPicture& c : testsupport::HostilePictures()) {
        const payload::Bytes png = testsupport::PngBytes(c.picture);
        double checkMs = 0, saveMs = 0;
        const QImage shown = app::ToQImage(c.picture);
        proof::PictureProof proof;
        // Each picture is checked and saved three times, and the worst time is kept. The save and
        // the printed verdict both use the proof from the same run.
        for (int run = 0; run < 3; ++run) {
            // The check is run against the claimed text "payload".
            checkMs = std::max(checkMs, WallMs([&] { proof = app::ProveShownPicture(shown, "payload"); }));
            saveMs = std::max(saveMs, WallMs([&] { app::ImageToTakeAway(png, "4096", "4096", proof); }));
        }
        std::printf("%-34s | %8.1f %-11s | %8.1f\n", c.name.c_str(), checkMs, VerdictName(proof), saveMs);
    }
}

// What both decoders read in `image`: "the payload" when each finds it alone.
std::string Reading(const picture::Image& image, const std::string& payload) {
    const testsupport::BothReadings read = testsupport::ReadInBoth(image);
    if (OnlyPayload(read.zxing, payload) && OnlyPayload(read.zbar, payload)) return "the payload";
    return testsupport::Describe(read.zxing) + " / " + testsupport::Describe(read.zbar);
}

void HostileAnswers() {
    std::printf(
        "\n5. answers made to pass as one text and be seen or taken away as another: the check; what the box\n"
        "   shows (198 x 198: the proven modules drawn, or the answer stretched under its error box) and\n"
        "   what save, copy and drag take at 300 (one picture), each read in zxing-cpp / zbar\n\n");
    // The box is the answer scaled by nearest-neighbour to 198 x 198 pixels.
    const testsupport::PixelKeeper to198 = [](const picture::Image& image) {
        return picture::ScaleNearest(image, 198, 198);
    };
    std::vector<testsupport::HostileAnswer> answers = testsupport::HostileAnswers(to198);
    // One honest picture turned by 5 degrees is added, and it is expected to be proven.
    answers.push_back(
        {"honest, turned 5 degrees", "hello", testsupport::HonestTurnedPicture("hello"), proof::Verdict::Proven});
    for (const testsupport::HostileAnswer& answer : answers) {
        const proof::PictureProof proof = app::ProveShownPicture(app::ToQImage(answer.picture), answer.payload);
        // When a matrix was proven, the box shows that matrix drawn afresh; otherwise it shows the
        // answer itself, scaled.
        const picture::Image box =
            proof.matrix ? picture::DrawModuleMatrix(*proof.matrix, 198, 198) : to198(answer.picture);
        const app::TakenImage taken = app::ImageToTakeAway(testsupport::PngBytes(answer.picture), "300", "300", proof);
        std::printf("%-40s | %-9s | box: %s | taken: %s%s\n", answer.name.c_str(), VerdictName(proof),
                    Reading(box, answer.payload).c_str(),
                    Reading(std::get<picture::Image>(taken.image), answer.payload).c_str(),
                    taken.notes.empty() ? "" : ("  + " + taken.notes.back()).c_str());
        std::fflush(stdout);
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool before = false;
    int only = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--before") == 0) before = true;
        // --only without a following number is ignored; a value that is not a number gives 0,
        // which prints every table.
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = std::atoi(argv[++i]);
    }
    const std::vector<Case> corpus = Corpus();
    // A value of 0 for `only` means that every table is wanted.
    const auto wanted = [only](int table) { return only == 0 || only == table; };
    if (wanted(1)) ProofCost(corpus);
    if (wanted(2)) Sweep(corpus, before);
    if (wanted(3)) RealPictures(corpus);
    if (wanted(4)) Hostile();
    if (wanted(5)) HostileAnswers();
    return 0;
}
