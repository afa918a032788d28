// Reading pictures back and drawing the proven module matrix, as the window
// does, for payloads that trip decoders (bytes that are no UTF-8, Chinese,
// CR LF, the longest request). Four tables:
//
//   1. the cost of reading the service's 300 x 300 picture back: the window's
//      check beside its module-grid reading, zxing-cpp and zbar alone;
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
#include "app/widgets/qt_image.h"
#include "app/window/picture_check.h"
#include "app/window/take_away.h"
#include "picture/image.h"
#include "picture/module_layout.h"
#include "proof/scan.h"
#include "proof/symbol_grid.h"
#include "proof/zbar_scan.h"
#include "save/naming.h"
#include "save/save_procedure.h"
#include "support/picture_fixtures.h"
#include "support/qt_pictures.h"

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

constexpr int kLargestSwept = 1300;

double WallMs(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double MedianMs(int runs, const std::function<void()>& work) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
        ms.push_back(WallMs(work));
    std::nth_element(ms.begin(), ms.begin() + runs / 2, ms.end());
    return ms[runs / 2];
}

std::optional<std::string> Zxing(const save::Image& image) {
    return qr::ReadQrPayload(image.rgb.data(), image.width, image.height, 3 * image.width);
}

std::optional<std::string> Zbar(const save::Image& image) {
    return qr::ReadQrPayloadWithZbar(image.rgb.data(), image.width, image.height, 3 * image.width);
}

save::Image FromQImage(const QImage& image) {
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    save::Image out{rgb.width(), rgb.height(), {}};
    for (int y = 0; y < rgb.height(); ++y)
        out.rgb.insert(out.rgb.end(), rgb.constScanLine(y), rgb.constScanLine(y) + 3 * rgb.width());
    return out;
}

