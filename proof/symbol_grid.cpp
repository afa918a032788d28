// An upright symbol read module by module: finder patterns by their 1:1:3:1:1
// runs, the module count and every module boundary from the timing patterns,
// then the module matrix drawn clean and decoded by zxing-cpp's pure-symbol
// reader, which costs next to nothing on such a drawing.
#include "proof/symbol_grid.h"

#include <ZXing/ReadBarcode.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace qr {
namespace {

// A symbol shows three finder patterns, and its data now and then looks like
// one more; more than this many is a picture made to keep a finder-pattern
// search busy, and no upright symbol read here.
constexpr int kMaxFinders = 64;
// Of the L-shaped triples of finder patterns, the ones read at most.
constexpr int kMaxTriples = 8;
// The clean drawing the decoder reads.
constexpr int kDrawnModulePx = 2;
constexpr int kDrawnQuietModules = 4;

// The picture as dark and light pixels, split at the threshold that best
// separates its two main tones (Otsu's method on the luminance histogram).
class Binary {
public:
    static std::optional<Binary> Make(const std::uint8_t* rgb, int width, int height, int rowBytes) {
        Binary binary;
        binary.width = width;
        binary.height = height;
        binary.dark_.resize(static_cast<std::size_t>(width) * height);
        std::array<long long, 256> histogram{};
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* p = rgb + static_cast<std::size_t>(y) * rowBytes;
            std::uint8_t* out = binary.dark_.data() + static_cast<std::size_t>(y) * width;
            for (int x = 0; x < width; ++x, p += 3) {
                out[x] = Luma(p);
                ++histogram[out[x]];
            }
        }
        const std::optional<int> threshold = OtsuThreshold(histogram);
        if (!threshold) return std::nullopt;
        for (std::uint8_t& pixel : binary.dark_)
            pixel = pixel <= *threshold;
        return binary;
    }

    bool dark(int x, int y) const { return dark_[static_cast<std::size_t>(y) * width + x] != 0; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }

    int width = 0;
    int height = 0;

private:
    static std::uint8_t Luma(const std::uint8_t* p) {
        return static_cast<std::uint8_t>((77 * p[0] + 150 * p[1] + 29 * p[2]) >> 8);
    }

    // The highest luminance that counts as dark; nothing for a picture without
    // two tones at least a little apart.
    static std::optional<int> OtsuThreshold(const std::array<long long, 256>& histogram) {
        constexpr double kMinContrast = 24;
        long long total = 0;
        double sum = 0;
        for (int i = 0; i < 256; ++i) {
            total += histogram[i];
            sum += static_cast<double>(i) * histogram[i];
        }
        long long below = 0;
        double sumBelow = 0;
        double best = -1;
        std::optional<int> threshold;
        for (int t = 0; t < 255; ++t) {
            below += histogram[t];
            sumBelow += static_cast<double>(t) * histogram[t];
            const long long above = total - below;
            if (below == 0 || above == 0) continue;
            const double meanBelow = sumBelow / below;
            const double meanAbove = (sum - sumBelow) / above;
            const double between =
                static_cast<double>(below) * above * (meanAbove - meanBelow) * (meanAbove - meanBelow);
            if (between > best && meanAbove - meanBelow >= kMinContrast) {
                best = between;
                threshold = t;
            }
        }
        return threshold;
    }

    std::vector<std::uint8_t> dark_;
};

// Lengths of the first three runs of one colour from (x, y) on, stepping by
// (dx, dy); the first run includes (x, y). A run cut by the picture's edge
// ends the count, and so does one longer than `limit`: the runs after it stay 0.
std::array<int, 3> RunsFrom(const Binary& binary, int x, int y, int dx, int dy, int limit) {
    std::array<int, 3> runs{};
    if (!binary.inside(x, y)) return runs;
    bool colour = binary.dark(x, y);
    for (int run = 0; run < 3; ++run) {
        while (binary.inside(x, y) && binary.dark(x, y) == colour && runs[run] <= limit) {
            ++runs[run];
            x += dx;
            y += dy;
        }
        if (!binary.inside(x, y) || runs[run] > limit) break;
        colour = !colour;
    }
    return runs;
}

