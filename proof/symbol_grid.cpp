// An upright symbol read module by module: finder patterns by their 1:1:3:1:1
// runs, the module count and every module boundary from the timing patterns,
// then the module matrix drawn clean and decoded by zxing-cpp's pure-symbol
// reader, which costs next to nothing on such a drawing.
#include "proof/symbol_grid.h"

#include "proof/luminance.h"
#include "proof/zxing_options.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace proof {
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
        binary.dark_ = LuminanceOf(rgb, width, height, rowBytes);
        std::array<long long, 256> histogram{};
        for (const std::uint8_t pixel : binary.dark_)
            ++histogram[pixel];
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
std::optional<std::string> DecodeModules(const ModuleMatrix& matrix) {
    const std::vector<std::uint8_t> drawing = DrawCleanSymbol(matrix, kDrawnModulePx, kDrawnQuietModules);
    const int side = (matrix.modules + 2 * kDrawnQuietModules) * kDrawnModulePx;
    ZxingOptions options;
    options.setFormats(ZXing::BarcodeFormat::QRCode);
    options.setIsPure(true);
    options.setBinarizer(ZXing::Binarizer::FixedThreshold);
    options.setTryRotate(false);
    options.setMaxNumberOfSymbols(1);
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(drawing.data(), side, side, ZXing::ImageFormat::RGB), options);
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

std::optional<SymbolGrid> ReadTriple(const Binary& binary, const Finder& topLeft, const Finder& topRight,
                                     const Finder& bottomLeft) {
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
    std::optional<std::string> payload = DecodeModules(grid.matrix);
    if (!payload) return std::nullopt;
    grid.payload = std::move(*payload);
    grid.corners = {PicturePoint{static_cast<double>(left), static_cast<double>(top)},
                    {static_cast<double>(right), static_cast<double>(top)},
                    {static_cast<double>(right), static_cast<double>(bottom)},
                    {static_cast<double>(left), static_cast<double>(bottom)}};
    return grid;
}

// The projective map from the unit square onto a symbol's corners: (0, 0) to
// the top left, (1, 0) to the top right, (1, 1) to the bottom right.
class SquareToQuad {
public:
    static std::optional<SquareToQuad> Make(const SymbolCorners& corners) {
        const auto& [p0, p1, p2, p3] = corners;
        const double dx1 = p1.x - p2.x, dx2 = p3.x - p2.x, dx3 = p0.x - p1.x + p2.x - p3.x;
        const double dy1 = p1.y - p2.y, dy2 = p3.y - p2.y, dy3 = p0.y - p1.y + p2.y - p3.y;
        const double det = dx1 * dy2 - dx2 * dy1;
        if (std::abs(det) < 1e-9) return std::nullopt;
        SquareToQuad map;
        map.g_ = (dx3 * dy2 - dx2 * dy3) / det;
        map.h_ = (dx1 * dy3 - dx3 * dy1) / det;
        map.a_ = p1.x - p0.x + map.g_ * p1.x;
        map.b_ = p3.x - p0.x + map.h_ * p3.x;
        map.c_ = p0.x;
        map.d_ = p1.y - p0.y + map.g_ * p1.y;
        map.e_ = p3.y - p0.y + map.h_ * p3.y;
        map.f_ = p0.y;
        return map;
    }

    // The picture point of (u, v); nothing where the map runs off to infinity.
    std::optional<PicturePoint> operator()(double u, double v) const {
        const double w = g_ * u + h_ * v + 1;
        if (std::abs(w) < 1e-9) return std::nullopt;
        return PicturePoint{(a_ * u + b_ * v + c_) / w, (d_ * u + e_ * v + f_) / w};
    }

private:
    double a_ = 0, b_ = 0, c_ = 0, d_ = 0, e_ = 0, f_ = 0, g_ = 0, h_ = 0;
};

