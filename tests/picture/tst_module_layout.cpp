// The layout of a proven module matrix: where the modules' edges fall at
// every side, and the drawing on them, pixel by pixel.
#include "picture/image.h"
#include "picture/module_layout.h"
#include "proof/module_matrix.h"

#include <QtTest>

#include <algorithm>

namespace {

// A 21-module matrix, dark where (column * 3 + row) % 5 == 0 and in the whole
// first row, so that placement and orientation both show.
proof::ModuleMatrix TestMatrix() {
    proof::ModuleMatrix matrix{21, std::vector<std::uint8_t>(21 * 21)};
    for (int row = 0; row < 21; ++row)
        for (int column = 0; column < 21; ++column)
            matrix.dark[row * 21 + column] = row == 0 || (column * 3 + row) % 5 == 0;
    return matrix;
}

// The module whose edges hold `pixel`, or -1 outside the symbol.
int ModuleAt(const std::vector<int>& edges, int pixel) {
    const auto after = std::upper_bound(edges.begin(), edges.end(), pixel);
    return after == edges.begin() || after == edges.end() ? -1 : static_cast<int>(after - edges.begin()) - 1;
}

// What is wrong with the ModuleEdges of `modules` at `side`, or nothing.
QByteArray LayoutFault(int modules, int side) {
    const std::vector<int> edges = picture::ModuleEdges(modules, side);
    if (edges.size() != static_cast<std::size_t>(modules) + 1) return "no edges";
    const int modulePx = picture::ModulePixels(modules, side, side);
    const int sevenPx = edges[7] - edges[0];
    for (int i = 0; i < modules; ++i) {
        const int width = edges[i + 1] - edges[i];
        if (width != modulePx && (width != modulePx + 1 || modulePx < 3)) return "a module of another width";
        if (i + 7 <= modules && edges[i + 7] - edges[i] != sevenPx) return "seven modules of another width";
    }
    const int before = edges.front();
    const int after = side - edges.back();
    if (std::min(before, after) < 2 * sevenPx / 7) return "less than two modules of quiet zone";
    if (std::abs(before - after) > 1) return "not centred";
    // A pitch a seventh wider would leave less than two modules.
    if (modulePx >= 3 && (modules + 4) * (sevenPx + 1) <= 7 * side) return "a pitch smaller than fits";
    return {};
}

}  // namespace