// Whether five runs, dark first, stand in the ratio 1:1:3:1:1.
bool IsFinderRatio(const std::array<int, 5>& runs) {
    int total = 0;
    for (int run : runs) {
        if (run == 0) return false;
        total += run;
    }
    const double unit = total / 7.0;
    for (int k : {0, 1, 3, 4})
        if (std::abs(runs[k] - unit) > unit / 2 + 0.5) return false;
    return std::abs(runs[2] - 3 * unit) <= 1.5 * unit + 0.5;
}

struct Finder {
    double x = 0, y = 0;          // the centre, in pixel coordinates (pixel x covers [x, x + 1))
    double unitX = 0, unitY = 0;  // a module's width and height
    int seen = 0;                 // rows in which it was found
    int lastRow = 0;              // the last of them
};

// Whether the 9 x 9 modules around the centre are a finder pattern in its
// light border (a separator or the quiet zone): the runs through the middle
// alone are found in a large symbol's data now and then.
bool HasFinderShape(const Binary& binary, const Finder& finder) {
    constexpr int kAllowedMisses = 2;
    int misses = 0;
    for (int my = -4; my <= 4; ++my) {
        for (int mx = -4; mx <= 4; ++mx) {
            const int ring = std::max(std::abs(mx), std::abs(my));
            const bool dark = ring <= 1 || ring == 3;
            const int x = static_cast<int>(std::floor(finder.x + mx * finder.unitX));
            const int y = static_cast<int>(std::floor(finder.y + my * finder.unitY));
            const bool seen = binary.inside(x, y) && binary.dark(x, y);
            if (seen != dark && ++misses > kAllowedMisses) return false;
        }
    }
    return true;
}

// The finder pattern whose middle row runs through (x, y) horizontally with
// module width `unitX`, when the column through its centre shows the pattern
// too; its centre then from both directions.
std::optional<Finder> CrossCheck(const Binary& binary, double centreX, int y, double unitX) {
    const int limit = static_cast<int>(8 * unitX) + 2;
    const int x = static_cast<int>(centreX);
    const auto up = RunsFrom(binary, x, y, 0, -1, limit);
    const auto down = RunsFrom(binary, x, y, 0, 1, limit);
    if (!binary.dark(x, y) || !IsFinderRatio({up[2], up[1], up[0] + down[0] - 1, down[1], down[2]}))
        return std::nullopt;
    const int middleTop = y - up[0] + 1;
    const int middleHeight = up[0] + down[0] - 1;
    const double centreY = middleTop + middleHeight / 2.0;
    const int row = static_cast<int>(centreY);
    const auto left = RunsFrom(binary, x, row, -1, 0, limit);
    const auto right = RunsFrom(binary, x, row, 1, 0, limit);
    if (!IsFinderRatio({left[2], left[1], left[0] + right[0] - 1, right[1], right[2]})) return std::nullopt;
    const int middleWidth = left[0] + right[0] - 1;
    Finder finder;
    finder.x = x - left[0] + 1 + middleWidth / 2.0;
    finder.y = centreY;
    finder.unitX = (left[2] + left[1] + middleWidth + right[1] + right[2]) / 7.0;
    finder.unitY = (up[2] + up[1] + middleHeight + down[1] + down[2]) / 7.0;
    if (finder.unitX > 2 * finder.unitY || finder.unitY > 2 * finder.unitX || !HasFinderShape(binary, finder))
        return std::nullopt;
    return finder;
}

// The finder patterns of a row-by-row scan: a pattern is seen in every row
// through its middle, one row after another.
class FinderScan {
public:
    // Adds a sighting in row `row` to the pattern it belongs to, or as a new one.
    void record(const Finder& sighting, int row) {
        for (Finder& finder : open_) {
            if (std::abs(finder.x - sighting.x) <= 1.5 * finder.unitX &&
                std::abs(finder.y - sighting.y) <= 1.5 * finder.unitY) {
                const double n = finder.seen;
                finder.x = (finder.x * n + sighting.x) / (n + 1);
                finder.y = (finder.y * n + sighting.y) / (n + 1);
                finder.unitX = (finder.unitX * n + sighting.unitX) / (n + 1);
                finder.unitY = (finder.unitY * n + sighting.unitY) / (n + 1);
                ++finder.seen;
                finder.lastRow = row;
                return;
            }
        }
        Finder added = sighting;
        added.seen = 1;
        added.lastRow = row;
        open_.push_back(added);
    }

