// Reading QR pictures back: raw bytes whatever they are, module by module
// where the symbol is upright, and in the reader program where it is not.
#include "picture/image.h"
#include "proof/picture_reader.h"
#include "proof/scan.h"
#include "proof/symbol_grid.h"
#include "support/picture_fixtures.h"

#include <QtTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The module matrix SymbolPicture draws: the truth a reading is held to.
qr::ModuleMatrix MatrixOf(const std::string& text) {
    const save::Image symbol = testsupport::SymbolPicture(text);
    qr::ModuleMatrix matrix{symbol.width - 8, {}};
    for (int row = 0; row < matrix.modules; ++row)
        for (int column = 0; column < matrix.modules; ++column)
            matrix.dark.push_back(symbol.rgb[3 * (static_cast<std::size_t>(row + 4) * symbol.width + column + 4)] <
                                  128);
    return matrix;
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
    void secondSymbolSeen();
    void noUprightSymbol_data();
    void noUprightSymbol();
    void readerProcess();
    void gridRecord();
    void readerStoppedInTime();
    void readerCandidates();
    void readerUnderLoad();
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
    QTest::addColumn<double>("modulePixels");

    const std::string hello = "hello from the user";
    // 13 px modules in a margin of 13: one module of quiet zone.
    QTest::newRow("service, 21 modules") << testsupport::ServicePicture("a b码") << QByteArray("a b码") << 13.0;
    QTest::newRow("service, 89 modules") << testsupport::ServicePicture(Chinese672())
                                         << QByteArray::fromStdString(Chinese672()) << 3.0;
    QTest::newRow("every byte, 2 px a module") << testsupport::ServicePicture(AllBytes().substr(1), 150, 10)
                                               << QByteArray::fromStdString(AllBytes().substr(1)) << 2.0;
    // Every module read where it lies, however wide it came out.
    QTest::newRow("nearest neighbour, 3 and 4 px") << testsupport::NearestNeighbourPicture(Chinese672(), 300)
                                                   << QByteArray::fromStdString(Chinese672()) << 300 / 97.0;
    // A module is what most of its middle shows, not its one centre pixel.
    QTest::newRow("foreign centre pixels") << testsupport::WithModuleCentres(hello, 9, "http://evil.example/pay", 0, 255)
                                           << QByteArray::fromStdString(hello) << 9.0;
    QTest::newRow("grey centres") << testsupport::WithModuleCentres(hello, 9, hello, 118, 138)
                                  << QByteArray::fromStdString(hello) << 9.0;
    // clang-format on
}

// Read module by module: the payload and every module as the symbol has it.
void TestScan::symbolGrid() {
    QFETCH(save::Image, picture);
    QFETCH(QByteArray, payload);
    QFETCH(double, modulePixels);
    const auto grid = GridOf(picture);
    QVERIFY(grid);
    QCOMPARE(grid->payload, payload.toStdString());
    QVERIFY(grid->matrix == MatrixOf(payload.toStdString()));
    QVERIFY2(std::abs(grid->modulePixels - modulePixels) < 0.1, qPrintable(QString::number(grid->modulePixels)));
    QCOMPARE(grid->foreignFinders, 0);
}

