// Reading QR pictures back: raw bytes whatever they are, module by module
// where the symbol is upright or where a decoder located it, and in the
// reader program, its records and its limits.
#include "picture/image.h"
#include "proof/found_symbol.h"
#include "proof/module_matrix.h"
#include "proof/picture_reader.h"
#include "proof/scan.h"
#include "proof/symbol_grid.h"
#include "support/picture_fixtures.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace {

using testsupport::Chinese672;
using testsupport::Turned;

std::optional<proof::SymbolGrid> GridOf(const picture::Image& image) {
    return proof::ReadSymbolGrid(image.rgb.data(), image.width, image.height, 3 * image.width);
}

proof::PictureReadings ReadInReader(const picture::Image& image,
                                    const std::string& program = proof::PictureReaderProgram()) {
    return proof::ReadInReaderProcess(program, image.rgb.data(), image.width, image.height, 3 * image.width);
}

// The module matrix SymbolPicture draws: the truth a reading is held to.
proof::ModuleMatrix MatrixOf(const std::string& text) {
    const picture::Image symbol = testsupport::SymbolPicture(text);
    proof::ModuleMatrix matrix{symbol.width - 8, {}};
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

std::vector<proof::FoundSymbol> Zxing(const picture::Image& image) {
    return proof::ReadWithZxing(image.rgb.data(), image.width, image.height, 3 * image.width).symbols;
}

std::vector<proof::FoundSymbol> PlainQr(const std::string& payload) {
    return {{"QRCode", payload, true}};
}

// The live processes (not zombies) named `name`, the reader and its decoders
// among them.
int ProcessesNamed(const QString& name) {
    int found = 0;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) continue;
        const QByteArray line = stat.readAll();
        const auto close = line.lastIndexOf(')');
        if (close > 0 && line.mid(line.indexOf('(') + 1, close - line.indexOf('(') - 1) == name.toUtf8() &&
            line.mid(close + 2, 1) != "Z")
            ++found;
    }
    return found;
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
    void records();
    void readerStoppedInTime();
    void readerAbandoned();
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
    QCOMPARE(Zxing(testsupport::ServicePicture(payload.toStdString())), PlainQr(payload.toStdString()));
}

// Rows further apart than the pixels, as QImage keeps them.
void TestScan::paddedRows() {
    const picture::Image image = testsupport::ServicePicture("a b码");
    const int rowBytes = 3 * image.width + 5;
    std::vector<std::uint8_t> padded(static_cast<std::size_t>(rowBytes) * image.height, 0);
    for (int y = 0; y < image.height; ++y)
        std::copy_n(image.rgb.begin() + 3 * y * image.width, 3 * image.width, padded.begin() + y * rowBytes);
    QCOMPARE(proof::ReadWithZxing(padded.data(), image.width, image.height, rowBytes).symbols, PlainQr("a b码"));
}

void TestScan::noSymbol() {
    const std::vector<std::uint8_t> white(3 * 50 * 50, 255);
    QVERIFY(proof::ReadWithZxing(white.data(), 50, 50, 150).symbols.empty());
    // Too small to hold its modules.
    QVERIFY(Zxing(picture::ScaleNearest(testsupport::ServicePicture("a b码"), 12, 12)).empty());
    QVERIFY(proof::ReadWithZxing(white.data(), 50, 50, 149).symbols.empty());
}

Q_DECLARE_METATYPE(picture::Image)