class TestModuleLayout : public QObject {
    Q_OBJECT

private slots:
    void drawModuleMatrix_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("modulePx");    // the narrowest module
        QTest::addColumn<int>("sevenPx");     // any seven modules in a row
        QTest::addColumn<QPoint>("topLeft");  // of the symbol's first module
        // clang-format off
        QTest::newRow("one pixel, quiet zone two")     << QSize(25, 25)   << 1  << 7   << QPoint(2, 2);
        QTest::newRow("two pixels, leftover around")   << QSize(74, 74)   << 2  << 14  << QPoint(16, 16);
        QTest::newRow("three pixels from 75")          << QSize(75, 75)   << 3  << 21  << QPoint(6, 6);
        QTest::newRow("a leftover under a seventh")    << QSize(77, 77)   << 3  << 21  << QPoint(7, 7);
        QTest::newRow("uneven from three pixels")      << QSize(80, 80)   << 3  << 22  << QPoint(7, 7);
        QTest::newRow("the smaller side decides")      << QSize(120, 75)  << 3  << 21  << QPoint(28, 6);
        QTest::newRow("tall, two pixels")              << QSize(50, 300)  << 2  << 14  << QPoint(4, 129);
        QTest::newRow("even at 200")                   << QSize(200, 200) << 8  << 56  << QPoint(16, 16);
        QTest::newRow("uneven at 210")                 << QSize(210, 210) << 8  << 58  << QPoint(18, 18);
        QTest::newRow("wide, uneven")                  << QSize(300, 210) << 8  << 58  << QPoint(63, 18);
        QTest::newRow("the program's 300")             << QSize(300, 300) << 12 << 84  << QPoint(24, 24);
        // clang-format on
    }
    // Pure black or white square modules on the edges of the smaller side,
    // centred along the larger: each the narrowest or a pixel wider, any seven
    // in a row equally wide.
    void drawModuleMatrix() {
        QFETCH(QSize, size);
        QFETCH(int, modulePx);
        QFETCH(int, sevenPx);
        QFETCH(QPoint, topLeft);
        const proof::ModuleMatrix matrix = TestMatrix();
        QCOMPARE(picture::ModulePixels(21, size.width(), size.height()), modulePx);
        const std::vector<int> edges = picture::ModuleEdges(21, std::min(size.width(), size.height()));
        QCOMPARE(edges.size(), std::size_t{22});
        for (std::size_t i = 0; i < 21; ++i)
            QVERIFY(edges[i + 1] - edges[i] == modulePx || edges[i + 1] - edges[i] == modulePx + 1);
        for (std::size_t i = 0; i + 7 < edges.size(); ++i)
            QCOMPARE(edges[i + 7] - edges[i], sevenPx);
        const QPoint offset = topLeft - QPoint(edges[0], edges[0]);
        QCOMPARE(offset,
                 QPoint(std::max(0, size.width() - size.height()) / 2, std::max(0, size.height() - size.width()) / 2));

        const picture::Image drawn = picture::DrawModuleMatrix(matrix, size.width(), size.height());
        QCOMPARE(QSize(drawn.width, drawn.height), size);
        for (int y = 0; y < drawn.height; ++y) {
            for (int x = 0; x < drawn.width; ++x) {
                const int column = ModuleAt(edges, x - offset.x());
                const int row = ModuleAt(edges, y - offset.y());
                const bool dark = column >= 0 && row >= 0 && matrix.isDark(column, row);
                const std::uint8_t* pixel = &drawn.rgb[3 * (static_cast<std::size_t>(y) * drawn.width + x)];
                const std::uint8_t expected = dark ? 0 : 255;
                QVERIFY2(pixel[0] == expected && pixel[1] == expected && pixel[2] == expected,
                         qPrintable(QStringLiteral("(%1, %2)").arg(x).arg(y)));
            }
        }
    }

    // Every QR side at every side a picture may have: the symbol as large as
    // a quiet zone of two modules lets its pitch in sevenths of a pixel be,
    // centred, the quiet zone two modules wide at least; below three pixels a
    // module, every module alike.
    void moduleEdgesAtEverySide() {
        for (int modules = proof::kMinModules; modules <= proof::kMaxModules; modules += 4) {
            for (int side = modules + 4; side <= picture::kMaxImageDimension; ++side) {
                const QByteArray fault = LayoutFault(modules, side);
                if (!fault.isEmpty())
                    QFAIL(QStringLiteral("%1 modules at %2: ").arg(modules).arg(side).toUtf8() + fault);
            }
        }
    }

    void drawModuleMatrixEdges() {
        const proof::ModuleMatrix matrix = TestMatrix();
        // Below a pixel a module: the one-pixel drawing, scaled down.
        const picture::Image small = picture::DrawModuleMatrix(matrix, 12, 12);
        QCOMPARE(small.rgb, picture::ScaleNearest(picture::DrawModuleMatrix(matrix, 25, 25), 12, 12).rgb);
        QCOMPARE(picture::ModulePixels(21, 24, 24), 0);
        QVERIFY(picture::ModuleEdges(21, 24).empty());
        QVERIFY(picture::ModuleEdges(0, 100).empty());
        QVERIFY(picture::ModuleEdges(21, picture::kMaxImageDimension + 1).empty());
        // Malformed matrices and sizes out of range draw nothing.
        QCOMPARE(picture::DrawModuleMatrix({21, std::vector<std::uint8_t>(20)}, 50, 50).width, 0);
        QCOMPARE(picture::DrawModuleMatrix({19, std::vector<std::uint8_t>(19 * 19)}, 50, 50).width, 0);
        QCOMPARE(picture::DrawModuleMatrix(matrix, picture::kMaxImageDimension + 1, 50).width, 0);
        QCOMPARE(picture::DrawModuleMatrix(matrix, 0, 50).width, 0);
        // Three pixels a module from 3 x (modules + 4).
        QCOMPARE(picture::SmallestScannableSide(21), 75);
        QCOMPARE(picture::SmallestScannableSide(89), 279);
    }
};

QTEST_APPLESS_MAIN(TestModuleLayout)
#include "tst_module_layout.moc"