// Module (column, row) of a symbol of `modules` modules at `corners`: what
// most of its centre and four points a fifth of a module from it, along its
// rows and columns, show (a lone module blurred by smooth scaling is darkest
// along those); points outside the picture count as light.
bool SampledModuleIsDark(const Binary& binary, const SquareToQuad& map, int modules, int column, int row) {
    constexpr double kReach = 0.2;
    constexpr std::array<std::array<double, 2>, 5> kPoints{
        {{0, 0}, {-kReach, 0}, {kReach, 0}, {0, -kReach}, {0, kReach}}};
    int dark = 0;
    for (const auto& [du, dv] : kPoints) {
        const auto point = map((column + 0.5 + du) / modules, (row + 0.5 + dv) / modules);
        if (!point) continue;
        const double x = std::floor(point->x);
        const double y = std::floor(point->y);
        if (x < 0 || y < 0 || x >= binary.width || y >= binary.height) continue;
        dark += binary.dark(static_cast<int>(x), static_cast<int>(y)) ? 1 : 0;
    }
    return 2 * dark > static_cast<int>(kPoints.size());
}

// What a module of every QR symbol of `modules` modules is: dark or light in
// the finder patterns, their separators, the timing patterns and the dark
// module; nothing for the modules that vary from symbol to symbol.
std::optional<bool> FixedModule(int modules, int column, int row) {
    for (const auto& [left, top] : {std::pair{0, 0}, {modules - 7, 0}, {0, modules - 7}}) {
        // The finder pattern and the separator around it.
        const int dx = column - left - 3;
        const int dy = row - top - 3;
        const int ring = std::max(std::abs(dx), std::abs(dy));
        if (ring <= 3) return ring != 2;
        if (ring == 4 && column >= 0 && row >= 0 && column < modules && row < modules) return false;
    }
    if (row == 6 && column >= 8 && column < modules - 8) return column % 2 == 0;
    if (column == 6 && row >= 8 && row < modules - 8) return row % 2 == 0;
    if (column == 8 && row == modules - 8) return true;
    return std::nullopt;
}

// The share of the fixed modules that the picture shows as they must be, read
// as a symbol of `modules` modules.
double FixedModulesFit(const Binary& binary, const SquareToQuad& map, int modules) {
    int fixed = 0;
    int fitting = 0;
    const auto check = [&](int column, int row) {
        const std::optional<bool> expected = FixedModule(modules, column, row);
        if (!expected) return;
        ++fixed;
        fitting += SampledModuleIsDark(binary, map, modules, column, row) == *expected ? 1 : 0;
    };
    // The finder corners with their separators, then the timing patterns.
    for (int row = 0; row < 8; ++row) {
        for (int column = 0; column < 8; ++column) {
            check(column, row);
            check(modules - 1 - column, row);
            check(column, modules - 1 - row);
        }
    }
    for (int i = 8; i < modules - 8; ++i) {
        check(i, 6);
        check(6, i);
    }
    check(8, modules - 8);
    return fixed == 0 ? 0 : static_cast<double>(fitting) / fixed;
}

// The corners `map` puts a symbol of `modules` modules at.
SymbolCorners CornersOf(const SquareToQuad& map) {
    SymbolCorners corners;
    const std::array<std::array<double, 2>, 4> unit{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}};
    for (int i = 0; i < 4; ++i)
        corners[i] = map(unit[i][0], unit[i][1]).value_or(PicturePoint{});
    return corners;
}

