// The verdict on a picture: the rules on what the reader found, as a table;
// the answers made to pass as one text and be seen or taken away as another,
// read in the reader program; and a window and a reader of different
// versions, which prove nothing together.
#include "picture/image.h"
#include "proof/found_symbol.h"
#include "proof/module_matrix.h"
#include "proof/picture_proof.h"
#include "proof/picture_reader.h"
#include "support/picture_fixtures.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// Tests how JudgeReadings turns a reader's findings into a Verdict, using a table of honest
// readings each altered in one way. It also feeds hostile and honest pictures through the real
// reader program with ReadInReaderProcess before judging them. Finally it checks both directions
// of a version mismatch between window and reader, and expects neither to prove anything. The
// metatype declarations let images, readings and verdicts travel through QTest data columns.
Q_DECLARE_METATYPE(picture::Image)
Q_DECLARE_METATYPE(proof::PictureReadings)
Q_DECLARE_METATYPE(proof::Verdict)

namespace {

const std::string kHello = "hello";

// A 21-module matrix, dark throughout, with its corners on a square from 10 to 220; a Proven
// verdict must hand back exactly this matrix.
proof::SymbolGrid HelloGrid() {
    return {kHello, {21, std::vector<std::uint8_t>(21 * 21, 1)}, {{{10, 10}, {220, 10}, {220, 220}, {10, 220}}}};
}

// The middle member, the decoder's QR corners, is left empty; a reading counts as finished unless
// told otherwise.
proof::DecoderReading Found(std::vector<proof::FoundSymbol> symbols, bool finished = true) {
    return {std::move(symbols), {}, finished};
}

// What the reader finds in the service's honest picture of `hello`.
proof::PictureReadings HonestReadings() {
    proof::PictureReadings readings;
    readings.grid = HelloGrid();
    readings.zxing = Found({{"QRCode", kHello, true}});
    readings.zbar = Found({{"QR-Code", kHello, true}});
    // The drawing of the grid's modules reads just as the picture itself did.
    readings.drawnZxing = readings.zxing;
    readings.drawnZbar = readings.zbar;
    readings.darkAround = 0;
    readings.finished = true;
    return readings;
}

// What the readings found, for a failure message.
std::string Describe(const proof::PictureReadings& read) {
    // Marks a reading that did not finish, so a failure message shows which decoder was cut short.
    const auto decoder = [](const char* name, const proof::DecoderReading& reading) {
        return std::string(name) + (reading.finished ? "" : " (unfinished)") + ": " +
               testsupport::Describe(reading.symbols);
    };
    // A darkAround of -1 in the text marks a reader that reported no count.
    return "grid: " + (read.grid ? read.grid->payload : "none") +
           "; located: " + (read.located ? read.located->payload : "none") + "; " + decoder("zxing-cpp", read.zxing) +
           "; " + decoder("zbar", read.zbar) + "; drawn " + decoder("zxing-cpp", read.drawnZxing) + "; drawn " +
           decoder("zbar", read.drawnZbar) + "; dark around " + std::to_string(read.darkAround.value_or(-1));
}

}  // namespace

class TestPictureProof : public QObject {
    Q_OBJECT

private slots:
    void judgeReadings_data();
    void judgeReadings();
    void hostileAnswers_data();
    void hostileAnswers();
    void windowOfFirstVersion();
    void readerOfFirstVersion();
};