void TestScan::symbolGrid_data() {
    // clang-format off
    QTest::addColumn<picture::Image>("picture");
    QTest::addColumn<QByteArray>("payload");

    const std::string hello = "hello from the user";
    // 13 px modules in a margin of 13: one module of quiet zone.
    QTest::newRow("service, 21 modules") << testsupport::ServicePicture("a b码") << QByteArray("a b码");
    QTest::newRow("service, 89 modules") << testsupport::ServicePicture(Chinese672())
                                         << QByteArray::fromStdString(Chinese672());
    QTest::newRow("every byte, 2 px a module") << testsupport::ServicePicture(AllBytes().substr(1), 150, 10)
                                               << QByteArray::fromStdString(AllBytes().substr(1));
    // Every module read where it lies, however wide it came out.
    QTest::newRow("nearest neighbour, 3 and 4 px") << testsupport::NearestNeighbourPicture(Chinese672(), 300)
                                                   << QByteArray::fromStdString(Chinese672());
    // A module is what most of its middle shows, not its one centre pixel.
    QTest::newRow("foreign centre pixels") << testsupport::WithModuleCentres(hello, 9, "http://evil.example/pay", 0, 255)
                                           << QByteArray::fromStdString(hello);
    QTest::newRow("grey centres") << testsupport::WithModuleCentres(hello, 9, hello, 118, 138)
                                  << QByteArray::fromStdString(hello);
    // clang-format on
}

// Read module by module: the payload and every module as the symbol has it.
void TestScan::symbolGrid() {
    QFETCH(picture::Image, picture);
    QFETCH(QByteArray, payload);
    const auto grid = GridOf(picture);
    QVERIFY(grid);
    QCOMPARE(grid->payload, payload.toStdString());
    QVERIFY(grid->matrix == MatrixOf(payload.toStdString()));
    QCOMPARE(proof::DarkPixelsAround(picture.rgb.data(), picture.width, picture.height, 3 * picture.width, *grid), 0);
}

// Two symbols side by side: the upright one is read, and the other one
// leaves dark pixels around it, turned or not.
void TestScan::secondSymbolSeen() {
    const picture::Image payload = testsupport::ServicePicture("a b码");
    const picture::Image other = testsupport::ServicePicture("http://evil.example/pay");
    for (const picture::Image& second : {other, Turned(other)}) {
        const picture::Image both = testsupport::SideBySide(payload, second, 0);
        const auto grid = GridOf(both);
        QVERIFY(grid);
        QCOMPARE(grid->payload, "a b码");
        QVERIFY(proof::DarkPixelsAround(both.rgb.data(), both.width, both.height, 3 * both.width, *grid) > 1000);
    }
}

void TestScan::noUprightSymbol_data() {
    // clang-format off
    QTest::addColumn<picture::Image>("picture");
    QTest::newRow("turned a quarter") << Turned(testsupport::ServicePicture("a b码"));
    for (const auto& [name, hostile] : testsupport::HostilePictures())
        QTest::newRow(name.c_str()) << hostile;
    QTest::newRow("white") << testsupport::PlainPicture(300, 300, 255);
    QTest::newRow("too small for modules") << picture::ScaleNearest(testsupport::ServicePicture("a b码"), 20, 20);
    // clang-format on
}

// Left to a general decoder, in a time that grows with the pixels only.
void TestScan::noUprightSymbol() {
    QFETCH(picture::Image, picture);
    QCOMPARE(GridOf(picture).has_value(), false);
}