// The centre of the finder pattern that `map` puts around module point (u, v):
// the mean of the dark pixels within four modules of it, as a finder pattern
// is symmetric about its centre and its separator light; measured again about
// that mean. Nothing without dark pixels there.
std::optional<PicturePoint> FinderCentre(const Binary& binary, const SquareToQuad& map, int modules, double u,
                                         double v) {
    SymbolCorners window;
    const std::array<std::array<double, 2>, 4> offsets{{{-4, -4}, {4, -4}, {4, 4}, {-4, 4}}};
    for (int i = 0; i < 4; ++i) {
        const auto point = map((u + offsets[i][0]) / modules, (v + offsets[i][1]) / modules);
        if (!point) return std::nullopt;
        window[i] = *point;
    }
    const auto predicted = map(u / modules, v / modules);
    if (!predicted) return std::nullopt;
    PicturePoint shift{};
    std::optional<PicturePoint> centre;
    for (int pass = 0; pass < 2; ++pass) {
        double left = window[0].x, right = left, top = window[0].y, bottom = top;
        for (const PicturePoint& corner : window) {
            left = std::min(left, corner.x);
            right = std::max(right, corner.x);
            top = std::min(top, corner.y);
            bottom = std::max(bottom, corner.y);
        }
        const auto inside = [&](double x, double y) {
            for (int edge = 0; edge < 4; ++edge) {
                const PicturePoint& a = window[edge];
                const PicturePoint& b = window[(edge + 1) % 4];
                if ((b.x - a.x) * (y - a.y - shift.y) - (b.y - a.y) * (x - a.x - shift.x) < 0) return false;
            }
            return true;
        };
        double sumX = 0, sumY = 0;
        long long dark = 0;
        for (int y = std::max(0, static_cast<int>(top + shift.y));
             y < std::min<double>(binary.height, bottom + shift.y + 1); ++y) {
            for (int x = std::max(0, static_cast<int>(left + shift.x));
                 x < std::min<double>(binary.width, right + shift.x + 1); ++x) {
                if (!binary.dark(x, y) || !inside(x + 0.5, y + 0.5)) continue;
                sumX += x + 0.5;
                sumY += y + 0.5;
                ++dark;
            }
        }
        if (dark == 0) return std::nullopt;
        centre = PicturePoint{sumX / dark, sumY / dark};
        shift = {centre->x - predicted->x, centre->y - predicted->y};
    }
    return centre;
}

// `map` made anew from the measured centres of the three finder patterns:
// exact for a symbol turned or scaled in the plane, where a decoder's corners
// are a pixel or so off. Nothing when a centre cannot be measured.
std::optional<SquareToQuad> FinderMap(const Binary& binary, const SquareToQuad& map, int modules) {
    const double near = 3.5, far = modules - 3.5;
    const auto topLeft = FinderCentre(binary, map, modules, near, near);
    const auto topRight = FinderCentre(binary, map, modules, far, near);
    const auto bottomLeft = FinderCentre(binary, map, modules, near, far);
    if (!topLeft || !topRight || !bottomLeft) return std::nullopt;
    const auto at = [&](double u, double v) {
        const double across = (u - near) / (far - near), down = (v - near) / (far - near);
        return PicturePoint{topLeft->x + across * (topRight->x - topLeft->x) + down * (bottomLeft->x - topLeft->x),
                            topLeft->y + across * (topRight->y - topLeft->y) + down * (bottomLeft->y - topLeft->y)};
    };
    return SquareToQuad::Make({at(0, 0), at(modules, 0), at(modules, modules), at(0, modules)});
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
                if (auto grid = ReadTriple(*binary, topLeft, topRight, bottomLeft)) return grid;
                if (++tried == kMaxTriples) return std::nullopt;
            }
        }
    }
    return std::nullopt;
}