void TestPictureProof::judgeReadings_data() {
    QTest::addColumn<proof::PictureReadings>("readings");
    QTest::addColumn<proof::Verdict>("verdict");
    using proof::Verdict;
    const proof::PictureReadings honest = HonestReadings();
    QTest::newRow("honest") << honest << Verdict::Proven;
    proof::PictureReadings turned = honest;
    // std::exchange moves the grid into located and empties grid, so the proof must rest on the
    // located symbol alone.
    turned.located = std::exchange(turned.grid, std::nullopt);
    QTest::newRow("turned: the located symbol") << turned << Verdict::Proven;

    // Each row below copies the honest readings and applies a single change, so any verdict other
    // than Proven comes from that one change.
    const auto with = [&](const std::function<void(proof::PictureReadings&)>& change) {
        proof::PictureReadings changed = honest;
        change(changed);
        return changed;
    };
    // Nothing foreign, and a reading cut short.
    QTest::newRow("zbar stopped") << with([](auto& r) { r.zbar.finished = false; }) << Verdict::Unchecked;
    QTest::newRow("zxing-cpp stopped, nothing found")
        << with([](auto& r) { r.zxing = Found({}, false); }) << Verdict::Unchecked;
    QTest::newRow("the drawing's reading stopped")
        << with([](auto& r) { r.drawnZbar.finished = false; }) << Verdict::Unchecked;
    // With no dark-pixel count, nothing shows the picture is clean, yet nothing foreign was seen:
    // unchecked rather than mismatched.
    QTest::newRow("no word on the picture around") << with([](auto& r) { r.darkAround.reset(); }) << Verdict::Unchecked;
    QTest::newRow("the reader stopped") << with([](auto& r) { r.finished = false; }) << Verdict::Unchecked;
    // An extra symbol with no bytes is not counted as foreign content.
    QTest::newRow("a stray symbol of no content") << with([](auto& r) {
        r.zbar.symbols.push_back({"CODE-128", "", false});
    }) << Verdict::Proven;
    // Anything foreign, finished or not.
    QTest::newRow("zxing-cpp stopped, zbar found another symbol") << with([](auto& r) {
        r.zxing = Found({}, false);
        r.zbar.symbols.push_back({"QR-Code", "https://evil.example/pay", true});
    }) << Verdict::Mismatch;
    // Clearing plainQr on the one zxing-cpp symbol is enough to refuse the picture.
    QTest::newRow("ECI designator") << with([](auto& r) { r.zxing.symbols[0].plainQr = false; }) << Verdict::Mismatch;
    QTest::newRow("another kind beside") << with([](auto& r) {
        r.zxing.symbols.push_back({"Aztec", "x", false});
    }) << Verdict::Mismatch;
    QTest::newRow("the drawing reads otherwise")
        << with([](auto& r) { r.drawnZbar.symbols[0].bytes = "hellO"; }) << Verdict::Mismatch;
    QTest::newRow("dark pixels around") << with([](auto& r) { r.darkAround = 1; }) << Verdict::Mismatch;
    QTest::newRow("the grid decodes as another text")
        << with([](auto& r) { r.grid->payload = "hellO"; }) << Verdict::Mismatch;
    // Finished, and nothing proves it.
    QTest::newRow("zbar cannot read the drawing")
        << with([](auto& r) { r.drawnZbar.symbols.clear(); }) << Verdict::Mismatch;
    // Unlike the row that only drops darkAround, every reading here is finished and there is no
    // grid to prove, so the verdict is Mismatch.
    QTest::newRow("no symbol to prove") << with([](auto& r) {
        r.grid.reset();
        r.drawnZxing = r.drawnZbar = {};
        r.darkAround.reset();
    }) << Verdict::Mismatch;
    QTest::newRow("nothing at all") << with([](auto& r) {
        // Everything emptied, but each part marked finished, so the verdict cannot fall back to
        // Unchecked.
        r = {};
        r.zxing.finished = r.zbar.finished = r.finished = true;
    }) << Verdict::Mismatch;
}

void TestPictureProof::judgeReadings() {
    QFETCH(proof::PictureReadings, readings);
    QFETCH(proof::Verdict, verdict);
    const proof::PictureProof proof = proof::JudgeReadings(readings, kHello);
    QCOMPARE(proof.verdict, verdict);
    // matches() must be true exactly when the verdict is Proven.
    QCOMPARE(proof.matches(), verdict == proof::Verdict::Proven);
    // Only a Proven verdict carries a matrix; every other verdict carries none.
    if (verdict == proof::Verdict::Proven)
        QCOMPARE(proof.matrix, std::optional(HelloGrid().matrix));
    else
        QVERIFY(!proof.matrix);
    QVERIFY(!proof.readerMissing);
    // A missing reader yields Unchecked with readerMissing carried over, whatever the rest of the
    // readings hold.
    QCOMPARE(proof::JudgeReadings({.readerMissing = true}, kHello),
             (proof::PictureProof{.verdict = proof::Verdict::Unchecked, .readerMissing = true}));
}