// Two symbols side by side: the upright one is read, and the other one's
// finder patterns are counted, turned or not.
void TestScan::secondSymbolSeen() {
    const save::Image payload = testsupport::ServicePicture("a b码");
    const save::Image other = testsupport::ServicePicture("http://evil.example/pay");
    for (const save::Image& second : {other, Turned(other)}) {
        const auto grid = GridOf(testsupport::SideBySide(payload, second, 0));
        QVERIFY(grid);
        QCOMPARE(grid->payload, "a b码");
        QCOMPARE(grid->foreignFinders, 3);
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
    QCOMPARE(read.zxing, std::vector<std::string>{Chinese672()});
    QCOMPARE(read.zbar, std::vector<std::string>{Chinese672()});
    // Every symbol each decoder finds.
    const qr::DecoderReadings two = ReadInReader(testsupport::SideBySide(
        testsupport::ServicePicture("a b码"), Turned(testsupport::ServicePicture("http://evil.example/pay")), 0));
    for (const std::vector<std::string>* found : {&two.zxing, &two.zbar}) {
        QCOMPARE(found->size(), 2u);
        QVERIFY(std::find(found->begin(), found->end(), "http://evil.example/pay") != found->end());
    }

    // Upright, the symbol comes back module by module too, as read in-process.
    const save::Image upright = testsupport::ServicePicture("a b码");
    const qr::DecoderReadings grid = ReadInReader(upright);
    QVERIFY(grid.grid.has_value());
    QCOMPARE(*grid.grid, *GridOf(upright));

    const qr::DecoderReadings white = ReadInReader(testsupport::PlainPicture(50, 50, 255));
    QVERIFY(!white.grid);
    QVERIFY(white.zxing.empty());
    QVERIFY(white.zbar.empty());
    const qr::DecoderReadings missing = ReadInReader(testsupport::ServicePicture("a b码"), "/nonexistent/reader");
    QVERIFY(!missing.grid);
    QVERIFY(missing.zxing.empty());
    QVERIFY(missing.readerMissing);
    QVERIFY(!grid.readerMissing);
    // A picture past the reader's size is not read; the reader is not missing.
    const std::vector<std::uint8_t> oversize(3 * std::size_t{4097} * 4096, 255);
    QVERIFY(!qr::ReadInReaderProcess(qr::PictureReaderProgram(), oversize.data(), 4097, 4096, 3 * 4097).readerMissing);
}

// What the window takes from the reader's grid record: the grid whole, or
// nothing when the record is cut short or of no QR size.
void TestScan::gridRecord() {
    namespace protocol = qr::reader_protocol;
    const qr::SymbolGrid grid{"a b码", MatrixOf("a b码"), 4.5, 2, 1};
    const std::string record = protocol::GridRecord(grid);
    const std::string zxing = protocol::Record(protocol::kZxing, std::string("a b码"));
    const qr::DecoderReadings read = protocol::ParseRecords(record + zxing);
    QCOMPARE(read.grid, std::optional(grid));
    QCOMPARE(read.zxing, std::vector<std::string>{"a b码"});

    QVERIFY(!protocol::ParseRecords(record.substr(0, record.size() - 1)).grid);
    qr::SymbolGrid notQr = grid;
    notQr.matrix = {22, std::vector<std::uint8_t>(22 * 22)};
    QVERIFY(!protocol::ParseRecords(protocol::GridRecord(notQr)).grid);
    qr::SymbolGrid cutModules = grid;
    cutModules.matrix.dark.pop_back();
    QVERIFY(!protocol::ParseRecords(protocol::GridRecord(cutModules)).grid);
}

// A finder-pattern grid keeps zxing-cpp busy for minutes: the reading
// returns all the same, with nothing read, and leaves no process behind.
void TestScan::readerStoppedInTime() {
    const qr::DecoderReadings read = ReadInReader(testsupport::FinderPatternGrid(512, 64));
    QVERIFY(read.zxing.empty());
    QVERIFY(read.zbar.empty());
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);
}

void TestScan::readerCandidates() {
    QCOMPARE(qr::PictureReaderCandidates("/opt/qrgen/bin/qrgen"),
             (std::vector<std::string>{"/opt/qrgen/bin/../libexec/qrgen/qr-picture-reader",
                                       "/opt/qrgen/bin/../proof/qr-picture-reader",
                                       "/opt/qrgen/bin/../../proof/qr-picture-reader"}));
}

// Other programs holding every processor slow a reading down, but the
// reader's budget is its own processor time: what it reads unloaded within
// that budget it still reads.
void TestScan::readerUnderLoad() {
    const save::Image turned = Turned(testsupport::ServicePicture(Chinese672(), 1000));
    std::vector<pid_t> hogs;
    const long processors = std::max(1L, sysconf(_SC_NPROCESSORS_ONLN));
    for (long i = 0; i < 16 * processors; ++i) {
        const pid_t hog = fork();
        if (hog == 0) {
            for (;;)
                asm volatile("" ::: "memory");
        }
        if (hog > 0) hogs.push_back(hog);
    }
    // Sixteen spinning processes a processor: the reading takes seconds.
    const qr::DecoderReadings read = ReadInReader(turned);
    for (const pid_t hog : hogs) {
        kill(hog, SIGKILL);
        waitpid(hog, nullptr, 0);
    }
    QCOMPARE(read.zxing, std::vector<std::string>{Chinese672()});
    QCOMPARE(read.zbar, std::vector<std::string>{Chinese672()});
}

QTEST_MAIN(TestScan)
#include "tst_scan.moc"