    // Closes the patterns no longer seen by row `row`: those seen in two
    // rows or more are kept, the others were chance. False once more than
    // kMaxFinders are kept or still open, which also keeps each sighting's
    // search of the open ones short.
    bool close(int row) {
        std::erase_if(open_, [&](const Finder& finder) {
            if (finder.lastRow + 1 >= row) return false;
            if (finder.seen >= 2) closed_.push_back(finder);
            return true;
        });
        return static_cast<int>(closed_.size()) <= kMaxFinders && static_cast<int>(open_.size()) <= kMaxFinders;
    }

    // The patterns kept, most often seen first.
    std::vector<Finder> kept() {
        std::stable_sort(closed_.begin(), closed_.end(),
                         [](const Finder& a, const Finder& b) { return a.seen > b.seen; });
        return closed_;
    }

private:
    std::vector<Finder> open_;
    std::vector<Finder> closed_;
};

// Every finder pattern seen in at least two rows, most often seen first;
// nothing when there are too many to be one symbol's.
std::optional<std::vector<Finder>> FindFinders(const Binary& binary) {
    FinderScan scan;
    std::vector<int> starts;
    for (int y = 0; y < binary.height; ++y) {
        starts.clear();
        for (int x = 0; x < binary.width; ++x)
            if (x == 0 || binary.dark(x, y) != binary.dark(x - 1, y)) starts.push_back(x);
        starts.push_back(binary.width);
        const std::size_t runs = starts.size() - 1;
        for (std::size_t i = binary.dark(0, y) ? 0 : 1; i + 5 <= runs; i += 2) {
            const std::array<int, 5> lengths{starts[i + 1] - starts[i], starts[i + 2] - starts[i + 1],
                                             starts[i + 3] - starts[i + 2], starts[i + 4] - starts[i + 3],
                                             starts[i + 5] - starts[i + 4]};
            if (!IsFinderRatio(lengths)) continue;
            const double unit = (starts[i + 5] - starts[i]) / 7.0;
            if (const auto sighting = CrossCheck(binary, starts[i + 2] + lengths[2] / 2.0, y, unit))
                scan.record(*sighting, y);
        }
        if (!scan.close(y)) return std::nullopt;
    }
    if (!scan.close(binary.height + 1)) return std::nullopt;
    return scan.kept();
}

// Three finders that stand as an upright symbol's top-left, top-right and
// bottom-left corners.
bool IsUprightL(const Finder& topLeft, const Finder& topRight, const Finder& bottomLeft) {
    const auto similar = [](double a, double b) { return a < 1.5 * b && b < 1.5 * a; };
    if (!similar(topLeft.unitX, topRight.unitX) || !similar(topLeft.unitY, bottomLeft.unitY)) return false;
    const double across = (topRight.x - topLeft.x) / ((topLeft.unitX + topRight.unitX) / 2);
    const double down = (bottomLeft.y - topLeft.y) / ((topLeft.unitY + bottomLeft.unitY) / 2);
    return std::abs(topRight.y - topLeft.y) <= topLeft.unitY + 1 &&
           std::abs(bottomLeft.x - topLeft.x) <= topLeft.unitX + 1 && across >= kMinModules - 7 - 3 &&
           across <= kMaxModules - 7 + 3 && std::abs(across - down) <= 0.15 * across + 2;
}

