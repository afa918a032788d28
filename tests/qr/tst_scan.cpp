// Reading QR pictures back: raw bytes whatever they are, module by module
// where the symbol is upright, and in the reader program where it is not.
#include "qr/picture_reader.h"
#include "qr/scan.h"
#include "qr/symbol_grid.h"
#include "save/image.h"
#include "support/picture_fixtures.h"

#include <QtTest>

#include <sys/wait.h>

#include <cerrno>

namespace {

using testsupport::Chinese672;
using testsupport::Turned;

std::optional<qr::SymbolGrid> GridOf(const save::Image& image) {
    return qr::ReadSymbolGrid(image.rgb.data(), image.width, image.height, 3 * image.width);
}

qr::DecoderReadings ReadInReader(const save::Image& image, const std::string& program = qr::PictureReaderProgram()) {
    return qr::ReadInReaderProcess(program, image.rgb.data(), image.width, image.height, 3 * image.width);
}

std::string AllBytes() {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte)
        bytes += static_cast<char>(byte);
    return bytes;
}

}  // namespace

class TestScan : public QObject {
    Q_OBJECT

private slots:
    void readsRawBytes_data();
    void readsRawBytes();
    void paddedRows();
    void noSymbol();
    void symbolGrid_data();
    void symbolGrid();
    void unevenModulesSampledInside();
    void noUprightSymbol_data();
    void noUprightSymbol();
    void readerProcess();
    void readerStoppedInTime();
    void readerCandidates();
};

void TestScan::readsRawBytes_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("payload");
    QTest::newRow("ascii") << QByteArray("https://www.example.com/");
    QTest::newRow("chinese utf-8") << QByteArray("网络名称：家里的网，密码：12345678");
    QTest::newRow("CR LF kept") << QByteArray("第一行\r\n第二行\r\n");
    QTest::newRow("GBK bytes, no UTF-8") << QByteArray("\xC2\xEB\xCE\xC4");
    QTest::newRow("every byte") << QByteArray::fromStdString(AllBytes());
    QTest::newRow("672 bytes") << QByteArray::fromStdString(Chinese672());
    // clang-format on
}

void TestScan::readsRawBytes() {
    QFETCH(QByteArray, payload);
    const save::Image image = testsupport::ServicePicture(payload.toStdString());
    QCOMPARE(qr::ReadQrPayload(image.rgb.data(), image.width, image.height, 3 * image.width),
             std::optional<std::string>(payload.toStdString()));
}

// Rows further apart than the pixels, as QImage keeps them.
void TestScan::paddedRows() {
    const save::Image image = testsupport::ServicePicture("a b码");
    const int rowBytes = 3 * image.width + 5;
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(rowBytes) * image.height, 0);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.rgb.begin() + 3 * y * image.width, 3 * image.width, padded.begin() + y * rowBytes);
    QCOMPARE(qr::ReadQrPayload(padded.data(), image.width, image.height, rowBytes),
             std::optional<std::string>("a b码"));
}

void TestScan::noSymbol() {
    const std::vector<std::uint8_t> white(3 * 50 * 50, 255);
    QCOMPARE(qr::ReadQrPayload(white.data(), 50, 50, 150), std::nullopt);
    // Too small to hold its modules.
    const save::Image tiny = save::ScaleNearest(testsupport::ServicePicture("a b码"), 12, 12);
    QCOMPARE(qr::ReadQrPayload(tiny.rgb.data(), 12, 12, 36), std::nullopt);
    QCOMPARE(qr::ReadQrPayload(white.data(), 50, 50, 149), std::nullopt);
}

Q_DECLARE_METATYPE(save::Image)

void TestScan::symbolGrid_data() {
    // clang-format off
    QTest::addColumn<save::Image>("picture");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("modules");
    QTest::addColumn<int>("quietModules");
    QTest::addColumn<int>("firstCentre");  // x and y of module (0, 0)'s centre pixel
    QTest::addColumn<int>("pitch");        // 0: uneven

    // 13 px modules in a margin of 13: one module of quiet zone.
    QTest::newRow("service, 21 modules") << testsupport::ServicePicture("a b码") << QByteArray("a b码") << 21 << 1
                                         << 13 + 6 << 13;
    QTest::newRow("service, 89 modules") << testsupport::ServicePicture(Chinese672())
                                         << QByteArray::fromStdString(Chinese672()) << 89 << 5 << 16 + 1 << 3;
    QTest::newRow("every byte, 2 px a module") << testsupport::ServicePicture(AllBytes().substr(1), 150, 10)
                                               << QByteArray::fromStdString(AllBytes().substr(1)) << 57 << 9
                                               << 18 + 0 << 2;
    QTest::newRow("nearest neighbour, 3 and 4 px") << testsupport::NearestNeighbourPicture(Chinese672(), 300)
                                                   << QByteArray::fromStdString(Chinese672()) << 89 << 4 << 13 << 0;
    // clang-format on
}