void TestScan::readerProcess() {
    QVERIFY2(!proof::PictureReaderProgram().empty(), "the reader program is not built");
    // Turned, the symbol is beyond the module-by-module reading but not the
    // decoders', and its modules are sampled where zxing-cpp located it.
    const proof::PictureReadings read = ReadInReader(Turned(testsupport::ServicePicture(Chinese672())));
    QVERIFY(read.finished && read.zxing.finished && read.zbar.finished);
    QCOMPARE(read.zxing.symbols, PlainQr(Chinese672()));
    QCOMPARE(read.zbar.symbols, (std::vector<proof::FoundSymbol>{{"QR-Code", Chinese672(), true}}));
    QVERIFY(!read.grid);
    QVERIFY(read.zxing.qrCorners && read.zbar.qrCorners);
    QVERIFY(read.located);
    QCOMPARE(read.located->matrix, MatrixOf(Chinese672()));
    QCOMPARE(read.located->payload, Chinese672());
    QCOMPARE(read.darkAround, std::optional(0LL));
    // Those modules drawn clean, read by both.
    QCOMPARE(read.drawnZxing.symbols, PlainQr(Chinese672()));
    QCOMPARE(read.drawnZbar.symbols, read.zbar.symbols);
    QVERIFY(read.drawnZxing.finished && read.drawnZbar.finished);
    // Every symbol each decoder finds.
    const proof::PictureReadings two = ReadInReader(testsupport::SideBySide(
        testsupport::ServicePicture("a b码"), Turned(testsupport::ServicePicture("http://evil.example/pay")), 0));
    for (const proof::DecoderReading* reading : {&two.zxing, &two.zbar}) {
        QCOMPARE(reading->symbols.size(), 2u);
        QVERIFY(std::any_of(reading->symbols.begin(), reading->symbols.end(), [](const proof::FoundSymbol& symbol) {
            return symbol.bytes == "http://evil.example/pay";
        }));
    }

    // Upright, the symbol comes back module by module too, as read in-process,
    // and its drawing is read.
    const picture::Image upright = testsupport::ServicePicture("a b码");
    const proof::PictureReadings grid = ReadInReader(upright);
    QVERIFY(grid.grid.has_value());
    QCOMPARE(*grid.grid, *GridOf(upright));
    QCOMPARE(grid.drawnZxing.symbols, PlainQr("a b码"));

    const proof::PictureReadings white = ReadInReader(testsupport::PlainPicture(50, 50, 255));
    QVERIFY(white.finished && white.zxing.finished && white.zbar.finished);
    QVERIFY(!white.grid);
    QVERIFY(white.zxing.symbols.empty());
    QVERIFY(white.zbar.symbols.empty());
    QVERIFY(!white.drawnZxing.finished);
    const proof::PictureReadings missing = ReadInReader(testsupport::ServicePicture("a b码"), "/nonexistent/reader");
    QCOMPARE(missing, (proof::PictureReadings{.readerMissing = true}));
    QVERIFY(!grid.readerMissing);
    // A picture past the reader's size is not read; the reader is not missing.
    const std::vector<std::uint8_t> oversize(3 * std::size_t{4097} * 4096, 255);
    QCOMPARE(proof::ReadInReaderProcess(proof::PictureReaderProgram(), oversize.data(), 4097, 4096, 3 * 4097),
             proof::PictureReadings{});
}

// What the window takes from the reader's records: each reading whole, and
// finished only with its end; a grid or matrix cut short or of no QR size is
// no reading.
void TestScan::records() {
    namespace protocol = proof::reader_protocol;
    proof::PictureReadings readings;
    const proof::SymbolGrid grid{"a b码", MatrixOf("a b码"), {{{13, 13}, {286, 13.5}, {287, 287}, {12.25, 286}}}};
    readings.grid = grid;
    readings.zxing = {{{"QRCode", "a b码", true}, {"EAN-13", "4006381333931", false}}, grid.corners, true};
    readings.zbar = {{{"QR-Code", std::string("\0\xFF", 2), true}}, {}, true};
    readings.drawnZxing = {{{"QRCode", "a b码", true}}, {}, true};
    readings.drawnZbar = {{}, {}, false};
    readings.located = grid;
    readings.finished = true;
    const std::string answer = protocol::GridRecord(protocol::kGrid, *readings.grid) +
                               protocol::Record(protocol::kZxing, protocol::DecoderRecords(readings.zxing)) +
                               protocol::Record(protocol::kZbar, protocol::DecoderRecords(readings.zbar)) +
                               protocol::GridRecord(protocol::kLocated, grid) +
                               protocol::Record(protocol::kDrawnZxing, protocol::DecoderRecords(readings.drawnZxing)) +
                               protocol::Record(protocol::kDrawnZbar, protocol::DecoderRecords(readings.drawnZbar)) +
                               protocol::AroundRecord(7) + protocol::Record(protocol::kEnd, {});
    readings.darkAround = 7;
    QCOMPARE(protocol::ParseReadings(answer), readings);

    // Cut anywhere, the answer is not finished.
    for (std::size_t cut = 0; cut < answer.size(); cut += 7)
        QVERIFY(!protocol::ParseReadings(answer.substr(0, cut)).finished);
    // A decoder's records without their end, or with more after it.
    const std::string zxing = protocol::DecoderRecords(readings.zxing);
    QVERIFY(!protocol::ParseDecoderRecords(zxing.substr(0, zxing.size() - 5)).finished);
    QVERIFY(!protocol::ParseDecoderRecords(zxing + protocol::Record(protocol::kSymbol, "1")).finished);

    QVERIFY(!protocol::ParseReadings(protocol::GridRecord(protocol::kGrid, grid).substr(0, 40)).grid);
    proof::SymbolGrid notQr = grid;
    notQr.matrix = {22, std::vector<std::uint8_t>(22 * 22)};
    QVERIFY(!protocol::ParseReadings(protocol::GridRecord(protocol::kGrid, notQr)).grid);
    proof::SymbolGrid cutModules = grid;
    cutModules.matrix.dark.pop_back();
    QVERIFY(!protocol::ParseReadings(protocol::GridRecord(protocol::kLocated, cutModules)).located);
}