// The boundaries of the symbol's modules along its timing pattern: the line
// from `first` (the outer edge of a finder pattern, a dark pixel) to `end`
// (just past the far finder's outer edge) runs through 7 finder modules,
// alternating single modules, and 7 finder modules again. bounds[i] is where
// module i begins and bounds[modules] == end; nothing when the runs are not
// such a line.
std::optional<std::vector<int>> TimingBounds(const Binary& binary, int first, int end, int fixed, bool across,
                                             double pitch) {
    const auto dark = [&](int at) { return across ? binary.dark(at, fixed) : binary.dark(fixed, at); };
    if (fixed < 0 || fixed >= (across ? binary.height : binary.width) || first < 0 ||
        end > (across ? binary.width : binary.height) || first >= end || !dark(first))
        return std::nullopt;
    std::vector<int> edges{first};
    for (int at = first + 1; at < end; ++at) {
        if (dark(at) != dark(at - 1)) {
            edges.push_back(at);
            if (static_cast<int>(edges.size()) > kMaxModules) return std::nullopt;
        }
    }
    edges.push_back(end);
    const int runs = static_cast<int>(edges.size()) - 1;
    const int modules = runs + 12;
    if (!IsQrSide(modules)) return std::nullopt;
    const auto fits = [&](int run, double expected) {
        const int length = edges[run + 1] - edges[run];
        return length >= expected * 0.5 && length <= expected * 1.6 + 1;
    };
    if (!fits(0, 7 * pitch) || !fits(runs - 1, 7 * pitch)) return std::nullopt;
    for (int run = 1; run < runs - 1; ++run)
        if (!fits(run, pitch)) return std::nullopt;

    std::vector<int> bounds(modules + 1);
    for (int run = 0; run <= runs; ++run)
        bounds[run == 0 ? 0 : run == runs ? modules : 6 + run] = edges[run];
    for (const int from : {0, modules - 7}) {
        for (int i = 1; i < 7; ++i)
            bounds[from + i] =
                bounds[from] + static_cast<int>(std::lround((bounds[from + 7] - bounds[from]) * i / 7.0));
    }
    return bounds;
}

// Whether most pixels of the middle of module (column, row) are dark.
bool ModuleIsDark(const Binary& binary, const std::vector<int>& xBounds, const std::vector<int>& yBounds, int column,
                  int row) {
    const auto window = [](const std::vector<int>& bounds, int i) {
        const int centre = (bounds[i] + bounds[i + 1] - 1) / 2;
        const int reach = (bounds[i + 1] - bounds[i] - 1) / 4;
        return std::pair{centre - reach, centre + reach};
    };
    const auto [x0, x1] = window(xBounds, column);
    const auto [y0, y1] = window(yBounds, row);
    int dark = 0;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            dark += binary.dark(x, y) ? 1 : 0;
    return 2 * dark > (x1 - x0 + 1) * (y1 - y0 + 1);
}

// The module matrix drawn black on white with a quiet zone and decoded.
std::optional<std::string> DecodeModules(const std::vector<std::uint8_t>& dark, int modules) {
    const int side = (modules + 2 * kDrawnQuietModules) * kDrawnModulePx;
    std::vector<std::uint8_t> drawing(static_cast<std::size_t>(side) * side, 255);
    for (int row = 0; row < modules; ++row) {
        for (int column = 0; column < modules; ++column) {
            if (!dark[static_cast<std::size_t>(row) * modules + column]) continue;
            for (int dy = 0; dy < kDrawnModulePx; ++dy) {
                const int y = (row + kDrawnQuietModules) * kDrawnModulePx + dy;
                std::fill_n(drawing.begin() + static_cast<std::ptrdiff_t>(y) * side +
                                (column + kDrawnQuietModules) * kDrawnModulePx,
                            kDrawnModulePx, 0);
            }
        }
    }
    QRGEN_ZXING_READER_OPTIONS hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setIsPure(true);
    hints.setBinarizer(ZXing::Binarizer::FixedThreshold);
    hints.setTryRotate(false);
    hints.setMaxNumberOfSymbols(1);
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(drawing.data(), side, side, ZXing::ImageFormat::Lum), hints);
    if (!result.isValid()) return std::nullopt;
    return std::string(result.bytes().begin(), result.bytes().end());
}

// The outer edge of a finder pattern from its centre: the first pixel past
// its dark ring, `sign` steps along the axis.
int OuterEdge(const Binary& binary, const Finder& finder, int dx, int dy) {
    const int x = static_cast<int>(finder.x);
    const int y = static_cast<int>(finder.y);
    const auto runs = RunsFrom(binary, x, y, dx, dy, static_cast<int>(8 * std::max(finder.unitX, finder.unitY)) + 2);
    const int reach = runs[0] + runs[1] + runs[2];
    return dx != 0 ? x + dx * reach : y + dy * reach;
}