void TestPictureProof::hostileAnswers_data() {
    QTest::addColumn<picture::Image>("picture");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<proof::Verdict>("verdict");
    // The fixture's hostile pictures are all passed through this 198 by 198 nearest-neighbour
    // scaling.
    const testsupport::PixelKeeper to198 = [](const picture::Image& image) {
        return picture::ScaleNearest(image, 198, 198);
    };
    for (const testsupport::HostileAnswer& answer : testsupport::HostileAnswers(to198))
        QTest::newRow(answer.name.c_str())
            << answer.picture << QByteArray::fromStdString(answer.payload) << answer.verdict;
    // A slight turn still proves: the symbol's modules can come from where a decoder located it.
    QTest::newRow("honest, turned 5 degrees")
        << testsupport::HonestTurnedPicture(kHello) << QByteArray::fromStdString(kHello) << proof::Verdict::Proven;
}

// The reader's view of each: the proven ones prove the payload's modules.
void TestPictureProof::hostileAnswers() {
    QFETCH(picture::Image, picture);
    QFETCH(QByteArray, payload);
    QFETCH(proof::Verdict, verdict);
    // Rows are packed tightly, three bytes a pixel, so the stride is 3 times the width.
    const proof::PictureReadings read = proof::ReadInReaderProcess(proof::PictureReaderProgram(), picture.rgb.data(),
                                                                   picture.width, picture.height, 3 * picture.width);
    const proof::PictureProof proof = proof::JudgeReadings(read, payload.toStdString());
    QVERIFY2(proof.verdict == verdict, Describe(read).c_str());
    QCOMPARE(proof.matrix.has_value(), verdict == proof::Verdict::Proven);
    // The proven matrix is the one SymbolToProve picks from the same readings.
    if (proof.matrix) QCOMPARE(proof.matrix->modules, proof::SymbolToProve(read)->matrix.modules);
}

// A window of the first version sends its own header; the reader answers as
// a reader that cannot run, which that window reports as "not checked".
void TestPictureProof::windowOfFirstVersion() {
    QProcess reader;
    reader.start(QString::fromStdString(proof::PictureReaderProgram()), {});
    QVERIFY(reader.waitForStarted());
    const picture::Image picture = testsupport::ServicePicture(kHello);
    // The header is "QRPX" followed by the width and then the height, each in four bytes with the
    // least significant first. For a width of 300 that gives 0x2C, 0x01, 0, 0.
    QByteArray header("QRPX", 4);
    for (const int side : {picture.width, picture.height})
        for (int shift = 0; shift < 32; shift += 8)
            header += static_cast<char>((side >> shift) & 0xFF);
    reader.write(header);
    reader.write(reinterpret_cast<const char*>(picture.rgb.data()), static_cast<qint64>(picture.rgb.size()));
    reader.closeWriteChannel();
    // The reader must end on its own, not crash, and write nothing back.
    QVERIFY(reader.waitForFinished());
    QCOMPARE(reader.exitStatus(), QProcess::NormalExit);
    QCOMPARE(reader.exitCode(), 127);
    QVERIFY(reader.readAllStandardOutput().isEmpty());
}

// A reader of the first version refuses the header, or says what it read
// without an end: neither proves anything.
void TestPictureProof::readerOfFirstVersion() {
    QTemporaryDir folder;
    const QString reader = folder.filePath(QStringLiteral("qr-picture-reader"));
    QFile script(reader);
    QVERIFY(script.open(QIODevice::WriteOnly));
    // Its zxing-cpp record for "hello": letter, found, length, bytes.
    QVERIFY(script.write("#!/bin/sh\nprintf 'X1\\005\\000\\000\\000hello'\n") > 0);
    script.close();
    // Owner read and execute only, so that the script runs as the reader program.
    QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::ExeOwner));
    const picture::Image picture = testsupport::ServicePicture(kHello);
    // The script answers without an end record, and /bin/false answers nothing at all. Both
    // programs exist, so readerMissing stays false while the verdict stays Unchecked.
    for (const std::string& program : {reader.toStdString(), std::string("/bin/false")}) {
        const proof::PictureProof proof =
            proof::ProvePicture(program, picture.rgb.data(), picture.width, picture.height, 3 * picture.width, kHello);
        QCOMPARE(proof.verdict, proof::Verdict::Unchecked);
        QVERIFY(!proof.readerMissing);
    }
}

QTEST_MAIN(TestPictureProof)
#include "tst_picture_proof.moc"