// A finder-pattern grid keeps zxing-cpp busy for minutes: the reading returns
// all the same, zxing-cpp's part unfinished while zbar's, in a process of its
// own, finished; and no process is left behind.
void TestScan::readerStoppedInTime() {
    const proof::PictureReadings read = ReadInReader(testsupport::FinderPatternGrid(512, 64));
    QVERIFY(read.finished);
    QVERIFY(!read.zxing.finished);
    QVERIFY(read.zxing.symbols.empty());
    QVERIFY(read.zbar.finished);
    QCOMPARE(waitpid(-1, nullptr, WNOHANG), -1);
    QCOMPARE(errno, ECHILD);
}

// Abandoned (the window ends) while zxing-cpp is busy, the reading returns
// unfinished, and the reader and both decoders go with it, though the decoders
// are the reader's children: the whole group is ended.
void TestScan::readerAbandoned() {
    QTemporaryDir folder;
    // A name of its own, so that other suites' readers are not counted.
    const QString reader = folder.filePath(QStringLiteral("rd-abandoned"));
    QVERIFY(QFile::copy(QString::fromStdString(proof::PictureReaderProgram()), reader));
    QVERIFY(QFile::setPermissions(reader, QFile::ReadOwner | QFile::ExeOwner));
    const picture::Image busy = testsupport::FinderPatternGrid(512, 64);
    int asked = 0;
    const proof::PictureReadings read =
        proof::ReadInReaderProcess(reader.toStdString(), busy.rgb.data(), busy.width, busy.height, 3 * busy.width, [&] {
            // Once the decoders are under way.
            return ++asked < 5 || ProcessesNamed(QStringLiteral("rd-abandoned")) < 3;
        });
    // Left alone, the reader would have ended its answer.
    QVERIFY(!read.finished);
    // Well before a decoder left behind would reach its own limit.
    QTRY_COMPARE_WITH_TIMEOUT(ProcessesNamed(QStringLiteral("rd-abandoned")), 0, 500);
}

void TestScan::readerCandidates() {
    QCOMPARE(proof::PictureReaderCandidates("/opt/qrgen/bin/qrgen"),
             (std::vector<std::string>{"/opt/qrgen/bin/../libexec/qrgen/qr-picture-reader",
                                       "/opt/qrgen/bin/../proof/qr-picture-reader",
                                       "/opt/qrgen/bin/../../proof/qr-picture-reader"}));
}

// Other programs holding every processor slow a reading down, but the
// reader's budget is its own processor time: what it reads unloaded within
// that budget it still reads.
void TestScan::readerUnderLoad() {
    const picture::Image turned = Turned(testsupport::ServicePicture(Chinese672(), 1000));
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
    const proof::PictureReadings read = ReadInReader(turned);
    for (const pid_t hog : hogs) {
        kill(hog, SIGKILL);
        waitpid(hog, nullptr, 0);
    }
    QVERIFY(read.zxing.finished && read.zbar.finished);
    QCOMPARE(read.zxing.symbols, PlainQr(Chinese672()));
    QCOMPARE(read.zbar.symbols.size(), 1u);
}

QTEST_MAIN(TestScan)
#include "tst_scan.moc"