// The corners come from a decoder that located the symbol without saying its
// size: each QR side is tried, and the one whose fixed modules fit is read.
std::optional<SymbolGrid> SampleSymbolAt(const std::uint8_t* rgb, int width, int height, int rowBytes,
                                         const SymbolCorners& corners) {
    constexpr double kMinFit = 0.9;
    if (!rgb || width < 1 || height < 1 || rowBytes < 3 * width) return std::nullopt;
    const std::optional<SquareToQuad> map = SquareToQuad::Make(corners);
    if (!map) return std::nullopt;
    const std::optional<Binary> binary = Binary::Make(rgb, width, height, rowBytes);
    if (!binary) return std::nullopt;
    // The finder patterns' own centres place the modules better where the
    // decoder's corners are a pixel off; at a slant only its corners follow the
    // symbol. Whichever fits the fixed modules better, for a side that may be
    // the symbol's at all.
    constexpr double kPlausibleFit = 0.6;
    int bestModules = 0;
    double bestFit = kMinFit;
    SquareToQuad sampling = *map;
    for (int modules = kMinModules; modules <= kMaxModules; modules += 4) {
        const double fit = FixedModulesFit(*binary, *map, modules);
        if (fit < kPlausibleFit) continue;
        const std::optional<SquareToQuad> refined = FinderMap(*binary, *map, modules);
        const double refinedFit = refined ? FixedModulesFit(*binary, *refined, modules) : 0;
        if (std::max(fit, refinedFit) < bestFit) continue;
        bestFit = std::max(fit, refinedFit);
        bestModules = modules;
        sampling = refinedFit >= fit ? *refined : *map;
    }
    if (bestModules == 0) return std::nullopt;
    SymbolGrid grid;
    grid.matrix = {bestModules, std::vector<std::uint8_t>(static_cast<std::size_t>(bestModules) * bestModules)};
    for (int row = 0; row < bestModules; ++row)
        for (int column = 0; column < bestModules; ++column)
            grid.matrix.dark[static_cast<std::size_t>(row) * bestModules + column] =
                SampledModuleIsDark(*binary, sampling, bestModules, column, row) ? 1 : 0;
    std::optional<std::string> payload = DecodeModules(grid.matrix);
    if (!payload) return std::nullopt;
    grid.payload = std::move(*payload);
    grid.corners = CornersOf(sampling);
    return grid;
}

// A module's width of margin around the symbol takes what blurring, JPEG and
// turning spread from its edge.
long long DarkPixelsAround(const std::uint8_t* rgb, int width, int height, int rowBytes, const SymbolGrid& grid) {
    const int modules = grid.matrix.modules;
    const long long all = static_cast<long long>(width) * height;
    // Corners that make no quadrilateral hold no symbol: all of it is marks.
    const std::optional<SquareToQuad> map = SquareToQuad::Make(grid.corners);
    if (!map || modules < 1) return all;
    // A picture of one tone holds none.
    const std::optional<Binary> binary = Binary::Make(rgb, width, height, rowBytes);
    if (!binary) return 0;
    SymbolCorners around;
    const double far = (modules + 1.0) / modules, near = -1.0 / modules;
    const std::array<std::array<double, 2>, 4> unit{{{near, near}, {far, near}, {far, far}, {near, far}}};
    for (int i = 0; i < 4; ++i) {
        const auto point = (*map)(unit[i][0], unit[i][1]);
        if (!point) return all;
        around[i] = *point;
    }
    // Inside when on the same side of each edge as the quadrilateral itself.
    const auto side = [&](int edge, double x, double y) {
        const PicturePoint& a = around[edge];
        const PicturePoint& b = around[(edge + 1) % 4];
        return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
    };
    const double orientation = side(0, around[2].x, around[2].y) >= 0 ? 1 : -1;
    long long outside = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!binary->dark(x, y)) continue;
            for (int edge = 0; edge < 4; ++edge) {
                if (orientation * side(edge, x + 0.5, y + 0.5) < 0) {
                    ++outside;
                    break;
                }
            }
        }
    }
    return outside;
}

std::vector<std::uint8_t> DrawCleanSymbol(const ModuleMatrix& matrix, int modulePx, int quietModules) {
    if (!matrix.isWellFormed() || modulePx < 1 || quietModules < 0) return {};
    const int modules = matrix.modules;
    const std::size_t side = static_cast<std::size_t>(modules + 2 * quietModules) * modulePx;
    std::vector<std::uint8_t> drawing(3 * side * side, 255);
    for (int row = 0; row < modules; ++row) {
        for (int column = 0; column < modules; ++column) {
            if (!matrix.isDark(column, row)) continue;
            for (int dy = 0; dy < modulePx; ++dy) {
                const std::size_t y = static_cast<std::size_t>(row + quietModules) * modulePx + dy;
                const std::size_t x = static_cast<std::size_t>(column + quietModules) * modulePx;
                std::fill_n(drawing.begin() + static_cast<std::ptrdiff_t>(3 * (y * side + x)), 3 * modulePx, 0);
            }
        }
    }
    return drawing;
}

}  // namespace proof