// Read module by module: the payload, the module count and where the modules are.
void TestScan::symbolGrid() {
    QFETCH(save::Image, picture);
    QFETCH(QByteArray, payload);
    QFETCH(int, modules);
    QFETCH(int, quietModules);
    QFETCH(int, firstCentre);
    QFETCH(int, pitch);
    const auto grid = GridOf(picture);
    QVERIFY(grid);
    QCOMPARE(grid->payload, payload.toStdString());
    QCOMPARE(grid->modules, modules);
    QCOMPARE(grid->quietModules, quietModules);
    QCOMPARE(grid->columns.size(), size_t(modules));
    QCOMPARE(grid->rows.size(), size_t(modules));
    QCOMPARE(grid->columns[0], firstCentre);
    QCOMPARE(grid->rows[0], firstCentre);
    if (pitch > 0) {
        for (int i = 0; i < modules; ++i) {
            QCOMPARE(grid->columns[i], firstCentre + i * pitch);
            QCOMPARE(grid->rows[i], firstCentre + i * pitch);
        }
    }
    QCOMPARE(grid->light, (std::array<std::uint8_t, 3>{255, 255, 255}));
}

// Scaled by nearest neighbour, pixel x shows module (2x + 1) * 97 / 600 - 4:
// every centre found lies inside its own module, however wide it came out.
void TestScan::unevenModulesSampledInside() {
    const auto grid = GridOf(testsupport::NearestNeighbourPicture(Chinese672(), 300));
    QVERIFY(grid);
    for (int i = 0; i < grid->modules; ++i) {
        QCOMPARE((2 * grid->columns[i] + 1) * 97 / 600 - 4, i);
        QCOMPARE((2 * grid->rows[i] + 1) * 97 / 600 - 4, i);
    }
}

void TestScan::noUprightSymbol_data() {
    // clang-format off
    QTest::addColumn<save::Image>("picture");
    QTest::newRow("turned a quarter") << Turned(testsupport::ServicePicture("a b码"));
    for (const auto& [name, hostile] : testsupport::HostilePictures())
        QTest::newRow(name.c_str()) << hostile;
    QTest::newRow("white") << testsupport::PlainPicture(300, 300, 255);
    QTest::newRow("too small for modules") << save::ScaleNearest(testsupport::ServicePicture("a b码"), 20, 20);
    // clang-format on
}

// Left to a general decoder, in a time that grows with the pixels only.
void TestScan::noUprightSymbol() {
    QFETCH(save::Image, picture);
    QCOMPARE(GridOf(picture).has_value(), false);
}

void TestScan::readerProcess() {
    QVERIFY2(!qr::PictureReaderProgram().empty(), "the reader program is not built");
    // Turned, the symbol is beyond the module-by-module reading but not the decoders'.
    const qr::DecoderReadings read = ReadInReader(Turned(testsupport::ServicePicture(Chinese672())));
    QCOMPARE(read.zxing, std::optional<std::string>(Chinese672()));
    QCOMPARE(read.zbar, std::optional<std::string>(Chinese672()));

    const qr::DecoderReadings white = ReadInReader(testsupport::PlainPicture(50, 50, 255));
    QCOMPARE(white.zxing, std::nullopt);
    QCOMPARE(white.zbar, std::nullopt);
    const qr::DecoderReadings missing = ReadInReader(testsupport::ServicePicture("a b码"), "/nonexistent/reader");
    QCOMPARE(missing.zxing, std::nullopt);
}

// A finder-pattern grid keeps zxing-cpp busy for minutes: the reading
// returns all the same, with nothing read, and leaves no process behind.
void TestScan::readerStoppedInTime() {
    const qr::DecoderReadings read = ReadInReader(testsupport::FinderPatternGrid(512, 64));
    QCOMPARE(read.zxing, std::nullopt);
    QCOMPARE(read.zbar, std::nullopt);
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);
}

void TestScan::readerCandidates() {
    QCOMPARE(qr::PictureReaderCandidates("/opt/qrgen/bin/qrgen"),
             (std::vector<std::string>{"/opt/qrgen/bin/../libexec/qrgen/qr-picture-reader",
                                       "/opt/qrgen/bin/../qr/qr-picture-reader",
                                       "/opt/qrgen/bin/../../qr/qr-picture-reader"}));
}

QTEST_MAIN(TestScan)
#include "tst_scan.moc"