save::Image Smoothed(const save::Image& image, int side) {
    return FromQImage(ToQImage(image).scaled(side, side, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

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
    std::string bytes;
    for (int byte = 1; byte < 256; ++byte)
        bytes += static_cast<char>(byte);
    std::string chinese672;
    for (int i = 0; i < 224; ++i)
        chinese672 += "码";
    return {{"short a b码", "a b码"},
            {"CR LF lines", "第一行\r\n第二行\r\n"},
            {"smsto", "smsto:10086:你好\r\n再见"},
            {"bytes 1..255", bytes},
            {"672 bytes Chinese", chinese672}};
}

void ReadBackCost(const std::vector<Case>& corpus) {
    std::printf("1. reading the service's 300 x 300 picture back: median of 21 runs, wall-clock ms\n\n");
    std::printf("%-18s %5s | %-16s | %-16s | %-16s | %-16s\n", "payload", "bytes", "window check", "module grid",
                "zxing-cpp alone", "zbar alone");
    for (const Case& c : corpus) {
        const save::Image shown = ServicePicture(c.payload);
        const QImage qimage = ToQImage(shown);
        PictureCheck check;
        std::optional<qr::SymbolGrid> grid;
        std::optional<std::string> zxing, zbar;
        const double checkMs = MedianMs(21, [&] { check = CheckPicture(qimage, c.payload); });
        const double gridMs = MedianMs(
            21, [&] { grid = qr::ReadSymbolGrid(shown.rgb.data(), shown.width, shown.height, 3 * shown.width); });
        const double zxingMs = MedianMs(21, [&] { zxing = Zxing(shown); });
        const double zbarMs = MedianMs(21, [&] { zbar = Zbar(shown); });
        const auto verdict = [&](const std::optional<std::string>& read) {
            return !read ? "none" : *read == c.payload ? "ok" : "WRONG";
        };
        std::printf("%-18s %5zu | %7.2f %-8s | %7.2f %-8s | %7.2f %-8s | %7.2f %-8s\n", c.name, c.payload.size(),
                    checkMs, check.matches ? "match" : "MISMATCH", gridMs, grid ? verdict(grid->payload) : "none",
                    zxingMs, verdict(zxing), zbarMs, verdict(zbar));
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
        const save::Image shown = ServicePicture(c.payload);
        const qr::Bytes png = testsupport::PngBytes(shown);
        const PictureCheck check = CheckPicture(ToQImage(shown), c.payload);
        if (!check.matrix) {
            std::printf("%-18s no module matrix read\n", c.name);
            continue;
        }
        const int modules = check.matrix->modules;
        const int smallest = save::SmallestScannableSide(modules);
        std::vector<int> zxingFailing, zbarFailing, nearestZxing, nearestZbar;
        int belowRead = 0;
        std::vector<int> sides;
        for (int side = modules + 2 * save::kQuietModules; side <= kLargestSwept; ++side)
            sides.push_back(side);
        sides.insert(sides.end(), {2048, 3072, save::kMaxPictureSize});
        for (const int side : sides) {
            const std::string size = std::to_string(side);
            const auto saved = std::get<save::Image>(save::PictureToSave(png, size, size, &*check.matrix));
            const bool zxingOk = Zxing(saved) == c.payload;
            const bool zbarOk = Zbar(saved) == c.payload;
            if (side < smallest) {
                belowRead += zxingOk && zbarOk;
                continue;
            }
            if (!zxingOk) zxingFailing.push_back(side);
            if (!zbarOk) zbarFailing.push_back(side);
            if (!before || side > kLargestSwept) continue;
            const save::Image nearest = save::ScaleNearest(shown, side, side);
            if (Zxing(nearest) != c.payload) nearestZxing.push_back(side);
            if (Zbar(nearest) != c.payload) nearestZbar.push_back(side);
        }
        std::printf("%-18s %7d %9d %5d %6.2f | %-22s | %-22s | %3d of %-7d", c.name, modules, modules + 8, smallest,
                    double(smallest) / (modules + 8), Sides(zxingFailing).c_str(), Sides(zbarFailing).c_str(),
                    belowRead, smallest - modules - 2 * save::kQuietModules);
        if (before) std::printf(" | %zu / %zu", nearestZxing.size(), nearestZbar.size());
        std::printf("\n");
        std::fflush(stdout);
    }
}

void RealPictures(const std::vector<Case>& corpus) {
    std::printf("\n3. real pictures: each must match; wall-clock ms of the window's check\n\n");
    std::printf("%-18s %-34s %6s %7s %9s %8s\n", "payload", "picture", "match", "by grid", "worst ms", "pictures");
    for (const Case& c : corpus) {
        struct Kind {
            std::string name;
            std::vector<save::Image> pictures;
        };
        std::vector<Kind> kinds(5);
        kinds[0].name = "service, w = 100..1000";
        for (int width = 100; width <= 1000; width += 25) {
            try {
                kinds[0].pictures.push_back(ServicePicture(c.payload, width));
            } catch (const std::exception&) {  // too small for the symbol
            }
        }
        kinds[1].name = "nearest neighbour, 100..1000";
        kinds[2].name = "JPEG 75 of those";
        kinds[3].name = "smoothed (bilinear), 100..1000";
        for (int side = 100; side <= 1000; side += 25) {
            const save::Image nearest = NearestNeighbourPicture(c.payload, side);
            if (!Zbar(nearest) && !Zxing(nearest)) continue;  // too small to read for anyone
            kinds[1].pictures.push_back(nearest);
            kinds[2].pictures.push_back(testsupport::JpegRoundTrip(nearest, 75));
            const save::Image smooth = Smoothed(testsupport::SymbolPicture(c.payload), side);
            if (Zbar(smooth) || Zxing(smooth)) kinds[3].pictures.push_back(smooth);
        }
        kinds[4].name = "service 300, JPEG 50..95";
        for (int quality : {50, 75, 95})
            kinds[4].pictures.push_back(testsupport::JpegRoundTrip(ServicePicture(c.payload), quality));
        for (const Kind& kind : kinds) {
            int matched = 0, byGrid = 0;
            double worst = 0;
            for (const save::Image& picture : kind.pictures) {
                const QImage shown = ToQImage(picture);
                PictureCheck check;
                worst = std::max(worst, WallMs([&] { check = CheckPicture(shown, c.payload); }));
                matched += check.matches;
                byGrid += check.matrix.has_value();
            }
            std::printf("%-18s %-34s %3d/%-3zu %7d %9.1f %8zu\n", c.name, kind.name.c_str(), matched,
                        kind.pictures.size(), byGrid, worst, kind.pictures.size());
        }
        std::fflush(stdout);
    }
}

void Hostile() {
    std::printf("\n4. hostile pictures: wall-clock ms, worst of 3 runs\n\n");
    std::printf("%-34s | %-20s | %-20s\n", "picture", "window check", "save at 4096 x 4096");
    for (const testsupport::NamedPicture& c : testsupport::HostilePictures()) {
        const qr::Bytes png = testsupport::PngBytes(c.picture);
        double checkMs = 0, saveMs = 0;
        const QImage shown = ToQImage(c.picture);
        PictureCheck check;
        for (int run = 0; run < 3; ++run) {
            checkMs = std::max(checkMs, WallMs([&] { check = CheckPicture(shown, "payload"); }));
            saveMs = std::max(saveMs, WallMs([&] { PictureToTakeAway(png, "4096", "4096", check, "payload"); }));
        }
        std::printf("%-34s | %8.1f %-11s | %8.1f\n", c.name.c_str(), checkMs, check.matches ? "MATCH" : "mismatch",
                    saveMs);
    }
}

std::string Reading(const std::optional<std::string>& read, const std::string& payload) {
    if (!read) return "nothing";
    if (*read == payload) return "the payload";
    return "\"" + *read + "\"";
}

void TwoFacedAnswers() {
    std::printf(
        "\n5. answers that pass as one text and leave as another: the check, and the picture taken away at 300\n\n");
    std::printf("%-38s | %-9s | %-8s | %-26s | %-26s\n", "answer", "verdict", "drawn", "zxing-cpp reads", "zbar reads");
    const std::string hello = "hello from the user";
    const std::string foreign = "http://evil.example/pay";
    save::Image oneDark = testsupport::WithModuleCentres(hello, 9, hello, 0, 255);
    std::fill_n(&oneDark.rgb[3 * (static_cast<std::size_t>(11 * 9 + 4) * oneDark.width + 11 * 9 + 4)], 3, 0);
    const testsupport::NamedPicture cases[] = {
        {"foreign centre pixels", testsupport::WithModuleCentres(hello, 9, foreign, 0, 255)},
        {"one dark pixel in a light module", oneDark},
        {"grey centres 118/138", testsupport::WithModuleCentres(hello, 9, hello, 118, 138)},
        {"grey centres 126/130", testsupport::WithModuleCentres(hello, 9, hello, 126, 130)},
        {"payload turned beside another",
         testsupport::SideBySide(testsupport::Turned(ServicePicture(hello)), ServicePicture(foreign), 0)},
        {"payload beside another turned",
         testsupport::SideBySide(ServicePicture(hello), testsupport::Turned(ServicePicture(foreign)), 0)},
    };
    for (const testsupport::NamedPicture& c : cases) {
        const PictureCheck check = CheckPicture(ToQImage(c.picture), hello);
        const TakenPicture taken = PictureToTakeAway(testsupport::PngBytes(c.picture), "300", "300", check, hello);
        const save::Image& image = std::get<save::Image>(taken.image);
        std::printf("%-38s | %-9s | %-8s | %-26s | %-26s%s\n", c.name.c_str(), check.matches ? "match" : "MISMATCH",
                    check.matrix ? "matrix" : "scaled", Reading(Zxing(image), hello).c_str(),
                    Reading(Zbar(image), hello).c_str(), taken.notes.empty() ? "" : "  (+ the mismatch note)");
    }
}

}  // namespace

int main(int argc, char** argv) {
    bool before = false;
    int only = 0;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--before") == 0) before = true;
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = std::atoi(argv[++i]);
    }
    const std::vector<Case> corpus = Corpus();
    const auto wanted = [only](int table) { return only == 0 || only == table; };
    if (wanted(1)) ReadBackCost(corpus);
    if (wanted(2)) Sweep(corpus, before);
    if (wanted(3)) RealPictures(corpus);
    if (wanted(4)) Hostile();
    if (wanted(5)) TwoFacedAnswers();
    return 0;
}