// Whether (x, y) lies outside the box of pixels [left, right) x [top, bottom).
bool Outside(const Finder& finder, int left, int top, int right, int bottom) {
    return finder.x < left || finder.x >= right || finder.y < top || finder.y >= bottom;
}

std::optional<SymbolGrid> ReadTriple(const Binary& binary, const std::vector<Finder>& finders, const Finder& topLeft,
                                     const Finder& topRight, const Finder& bottomLeft) {
    const int left = OuterEdge(binary, topLeft, -1, 0) + 1;
    const int top = OuterEdge(binary, topLeft, 0, -1) + 1;
    const int right = OuterEdge(binary, topRight, 1, 0);
    const int bottom = OuterEdge(binary, bottomLeft, 0, 1);
    const double pitchX = (OuterEdge(binary, topLeft, 1, 0) - left) / 7.0;
    const double pitchY = (OuterEdge(binary, topLeft, 0, 1) - top) / 7.0;
    if (pitchX <= 0 || pitchY <= 0) return std::nullopt;
    // The timing patterns run along module row 6 and module column 6.
    const auto columns = TimingBounds(binary, left, right, static_cast<int>(top + 6.5 * pitchY), true, pitchX);
    const auto rows = TimingBounds(binary, top, bottom, static_cast<int>(left + 6.5 * pitchX), false, pitchY);
    if (!columns || !rows || columns->size() != rows->size()) return std::nullopt;

    SymbolGrid grid;
    grid.matrix.modules = static_cast<int>(columns->size()) - 1;
    const int modules = grid.matrix.modules;
    grid.matrix.dark.resize(static_cast<std::size_t>(modules) * modules);
    for (int row = 0; row < modules; ++row)
        for (int column = 0; column < modules; ++column)
            grid.matrix.dark[static_cast<std::size_t>(row) * modules + column] =
                ModuleIsDark(binary, *columns, *rows, column, row);
    std::optional<std::string> payload = DecodeModules(grid.matrix.dark, modules);
    if (!payload) return std::nullopt;
    grid.payload = std::move(*payload);
    grid.modulePixels = (static_cast<double>(right - left) + (bottom - top)) / (2.0 * modules);
    // Inside the symbol a fourth pattern is its data looking like one; outside
    // it, the picture holds a second symbol, turned or not.
    grid.foreignFinders = static_cast<int>(std::count_if(finders.begin(), finders.end(), [&](const Finder& finder) {
        return Outside(finder, left, top, right, bottom);
    }));
    return grid;
}

}  // namespace

// Cheap enough to run on any answer before a general decoder, which is left
// what this does not read: uneven modules come from nearest-neighbour
// scaling, blurred ones from JPEG.
std::optional<SymbolGrid> ReadSymbolGrid(const std::uint8_t* rgb, int width, int height, int rowBytes) {
    if (!rgb || width < kMinModules || height < kMinModules || rowBytes < 3 * width) return std::nullopt;
    const std::optional<Binary> binary = Binary::Make(rgb, width, height, rowBytes);
    if (!binary) return std::nullopt;
    const std::optional<std::vector<Finder>> finders = FindFinders(*binary);
    if (!finders) return std::nullopt;
    const int count = std::min<int>(static_cast<int>(finders->size()), 12);
    int tried = 0;
    for (int a = 0; a < count; ++a) {
        for (int b = 0; b < count; ++b) {
            for (int c = 0; c < count; ++c) {
                if (a == b || b == c || a == c) continue;
                const Finder& topLeft = (*finders)[a];
                const Finder& topRight = (*finders)[b];
                const Finder& bottomLeft = (*finders)[c];
                if (!IsUprightL(topLeft, topRight, bottomLeft)) continue;
                if (auto grid = ReadTriple(*binary, *finders, topLeft, topRight, bottomLeft)) return grid;
                if (++tried == kMaxTriples) return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

}  // namespace qr
